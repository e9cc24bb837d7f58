/*
 * Turns the buffers of the cloth on the same game object into draw calls, a world box and requests
 * to pause. The cloth's reported vertex count signals fresh results: Render reads it, then
 * UpdateClothData has the cloth process its mesh data, clears the count and measures the box
 * again. Upload and draw follow from the cloth's current arrays. The box is cached, and a bounds
 * query fills it when no update has done so yet.
 */
#include "Runtime/Dynamics/ClothRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/ScaleKind.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(ClothRenderer, kConcreteClass)

ClothRenderer::ClothRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(kRendererCloth, allocator, mode)
{
}

ClothRenderer::~ClothRenderer()
{
    if (m_VertexBuffer != nullptr)
        if (VertexBufferSource* device = GetVertexBufferSource())
            device->DeleteVBO(m_VertexBuffer);
}

template <class TransferFunction> void ClothRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PauseWhenNotVisible, "m_PauseWhenNotVisible");
}

MIVRA_IMPLEMENT_SERIALIZE(ClothRenderer)

void ClothRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_PauseWhenNotVisible = true;
}

// Acts from the next visibility change on: turning it off while the cloth is paused out of sight
// does not resume it, OnBecameVisible does.
void ClothRenderer::SetPauseWhenNotVisible(bool pause)
{
    m_PauseWhenNotVisible = pause;
    SetDirty();
}

Cloth* ClothRenderer::FindCloth() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Cloth>() : nullptr;
}

void ClothRenderer::UpdateClothData() const
{
    if (Cloth* cloth = FindCloth())
    {
        // Processing comes before the count is cleared, and the box comes last so that it is
        // measured on the processed positions.
        cloth->ProcessMeshData();
        cloth->ConsumeReportedVertices();
    }
    UpdateAABB();
}

void ClothRenderer::UpdateAABB() const
{
    Cloth* cloth = FindCloth();
    const int count = cloth != nullptr ? cloth->GetSimulatedVertexCount() : 0;
    if (count != 0)
    {
        const std::vector<Vector3f>& positions = cloth->GetCurrentPositions();
        // Starts at the first vertex, since a box grown from the origin would include the origin
        // too. Positions with x of 2, 5 and 3 give a box from 2 to 5.
        m_WorldBounds = AABB(positions[0], Vector3f::zero);
        for (int i = 1; i < count && std::size_t(i) < positions.size(); ++i)
            m_WorldBounds.GrowToInclude(positions[std::size_t(i)]);
    }
    else
        m_WorldBounds = AABB(Vector3f::zero, Vector3f::zero);
    const_cast<ClothRenderer*>(this)->NotifySceneBoundsChanged();
    m_BoundsDirty = false;
}

void ClothRenderer::GetWorldAABB(AABB& out) const
{
    if (m_BoundsDirty)
        UpdateClothData();
    out = m_WorldBounds;
}

void ClothRenderer::GetLocalAABB(AABB& out) const
{
    if (m_BoundsDirty)
        UpdateClothData();
    TransformAABB(m_WorldBounds, GetTransform().GetWorldToLocalTRMatrix(), kUnitScale, out);
}

void ClothRenderer::UpdateTransformInfo(VisibleNode& node, int flags)
{
    // The base gets no flags because the vertices are already in world space. With the object at x
    // = 10, its own matrix would draw a vertex at 12 at 22.
    Renderer::UpdateTransformInfo(node, 0);
    if (flags & VisibleNode::kTransformDirty)
    {
        node.worldMatrix = Matrix4x4f::identity;
        node.transformType = kUnitScale;
    }
    // The node's matrix is the identity, so its box is the world box.
    if (flags & VisibleNode::kBoundsDirty)
        GetWorldAABB(node.localAABB);
}

void ClothRenderer::OnBecameVisible()
{
    Renderer::OnBecameVisible();
    // Tests the flag, not the setting, so a pause made here is undone even if the setting was
    // turned off meanwhile.
    if (!m_PausedByInvisibility)
        return;
    m_PausedByInvisibility = false;
    if (Cloth* cloth = FindCloth())
        cloth->AddPauseReason(false);
}

