#include "Runtime/Filters/Mesh/CompressedMesh.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <xmmintrin.h>

namespace
{
const int kVertexBits = 20;
const int kUVBits = 16;
const int kDirectionBits = 8;
const float kWeightSteps = 31.0f;

// The floats of an array of float records, also of an empty one.
template <class T> float* FloatsOf(std::vector<T>& records)
{
    return reinterpret_cast<float*>(records.data());
}
template <class T> const float* FloatsOf(const std::vector<T>& records)
{
    return reinterpret_cast<const float*>(records.data());
}

// x and y of each direction; z (and w) are rebuilt from sign values.
template <class T> void PackDirections(const std::vector<T>& directions, PackedFloatVector& xy)
{
    std::vector<float> floats;
    floats.reserve(directions.size() * 2);
    for (const T& d : directions)
        floats.insert(floats.end(), {d.x, d.y});
    xy.PackFloats(floats.data(), floats.size(), kDirectionBits, false);
}

void PackSkin(const std::vector<BoneInfluence>& skin, PackedBitVector& weights, PackedBitVector& bones)
{
    std::vector<UInt32> packedWeights, packedBones;
    for (const BoneInfluence& influence : skin)
    {
        int last = 0;
        for (int k = 3; k >= 1 && last == 0; --k)
        {
            if (influence.weight[k] != 0.0f)
                last = k;
        }
        UInt32 total = 0;
        int written = 0;
        for (int k = 0;; ++k)
        {
            // Weights outside 0..1 are clamped rather than overflowing the step count.
            const float scaled = std::max(0.0f, influence.weight[k] * kWeightSteps);
            const UInt32 q = static_cast<UInt32>(std::min(scaled, kWeightSteps));
            packedWeights.push_back(q);
            packedBones.push_back(static_cast<UInt32>(influence.boneIndex[k]));
            total += q;
            ++written;
            if (!(k + 1 <= 2 && k + 1 <= last && total <= 30))
                break;
        }
        if (written < 3)
        {
            if (total <= 30)
                packedWeights.back() += 31 - total;
        }
        else if (total <= 30)
            packedBones.push_back(static_cast<UInt32>(influence.boneIndex[3]));
    }
    weights.PackInts(packedWeights.data(), packedWeights.size());
    bones.PackInts(packedBones.data(), packedBones.size());
}

// z from x and y; a pair outside the unit circle becomes a unit vector in the plane.
// The square root of a value known not to be negative, without the errno path.
float RootOfNonNegative(float s)
{
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(s)));
}

inline Vector3f RebuildDirection(float x, float y, bool zPositive)
{
    const float s = 1.0f - x * x - y * y;
    Vector3f d(x, y, 0.0f);
    if (s >= 0.0f)
        d.z = RootOfNonNegative(s);
    else
    {
        const float length = std::sqrt(x * x + y * y);
        d = Vector3f(x / length, y / length, 0.0f);
    }
    if (!zPositive)
        d.z = -d.z;
    return d;
}

// Vectors of zero-bit items hold no data that bounds their count.
const UInt32 kMaxItemsWithoutData = 1u << 24;

template <class Vector> bool HoldsItsItems(const Vector& v)
{
    return v.IsValid() && (v.m_BitSize != 0 || v.m_NumItems <= kMaxItemsWithoutData);
}

