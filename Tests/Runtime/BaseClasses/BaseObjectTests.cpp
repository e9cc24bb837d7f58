/*
 * Checks how native objects enter and leave the process-wide instance-ID table, and how that ties
 * in with their allocators, their scripting twins and the files they are loaded from. Tests create
 * objects by class ID or by type, look them up by ID and destroy them, while fakes and captures
 * record the calls and messages this causes. Because the table and the ID counter outlive a single
 * test, the fixture compares the number of loaded objects before and after, and the check of exact
 * run-time IDs runs in a process of its own.
 */
#include "ObjectTestSupport.h"

#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/TemporaryAllocator.h"
#include "Tests/TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace objecttest;

namespace
{
// Fails a test that leaves more or fewer objects in the table than it found. Objects that never
// entered the table are not counted, so those a test has to destroy unprompted.
class BaseObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        // Class 0 selects every loaded object, and a null list asks for the count alone. The
        // object model has to be started before the table is walked.
        m_ObjectsBefore = Object::FindLoadedObjectsOfClass(0, nullptr);
    }
    void TearDown() override { EXPECT_EQ(Object::FindLoadedObjectsOfClass(0, nullptr), m_ObjectsBefore); }

    int m_ObjectsBefore = 0;
};
} // namespace

TEST(InstanceIDTableTest, StartsWithTheFullBucketCount)
{
    // A table of its own, apart from the one the objects share, so neither the object model nor
    // earlier tests affect its size.
    InstanceIDTable table;
    EXPECT_EQ(table.bucket_count(), 131072u);
}

// Exits with 0 when the run-time IDs follow their sequence and clamp.
void CheckRunTimeInstanceIDSequence()
{
    StartObjectModel();
    std::vector<Object*> objects;
    std::vector<int> ids;
    auto create = [&]
    {
        objects.push_back(NewObject<Transform>());
        ids.push_back(objects.back()->GetInstanceID());
    };
    // Each new object takes the ID two below the last: -12, then -14. The clamp moves the counter
    // down to -10000, so the next two get -10002 and -10004. The second clamp finds the counter
    // already below -10000 and leaves it there, returning -10004.
    create();
    create();
    const int clamped = ClampRunTimeInstanceIDCounter();
    create();
    create();
    const int clampedAgain = ClampRunTimeInstanceIDCounter();
    for (Object* object : objects)
        DestroyObjectLocked(object);
    // Goes to stderr, which the death test shows when the child's exit code is not the expected
    // one.
    std::fprintf(stderr, "ids %d %d %d %d, clamps %d %d\n", ids[0], ids[1], ids[2], ids[3], clamped,
                 clampedAgain);
    const bool ok =
        ids == std::vector<int>{-12, -14, -10002, -10004} && clamped == -10000 && clampedAgain == -10004;
    std::exit(ok ? 0 : 1);
}

TEST(RunTimeInstanceIDTest, SequenceStartsAtMinus12AndIsClampedOnce)
{
    // The counter is process-wide: check it in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for the child, so the counter there has not
    // been moved by tests that ran earlier. The empty pattern accepts whatever is printed; the
    // exit code decides.
    EXPECT_EXIT(CheckRunTimeInstanceIDSequence(), ::testing::ExitedWithCode(0), "");
}

