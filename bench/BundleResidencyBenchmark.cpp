// What the extraction of a downloaded asset bundle keeps resident beside the
// archive's decompressed size: the archive decompressed in memory and its
// file registered as a serialized file over the reader's own blocks.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/TestSupport/Web/WebArchiveFixture.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/SerializeTestAsset.h"

namespace
{
// The sanitized smoke pass of a test build gets a small text.
#ifdef NDEBUG
constexpr size_t kTextSize = 100 << 20;
#else
constexpr size_t kTextSize = 4 << 20;
#endif
constexpr size_t kPiece = 128 << 10;
constexpr const char* kFileName = "CustomAssetBundle-bench";

double ResidentMB()
{
    size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// An archive whose one file is a serialized file holding one object with a
// big name (the builder's own class).
const std::vector<uint8_t>& BundleArchive()
{
    static const std::vector<uint8_t> stream = []
    {
        RegisterGameBuilderClasses();
        char folderTemplate[] = "/tmp/mivra-bench-bundle-XXXXXX";
        const std::string folder = mkdtemp(folderTemplate);
        std::string text(kTextSize, 't');
        for (size_t i = 0; i < text.size(); i += 4096)
            text[i] = static_cast<char>('a' + i / 4096 % 26);
        nlohmann::json object = {{"id", 1}, {"class", "SerializeTestAsset"}, {"fields", {{"m_Name", text}}}};
        nlohmann::json file = {{"path", kFileName}, {"objects", nlohmann::json::array({object})}};
        BuildGameFolder({{"files", nlohmann::json::array({file})}}, folder);
        std::ifstream in(folder + "/" + kFileName, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove_all(folder);
        return CompressLzma(MakeArchiveBody({{kFileName, bytes}}));
    }();
    return stream;
}

void BM_BundleExtractionResidency(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = BundleArchive();
    double ratio = 0;
    for (auto _ : state)
    {
        // Memory freed before (the archive's making, the last iteration)
        // must not hide the growth.
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        const double before = ResidentMB();
        CompressedFileStreamMemory reader;
        for (size_t position = 0; position < stream.size(); position += kPiece)
            reader.Feed(stream.data() + position, std::min(kPiece, stream.size() - position));
        PathNamePersistentManager manager(2);
        manager.Lock();
        for (const auto& [name, entry] : reader.GetDirectory())
        {
            if (!manager.LoadStreamFromMemory(name, reader.GetBlocks(), entry.end, entry.begin))
                state.SkipWithError("the file did not register");
            benchmark::DoNotOptimize(manager.GetClassIDInStream(name, 1));
        }
        manager.Unlock();
        const double totalMB = static_cast<double>(reader.GetTotalSize()) / (1 << 20);
        ratio = std::max(ratio, (ResidentMB() - before) / totalMB);
    }
    // At most 1.1: one copy of the archive's data.
    state.counters["resident_per_total"] = ratio;
}
BENCHMARK(BM_BundleExtractionResidency)->Unit(benchmark::kMillisecond);
} // namespace
