// Loading on the loading thread and integration on the main thread: the
// loading test game (LoadingTestGame.json, made at build time) read whole by
// a worker thread while frames integrate it, first within a budget, then all
// at once; lists of objects; instance-ID ranges of loads that keep nothing
// persistent; and what a batch skips.
#include "Tests/Runtime/Serialize/Persistent/LoadingTestClasses.h"
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestTypes.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/File.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

using nlohmann::json;

namespace
{
const char* const kLevel = "level1";
const SInt32 kLevelObjectCount = 24;
const std::vector<SInt32> kGameObjectLocalIDs = {2, 11};
// Integrated a few at a time before the rest is integrated at once.
const size_t kObjectsWokenWithinBudget = 6;
const int kMaxFrames = 20000;

template <class Work> void RunOnLoadingThread(Work work)
{
    std::thread loader(work);
    loader.join();
}

// The awake queue's order of kinds, for the stand-in classes.
int KindRank(int classID)
{
    const std::map<int, int> ranks = {{LoadingTestAsset::kClassID, 0},
                                      {LoadingTestRigidbody::kClassID, 1},
                                      {LoadingTestComponent::kClassID, 2},
                                      {LoadingTestTerrainData::kClassID, 3},
                                      {LoadingTestBehaviour::kClassID, 4}};
    return ranks.at(classID);
}

std::vector<WakeEvent> EventsOfKind(const std::vector<WakeEvent>& events, WakeEvent::Kind kind)
{
    std::vector<WakeEvent> selected;
    std::copy_if(events.begin(), events.end(), std::back_inserter(selected),
                 [kind](const WakeEvent& event) { return event.kind == kind; });
    return selected;
}

size_t CountEvents(const std::vector<WakeEvent>& events, WakeEvent::Kind kind, SInt32 instanceID)
{
    return std::count_if(events.begin(), events.end(),
                         [kind, instanceID](const WakeEvent& event)
                         { return event.kind == kind && event.instanceID == instanceID; });
}

// Position of an object's thread-side wake-up in the reading order.
size_t ReadPosition(const std::vector<WakeEvent>& events, SInt32 instanceID)
{
    const std::vector<WakeEvent> reads = EventsOfKind(events, WakeEvent::kThreadAwake);
    auto found =
        std::find_if(reads.begin(), reads.end(),
                     [instanceID](const WakeEvent& event) { return event.instanceID == instanceID; });
    return static_cast<size_t>(found - reads.begin());
}

class LoadingTestGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPersistentTestClasses();
        SetBaseDirectory(std::string(MIVRA_LOADING_TEST_GAME_FOLDER) + "/Data");
    }
    void TearDown() override
    {
        DropManagerAndObjects();
        SetBaseDirectory("");
        WakeLog::Clear();
    }
    void StartManager()
    {
        DropManagerAndObjects();
        WakeLog::Clear();
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    // Each test starts from no manager and no objects.
    void DropManagerAndObjects()
    {
        m_Manager.reset();
        DestroyAllObjects();
    }
    SInt32 LevelID(SInt32 localID) { return m_Manager->PathAndLocalIDToInstanceID(kLevel, localID); }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// The integration budget's clock of the test below: its second reading,
// right after the first object is woken, waits until the loading thread has
// read on, as a main thread put aside by the system at that moment would.
Semaphore* g_ReadOn = nullptr;
int g_ClockReadings = 0;
AbsoluteTime ClockThatWaitsForTheNextRead()
{
    if (g_ClockReadings++ == 1)
        g_ReadOn->WaitForSignal();
    return 0;
}

using LoadingThreadTest = PersistentTest;
} // namespace

