#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <algorithm>

namespace
{
constexpr int kRigidbodyClassID = 54;
constexpr int kTerrainDataClassID = 156;
constexpr int kMonoBehaviourClassID = 114;

// How many queued objects ahead a pass asks for memory.
constexpr std::size_t kPrefetchAhead = 8;

// Looked up at its turn: an earlier hook may have destroyed it, and one that
// is gone but stored is loaded again.
Object* FindQueuedObject(SInt32 instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return PPtr<Object>(instanceID);
}

// The hook may destroy the object (a script that destroys itself when it
// wakes), so it is looked up again before its mark is cleared, unless the
// table held it and no object has left the table since.
Object* WakeObject(Object& object, int mode, bool held)
{
    const SInt32 instanceID = object.GetInstanceID();
    const unsigned erasures = Object::GetTableErasureCount();
    object.OnAfterLoad(mode);
    Object* survivor = held && erasures == Object::GetTableErasureCount()
                           ? &object
                           : Object::LookupInstanceIDNoLock(instanceID);
    if (survivor != nullptr)
        survivor->ClearDirty();
    return survivor;
}
} // namespace

Object* AwakeSingleObject(Object& object, int mode)
{
    object.CheckConsistency();
    return WakeObject(object, mode, false);
}

AwakeFromLoadQueue::Group AwakeFromLoadQueue::GroupOfClass(int classID)
{
    if (classID == kMonoBehaviourClassID)
        return kMonoBehaviourGroup;
    if (classID == kTerrainDataClassID)
        return kTerrainDataGroup;
    if (classID == kRigidbodyClassID)
        return kRigidbodyGroup;
    if (classID == GameObject::kClassID || Object::IsDerivedFromClassID(classID, Component::kClassID))
        return kHierarchyGroup;
    return kOtherGroup;
}

void AwakeFromLoadQueue::Reserve(std::size_t count)
{
    for (std::vector<Queued>& group : m_Groups)
        group.reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    const SInt32 instanceID = object.GetInstanceID();
    Object* held = instanceID != 0 ? Object::LookupInstanceIDNoLock(instanceID) : nullptr;
    m_Groups[GroupOfClass(object.GetClassID())].push_back(
        {instanceID, Object::GetTableErasureCount(), held == &object ? held : nullptr});
}

bool AwakeFromLoadQueue::IsStillHeld(const Queued& queued)
{
    // Entries only leave the table, they are never replaced in place.
    return queued.object != nullptr && queued.erasures == Object::GetTableErasureCount();
}

template <class Visit> void AwakeFromLoadQueue::VisitGroup(const std::vector<Queued>& group, Visit visit)
{
    for (std::size_t i = 0; i < group.size(); i++)
    {
        // Only a hint: a prefetch of memory freed since never faults.
        if (i + kPrefetchAhead < group.size())
            __builtin_prefetch(group[i + kPrefetchAhead].object);
        if (IsStillHeld(group[i]))
            visit(*group[i].object, true);
        else if (Object* object = FindQueuedObject(group[i].instanceID))
            visit(*object, false);
    }
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int mode)
{
    // A hook that walks to another object of the batch finds it repaired.
    for (std::vector<Queued>& group : m_Groups)
    {
        std::sort(group.begin(), group.end(),
                  [](const Queued& a, const Queued& b) { return a.instanceID < b.instanceID; });
        VisitGroup(group, [](Object& object, bool) { object.CheckConsistency(); });
    }
    for (const std::vector<Queued>& group : m_Groups)
        VisitGroup(group, [mode](Object& object, bool held) { WakeObject(object, mode, held); });
}

void AwakeFromLoadQueue::AwakeFromLoad(int mode)
{
    for (const std::vector<Queued>& group : m_Groups)
        VisitGroup(group, [mode](Object& object, bool) { object.OnAfterLoad(mode); });
}