// Everything decoding reads, checked against what the record holds.
const char* FindInconsistency(const CompressedMesh& c, size_t vertexCount)
{
    const bool allHeld = HoldsItsItems(c.m_Vertices) && HoldsItsItems(c.m_UV) &&
                         HoldsItsItems(c.m_BindPoses) && HoldsItsItems(c.m_Normals) &&
                         HoldsItsItems(c.m_Tangents) && HoldsItsItems(c.m_NormalSigns) &&
                         HoldsItsItems(c.m_TangentSigns) && HoldsItsItems(c.m_Weights) &&
                         HoldsItsItems(c.m_BoneIndices) && HoldsItsItems(c.m_Triangles);
    if (!allHeld)
        return "a packed vector holds fewer bytes than its items need";
    const UInt32 uvItems = c.m_UV.m_NumItems;
    if (uvItems != 0 && uvItems != 2 * vertexCount && uvItems != 4 * vertexCount)
        return "the texture coordinates do not match the vertex count";
    if (c.m_Normals.m_NumItems != 0 &&
        (c.m_Normals.m_NumItems != 2 * vertexCount || c.m_NormalSigns.m_NumItems < vertexCount))
        return "the normals do not match the vertex count";
    if (c.m_Tangents.m_NumItems != 0 &&
        (c.m_Tangents.m_NumItems != 2 * vertexCount || c.m_TangentSigns.m_NumItems < 2 * vertexCount))
        return "the tangents do not match the vertex count";
    // The packer writes at least one weight per vertex.
    if (c.m_Weights.m_NumItems != 0 && c.m_Weights.m_NumItems < vertexCount)
        return "the skin weights do not match the vertex count or the bone indices";
    return nullptr;
}

// Items a block at a time, so that every block starts where the first did
// within its byte: a multiple of 8.
constexpr size_t kBlock = 256;

// The indices at the mesh's index size into bytes; false when one is not
// below the vertex count.
bool UnpackIndices(const PackedBitVector& triangles, size_t indexSize, size_t vertexCount,
                   std::vector<UInt8>& bytes)
{
    const size_t count = triangles.m_NumItems;
    bytes.resize(count * indexSize);
    if (count == 0)
        return true;
    if (vertexCount == 0)
        return false;
    // Compared as signed after flipping the top bit, which SSE2 can.
    const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const UInt32 largestAllowed = static_cast<UInt32>(std::min<size_t>(vertexCount - 1, 0xFFFFFFFFu));
    const __m128i limit = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(largestAllowed)), bias);
    __m128i beyond = _mm_setzero_si128();
    UInt32 scalarBeyond = 0;
    UInt32 block[kBlock];
    UInt8* out = bytes.data();
    for (size_t done = 0; done < count; done += kBlock)
    {
        const size_t items = std::min(kBlock, count - done);
        UnpackBits(triangles.m_Data, done * triangles.m_BitSize, triangles.m_BitSize, items, block);
        size_t i = 0;
        for (; i + 8 <= items; i += 8)
        {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 4));
            beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(_mm_xor_si128(a, bias), limit));
            beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(_mm_xor_si128(b, bias), limit));
            UInt8* at = out + (done + i) * indexSize;
            if (indexSize == 2)
            {
                // The low 16 bits of each, sign-extended so that packing keeps them.
                const __m128i low = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                                    _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), low);
            }
            else
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), a);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), b);
            }
        }
        for (; i < items; ++i)
        {
            scalarBeyond |= block[i] > largestAllowed;
            const UInt16 narrow = static_cast<UInt16>(block[i]);
            std::memcpy(out + (done + i) * indexSize,
                        indexSize == 2 ? static_cast<const void*>(&narrow)
                                       : static_cast<const void*>(block + i),
                        indexSize);
        }
    }
    return scalarBeyond == 0 && _mm_movemask_epi8(beyond) == 0;
}

// Four directions as RebuildDirection makes them, a lane each, from four x
// and y pairs and four z signs (0 for a negative z).
struct FourDirections
{
    __m128 x, y, z;
};

inline FourDirections RebuildFourDirections(const float* pairs, __m128i zSigns)
{
    const __m128 low = _mm_loadu_ps(pairs), high = _mm_loadu_ps(pairs + 4);
    const __m128 x = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 xx = _mm_mul_ps(x, x), yy = _mm_mul_ps(y, y);
    const __m128 s = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), xx), yy);
    const __m128 inside = _mm_cmpge_ps(s, _mm_setzero_ps());
    const __m128 negative = _mm_castsi128_ps(_mm_cmpeq_epi32(zSigns, _mm_setzero_si128()));
    const __m128 z = _mm_xor_ps(_mm_and_ps(inside, _mm_sqrt_ps(s)), _mm_and_ps(negative, _mm_set1_ps(-0.0f)));
    // Nearly always all four lie inside, and only the others need dividing.
    if (_mm_movemask_ps(inside) == 0xF)
        return {x, y, z};
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(xx, yy));
    const auto select = [inside](__m128 a, __m128 b)
    { return _mm_or_ps(_mm_and_ps(inside, a), _mm_andnot_ps(inside, b)); };
    return {select(x, _mm_div_ps(x, length)), select(y, _mm_div_ps(y, length)), z};
}

