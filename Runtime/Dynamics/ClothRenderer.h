#pragma once
// Draws the interactive cloth of its game object from the cloth's world-space
// buffers through a dynamic vertex buffer of its own, refilled only when the
// cloth has new results or the pass wants other channels, and pauses the
// cloth while nobody sees it.

#include "Runtime/Filters/Renderer.h"
#include "Runtime/Math/AABB.h"

class Cloth;
class VBO;
struct VertexBufferData;

class ClothRenderer : public Renderer
{
    MIVRA_DECLARE_OBJECT_CLASS(ClothRenderer, Renderer, 161)
    MIVRA_DECLARE_SERIALIZE()

    ClothRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ClothRenderer() override;

    void ResetToDefaults() override;
    void GetWorldAABB(AABB& out) const override;
    void GetLocalAABB(AABB& out) const override;
    void UpdateTransformInfo(VisibleNode& node, int flags) override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    bool GetPauseWhenNotVisible() const { return m_PauseWhenNotVisible; }
    void SetPauseWhenNotVisible(bool pause);
    bool IsPausedByInvisibility() const { return m_PausedByInvisibility; }
    // Channels of the last upload the cloth could not supply.
    UInt32 GetUnavailableChannels() const { return m_UnavailableChannels; }
    UInt32 GetUploadedChannels() const { return m_UploadedChannels; }

    // Fills the buffer description from the cloth; returns the channels
    // wanted that the cloth lacks. Colours are made white when missing.
    static UInt32 FillClothVertexData(Cloth& cloth, UInt32 wanted, VertexBufferData& data);

private:
    Cloth* FindCloth() const;
    void UpdateClothData() const;
    void UpdateAABB() const;
    void UploadToVBO(Cloth& cloth, UInt32 wanted);

    VBO* m_VertexBuffer = nullptr;
    UInt32 m_UploadedChannels = 0;
    UInt32 m_UnavailableChannels = 0;
    mutable AABB m_WorldBounds = AABB(Vector3f::zero, Vector3f::zero);
    mutable bool m_BoundsDirty = true;
    bool m_PausedByInvisibility = false;
    bool m_PauseWhenNotVisible = true;
};
