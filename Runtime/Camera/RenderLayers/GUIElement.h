#pragma once
// The base of the screen GUI elements (texts and textures), and the registry
// of the elements enabled on active game objects that every GUI layer
// draws. Enabling and disabling only append a change; the set takes the
// changes at the next GUI layer render, so hit tests see the set as of the
// last render. Elements are kept by instance ID: a destroyed one leaves
// nothing dangling. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <set>

class Camera;

class GUIElement : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(GUIElement, Behaviour, 133)

    GUIElement(BaseAllocator* allocator, ObjectCreationMode mode);

    // For the render manager's current camera.
    virtual void RenderGUIElement() = 0;
    // In screen pixels, y upward; without a camera against the whole window.
    virtual Rectf GetScreenRect(Camera* camera) = 0;
    // Left and bottom edges inside, right and top edges outside.
    bool HitTest(const Vector3f& screenPosition, Camera* camera);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};

// Takes the changes made since the last call into the set.
void ApplyGUIElementChanges();
// Bound by the elements in the set and those enabled now, however many
// changes were made.
std::size_t GetPendingGUIElementChangeCount();
// Ascending instance IDs, as of the last ApplyGUIElementChanges.
const std::set<SInt32>& GetGUIElements();