// x and y of each direction are unpacked behind where the records' floats
// start, then the records are rebuilt front to back, four at a time and the
// rest one by one, from their pairs and their sign values (`signsPerRecord`
// each). The four records being written end before the next four pairs begin.
template <class T, class MakeFour, class MakeOne>
void UnpackDirections(const PackedFloatVector& packedXY, const PackedBitVector& packedSigns,
                      size_t signsPerRecord, std::vector<T>& out, MakeFour makeFour, MakeOne makeOne)
{
    constexpr size_t kFloatsPerRecord = sizeof(T) / sizeof(float);
    float* const pairs = FloatsOf(out) + (kFloatsPerRecord - 2) * out.size();
    packedXY.UnpackFloats(pairs, 0, 2 * out.size());
    UInt32 signs[2 * kBlock];
    for (size_t first = 0; first < out.size(); first += kBlock)
    {
        const size_t records = std::min(kBlock, out.size() - first);
        UnpackBits(packedSigns.m_Data, first * signsPerRecord * packedSigns.m_BitSize, packedSigns.m_BitSize,
                   records * signsPerRecord, signs);
        size_t i = 0;
        for (; i + 4 <= records; i += 4)
            makeFour(pairs + 2 * (first + i), signs + i * signsPerRecord,
                     FloatsOf(out) + (first + i) * kFloatsPerRecord);
        for (; i < records; ++i)
        {
            const float x = pairs[2 * (first + i)], y = pairs[2 * (first + i) + 1];
            makeOne(x, y, signs + i * signsPerRecord, out[first + i]);
        }
    }
}

inline void MakeFourNormals(const float* pairs, const UInt32* signs, float* out)
{
    FourDirections d = RebuildFourDirections(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(signs)));
    __m128 unused = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(d.x, d.y, d.z, unused);
    // Each store's fourth float is the next record's first, written after it.
    _mm_storeu_ps(out, d.x);
    _mm_storeu_ps(out + 3, d.y);
    _mm_storeu_ps(out + 6, d.z);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 9), unused);
    _mm_store_ss(out + 11, _mm_movehl_ps(unused, unused));
}

// Signs come in pairs: z's, then w's.
inline void MakeFourTangents(const float* pairs, const UInt32* signs, float* out)
{
    const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(signs)));
    const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(signs + 4)));
    const __m128i zSigns = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i wSigns = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    FourDirections d = RebuildFourDirections(pairs, zSigns);
    const __m128 wNegative = _mm_castsi128_ps(_mm_cmpeq_epi32(wSigns, _mm_setzero_si128()));
    __m128 w = _mm_xor_ps(_mm_set1_ps(1.0f), _mm_and_ps(wNegative, _mm_set1_ps(-0.0f)));
    _MM_TRANSPOSE4_PS(d.x, d.y, d.z, w);
    _mm_storeu_ps(out, d.x);
    _mm_storeu_ps(out + 4, d.y);
    _mm_storeu_ps(out + 8, d.z);
    _mm_storeu_ps(out + 12, w);
}

// q / 31 in double precision; stored weights are 0..31.
constexpr std::array<float, 32> kWeights = []
{
    std::array<float, 32> weights{};
    for (UInt32 i = 0; i < 32; ++i)
        weights[i] = static_cast<float>(i / 31.0);
    return weights;
}();

float WeightOf(UInt32 q)
{
    return q < 32 ? kWeights[q] : static_cast<float>(q / 31.0);
}

