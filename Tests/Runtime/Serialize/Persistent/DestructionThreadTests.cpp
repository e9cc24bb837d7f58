// Lock order between the main thread and the loading thread: destroying a
// loaded game object while the manager lives, after a worker thread loaded a
// file, and following references off the main thread while it changes the
// instance-ID table. Run under ThreadSanitizer, an inversion or an unlocked
// lookup is reported and fails the run.
#include "Tests/Runtime/Serialize/Persistent/LoadingTestClasses.h"
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/CachedPPtr.h"
#include "Runtime/BaseClasses/GameObject.h"

#include <atomic>
#include <thread>

using nlohmann::json;

namespace
{
using DestructionThreadTest = PersistentTest;

json SceneFile()
{
    json gameObject = {{"id", 1},
                       {"class", "GameObject"},
                       {"fields",
                        {{"m_Name", "player"},
                         {"m_Component",
                          {{{"first", LoadingTestRigidbody::kClassID}, {"second", {{"id", 2}}}},
                           {{"first", LoadingTestComponent::kClassID}, {"second", {{"id", 3}}}}}}}}};
    return {{"path", "level"},
            {"objects",
             {gameObject,
              {{"id", 2}, {"class", "LoadingTestRigidbody"}, {"fields", {{"m_GameObject", {{"id", 1}}}}}},
              {{"id", 3}, {"class", "LoadingTestComponent"}, {"fields", {{"m_GameObject", {{"id", 1}}}}}}}}};
}

json AssetFile()
{
    return {{"path", "assets"}, {"objects", {{{"id", 1}, {"class", "LoadingTestAsset"}}}}};
}
} // namespace

TEST_F(DestructionThreadTest, DestroyingALoadedGameObjectDetachesItsComponentsBeforeTheObjectLock)
{
    Build({SceneFile(), AssetFile()});
    for (bool componentsLoaded : {true, false})
    {
        SCOPED_TRACE(componentsLoaded ? "components loaded" : "components in their file");
        StartManager();
        // The loading thread's order: load mutex, then global object lock.
        std::thread loader(
            [this] {
                EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded("assets", nullptr, nullptr, false, nullptr),
                          0);
            });
        loader.join();

        const int gameObjectID = m_Manager->PathAndLocalIDToInstanceID("level", 1);
        const int componentIDs[] = {m_Manager->PathAndLocalIDToInstanceID("level", 2),
                                    m_Manager->PathAndLocalIDToInstanceID("level", 3)};
        GameObject* gameObject = PPtr<GameObject>(gameObjectID);
        ASSERT_NE(gameObject, nullptr);
        ASSERT_TRUE(gameObject->IsPersistent());
        if (componentsLoaded)
        {
            ASSERT_NE(gameObject->GetComponentAtIndex(0), nullptr);
            ASSERT_NE(gameObject->GetComponentAtIndex(1), nullptr);
        }

        DestroyObjectLocked(gameObject);
        EXPECT_EQ(Object::LookupInstanceIDNoLock(gameObjectID), nullptr);
        for (int componentID : componentIDs)
        {
            EXPECT_EQ(Object::LookupInstanceIDNoLock(componentID), nullptr);
            // Destroyed with the game object, so no longer provided by the file.
            EXPECT_EQ(static_cast<Component*>(PPtr<Component>(componentID)), nullptr);
        }
        m_Manager.reset();
        DestroyAllObjects();
    }
}

TEST_F(DestructionThreadTest, ReferencesFollowedOffTheMainThreadMeetTableChanges)
{
    Object* target =
        Object::CreateObjectByClassID(LoadingTestAsset::kClassID, 0, nullptr, kCreateObjectDefault);
    ASSERT_NE(target, nullptr);
    const int targetID = target->GetInstanceID();
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::thread reader(
        [&]
        {
            for (int i = 0; i < 500; ++i)
            {
                CachedPPtr<Object> cached;
                cached.SetInstanceID(targetID);
                if (static_cast<Object*>(PPtr<Object>(targetID)) != target || cached.Resolve() != target ||
                    cached.IsResolved())
                    ++mismatches;
            }
            done = true;
        });
    // Entering and erasing IDs while the reader looks its target up.
    for (int i = 0; i < 100000 && !done; ++i)
        DestroyObjectLocked(
            Object::CreateObjectByClassID(LoadingTestAsset::kClassID, 0, nullptr, kCreateObjectDefault));
    reader.join();
    EXPECT_EQ(mismatches, 0) << "an unresolved reference resolved off the main thread keeps its ID";
    DestroyObjectLocked(target);
}
