// Levels that the game builder makes at build time (TransformLevels.json),
// loaded through the persistent manager as the player loads them: each
// object read, repaired and woken when it is first dereferenced.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/Graphics/TransformTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <thread>

using namespace transformtest;

namespace
{
// Loads prebuilt level files through a persistent manager and checks the transforms, game objects
// and log reports that come out. A test names an object by file and local ID; the manager turns
// the pair into an instance ID, a PPtr dereference loads the object, and a plain lookup then
// inspects it. The manager lives for one test, or for one load where a test restarts it, and must
// still exist when the loaded objects are destroyed, as it knows their IDs. Log captures are
// opened before the load, since the repairs report while it runs.
class TransformLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTransformModel();
        // The level paths below are relative names such as "level0", so the base directory must
        // point at the data folder before the first of them is opened.
        SetBaseDirectory(std::string(MIVRA_TRANSFORM_LEVELS_FOLDER) + "/Data");
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    void TearDown() override
    {
        // The objects go before the manager, because DestroyLoaded asks m_Manager which instance
        // IDs each level has loaded.
        DestroyLoaded();
        m_Manager.reset();
        SetBaseDirectory("");
    }

    // Dereferences the file's objects in the given order of local IDs, as
    // code that uses them would.
    void Load(const std::string& path, const std::vector<SInt32>& localIDs)
    {
        for (SInt32 localID : localIDs)
        {
            const SInt32 instanceID = m_Manager->PathAndLocalIDToInstanceID(path, localID);
            EXPECT_NE(static_cast<Object*>(PPtr<Object>(instanceID)), nullptr) << path << " " << localID;
        }
    }
    // Looks the object up instead of dereferencing a PPtr, so a test sees what an earlier load
    // left behind. Gives null both for an ID with no object and for an object that is not a
    // transform.
    Transform* Loaded(const std::string& path, SInt32 localID)
    {
        return dynamic_cast<Transform*>(
            Object::LookupInstanceIDNoLock(m_Manager->PathAndLocalIDToInstanceID(path, localID)));
    }
    // Game objects first, as they take their components and child game
    // objects with them.
    void DestroyLoaded()
    {
        // The IDs of the listed levels are gathered in one set before anything is destroyed. A
        // level added to the tests has to be added to this list too, or its objects are not
        // destroyed here.
        std::set<SInt32> instanceIDs;
        for (const char* path : {"level0", "level1", "level2", "level3", "level4", "level5", "level6",
                                 "level7", "level8", "level9", "level10"})
            m_Manager->GetLoadedInstanceIDsOfStream(path, instanceIDs);
        // The second pass takes what no game object took along, such as level6's transform 3,
        // which the repair removes from its game object.
        for (bool gameObjects : {true, false})
        {
            for (SInt32 instanceID : instanceIDs)
            {
                // An ID gathered above may have lost its object by now, since destroying a game
                // object also destroys others in the set; hence the fresh lookup and the null
                // test.
                Object* object = Object::LookupInstanceIDNoLock(instanceID);
                if (object != nullptr && (dynamic_cast<GameObject*>(object) != nullptr) == gameObjects)
                    DestroyObjectLocked(object);
            }
        }
    }
    // Loading again needs a manager whose files have not lost the objects
    // destroyed meanwhile.
    void RestartManager()
    {
        DestroyLoaded();
        m_Manager.reset();
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

int CountContaining(const LogCapture& capture, const std::string& text)
{
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [&](const LogCapture::Entry& entry)
                                          { return entry.message.find(text) != std::string::npos; }));
}
} // namespace