// Every record of skin is written: slots the weights leave are zero. A
// record takes weights until they reach 31 steps, the fourth implied by the
// first three; the last may be cut short by the end of the weights.
bool UnpackSkin(const PackedBitVector& packedWeights, const PackedBitVector& packedBones,
                std::vector<BoneInfluence>& skin)
{
    // A record stores at most three weights and uses at most four bones:
    // more weights cannot be placed, more bones are never read.
    const size_t weightCount = packedWeights.m_NumItems;
    const size_t boneCount = std::min<size_t>(packedBones.m_NumItems, 4 * skin.size());
    if (weightCount > 3 * skin.size())
        return false;
    const std::unique_ptr<UInt32[]> weights(new UInt32[weightCount]), bones(new UInt32[boneCount]);
    UnpackBits(packedWeights.m_Data, 0, packedWeights.m_BitSize, weightCount, weights.get());
    UnpackBits(packedBones.m_Data, 0, packedBones.m_BitSize, boneCount, bones.get());
    size_t weight = 0, bone = 0, vertex = 0;
    UInt32 sum = 0;
    // False when the bones run out.
    const auto take = [&](float& weightOut, SInt32& boneOut)
    {
        if (bone == boneCount)
            return false;
        const UInt32 q = weights[weight++];
        weightOut = WeightOf(q);
        boneOut = static_cast<SInt32>(bones[bone++]);
        sum += q;
        return true;
    };
    while (weight < weightCount)
    {
        if (vertex >= skin.size())
            return false;
        // Built in registers and stored whole.
        BoneInfluence record;
        sum = 0;
        if (!take(record.weight[0], record.boneIndex[0]))
            return false;
        if (sum <= 30 && weight < weightCount)
        {
            if (!take(record.weight[1], record.boneIndex[1]))
                return false;
            if (sum <= 30 && weight < weightCount)
            {
                if (!take(record.weight[2], record.boneIndex[2]))
                    return false;
                if (sum <= 30)
                {
                    if (bone == boneCount)
                        return false;
                    record.weight[3] = WeightOf(31 - sum);
                    record.boneIndex[3] = static_cast<SInt32>(bones[bone++]);
                }
            }
        }
        skin[vertex++] = record;
    }
    std::fill(skin.begin() + static_cast<std::ptrdiff_t>(vertex), skin.end(), BoneInfluence());
    return true;
}
} // namespace

