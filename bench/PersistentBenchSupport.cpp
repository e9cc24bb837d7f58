/*
 * Writes a temporary level of small linked assets to disk and times reading it back object by
 * object. BenchLevelFolder must outlive the reads, because its destructor deletes the folder. The
 * helpers for destroying loaded objects and reading thread CPU time also serve benchmarks with
 * their own loops.
 */
#include "bench/PersistentBenchSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include <filesystem>
#include <stdlib.h>
#include <time.h>
#include <vector>

const char* const kBenchLevelName = "level0";

BenchLevelFolder::BenchLevelFolder(SInt32 objectCount, const char* folderPrefix)
{
    RegisterGameBuilderClasses();
    // mkdtemp replaces the six X characters in place, so it needs this writable string.
    std::string folderTemplate = std::string("/tmp/") + folderPrefix + "-XXXXXX";
    m_Folder = mkdtemp(folderTemplate.data());
    nlohmann::json objects = nlohmann::json::array();
    for (SInt32 id = 1; id <= objectCount; id++)
    {
        // The references form a ring: with 3 objects, 1 names 2, 2 names 3, and 3 names 3 % 3 + 1
        // = 1.
        objects.push_back({{"id", id},
                           {"class", "SerializeTestAsset"},
                           {"fields",
                            {{"m_Name", "asset" + std::to_string(id)},
                             {"m_Int", id},
                             {"m_Values", {id, id + 1, id + 2}},
                             {"m_Reference", {{"id", id % objectCount + 1}}}}}});
    }
    nlohmann::json description = nlohmann::json::object();
    description["files"] = nlohmann::json::array({{{"path", kBenchLevelName}, {"objects", objects}}});
    BuildGameFolder(description, m_Folder);
}

BenchLevelFolder::~BenchLevelFolder()
{
    std::filesystem::remove_all(m_Folder);
}

void DestroyAllObjects()
{
    // Gathered in full first, so destruction does not disturb the search.
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(Object::kClassID, &objects);
    for (Object* object : objects)
        DestroyObjectLocked(object);
}

double ThreadCpuSeconds()
{
    // Time spent preempted is not counted; subtract two readings from the same thread.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void ReadLevelObjectByObject(benchmark::State& state, SInt32 objectCount)
{
    for (auto _ : state)
    {
        // Declared inside the loop, so its construction and destruction are timed too.
        PathNamePersistentManager manager(2);
        for (SInt32 id = 1; id <= objectCount; id++)
            benchmark::DoNotOptimize(
                manager.ReadAndActivateObject(manager.PathAndLocalIDToInstanceID(kBenchLevelName, id)));
        state.PauseTiming();
        DestroyAllObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * objectCount);
}
