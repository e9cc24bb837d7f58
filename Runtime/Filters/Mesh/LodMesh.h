#pragma once
// The geometry asset: vertex channels, an index buffer shared by its
// sub-meshes, skin, bind poses, bounds and the triangles used for collision.
// Stored plainly or, flagged for compression, as a CompressedMesh; older
// layouts are converted by the tolerant reader.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/MeshElements.h"
#include "Runtime/GfxDevice/VertexBufferData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <memory>
#include <vector>

struct LOD;
struct Tangent;
class KitCollisionMesh;
class MemoryStream;
class MessageIdentifier;
class VBO;

// The two-bone reduction of a vertex's skin.
struct BoneInfluence2
{
    float weight[2] = {};
    SInt32 boneIndex[2] = {};
};

// A renderer that draws a mesh for the current frame only; told when the
// mesh changes or goes away.
class IntermediateMeshUser
{
public:
    virtual void OnMeshChanged() {}
    // The mesh is being destroyed: forget it.
    virtual void OnMeshDeleted() = 0;

protected:
    ~IntermediateMeshUser() = default;
};

// Channel mask bits, one per vertex channel.
enum MeshChannelMask : UInt32
{
    kMeshChannelVertex = 1,
    kMeshChannelNormal = 2,
    kMeshChannelColor = 4,
    kMeshChannelUV = 8,
    kMeshChannelUV1 = 16,
    kMeshChannelTangent = 32,
};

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
    ~Mesh() override;

    static const char* GetTypeString() { return kClassName; }
    // Checks and repairs what was read, then uploads every channel.
    void OnAfterLoad(int mode) override;
    // Pre-cooks the collision meshes the usage flags ask for.
    void OnAfterLoadThreaded() override;
    bool HasNoTrackedReferences() const override { return true; }

    // m_MeshUsageFlags bits.
    static constexpr SInt32 kPrecookConvexMesh = 2;
    static constexpr SInt32 kPrecookTriangleMesh = 4;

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

    // Vertex channels. Each setter reports and returns false, changing
    // nothing, when the count is neither 0 (empties the channel) nor the
    // vertex count.
    bool SetVertices(const Vector3f* positions, size_t count);
    bool SetUV(const Vector2f* uv, size_t count);
    bool SetUV1(const Vector2f* uv, size_t count);
    bool SetColorsRGBA32(const ColorRGBA32* colors, size_t count);
    bool SetColors(const ColorRGBAf* colors, size_t count);
    bool SetNormals(const Vector3f* normals, size_t count);
    bool SetTangents(const Vector4f* tangents, size_t count);
    bool SetBoneWeights(const BoneInfluence* weights, size_t count);
    void SetBindPoses(const Matrix4x4f* poses, size_t count);
    void SetBounds(const AABB& bounds);
    void SetSubMeshLocalAABB(size_t subMesh, const AABB& bounds);

    // Checks and errors as reported to scripts; false changes nothing.
    bool SetIndices(const void* indices, size_t count, size_t subMesh, int flags);
    bool SetIndicesUInt16(const UInt16* indices, size_t count, size_t subMesh, bool isStrip);
    bool SetIndicesUInt32(const UInt32* indices, size_t count, size_t subMesh, bool isStrip);
    void SetSubMeshCount(size_t count);
    // The sub-mesh's triangles as a list; strips keep their winding.
    void AppendTriangles(std::vector<UInt32>& out, size_t subMesh) const;
    void GetTriangles(std::vector<UInt32>& out, size_t subMesh) const;
    void GetAllTriangles(std::vector<UInt32>& out) const;
    // A strip sub-mesh's indices as stored; empty for a list.
    void GetTriangleStrip(std::vector<UInt32>& out, size_t subMesh) const;
    // The n-th triangle of all sub-meshes; false when there are fewer.
    bool GetTriangle(size_t n, UInt32 out[3]) const;
    const UInt8* GetSubMeshIndexData(size_t subMesh) const
    {
        return m_IndexBuffer.data() + m_SubMeshes[subMesh].firstByte;
    }
    // All triangles as one list, for physics.
    void RebuildCollisionTriangles();

    // Cooks the collision data into the stream: the first collision
    // vertices moved by the matrix when the scale kind has a scale, and the
    // winding flipped when it mirrors. False, with nothing cooked, for fewer
    // than one triangle or collision data that reach past the vertices.
    bool CookCollisionMesh(bool convex, const Matrix4x4f& matrix, int scaleKind, MemoryStream& stream) const;
    std::shared_ptr<KitCollisionMesh> CreateCookedCollisionMesh(bool convex, const Matrix4x4f& matrix,
                                                                int scaleKind) const;
    // The unscaled kit meshes all unscaled colliders share, cooked on first
    // use; null when cooking fails (the next call tries again).
    std::shared_ptr<KitCollisionMesh> GetSharedConvexMesh();
    std::shared_ptr<KitCollisionMesh> GetSharedTriangleMesh();
    // Set once the collision data changed after the shared meshes were
    // cooked; colliders then cook their own.
    bool IsCookedMeshStale() const { return m_CookedMeshStale; }

    // Bounds of all vertices, then of every sub-mesh; no mark.
    void ComputeBounds();
    void RecalculateBounds();
    void RecalculateSubMeshBounds(size_t subMesh);
    void RecalculateSubMeshVertexRange(size_t subMesh);
    // Area-weighted vertex normals of all triangles.
    void RecalculateNormals();
    // Bounds, then every list sub-mesh becomes one strip where it can.
    void Optimize();
    // The source's geometry moved by the matrix (normals and tangents by
    // its inverse transpose).
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // Empties geometry, keeping bind poses, bounds and the cached skins.
    void Clear();
    // Empties geometry as Clear does, except that the channels of the mask
    // (MeshChannelMask bits) get count vertices, at most kMaxVertexCount, for
    // the caller to write in place: their values are left unspecified, and a
    // mesh written again keeps their memory. EndChannelWrite completes it.
    void BeginChannelWrite(UInt32 channels, size_t count);
    // Cuts the written channels to count vertices (no more than begun) and
    // gives the mesh the bounds the caller found for them.
    void EndChannelWrite(size_t count, const AABB& bounds);
    void SetChannelsDirty(bool vertices, bool indices);
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }

    // The skin at 4, 2 or (any other count) 1 bones per vertex; null
    // without skin.
    const void* GetReducedBoneInfluences(int bonesPerVertex);

    // Users hear OnDidModifyMesh, OnDidModifyMeshBounds and
    // OnDidModifyMeshDelete; a node may unlink itself while notified.
    void AddObjectUser(ListNode<Object>& node) { m_ObjectUsers.PushBack(node); }
    void AddIntermediateUser(ListNode<IntermediateMeshUser>& node) { m_IntermediateUsers.PushBack(node); }
    void NotifyObjectUsers(const MessageIdentifier& message);
    // 0: the mesh is deleted; 1: it changed.
    void NotifyIntermediateRenderers(int mode);

    // The vertex-buffer hand-off: the channels (mask bits) the mesh has.
    UInt32 GetAvailableChannels() const;
    // Describes the requested channels; returns those the mesh lacks. A
    // request for colours of a mesh without any gives it opaque white.
    UInt32 FillVertexBufferDesc(VertexBufferData& desc, UInt32 channels);
    // The buffer with at least the requested channels, uploading only what
    // changed since; null without indices (or without a device).
    VBO* GetVBO(UInt32 channels, UInt32& missing);
    // Uploads into another buffer; false without indices.
    bool CopyToVBO(UInt32 channels, VBO& vbo, UInt32& missing);
    UInt32 GetVBOChannels() const { return m_VBOChannels; }

    // The instance ID of the object this copy was made for, 0 otherwise.
    SInt32 m_OwnerInstanceID = 0;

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

    std::vector<BoneInfluence2> m_CachedSkin2;
    std::vector<SInt32> m_CachedSkin1;

