#pragma once
// A box of a size and a centre in the game object's local space.

#include "Runtime/Dynamics/Collider.h"

class BoxCollider : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(BoxCollider, Collider, 65)
    MIVRA_DECLARE_SERIALIZE()

    BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void ResetWithContext() override;
    void CreateShape() override;
    void ScaleChanged() override;
    bool CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const override;
    void UpdateShapePose() override;
    std::vector<Vector3f> CreateCCDSkeleton(float factor) const override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The kit's half extents under the transform's lossy scale.
    Vector3f GetGlobalExtents() const;
    void TransformChanged(int mask) { TransformChangedWithCenter(mask); }

private:
    Vector3f m_Size = Vector3f::one;
    Vector3f m_Center = Vector3f::zero;
};
