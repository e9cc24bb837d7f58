/*
 * Draws the registered GUI elements for one camera and finds the topmost one under a point. A draw
 * first takes the pending enable and disable changes into the shared set of IDs, then resolves,
 * sorts and filters the elements. A hit test walks the same set without taking changes, so it
 * answers for the elements as of the last draw. Both read depth and layer through the same
 * helpers, so the topmost hit follows the draw order.
 */
#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include "Runtime/Allocator/TemporaryBlockList.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"

#include <algorithm>
#include <limits>
#include <optional>

MIVRA_IMPLEMENT_OBJECT_CLASS(GUILayer, kConcreteClass)

namespace
{
constexpr UInt32 kIgnoreRaycastLayerBit = 1u << 2;

// The element must be on a game object. Layer 5 gives the bit 32, which passes a mask of 33 but
// not one of 31.
bool InMask(const GUIElement& element, UInt32 mask)
{
    return (mask & (1u << element.GetGameObject()->GetLayer())) != 0;
}

struct DepthSortedElement
{
    float depth;
    GUIElement* element;
};

// An element without a transform sorts as if its z were 0.
float LocalDepth(const GUIElement& element)
{
    const Transform* transform = element.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
} // namespace

GUILayer::GUILayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

void GUILayer::RenderForCamera(Camera&)
{
    // The parameter is ignored: the mask comes from the camera on the layer's own game object.
    const Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    const UInt32 mask = camera->GetCullingMask();
    // Has to come before the set is read, or newly enabled elements would be missing from this
    // draw.
    ApplyGUIElementChanges();
    const std::set<SInt32>& ids = GetGUIElements();
    if (ids.empty())
        return;
    // Each entry's depth is read once, not at every comparison of the sort.
    // Lives until the end of the frame.
    auto* entries = static_cast<DepthSortedElement*>(
        GetGlobalTemporaryBlockList().Allocate(ids.size() * sizeof(DepthSortedElement)));
    std::size_t count = 0;
    for (SInt32 id : ids)
    {
        // Entries that no longer resolve are left out of the sort.
        if (GUIElement* element = PPtr<GUIElement>(id))
            entries[count++] = {LocalDepth(*element), element};
    }
    std::sort(entries, entries + count,
              [](const DepthSortedElement& a, const DepthSortedElement& b) { return a.depth < b.depth; });
    // The elements load this same pixel matrix: loaded once here, they find it in place.
    std::optional<ScreenGUIMatrices> matrices;
    if (IsGfxDeviceCreated())
        matrices.emplace().LoadPixelMatrix(GetCurrentCameraPixelRect());
    for (std::size_t i = 0; i < count; ++i)
    {
        if (InMask(*entries[i].element, mask))
            entries[i].element->RenderGUIElement();
    }
}

GUIElement* GUILayer::HitTest(const Vector3f& screenPosition)
{
    Camera* camera = GetCamera();
    const CameraManager* manager = GetCameraManager();
    if (camera == nullptr || manager == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(screenPosition);
    // Written as a negation so that NaN coordinates, which fail each comparison, are turned away
    // too.
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const Rectf window = manager->GetWindowRect();
    // The viewport is spread over the whole window, whatever part of it the camera covers: 0.5 in
    // a window 800 wide gives 400.
    const Vector3f p(v.x * window.width, v.y * window.height, 0.0f);
    const UInt32 mask = camera->GetCullingMask() & ~kIgnoreRaycastLayerBit;
    GUIElement* best = nullptr;
    float bestDepth = -std::numeric_limits<float>::infinity();
    for (SInt32 id : GetGUIElements())
    {
        GUIElement* element = PPtr<GUIElement>(id);
        if (element == nullptr || !InMask(*element, mask) || !element->HitTest(p, camera))
            continue;
        const float depth = LocalDepth(*element);
        // Only a greater depth replaces the best, so among equal depths the lowest instance ID
        // wins.
        if (depth > bestDepth)
        {
            best = element;
            bestDepth = depth;
        }
    }
    return best;
}

void RenderCameraGUILayer(Camera& camera)
{
    GUILayer* layer = camera.QueryComponent<GUILayer>();
    // Checked here because the layer's AddToManager and RemoveFromManager do nothing, so disabling
    // it takes it off no list.
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderForCamera(camera);
}
