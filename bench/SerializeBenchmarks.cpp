// Stream reading of 16 MiB through the block cursor, against memcpy of the
// same bytes, and the file block cache against the memory one, in one run.
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace
{
// Measures how fast the engine's readers turn a byte stream into fields, with a plain copy as the
// upper bound. One static byte pattern, built on first use, is the source for all the benchmarks.
// The record benchmarks share ReadMixedFields, which takes the reader type as a template argument
// and the cache by base reference, so two results differ only by the reader or by the cache. Each
// pass makes a new reader, sets its cursor with InitRead, transfers the data and ends with
// CompleteWriting. Throughput is reported over the same 16 MiB everywhere, which makes the figures
// directly comparable.
const size_t kStreamBytes = 16 * 1024 * 1024;

// Small fields as classes have them: 4-byte values and single bytes.
struct MixedFields
{
    // The call order is the stream layout. A field added here must also be counted in
    // kMixedRecordBytes, or the loop would read a different number of bytes than InitRead was
    // given.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(flag, "flag");
        transfer.Transfer(layer, "layer");
        transfer.Transfer(tag, "tag");
        transfer.Transfer(active, "active");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(mask, "mask");
    }
    SInt32 id;
    UInt8 flag, layer, tag, active;
    float weight;
    UInt32 mask;
};
// 4 for id, 4 single bytes, 4 for weight and 4 for mask make 16, so 16,777,216 bytes hold exactly
// 1,048,576 records with no rest.
const size_t kMixedRecordBytes = 16;
const size_t kMixedRecords = kStreamBytes / kMixedRecordBytes;

const std::vector<UInt8>& StreamBytes()
{
    static const std::vector<UInt8> bytes = []
    {
        std::vector<UInt8> data(kStreamBytes);
        // The UInt8 counter wraps from 255 to 0, so the pattern repeats every 256 bytes, or every
        // 16 records.
        std::iota(data.begin(), data.end(), static_cast<UInt8>(0));
        return data;
    }();
    return bytes;
}

void Memcpy(benchmark::State& state)
{
    const std::vector<UInt8>& source = StreamBytes();
    // Allocated and zero-filled before the loop, so the first touch of its pages is not timed.
    std::vector<UInt8> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

template <class Reader> void ReadMixedFields(benchmark::State& state, CacheBase& cache)
{
    for (auto _ : state)
    {
        Reader reader;
        reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(kStreamBytes));
        UInt32 checksum = 0;
        MixedFields record;
        for (size_t i = 0; i < kMixedRecords; i++)
        {
            record.Transfer(reader);
            // The sum is unsigned because it overflows many times over, and unsigned wrap-around
            // is well defined.
            checksum += static_cast<UInt32>(record.id) + record.flag + record.mask;
        }
        reader.GetCursor().CompleteWriting();
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(state.iterations() * kStreamBytes);
}

void MixedFieldsFromMemory(benchmark::State& state)
{
    MemoryCacherRead cache(StreamBytes().data(), static_cast<SInt64>(kStreamBytes));
    ReadMixedFields<StreamReadTransfer>(state, cache);
}

void MixedFieldsSwappedFromMemory(benchmark::State& state)
{
    MemoryCacherRead cache(StreamBytes().data(), static_cast<SInt64>(kStreamBytes));
    ReadMixedFields<StreamReadSwappedTransfer>(state, cache);
}

// The file stays in the page cache after the first pass.
void MixedFieldsFromFile(benchmark::State& state)
{
    // A writable array, because mkstemp replaces the six X's in place with the name it chose.
    char path[] = "/tmp/mivra-bench-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0 ||
        write(descriptor, StreamBytes().data(), kStreamBytes) != static_cast<ssize_t>(kStreamBytes))
    {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    close(descriptor);
    {
        // The inner block destroys the cache before the file is unlinked.
        FileCacherRead cache(path, 16384, 2);
        ReadMixedFields<StreamReadTransfer>(state, cache);
    }
    unlink(path);
}

// One float array of 16 MiB: a count, then one bulk read.
void FloatArrayFromMemory(benchmark::State& state)
{
    // Four bytes of count, 4,194,304 here, come before the floats.
    std::vector<UInt8> stream(4 + kStreamBytes);
    const SInt32 count = static_cast<SInt32>(kStreamBytes / 4);
    std::memcpy(stream.data(), &count, 4);
    std::memcpy(stream.data() + 4, StreamBytes().data(), kStreamBytes);
    MemoryCacherRead cache(stream.data(), static_cast<SInt64>(stream.size()));
    // Kept across passes, so storage gained in the first can be reused by the later ones.
    std::vector<float> values;
    for (auto _ : state)
    {
        StreamReadTransfer reader;
        reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(stream.size()));
        reader.Transfer(values, "values");
        reader.GetCursor().CompleteWriting();
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStreamBytes);
}
} // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixedFieldsFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixedFieldsSwappedFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixedFieldsFromFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(FloatArrayFromMemory)->Unit(benchmark::kMicrosecond);
