#include "Runtime/GameCode/CloneObject.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace
{
constexpr std::size_t kExpectedHierarchySize = 64;

GameObject* GameObjectToCopy(Object& source)
{
    if (GameObject* gameObject = CastWithClassTest<GameObject>(&source))
        return gameObject;
    if (Component* component = CastWithClassTest<Component>(&source))
        return component->GetGameObject();
    return nullptr;
}

// Each game object, then its components in list order, then its children in
// order, depth first. Without recursion, so that no depth overflows the
// stack, and each game object once, so that damaged links cannot loop.
void CollectHierarchyIDs(Transform& root, std::vector<SInt32>& ids)
{
    std::unordered_set<SInt32> collected;
    std::vector<Transform*> pending{&root};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr || !collected.insert(gameObject->GetInstanceID()).second)
            continue;
        ids.push_back(gameObject->GetInstanceID());
        for (const ComponentPair& pair : gameObject->GetComponentContainerInternal())
        {
            if (collected.insert(pair.component.GetInstanceID()).second)
                ids.push_back(pair.component.GetInstanceID());
        }
        for (int child = transform->GetChildCount(); child-- > 0;)
        {
            if (Transform* childTransform = transform->GetChild(child))
                pending.push_back(childTransform);
        }
    }
}

std::vector<SInt32> CollectIDsToCopy(Object& source)
{
    std::vector<SInt32> ids;
    GameObject* gameObject = GameObjectToCopy(source);
    if (gameObject == nullptr)
    {
        ids.push_back(source.GetInstanceID());
        return ids;
    }
    ids.reserve(kExpectedHierarchySize);
    if (Transform* transform = gameObject->QueryComponent<Transform>())
        CollectHierarchyIDs(*transform, ids);
    else
    {
        ids.push_back(gameObject->GetInstanceID());
        for (const ComponentPair& pair : gameObject->GetComponentContainerInternal())
            ids.push_back(pair.component.GetInstanceID());
    }
    return ids;
}

// A collected object and its empty copy.
struct Duplicate
{
    SInt32 sourceID;
    Object* source;
    Object* copy;
};

void DestroyDuplicates(const std::vector<Duplicate>& duplicates)
{
    for (const Duplicate& duplicate : duplicates)
        DestroyObjectNoLock(duplicate.copy);
}

// The objects to copy, loaded before the global object lock is taken:
// loading takes the persistent manager's load mutex, which the loading
// thread holds while it takes the object lock. Objects that cannot be found
// are left out, and references to them stay as they are.
std::vector<std::pair<SInt32, Object*>> LoadOriginals(Object& source)
{
    std::vector<std::pair<SInt32, Object*>> originals;
    for (SInt32 id : CollectIDsToCopy(source))
    {
        if (Object* original = Object::GetOrLoadObjectByInstanceID(id))
            originals.emplace_back(id, original);
    }
    return originals;
}

// Makes an empty object of each original's class, sorted by the source's
// ID, and fills the map. Empty, with a report and nothing left made, when
// one cannot be made.
std::vector<Duplicate> CreateDuplicates(Object& source,
                                        const std::vector<std::pair<SInt32, Object*>>& originals,
                                        DuplicateIDMap& map)
{
    std::vector<Duplicate> duplicates;
    for (const auto& [id, original] : originals)
    {
        Object* copy = Object::CreateObjectByClassID(original->GetClassID(), 0, &GetMivraDefaultAllocator(),
                                                     kCreateObjectNoLock);
        if (copy == nullptr)
        {
            ErrorStringWithInstanceID(
                FormatString("Cannot clone \"%s\": an object of class %s cannot be made", source.GetName(),
                             original->GetClassName().c_str()),
                source.GetInstanceID());
            DestroyDuplicates(duplicates);
            return {};
        }
        duplicates.push_back({id, original, copy});
    }
    std::sort(duplicates.begin(), duplicates.end(),
              [](const Duplicate& a, const Duplicate& b) { return a.sourceID < b.sourceID; });
    map.reserve(duplicates.size());
    for (const Duplicate& duplicate : duplicates)
        map.emplace_back(duplicate.sourceID, duplicate.copy->GetInstanceID());
    if (FindRemapEntry(map, source.GetInstanceID()) != map.end())
        return duplicates;
    // A component that its game object does not list.
    ErrorStringWithInstanceID(
        FormatString("Cannot clone \"%s\": it is not part of its game object's hierarchy", source.GetName()),
        source.GetInstanceID());
    DestroyDuplicates(duplicates);
    map.clear();
    return {};
}

