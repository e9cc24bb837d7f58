#pragma once
// The renderer that draws a polyline as a camera-facing ribbon, its points
// in world space or in the local space of the game object's transform.

#include "Runtime/Filters/Misc/LineBuilder.h"
#include "Runtime/Filters/Renderer.h"

#include <vector>

class LineRenderer : public Renderer
{
    MIVRA_DECLARE_OBJECT_CLASS(LineRenderer, Renderer, 120)
    MIVRA_DECLARE_SERIALIZE()

    LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void UpdateRenderer() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void GetWorldAABB(AABB& out) const override;
    void GetLocalAABB(AABB& out) const override;

    // A bad index is reported and changes no position.
    void SetPosition(int index, const Vector3f& position);
    void SetVertexCount(std::uint32_t count);
    int GetVertexCount() const { return static_cast<int>(m_Positions.size()); }
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBAf& start, const ColorRGBAf& end);
    void SetUseWorldSpace(bool value);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    const LineParameters& GetParameters() const { return m_Parameters; }

private:
    void MarkBoundsChanged();
    // The positions through the matrix (null: as they are).
    AABB PositionBounds(const Matrix4x4f* matrix) const;

    bool m_BoundsDirty = true;
    bool m_UseWorldSpace = true;
    LineParameters m_Parameters;
    std::vector<Vector3f> m_Positions;
};

// The most points a script may ask for: their draw takes 48 bytes a point
// of the device's vertex buffer (48 MB here).
constexpr std::uint32_t kMaxLineVertexCount = 1u << 20;
