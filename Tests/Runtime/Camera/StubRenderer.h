/*
 * Answers the renderer interface from a stored box, layer and type, so culling code can find or
 * reject an object without geometry or a transform.
 */
#pragma once
// The smallest drawable for tests and benchmarks: a box in a layer that
// draws nothing.

#include "Runtime/Filters/BaseRenderer.h"

class StubRenderer : public BaseRenderer
{
public:
    explicit StubRenderer(const AABB& bounds = AABB(Vector3f::zero, Vector3f::zero), int layer = 0,
                          RendererType type = kRendererMesh)
        : BaseRenderer(type), m_Bounds(bounds), m_Layer(layer)
    {
    }
    void Render(int, const ChannelAssigns&) override {}
    // The three matrix and position getters leave their outputs as the caller passed them.
    void GetWorldPositionAndRotation(Vector3f&, Quaternionf&) const override {}
    void GetWorldAndUnscaledMatrix(Matrix4x4f&, Matrix4x4f&) const override {}
    void GetWorldMatrix(Matrix4x4f&) const override {}
    // World and local bounds are the same box, since no transform is applied.
    void GetWorldAABB(AABB& out) const override { out = m_Bounds; }
    void GetLocalAABB(AABB& out) const override { out = m_Bounds; }
    void UpdateTransformInfo(VisibleNode&, int) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return {}; }

    AABB m_Bounds;
    int m_Layer;
};