TEST_F(TransformLevelTest, AThreeLevelHierarchyLoadsWithItsWorldPositionsInAnyOrder)
{
    // In stored order, and from the leaf, whose repair pulls in the rest.
    for (const std::vector<SInt32>& order : {std::vector<SInt32>{1, 2, 3, 4, 5, 6}, std::vector<SInt32>{6}})
    {
        SCOPED_TRACE(order.size());
        RestartManager();
        LogCapture capture;
        Load("level0", order);
        EXPECT_EQ(capture.Count(), 0u);

        // With the order {6} nobody asked for 2 and 4, so finding them here proves that loading
        // the leaf brought them in.
        Transform* root = Loaded("level0", 2);
        Transform* middle = Loaded("level0", 4);
        Transform* leaf = Loaded("level0", 6);
        ASSERT_NE(root, nullptr);
        ASSERT_NE(middle, nullptr);
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->GetParent(), middle);
        EXPECT_EQ(middle->GetParent(), root);
        EXPECT_EQ(&leaf->GetRoot(), root);
        EXPECT_TRUE(Vector3Near(middle->GetWorldPosition(), Vector3f(10, 2, 0), 1e-5f));
        EXPECT_TRUE(Vector3Near(leaf->GetWorldPosition(), Vector3f(10, 4, -4), 1e-5f));
        // The kind describes the transform's own scale, so the leaf stays at unit scale although
        // the root above it is scaled uniformly.
        EXPECT_EQ(leaf->GetLocalScaleKind(), kUnitScale);
        EXPECT_EQ(root->GetLocalScaleKind(), kUniformScale);

        GameObject* leafObject = leaf->GetGameObject();
        ASSERT_NE(leafObject, nullptr);
        EXPECT_STREQ(leafObject->GetName(), "Leaf");
        EXPECT_EQ(leafObject->QueryComponent<Transform>(), leaf);
        EXPECT_TRUE(leafObject->IsActive());
        EXPECT_FALSE(leaf->IsDirty());
    }
}

TEST_F(TransformLevelTest, ADamagedLevelLoadsWithReportsAndRepairedObjects)
{
    // Game objects 1 and 3 with transforms 2 and 4, which name each other as
    // parent; game object 3 also lists a component that the file lacks;
    // transform 2's rotation and position hold values that are not numbers.
    SerializedFile file;
    // Reads transform 2 straight from the file, past the manager and its repairs, to show that the
    // damage really is in the data; otherwise an undamaged file could pass unnoticed.
    ASSERT_TRUE(file.InitializeRead(MakeAbsolutePath("level1"), 16384, 2, 0));
    Object* stored = nullptr;
    file.ReadObject(2, 0, kCreateObjectDefault, nullptr, nullptr, stored);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(std::isnan(static_cast<Transform*>(stored)->GetLocalPosition().x));
    DestroyObjectLocked(stored);

    LogCapture capture;
    Load("level1", {1, 2, 3, 4});
    // Both transforms lie on the loop, but once one has become a root the other's parent chain
    // ends, hence one report and not two.
    EXPECT_EQ(CountContaining(capture, "lead back to it; it becomes a root"), 1);
    EXPECT_TRUE(capture.Contains("Component TransformListener could not be loaded when loading game object"));

    Transform* a = Loaded("level1", 2);
    Transform* b = Loaded("level1", 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The loop is broken where the repair met it first; the other stays below.
    Transform* root = a->GetParent() == nullptr ? a : b;
    Transform* child = root == a ? b : a;
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), root);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0), child);
    EXPECT_EQ(child->GetChildCount(), 0);
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        if (entry.message.find("lead back to it") != std::string::npos)
        {
            EXPECT_EQ(entry.instanceID, root->GetInstanceID());
        }
    }

    EXPECT_EQ(a->GetLocalPosition(), Vector3f(0, 1, 0));
    EXPECT_EQ(a->GetLocalRotation(), Quaternionf::identity);
    // Both ways round, the child sits at the sum of the two positions.
    EXPECT_EQ(child->GetWorldPosition(), Vector3f(0, 1, 5));
    ASSERT_NE(b->GetGameObject(), nullptr);
    EXPECT_EQ(b->GetGameObject()->GetComponentCount(), 1);
    EXPECT_EQ(b->GetGameObject()->QueryComponent<Transform>(), b);
}