void CompressedMesh::Compress(const Mesh& mesh, int /*level*/)
{
    const size_t vertexCount = mesh.GetVertexCount();
    m_Vertices.PackFloats(FloatsOf(mesh.m_Vertices), vertexCount * 3, kVertexBits, false);

    const size_t indexCount = mesh.GetIndexCount();
    if (mesh.m_Use16BitIndices)
    {
        std::vector<UInt16> indices(indexCount);
        std::copy_n(mesh.m_IndexBuffer.data(), indexCount * 2, reinterpret_cast<UInt8*>(indices.data()));
        m_Triangles.PackUInt16(indices.data(), indexCount);
    }
    else
    {
        std::vector<UInt32> indices(indexCount);
        std::copy_n(mesh.m_IndexBuffer.data(), indexCount * 4, reinterpret_cast<UInt8*>(indices.data()));
        m_Triangles.PackInts(indices.data(), indexCount);
    }

    if (mesh.m_UV.empty() && !mesh.m_UV1.empty())
        ErrorString(
            "Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. "
            "UVs will be dropped.");
    else if (!mesh.m_UV.empty())
    {
        std::vector<float> uv(FloatsOf(mesh.m_UV), FloatsOf(mesh.m_UV) + 2 * mesh.m_UV.size());
        uv.insert(uv.end(), FloatsOf(mesh.m_UV1), FloatsOf(mesh.m_UV1) + 2 * mesh.m_UV1.size());
        m_UV.PackFloats(uv.data(), uv.size(), kUVBits, true);
    }

    if (!mesh.m_Normals.empty())
    {
        PackDirections(mesh.m_Normals, m_Normals);
        std::vector<UInt32> signs;
        for (const Vector3f& n : mesh.m_Normals)
            signs.push_back(n.z > 0.0f ? 1 : 0);
        m_NormalSigns.PackInts(signs.data(), signs.size());
    }
    if (!mesh.m_Tangents.empty())
    {
        PackDirections(mesh.m_Tangents, m_Tangents);
        std::vector<UInt32> signs;
        for (const Vector4f& t : mesh.m_Tangents)
            signs.insert(signs.end(), {t.z > 0.0f ? 1u : 0u, t.w > 0.0f ? 1u : 0u});
        m_TangentSigns.PackInts(signs.data(), signs.size());
    }
    if (!mesh.m_Skin.empty())
        PackSkin(mesh.m_Skin, m_Weights, m_BoneIndices);
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const size_t vertexCount = m_Vertices.m_NumItems / 3;
    const char* fault = FindInconsistency(*this, vertexCount);

    // Decoded straight into the mesh: a fault empties it all the same.
    if (fault == nullptr && !UnpackIndices(m_Triangles, mesh.GetIndexSize(), vertexCount, mesh.m_IndexBuffer))
        fault = "an index refers to a vertex beyond the vertex count";
    if (fault == nullptr && m_Weights.m_NumItems != 0)
    {
        mesh.m_Skin.resize(vertexCount);
        if (!UnpackSkin(m_Weights, m_BoneIndices, mesh.m_Skin))
            fault = "the skin weights do not match the vertex count or the bone indices";
    }
    if (fault != nullptr)
    {
        ErrorString(FormatString("Compressed mesh '%s' is corrupt: %s. It is left without geometry.",
                                 mesh.GetName(), fault));
        mesh.m_IndexBuffer.clear();
        mesh.m_SubMeshes.clear();
        mesh.m_Vertices.clear();
        mesh.m_UV.clear();
        mesh.m_UV1.clear();
        mesh.m_Normals.clear();
        mesh.m_Tangents.clear();
        mesh.m_Skin.clear();
        return false;
    }

    mesh.m_Vertices.resize(vertexCount);
    m_Vertices.UnpackFloats(FloatsOf(mesh.m_Vertices), 0, vertexCount * 3);

    if (m_UV.m_NumItems != 0)
    {
        mesh.m_UV.resize(vertexCount);
        m_UV.UnpackFloats(FloatsOf(mesh.m_UV), 0, vertexCount * 2);
        if (m_UV.m_NumItems == 4 * vertexCount)
        {
            mesh.m_UV1.resize(vertexCount);
            m_UV.UnpackFloats(FloatsOf(mesh.m_UV1), vertexCount * 2, vertexCount * 2);
        }
    }

    if (m_BindPoses.m_NumItems >= 16)
    {
        const size_t poses = m_BindPoses.m_NumItems / 16;
        mesh.m_BindPose.resize(poses);
        for (size_t i = 0; i < poses; ++i)
            m_BindPoses.UnpackFloats(mesh.m_BindPose[i].m_Data, i * 16, 16);
    }

    if (m_Normals.m_NumItems != 0)
    {
        mesh.m_Normals.resize(vertexCount);
        UnpackDirections(
            m_Normals, m_NormalSigns, 1, mesh.m_Normals,
            [](const float* pairs, const UInt32* signs, float* out) { MakeFourNormals(pairs, signs, out); },
            [](float x, float y, const UInt32* signs, Vector3f& normal)
            { normal = RebuildDirection(x, y, signs[0] != 0); });
    }
    if (m_Tangents.m_NumItems != 0)
    {
        mesh.m_Tangents.resize(vertexCount);
        UnpackDirections(
            m_Tangents, m_TangentSigns, 2, mesh.m_Tangents,
            [](const float* pairs, const UInt32* signs, float* out) { MakeFourTangents(pairs, signs, out); },
            [](float x, float y, const UInt32* signs, Vector4f& tangent)
            { tangent = Vector4f(RebuildDirection(x, y, signs[0] != 0), signs[1] != 0 ? 1.0f : -1.0f); });
    }
    return true;
}
