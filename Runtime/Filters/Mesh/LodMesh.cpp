#include "Runtime/Filters/Mesh/LodMesh.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <limits>

MIVRA_IMPLEMENT_OBJECT_CLASS(Mesh, kConcreteClass)

Mesh::Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    m_SubMeshes.push_back(SubMesh());
}

UInt32 Mesh::GetIndex(size_t position) const
{
    if (m_Use16BitIndices)
    {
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
    UInt32 triangles = 0;
    for (size_t i = first; i + 2 < first + count; ++i)
    {
        const UInt32 a = GetIndex(i), b = GetIndex(i + 1), c = GetIndex(i + 2);
        if (a != b && b != c && a != c)
            ++triangles;
    }
    return triangles;
}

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
    const size_t newBytes = indexSize * count;
    if (newBytes > oldBytes)
        m_IndexBuffer.insert(m_IndexBuffer.begin() + target.firstByte + oldBytes, newBytes - oldBytes, 0);
    else
        m_IndexBuffer.erase(m_IndexBuffer.begin() + target.firstByte,
                            m_IndexBuffer.begin() + target.firstByte + (oldBytes - newBytes));
    target.indexCount = static_cast<UInt32>(count);
    target.isTriStrip = static_cast<UInt32>(flags & kIndicesAreStrip);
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
        target.firstVertex = 0;
        target.vertexCount = static_cast<UInt32>(GetVertexCount());
        target.localAABB = m_LocalAABB;
    }
    else
    {
        RecalculateSubMeshVertexRange(subMesh);
        RecalculateSubMeshBounds(subMesh);
        SetDirty();
    }
    SetChannelsDirty(false, true);
    return true;
}

void Mesh::SetSubMeshCount(size_t count)
{
    if (count == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
        return;
    }
    if (count < m_SubMeshes.size())
    {
        m_IndexBuffer.resize(m_SubMeshes[count].firstByte);
        m_SubMeshes.resize(count);
        return;
    }
    SubMesh added;
    added.firstByte = static_cast<UInt32>(m_IndexBuffer.size());
    m_SubMeshes.resize(count, added);
}

Mesh::IndexRange Mesh::GetSubMeshIndices(size_t subMesh) const
{
    // Stored sub-meshes may reach past the buffer: only what lies inside counts.
    const SubMesh& sub = m_SubMeshes[subMesh];
    const size_t total = GetIndexCount();
    const size_t first = std::min<size_t>(sub.firstByte / GetIndexSize(), total);
    return {first, std::min<size_t>(sub.indexCount, total - first)};
}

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
        for (size_t i = 0; i < count; ++i)
            out.push_back(GetIndex(first + i));
        return;
    }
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
        if (m_Empty)
            return AABB(Vector3f::zero, Vector3f::zero);
        return AABB((m_Max + m_Min) * 0.5f, (m_Max - m_Min) * 0.5f);
    }

private:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    Vector3f m_Min = Vector3f(kInfinity, kInfinity, kInfinity);
    Vector3f m_Max = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    bool m_Empty = true;
};
} // namespace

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
    SetDirty();
}

void Mesh::RecalculateSubMeshBounds(size_t subMesh)
{
    const auto [first, count] = GetSubMeshIndices(subMesh);
    BoundsBuilder bounds;
    for (size_t i = 0; i < count; ++i)
    {
        const UInt32 index = GetIndex(first + i);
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
    sub.firstVertex = count != 0 ? lowest : 0;
    sub.vertexCount = count != 0 ? highest - lowest + 1 : 0;
}

void Mesh::Clear()
{
    m_SubMeshes.assign(1, SubMesh());
    m_IndexBuffer.clear();
    m_Use16BitIndices = 1;
    m_Vertices.clear();
    m_UV.clear();
    m_UV1.clear();
    m_Colors.clear();
    m_Tangents.clear();
    m_Normals.clear();
    m_Skin.clear();
    m_CollisionTriangles.clear();
    m_CollisionVertexCount = 0;
    SetChannelsDirty(true, true);
}

void Mesh::SetChannelsDirty(bool vertices, bool indices)
{
    SetDirty();
    m_VerticesDirty |= vertices;
    m_IndicesDirty |= indices;
}
