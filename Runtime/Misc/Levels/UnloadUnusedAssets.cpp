#include "Runtime/Misc/Levels/UnloadUnusedAssets.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/Levels/LevelLoading.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <utility>

namespace
{
constexpr int kAssetBundleClassID = 142;

bool IsReached(const Object& object)
{
    return object.HasMarks(Object::kReachedBit);
}

bool IsReachedMonoBehaviour(const Object& object)
{
    return object.GetClassID() == MonoBehaviour::kClassID && IsReached(object);
}

// An entry of the instance-ID table as the pass listed it.
struct ListedObject
{
    int instanceID;
    int classID;
    Object* object;
};

// The list is in bucket order, its objects all over the heap: prefetching
// the one a few entries on keeps a walk from waiting on each in turn. Null
// past the end, which prefetches nothing.
const Object* ObjectAhead(const std::vector<ListedObject>& listed, std::size_t index)
{
    constexpr std::size_t kAhead = 8;
    return index + kAhead < listed.size() ? listed[index + kAhead].object : nullptr;
}

// Kept from pass to pass: freeing a block this large would make the
// allocator sort through every small block the pass has just freed. A pass
// started during another finds it empty and lists into storage of its own.
std::vector<ListedObject>& KeptListStorage()
{
    static std::vector<ListedObject> storage;
    return storage;
}

void ListObject(std::vector<ListedObject>& listed, int instanceID, Object* object, int classID)
{
    listed.push_back({instanceID, classID, object});
}

// Components first: a stored game object leaves its components to its file.
void FreeGameObjectAndComponents(GameObject& gameObject, std::vector<int>& components)
{
    components.clear();
    for (const ComponentPair& pair : gameObject.GetComponentContainerInternal())
        components.push_back(pair.component.GetInstanceID());
    for (const int instanceID : components)
        FreeObjectMemory(Object::LookupInstanceIDNoLock(instanceID));
    FreeObjectMemory(&gameObject);
}

// The listed pointers stand while the table changed only by the frees made
// here, each of which takes its own entry out; after anything else the
// objects are looked up again.
void DestroyUnmarkedObjects(const std::vector<ListedObject>& listed, unsigned listedChanges)
{
    bool listStands = true;
    for (std::size_t index = 0; index < listed.size(); ++index)
    {
        const ListedObject& entry = listed[index];
        __builtin_prefetch(ObjectAhead(listed, index));
        listStands = listStands && Object::GetTableChangeCount() == listedChanges;
        Object* object = listStands ? entry.object : Object::LookupInstanceIDNoLock(entry.instanceID);
        if (object != nullptr && !IsReached(*object) && !CarriesKeepFlag(*object))
        {
            FreeObjectMemory(object);
            ++listedChanges;
        }
    }
}
} // namespace

SInt32 GarbageCollector::GenerateInstanceID(SInt32 instanceID, TransferMetaFlags)
{
    if (instanceID != 0)
    {
        if (Object* object = Object::LookupInstanceIDNoLock(instanceID))
            MarkObject(*object);
    }
    return instanceID;
}

void GarbageCollector::MarkObject(Object& object)
{
    if (object.HasMarks(Object::kMarkedBit))
        return;
    if (object.HasNoTrackedReferences())
    {
        object.AddMarks(Object::kMarkedBit | Object::kReachedBit);
        return;
    }
    object.AddMarks(Object::kMarkedBit);
    m_Stack.push_back(&object);
}

void GarbageCollector::MarkSceneGameObject(Object& object)
{
    auto& gameObject = static_cast<GameObject&>(object);
    gameObject.AddMarks(Object::kMarkedBit | Object::kReachedBit);
    for (int index = 0; index < gameObject.GetComponentCount(); ++index)
    {
        Component* component = gameObject.GetComponentAtIndex(index);
        if (component == nullptr || component->HasMarks(Object::kMarkedBit))
            continue;
        if (gameObject.GetComponentClassIDAtIndex(index) == Transform::kClassID)
            component->AddMarks(Object::kMarkedBit | Object::kReachedBit);
        else
            MarkObject(*component);
    }
}

void GarbageCollector::Mark(const std::vector<Object*>& roots, bool rootPass)
{
    for (Object* root : roots)
    {
        if (rootPass && root->GetClassID() == GameObject::kClassID && !root->IsPersistent())
            MarkSceneGameObject(*root);
        else
            MarkObject(*root);
    }
    IDRemapTransfer transfer(false);
    transfer.SetGenerateIDFunctor(this);
    while (!m_Stack.empty())
    {
        Object* object = m_Stack.back();
        m_Stack.pop_back();
        if (object == nullptr)
            continue;
        object->DoIDRemapTransfer(transfer);
        object->AddMarks(Object::kMarkedBit | Object::kReachedBit);
    }
}

