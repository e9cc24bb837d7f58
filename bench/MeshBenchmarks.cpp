// Stripify of a 200 x 200 grid against the radix sort of its edges alone, and
// the native read of a million positions against memcpy of their bytes, each
// pair in one run.
#include "Runtime/Filters/Mesh/RadixRanker.h"
#include "Runtime/Filters/Mesh/Stripifier.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const std::uint32_t kGridCells = 200;
const size_t kPositions = 1000000;

// Two triangles per cell: 80,000 triangles.
const std::vector<std::uint32_t>& GridTriangles()
{
    static const std::vector<std::uint32_t> indices = []
    {
        std::vector<std::uint32_t> list;
        const std::uint32_t row = kGridCells + 1;
        for (std::uint32_t y = 0; y < kGridCells; ++y)
        {
            for (std::uint32_t x = 0; x < kGridCells; ++x)
            {
                const std::uint32_t v = y * row + x;
                list.insert(list.end(), {v, v + 1, v + row + 1, v, v + row + 1, v + row});
            }
        }
        return list;
    }();
    return indices;
}

void StripifyGrid(benchmark::State& state)
{
    const std::vector<std::uint32_t>& list = GridTriangles();
    std::vector<std::uint32_t> strip;
    for (auto _ : state)
    {
        if (!Stripify(list.data(), static_cast<int>(list.size()), strip))
            state.SkipWithError("Stripify failed");
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["strip length"] = static_cast<double>(strip.size());
}

// The three sorts that find the grid's shared edges, and nothing else.
void RadixSortGridEdges(benchmark::State& state)
{
    const std::vector<std::uint32_t>& list = GridTriangles();
    std::vector<std::uint32_t> owners, lows, highs;
    for (size_t face = 0; face < list.size() / 3; ++face)
    {
        const std::uint32_t* t = &list[face * 3];
        const std::uint32_t pairs[3][2] = {{t[0], t[1]}, {t[0], t[2]}, {t[1], t[2]}};
        for (const auto& pair : pairs)
        {
            owners.push_back(static_cast<std::uint32_t>(face));
            lows.push_back(std::min(pair[0], pair[1]));
            highs.push_back(std::max(pair[0], pair[1]));
        }
    }
    const std::uint32_t count = static_cast<std::uint32_t>(owners.size());
    for (auto _ : state)
    {
        RadixRanker ranker;
        const std::uint32_t* order = ranker.Sort(owners.data(), count, true)
                                         .Sort(lows.data(), count, true)
                                         .Sort(highs.data(), count, true)
                                         .GetOrder();
        benchmark::DoNotOptimize(order);
    }
    state.counters["edges"] = count;
}

const std::vector<UInt8>& PositionStream()
{
    static const std::vector<UInt8> stream = []
    {
        std::vector<UInt8> bytes(4 + kPositions * sizeof(Vector3f));
        const SInt32 count = static_cast<SInt32>(kPositions);
        std::memcpy(bytes.data(), &count, 4);
        for (size_t i = 4; i < bytes.size(); ++i)
            bytes[i] = static_cast<UInt8>(i * 7);
        return bytes;
    }();
    return stream;
}

void MemcpyPositions(benchmark::State& state)
{
    const std::vector<UInt8>& stream = PositionStream();
    std::vector<Vector3f> positions(kPositions);
    for (auto _ : state)
    {
        std::memcpy(positions.data(), stream.data() + 4, kPositions * sizeof(Vector3f));
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPositions * sizeof(Vector3f));
}

void ReadPositions(benchmark::State& state, bool intoEmptyArray)
{
    const std::vector<UInt8>& stream = PositionStream();
    MemoryCacherRead cache(stream.data(), static_cast<SInt64>(stream.size()));
    std::vector<Vector3f> positions;
    for (auto _ : state)
    {
        if (intoEmptyArray)
            std::vector<Vector3f>().swap(positions);
        StreamReadTransfer reader;
        reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(stream.size()));
        reader.Transfer(positions, "m_Vertices");
        reader.GetCursor().CompleteWriting();
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPositions * sizeof(Vector3f));
}

// Into an array that already has the stored size, as a re-read does.
void NativeReadPositions(benchmark::State& state)
{
    ReadPositions(state, false);
}

// Into a new array: the allocation and its zeroing count too.
void NativeReadPositionsIntoEmptyArray(benchmark::State& state)
{
    ReadPositions(state, true);
}
} // namespace

BENCHMARK(RadixSortGridEdges)->Unit(benchmark::kMicrosecond);
BENCHMARK(StripifyGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(NativeReadPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(NativeReadPositionsIntoEmptyArray)->Unit(benchmark::kMicrosecond);