private:
    enum ChannelChange
    {
        kChannelRefused,
        kChannelEmptied,
        kChannelReplaced,
    };
    template <class T>
    ChannelChange AssignChannel(std::vector<T>& channel, const T* data, size_t count, const char* name);
    template <class T>
    bool SetVertexChannel(std::vector<T>& channel, const T* data, size_t count, const char* name);
    void NotifyBoundsChanged();
    // Hands the large channels and the index buffer to the next mesh whose
    // channels or indices are written in place.
    void KeepChannelStorage();
    // Repairs what a stored mesh breaks of the setters' rules, reporting each.
    void ValidateLoadedData();
    void ByteSwapIndices();
    void SetNormalsAndTangentsFromTangentSpace(const std::vector<Tangent>& tangentSpace);
    void SetIndicesFromLODData(const std::vector<LOD>& lodData);
    void MarkCookedMeshStale();
    // Turns the streams cooked on the loading thread into kit meshes.
    void CompletePrecookedMeshes(int mode);
    std::shared_ptr<KitCollisionMesh> GetSharedCollisionMesh(bool convex);

    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    IntrusiveList m_ObjectUsers;
    IntrusiveList m_IntermediateUsers;
    VBO* m_VBO = nullptr;
    UInt32 m_VBOChannels = 0;
    UInt32 m_VBOMissingChannels = 0;
    std::shared_ptr<KitCollisionMesh> m_SharedConvexMesh;
    std::shared_ptr<KitCollisionMesh> m_SharedTriangleMesh;
    // Cooked on the loading thread, made into kit meshes after load.
    std::unique_ptr<MemoryStream> m_PrecookedConvexMesh;
    std::unique_ptr<MemoryStream> m_PrecookedTriangleMesh;
    bool m_CookedMeshStale = false;
};

// The owner's own copy of the mesh (the mesh itself when it already is one):
// a copy named "<name> Instance", or without a mesh a new one named after
// the owner. Reported when the world is not playing, as the copy leaks.
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner);

// Area-weighted vertex normals: the cross product of every triangle's edges
// added to its three vertices, then normalised (zero normals stay zero).
void CalculateNormals(const Vector3f* positions, const UInt32* indices, size_t vertexCount,
                      size_t triangleCount, Vector3f* normals);
