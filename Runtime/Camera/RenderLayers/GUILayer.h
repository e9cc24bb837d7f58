#pragma once
// Draws, as the last step of its camera's render, every registered GUI
// element that the camera's culling mask lets through, lowest local z
// first, and finds the topmost element under a screen point. It is never in
// the camera's render-layer list: the camera draws it on its own.

#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Math/Vector3.h"

class GUIElement;

class GUILayer : public RenderLayer
{
    MIVRA_DECLARE_OBJECT_CLASS(GUILayer, RenderLayer, 92)

    GUILayer(BaseAllocator* allocator, ObjectCreationMode mode);

    void PrepareForCamera(Camera&) override {}
    void RenderForCamera(Camera& camera) override;
    // Null when no element is there, or without a camera. Elements on layer
    // 2 are never hit.
    GUIElement* HitTest(const Vector3f& screenPosition);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// The camera's GUI layer, drawn when it has an enabled one.
void RenderCameraGUILayer(Camera& camera);
