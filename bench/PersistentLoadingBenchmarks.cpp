// Loading a 50,000-object level: read on the loading thread and integrated
// on the main thread all at once, against reading every object on the main
// thread alone; and the same load integrated within a 2 ms budget per frame,
// with the longest single frame's integration reported as a ratio to the
// budget. Also the instance IDs of 1,000,000 objects of one file from a
// preallocated range, against mapping each of them. All in one run.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Timing.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <stdlib.h>
#include <thread>
#include <vector>

namespace
{
const SInt32 kObjectCount = 50000;
const char* const kLevelName = "level0";
const float kBudgetSeconds = 0.002f;
const SInt32 kRangeObjectCount = 1000000;

// A level of small assets, each naming the next one.
struct TestLevel
{
    std::string folder;

    TestLevel()
    {
        RegisterGameBuilderClasses();
        char folderTemplate[] = "/tmp/mivra-bench-loading-XXXXXX";
        folder = mkdtemp(folderTemplate);
        nlohmann::json objects = nlohmann::json::array();
        for (SInt32 id = 1; id <= kObjectCount; id++)
        {
            objects.push_back({{"id", id},
                               {"class", "SerializeTestAsset"},
                               {"fields",
                                {{"m_Name", "asset" + std::to_string(id)},
                                 {"m_Int", id},
                                 {"m_Values", {id, id + 1, id + 2}},
                                 {"m_Reference", {{"id", id % kObjectCount + 1}}}}}});
        }
        nlohmann::json description = nlohmann::json::object();
        description["files"] = nlohmann::json::array({{{"path", kLevelName}, {"objects", objects}}});
        BuildGameFolder(description, folder);
        SetBaseDirectory(folder);
    }
    ~TestLevel()
    {
        SetBaseDirectory("");
        std::filesystem::remove_all(folder);
    }
};

void PrepareLevel()
{
    static TestLevel level;
}

void DestroyAllObjects()
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(Object::kClassID, &objects);
    for (Object* object : objects)
        DestroyObjectLocked(object);
}

// Starts the loading thread's batch: the whole level, then the wait for
// integration. `read` is set once every object is read.
std::thread StartThreadedLoad(PersistentManager& manager, std::atomic<bool>& read)
{
    return std::thread(
        [&manager, &read]
        {
            manager.LoadFileCompletelyThreaded(kLevelName, nullptr, nullptr, false, nullptr);
            read = true;
            manager.WaitForThreadedIntegration();
        });
}

void MainThreadLoad(benchmark::State& state)
{
    PrepareLevel();
    for (auto _ : state)
    {
        PathNamePersistentManager manager(2);
        for (SInt32 id = 1; id <= kObjectCount; id++)
            benchmark::DoNotOptimize(
                manager.ReadAndActivateObject(manager.PathAndLocalIDToInstanceID(kLevelName, id)));
        state.PauseTiming();
        DestroyAllObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// The frame loop only waits while the level is read, then integrates it in
// one go.
void ThreadedLoadIntegratedAtOnce(benchmark::State& state)
{
    PrepareLevel();
    for (auto _ : state)
    {
        PathNamePersistentManager manager(2);
        std::atomic<bool> read{false};
        std::thread loader = StartThreadedLoad(manager, read);
        while (!read)
            std::this_thread::yield();
        manager.IntegrateAllThreadedObjects();
        state.PauseTiming();
        // The loading thread notices within its polling interval.
        loader.join();
        DestroyAllObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// Frames integrate within the budget until nothing is left; the longest
// frame is what a player would feel.
void ThreadedLoadIntegratedWithinBudget(benchmark::State& state)
{
    PrepareLevel();
    AbsoluteTime longest = 0;
    size_t frames = 0;
    for (auto _ : state)
    {
        PathNamePersistentManager manager(2);
        std::atomic<bool> read{false};
        std::thread loader = StartThreadedLoad(manager, read);
        while (!read)
            std::this_thread::yield();
        while (manager.HasThreadedObjectsToIntegrate())
        {
            const AbsoluteTime start = GetAbsoluteTime();
            manager.IntegrateThreadedObjects(kBudgetSeconds);
            longest = std::max(longest, ElapsedAbsoluteTime(GetAbsoluteTime(), start));
            frames++;
        }
        state.PauseTiming();
        loader.join();
        DestroyAllObjects();
        state.ResumeTiming();
    }
    const double longestSeconds = static_cast<double>(AbsoluteTimeToNanoseconds(longest)) * 1e-9;
    state.counters["longest_frame_ms"] = longestSeconds * 1e3;
    state.counters["longest_frame_to_budget"] = longestSeconds / kBudgetSeconds;
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
void InstanceIDsFromARange(benchmark::State& state)
{
    for (auto _ : state)
    {
        Remapper remapper;
        SInt32 base = 0;
        remapper.BeginPreallocatedRange(0, kRangeObjectCount, base);
        for (SInt32 local = 1; local <= kRangeObjectCount; local++)
            benchmark::DoNotOptimize(remapper.AllocateInstanceID({0, local}));
        remapper.EndPreallocatedRange();
    }
    state.SetItemsProcessed(state.iterations() * kRangeObjectCount);
}

void InstanceIDsMappedOneByOne(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto remapper = std::make_unique<Remapper>();
        for (SInt32 local = 1; local <= kRangeObjectCount; local++)
            benchmark::DoNotOptimize(remapper->AllocateInstanceID({0, local}));
        state.PauseTiming();
        remapper.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRangeObjectCount);
}
} // namespace

BENCHMARK(MainThreadLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadedLoadIntegratedAtOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadedLoadIntegratedWithinBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(InstanceIDsFromARange)->Unit(benchmark::kMillisecond);
BENCHMARK(InstanceIDsMappedOneByOne)->Unit(benchmark::kMillisecond);
