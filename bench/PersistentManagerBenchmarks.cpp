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
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdlib.h>
#include <vector>

namespace
{
const SInt32 kObjectCount = 20000;
const SInt32 kInstanceIDCount = 1000000;
const char* const kLevelName = "level0";

// A level of small assets, each naming the next one.
struct TestLevel
{
    std::string folder;
    std::vector<UInt8> bytes;

    TestLevel()
    {
        RegisterGameBuilderClasses();
        char folderTemplate[] = "/tmp/mivra-bench-persistent-XXXXXX";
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
        LoadBytes();
    }
    ~TestLevel() { std::filesystem::remove_all(folder); }

    std::string Path() const { return folder + "/" + kLevelName; }
    void LoadBytes()
    {
        FILE* file = std::fopen(Path().c_str(), "rb");
        bytes.resize(static_cast<size_t>(GetFileLength(Path())));
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
};

TestLevel& Level()
{
    static TestLevel level;
    return level;
}

void DestroyAllObjects()
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(Object::kClassID, &objects);
    for (Object* object : objects)
        DestroyObjectLocked(object);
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
    TestLevel& level = Level();
    SetBaseDirectory(level.folder);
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
    SetBaseDirectory("");
    state.SetItemsProcessed(state.iterations() * kObjectCount);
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
        objects.push_back(
            Object::CreateObjectByClassID(SerializeTestAsset::kClassID, 0, nullptr, kCreateObjectDefault));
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
    for (auto _ : state)
    {
        auto remapper = std::make_unique<Remapper>();
        for (SInt32 i = 0; i < kInstanceIDCount; i++)
            benchmark::DoNotOptimize(remapper->AllocateInstanceID(NewPair(i)));
        state.PauseTiming();
        remapper.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstanceIDCount);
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
