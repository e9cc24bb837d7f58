/*
 * Deforms mesh vertices on the processor by the weighted matrices of one, two or four bones.
 * SkinMesh builds one final matrix per bone in its own scratch memory, then offers the job to
 * TrySkinFastPath, which accepts only two exact 32-byte layouts without bounds or tangents. A
 * refused job goes to DispatchSkinKernel, which turns its settings into a row and a column of a
 * table of template instances. Both routes read the same skinMatrices, so these must be filled
 * first. The only state shared between jobs is two atomics: the cached processor test and the
 * switch for the SSE2 loops.
 */
#include "Runtime/Filters/Skinning.h"

#include "Runtime/Filters/Mesh/LodMesh.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// 31 matrices: what fits below 2000 bytes of stack.
constexpr int kMaxStackBones = 1999 / static_cast<int>(sizeof(Matrix4x4f));

std::atomic<int> g_HasSSE2{-1};
std::atomic<bool> g_FastPathEnabled{true};

// Goes through memcpy because a vertex's byte address need not be aligned for floats, and reading
// it through a cast pointer would break the aliasing rules.
Vector3f LoadVector3(const UInt8* bytes)
{
    Vector3f v;
    std::memcpy(&v, bytes, sizeof(v));
    return v;
}

void StoreVector3(UInt8* bytes, const Vector3f& v)
{
    std::memcpy(bytes, &v, sizeof(v));
}

// One Newton step on the bit-trick estimate: about 0.2% from the exact
// inverse square root, which is plenty for lighting.
float FastInverseSqrt(float x)
{
    const float estimate = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<UInt32>(x) >> 1));
    return estimate * (1.5f - 0.5f * x * estimate * estimate);
}

// A zero vector stays zero: for an input of 0 the estimate is large but finite, about 2e19, and
// its product with zero components is 0.
Vector3f NormalizeFast(const Vector3f& v)
{
    return v * FastInverseSqrt(Dot(v, v));
}

template <int Bones> struct Influence
{
    float weight[Bones];
    SInt32 bone[Bones];
};

template <int Bones> Influence<Bones> ReadInfluence(const void* records, int vertex)
{
    Influence<Bones> out;
    if constexpr (Bones == 1)
    {
        out.weight[0] = 1.0f;
        out.bone[0] = static_cast<const SInt32*>(records)[vertex];
    }
    else
    {
        using Record = std::conditional_t<Bones == 2, BoneInfluence2, BoneInfluence>;
        const Record& record = static_cast<const Record*>(records)[vertex];
        for (int i = 0; i < Bones; ++i)
        {
            out.weight[i] = record.weight[i];
            out.bone[i] = record.boneIndex[i];
        }
    }
    return out;
}

// The weighted sum of the bones' matrices (the upper three rows).
template <int Bones> Matrix4x4f BlendMatrices(const Matrix4x4f* skin, const Influence<Bones>& influence)
{
    if constexpr (Bones == 1)
        return skin[influence.bone[0]];
    else
    {
        Matrix4x4f out;
        const float* first = skin[influence.bone[0]].m_Data;
        for (int e = 0; e < 16; ++e)
            out.m_Data[e] = first[e] * influence.weight[0];
        for (int i = 1; i < Bones; ++i)
        {
            const float* m = skin[influence.bone[i]].m_Data;
            for (int e = 0; e < 16; ++e)
                out.m_Data[e] += m[e] * influence.weight[i];
        }
        return out;
    }
}