TEST_F(BaseObjectTest, CreationModesDecideHowTheObjectIsEntered)
{
    // A fresh run-time ID: entered, not dirty.
    Object* assigned = Object::CreateObjectByClassID(Transform::kClassID, 0, nullptr, kCreateObjectDefault);
    ASSERT_NE(assigned, nullptr);
    // Run-time IDs are negative and even, which keeps them apart from the positive IDs given to
    // objects that come from files.
    EXPECT_LT(assigned->GetInstanceID(), 0);
    EXPECT_EQ(assigned->GetInstanceID() % 2, 0);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(assigned->GetInstanceID()), assigned);
    EXPECT_FALSE(assigned->IsDirty());
    EXPECT_FALSE(assigned->IsPersistent());

    // In the no-lock mode the caller holds the creation lock itself, around the call. The object
    // is still entered, and its ID comes from the same counter, two below the previous one.
    Object* noLock = nullptr;
    LockObjectCreation();
    noLock = Object::CreateObjectByClassID(Transform::kClassID, 0, nullptr, kCreateObjectNoLock);
    UnlockObjectCreation();
    EXPECT_EQ(Object::LookupInstanceIDLocked(noLock->GetInstanceID()), noLock);
    EXPECT_EQ(noLock->GetInstanceID(), assigned->GetInstanceID() - 2);

    // A given ID: entered and dirty, except from the loading thread.
    Object* given = Object::CreateObjectByClassID(Transform::kClassID, 1000, nullptr, kCreateObjectDefault);
    EXPECT_EQ(given->GetInstanceID(), 1000);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(1000), given);
    EXPECT_TRUE(given->IsDirty());

    Object* givenNoLock =
        Object::CreateObjectByClassID(Transform::kClassID, 1002, nullptr, kCreateObjectNoLock);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(1002), givenNoLock);
    EXPECT_TRUE(givenNoLock->IsDirty());

    // This mode keeps the given ID but leaves the object out of the table and not dirty. It cannot
    // be found until InsertInstanceIDLocked enters it as a separate step.
    Object* loaded =
        Object::CreateObjectByClassID(Transform::kClassID, 1004, nullptr, kCreateObjectFromLoadingThread);
    EXPECT_EQ(loaded->GetInstanceID(), 1004);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(1004), nullptr);
    EXPECT_FALSE(loaded->IsDirty());
    Object::InsertInstanceIDLocked(loaded);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(1004), loaded);

    for (Object* object : {assigned, noLock, given, givenNoLock, loaded})
        DestroyObjectLocked(object);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(1000), nullptr);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(1004), nullptr);
}

// Enough objects come and go for the table to be rebuilt without their
// erased entries; the live ones stay found and the gone ones do not.
TEST_F(BaseObjectTest, ObjectsComingAndGoingLeaveEveryLiveObjectFound)
{
    std::vector<Object*> kept;
    for (int i = 0; i < 1000; ++i)
        kept.push_back(NewObject<Transform>());
    int gone = 0;
    for (int i = 0; i < 40000; ++i)
    {
        // Every passing object takes a fresh ID, so each round leaves another erased entry behind
        // while the number of live objects hardly changes. The ID is copied out first, since the
        // object cannot be asked once it is destroyed.
        Object* passing = NewObject<Transform>();
        gone = passing->GetInstanceID();
        DestroyObjectLocked(passing);
    }
    for (Object* object : kept)
        ASSERT_EQ(Object::LookupInstanceIDNoLock(object->GetInstanceID()), object);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(gone), nullptr);
    for (Object* object : kept)
        DestroyObjectLocked(object);
}

// Once a level's worth of objects is gone, the next object entered finds
// the table back at its first size, with the live objects still found.
TEST_F(BaseObjectTest, TheTableShrinksOnceALargeSetOfObjectsIsGone)
{
    // Read before anything is created, as the table is shared and earlier tests may have changed
    // its size.
    const std::size_t firstSize = Object::GetInstanceIDTableBucketCount();
    Object* kept = NewObject<Transform>();
    std::vector<Object*> level;
    for (int i = 0; i < 100000; ++i)
        level.push_back(NewObject<Transform>());
    EXPECT_GT(Object::GetInstanceIDTableBucketCount(), firstSize);
    const int gone = level.back()->GetInstanceID();
    for (Object* object : level)
        DestroyObjectLocked(object);

    // Destroying the objects does not have to shrink the table; entering this one does. The size
    // is compared with "at most", because a table that was already enlarged when the test began
    // may come back smaller than that.
    Object* next = NewObject<Transform>();
    EXPECT_LE(Object::GetInstanceIDTableBucketCount(), firstSize);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(kept->GetInstanceID()), kept);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(next->GetInstanceID()), next);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(gone), nullptr);
    DestroyObjectLocked(kept);
    DestroyObjectLocked(next);
}

TEST_F(BaseObjectTest, ClassesWithoutFactoryCreateNothing)
{
    // A class ID that cannot be created gives null, so there is nothing to destroy here. The
    // failing ID is printed with the check.
    for (int classID : {0, 8, 9, 25, 130, 10, 199})
        EXPECT_EQ(Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault), nullptr)
            << classID;
}

TEST_F(BaseObjectTest, ObjectsLiveInTheGivenAllocator)
{
    // The object remembers the allocator it was created with and its memory goes back there, so
    // the allocator has to outlive it. One object costs exactly one allocation and one release.
    CountingAllocator allocator;
    Object* object = Object::CreateObjectByClassID(GameObject::kClassID, 0, &allocator, kCreateObjectDefault);
    EXPECT_EQ(object->GetAllocator(), &allocator);
    EXPECT_EQ(allocator.allocations, 1);
    DestroyObjectLocked(object);
    EXPECT_EQ(allocator.releases, 1);
}

