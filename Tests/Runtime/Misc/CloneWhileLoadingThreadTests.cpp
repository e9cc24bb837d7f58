// Cloning a game object whose component list names a stored component that
// is not loaded yet loads it before the global object lock is taken: the
// loading thread takes the persistent manager's load mutex first and the
// object lock inside it, so the other order could deadlock.
// ThreadSanitizer reports the inversion from the two orders alone; the
// plain build checks the copy.
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace
{
TEST(CloneWhileLoading, StoredPartsOfTheCopyLoadOutsideTheObjectLock)
{
    StartObjectModel<GameObject, Transform>();
    char folderTemplate[] = "/tmp/mivra-clone-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const nlohmann::json description = {
        {"files", {{{"path", "parts.assets"}, {"objects", {{{"id", 1}, {"class", "Transform"}}}}}}}};
    ASSERT_TRUE(BuildGameFolder(description, folder));
    SetBaseDirectory(folder);
    auto manager = std::make_unique<PathNamePersistentManager>(2);

    // The loading thread's order: the load mutex, then the object lock.
    std::thread loading(
        [&manager]
        {
            manager->Lock();
            LockObjectCreation();
            UnlockObjectCreation();
            manager->Unlock();
        });
    loading.join();

    GameObject* gameObject = NewObject<GameObject>();
    gameObject->AddComponentInternal(NewObject<Transform>());
    const SInt32 storedID = manager->PathAndLocalIDToInstanceID("parts.assets", 1);
    ComponentPair stored;
    stored.classID = Transform::kClassID;
    stored.component.SetInstanceID(storedID);
    gameObject->GetComponentContainerInternal().push_back(stored);
    ASSERT_EQ(Object::LookupInstanceIDNoLock(storedID), nullptr);

    auto* copy = static_cast<GameObject*>(DuplicateObject(*gameObject));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponentCount(), 2);
    EXPECT_NE(Object::LookupInstanceIDNoLock(storedID), nullptr);

    for (const int classID : {GameObject::kClassID, Object::kClassID})
    {
        std::vector<int> left;
        Object::CollectLoadedObjectsOfClass(classID, &left);
        for (const int instanceID : left)
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    }
    manager.reset();
    SetBaseDirectory("");
    std::filesystem::remove_all(folder);
}
} // namespace