void ClothRenderer::OnBecameInvisible()
{
    Renderer::OnBecameInvisible();
    if (!m_PauseWhenNotVisible || m_PausedByInvisibility)
        return;
    m_PausedByInvisibility = true;
    if (Cloth* cloth = FindCloth())
        cloth->AddPauseReason(true);
}

// Copies no vertex data: the description points into the cloth's own arrays and holds until one of
// them is resized.
UInt32 ClothRenderer::FillClothVertexData(Cloth& cloth, UInt32 wanted, VertexBufferData& data)
{
    UInt32 unavailable = 0;
    const std::vector<Vector3f>& positions = cloth.GetCurrentPositions();
    data = VertexBufferData();
    data.indices = const_cast<UInt16*>(cloth.GetCurrentIndices().data());
    data.indexSize = 2;
    data.indexCount = cloth.GetDrawnIndexCount();
    data.vertexCount = cloth.GetDrawnVertexCount();
    auto use = [&](UInt32 bit, int channel, const auto& array, int stride)
    {
        if (!(wanted & bit))
            return;
        // An array must match the positions one to one. An empty uv array beside 100 positions
        // counts as unavailable and its channel keeps the default.
        if (array.size() != positions.size())
        {
            unavailable |= bit;
            return;
        }
        data.channels[channel] = const_cast<void*>(static_cast<const void*>(array.data()));
        data.strides[channel] = std::uint16_t(stride);
    };
    use(kMeshChannelVertex, 0, positions, 12);
    use(kMeshChannelNormal, 1, cloth.GetCurrentNormals(), 12);
    if (wanted & kMeshChannelColor)
    {
        std::vector<ColorRGBA32>& colors = cloth.GetColors();
        if (colors.size() != positions.size())
            colors.resize(positions.size(), ColorRGBA32(255, 255, 255, 255));
        use(kMeshChannelColor, 2, colors, 4);
    }
    use(kMeshChannelUV, 3, cloth.GetUV(), 8);
    use(kMeshChannelUV1, 4, cloth.GetUV1(), 8);
    use(kMeshChannelTangent, 5, cloth.GetTangents(), 16);
    return unavailable;
}

void ClothRenderer::UploadToVBO(Cloth& cloth, UInt32 wanted)
{
    VertexBufferData data;
    m_UnavailableChannels = FillClothVertexData(cloth, wanted, data);
    // Records what was wanted, not what was supplied. Otherwise a channel the cloth lacks would
    // look missing in Render and force an upload on every pass.
    m_UploadedChannels = wanted;
    m_VertexBuffer->UpdateVertexData(data);
    m_VertexBuffer->UpdateIndexData(data);
}

void ClothRenderer::Render(int /*subsetIndex*/, const ChannelAssigns& channels)
{
    Cloth* cloth = FindCloth();
    if (cloth == nullptr || (cloth->GetSimulatedVertexCount() == 0 && cloth->GetReportedVertexCount() == 0))
        return;
    if (m_VertexBuffer == nullptr)
    {
        VertexBufferSource* device = GetVertexBufferSource();
        if (device == nullptr)
            return;
        m_VertexBuffer = device->CreateVBO();
        m_VertexBuffer->SetUsageMode(1);
        m_UploadedChannels = 0;
    }
    const UInt32 wanted = channels.usedChannels;
    // Read before UpdateClothData, which sets the count back to zero.
    const bool newResults = cloth->GetReportedVertexCount() != 0;
    if (newResults)
        UpdateClothData();
    // A pass wanting a subset of the uploaded channels reuses the buffer; one extra channel, such
    // as uv after vertex and normal, refills it.
    if (newResults || (wanted & ~m_UploadedChannels) != 0 || m_UploadedChannels == 0 ||
        m_VertexBuffer->IsVertexBufferLost())
        UploadToVBO(*cloth, wanted);
    const int indexCount = cloth->GetSimulatedIndexCount();
    m_VertexBuffer->DrawVBO(channels, 0, indexCount, kPrimitiveTriangles, indexCount / 3,
                            cloth->GetSimulatedVertexCount());
}