// Aligned past what allocators give by default.
class alignas(128) OverAlignedComponent : public Component
{
public:
    // Takes the allocator and mode that ProduceObject is called with and passes them on to the
    // component base.
    OverAlignedComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

TEST_F(BaseObjectTest, OverAlignedObjectsComeBackAlignedFromEveryAllocatorAndAreReleased)
{
    CountingAllocator counting;
    TemporaryBlockList blocks(4096);
    TemporaryAllocator temporary(blocks);
    // Starts before the batch allocator exists, so that the message it prints on its destruction
    // is caught.
    ConsoleCapture batchMessages;
    BaseAllocator* batch = new BatchAllocator(4096);
    BaseAllocator* allocators[] = {&GetMivraDefaultAllocator(), &counting, &temporary, batch};
    for (BaseAllocator* allocator : allocators)
    {
        // A plain object first, so the aligned one cannot start a block by luck.
        Object* plain =
            Object::CreateObjectByClassID(GameObject::kClassID, 0, allocator, kCreateObjectDefault);
        // ProduceObject builds the object by type, without a class ID to look up, and leaves it
        // without an instance ID. AssignNewInstanceIDLocked gives it one and enters it in the
        // table.
        Object* aligned = Object::AssignNewInstanceIDLocked(
            ProduceObject<OverAlignedComponent>(allocator, kCreateObjectDefault));
        ASSERT_NE(aligned, nullptr);
        // The address has to be a multiple of 128, the alignment the class asks for.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % alignof(OverAlignedComponent), 0u);
        EXPECT_EQ(aligned->GetAllocator(), allocator);
        DestroyObjectLocked(aligned);
        // For the batch allocator this is the second release, which destroys the allocator itself.
        // That is why it is made with new and has no delete here, and why it must not be used
        // after this point.
        DestroyObjectLocked(plain);
    }
    // Two of each: the plain object and the aligned one. Extra room for alignment must not cost a
    // further allocation.
    EXPECT_EQ(counting.allocations, 2);
    EXPECT_EQ(counting.releases, 2);
    // The batch allocator counted both objects: the second release destroyed it.
    EXPECT_NE(batchMessages.Finish().find("destroying"), std::string::npos);
}

TEST_F(BaseObjectTest, DuplicateIDIsReportedAndNeverLosesTheLiveObject)
{
    LogCapture capture;
    Object* first = Object::CreateObjectByClassID(Transform::kClassID, 5000, nullptr, kCreateObjectDefault);
    EXPECT_EQ(capture.Count(), 0u);
    // The second object is still created and returned, only not entered: the ID keeps leading to
    // the first, and a message reports the clash. A different class is used, so the clash is on
    // the ID alone.
    Object* second = Object::CreateObjectByClassID(Mesh::kClassID, 5000, nullptr, kCreateObjectDefault);
    EXPECT_TRUE(capture.Contains("Instance ID 5000 is already in use by another object"));
    EXPECT_EQ(Object::LookupInstanceIDNoLock(5000), first);

    // The duplicate's destruction leaves the first object's entry alone.
    DestroyObjectLocked(second);
    // Erasing by ID alone would remove the entry of the first object here, since both carry 5000.
    // The entry may go only when it belongs to the object being destroyed.
    EXPECT_EQ(Object::LookupInstanceIDNoLock(5000), first);
    DestroyObjectLocked(first);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(5000), nullptr);
}

TEST_F(BaseObjectTest, IDsThatCanNeverBeEnteredAreRefused)
{
    LogCapture capture;
    // Odd IDs are refused, and so are the two keys the table reserves to mark deleted and empty
    // slots. Entering an object under one of those would make its slot look unused.
    for (int bad : {7, -3, InstanceIDTable::kDeletedKey, InstanceIDTable::kEmptyKey})
    {
        Object* object =
            Object::CreateObjectByClassID(Transform::kClassID, bad, nullptr, kCreateObjectDefault);
        // Refusal concerns only the table: the object itself is made, and the test still has to
        // destroy it.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Object::LookupInstanceIDNoLock(bad), nullptr) << bad;
        DestroyObjectLocked(object);
    }
    // One message for each of the four IDs, and none from destroying objects that were never
    // entered.
    EXPECT_EQ(capture.Count(), 4u);
    EXPECT_TRUE(capture.Contains("-2 is not a valid instance ID"));
}

