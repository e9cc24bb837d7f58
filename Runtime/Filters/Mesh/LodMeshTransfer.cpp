// The stored form of a mesh (version 5) in every transfer kind, and the
// tolerant reader's conversions of the older layouts: tangent-space records
// (versions 1, 2), level-of-detail indices (1), no compression field (up to
// 3) and sub-mesh ranges that need recomputing (up to 4).
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/LegacyMeshRecords.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

#include <cstring>
#include <type_traits>

// One body serves reading and writing, so the order of the transfers is the stored layout and
// moving one changes the format. Older records fall through the same sequence: members they lack
// are skipped or defaulted first, and the tolerant reader converts afterwards. A version 1 record
// goes through the tangent-space, level-of-detail and sub-mesh range steps; a version 4 record
// only through the last.
template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    constexpr bool kIsTolerantRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    Super::Transfer(transfer);
    transfer.SetVersion(kCurrentVersion);
    transfer.TransferWithTypeString(m_Use16BitIndices, "m_Use16BitIndices", "int", kHideInEditorMask);
    transfer.Transfer(m_SubMeshes, "m_SubMeshes", kHideInEditorMask);
    if (transfer.IsVersionAtMost(3))
        m_MeshCompression = 0;
    else
        transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    transfer.Align();

    // A compressed mesh stores its channels only in m_CompressedMesh: the
    // plain arrays are visited on empty stand-ins. Bind poses are always plain.
    const bool compressed = m_MeshCompression != 0;
    std::vector<UInt8> noIndices;
    std::vector<Vector3f> noVertices, noNormals;
    std::vector<BoneInfluence> noSkin;
    std::vector<Vector2f> noUV, noUV1;
    std::vector<Vector4f> noTangents;
    transfer.Transfer(compressed ? noIndices : m_IndexBuffer, "m_IndexBuffer", kHideInEditorMask);
    transfer.Align();
    // The index buffer is transferred as plain bytes, so the transfer cannot swap whole indices by
    // itself. The width comes from m_Use16BitIndices, which therefore has to be read earlier. A
    // compressed mesh read nothing into m_IndexBuffer, and swapping would scramble what it held
    // before.
    if (TransferFunction::IsReading() && transfer.ConvertEndianess() && !compressed)
        ByteSwapIndices();
    transfer.Transfer(compressed ? noVertices : m_Vertices, "m_Vertices", kHideInEditorMask);
    transfer.Transfer(compressed ? noSkin : m_Skin, "m_Skin", kHideInEditorMask);
    transfer.Transfer(m_BindPose, "m_BindPose", kHideInEditorMask);
    transfer.Transfer(compressed ? noUV : m_UV, "m_UV", kHideInEditorMask);
    transfer.Transfer(compressed ? noUV1 : m_UV1, "m_UV1", kHideInEditorMask);
    transfer.Transfer(compressed ? noTangents : m_Tangents, "m_Tangents", kHideInEditorMask);
    transfer.Transfer(compressed ? noNormals : m_Normals, "m_Normals", kHideInEditorMask);
    if constexpr (kIsTolerantRead)
    {
        // Runs after m_Normals and m_Tangents were visited, since the conversion replaces both.
        if (!compressed && transfer.IsVersionAtMost(2))
        {
            std::vector<Tangent> tangentSpace;
            transfer.Transfer(tangentSpace, "m_TangentSpace");
            SetNormalsAndTangentsFromTangentSpace(tangentSpace);
        }
    }
    transfer.Align();

    // Transferred for an uncompressed mesh too, as a default record, so the layout is the same
    // either way.
    CompressedMesh compressedMesh;
    // The tolerant reader packs the current channels first, so that members
    // the stored record lacks keep them.
    if (compressed && (TransferFunction::IsWriting() || kIsTolerantRead))
        compressedMesh.Compress(*this, m_MeshCompression);
    transfer.Transfer(compressedMesh, "m_CompressedMesh", kHideInEditorMask);
    if (compressed && TransferFunction::IsReading())
        compressedMesh.Decompress(*this);

    // From here on the members are stored plain whether or not the mesh is compressed.
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorMask);
    transfer.Transfer(m_Colors, "m_Colors", kHideInEditorMask);
    transfer.Transfer(m_CollisionTriangles, "m_CollisionTriangles", kHideInEditorMask);
    transfer.TransferWithTypeString(m_CollisionVertexCount, "m_CollisionVertexCount", "int",
                                    kHideInEditorMask);
    transfer.TransferWithTypeString(m_MeshUsageFlags, "m_MeshUsageFlags", "int", kHideInEditorMask);

    if constexpr (kIsTolerantRead)
    {
        // Comes before the range step below: it rebuilds m_SubMeshes, and a version 1 record needs
        // ranges and bounds for those new entries.
        if (transfer.IsVersionAtMost(1))
        {
            std::vector<LOD> lodData;
            transfer.Transfer(lodData, "m_LODData");
            SetIndicesFromLODData(lodData);
        }
        if (transfer.IsVersionAtMost(4))
        {
            for (size_t i = 0; i < m_SubMeshes.size(); ++i)
            {
                RecalculateSubMeshVertexRange(i);
                RecalculateSubMeshBounds(i);
            }
        }
    }
}