TEST_F(LoadingTestGame, AWorkerThreadLoadsTheLevelWhileFramesIntegrateIt)
{
    for (bool nonPersistent : {false, true})
    {
        SCOPED_TRACE(nonPersistent ? "not persistent" : "persistent");
        StartManager();
        const SInt32 highestBefore = m_Manager->GetHighestInstanceID();
        LogCapture capture;
        std::vector<SInt32> ids;
        std::atomic<bool> read{false};
        std::thread loader(
            [&]
            {
                EXPECT_EQ(
                    m_Manager->LoadFileCompletelyThreaded(kLevel, nullptr, &ids, nonPersistent, nullptr), 0);
                read = true;
                m_Manager->WaitForThreadedIntegration();
            });

        // Frames with no time to spare integrate something once the loading
        // thread waits; an object is in the table once woken, not before.
        size_t woken = 0;
        for (int frame = 0; woken < kObjectsWokenWithinBudget; frame++)
        {
            ASSERT_LT(frame, kMaxFrames);
            const size_t before = woken;
            m_Manager->IntegrateThreadedObjects(0);
            const std::vector<WakeEvent> events = WakeLog::Events();
            woken = EventsOfKind(events, WakeEvent::kAfterLoad).size();
            if (woken == before)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!read)
            {
                EXPECT_EQ(woken, 0u);
                continue;
            }
            for (SInt32 instanceID : ids)
            {
                const Object* live = Object::LookupInstanceIDNoLock(instanceID);
                if (live == nullptr || live->GetClassID() != GameObject::kClassID)
                {
                    EXPECT_EQ(CountEvents(events, WakeEvent::kAfterLoad, instanceID),
                              live != nullptr ? 1u : 0u);
                }
            }
        }
        const size_t wokenWithinBudget = WakeLog::Events().size();
        m_Manager->IntegrateAllThreadedObjects();
        loader.join();
        EXPECT_FALSE(m_Manager->HasThreadedObjectsToIntegrate());

        ASSERT_EQ(ids.size(), static_cast<size_t>(kLevelObjectCount));
        const std::vector<WakeEvent> events = WakeLog::Events();
        for (SInt32 local = 1; local <= kLevelObjectCount; local++)
        {
            const SInt32 instanceID = ids[local - 1];
            SCOPED_TRACE(local);
            Object* object = Object::LookupInstanceIDNoLock(instanceID);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->IsPersistent(), !nonPersistent);
            EXPECT_FALSE(object->IsDirty());
            if (nonPersistent)
            {
                EXPECT_EQ(instanceID, highestBefore + 2 + 2 * local);
                EXPECT_EQ(m_Manager->InstanceIDToPathName(instanceID), "");
            }
            else
                EXPECT_EQ(instanceID, LevelID(local));
            if (object->GetClassID() == GameObject::kClassID)
                continue;
            // Read once on the loading thread out of the table, then
            // repaired and woken once on the main thread in it.
            std::vector<WakeEvent::Kind> kinds;
            for (const WakeEvent& event : events)
            {
                if (event.instanceID != instanceID)
                    continue;
                kinds.push_back(event.kind);
                EXPECT_EQ(event.onMainThread, event.kind != WakeEvent::kThreadAwake);
                EXPECT_EQ(event.inTable, event.kind != WakeEvent::kThreadAwake);
                if (event.kind == WakeEvent::kAfterLoad)
                {
                    EXPECT_EQ(event.mode, 3);
                }
            }
            EXPECT_EQ(kinds, (std::vector<WakeEvent::Kind>{WakeEvent::kThreadAwake, WakeEvent::kRepair,
                                                           WakeEvent::kAfterLoad}));
        }

        // Read ahead of its turn, on demand, and not again: 5 needs 20, which
        // needs 21; 7 needs an object of another file; 14 needs 5, read
        // before; 16 needs itself.
        const auto asset = [&](SInt32 local) { return ids[local - 1]; };
        EXPECT_LT(ReadPosition(events, asset(20)), ReadPosition(events, asset(6)));
        EXPECT_LT(ReadPosition(events, asset(21)), ReadPosition(events, asset(6)));
        const SInt32 shared = m_Manager->PathAndLocalIDToInstanceID("sharedassets1.assets", 1);
        auto* sharedAsset = CastWithClassTest<LoadingTestAsset>(Object::LookupInstanceIDNoLock(shared));
        ASSERT_NE(sharedAsset, nullptr);
        EXPECT_STREQ(sharedAsset->GetName(), "shared");
        EXPECT_EQ(CountEvents(events, WakeEvent::kThreadAwake, shared), 1u);
        EXPECT_EQ(CountEvents(events, WakeEvent::kAfterLoad, shared), 1u);

        // What was left after the budgeted frames woke in the queue's order:
        // all repaired first, then by kind and instance ID. Object 9 needs
        // another file's object when it wakes, which is read then.
        const SInt32 needed = m_Manager->PathAndLocalIDToInstanceID("sharedassets1.assets", 2);
        ASSERT_NE(Object::LookupInstanceIDNoLock(needed), nullptr);
        EXPECT_EQ(CountEvents(events, WakeEvent::kThreadAwake, needed), 0u);
        EXPECT_EQ(CountEvents(events, WakeEvent::kAfterLoad, needed), 1u);
        std::vector<WakeEvent> atOnce;
        std::copy_if(events.begin() + static_cast<std::ptrdiff_t>(wokenWithinBudget), events.end(),
                     std::back_inserter(atOnce),
                     [needed](const WakeEvent& event) { return event.instanceID != needed; });
        const std::vector<WakeEvent> wokenAtOnce = EventsOfKind(atOnce, WakeEvent::kAfterLoad);
        ASSERT_FALSE(wokenAtOnce.empty());
        EXPECT_TRUE(std::is_sorted(wokenAtOnce.begin(), wokenAtOnce.end(),
                                   [](const WakeEvent& a, const WakeEvent& b) {
                                       return std::pair(KindRank(a.classID), a.instanceID) <
                                              std::pair(KindRank(b.classID), b.instanceID);
                                   }));
        const auto firstWake =
            std::find_if(atOnce.begin(), atOnce.end(),
                         [](const WakeEvent& event) { return event.kind == WakeEvent::kAfterLoad; });
        EXPECT_EQ(std::count_if(firstWake, atOnce.end(),
                                [](const WakeEvent& event) { return event.kind == WakeEvent::kRepair; }),
                  0);

        // The game object woke within the budget and pulled its components
        // out of the list to wake them; nothing needed repair.
        auto* player = CastWithClassTest<GameObject>(Object::LookupInstanceIDNoLock(asset(2)));
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(player->GetComponentCount(), 2);
        EXPECT_EQ(player->GetComponentAtIndex(0)->GetInstanceID(), asset(3));
        EXPECT_EQ(player->GetComponentAtIndex(1)->GetGameObject(), player);
        EXPECT_EQ(capture.Count(), 0u);
    }
}

