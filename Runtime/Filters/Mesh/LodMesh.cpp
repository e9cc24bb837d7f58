/*
 * Edits and queries a mesh made of channels with one element per vertex, one byte buffer of
 * indices and the sub-meshes that divide it. Setters that check their input do so before they
 * change anything; SetChannelsDirty and NotifyBoundsChanged then mark the mesh and message its
 * users. Triangle queries go through GetSubMeshIndices, which clips a sub-mesh to the buffer, and
 * unroll strips into lists, from which collision data and normals are built. Bulk writers call
 * BeginChannelWrite, fill the channels and close with EndChannelWrite. Vertices come before
 * indices, because SetIndices checks indices against the current vertex count.
 */
#include "Runtime/Filters/Mesh/LodMesh.h"

#include "Runtime/Allocator/KeptVectors.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/Stripifier.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryStream.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

MIVRA_IMPLEMENT_OBJECT_CLASS(Mesh, kConcreteClass)

namespace
{
// Channel storage of this element type that meshes gone left behind.
template <class T> KeptVectors<T>& KeptChannels(const std::vector<T>&)
{
    return KeptVectors<T>::Shared();
}
} // namespace

Mesh::Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    // Starts with one empty sub-mesh, so SetIndices can fill sub-mesh 0 without a SetSubMeshCount
    // call before it.
    m_SubMeshes.push_back(SubMesh());
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    // The list is a ring closed by its head: when empty, head.next is the head itself and nothing
    // is sent. A receiver may unlink itself, but must not remove the node after it, which is
    // already held in next.
    IntrusiveListNode& head = m_ObjectUsers.Head();
    for (IntrusiveListNode* node = head.next; node != &head;)
    {
        // Taken first: the receiver may unlink itself.
        IntrusiveListNode* next = node->next;
        SendMessageToObject(*static_cast<ListNode<Object>*>(node)->GetData(), message);
        node = next;
    }
}

// Mode 0 tells the users that the mesh is deleted, any other value that it changed. A user may
// unlink itself during the call.
void Mesh::NotifyIntermediateRenderers(int mode)
{
    IntrusiveListNode& head = m_IntermediateUsers.Head();
    for (IntrusiveListNode* node = head.next; node != &head;)
    {
        IntrusiveListNode* next = node->next;
        IntermediateMeshUser* user = static_cast<ListNode<IntermediateMeshUser>*>(node)->GetData();
        if (mode == 0)
            user->OnMeshDeleted();
        else
            user->OnMeshChanged();
        node = next;
    }
}

void Mesh::NotifyBoundsChanged()
{
    SetDirty();
    NotifyObjectUsers(kDidModifyMeshBounds);
    NotifyIntermediateRenderers(1);
}

// Keeps the rule that a channel is either empty or as long as the vertices. No data empties it, a
// wrong count leaves it as it was and a matching count replaces it; the result tells the caller
// which of these happened.
template <class T>
Mesh::ChannelChange Mesh::AssignChannel(std::vector<T>& channel, const T* data, size_t count,
                                        const char* name)
{
    if (count == 0 || data == nullptr)
    {
        channel.clear();
        return kChannelEmptied;
    }
    if (count != GetVertexCount())
    {
        ErrorString(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as "
                                 "the Mesh.vertices array.",
                                 name));
        return kChannelRefused;
    }
    channel.assign(data, data + count);
    return kChannelReplaced;
}

template <class T>
bool Mesh::SetVertexChannel(std::vector<T>& channel, const T* data, size_t count, const char* name)
{
    const ChannelChange change = AssignChannel(channel, data, count, name);
    if (change == kChannelReplaced)
        SetChannelsDirty(true, false);
    return change != kChannelRefused;
}

