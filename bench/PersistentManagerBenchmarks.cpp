// Loading a 20,000-object file through the persistent manager, against one
// fread of the whole file and against reading the same object bytes with the
// stream reader alone; and handing out instance IDs for 1,000,000 new stored
// objects, against the same two-way mapping in std::map with the default
// allocator. All in one run.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"
#include "bench/PersistentBenchSupport.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace
{
const SInt32 kObjectCount = FullOrSmoke(20000, 200);
const SInt32 kInstanceIDCount = FullOrSmoke(1000000, 1000);

// The level and its file's bytes.
struct TestLevel
{
    BenchLevelFolder folder{kObjectCount, "mivra-bench-persistent"};
    std::vector<UInt8> bytes;

    TestLevel() { LoadBytes(); }

    void LoadBytes()
    {
        const std::string path = folder.LevelPath();
        FILE* file = std::fopen(path.c_str(), "rb");
        bytes.resize(static_cast<size_t>(GetFileLength(path)));
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
};

TestLevel& Level()
{
    static TestLevel level;
    return level;
}

void FreadWholeFile(benchmark::State& state)
{
    TestLevel& level = Level();
    for (auto _ : state)
        level.LoadBytes();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(level.bytes.size()));
}

void OpenAndReadAllObjects(benchmark::State& state)
{
    SetBaseDirectory(Level().folder.Folder());
    ReadLevelObjectByObject(state, kObjectCount);
    SetBaseDirectory("");
}

// The same object bytes, read into objects made beforehand, from memory,
// references taken as they are stored.
void StreamReadSameObjects(benchmark::State& state)
{
    TestLevel& level = Level();
    SerializedFile file;
    file.InitializeMemory(level.bytes.data(), static_cast<SInt64>(level.bytes.size()), 0);
    MemoryCacherRead cache(level.bytes.data(), static_cast<SInt64>(level.bytes.size()));
    std::vector<Object*> objects;
    for (SInt32 id = 1; id <= kObjectCount; id++)
        objects.push_back(NewObject<SerializeTestAsset>());
    for (auto _ : state)
    {
        for (size_t i = 0; i < objects.size(); i++)
        {
            const ObjectInfo& info = file.GetObjects()[i];
            StreamReadTransfer reader;
            reader.GetCursor().InitRead(cache, info.byteStart, info.byteSize);
            objects[i]->DoStreamReadTransfer(reader);
            benchmark::DoNotOptimize(reader.GetCursor().CompleteWriting());
        }
    }
    DestroyAllObjects();
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// New pairs spread over a few streams, as a level load names them.
SerializedObjectIdentifier NewPair(SInt32 i)
{
    return {i % 8, i / 8 + 1};
}

void RemapperInstanceIDs(benchmark::State& state)
{
    MapInstanceIDsOneByOne(state, kInstanceIDCount, NewPair);
}

// The same two-way mapping in std::map with the default allocator.
void StdMapInstanceIDs(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::map<SerializedObjectIdentifier, SInt32> forward;
        std::map<SInt32, SerializedObjectIdentifier> reverse;
        SInt32 highestID = 0;
        for (SInt32 i = 0; i < kInstanceIDCount; i++)
        {
            const SerializedObjectIdentifier pair = NewPair(i);
            auto found = forward.lower_bound(pair);
            if (found == forward.end() || found->first != pair)
            {
                highestID += 2;
                found = forward.emplace_hint(found, pair, highestID);
                reverse.emplace_hint(reverse.end(), highestID, pair);
            }
            benchmark::DoNotOptimize(found->second);
        }
        state.PauseTiming();
        forward.clear();
        reverse.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstanceIDCount);
}
} // namespace

BENCHMARK(FreadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndReadAllObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamReadSameObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(RemapperInstanceIDs)->Unit(benchmark::kMillisecond);
BENCHMARK(StdMapInstanceIDs)->Unit(benchmark::kMillisecond);