TEST_F(LoadingTestGame, AWaitingObjectIsIntegratedWhenTheMainThreadNeedsIt)
{
    StartManager();
    const SInt32 plain = LevelID(9);
    const SInt32 waiting = LevelID(21);
    const SInt32 missing = m_Manager->PathAndLocalIDToInstanceID("missing.assets", 1);
    ASSERT_NE(Object::GetOrLoadObjectByInstanceID(plain), nullptr);
    RunOnLoadingThread(
        [&] {
            m_Manager->LoadObjectsThreaded({plain, waiting, waiting, 0, LevelID(99), missing});
        });

    std::vector<WakeEvent> events = WakeLog::Events();
    EXPECT_EQ(CountEvents(events, WakeEvent::kThreadAwake, waiting), 1u);
    EXPECT_EQ(EventsOfKind(events, WakeEvent::kThreadAwake).size(), 1u);
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());
    EXPECT_EQ(Object::LookupInstanceIDNoLock(waiting), nullptr);
    EXPECT_TRUE(Object::IsObjectAvailable(waiting));
    // Integration waits for the loading thread to ask for it.
    m_Manager->IntegrateThreadedObjects(1);
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());

    Object* object = PPtr<Object>(waiting);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(waiting), object);
    EXPECT_FALSE(m_Manager->HasThreadedObjectsToIntegrate());
    events = WakeLog::Events();
    ASSERT_EQ(CountEvents(events, WakeEvent::kAfterLoad, waiting), 1u);
    EXPECT_EQ(EventsOfKind(events, WakeEvent::kAfterLoad).back().mode, 3);
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>(waiting)), object);
    EXPECT_EQ(CountEvents(WakeLog::Events(), WakeEvent::kAfterLoad, waiting), 1u);
}

