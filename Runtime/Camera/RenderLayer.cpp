/*
 * Registers a layer with the camera found beside it and unregisters it through the same lookup,
 * doing nothing where there is none.
 */
#include "Runtime/Camera/RenderLayer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(RenderLayer, kAbstractClass)

RenderLayer::RenderLayer(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

void RenderLayer::AddToManager()
{
    if (Camera* camera = GetCamera())
        camera->AddRenderLayer(this);
}

void RenderLayer::RemoveFromManager()
{
    if (Camera* camera = GetCamera())
        camera->RemoveRenderLayer(this);
}