TEST_F(BaseObjectTest, DestructionErasesTheIDAndReleasesTheTwin)
{
    FakeScriptingHooks host;
    Object* object = NewObject<Transform>();
    const int instanceID = object->GetInstanceID();
    ScriptingObjectPtr twin = host.Twin(0);
    object->SetScriptingObject(twin);
    // SetScriptingObject gives the object a handle to its twin. The twin's pointer back to the
    // object is set here by the test, in the host's place, so that there is something for the
    // destruction to clear.
    host.NativePointerOf(twin) = object;
    EXPECT_EQ(object->GetScriptingObject(), twin);
    EXPECT_NE(object->GetScriptingHandle(), 0u);

    DestroyObjectLocked(object);
    // Uses the copied ID, as the object is gone. The twin outlives it, so its pointer back has to
    // be null or it would lead to freed memory, and the handle has to be freed with the object.
    EXPECT_EQ(Object::LookupInstanceIDNoLock(instanceID), nullptr);
    EXPECT_EQ(host.NativePointerOf(twin), nullptr);
    EXPECT_TRUE(host.handles.empty());
}

TEST_F(BaseObjectTest, DetachingTheTwinClearsItsPointerBack)
{
    FakeScriptingHooks host;
    Object* object = NewObject<Transform>();
    ScriptingObjectPtr twin = host.Twin(1);
    object->SetScriptingObject(twin);
    host.NativePointerOf(twin) = object;

    // Setting null undoes the link on both sides: the twin's pointer back is cleared, and the
    // handle is freed and reads as 0.
    object->SetScriptingObject(nullptr);
    EXPECT_EQ(host.NativePointerOf(twin), nullptr);
    EXPECT_EQ(object->GetScriptingObject(), nullptr);
    EXPECT_EQ(object->GetScriptingHandle(), 0u);
    EXPECT_TRUE(host.handles.empty());
    // Without a twin, detaching again does nothing.
    object->SetScriptingObject(nullptr);
    DestroyObjectLocked(object);
}

TEST_F(BaseObjectTest, WeakenedTwinComesBackOnlyWhenItSurvived)
{
    FakeScriptingHooks host;
    Object* survivor = NewObject<Transform>();
    Object* victim = NewObject<Transform>();
    ScriptingObjectPtr survivorTwin = host.Twin(0);
    ScriptingObjectPtr victimTwin = host.Twin(1);
    survivor->SetScriptingObject(survivorTwin);
    victim->SetScriptingObject(victimTwin);
    host.NativePointerOf(survivorTwin) = survivor;
    host.NativePointerOf(victimTwin) = victim;

    // Weakening lets go of the twin without forgetting it. The pointer back is cleared and
    // GetScriptingObject gives null, yet the handle stays, now weak, so the twin can be found
    // again if it was not collected.
    survivor->WeakenScriptingHandle();
    victim->WeakenScriptingHandle();
    EXPECT_EQ(host.NativePointerOf(survivorTwin), nullptr);
    EXPECT_EQ(survivor->GetScriptingObject(), nullptr);
    ASSERT_NE(survivor->GetScriptingHandle(), 0u);
    EXPECT_TRUE(host.handles.at(survivor->GetScriptingHandle()).weak);
    // Still one handle for each object: no strong handle is left beside the weak one, which would
    // keep the twin alive.
    EXPECT_EQ(host.handles.size(), 2u);

    // Plays the part of a garbage collection that takes only the victim's twin.
    host.collected.insert(victimTwin);
    EXPECT_TRUE(survivor->StrengthenScriptingHandle());
    EXPECT_EQ(survivor->GetScriptingObject(), survivorTwin);
    EXPECT_FALSE(host.handles.at(survivor->GetScriptingHandle()).weak);
    // The pointer back stays cleared until the host binds the twin again.
    EXPECT_EQ(host.NativePointerOf(survivorTwin), nullptr);

    // With its twin collected, the victim fails to strengthen and drops its handle to 0. A second
    // attempt then has no handle to work with and fails as well.
    EXPECT_FALSE(victim->StrengthenScriptingHandle());
    EXPECT_EQ(victim->GetScriptingHandle(), 0u);
    EXPECT_EQ(victim->GetScriptingObject(), nullptr);
    EXPECT_FALSE(victim->StrengthenScriptingHandle());

    DestroyObjectLocked(survivor);
    DestroyObjectLocked(victim);
    EXPECT_TRUE(host.handles.empty());
}