// One kernel per combination; the loop body holds no test of the settings.
template <int Bones, bool Normals, bool Tangents, bool Packed, bool Bounds>
void SkinKernel(const SkinningJob& job, MinMaxBox& bounds)
{
    const Matrix4x4f* skin = job.skinMatrices;
    const int normalOffset = Packed ? 12 : job.normalOffset;
    const int copyOffset = Packed ? 24 : job.skinnedBytes;
    const int copyWords = Packed ? 2 : job.copyBytes / 4;
    const int tangentOffset = job.tangentOffset;
    for (int v = 0; v < job.vertexCount; ++v)
    {
        const UInt8* src = job.source + static_cast<std::ptrdiff_t>(v) * job.sourceStride;
        UInt8* dst = job.destination + static_cast<std::ptrdiff_t>(v) * job.destinationStride;
        const Influence<Bones> influence = ReadInfluence<Bones>(job.influences, v);
        const Vector3f source = LoadVector3(src);
        Vector3f position;
        if constexpr (!Normals)
        {
            // With no directions to turn, the point itself is moved by each bone and the results
            // are averaged, so no blended matrix is needed. Two bones that put x at 2 and 6 with
            // weights 0.75 and 0.25 give 3.
            position = skin[influence.bone[0]].MultiplyPoint3(source) * influence.weight[0];
            for (int i = 1; i < Bones; ++i)
                position += skin[influence.bone[i]].MultiplyPoint3(source) * influence.weight[i];
            StoreVector3(dst, position);
            std::memcpy(dst + copyOffset, src + copyOffset, static_cast<std::size_t>(copyWords) * 4);
        }
        else
        {
            const Matrix4x4f blended = BlendMatrices<Bones>(skin, influence);
            position = blended.MultiplyPoint3(source);
            StoreVector3(dst, position);
            StoreVector3(dst + normalOffset,
                         NormalizeFast(blended.MultiplyVector3(LoadVector3(src + normalOffset))));
            std::memcpy(dst + copyOffset, src + copyOffset, static_cast<std::size_t>(copyWords) * 4);
            if constexpr (Tangents)
            {
                // Written after the block copy, so that where the copied range also covers the
                // tangent, the skinned value replaces the copied one. The four bytes behind its
                // three components are carried over unchanged.
                StoreVector3(dst + tangentOffset,
                             NormalizeFast(blended.MultiplyVector3(LoadVector3(src + tangentOffset))));
                std::memcpy(dst + tangentOffset + 12, src + tangentOffset + 12, 4);
            }
        }
        if constexpr (Bounds)
        {
            bounds.m_Min = Min(bounds.m_Min, position);
            bounds.m_Max = Max(bounds.m_Max, position);
        }
    }
}

using KernelFunction = void (*)(const SkinningJob&, MinMaxBox&);

// Rows: position only, general normals, general normals and tangents, packed
// normals, packed normals and tangents; columns: 1, 2, 4 bones.
template <bool Bounds>
constexpr KernelFunction kKernels[5][3] = {
    {&SkinKernel<1, false, false, false, Bounds>, &SkinKernel<2, false, false, false, Bounds>,
     &SkinKernel<4, false, false, false, Bounds>},
    {&SkinKernel<1, true, false, false, Bounds>, &SkinKernel<2, true, false, false, Bounds>,
     &SkinKernel<4, true, false, false, Bounds>},
    {&SkinKernel<1, true, true, false, Bounds>, &SkinKernel<2, true, true, false, Bounds>,
     &SkinKernel<4, true, true, false, Bounds>},
    {&SkinKernel<1, true, false, true, Bounds>, &SkinKernel<2, true, false, true, Bounds>,
     &SkinKernel<4, true, false, true, Bounds>},
    {&SkinKernel<1, true, true, true, Bounds>, &SkinKernel<2, true, true, true, Bounds>,
     &SkinKernel<4, true, true, true, Bounds>},
};