Object* DuplicateObjectGroup(Object& source, DuplicateIDMap& map)
{
    const std::vector<std::pair<SInt32, Object*>> originals = LoadOriginals(source);
    ObjectCreationLock lock;
    const std::vector<Duplicate> duplicates = CreateDuplicates(source, originals, map);
    if (duplicates.empty())
        return nullptr;

    // One stream serves every object in turn, so it holds the largest only.
    std::vector<UInt8> stream;
    for (const Duplicate& duplicate : duplicates)
    {
        WriteObjectToBuffer(*duplicate.source, stream, kNoTransferInstructionFlags);
        ReadObjectFromBuffer(*duplicate.copy, stream, kNoTransferInstructionFlags);
        if (GameObject* gameObject = CastWithClassTest<GameObject>(duplicate.copy))
            gameObject->SetActiveFlagInternal(true);
    }

    // References inside the copied set lead to the copies; the others stay,
    // unless the field clears them (the parent of the topmost transform) or
    // always clears or always keeps its reference.
    RemapFunctorVectorMap remap(map, kClearMarkedReferences);
    IDRemapTransfer transfer(true);
    transfer.SetGenerateIDFunctor(&remap);
    for (const Duplicate& duplicate : duplicates)
        duplicate.copy->DoIDRemapTransfer(transfer);
    return duplicates[FindRemapEntry(map, source.GetInstanceID()) - map.begin()].copy;
}

void AppendCloneSuffix(Object& copy)
{
    copy.SetName((std::string(copy.GetName()) + "(Clone)").c_str());
}

// A copy's Awake may have destroyed the copy asked for.
Object* AwakeDuplicatesAndFind(const DuplicateIDMap& map, int copyID)
{
    AwakeDuplicates(map);
    return Object::LookupInstanceIDNoLock(copyID);
}
} // namespace

Object* DuplicateObject(Object& source)
{
    DuplicateIDMap map;
    Object* copy = DuplicateObjectGroup(source, map);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    return AwakeDuplicatesAndFind(map, copy->GetInstanceID());
}

Object* DuplicateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    DuplicateIDMap map;
    Object* copy = DuplicatePlacedObject(source, position, rotation, map);
    return copy != nullptr ? AwakeDuplicatesAndFind(map, copy->GetInstanceID()) : nullptr;
}

Object* DuplicatePlacedObject(Object& source, const Vector3f& position, const Quaternionf& rotation,
                              DuplicateIDMap& map)
{
    Object* copy = DuplicateObjectGroup(source, map);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    GameObject* gameObject = GameObjectToCopy(*copy);
    if (Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr)
    {
        // The copy is a root, so these are its local values.
        transform->SetWorldPosition(position);
        transform->SetWorldRotation(rotation);
    }
    return copy;
}

void AwakeDuplicates(const DuplicateIDMap& map)
{
    AwakeFromLoadQueue queue;
    std::vector<int> queued;
    for (const auto& [sourceID, copyID] : map)
    {
        Object* copy = Object::LookupInstanceIDNoLock(copyID);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        copy->SetDirty();
        queue.Add(*copy);
        queued.push_back(copyID);
    }
    // The queue holds the copies: a script woken among them that destroys
    // some has that wait until all are awake.
    for (const int copyID : queued)
        MarkObjectInUse(copyID);
    queue.AwakeFromLoad(kAfterLoadCloned | kAfterLoadWholeHierarchy);
    for (auto copyID = queued.rbegin(); copyID != queued.rend(); ++copyID)
        UnmarkObjectInUse(*copyID);
}
