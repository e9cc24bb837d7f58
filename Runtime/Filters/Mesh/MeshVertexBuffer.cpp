// The mesh's vertex buffer: filled lazily with the channels draws ask for,
// uploading only what changed; and the checks a stored mesh gets before its
// first upload.
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryStream.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

Mesh::~Mesh()
{
    // Colliders let their shapes go before the shared kit meshes are released.
    NotifyObjectUsers(kDidModifyMeshDelete);
    NotifyIntermediateRenderers(0);
    m_SharedTriangleMesh.reset();
    m_SharedConvexMesh.reset();
    // The device deletes its buffers' GL names as it goes.
    if (m_VBO != nullptr && GetVertexBufferSource() != nullptr)
        GetVertexBufferSource()->DeleteVBO(m_VBO);
    KeepChannelStorage();
}

// The vertex bit is set even for a mesh without vertices; the other bits need a filled array.
UInt32 Mesh::GetAvailableChannels() const
{
    UInt32 channels = kMeshChannelVertex;
    if (!m_Normals.empty())
        channels |= kMeshChannelNormal;
    if (!m_Colors.empty())
        channels |= kMeshChannelColor;
    if (!m_UV.empty())
        channels |= kMeshChannelUV;
    if (!m_UV1.empty())
        channels |= kMeshChannelUV1;
    if (!m_Tangents.empty())
        channels |= kMeshChannelTangent;
    return channels;
}

namespace
{
enum
{
    // These are bit positions as well as indices into the description's arrays: 1u << channel is
    // tested against the kMeshChannel masks, so the numbers must stay in step with them.
    kPositionChannel = 0,
    kNormalChannel = 1,
    kColorChannel = 2,
    kUVChannel = 3,
    kUV1Channel = 4,
    kTangentChannel = 5,
};

// Supplies the channel when requested and present; returns its bit when
// requested and absent.
template <class T>
UInt32 SupplyChannel(VertexBufferData& desc, UInt32 requested, int channel, const std::vector<T>& array)
{
    if ((requested & (1u << channel)) == 0)
        return 0;
    if (array.empty())
        return 1u << channel;
    desc.channels[channel] = const_cast<T*>(array.data());
    desc.strides[channel] = sizeof(T);
    return 0;
}
} // namespace

// The description borrows pointers into the mesh's own arrays, so it must be used before any of
// them is resized. The result holds the requested channels that could not be supplied; absent
// positions are not reported.
UInt32 Mesh::FillVertexBufferDesc(VertexBufferData& desc, UInt32 channels)
{
    desc = VertexBufferData();
    desc.indices = m_IndexBuffer.data();
    desc.indexSize = static_cast<int>(GetIndexSize());
    desc.indexCount = static_cast<int>(GetIndexCount());
    UInt32 missing = 0;
    if (channels & kMeshChannelVertex)
        desc.channels[kPositionChannel] = m_Vertices.data();
    missing |= SupplyChannel(desc, channels, kTangentChannel, m_Tangents);
    missing |= SupplyChannel(desc, channels, kNormalChannel, m_Normals);
    missing |= SupplyChannel(desc, channels, kUVChannel, m_UV);
    // The first set stands in for a missing second one.
    missing |= SupplyChannel(desc, channels, kUV1Channel, m_UV1.empty() ? m_UV : m_UV1);
    // White is stored in the mesh itself, so color is missing only when there are no vertices, and
    // GetAvailableChannels reports it from then on.
    if ((channels & kMeshChannelColor) && m_Colors.empty())
        m_Colors.assign(GetVertexCount(), ColorRGBA32(255, 255, 255, 255));
    missing |= SupplyChannel(desc, channels, kColorChannel, m_Colors);
    desc.vertexCount = static_cast<int>(GetVertexCount());
    return missing;
}