// Column of both function tables for a bone count. The -1 for any other count must be caught
// before indexing, as both callers do.
int BoneColumn(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

#if defined(__SSE2__)
template <bool Aligned> __m128 Load(const void* p)
{
    if constexpr (Aligned)
        return _mm_load_ps(static_cast<const float*>(p));
    else
        return _mm_loadu_ps(static_cast<const float*>(p));
}

// The aligned form bypasses the caches and needs an address divisible by 16, or the processor
// faults. Its writes are weakly ordered, so the loop that uses it has to end with a fence.
template <bool Aligned> void Store(void* p, __m128 value)
{
    if constexpr (Aligned)
        _mm_stream_ps(static_cast<float*>(p), value);
    else
        _mm_storeu_ps(static_cast<float*>(p), value);
}

template <int Lane> __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// A vertex's bone matrices and their weights, each weight in all four lanes.
template <int Bones> struct VectorInfluence
{
    const float* matrix[Bones];
    __m128 weight[Bones];
};

template <int Bones>
VectorInfluence<Bones> ReadVectorInfluence(const void* records, int vertex, const Matrix4x4f* skin)
{
    VectorInfluence<Bones> out;
    if constexpr (Bones == 1)
        out.matrix[0] = skin[static_cast<const SInt32*>(records)[vertex]].m_Data;
    else
    {
        using Record = std::conditional_t<Bones == 2, BoneInfluence2, BoneInfluence>;
        const Record& record = static_cast<const Record*>(records)[vertex];
        // Two bones load just the 8 bytes of their two floats, leaving the upper lanes zero; four
        // bones fill all lanes.
        __m128 weights;
        if constexpr (Bones == 2)
            weights = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(record.weight)));
        else
            weights = _mm_loadu_ps(record.weight);
        out.weight[0] = Splat<0>(weights);
        out.weight[1] = Splat<1>(weights);
        if constexpr (Bones == 4)
        {
            out.weight[2] = Splat<2>(weights);
            out.weight[3] = Splat<3>(weights);
        }
        for (int i = 0; i < Bones; ++i)
            out.matrix[i] = skin[record.boneIndex[i]].m_Data;
    }
    return out;
}

// The 32-byte layouts: position, then either a skinned normal and 8 copied
// bytes, or 20 copied bytes. Aligned loops stream the destination.
template <int Bones, bool Normals, bool Aligned> void SkinSSE2(const SkinningJob& job)
{
    const Matrix4x4f* skin = job.skinMatrices;
    const __m128 xyzMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const UInt8* src = job.source;
    UInt8* dst = job.destination;
    for (int v = 0; v < job.vertexCount; ++v, src += 32, dst += 32)
    {
        const VectorInfluence<Bones> influence = ReadVectorInfluence<Bones>(job.influences, v, skin);
        _mm_prefetch(reinterpret_cast<const char*>(influence.matrix[Bones - 1]), _MM_HINT_NTA);
        __m128 column[4];
        for (int c = 0; c < 4; ++c)
        {
            column[c] = Load<Aligned>(influence.matrix[0] + 4 * c);
            if constexpr (Bones > 1)
            {
                column[c] = _mm_mul_ps(column[c], influence.weight[0]);
                for (int i = 1; i < Bones; ++i)
                    column[c] = _mm_add_ps(column[c], _mm_mul_ps(Load<Aligned>(influence.matrix[i] + 4 * c),
                                                                 influence.weight[i]));
            }
        }
        // s0 holds the position and the float behind it, s1 the remaining 16 bytes. In the normal
        // layout the normal is spread over both: its x is lane 3 of s0, its y and z are lanes 0
        // and 1 of s1.
        const __m128 s0 = Load<Aligned>(src);
        const __m128 s1 = Load<Aligned>(src + 16);
        __m128 p = _mm_add_ps(_mm_mul_ps(column[0], Splat<0>(s0)), column[3]);
        p = _mm_add_ps(p, _mm_mul_ps(column[1], Splat<1>(s0)));
        p = _mm_add_ps(p, _mm_mul_ps(column[2], Splat<2>(s0)));
        if constexpr (Normals)
        {
            // A direction leaves out column[3], so bone translations do not shift it.
            __m128 n = _mm_mul_ps(column[0], Splat<3>(s0));
            n = _mm_add_ps(n, _mm_mul_ps(column[1], Splat<0>(s1)));
            n = _mm_add_ps(n, _mm_mul_ps(column[2], Splat<1>(s1)));
            n = _mm_and_ps(n, xyzMask);
            // Two shuffled additions put the squared length into every lane. For (1, 2, 2) the
            // squares (1, 4, 4, 0) become (5, 5, 4, 4) and then (9, 9, 9, 9). This relies on the
            // mask above: a leftover fourth lane would be counted in the length.
            __m128 squared = _mm_mul_ps(n, n);
            squared = _mm_add_ps(squared, _mm_shuffle_ps(squared, squared, _MM_SHUFFLE(2, 3, 0, 1)));
            squared = _mm_add_ps(squared, _mm_shuffle_ps(squared, squared, _MM_SHUFFLE(1, 0, 3, 2)));
            // A zero normal stays zero rather than becoming 0 / 0.
            const __m128 nonZero = _mm_cmpgt_ps(squared, _mm_setzero_ps());
            // The reciprocal is an estimate of about 12 bits, so lengths can differ slightly from
            // those of the kernels. The mask works on bits, so it also removes the NaN that 0
            // times infinity leaves.
            n = _mm_and_ps(_mm_mul_ps(n, _mm_rcp_ps(_mm_sqrt_ps(squared))), nonZero);
            // (px, py, pz, nx) and (ny, nz, the two copied words).
            const __m128 zx = _mm_shuffle_ps(p, n, _MM_SHUFFLE(0, 0, 2, 2));
            // A shuffle takes two lanes from each operand, so pz and nx are first paired in zx as
            // (pz, pz, nx, nx); its lanes 0 and 2 then follow px and py.
            Store<Aligned>(dst, _mm_shuffle_ps(p, zx, _MM_SHUFFLE(2, 0, 1, 0)));
            Store<Aligned>(dst + 16, _mm_shuffle_ps(n, s1, _MM_SHUFFLE(3, 2, 2, 1)));
        }
        else
        {
            // (px, py, pz, the first copied word), then 16 copied bytes.
            const __m128 zw = _mm_shuffle_ps(p, s0, _MM_SHUFFLE(3, 3, 2, 2));
            Store<Aligned>(dst, _mm_shuffle_ps(p, zw, _MM_SHUFFLE(2, 0, 1, 0)));
            Store<Aligned>(dst + 16, s1);
        }
    }
    // Streamed writes may become visible after later ordinary ones. The fence orders them, so a
    // thread that is told the job is finished does not read old vertices.
    if constexpr (Aligned)
        _mm_sfence();
}

