#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include "Runtime/Allocator/TemporaryBlockList.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include <algorithm>
#include <limits>

MIVRA_IMPLEMENT_OBJECT_CLASS(GUILayer, kConcreteClass)

namespace
{
constexpr UInt32 kIgnoreRaycastLayerBit = 1u << 2;

bool InMask(const GUIElement& element, UInt32 mask)
{
    return (mask & (1u << element.GetGameObject()->GetLayer())) != 0;
}

float LocalDepth(const GUIElement& element)
{
    const Transform* transform = element.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
} // namespace

GUILayer::GUILayer(BaseAllocator* allocator, ObjectCreationMode mode) : RenderLayer(allocator, mode) {}

void GUILayer::RenderForCamera(Camera&)
{
    const Camera* camera = GetCamera();
    if (camera == nullptr)
        return;
    const UInt32 mask = camera->GetCullingMask();
    ApplyGUIElementChanges();
    const std::set<SInt32>& ids = GetGUIElements();
    if (ids.empty())
        return;
    // Lives until the end of the frame.
    auto** elements =
        static_cast<GUIElement**>(GetGlobalTemporaryBlockList().Allocate(ids.size() * sizeof(GUIElement*)));
    std::size_t count = 0;
    for (SInt32 id : ids)
    {
        // Entries that no longer resolve are left out of the sort.
        if (GUIElement* element = PPtr<GUIElement>(id))
            elements[count++] = element;
    }
    std::sort(elements, elements + count,
              [](const GUIElement* a, const GUIElement* b) { return LocalDepth(*a) < LocalDepth(*b); });
    for (std::size_t i = 0; i < count; ++i)
    {
        if (InMask(*elements[i], mask))
            elements[i]->RenderGUIElement();
    }
}

GUIElement* GUILayer::HitTest(const Vector3f& screenPosition)
{
    Camera* camera = GetCamera();
    const CameraManager* manager = GetCameraManager();
    if (camera == nullptr || manager == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(screenPosition);
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const Rectf window = manager->GetWindowRect();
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
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderForCamera(camera);
}