// Returns null without indices or a device. Those exits leave the dirty flags set, so the data is
// still uploaded by a later call that succeeds.
VBO* Mesh::GetVBO(UInt32 channels, UInt32& missing)
{
    missing = 0;
    if (m_IndexBuffer.empty())
        return nullptr;
    // Made on first use on the main thread: meshes may be built on the
    // loading thread or before the device exists.
    if (m_VBO == nullptr)
    {
        VertexBufferSource* device = GetVertexBufferSource();
        if (device == nullptr)
            return nullptr;
        m_VBO = device->CreateVBO();
    }
    // Channels once uploaded stay in the set. After a request for normals and then one for uv, the
    // buffer holds both, and draws alternating between the two cause no further uploads.
    const UInt32 wanted = channels | m_VBOChannels;
    if (!m_VerticesDirty && !m_IndicesDirty && wanted == m_VBOChannels)
    {
        // The stored mask covers all channels gathered so far; the caller hears only of those it
        // asked for.
        missing = m_VBOMissingChannels & channels;
        return m_VBO;
    }
    VertexBufferData desc;
    const UInt32 lacking = FillVertexBufferDesc(desc, wanted);
    // A new channel means writing the vertex data again even if no vertex changed, while the
    // indices can stay.
    if (m_VerticesDirty || wanted != m_VBOChannels)
        m_VBO->UpdateVertexData(desc);
    if (m_IndicesDirty)
        m_VBO->UpdateIndexData(desc);
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    m_VBOChannels = wanted;
    m_VBOMissingChannels = lacking;
    missing = lacking & channels;
    return m_VBO;
}

// Fills a caller's buffer with just the requested channels. The mesh's dirty flags and channel set
// are untouched, so its own buffer still gets its pending upload.
bool Mesh::CopyToVBO(UInt32 channels, VBO& vbo, UInt32& missing)
{
    missing = 0;
    if (m_IndexBuffer.empty())
        return false;
    VertexBufferData desc;
    missing = FillVertexBufferDesc(desc, channels);
    vbo.UpdateVertexData(desc);
    vbo.UpdateIndexData(desc);
    return true;
}

// Validation must come before the upload, which hands the arrays to the device by pointer and
// count. Asking for the available channels here spares the first draw that upload if the device
// exists.
void Mesh::OnAfterLoad(int mode)
{
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    ValidateLoadedData();
    CompletePrecookedMeshes(mode);
    UInt32 missing;
    GetVBO(GetAvailableChannels(), missing);
}

