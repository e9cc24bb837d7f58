// libFuzzer target over opening a serialized file from memory and loading
// its objects with the engine's own classes (game objects, transforms, the
// tag manager and the other managers, the builder's test asset), then walking
// every game object's components and every transform's parent and children,
// sending each game object a message and deactivating and activating it.
// The input's length picks the path: odd lengths read each object directly
// through 4096-byte blocks, unrepaired; even ones load a memory stream and dereference
// each object as code would (length divisible by 4), or read the whole file
// on a loading thread and integrate it, one object dereferenced before the
// rest is integrated.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/MeshRegistration.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Input/InputRegistration.h"
#include "Runtime/Misc/PlayerManagerRegistration.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace
{
const char* const kPath = "fuzzed.assets";

void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachMeshClasses();
    AttachGameCodeClasses();
    AttachInputClasses();
    AttachPlayerManagerClasses();
    RegisterAllClasses();
    SerializeTestAsset::AddClassCallbacks();
}

void ReadObjectsDirectly(PathNamePersistentManager& manager, SerializedFile& file, int index)
{
    std::vector<SInt32> localIDs;
    file.GetLoadableObjects(localIDs);
    for (SInt32 localID : localIDs)
    {
        Object* object = nullptr;
        manager.PushActiveStream(index);
        file.ReadObject(localID, manager.PathAndLocalIDToInstanceID(kPath, localID), kCreateObjectDefault,
                        nullptr, nullptr, object);
        manager.PopActiveStream();
    }
}

void DereferenceObjects(PathNamePersistentManager& manager, SerializedFile& file)
{
    std::vector<SInt32> localIDs;
    file.GetLoadableObjects(localIDs);
    for (SInt32 localID : localIDs)
        static_cast<void>(
            static_cast<Object*>(PPtr<Object>(manager.PathAndLocalIDToInstanceID(kPath, localID))));
}

void LoadOnLoadingThread(PathNamePersistentManager& manager, SerializedFile& file)
{
    std::thread loader([&] { manager.LoadFileCompletelyThreaded(kPath, nullptr, nullptr, false, nullptr); });
    loader.join();
    // One object needed before its turn is integrated on the spot.
    std::vector<SInt32> localIDs;
    file.GetLoadableObjects(localIDs);
    if (!localIDs.empty())
        static_cast<void>(
            static_cast<Object*>(PPtr<Object>(manager.PathAndLocalIDToInstanceID(kPath, localIDs.back()))));
    manager.IntegrateAllThreadedObjects();
}

void WalkLoadedObjects()
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(GameObject::kClassID, &objects);
    for (Object* object : objects)
    {
        GameObject& gameObject = static_cast<GameObject&>(*object);
        for (int index = 0; index < gameObject.GetComponentCount(); ++index)
        {
            if (Component* component = gameObject.GetComponentAtIndex(index))
                static_cast<void>(component->GetGameObject());
        }
        static_cast<void>(gameObject.QueryComponent<Transform>());
        // A message to every component, and the activation hooks.
        gameObject.SetLayer(gameObject.GetLayer());
        if (gameObject.IsActive())
        {
            gameObject.Deactivate(kDeactivateNormally);
            gameObject.Activate();
        }
    }
    objects.clear();
    Object::FindLoadedObjectsOfClass(Transform::kClassID, &objects);
    for (Object* object : objects)
    {
        Transform& transform = static_cast<Transform&>(*object);
        for (int index = 0; index < transform.GetChildCount(); ++index)
        {
            if (Transform* child = transform.GetChild(index))
                static_cast<void>(child->GetParent());
        }
        static_cast<void>(transform.GetWorldPosition());
    }
    objects.clear();
    Object::FindLoadedObjectsOfClass(SerializeTestAsset::kClassID, &objects);
    for (Object* object : objects)
    {
        for (const PPtr<Object>& reference : static_cast<SerializeTestAsset*>(object)->m_References)
            static_cast<void>(static_cast<Object*>(reference));
    }
}

// Game objects first, as a game object that is not persistent takes its
// components with it; each looked up again, as a destruction may have taken it.
void DestroyLoadedObjects()
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(Object::kClassID, &objects);
    std::set<SInt32> instanceIDs;
    for (Object* object : objects)
        instanceIDs.insert(object->GetInstanceID());
    for (bool gameObjects : {true, false})
    {
        for (SInt32 instanceID : instanceIDs)
        {
            Object* object = Object::LookupInstanceIDNoLock(instanceID);
            if (object != nullptr && (object->GetClassID() == GameObject::kClassID) == gameObjects)
                DestroyObjectLocked(object);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (RecordMainThread(), InitializeObjectModel(&RegisterClasses), true);
    (void)registered;
    std::vector<UInt8> bytes(data, data + size);
    PathNamePersistentManager manager(2);
    const int index = manager.InsertPathName(kPath, true);
    if (size % 2 == 1)
    {
        SerializedFile file;
        if (file.InitializeMemory(bytes.data(), static_cast<SInt64>(bytes.size()), 0))
            ReadObjectsDirectly(manager, file, index);
    }
    else
    {
        UInt8* blocks[] = {bytes.data()};
        if (manager.LoadStreamFromMemory(kPath, blocks, static_cast<SInt64>(bytes.size()), 0))
        {
            SerializedFile& file = *manager.GetSerializedFile(kPath);
            if (size % 4 == 0)
                DereferenceObjects(manager, file);
            else
                LoadOnLoadingThread(manager, file);
            // Only loading repairs what it reads: objects read directly are
            // not walked.
            WalkLoadedObjects();
        }
    }
    DestroyLoadedObjects();
    // A stored tag manager changes the process-wide names.
    ResetTagsAndLayers();
    return 0;
}
