// A 100 MB streamed web archive body through the memory reader in 128 KB
// pieces, against one LZMA decode of the whole input into one buffer; and
// the disk cache reader beside the memory reader.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>

#include <lzma/LzmaDec.h>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"
#include "Tests/TestSupport/Web/WebArchiveFixture.h"

namespace
{
// The sanitized smoke pass of a test build gets a small body.
#ifdef NDEBUG
constexpr size_t kBodySize = 100 << 20;
#else
constexpr size_t kBodySize = 4 << 20;
#endif
constexpr size_t kPiece = 128 << 10;

// The stream is built on the first call and shared by the three benchmarks. Each of them calls
// this before its timing loop, so the cost of compressing stays out of the measured time.
const std::vector<uint8_t>& Compressed()
{
    static const std::vector<uint8_t> stream = []
    {
        // Half noise, half runs: decoding does both kinds of work.
        std::vector<uint8_t> file = NoiseBytes(kBodySize / 2, 17);
        // The resize appends the runs after the noise and leaves 64 bytes of kBodySize for what
        // MakeArchiveBody adds. With a 100 MB body that is 52,428,800 noise bytes, then 52,428,736
        // of 'r'.
        file.resize(kBodySize - 64, 'r');
        return CompressLzma(MakeArchiveBody({{"CustomAssetBundle-bench", file}}));
    }();
    return stream;
}

void* Allocate(void*, size_t size)
{
    return std::malloc(size);
}
void Free(void*, void* address)
{
    std::free(address);
}
ISzAlloc gAllocator = {Allocate, Free};

// The first two fields of statm count pages, so 25,600 resident pages of 4,096 bytes give 100. If
// the file can't be read, the result is 0.
double ResidentMB()
{
    size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_OneShotDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Compressed();
    // Allocated and zeroed ahead of the loop, so the iterations pay neither for the allocation nor
    // for the first touch of its pages.
    std::vector<uint8_t> output(kBodySize);
    for (auto _ : state)
    {
        CLzmaDec decoder;
        LzmaDec_Construct(&decoder);
        LzmaDec_Allocate(&decoder, stream.data(), LZMA_PROPS_SIZE, &gAllocator);
        LzmaDec_Init(&decoder);
        // Both sizes go in as capacities and come back as the counts really used, so they must be
        // set afresh in each iteration.
        SizeT produced = output.size();
        // The 13 bytes skipped are the LZMA header: 5 of properties, which LzmaDec_Allocate has
        // read, and 8 of uncompressed size.
        SizeT consumed = stream.size() - 13;
        ELzmaStatus status;
        LzmaDec_DecodeToBuf(&decoder, output.data(), &produced, stream.data() + 13, &consumed,
                            LZMA_FINISH_END, &status);
        LzmaDec_Free(&decoder, &gAllocator);
        benchmark::DoNotOptimize(produced);
    }
    // Counts decompressed bytes, as the other two benchmarks do, so the rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_OneShotDecode)->Unit(benchmark::kMillisecond);

void BM_MemoryReaderIn128KBPieces(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Compressed();
    double growth = 0;
    for (auto _ : state)
    {
        double before = ResidentMB();
        CompressedFileStreamMemory reader;
        // The last piece may be short: 300 KB would go in as 128, 128 and 44.
        for (size_t position = 0; position < stream.size(); position += kPiece)
            reader.Feed(stream.data() + position, std::min(kPiece, stream.size() - position));
        benchmark::DoNotOptimize(reader.GetDecompressedSize());
        // Must run while the reader is still alive, or its memory could already be released. The
        // maximum is kept because later iterations may reuse pages the process already holds and
        // show less growth.
        growth = std::max(growth, ResidentMB() - before);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
    // What the reader keeps resident, beside the body's size.
    state.counters["resident_MB"] = growth;
    state.counters["body_MB"] = static_cast<double>(kBodySize) / (1 << 20);
}
BENCHMARK(BM_MemoryReaderIn128KBPieces)->Unit(benchmark::kMillisecond);

void BM_DiskCacheReaderIn128KBPieces(benchmark::State& state)
{
    const std::vector<uint8_t>& stream = Compressed();
    // One cache serves all iterations, and its construction is not timed.
    FolderCache cache;
    for (auto _ : state)
    {
        CompressedFileStreamDiskCache reader("http://127.0.0.1/bench.bundle", 1, cache);
        for (size_t position = 0; position < stream.size(); position += kPiece)
            reader.Feed(stream.data() + position, std::min(kPiece, stream.size() - position));
        reader.Finish();
        if (reader.GetError() != nullptr)
            state.SkipWithError(reader.GetError());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_DiskCacheReaderIn128KBPieces)->Unit(benchmark::kMillisecond);
} // namespace
