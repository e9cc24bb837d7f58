// Twins made on several threads at once, and on the loading thread, which
// finds objects under the global object lock or reads them itself.

#include "BindingTestGame.h"

#include <latch>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/threads.h>
#include <thread>

using namespace bindingtest;

namespace
{
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new BindingTestEnvironment);

// Runs the work on a thread attached to the runtime, as every thread that
// touches managed objects must be.
template <class Work> std::thread StartAttachedThread(Work work)
{
    // The work is copied into the thread, but whatever it captured by reference is not. Callers
    // must join before those variables go out of scope.
    return std::thread(
        [work]
        {
            MonoThread* thread = mono_thread_attach(mono_get_root_domain());
            work();
            // Detaching comes last, once the work has finished with managed objects, and before
            // the native thread ends.
            mono_thread_detach(thread);
        });
}

// A race shows only under some timings, so the racing tests repeat with a fresh object in each
// round.
constexpr int kRounds = 20;
} // namespace

TEST(ScriptingBindingThreads, TwoThreadsMakingTheTwinOfOneObjectGetTheSameTwin)
{
    for (int round = 0; round < kRounds; ++round)
    {
        Object* object = CreateObject(kTestComponentClassID);
        // Holds both threads until the second arrives, so that their calls overlap as closely as
        // possible.
        std::latch start(2);
        MonoObject* twins[2] = {};
        std::thread threads[2];
        // The index is captured by value because the loop changes it, and the rest by reference.
        // Each thread writes only its own slot, which is read after the joins.
        for (int i = 0; i < 2; ++i)
            threads[i] = StartAttachedThread(
                [&, i]
                {
                    start.arrive_and_wait();
                    twins[i] = GetOrCreateManagedWrapper(object);
                });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(twins[0], nullptr);
        EXPECT_EQ(twins[0], twins[1]);
        EXPECT_EQ(object->GetScriptingObject(), twins[0]);
        DestroyObjectLocked(object);
    }
}

TEST(ScriptingBindingThreads, TwoThreadsBindingTheirOwnTwinsToOneObjectAgreeOnTheWinner)
{
    MonoClass* componentClass = EngineClass("Component");
    for (int round = 0; round < kRounds; ++round)
    {
        Object* object = CreateObject(kTestComponentClassID);
        std::latch start(2);
        MonoObject* bound[2] = {};
        // Handles, not bare pointers, keep both candidates alive. The loser has no engine object
        // to hold it and could be collected before it is checked.
        std::uint32_t candidates[2] = {};
        std::thread threads[2];
        for (int i = 0; i < 2; ++i)
            threads[i] = StartAttachedThread(
                [&, i]
                {
                    MonoObject* candidate = mono_object_new(mono_domain_get(), componentClass);
                    candidates[i] = mono_gchandle_new(candidate, true);
                    // Both candidates are allocated and held before this point, so only the
                    // binding itself is raced.
                    start.arrive_and_wait();
                    bound[i] = BindManagedWrapper(candidate, object);
                });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(bound[0], nullptr);
        EXPECT_EQ(bound[0], bound[1]);
        EXPECT_EQ(object->GetScriptingObject(), bound[0]);
        // The loser stays unbound and stands for nothing.
        for (std::uint32_t candidate : candidates)
        {
            MonoObject* twin = mono_gchandle_get_target(candidate);
            // The winner has the object's ID and the loser still has 0, which shows that losing
            // the race left no trace in it.
            EXPECT_EQ(GetScriptingInstanceIDUnchecked(twin), twin == bound[0] ? object->GetInstanceID() : 0);
            mono_gchandle_free(candidate);
        }
        DestroyObjectLocked(object);
    }
}

TEST(ScriptingBindingThreads, LoadingThreadGetsTwinsOfLiveObjectsAndOfObjectsItReads)
{
    const int storedID = 3002;
    g_Game.files->stored[storedID] = kTestCameraClassID;
    Object* live = CreateObject(kTestComponentClassID);
    const int liveID = live->GetInstanceID();
    MonoObject* liveTwin = nullptr;
    MonoObject* storedTwin = nullptr;
    MonoObject* missingTwin = nullptr;
    // Joined at once, so the three results are complete before the main thread reads them.
    StartAttachedThread(
        [&]
        {
            liveTwin = InstanceIDToScriptingObject(liveID);
            storedTwin = InstanceIDToScriptingObject(storedID);
            missingTwin = InstanceIDToScriptingObject(3004);
        })
        .join();

    EXPECT_EQ(liveTwin, GetOrCreateManagedWrapper(live));
    // Two threaded reads: one for 3002, which is stored, and one for 3004, which is not. The live
    // object is found without reading.
    EXPECT_EQ(g_Game.files->threadedReads, 2);
    EXPECT_EQ(g_Game.files->mainThreadReads, 0);
    EXPECT_EQ(missingTwin, nullptr);
    ASSERT_NE(storedTwin, nullptr);
    EXPECT_EQ(ClassNameOf(storedTwin), "Camera");
    // Read on the loading thread: bound, but entered into the table later.
    Object* read = ReadField<Object*>(storedTwin, "m_CachedPtr");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetInstanceID(), storedID);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(storedID), nullptr);
    // The table does not know this object yet, so the address taken from its twin is the way to
    // reach it for destruction.
    DestroyObjectLocked(read);
    DestroyObjectLocked(live);
}
