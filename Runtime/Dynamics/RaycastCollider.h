#pragma once
// A ray-like collider: a segment from a centre point down the game object's
// local -Y axis, made of a capsule with a vanishing radius. It carries no
// mass: nothing it does changes its body's mass.

#include "Runtime/Dynamics/Collider.h"

class RaycastCollider : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(RaycastCollider, Collider, 140)
    MIVRA_DECLARE_SERIALIZE()

    static constexpr float kTriggerRadius = 0.05f;
    static constexpr float kSolidRadius = 1e-5f;

    RaycastCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void ResetWithContext() override;
    void CreateShape() override;
    void ScaleChanged() override;
    bool CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const override;
    void UpdateShapePose() override;

    float GetLength() const { return m_Length; }
    void SetLength(float length);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // The kit length: the length under the Y scale, at least 1e-5.
    float GetGlobalLength() const;
    void TransformChanged(int mask);

private:
    // The kit capsule's centre, half a length below the centre.
    Vector3f CapsuleCenter() const;

    Vector3f m_Center = Vector3f::zero;
    float m_Length = 1.0f;
};