bool Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    const size_t oldCount = GetVertexCount();
    const bool countChanged = count != oldCount;
    if (countChanged)
    {
        if (count > kMaxVertexCount)
        {
            ErrorString("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
            return false;
        }
        // Runs for growing and shrinking alike, and before the first channel is touched, so a
        // refusal leaves the mesh unchanged. With a new count of 10, index 9 still passes and
        // index 10 is refused.
        for (size_t i = 0, n = GetIndexCount(); i < n; ++i)
        {
            if (GetIndex(i) >= count)
            {
                ErrorString(
                    "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                    "referenced by the triangles array.");
                return false;
            }
        }
        // Grown channels repeat their last element; texture coordinates
        // grow with zeros and colours with opaque white.
        auto resizeRepeating = [count](auto& channel)
        {
            // An empty channel stays empty, since it means the mesh lacks that data; back() also
            // needs an element to exist.
            if (!channel.empty())
                channel.resize(count, channel.back());
        };
        auto resizeWith = [count](auto& channel, const auto& value)
        {
            if (!channel.empty())
                channel.resize(count, value);
        };
        resizeWith(m_UV, Vector2f(0, 0));
        resizeWith(m_UV1, Vector2f(0, 0));
        resizeWith(m_Colors, ColorRGBA32(255, 255, 255, 255));
        resizeRepeating(m_Skin);
        resizeRepeating(m_Tangents);
        resizeRepeating(m_Normals);
    }
    m_Vertices.assign(positions, positions + count);
    MarkCookedMeshStale();
    // Only the first positions put into an empty mesh set the bounds here. Later position changes
    // keep the old bounds until RecalculateBounds or another bounds update runs.
    if (countChanged && oldCount == 0)
    {
        ComputeBounds();
        NotifyBoundsChanged();
    }
    m_IndicesDirty |= countChanged;
    SetChannelsDirty(true, false);
    return true;
}

bool Mesh::SetUV(const Vector2f* uv, size_t count)
{
    return SetVertexChannel(m_UV, uv, count, "uv");
}

bool Mesh::SetUV1(const Vector2f* uv, size_t count)
{
    return SetVertexChannel(m_UV1, uv, count, "uv1");
}

bool Mesh::SetColorsRGBA32(const ColorRGBA32* colors, size_t count)
{
    return SetVertexChannel(m_Colors, colors, count, "colors");
}

bool Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    std::vector<ColorRGBA32> packed;
    for (size_t i = 0; colors != nullptr && i < count; ++i)
        packed.emplace_back(colors[i]);
    return SetColorsRGBA32(packed.data(), packed.size());
}

bool Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    return SetVertexChannel(m_Normals, normals, count, "normals");
}

bool Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    return SetVertexChannel(m_Tangents, tangents, count, "tangents");
}