// The loading thread's wait ends once the last waiting object is woken;
// what it reads next waits for its own step (a level's objects for the
// level switch), even when it is read before the frame has looked again.
TEST_F(LoadingTestGame, AFrameWakesNothingReadAfterTheLoadingThreadsWaitEnded)
{
    StartManager();
    const SInt32 waitedFor = LevelID(21);
    const SInt32 readAfter = LevelID(23);
    Semaphore waiting(1);
    Semaphore readOn(1);
    g_ReadOn = &readOn;
    g_ClockReadings = 0;
    PersistentManager::SetIntegrationRequestSignal(&waiting);
    PersistentManager::SetIntegrationClock(&ClockThatWaitsForTheNextRead);
    std::thread loader(
        [&]
        {
            m_Manager->LoadObjectsThreaded({waitedFor});
            m_Manager->WaitForThreadedIntegration();
            m_Manager->LoadObjectsThreaded({readAfter});
            readOn.Signal();
        });
    waiting.WaitForSignal();
    m_Manager->IntegrateThreadedObjects(1.0f);
    loader.join();
    PersistentManager::SetIntegrationClock(nullptr);
    PersistentManager::RemoveIntegrationRequestSignal(&waiting);

    EXPECT_EQ(CountEvents(WakeLog::Events(), WakeEvent::kAfterLoad, waitedFor), 1u);
    EXPECT_EQ(CountEvents(WakeLog::Events(), WakeEvent::kAfterLoad, readAfter), 0u);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(readAfter), nullptr);
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(CountEvents(WakeLog::Events(), WakeEvent::kAfterLoad, readAfter), 1u);
}

TEST_F(LoadingTestGame, ObjectsStillWaitingGoWithTheManager)
{
    StartManager();
    const SInt32 waiting = LevelID(21);
    RunOnLoadingThread([&] { m_Manager->LoadObjectsThreaded({waiting, LevelID(2), LevelID(3)}); });
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());
    // Leak checking tells whether they were freed.
    m_Manager.reset();
    EXPECT_EQ(Object::LookupInstanceIDNoLock(waiting), nullptr);
}

TEST_F(LoadingTestGame, OneObjectTakenFromAmongTheWaitingOnesLeavesTheOthersToIntegrate)
{
    StartManager();
    const SInt32 first = LevelID(5);
    const SInt32 middle = LevelID(21);
    const SInt32 last = LevelID(23);
    RunOnLoadingThread([&] { m_Manager->LoadObjectsThreaded({first, middle, last}); });
    ASSERT_NE(static_cast<Object*>(PPtr<Object>(middle)), nullptr);
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());
    // Already integrated, so neither read again nor waiting.
    RunOnLoadingThread([&] { m_Manager->LoadObjectsThreaded({middle}); });
    EXPECT_EQ(CountEvents(WakeLog::Events(), WakeEvent::kThreadAwake, middle), 1u);

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_FALSE(m_Manager->HasThreadedObjectsToIntegrate());
    for (SInt32 instanceID : {first, middle, last})
    {
        EXPECT_NE(Object::LookupInstanceIDNoLock(instanceID), nullptr);
        EXPECT_EQ(CountEvents(WakeLog::Events(), WakeEvent::kAfterLoad, instanceID), 1u);
    }
}

