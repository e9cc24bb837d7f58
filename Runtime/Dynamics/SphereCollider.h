#pragma once
// A sphere of a radius and a centre in the game object's local space; it
// follows the largest axis of the transform's scale.

#include "Runtime/Dynamics/Collider.h"

class SphereCollider : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(SphereCollider, Collider, 135)
    MIVRA_DECLARE_SERIALIZE()

    SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode);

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

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetGlobalRadius() const;
    void TransformChanged(int mask) { TransformChangedWithCenter(mask); }

private:
    float m_Radius = 0.5f;
    Vector3f m_Center = Vector3f::zero;
};