TEST_F(TransformLevelTest, ObjectsReadWithoutRepairsAreDestroyedWithoutFollowingTheirDamage)
{
    struct DestroyCase
    {
        const char* level;
        SInt32 objectCount;
        const char* damage;
    };
    const std::vector<DestroyCase> cases = {
        {"level9", 3,
         "a game object lists transforms 2 and 3, and 2 lists 3 as a child that names no parent; the game "
         "object destroys 3 before 2, after looking into 2's list for what goes with it"},
        {"level10", 2, "a transform that is its own parent and child leads back to its game object"},
    };
    for (const DestroyCase& destroy : cases)
    {
        SCOPED_TRACE(destroy.damage);
        SerializedFile file;
        ASSERT_TRUE(file.InitializeRead(MakeAbsolutePath(destroy.level), 16384, 2, 0));
        const int index = m_Manager->InsertPathName(destroy.level, true);
        for (SInt32 localID = 1; localID <= destroy.objectCount; ++localID)
        {
            Object* object = nullptr;
            m_Manager->PushActiveStream(index);
            // The object gets the instance ID that the manager would give it, so the lookups below
            // find it by path and local ID.
            file.ReadObject(localID, m_Manager->PathAndLocalIDToInstanceID(destroy.level, localID),
                            kCreateObjectDefault, nullptr, nullptr, object);
            // Popped before the assertion, which returns from the test when it fails and would
            // leave the stream active.
            m_Manager->PopActiveStream();
            ASSERT_NE(object, nullptr) << localID;
        }
        // Only object 1, the game object, is destroyed by hand; each transform has to go with it,
        // without the walk following the damaged links in circles.
        DestroyObjectLocked(
            Object::LookupInstanceIDNoLock(m_Manager->PathAndLocalIDToInstanceID(destroy.level, 1)));
        for (SInt32 localID = 1; localID <= destroy.objectCount; ++localID)
            EXPECT_EQ(
                Object::LookupInstanceIDNoLock(m_Manager->PathAndLocalIDToInstanceID(destroy.level, localID)),
                nullptr)
                << localID;
    }
}

namespace
{
enum class LoadOrder
{
    kParentsFirst,
    kChildrenFirst,
    kLoadingThread,
    // The loading thread's objects, the last one needed before the rest are
    // integrated.
    kLoadingThreadLastNeededFirst,
    // A download's stream: the file's bytes handed over in memory.
    kFromMemory
};

// Kept by hand in step with the enum. Traces print the enumerator as a number, so "order 3" means
// kLoadingThreadLastNeededFirst.
constexpr LoadOrder kLoadOrders[] = {LoadOrder::kParentsFirst, LoadOrder::kChildrenFirst,
                                     LoadOrder::kLoadingThread, LoadOrder::kLoadingThreadLastNeededFirst,
                                     LoadOrder::kFromMemory};

struct ExpectedReport
{
    const char* text;
    // The object whose instance ID the report carries.
    SInt32 localID;
};

struct RepairCase
{
    const char* level;
    SInt32 objectCount;
    const char* damage;
    // In the order in which they are logged, and complete: one more report fails the case.
    std::vector<ExpectedReport> reports;
    // Each transform's children and each game object's components, by local ID.
    std::map<SInt32, std::vector<SInt32>> children;
    std::map<SInt32, std::vector<SInt32>> components;
};

class TransformRepairTest : public TransformLevelTest
{
protected:
    void LoadInOrder(const std::string& level, LoadOrder order, SInt32 objectCount)
    {
        if (order == LoadOrder::kLoadingThread || order == LoadOrder::kLoadingThreadLastNeededFirst)
        {
            // The loader thread is joined at once, so the captured references stay valid, and
            // integration then runs on the test's own thread.
            std::thread loader(
                [&] {
                    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(level, nullptr, nullptr, false, nullptr),
                              0);
                });
            loader.join();
            // Dereferences the highest local ID while the objects are loaded but not yet
            // integrated, so its repair may have to reach the others in that state.
            if (order == LoadOrder::kLoadingThreadLastNeededFirst)
                Load(level, {objectCount});
            m_Manager->IntegrateAllThreadedObjects();
            return;
        }
        if (order == LoadOrder::kFromMemory)
        {
            std::string bytes;
            ASSERT_TRUE(LoadFileIntoString(bytes, MakeAbsolutePath(level)));
            // Copied into the member because the local string is gone when this method returns.
            // The old bytes may be overwritten only after RestartManager has dropped the manager
            // that was reading them.
            m_Bytes.assign(bytes.begin(), bytes.end());
            m_Blocks[0] = m_Bytes.data();
            ASSERT_TRUE(
                m_Manager->LoadStreamFromMemory(level, m_Blocks, static_cast<SInt64>(m_Bytes.size()), 0));
        }
        // The file's local IDs run from 1 without gaps. kParentsFirst and kFromMemory load them
        // rising, kChildrenFirst falling.
        std::vector<SInt32> localIDs;
        for (SInt32 localID = 1; localID <= objectCount; ++localID)
            localIDs.push_back(localID);
        if (order == LoadOrder::kChildrenFirst)
            std::reverse(localIDs.begin(), localIDs.end());
        Load(level, localIDs);
    }
    // Searches for the local ID that maps to the object's instance ID. Returns 0, which no object
    // here uses, for null or an object from outside the level, so a wrong entry shows up in the
    // compared lists.
    SInt32 LocalIDOf(const std::string& level, const Object* object, SInt32 objectCount)
    {
        for (SInt32 localID = 1; object != nullptr && localID <= objectCount; ++localID)
        {
            if (m_Manager->PathAndLocalIDToInstanceID(level, localID) == object->GetInstanceID())
                return localID;
        }
        return 0;
    }