using FastLoop = void (*)(const SkinningJob&);

// [normals][aligned][bones 1, 2, 4]
constexpr FastLoop kFastLoops[2][2][3] = {
    {{&SkinSSE2<1, false, false>, &SkinSSE2<2, false, false>, &SkinSSE2<4, false, false>},
     {&SkinSSE2<1, false, true>, &SkinSSE2<2, false, true>, &SkinSSE2<4, false, true>}},
    {{&SkinSSE2<1, true, false>, &SkinSSE2<2, true, false>, &SkinSSE2<4, true, false>},
     {&SkinSSE2<1, true, true>, &SkinSSE2<2, true, true>, &SkinSSE2<4, true, true>}},
};

bool IsAligned16(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

// True when the job was done by an SSE2 loop.
bool TrySkinFastPath(const SkinningJob& job)
{
    const int column = BoneColumn(job.bonesPerVertex);
    if (!HasSSE2() || !g_FastPathEnabled.load(std::memory_order_relaxed) || job.boundsOut != nullptr ||
        column < 0 || job.sourceStride != 32 || job.destinationStride != 32 || job.skinTangents)
        return false;
    // The loops write all 32 bytes of each vertex, so only layouts whose skinned and copied parts
    // fill the stride qualify: 12 + 20 or 24 + 8. Other jobs go to the kernels, which write only
    // the ranges they are given.
    const bool positionOnly = !job.skinNormals && job.skinnedBytes == 12 && job.copyBytes == 20;
    const bool withNormals =
        job.skinNormals && job.skinnedBytes == 24 && job.copyBytes == 8 && job.normalOffset == 12;
    if (!positionOnly && !withNormals)
        return false;
    // One flag covers source, destination and matrices because a loop uses the same kind of load
    // for all. Checking the first address is enough: vertices advance by 32 bytes and matrices by
    // 64.
    const bool aligned =
        IsAligned16(job.source) && IsAligned16(job.destination) && IsAligned16(job.skinMatrices);
    kFastLoops[withNormals ? 1 : 0][aligned ? 1 : 0][column](job);
    return true;
}
#else
bool TrySkinFastPath(const SkinningJob&)
{
    return false;
}
#endif

struct AlignedDelete
{
    void operator()(Matrix4x4f* p) const { ::operator delete[](p, std::align_val_t(16)); }
};
} // namespace