TEST_F(LoadingThreadTest, ALoadThatKeepsNothingPersistentTakesAFreshRangeOfIDs)
{
    json file = {{"path", "level2"}, {"objects", json::array()}};
    for (SInt32 local : {1, 3, 5})
        file["objects"].push_back(
            {{"id", local}, {"class", "SerializeTestAsset"}, {"fields", {{"m_Reference", {{"id", 1}}}}}});
    Build({file});
    StartManager();
    for (SInt32 local = 1; m_Manager->GetHighestInstanceID() < 100; local++)
        m_Manager->PathAndLocalIDToInstanceID("other", local);

    std::vector<SInt32> ids;
    const std::vector<SInt32> locals = {5, -3, 0, 1, 9, 5, 3};
    RunOnLoadingThread(
        [&] { EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded("level2", &locals, &ids, true, nullptr), 0); });
    // Local IDs the file cannot hold get no ID; one listed twice is read once.
    EXPECT_EQ(ids, (std::vector<SInt32>{112, 0, 0, 104, 0, 112, 108}));
    EXPECT_EQ(m_Manager->GetHighestInstanceID(), 112);
    m_Manager->IntegrateAllThreadedObjects();
    for (SInt32 instanceID : {104, 108, 112})
    {
        auto* asset = CastWithClassTest<SerializeTestAsset>(Object::LookupInstanceIDNoLock(instanceID));
        ASSERT_NE(asset, nullptr);
        EXPECT_FALSE(asset->IsPersistent());
        EXPECT_EQ(asset->afterLoadCalls, 1);
        EXPECT_EQ(asset->lastAfterLoadMode, 3);
        EXPECT_EQ(asset->m_Reference.GetInstanceID(), 104);
        EXPECT_EQ(m_Manager->InstanceIDToPathName(instanceID), "");
    }
    // Once the range has ended the file's objects get IDs of their own.
    EXPECT_EQ(m_Manager->PathAndLocalIDToInstanceID("level2", 1), 114);
}

// A reference read on the loading thread finds the object it names while
// that object is still being read: the reader itself, and the first of a
// pair when the second, read on demand from the first's data, names it.
TEST_F(LoadingThreadTest, AReferenceToAnObjectStillBeingReadFindsIt)
{
    const std::map<SInt32, SInt32> named = {{1, 2}, {2, 1}, {3, 3}};
    json file = {{"path", "level3"}, {"objects", json::array()}};
    for (const auto& [local, other] : named)
        file["objects"].push_back({{"id", local},
                                   {"class", "LoadingTestReferrer"},
                                   {"fields", {{"m_Reference", {{"id", other}}}}}});
    Build({file});
    StartManager();
    std::vector<SInt32> ids;
    RunOnLoadingThread(
        [&] { EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded("level3", nullptr, &ids, true, nullptr), 0); });
    m_Manager->IntegrateAllThreadedObjects();
    ASSERT_EQ(ids.size(), named.size());
    for (const auto& [local, other] : named)
    {
        auto* referrer =
            CastWithClassTest<LoadingTestReferrer>(Object::LookupInstanceIDNoLock(ids[local - 1]));
        ASSERT_NE(referrer, nullptr) << local;
        EXPECT_EQ(referrer->foundWhileRead, Object::LookupInstanceIDNoLock(ids[other - 1])) << local;
    }
}

TEST_F(LoadingThreadTest, LocalIDsTooLargeForARangeAreRefusedAndIDsNeverWrap)
{
    const SInt32 kLarge = 1 << 29;
    Build({{{"path", "huge"},
            {"objects",
             {{{"id", 1}, {"class", "SerializeTestAsset"}, {"fields", {{"m_Reference", {{"id", kLarge}}}}}},
              {{"id", kLarge}, {"class", "SerializeTestAsset"}}}}}});
    StartManager();
    LogCapture capture;
    std::vector<SInt32> first;
    RunOnLoadingThread(
        [&] { EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded("huge", nullptr, &first, true, nullptr), 0); });
    m_Manager->IntegrateAllThreadedObjects();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], 2 + 2 * kLarge);
    ASSERT_NE(Object::LookupInstanceIDNoLock(first[1]), nullptr);
    EXPECT_EQ(capture.Count(), 0u);

    // A second range would run past the largest instance ID.
    const SInt32 highest = m_Manager->GetHighestInstanceID();
    std::vector<SInt32> second;
    RunOnLoadingThread(
        [&]
        { EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded("huge", nullptr, &second, true, nullptr), 1); });
    EXPECT_TRUE(capture.Contains("is not loaded: its local IDs go up to 536870912"));
    EXPECT_TRUE(second.empty());
    EXPECT_FALSE(m_Manager->HasThreadedObjectsToIntegrate());
    EXPECT_EQ(m_Manager->GetHighestInstanceID(), highest);

    // A persistent load maps the same objects one by one.
    std::vector<SInt32> mapped;
    RunOnLoadingThread(
        [&]
        { EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded("huge", nullptr, &mapped, false, nullptr), 0); });
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(mapped, (std::vector<SInt32>{highest + 2, highest + 4}));
    auto* asset = CastWithClassTest<SerializeTestAsset>(Object::LookupInstanceIDNoLock(mapped[0]));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Reference.GetInstanceID(), mapped[1]);
    EXPECT_TRUE(asset->IsPersistent());
}