bool Mesh::SetBoneWeights(const BoneInfluence* weights, size_t count)
{
    const ChannelChange change = AssignChannel(m_Skin, weights, count, "boneWeights");
    if (change == kChannelReplaced)
    {
        // Both caches are derived from m_Skin. Once emptied, each is rebuilt by the next
        // GetReducedBoneInfluences call that needs it.
        m_CachedSkin2.clear();
        m_CachedSkin1.clear();
        SetChannelsDirty(false, false);
    }
    return change != kChannelRefused;
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, size_t count)
{
    m_BindPose.assign(poses, poses + count);
    SetDirty();
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::SetSubMeshLocalAABB(size_t subMesh, const AABB& bounds)
{
    m_SubMeshes[subMesh].localAABB = bounds;
    NotifyBoundsChanged();
}

UInt32 Mesh::GetIndex(size_t position) const
{
    if (m_Use16BitIndices)
    {
        // The buffer holds bytes, so memcpy assembles the index without needing an aligned
        // address. The position counts indices from the start of the whole buffer, not of a
        // sub-mesh.
        UInt16 index;
        std::memcpy(&index, &m_IndexBuffer[position * 2], 2);
        return index;
    }
    UInt32 index;
    std::memcpy(&index, &m_IndexBuffer[position * 4], 4);
    return index;
}

namespace
{
UInt32 ReadSourceIndex(const void* indices, size_t i, bool is16Bit)
{
    return is16Bit ? static_cast<const UInt16*>(indices)[i] : static_cast<const UInt32*>(indices)[i];
}
} // namespace

UInt32 Mesh::CountStripTriangles(size_t first, size_t count) const
{
    // Each window of three neighbouring indices is a triangle unless two of them are equal. Of the
    // three windows in 0 1 2 2 3 only the first counts, which gives 1. Comparing i + 2 with the
    // end also covers counts below 3 without wrapping.
    UInt32 triangles = 0;
    for (size_t i = first; i + 2 < first + count; ++i)
    {
        const UInt32 a = GetIndex(i), b = GetIndex(i + 1), c = GetIndex(i + 2);
        if (a != b && b != c && a != c)
            ++triangles;
    }
    return triangles;
}

// Replaces the indices of one sub-mesh and moves those behind it. Every refusal comes before the
// first change, so false leaves the mesh as it was. The source must not point into m_IndexBuffer,
// whose contents may move while it is resized.
bool Mesh::SetIndices(const void* indices, size_t count, size_t subMesh, int flags)
{
    const bool callerWrites = (flags & kIndicesWrittenByCaller) != 0;
    const bool sourceIs16Bit = (flags & kIndicesAre16Bit) != 0;
    if (count > 0 && indices == nullptr && !callerWrites)
    {
        ErrorString("failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorString("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if ((flags & kIndicesAreStrip) == 0 && count % 3 != 0)
    {
        ErrorString(
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    if (!callerWrites)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (ReadSourceIndex(indices, i, sourceIs16Bit) >= GetVertexCount())
            {
                ErrorString("Failed setting triangles. Some indices are referencing out of bounds vertices.");
                return false;
            }
        }
    }

    const size_t indexSize = GetIndexSize();
    SubMesh& target = m_SubMeshes[subMesh];
    const size_t oldBytes = indexSize * target.indexCount;
    // Only a stored sub-mesh can reach past the buffer; editing it would write outside.
    if (static_cast<size_t>(target.firstByte) + oldBytes > m_IndexBuffer.size())
    {
        ErrorString("Failed setting triangles. The submesh lies outside the index buffer.");
        return false;
    }
    // Growth opens room behind the old range, and shrinking cuts from its front. Which end is cut
    // does not matter, since the whole range is written anew, either below or by the caller.
    const size_t newBytes = indexSize * count;
    // Bytes the caller writes need no zeroes first: an emptied buffer takes
    // kept storage as it is.
    if (newBytes > oldBytes && !(callerWrites && m_IndexBuffer.empty() &&
                                 KeptChannels(m_IndexBuffer).Reuse(m_IndexBuffer, newBytes)))
        m_IndexBuffer.insert(m_IndexBuffer.begin() + target.firstByte + oldBytes, newBytes - oldBytes, 0);
    else if (newBytes < oldBytes)
        m_IndexBuffer.erase(m_IndexBuffer.begin() + target.firstByte,
                            m_IndexBuffer.begin() + target.firstByte + (oldBytes - newBytes));
    target.indexCount = static_cast<UInt32>(count);
    target.isTriStrip = static_cast<UInt32>(flags & kIndicesAreStrip);
    // Sub-meshes lie back to back, so each start follows from the one before. With 16-bit indices,
    // growing sub-mesh 0 from 3 to 6 indices moves sub-mesh 1 from byte 6 to byte 12.
    for (size_t i = subMesh + 1; i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte =
            m_SubMeshes[i - 1].firstByte + static_cast<UInt32>(indexSize * m_SubMeshes[i - 1].indexCount);

    const size_t first = target.firstByte / indexSize;
    if (!callerWrites)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const UInt32 index = ReadSourceIndex(indices, i, sourceIs16Bit);
            UInt8* at = &m_IndexBuffer[target.firstByte + i * indexSize];
            if (indexSize == 2)
            {
                // Loses nothing while the mesh has at most 65536 vertices, as the index was
                // checked against the vertex count above.
                const UInt16 narrow = static_cast<UInt16>(index);
                std::memcpy(at, &narrow, 2);
            }
            else
                std::memcpy(at, &index, 4);
        }
    }
    target.triangleCount =
        target.isTriStrip != 0 ? CountStripTriangles(first, count) : static_cast<UInt32>(count / 3);

    if (flags & kKeepVertexRangeAndBounds)
    {
        // The cheap path: takes all vertices and the whole mesh's box instead of scanning the
        // indices, and sends no bounds message.
        target.firstVertex = 0;
        target.vertexCount = static_cast<UInt32>(GetVertexCount());
        target.localAABB = m_LocalAABB;
    }
    else
    {
        RecalculateSubMeshVertexRange(subMesh);
        RecalculateSubMeshBounds(subMesh);
        NotifyBoundsChanged();
    }
    if (flags & kRebuildCollisionTriangles)
        RebuildCollisionTriangles();
    SetChannelsDirty(false, true);
    return true;
}

bool Mesh::SetIndicesUInt16(const UInt16* indices, size_t count, size_t subMesh, bool isStrip)
{
    return SetIndices(indices, count, subMesh,
                      kIndicesAre16Bit | kRebuildCollisionTriangles | (isStrip ? kIndicesAreStrip : 0));
}

bool Mesh::SetIndicesUInt32(const UInt32* indices, size_t count, size_t subMesh, bool isStrip)
{
    return SetIndices(indices, count, subMesh, kRebuildCollisionTriangles | (isStrip ? kIndicesAreStrip : 0));
}

void Mesh::SetSubMeshCount(size_t count)
{
    // Without sub-meshes SetIndices refuses every call until the count is raised again.
    if (count == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
        return;
    }
    if (count < m_SubMeshes.size())
    {
        // Dropped sub-meshes take their indices with them. This needs the sub-meshes to lie in the
        // buffer in their own order, so that everything from this byte on belongs to the dropped
        // ones.
        m_IndexBuffer.resize(m_SubMeshes[count].firstByte);
        m_SubMeshes.resize(count);
        return;
    }
    // Added sub-meshes are empty and start at the buffer's end, where SetIndices can later insert
    // their indices.
    SubMesh added;
    added.firstByte = static_cast<UInt32>(m_IndexBuffer.size());
    m_SubMeshes.resize(count, added);
}

Mesh::IndexRange Mesh::GetSubMeshIndices(size_t subMesh) const
{
    // Stored sub-meshes may reach past the buffer: only what lies inside counts.
    const SubMesh& sub = m_SubMeshes[subMesh];
    // Index sizes are 2 or 4: shifts instead of divisions (batching asks per draw).
    const int shift = m_Use16BitIndices ? 1 : 2;
    // A 12-byte buffer of 16-bit indices holds 6, so a sub-mesh at byte 8 that claims 5 indices
    // yields first 4 and count 2. Limiting first to total keeps the subtraction below from
    // wrapping around.
    const size_t total = m_IndexBuffer.size() >> shift;
    const size_t first = std::min<size_t>(sub.firstByte >> shift, total);
    return {first, std::min<size_t>(sub.indexCount, total - first)};
}

// Adds to the list without clearing it, which lets GetAllTriangles join the sub-meshes into one
// list.
void Mesh::AppendTriangles(std::vector<UInt32>& out, size_t subMesh) const
{
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorString("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& sub = m_SubMeshes[subMesh];
    const auto [first, count] = GetSubMeshIndices(subMesh);
    if (sub.isTriStrip == 0)
    {
        if (count == 0)
            return;
        const size_t start = out.size();
        out.resize(start + count);
        if (!m_Use16BitIndices)
        {
            std::memcpy(&out[start], &m_IndexBuffer[first * 4], count * 4);
            return;
        }
        const UInt8* bytes = &m_IndexBuffer[first * 2];
        for (size_t i = 0; i < count; ++i)
        {
            UInt16 index;
            std::memcpy(&index, bytes + i * 2, 2);
            out[start + i] = index;
        }
        return;
    }
    // Every second triangle of a strip has reversed winding, so its first two indices are swapped:
    // 0 1 2 3 gives (0, 1, 2) and (2, 1, 3). Parity follows the position in the strip, so skipped
    // windows count too.
    for (size_t i = 0; i + 2 < count; ++i)
    {
        const UInt32 a = GetIndex(first + i), b = GetIndex(first + i + 1), c = GetIndex(first + i + 2);
        if (a == b || b == c || a == c)
            continue;
        if (i % 2 == 0)
            out.insert(out.end(), {a, b, c});
        else
            out.insert(out.end(), {b, a, c});
    }
}

void Mesh::GetTriangles(std::vector<UInt32>& out, size_t subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

void Mesh::GetAllTriangles(std::vector<UInt32>& out) const
{
    out.clear();
    for (size_t i = 0; i < m_SubMeshes.size(); ++i)
        AppendTriangles(out, i);
}

void Mesh::GetTriangleStrip(std::vector<UInt32>& out, size_t subMesh) const
{
    out.clear();
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorString("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    if (m_SubMeshes[subMesh].isTriStrip == 0)
        return;
    const auto [first, count] = GetSubMeshIndices(subMesh);
    for (size_t i = 0; i < count; ++i)
        out.push_back(GetIndex(first + i));
}

bool Mesh::GetTriangle(size_t n, UInt32 out[3]) const
{
    // The number n counts across all sub-meshes, with strips unrolled and their repeats left out.
    // The full list is built on each call, so a loop over many triangles is better served by one
    // GetAllTriangles.
    std::vector<UInt32> triangles;
    GetAllTriangles(triangles);
    if (triangles.size() / 3 <= n)
        return false;
    std::copy_n(&triangles[n * 3], 3, out);
    return true;
}

void Mesh::RebuildCollisionTriangles()
{
    GetAllTriangles(m_CollisionTriangles);
    const auto largest = std::max_element(m_CollisionTriangles.begin(), m_CollisionTriangles.end());
    // Reaches up to the highest index used instead of counting distinct vertices: a largest index
    // of 41 gives 42.
    m_CollisionVertexCount = largest != m_CollisionTriangles.end() ? static_cast<SInt32>(*largest) + 1 : 0;
    MarkCookedMeshStale();
}

namespace
{
class BoundsBuilder
{
public:
    void Add(const Vector3f& p)
    {
        m_Min = Vector3f(std::min(m_Min.x, p.x), std::min(m_Min.y, p.y), std::min(m_Min.z, p.z));
        m_Max = Vector3f(std::max(m_Max.x, p.x), std::max(m_Max.y, p.y), std::max(m_Max.z, p.z));
        m_Empty = false;
    }
    AABB Get() const
    {
        // Without points the limits are still infinite and their sum would be NaN, hence the zero
        // box.
        if (m_Empty)
            return AABB(Vector3f::zero, Vector3f::zero);
        // The box is given as centre and half size: x from 1 to 5 becomes centre 3 and extent 2.
        return AABB((m_Max + m_Min) * 0.5f, (m_Max - m_Min) * 0.5f);
    }

private:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Vector3f m_Min = Vector3f(kInfinity, kInfinity, kInfinity);
    Vector3f m_Max = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    bool m_Empty = true;
};
} // namespace

// The mesh's box covers every vertex, used or not, while a sub-mesh's box covers only the vertices
// its indices name. No message is sent, so callers follow with NotifyBoundsChanged.
void Mesh::ComputeBounds()
{
    BoundsBuilder bounds;
    for (const Vector3f& p : m_Vertices)
        bounds.Add(p);
    m_LocalAABB = bounds.Get();
    for (size_t i = 0; i < m_SubMeshes.size(); ++i)
        RecalculateSubMeshBounds(i);
}

void Mesh::RecalculateBounds()
{
    ComputeBounds();
    NotifyBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(size_t subMesh)
{
    const auto [first, count] = GetSubMeshIndices(subMesh);
    BoundsBuilder bounds;
    for (size_t i = 0; i < count; ++i)
    {
        const UInt32 index = GetIndex(first + i);
        // Stored indices may lie beyond the vertices; those are left out of the box.
        if (index < m_Vertices.size())
            bounds.Add(m_Vertices[index]);
    }
    m_SubMeshes[subMesh].localAABB = bounds.Get();
}

void Mesh::RecalculateSubMeshVertexRange(size_t subMesh)
{
    const auto [first, count] = GetSubMeshIndices(subMesh);
    UInt32 lowest = std::numeric_limits<UInt32>::max(), highest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        lowest = std::min(lowest, GetIndex(first + i));
        highest = std::max(highest, GetIndex(first + i));
    }
    SubMesh& sub = m_SubMeshes[subMesh];
    // Indices 4, 9 and 6 give firstVertex 4 and vertexCount 6, unused vertices between them
    // included. Without indices the starting limits mean nothing, so both fields are 0.
    sub.firstVertex = count != 0 ? lowest : 0;
    sub.vertexCount = count != 0 ? highest - lowest + 1 : 0;
}

void Mesh::Clear()
{
    BeginChannelWrite(0, 0);
    SetChannelsDirty(true, true);
}

// Opens a bulk write: channels named in the mask get count elements, the others none, and one
// empty sub-mesh remains. The writer must fill every element it means to keep. Nothing is
// announced here; that is left to EndChannelWrite or, for an emptied mesh, to Clear.
void Mesh::BeginChannelWrite(UInt32 channels, size_t count)
{
    m_SubMeshes.assign(1, SubMesh());
    KeptChannels(m_IndexBuffer).Keep(m_IndexBuffer);
    m_Use16BitIndices = 1;
    // Only growth writes: a channel already long enough keeps its values,
    // and one too short takes storage a mesh gone left behind if it fits.
    const auto size = [&](auto& channel, UInt32 bit)
    {
        const size_t n = (channels & bit) != 0 ? count : 0;
        KeptChannels(channel).Reuse(channel, n);
        channel.resize(n);
    };
    size(m_Vertices, kMeshChannelVertex);
    size(m_Normals, kMeshChannelNormal);
    size(m_Colors, kMeshChannelColor);
    size(m_UV, kMeshChannelUV);
    size(m_UV1, kMeshChannelUV1);
    size(m_Tangents, kMeshChannelTangent);
    m_Skin.clear();
    m_CollisionTriangles.clear();
    m_CollisionVertexCount = 0;
    MarkCookedMeshStale();
}

void Mesh::KeepChannelStorage()
{
    const auto keep = [](auto& channel) { KeptChannels(channel).Keep(channel); };
    keep(m_Vertices);
    keep(m_Normals);
    keep(m_Colors);
    keep(m_UV);
    keep(m_UV1);
    keep(m_Tangents);
    keep(m_IndexBuffer);
}

void Mesh::EndChannelWrite(size_t count, const AABB& bounds)
{
    // The count may be lower than the one given to BeginChannelWrite: 120 made and 100 written
    // leaves 100. Taking the minimum keeps a channel that was not requested empty instead of
    // growing it.
    const auto cut = [count](auto& channel) { channel.resize(std::min(channel.size(), count)); };
    cut(m_Vertices);
    cut(m_Normals);
    cut(m_Colors);
    cut(m_UV);
    cut(m_UV1);
    cut(m_Tangents);
    m_LocalAABB = bounds;
    SetChannelsDirty(true, true);
    NotifyBoundsChanged();
}

void Mesh::SetChannelsDirty(bool vertices, bool indices)
{
    SetDirty();
    // The flags are only added to, so marking one kind does not drop a pending mark of the other.
    m_VerticesDirty |= vertices;
    m_IndicesDirty |= indices;
    NotifyObjectUsers(kDidModifyMesh);
}

// Every index must be below vertexCount, and normals needs room for vertexCount elements.
void CalculateNormals(const Vector3f* positions, const UInt32* indices, size_t vertexCount,
                      size_t triangleCount, Vector3f* normals)
{
    std::fill_n(normals, vertexCount, Vector3f::zero);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const UInt32 i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
        const Vector3f& p0 = positions[i0];
        // Left at its full length, which is twice the triangle's area, so larger triangles weigh
        // more in the sum and one without area adds nothing.
        const Vector3f faceNormal = Cross(positions[i1] - p0, positions[i2] - p0);
        normals[i0] += faceNormal;
        normals[i1] += faceNormal;
        normals[i2] += faceNormal;
    }
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const float squared = SqrMagnitude(normals[v]);
        // Vertices in no triangle, or whose face normals cancel out, keep a zero normal instead of
        // being divided by zero.
        if (squared != 0.0f)
            normals[v] = normals[v] * (1.0f / std::sqrt(squared));
    }
}

void Mesh::RecalculateNormals()
{
    m_Normals.resize(GetVertexCount(), Vector3f::zero);
    if (!m_Vertices.empty())
    {
        std::vector<UInt32> triangles;
        GetAllTriangles(triangles);
        CalculateNormals(m_Vertices.data(), triangles.data(), m_Vertices.size(), triangles.size() / 3,
                         m_Normals.data());
    }
    SetChannelsDirty(true, false);
}

void Mesh::Optimize()
{
    ComputeBounds();
    NotifyBoundsChanged();
    std::vector<UInt32> triangles, strip;
    for (size_t i = 0; i < m_SubMeshes.size(); ++i)
    {
        if (m_SubMeshes[i].isTriStrip != 0 || m_SubMeshes[i].indexCount == 0)
            continue;
        GetTriangles(triangles, i);
        // When no strip comes out, the sub-mesh stays a list. SetIndices redoes the sub-mesh's
        // range, box and triangle count, and moves the later sub-meshes, whose new offsets the
        // following rounds then use.
        if (Stripify(triangles.data(), static_cast<int>(triangles.size()), strip))
            SetIndices(strip.data(), strip.size(), i, kIndicesAreStrip | kRebuildCollisionTriangles);
    }
    SetChannelsDirty(false, true);
}

namespace
{
// Unit length, or zero for a vector too short to have a direction.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f::zero;
}
} // namespace

// The source must be another mesh: normals and tangents here are emptied before the source's are
// read.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    m_Vertices.resize(source.m_Vertices.size());
    matrix.TransformPoints(source.m_Vertices.data(), m_Vertices.data(), m_Vertices.size());
    // The inverse transpose keeps normals perpendicular to their surface under uneven scale: with
    // x doubled, (1, 1, 0) becomes (0.5, 1, 0) before it is brought to unit length.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    m_Normals.clear();
    for (const Vector3f& n : source.m_Normals)
        m_Normals.push_back(NormalizeOrZero(normalMatrix.MultiplyVector3(n)));
    m_Tangents.clear();
    for (const Vector4f& t : source.m_Tangents)
    {
        const Vector3f direction = NormalizeOrZero(normalMatrix.MultiplyVector3(Vector3f(t.x, t.y, t.z)));
        m_Tangents.emplace_back(direction.x, direction.y, direction.z, t.w);
    }
    m_Use16BitIndices = source.m_Use16BitIndices;
    m_IndexBuffer = source.m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    m_Skin = source.m_Skin;
    m_UV = source.m_UV;
    m_UV1 = source.m_UV1;
    m_Colors = source.m_Colors;
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionVertexCount = source.m_CollisionVertexCount;
    m_CollisionTriangles = source.m_CollisionTriangles;
    MarkCookedMeshStale();
    SetChannelsDirty(true, true);
}

// The element type follows bonesPerVertex: BoneInfluence for 4, BoneInfluence2 for 2 and a bare
// bone index for any other value. The memory belongs to the mesh, so the pointer lasts only until
// the skin or its cache changes.
const void* Mesh::GetReducedBoneInfluences(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return m_Skin.data();
    if (bonesPerVertex == 2)
    {
        if (m_CachedSkin2.empty())
        {
            m_CachedSkin2.resize(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& in = m_Skin[i];
                BoneInfluence2& out = m_CachedSkin2[i];
                // The two weights are scaled to sum to 1 again after the others are dropped: 0.5
                // and 0.3 become 0.625 and 0.375.
                const float sum = in.weight[0] + in.weight[1];
                // Without weight on the first two bones the first one takes all.
                out.weight[0] = sum != 0.0f ? in.weight[0] * (1.0f / sum) : 1.0f;
                out.weight[1] = sum != 0.0f ? in.weight[1] * (1.0f / sum) : 0.0f;
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return m_CachedSkin2.data();
    }
    if (m_CachedSkin1.empty())
    {
        m_CachedSkin1.resize(m_Skin.size());
        for (size_t i = 0; i < m_Skin.size(); ++i)
            m_CachedSkin1[i] = m_Skin[i].boneIndex[0];
    }
    return m_CachedSkin1.data();
}
