// Stripify of a 200 x 200 grid against the radix sort of its edges alone,
// the native read of a million positions against memcpy of their bytes, and
// the read of a 65k-vertex mesh compressed against the same mesh stored
// plainly, each pair in one run; and recalculating the normals of that mesh
// against a pass that only computes its face normals.
#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/RadixRanker.h"
#include "Runtime/Filters/Mesh/Stripifier.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Times mesh operations on generated data, with the input made before each timing loop and the
// result handed to DoNotOptimize so that the work cannot be dropped. The index list and the
// position stream are function-local statics, built on first use and then shared by the benchmarks
// that compare against each other. FillGridMesh makes the larger mesh for the read and normal
// benchmarks. ReadPositions and ReadMesh hold the loops, and thin wrappers choose the variant with
// a bool.
const std::uint32_t kGridCells = 200;
const size_t kPositions = 1000000;

// Two triangles per cell: 80,000 triangles.
const std::vector<std::uint32_t>& GridTriangles()
{
    static const std::vector<std::uint32_t> indices = []
    {
        std::vector<std::uint32_t> list;
        // 200 cells need 201 vertices along a side, so this is the step from a vertex to the one
        // above it. With 200, the last vertex of a row would share its index with the first of the
        // next.
        const std::uint32_t row = kGridCells + 1;
        for (std::uint32_t y = 0; y < kGridCells; ++y)
        {
            for (std::uint32_t x = 0; x < kGridCells; ++x)
            {
                const std::uint32_t v = y * row + x;
                // Cell (0, 1) has v = 201 and gives (201, 202, 403) and (201, 403, 402). Both
                // triangles wind the same way and share the diagonal 201-403, so every cell adds
                // at least one shared edge.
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
    // Lives outside the loop because the counter below reads the length left by the last pass.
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
            // The smaller index always goes into lows, so two faces naming an edge in opposite
            // directions produce equal keys. The diagonal of cell 0 comes from (0, 1, 202) and (0,
            // 202, 201), and both store 0 and 202.
            lows.push_back(std::min(pair[0], pair[1]));
            highs.push_back(std::max(pair[0], pair[1]));
        }
    }
    const std::uint32_t count = static_cast<std::uint32_t>(owners.size());
    for (auto _ : state)
    {
        RadixRanker ranker;
        // Sorted from the least significant key to the most: highs decides first, then lows, then
        // owners. This relies on each sort keeping the previous order among equal keys, and it
        // puts the entries of a shared edge side by side. The 80,000 triangles give 240,000
        // entries.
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
        // The layout is a four-byte element count followed by the raw vectors.
        std::vector<UInt8> bytes(4 + kPositions * sizeof(Vector3f));
        const SInt32 count = static_cast<SInt32>(kPositions);
        std::memcpy(bytes.data(), &count, 4);
        // Starts at 4 to leave the count intact. The bytes form arbitrary floats, which is
        // harmless here because they are only copied and never used in arithmetic.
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
        // Skips the count, so exactly the bytes of the vectors are copied, the same amount that
        // ReadPositions reports as processed.
        std::memcpy(positions.data(), stream.data() + 4, kPositions * sizeof(Vector3f));
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPositions * sizeof(Vector3f));
}

// The cacher is made once, but each pass sets up a new reader at offset 0, so that setup is part
// of the measured time. With intoEmptyArray false, only the first pass has to grow the array.
void ReadPositions(benchmark::State& state, bool intoEmptyArray)
{
    const std::vector<UInt8>& stream = PositionStream();
    MemoryCacherRead cache(stream.data(), static_cast<SInt64>(stream.size()));
    std::vector<Vector3f> positions;
    for (auto _ : state)
    {
        // Swapping with a temporary gives the storage back, where clear() would keep the capacity
        // and spare the next read its allocation. Freeing the old array is timed as well.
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

// 255 x 255 = 65,025 vertices, so the highest index, 65,024, still fits in 16 bits.
const int kMeshSide = 255;

// 65,025 vertices with normals, tangents, texture coordinates and skin.
void FillGridMesh(Mesh& mesh)
{
    for (int y = 0; y < kMeshSide; ++y)
    {
        for (int x = 0; x < kMeshSide; ++x)
        {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // The five arrays are pushed to together, once per vertex, and must stay equal in
            // length because one index addresses them all.
            mesh.m_Vertices.push_back(Vector3f(fx, std::sin(fx * 0.1f) * std::cos(fy * 0.1f) * 4.0f, fy));
            mesh.m_Normals.push_back(Normalize(Vector3f(std::cos(fx * 0.1f), 2.0f, std::sin(fy * 0.1f))));
            // The sign in w alternates by column, so both values occur in the stored data.
            mesh.m_Tangents.push_back(Vector4f(1, 0, 0, x % 2 ? 1.0f : -1.0f));
            mesh.m_UV.push_back(Vector2f(fx / kMeshSide, fy / kMeshSide));
            BoneInfluence skin;
            // The two weights add up to 1, and the bone indices stay within 0 to 7.
            skin.weight[0] = 0.75f;
            skin.weight[1] = 0.25f;
            skin.boneIndex[0] = x % 8;
            skin.boneIndex[1] = y % 8;
            mesh.m_Skin.push_back(skin);
        }
    }
    std::vector<UInt32> indices;
    // Stops one short of the side because each cell reaches to the next row and column: 254 x 254
    // cells, 129,032 triangles. The first cell gives (0, 255, 1) and (1, 255, 256).
    for (int y = 0; y + 1 < kMeshSide; ++y)
    {
        for (int x = 0; x + 1 < kMeshSide; ++x)
        {
            const UInt32 v = static_cast<UInt32>(y * kMeshSide + x);
            indices.insert(indices.end(), {v, v + kMeshSide, v + 1, v + 1, v + kMeshSide, v + kMeshSide + 1});
        }
    }
    mesh.SetIndices(indices.data(), indices.size(), 0, 0);
    // The vertices were pushed straight into the array, which cannot update the bounds by itself.
    mesh.RecalculateBounds();
}

void ReadMesh(benchmark::State& state, bool compressed)
{
    static std::vector<UInt8> stored[2];
    // The library may call a benchmark function several times while it settles on an iteration
    // count. An empty buffer marks a variant not written yet, so each is written once and later
    // calls reuse it; index 0 is plain, 1 compressed.
    if (stored[compressed].empty())
    {
        Mesh mesh(&GetMivraDefaultAllocator(), kCreateObjectDefault);
        FillGridMesh(mesh);
        mesh.m_MeshCompression = compressed ? 1 : 0;
        WriteToMemoryBuffer(stored[compressed], 0, [&](auto& transfer) { mesh.Transfer(transfer); });
    }
    // One mesh receives every read, so from the second pass on the data goes into an object that
    // has been filled before.
    Mesh read(&GetMivraDefaultAllocator(), kCreateObjectDefault);
    for (auto _ : state)
    {
        if (!ReadFromMemoryBuffer<StreamReadTransfer>(stored[compressed], 0,
                                                      [&](auto& transfer) { read.Transfer(transfer); }))
            state.SkipWithError("reading the mesh failed");
        benchmark::DoNotOptimize(read.m_Vertices.data());
        benchmark::ClobberMemory();
    }
    state.counters["stored bytes"] = static_cast<double>(stored[compressed].size());
}

void ReadPlainMesh(benchmark::State& state)
{
    ReadMesh(state, false);
}

// Decompression included.
void ReadCompressedMesh(benchmark::State& state)
{
    ReadMesh(state, true);
}
void RecalculateGridNormals(benchmark::State& state)
{
    Mesh mesh(&GetMivraDefaultAllocator(), kCreateObjectDefault);
    FillGridMesh(mesh);
    for (auto _ : state)
    {
        // Only the normals are replaced. Positions and triangles stay as they were, so each pass
        // repeats the same work.
        mesh.RecalculateNormals();
        benchmark::DoNotOptimize(mesh.m_Normals.data());
    }
}

// The baseline: one cross product per triangle, written to a face array.
void ComputeGridFaceNormals(benchmark::State& state)
{
    Mesh mesh(&GetMivraDefaultAllocator(), kCreateObjectDefault);
    FillGridMesh(mesh);
    std::vector<UInt32> triangles;
    // Collected before the loop, so the baseline does not pay for gathering the indices.
    mesh.GetAllTriangles(triangles);
    std::vector<Vector3f> faces(triangles.size() / 3);
    for (auto _ : state)
    {
        for (size_t f = 0; f < faces.size(); ++f)
        {
            const Vector3f& p0 = mesh.m_Vertices[triangles[f * 3]];
            // Left unnormalized, so its length is twice the triangle's area. For (0, 255, 1) the
            // edges are (0, 0, 1) and about (1, 0.4, 0), which gives about (-0.4, 1, 0), pointing
            // up.
            faces[f] =
                Cross(mesh.m_Vertices[triangles[f * 3 + 1]] - p0, mesh.m_Vertices[triangles[f * 3 + 2]] - p0);
        }
        benchmark::DoNotOptimize(faces.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

// Benchmarks run in the order registered here, which keeps the ones to be compared next to each
// other.
BENCHMARK(RadixSortGridEdges)->Unit(benchmark::kMicrosecond);
BENCHMARK(StripifyGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(NativeReadPositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(NativeReadPositionsIntoEmptyArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadPlainMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadCompressedMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(ComputeGridFaceNormals)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecalculateGridNormals)->Unit(benchmark::kMicrosecond);
