#pragma once
// The base of the layers a camera draws after its scene (flare and halo
// layers): while enabled on an active game object a layer is in the render
// layers of the camera on that game object.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/CameraRendering.h"

class RenderLayer : public Behaviour, public CameraRenderable
{
    MIVRA_DECLARE_OBJECT_CLASS(RenderLayer, Behaviour, 67)

    RenderLayer(BaseAllocator* allocator, ObjectCreationMode mode);

protected:
    // A layer without a camera on its game object is in no camera's layers.
    void AddToManager() override;
    void RemoveFromManager() override;
    Camera* GetCamera() const { return QueryComponent<Camera>(); }
};
