#pragma once
// The level the persistent-manager benchmarks load, and their shared steps.

#include "Runtime/Serialize/Persistent/Remapper.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

extern const char* const kBenchLevelName;

// A game folder, made in a fresh temporary folder and removed with the
// object, whose one file kBenchLevelName holds `objectCount` small assets
// with local IDs from 1, each naming the next one.
class BenchLevelFolder
{
public:
    BenchLevelFolder(SInt32 objectCount, const char* folderPrefix);
    ~BenchLevelFolder();
    BenchLevelFolder(const BenchLevelFolder&) = delete;
    BenchLevelFolder& operator=(const BenchLevelFolder&) = delete;

    const std::string& Folder() const { return m_Folder; }
    std::string LevelPath() const { return m_Folder + "/" + kBenchLevelName; }

private:
    std::string m_Folder;
};

void DestroyAllObjects();

// The calling thread's CPU time so far.
double ThreadCpuSeconds();

// Each iteration reads and activates every object of the level on this
// thread, one by one, through a fresh manager; the objects are destroyed
// outside the measurement. The base directory must be the level's folder.
void ReadLevelObjectByObject(benchmark::State& state, SInt32 objectCount);

// Each iteration maps `count` pairs, `pairOf(0)` onwards, to instance IDs
// one by one in a fresh remapper, freed outside the measurement.
template <class PairOf> void MapInstanceIDsOneByOne(benchmark::State& state, SInt32 count, PairOf pairOf)
{
    for (auto _ : state)
    {
        auto remapper = std::make_unique<Remapper>();
        for (SInt32 i = 0; i < count; i++)
            benchmark::DoNotOptimize(remapper->AllocateInstanceID(pairOf(i)));
        state.PauseTiming();
        remapper.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