    // A memory stream reads these for as long as the manager lives.
    std::vector<UInt8> m_Bytes;
    UInt8* m_Blocks[1] = {nullptr};
};
} // namespace

TEST_F(TransformRepairTest, RepairsThatLoadMoreObjectsGiveTheHierarchyTheirReportsDescribe)
{
    // A report about a child that cannot be loaded carries the parent's ID, as there is no child
    // to name; one about another parent carries the child's. In level6 transform 3 loses its
    // place, so game object 1 keeps {2, 4} while transform 3 stays loaded without children.
    const std::vector<RepairCase> cases = {
        {"level2",
         4,
         "the parent's child list names the child's game object",
         {{"CheckConsistency: Transform child can't be loaded", 2}},
         {{2, {4}}, {4, {}}},
         {{1, {2}}, {3, {4}}}},
        {"level3",
         5,
         "the parent's child list names another component of the child's game object",
         {{"CheckConsistency: Transform child can't be loaded", 2}},
         {{2, {4}}, {4, {}}},
         {{1, {2}}, {3, {4, 5}}}},
        {"level4",
         8,
         "a transform whose parent does not list it, and a child listed by its grandparent",
         {{"CheckConsistency: Transform child has another parent", 8}},
         {{2, {4, 6}}, {4, {}}, {6, {8}}, {8, {}}},
         {{1, {2}}, {3, {4}}, {5, {6}}, {7, {8}}}},
        {"level5",
         4,
         "a component list that names another game object's transform before its own",
         {{"Failed to load component (Transform)! Removing it!", 1}},
         {{2, {}}, {4, {}}},
         {{1, {2}}, {3, {4}}}},
        {"level6",
         4,
         "a component list with a second transform before another component",
         {{"has more than one transform; the later one is removed", 3}},
         {{2, {}}, {3, {}}},
         {{1, {2, 4}}}},
    };
    for (const RepairCase& repair : cases)
    {
        const SInt32 objectCount = repair.objectCount;
        for (LoadOrder order : kLoadOrders)
        {
            SCOPED_TRACE(std::string(repair.damage) + ", order " + std::to_string(static_cast<int>(order)));
            // A fresh manager makes each order start from nothing loaded; the capture comes after
            // it, so messages from destroying the last round are not counted.
            RestartManager();
            LogCapture capture;
            LoadInOrder(repair.level, order, objectCount);

            // An assertion that ends the test, since the loop below indexes the entries by report.
            ASSERT_EQ(capture.Count(), repair.reports.size());
            const std::vector<LogCapture::Entry> entries = capture.Entries();
            for (std::size_t i = 0; i < repair.reports.size(); ++i)
            {
                EXPECT_NE(entries[i].message.find(repair.reports[i].text), std::string::npos)
                    << entries[i].message;
                EXPECT_EQ(entries[i].instanceID,
                          m_Manager->PathAndLocalIDToInstanceID(repair.level, repair.reports[i].localID));
            }
            for (const auto& [localID, children] : repair.children)
            {
                Transform* transform = Loaded(repair.level, localID);
                ASSERT_NE(transform, nullptr) << localID;
                std::vector<SInt32> actual;
                for (int index = 0; index < transform->GetChildCount(); ++index)
                {
                    Transform* child = transform->GetChild(index);
                    // Both directions of the link are checked: the list gives the child, and the
                    // child must name the list's owner.
                    EXPECT_EQ(child->GetParent(), transform);
                    actual.push_back(LocalIDOf(repair.level, child, objectCount));
                }
                EXPECT_EQ(actual, children) << "children of " << localID;
            }
            for (const auto& [localID, components] : repair.components)
            {
                auto* gameObject = dynamic_cast<GameObject*>(Object::LookupInstanceIDNoLock(
                    m_Manager->PathAndLocalIDToInstanceID(repair.level, localID)));
                ASSERT_NE(gameObject, nullptr) << localID;
                std::vector<SInt32> actual;
                for (int index = 0; index < gameObject->GetComponentCount(); ++index)
                {
                    Component* component = gameObject->GetComponentAtIndex(index);
                    EXPECT_EQ(component->GetGameObject(), gameObject);
                    actual.push_back(LocalIDOf(repair.level, component, objectCount));
                }
                EXPECT_EQ(actual, components) << "components of " << localID;
            }
        }
    }
}

