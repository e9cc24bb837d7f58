#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <algorithm>

namespace
{
constexpr int kRigidbodyClassID = 54;
constexpr int kTerrainDataClassID = 156;
constexpr int kMonoBehaviourClassID = 114;

// Looked up at its turn: an earlier hook may have destroyed it, and one that
// is gone but stored is loaded again.
Object* FindQueuedObject(SInt32 instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return PPtr<Object>(instanceID);
}

// The hook may destroy the object (a script that destroys itself when it
// wakes), so it is looked up again before its mark is cleared.
Object* WakeObject(Object& object, int mode)
{
    const SInt32 instanceID = object.GetInstanceID();
    object.OnAfterLoad(mode);
    Object* survivor = Object::LookupInstanceIDNoLock(instanceID);
    if (survivor != nullptr)
        survivor->ClearDirty();
    return survivor;
}
} // namespace

Object* AwakeSingleObject(Object& object, int mode)
{
    object.CheckConsistency();
    return WakeObject(object, mode);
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
    for (std::vector<SInt32>& group : m_Groups)
        group.reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    m_Groups[GroupOfClass(object.GetClassID())].push_back(object.GetInstanceID());
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int mode)
{
    // A hook that walks to another object of the batch finds it repaired.
    for (std::vector<SInt32>& group : m_Groups)
    {
        std::sort(group.begin(), group.end());
        for (SInt32 instanceID : group)
        {
            if (Object* object = FindQueuedObject(instanceID))
                object->CheckConsistency();
        }
    }
    for (const std::vector<SInt32>& group : m_Groups)
    {
        for (SInt32 instanceID : group)
        {
            if (Object* object = FindQueuedObject(instanceID))
                WakeObject(*object, mode);
        }
    }
}

void AwakeFromLoadQueue::AwakeFromLoad(int mode)
{
    for (const std::vector<SInt32>& group : m_Groups)
    {
        for (SInt32 instanceID : group)
        {
            if (Object* object = FindQueuedObject(instanceID))
                object->OnAfterLoad(mode);
        }
    }
}
