#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS(GUIElement, kAbstractClass)

namespace
{
struct GUIElementChange
{
    bool add;
    SInt32 instanceID;
};

std::set<SInt32> s_GUIElements;
std::vector<GUIElementChange> s_GUIElementChanges;
} // namespace

GUIElement::GUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

bool GUIElement::HitTest(const Vector3f& p, Camera* camera)
{
    const Rectf r = GetScreenRect(camera);
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

void GUIElement::AddToManager()
{
    s_GUIElementChanges.push_back({true, GetInstanceID()});
}

void GUIElement::RemoveFromManager()
{
    s_GUIElementChanges.push_back({false, GetInstanceID()});
}

void ApplyGUIElementChanges()
{
    for (const GUIElementChange& change : s_GUIElementChanges)
    {
        if (change.add)
            s_GUIElements.insert(change.instanceID);
        else
            s_GUIElements.erase(change.instanceID);
    }
    s_GUIElementChanges.clear();
}

const std::set<SInt32>& GetGUIElements()
{
    return s_GUIElements;
}