TEST_F(BaseObjectTest, OnlyPersistentObjectsAreDetachedFromTheirFile)
{
    FakePersistentManager files;
    Object* transient = NewObject<Transform>();
    DestroyObjectLocked(transient);
    // Destroying null does nothing in either variant, and an object that is not persistent goes
    // without a call to the files.
    DestroyObjectNoLock(nullptr);
    DestroyObjectLocked(nullptr);
    EXPECT_TRUE(files.transientCalls.empty());

    Object* persistent =
        Object::CreateObjectByClassID(Transform::kClassID, 2000, nullptr, kCreateObjectDefault);
    persistent->SetIsPersistent(true);
    DestroyObjectLocked(persistent);
    // The fake records the ID and the flag passed with each call. Destroying a persistent object
    // passes 1; ForgetInstanceID below passes 0.
    EXPECT_EQ(files.transientCalls, (std::vector<std::pair<int, int>>{{2000, 1}}));

    Object::CreateObjectByClassID(Transform::kClassID, 2002, nullptr, kCreateObjectDefault);
    Object::ForgetInstanceID(2002);
    // No object has this ID, yet the files are told all the same: ForgetInstanceID works from the
    // ID and does not need an object.
    Object::ForgetInstanceID(2004);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(2002), nullptr);
    EXPECT_EQ(files.transientCalls, (std::vector<std::pair<int, int>>{{2000, 1}, {2002, 0}, {2004, 0}}));
}

TEST_F(BaseObjectTest, MainThreadLoadsOnlyPositiveIDs)
{
    FakePersistentManager files;
    files.storedClassIDs[3000] = Transform::kClassID;
    // Stored under a negative ID on purpose: the lookup below has to give null because of the
    // sign, not because the files lack the object.
    files.storedClassIDs[-3000] = Transform::kClassID;

    EXPECT_EQ(Object::GetOrLoadObjectByInstanceID(0), nullptr);
    EXPECT_EQ(Object::GetOrLoadObjectByInstanceID(-3000), nullptr);
    EXPECT_EQ(Object::GetOrLoadObjectByInstanceID(-12), nullptr);
    EXPECT_EQ(files.readAndActivateCalls, 0);

    Object* loaded = Object::GetOrLoadObjectByInstanceID(3000);
    ASSERT_NE(loaded, nullptr);
    // The first call loaded the object and entered it, so this one finds it in the table and the
    // read count stays at 1.
    EXPECT_EQ(Object::GetOrLoadObjectByInstanceID(3000), loaded);
    EXPECT_EQ(files.readAndActivateCalls, 1);
    // A positive ID that the files do not hold is still asked for, which brings the count to 2,
    // and gives null.
    EXPECT_EQ(Object::GetOrLoadObjectByInstanceID(3002), nullptr);
    EXPECT_EQ(files.readAndActivateCalls, 2);
    EXPECT_EQ(files.readThreadedCalls, 0);
    DestroyObjectLocked(loaded);
}

TEST_F(BaseObjectTest, OtherThreadsLookUpUnderTheLockAndReadThreaded)
{
    FakePersistentManager files;
    files.storedClassIDs[4000] = Transform::kClassID;
    Object* live = NewObject<Transform>();
    Object* foundLive = nullptr;
    Object* read = nullptr;
    std::thread loader(
        [&]
        {
            // A loaded object is found in the table without a read. For 4000, off the main thread,
            // the threaded read is used instead of the one that also activates the object.
            foundLive = Object::GetOrLoadObjectByInstanceID(live->GetInstanceID());
            read = Object::GetOrLoadObjectByInstanceID(4000);
        });
    // The join puts the thread's writes to foundLive and read before the checks that follow.
    loader.join();
    EXPECT_EQ(foundLive, live);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(files.readThreadedCalls, 1);
    EXPECT_EQ(files.readAndActivateCalls, 0);
    // Read objects wait for integration outside the table.
    EXPECT_EQ(Object::LookupInstanceIDNoLock(4000), nullptr);
    // The object was never entered, so the fixture's count would not notice if it were left
    // behind.
    DestroyObjectLocked(read);
    DestroyObjectLocked(live);
}

