#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS(GUIElement, kAbstractClass)

namespace
{
struct GUIElementChange
{
    bool add;
    SInt32 instanceID;
};

// Without a GUI layer render (in batch mode none runs) nothing takes the
// changes: at this length they are folded.
constexpr std::size_t kMinimumFoldLength = 1024;

std::set<SInt32> s_GUIElements;
std::vector<GUIElementChange> s_GUIElementChanges;
std::size_t s_FoldLength = kMinimumFoldLength;

// An element ends where its last change puts it, and a change to where it
// already is changes nothing, so only the last changes that move an element
// stay: at most one per element in the set or enabled now.
void FoldGUIElementChanges()
{
    std::unordered_set<SInt32> seen;
    std::vector<GUIElementChange> kept;
    for (auto change = s_GUIElementChanges.rbegin(); change != s_GUIElementChanges.rend(); ++change)
    {
        if (seen.insert(change->instanceID).second &&
            change->add != s_GUIElements.contains(change->instanceID))
            kept.push_back(*change);
    }
    s_GUIElementChanges.assign(kept.rbegin(), kept.rend());
    s_FoldLength = std::max(kMinimumFoldLength, 2 * s_GUIElementChanges.size());
}

void AddGUIElementChange(bool add, SInt32 instanceID)
{
    s_GUIElementChanges.push_back({add, instanceID});
    if (s_GUIElementChanges.size() >= s_FoldLength)
        FoldGUIElementChanges();
}
} // namespace

GUIElement::GUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

bool GUIElement::HitTest(const Vector3f& p, Camera* camera)
{
    const Rectf r = GetScreenRect(camera);
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

void GUIElement::AddToManager()
{
    AddGUIElementChange(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    AddGUIElementChange(false, GetInstanceID());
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

std::size_t GetPendingGUIElementChangeCount()
{
    return s_GUIElementChanges.size();
}

const std::set<SInt32>& GetGUIElements()
{
    return s_GUIElements;
}
