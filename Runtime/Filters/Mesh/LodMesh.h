#pragma once
// The geometry asset: vertex channels, an index buffer shared by its
// sub-meshes, skin, bind poses, bounds and the triangles used for collision.
// Stored plainly or, flagged for compression, as a CompressedMesh; older
// layouts are converted by the tolerant reader.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/MeshElements.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

struct LOD;
struct Tangent;

class Mesh : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Mesh, NamedObject, 43)
    MIVRA_DECLARE_SERIALIZE()

    static constexpr int kCurrentVersion = 5;
    static constexpr size_t kMaxVertexCount = 65535;

    // Flags of SetIndices, ORed.
    enum IndexFlags
    {
        kIndicesAre16Bit = 1,
        kIndicesAreStrip = 2,
        kRebuildCollisionTriangles = 4,
        kIndicesWrittenByCaller = 8,
        kKeepVertexRangeAndBounds = 16,
    };

    Mesh(BaseAllocator* allocator, ObjectCreationMode mode);

    static const char* GetTypeString() { return kClassName; }

    size_t GetVertexCount() const { return m_Vertices.size(); }
    size_t GetIndexSize() const { return m_Use16BitIndices ? 2 : 4; }
    size_t GetIndexCount() const { return m_IndexBuffer.size() / GetIndexSize(); }
    size_t GetSubMeshCount() const { return m_SubMeshes.size(); }
    const SubMesh& GetSubMesh(size_t index) const { return m_SubMeshes[index]; }
    // The index at a position of the index buffer, at the buffer's index size.
    UInt32 GetIndex(size_t position) const;

    // Positions in the index buffer of a sub-mesh's indices, cut to the
    // buffer (stored sub-meshes may reach past it).
    struct IndexRange
    {
        size_t first;
        size_t count;
    };
    IndexRange GetSubMeshIndices(size_t subMesh) const;
    // Strip positions from first whose three indices all differ.
    UInt32 CountStripTriangles(size_t first, size_t count) const;

    // Checks and errors as reported to scripts; false changes nothing.
    bool SetIndices(const void* indices, size_t count, size_t subMesh, int flags);
    void SetSubMeshCount(size_t count);
    // The sub-mesh's triangles as a list; strips keep their winding.
    void AppendTriangles(std::vector<UInt32>& out, size_t subMesh) const;
    void GetTriangles(std::vector<UInt32>& out, size_t subMesh) const;

    // Bounds of all vertices, then of every sub-mesh; no mark.
    void ComputeBounds();
    void RecalculateBounds();
    void RecalculateSubMeshBounds(size_t subMesh);
    void RecalculateSubMeshVertexRange(size_t subMesh);

    // Empties geometry, keeping bind poses, bounds and the cached skins.
    void Clear();
    void SetChannelsDirty(bool vertices, bool indices);
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }

    // The serialized state; the operations above keep it consistent.
    UInt8 m_MeshCompression = 0;
    SInt32 m_Use16BitIndices = 1;
    SInt32 m_MeshUsageFlags = 0;
    std::vector<UInt8> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<Vector3f> m_Vertices;
    std::vector<BoneInfluence> m_Skin;
    std::vector<Vector2f> m_UV;
    std::vector<Vector2f> m_UV1;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<Vector3f> m_Normals;
    std::vector<Vector4f> m_Tangents;
    AABB m_LocalAABB = AABB(Vector3f::zero, Vector3f::zero);
    SInt32 m_CollisionVertexCount = 0;
    std::vector<UInt32> m_CollisionTriangles;

private:
    void ByteSwapIndices();
    void SetNormalsAndTangentsFromTangentSpace(const std::vector<Tangent>& tangentSpace);
    void SetIndicesFromLODData(const std::vector<LOD>& lodData);

    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
};