TEST_F(LoadingThreadTest, ABatchSkipsWhatIsLiveAndReadsNothingFromAbsentFiles)
{
    Build({RichAssetFile("rich.assets"), {{"path", "empty.assets"}, {"objects", json::array()}}});
    StartManager();
    SerializeTestAsset* rich = Load("rich.assets", 1);
    ASSERT_NE(Load("rich.assets", 2), nullptr);
    ASSERT_NE(rich, nullptr);

    std::vector<SInt32> ids;
    int missing = 0;
    int empty = -1;
    RunOnLoadingThread(
        [&]
        {
            EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded("rich.assets", nullptr, &ids, false, nullptr), 0);
            missing =
                m_Manager->LoadFileCompletelyThreaded("missing.assets", nullptr, nullptr, false, nullptr);
            empty = m_Manager->LoadFileCompletelyThreaded("empty.assets", nullptr, nullptr, true, nullptr);
        });
    EXPECT_EQ(ids, (std::vector<SInt32>{0, 0}));
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(empty, 0);
    EXPECT_FALSE(m_Manager->HasThreadedObjectsToIntegrate());
    EXPECT_EQ(rich->afterLoadCalls, 1);
}

// Stored with an old field name, read under the current one with the fields
// asked for in reverse: what the stored tree keeps for the readers is shared
// by the threads.
template <bool kStoredLayout> struct RenamedRecord
{
    static const char* GetTypeString() { return "ThreadedRenamedRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (kStoredLayout)
        {
            transfer.Transfer(a, "m_A");
            transfer.Transfer(b, "m_OldB");
            transfer.Transfer(c, "m_C");
        }
        else
        {
            transfer.Transfer(c, "m_C");
            transfer.Transfer(b, "m_NewB");
            transfer.Transfer(a, "m_A");
        }
    }
    SInt32 a = 0;
    float b = 0;
    UInt8 c = 0;
};

TEST(TolerantReadOnThreads, ObjectsOfOneStoredTreeReadOnTwoThreadsAtOnceGetEveryValue)
{
    RegisterFieldRename("ThreadedRenamedRecord", "m_OldB", "m_NewB");
    const int kObjects = 500;
    RenamedRecord<true> written;
    const TypeTree tree = GenerateTestTypeTree(written);
    std::vector<UInt8> data;
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0,
                                    [&](auto& writer)
                                    {
                                        for (int i = 0; i < kObjects; i++)
                                        {
                                            written = {.a = i, .b = i * 0.5f, .c = static_cast<UInt8>(i)};
                                            written.Transfer(writer);
                                        }
                                    }));
    const SInt64 size = static_cast<SInt64>(data.size()) / kObjects;

    const auto countWrongObjects = [&]
    {
        MemoryCacherRead cache(data.data(), static_cast<SInt64>(data.size()));
        int wrong = 0;
        for (int i = 0; i < kObjects; i++)
        {
            RenamedRecord<false> read;
            SafeBinaryRead reader;
            reader.Init(&tree, i * size, size, 0);
            reader.GetCursor().InitRead(cache, i * size, size);
            reader.TransferRoot(read, read.GetTypeString());
            reader.GetCursor().CompleteWriting();
            wrong += read.a != i || read.b != i * 0.5f || read.c != static_cast<UInt8>(i);
        }
        return wrong;
    };
    int wrongOnLoader = -1;
    std::thread loader([&] { wrongOnLoader = countWrongObjects(); });
    const int wrongOnMain = countWrongObjects();
    loader.join();
    EXPECT_EQ(wrongOnMain, 0);
    EXPECT_EQ(wrongOnLoader, 0);
}