// The after-load hooks walk the subtree of a transform whose descendants may
// still be waiting for their own repairs, higher up the same load.
TEST_F(TransformRepairTest, HierarchyWalksOverChildListsNotRepairedYetEnd)
{
    struct WalkCase
    {
        const char* level;
        SInt32 objectCount;
        // Without limits, a walk would go round the first forever and visit
        // the second's leaf 3^15 times.
        const char* damage;
        const char* report;
        int reportCount;
    };
    // level8 holds 17 transforms. Fifteen lists name their child three times, and dropping two of
    // each three gives 15 * 2 = 30 reports.
    const std::vector<WalkCase> cases = {
        {"level7", 4, "two transforms that are each other's parent, one listing the other twice",
         "lead back to it; it becomes a root", 1},
        {"level8", 34, "a chain of parents whose child lists each name the next one down three times",
         "Transform child is listed twice", 30},
    };
    for (const WalkCase& walk : cases)
    {
        for (LoadOrder order : kLoadOrders)
        {
            SCOPED_TRACE(std::string(walk.damage) + ", order " + std::to_string(static_cast<int>(order)));
            RestartManager();
            LogCapture capture;
            // Coming back at all is part of the test: a walk without limits would hang here and
            // not fail an expectation.
            LoadInOrder(walk.level, order, walk.objectCount);
            EXPECT_EQ(CountContaining(capture, walk.report), walk.reportCount);

            // One chain in the end: a single root, at most one child each,
            // and a leaf below all the others.
            int roots = 0;
            int deepest = 0;
            // Transforms have the even local IDs, their game objects the odd ones.
            for (SInt32 localID = 2; localID <= walk.objectCount; localID += 2)
            {
                Transform* transform = Loaded(walk.level, localID);
                ASSERT_NE(transform, nullptr) << localID;
                roots += transform->GetParent() == nullptr ? 1 : 0;
                deepest = std::max(deepest, transform->GetDepth());
                ASSERT_LE(transform->GetChildCount(), 1) << localID;
                if (transform->GetChildCount() == 1)
                {
                    EXPECT_EQ(transform->GetChild(0)->GetParent(), transform) << localID;
                }
            }
            EXPECT_EQ(roots, 1);
            // With n transforms, one at depth n - 1 has all the others above it, so nothing can
            // hang beside the chain: 4 / 2 - 1 = 1 for level7 and 34 / 2 - 1 = 16 for level8.
            EXPECT_EQ(deepest, walk.objectCount / 2 - 1);
        }
    }
}