bool HasSSE2()
{
    // Relaxed order is enough: threads that arrive together may each run the test, but they store
    // the same answer and no other data depends on it.
    int known = g_HasSSE2.load(std::memory_order_relaxed);
    if (known < 0)
    {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
        known = __builtin_cpu_supports("sse2") ? 1 : 0;
#else
        known = 0;
#endif
        g_HasSSE2.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

void SetSkinningFastPathEnabled(bool enabled)
{
    g_FastPathEnabled.store(enabled, std::memory_order_relaxed);
}

void DispatchSkinKernel(SkinningJob& job)
{
    const int column = BoneColumn(job.bonesPerVertex);
    if (column < 0)
        return;
    // Row 0 skins positions only, and skinTangents counts only together with skinNormals. Normals
    // with 24 skinned and 8 copied bytes start at row 3, other layouts at row 1, and tangents add
    // 1: a packed job with tangents takes row 4.
    int row = 0;
    if (job.skinNormals)
    {
        const bool packed = job.skinnedBytes == 24 && job.copyBytes == 8;
        row = (packed ? 3 : 1) + (job.skinTangents ? 1 : 0);
    }
    if (job.boundsOut == nullptr)
    {
        MinMaxBox unused;
        kKernels<false>[row][column](job, unused);
        return;
    }
    // The kernel grows a minimum and a maximum corner, which are then turned into centre and half
    // size: x from 2 to 6 becomes centre 4 and extent 2.
    MinMaxBox bounds;
    kKernels<true>[row][column](job, bounds);
    *job.boundsOut = AABB((bounds.m_Max + bounds.m_Min) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
}

// The job is taken by value, so setting skinMatrices below changes this copy and not the caller's
// record, and no pointer to the scratch memory outlives the call.
void SkinMesh(SkinningJob job)
{
    // Without bones every influence would name a missing matrix.
    if (job.vertexCount <= 0 || job.destination == nullptr || job.source == nullptr || job.boneCount <= 0)
        return;
    const int count = job.boneCount;
    alignas(16) Matrix4x4f stackMatrices[kMaxStackBones];
    std::unique_ptr<Matrix4x4f[], AlignedDelete> heapMatrices;
    job.skinMatrices = stackMatrices;
    if (count > kMaxStackBones)
    {
        // From 32 bones on, 2048 bytes or more, the matrices go to the heap. The 16-byte alignment
        // matches the stack array, so the bone count does not decide whether the aligned loops can
        // run.
        void* memory = ::operator new[](sizeof(Matrix4x4f) * static_cast<std::size_t>(count),
                                        std::align_val_t(16), std::nothrow);
        // Out of memory: the destination keeps its contents.
        if (memory == nullptr)
            return;
        heapMatrices.reset(static_cast<Matrix4x4f*>(memory));
        job.skinMatrices = heapMatrices.get();
    }
    // Null bind poses leave just root and bone matrix, as though each bind pose were the identity.
    if (job.bindPoses != nullptr)
        MultiplyMatrixArrays3(job.rootMatrix, job.boneMatrices, job.bindPoses, job.skinMatrices,
                              static_cast<std::size_t>(count));
    else
        for (int i = 0; i < count; ++i)
            MultiplyMatrices4x4(job.rootMatrix, job.boneMatrices[i], job.skinMatrices[i]);
    if (!TrySkinFastPath(job))
        DispatchSkinKernel(job);
}

// The record is copied on entry, but the arrays it points to are not and must live until the call
// returns.
void* SkinMeshJob(void* job)
{
    SkinMesh(*static_cast<const SkinningJob*>(job));
    return nullptr;
}