MIVRA_IMPLEMENT_SERIALIZE(Mesh)

void Mesh::ByteSwapIndices()
{
    // Each index is copied out of the byte buffer, swapped and copied back at its own width. The
    // 16-bit value 5 stored as bytes 00 05 reads as 1280 on a little-endian machine and becomes 5
    // again.
    const size_t count = GetIndexCount();
    for (size_t i = 0; i < count; ++i)
    {
        UInt8* at = &m_IndexBuffer[i * GetIndexSize()];
        if (m_Use16BitIndices)
        {
            UInt16 index;
            std::memcpy(&index, at, 2);
            SwapEndianBytes(index);
            std::memcpy(at, &index, 2);
        }
        else
        {
            UInt32 index;
            std::memcpy(&index, at, 4);
            SwapEndianBytes(index);
            std::memcpy(at, &index, 4);
        }
    }
}

// Both channels take the length of the records, so an empty list empties them. The handedness goes
// into the tangent's w.
void Mesh::SetNormalsAndTangentsFromTangentSpace(const std::vector<Tangent>& tangentSpace)
{
    m_Normals.resize(tangentSpace.size());
    m_Tangents.resize(tangentSpace.size());
    for (size_t i = 0; i < tangentSpace.size(); ++i)
    {
        m_Normals[i] = tangentSpace[i].normal;
        m_Tangents[i] = Vector4f(tangentSpace[i].tangent, tangentSpace[i].handedness);
    }
}

void Mesh::SetIndicesFromLODData(const std::vector<LOD>& lodData)
{
    // The old faces and strips hold 16-bit indices, so the flag is set before any of them are
    // stored.
    m_Use16BitIndices = 1;
    m_IndexBuffer.clear();
    m_SubMeshes.clear();
    if (lodData.empty())
        return;
    // Only the first level is kept; the others are dropped.
    const std::vector<MeshData>& subMeshes = lodData.front().m_MeshData;
    SetSubMeshCount(subMeshes.size());
    for (size_t i = 0; i < subMeshes.size(); ++i)
    {
        const MeshData& data = subMeshes[i];
        // Faces win over strips when both are present. Faces (0,1,2) and (2,1,3) become the list
        // 0,1,2,2,1,3. With neither, the sub-mesh is set as a strip of no indices.
        if (!data.faces.empty())
        {
            std::vector<UInt16> indices;
            indices.reserve(data.faces.size() * 3);
            for (const Face& face : data.faces)
                indices.insert(indices.end(), {face.v1, face.v2, face.v3});
            SetIndices(indices.data(), indices.size(), i, kIndicesAre16Bit);
        }
        else
            SetIndices(data.strips.data(), data.strips.size(), i, kIndicesAre16Bit | kIndicesAreStrip);
    }
}