void UnloadUnusedAssets()
{
    // One walk of the table lists the objects and takes the roots.
    std::vector<ListedObject> listed = std::move(KeptListStorage());
    listed.clear();
    listed.reserve(Object::GetInstanceIDTableSize());
    std::vector<Object*> withScriptInstance;
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> roots;
    const int liveBefore = Object::VisitLoadedObjectsOfClass(
        Object::kClassID,
        [&](int instanceID, Object* object, int classID)
        {
            ListObject(listed, instanceID, object, classID);
            object->ClearMarks();
            if (object->GetScriptingObject() != nullptr)
                withScriptInstance.push_back(object);
            if (classID == GameObject::kClassID)
            {
                gameObjects.push_back(static_cast<GameObject*>(object));
                if (!object->IsPersistent() || CarriesKeepFlag(*object))
                    roots.push_back(object);
            }
            else if (classID == kAssetBundleClassID || CarriesKeepFlag(*object))
                roots.push_back(object);
        });
    const bool everyEntryListed = static_cast<std::size_t>(liveBefore) == Object::GetInstanceIDTableSize();
    const unsigned listedChanges = Object::GetTableChangeCount();
    const unsigned listedErasures = Object::GetTableErasureCount();
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (GameManager* manager = GetManagerByIndex(slot))
            roots.push_back(manager);
    }

    GarbageCollector collector;
    collector.Mark(roots, true);

    // What only a script variable holds survives the managed collection.
    std::erase_if(withScriptInstance, [](const Object* object) { return IsReachedMonoBehaviour(*object); });
    for (Object* object : withScriptInstance)
        object->WeakenScriptingHandle();
    CollectAllManagedGarbage();
    for (Object* object : withScriptInstance)
    {
        if (object->StrengthenScriptingHandle())
            collector.MarkObject(*object);
        else if (object->GetClassID() == MonoBehaviour::kClassID)
            object->AddMarks(Object::kScriptInstanceLostBit);
    }
    collector.Mark({}, false);

    ObjectCreationLock lock;
    std::vector<int> components;
    for (GameObject* gameObject : gameObjects)
    {
        if (!IsReached(*gameObject))
            FreeGameObjectAndComponents(*gameObject, components);
    }

    // The first list stands unless the table changed since, as freeing game
    // objects does.
    if (Object::GetTableChangeCount() != listedChanges)
    {
        listed.clear();
        Object::VisitLoadedObjectsOfClass(Object::kClassID,
                                          [&listed](int instanceID, Object* object, int classID)
                                          { ListObject(listed, instanceID, object, classID); });
    }
    const unsigned secondListChanges = Object::GetTableChangeCount();
    std::vector<Object*> unattachedBehaviours;
    std::vector<MonoBehaviour*> lostInstances;
    // The unreached entries move to the front of the list.
    std::size_t unreached = 0;
    for (std::size_t index = 0; index < listed.size(); ++index)
    {
        const ListedObject entry = listed[index];
        __builtin_prefetch(ObjectAhead(listed, index));
        Object* object = entry.object;
        if (entry.classID == MonoBehaviour::kClassID)
        {
            auto* behaviour = static_cast<MonoBehaviour*>(object);
            GameObject* gameObject = behaviour->GetGameObject();
            if (gameObject == nullptr && !IsReached(*behaviour))
                unattachedBehaviours.push_back(behaviour);
            else if (behaviour->HasMarks(Object::kScriptInstanceLostBit))
            {
                if (gameObject != nullptr)
                    behaviour->RecreateScriptInstance();
                lostInstances.push_back(behaviour);
            }
        }
        else if (IsReached(*object))
            continue;
        else if (entry.classID == GameObject::kClassID)
            ErrorString("Marking game object for unloading BUG");
        else
            listed[unreached++] = entry;
    }
    listed.resize(unreached);
    for (Object* behaviour : unattachedBehaviours)
        FreeObjectMemory(behaviour);
    PersistentManager* persistentManager = GetPersistentManager();
    for (MonoBehaviour* behaviour : lostInstances)
    {
        if (behaviour->GetGameObject() != nullptr && persistentManager != nullptr)
            persistentManager->ReloadFromDisk(*behaviour);
    }
    DestroyUnmarkedObjects(listed, secondListChanges);
    listed.clear();
    KeptListStorage() = std::move(listed);

    // With nothing entered since the first list, which held every entry,
    // the table holds only objects that count.
    const bool onlyErased =
        Object::GetTableChangeCount() - listedChanges == Object::GetTableErasureCount() - listedErasures;
    const int liveAfter = everyEntryListed && onlyErased
                              ? static_cast<int>(Object::GetInstanceIDTableSize())
                              : Object::FindLoadedObjectsOfClass(Object::kClassID, nullptr);
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                  liveBefore - liveAfter, liveAfter);
    if (persistentManager != nullptr)
        persistentManager->UnloadUnusedStreams();
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::UnloadUnusedAssets()
{
    auto* operation = new UnloadUnusedAssetsOperation();
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    ::UnloadUnusedAssets();
    SetProgress(1.0f);
    MarkDone();
}