// Repairs the mesh in place instead of rejecting it. The order matters: channels and indices are
// measured against the vertex count, sub-meshes against the repaired index buffer, and narrowing
// relies on all indices being in range.
void Mesh::ValidateLoadedData()
{
    auto report = [this](const char* what)
    { ErrorStringWithInstanceID(FormatString("Mesh '%s': %s", GetName(), what), GetInstanceID()); };
    if (m_Vertices.size() > kMaxVertexCount)
    {
        report("more than 65535 vertices; the mesh is emptied");
        Clear();
        return;
    }
    const size_t vertexCount = m_Vertices.size();
    auto dropShort = [&](auto& channel, const char* what)
    {
        // An empty channel is simply absent. Any other size must match exactly, so one that is too
        // long goes too.
        if (!channel.empty() && channel.size() != vertexCount)
        {
            report(what);
            channel.clear();
        }
    };
    dropShort(m_Normals, "the normals do not match the vertex count and are dropped");
    dropShort(m_Tangents, "the tangents do not match the vertex count and are dropped");
    dropShort(m_UV, "the uv do not match the vertex count and are dropped");
    dropShort(m_UV1, "the uv1 do not match the vertex count and are dropped");
    dropShort(m_Colors, "the colors do not match the vertex count and are dropped");
    dropShort(m_Skin, "the bone weights do not match the vertex count and are dropped");

    const size_t indexSize = GetIndexSize();
    if (m_IndexBuffer.size() % indexSize != 0)
    {
        report("the index buffer ends inside an index; the partial index is dropped");
        // With 2-byte indices, 7 bytes are cut to 6.
        m_IndexBuffer.resize(m_IndexBuffer.size() - m_IndexBuffer.size() % indexSize);
    }
    for (size_t i = 0, n = GetIndexCount(); i < n; ++i)
    {
        if (GetIndex(i) >= vertexCount)
        {
            report("indices reference vertices that do not exist; the triangles are dropped");
            // One bad index empties the whole buffer; sub-meshes that still count indices then
            // fail the range check below and are emptied as well.
            m_IndexBuffer.clear();
            break;
        }
    }
    for (SubMesh& sub : m_SubMeshes)
    {
        // The sum is made in size_t so that large stored values do not wrap in 32 bits and pass.
        // With 2-byte indices, firstByte 12 and 6 indices end at byte 24.
        const size_t end = static_cast<size_t>(sub.firstByte) + indexSize * sub.indexCount;
        if (sub.firstByte % indexSize == 0 && end <= m_IndexBuffer.size())
            continue;
        report("a sub-mesh lies outside the index buffer and is emptied");
        sub = SubMesh();
        // The end of the buffer is a valid place for zero indices, so the re-packing below can
        // still form an iterator from it.
        sub.firstByte = static_cast<UInt32>(m_IndexBuffer.size());
    }
    // Setting one sub-mesh's indices moves the later ones back to back, which
    // would push overlapping ones past the buffer: each gets its own copy of
    // its indices, one after the other.
    bool backToBack = true;
    // With 2-byte indices, a sub-mesh at byte 0 with 6 indices requires the next at byte 12.
    for (size_t i = 1; i < m_SubMeshes.size(); ++i)
        backToBack = backToBack && m_SubMeshes[i].firstByte == m_SubMeshes[i - 1].firstByte +
                                                                   indexSize * m_SubMeshes[i - 1].indexCount;
    if (!backToBack)
    {
        report("the sub-meshes do not lie back to back and are re-packed");
        std::vector<UInt8> packed;
        for (SubMesh& sub : m_SubMeshes)
        {
            // Taken before firstByte is overwritten with the new place. Bytes shared by two
            // sub-meshes are copied twice, and bytes that belong to none are left out.
            const auto from = m_IndexBuffer.begin() + sub.firstByte;
            sub.firstByte = static_cast<UInt32>(packed.size());
            packed.insert(packed.end(), from, from + indexSize * sub.indexCount);
        }
        m_IndexBuffer.swap(packed);
    }
    // The device draws 16-bit indices; with at most 65535 vertices they fit.
    if (!m_Use16BitIndices)
    {
        std::vector<UInt8> narrow(m_IndexBuffer.size() / 2);
        for (size_t i = 0, n = GetIndexCount(); i < n; ++i)
        {
            // The cast loses nothing, since every index was found to be below the vertex count.
            const UInt16 index = static_cast<UInt16>(GetIndex(i));
            std::memcpy(&narrow[i * 2], &index, 2);
        }
        m_IndexBuffer.swap(narrow);
        for (SubMesh& sub : m_SubMeshes)
            sub.firstByte /= 2;
        // Set only after the loop, because GetIndex and GetIndexCount must read the old buffer as
        // 4-byte indices until it is swapped. Offsets halve with the width: byte 24 becomes 12.
        m_Use16BitIndices = 1;
    }
    const bool collisionInRange = std::all_of(m_CollisionTriangles.begin(), m_CollisionTriangles.end(),
                                              [vertexCount](UInt32 index) { return index < vertexCount; });
    // An incomplete last triangle also forces a rebuild, which comes after the index buffer and
    // sub-meshes are repaired.
    if (!collisionInRange || m_CollisionTriangles.size() % 3 != 0)
    {
        report("the collision triangles reference vertices that do not exist and are rebuilt");
        RebuildCollisionTriangles();
    }
    // A stored -5 becomes 0, and a count above the vertex count is lowered to it.
    m_CollisionVertexCount = std::clamp<SInt32>(m_CollisionVertexCount, 0, static_cast<SInt32>(vertexCount));
}