TEST_F(BaseObjectTest, AvailabilityAsksTheFilesOnlyOnAMiss)
{
    FakePersistentManager files;
    files.storedClassIDs[6000] = Transform::kClassID;
    Object* live = NewObject<Transform>();
    EXPECT_TRUE(Object::IsObjectAvailable(live->GetInstanceID()));
    // Stored but not loaded counts as available, and asking must not load it: the read count below
    // stays 0.
    EXPECT_TRUE(Object::IsObjectAvailable(6000));
    EXPECT_FALSE(Object::IsObjectAvailable(6002));
    EXPECT_EQ(files.readAndActivateCalls, 0);
    const int liveID = live->GetInstanceID();
    DestroyObjectLocked(live);
    // Once destroyed, the object is neither in the table nor in the fake files, so its ID is no
    // longer available.
    EXPECT_FALSE(Object::IsObjectAvailable(liveID));
}

TEST_F(BaseObjectTest, TableWalksSelectByDerivation)
{
    Object* transform = NewObject<Transform>();
    Object* renderer = NewObject<MeshRenderer>();
    Object* gameObject = NewObject<GameObject>();

    std::vector<Object*> components;
    // Derived classes count too: Transform and MeshRenderer are components, GameObject is not,
    // which gives 2. The results are compared as sets because the order of a table walk is not
    // part of the contract.
    EXPECT_EQ(Object::FindLoadedObjectsOfClass(Component::kClassID, &components), 2);
    EXPECT_EQ(std::set<Object*>(components.begin(), components.end()),
              (std::set<Object*>{transform, renderer}));
    EXPECT_EQ(Object::FindLoadedObjectsOfClass(Renderer::kClassID, nullptr), 1);
    EXPECT_EQ(Object::FindLoadedObjectsOfClass(0, nullptr), m_ObjectsBefore + 3);
    // An ID that matches no class selects nothing, unlike 0, which selects everything.
    EXPECT_EQ(Object::FindLoadedObjectsOfClass(500, nullptr), 0);

    std::vector<int> ids;
    // The same selection, giving IDs in place of pointers. All three objects derive from
    // EditorExtension.
    EXPECT_EQ(Object::CollectLoadedObjectsOfClass(EditorExtension::kClassID, &ids), 3);
    EXPECT_EQ(
        std::set<int>(ids.begin(), ids.end()),
        (std::set<int>{transform->GetInstanceID(), renderer->GetInstanceID(), gameObject->GetInstanceID()}));

    // IDs of loaded objects are overwritten with 0 in place, while those that lead to no object,
    // 8888 and -7, stay as they are.
    int list[] = {transform->GetInstanceID(), 8888, 0, gameObject->GetInstanceID(), -7};
    Object::ZeroLoadedInstanceIDs(list, 5);
    EXPECT_EQ(std::vector<int>(list, list + 5), (std::vector<int>{0, 8888, 0, 0, -7}));

    for (Object* object : {transform, renderer, gameObject})
        DestroyObjectLocked(object);
}

TEST_F(BaseObjectTest, HideFlagsTakeFourBitsAndLeaveTheRest)
{
    Object* object = Object::CreateObjectByClassID(Transform::kClassID, 7000, nullptr, kCreateObjectDefault);
    object->SetIsPersistent(true);
    // 0x1D is 11101 in binary. The low four bits, 1101, are kept as 13, and the fifth must not
    // spill into the flags stored beside them: dirty, set by creation with a given ID, and
    // persistent both still hold.
    object->SetHideFlags(0x1D);
    EXPECT_EQ(object->GetHideFlags(), 13);
    EXPECT_TRUE(object->IsDirty());
    EXPECT_TRUE(object->IsPersistent());
    object->ClearFlagsAndReferences();
    EXPECT_EQ(object->GetHideFlags(), 0);
    EXPECT_TRUE(object->IsPersistent());
    // Destroying a persistent object calls the persistent manager, and this test sets up no fake
    // one, so the flag is taken off first.
    object->SetIsPersistent(false);
    DestroyObjectLocked(object);
}

#ifndef NDEBUG
// Runs only in builds with assertions. The assertion is logged and does not stop the thread, so
// the object is created anyway and is destroyed afterwards on the main thread.
TEST_F(BaseObjectTest, ChangingTheTableOffTheMainThreadIsAsserted)
{
    LogCapture capture;
    Object* object = nullptr;
    std::thread other([&] { object = NewObject<Transform>(); });
    other.join();
    EXPECT_TRUE(capture.Contains("The instance-ID table may only be changed on the main thread"));
    DestroyObjectLocked(object);
}
#endif
