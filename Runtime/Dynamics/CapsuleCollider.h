#pragma once
// A capsule of a radius, a total height and an axis in the game object's
// local space. Its length follows the Y scale and its radius the larger of
// the X and Z scales, whatever its axis.

#include "Runtime/Dynamics/Collider.h"

class CapsuleCollider : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(CapsuleCollider, Collider, 136)
    MIVRA_DECLARE_SERIALIZE()

    CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode);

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
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The kit's radius and cylinder height (between the cap centres).
    void GetGlobalRadiusAndHeight(float& radius, float& height) const;
    void TransformChanged(int mask) { TransformChangedWithCenter(mask); }

private:
    // The rotation that lays the kit's Y-axis capsule along m_Direction.
    Quaternionf AxisRotation() const;

    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int m_Direction = 1;
    Vector3f m_Center = Vector3f::zero;
};
