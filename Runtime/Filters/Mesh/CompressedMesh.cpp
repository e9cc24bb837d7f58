#include "Runtime/Filters/Mesh/CompressedMesh.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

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

// The indices at the mesh's index size into bytes; gives the largest.
UInt32 UnpackIndices(const PackedBitVector& triangles, size_t indexSize, std::vector<UInt8>& bytes)
{
    bytes.resize(triangles.m_NumItems * indexSize);
    UInt8* out = bytes.data();
    UInt32 largest = 0;
    const auto unpack = [&](auto narrow)
    {
        ForEachPackedItem(triangles.m_Data, 0, triangles.m_BitSize, triangles.m_NumItems,
                          [&largest, out](size_t i, UInt32 index)
                          {
                              largest = std::max(largest, index);
                              const decltype(narrow) value = static_cast<decltype(narrow)>(index);
                              std::memcpy(out + i * sizeof(value), &value, sizeof(value));
                          });
    };
    if (indexSize == 2)
        unpack(UInt16());
    else
        unpack(UInt32());
    return largest;
}

// x and y of each direction are unpacked behind where the records' floats
// start, then each record is rebuilt front to back from its pair (record i
// ends before pair i + 1 begins) and its sign values, `signsPerRecord` each.
template <class T, class Finish>
void UnpackDirections(const PackedFloatVector& packedXY, const PackedBitVector& packedSigns,
                      size_t signsPerRecord, std::vector<T>& out, Finish finish)
{
    constexpr size_t kFloatsPerRecord = sizeof(T) / sizeof(float);
    float* const pairs = FloatsOf(out) + (kFloatsPerRecord - 2) * out.size();
    packedXY.UnpackFloats(pairs, 0, 2 * out.size());
    PackedBitReader signs(packedSigns.m_Data, 0, packedSigns.m_BitSize);
    bool recordSigns[2] = {};
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float x = pairs[2 * i], y = pairs[2 * i + 1];
        for (size_t k = 0; k < signsPerRecord; ++k)
            recordSigns[k] = signs.Next() != 0;
        finish(x, y, recordSigns, out[i]);
    }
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

// Every record of skin is written: slots the weights leave are zero.
bool UnpackSkin(const PackedBitVector& packedWeights, const PackedBitVector& packedBones,
                std::vector<BoneInfluence>& skin)
{
    PackedBitReader weights(packedWeights.m_Data, 0, packedWeights.m_BitSize);
    PackedBitReader bones(packedBones.m_Data, 0, packedBones.m_BitSize);
    UInt32 bonesLeft = packedBones.m_NumItems;
    const auto nextBone = [&] { return --bonesLeft, static_cast<SInt32>(bones.Next()); };
    size_t vertex = 0;
    int slot = 0;
    UInt32 sum = 0;
    for (UInt32 i = 0; i < packedWeights.m_NumItems; ++i)
    {
        if (vertex >= skin.size() || bonesLeft == 0)
            return false;
        const UInt32 q = weights.Next();
        BoneInfluence& influence = skin[vertex];
        influence.weight[slot] = WeightOf(q);
        influence.boneIndex[slot] = nextBone();
        sum += q;
        if (sum <= 30 && slot == 2)
        {
            if (bonesLeft == 0)
                return false;
            influence.weight[3] = WeightOf(31 - sum);
            influence.boneIndex[3] = nextBone();
            slot = 3;
        }
        else if (sum <= 30)
        {
            ++slot;
            continue;
        }
        for (int k = slot + 1; k < 4; ++k)
        {
            influence.weight[k] = 0.0f;
            influence.boneIndex[k] = 0;
        }
        ++vertex;
        slot = 0;
        sum = 0;
    }
    if (slot > 0)
    {
        for (int k = slot; k < 4; ++k)
        {
            skin[vertex].weight[k] = 0.0f;
            skin[vertex].boneIndex[k] = 0;
        }
        ++vertex;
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
    if (fault == nullptr &&
        UnpackIndices(m_Triangles, mesh.GetIndexSize(), mesh.m_IndexBuffer) >= vertexCount &&
        !mesh.m_IndexBuffer.empty())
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
        UnpackDirections(m_Normals, m_NormalSigns, 1, mesh.m_Normals,
                         [](float x, float y, const bool* signs, Vector3f& normal)
                         { normal = RebuildDirection(x, y, signs[0]); });
    }
    if (m_Tangents.m_NumItems != 0)
    {
        mesh.m_Tangents.resize(vertexCount);
        UnpackDirections(m_Tangents, m_TangentSigns, 2, mesh.m_Tangents,
                         [](float x, float y, const bool* signs, Vector4f& tangent)
                         { tangent = Vector4f(RebuildDirection(x, y, signs[0]), signs[1] ? 1.0f : -1.0f); });
    }
    return true;
}
