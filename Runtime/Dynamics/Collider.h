#pragma once
// The base of every collider: it owns the collider's one kit shape, puts it
// on the nearest active body up the hierarchy or on a static actor of its
// own, and keeps its layer, material and trigger flag in step. A kind adds
// its geometry and its pose.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class PhysicMaterial;
class Rigidbody;
class Transform;
struct RaycastHit;
struct Ray;

class Collider : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Collider, Component, 56)
    MIVRA_DECLARE_SERIALIZE()

    // The transform-changed mask bit of a change of the collider's own settings.
    static constexpr int kOwnSettingsChanged = int(0x80000000u);
    static constexpr int kCenterChanged = int(0x80000003u);

    Collider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void SupportedMessagesDidChange(UInt32 mask) override;
    void Deactivate(int deactivationCode) override;

    virtual void CreateShape() = 0;
    // Resizes the live shape for the transform's current scale.
    virtual void ScaleChanged() = 0;
    virtual void ReleaseShape();
    virtual void RecreateShape();
    // The shape's frame against the body's transform, without scale.
    virtual bool CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const;
    virtual void UpdateShapePose();
    // The points of the shape's continuous-collision skeleton, shrunk by the
    // factor, in the collider's frame; none unless the kind has one.
    virtual std::vector<Vector3f> CreateCCDSkeleton(float) const { return {}; }

    Rigidbody* FindNewAttachedRigidbody() const;
    Rigidbody* GetAttachedRigidbody() const;
    KitShape* GetShape();
    KitShape* GetShapeIfExists() const { return m_Shape; }
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicMaterial> material);
    int GetMaterialIndex() const;
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    void UpdateAttachedRigidbodyMass();
    // Recreates the shape unless the game object is inactive or the body's
    // game object is being destroyed.
    void MakeStaticShape(const Rigidbody& releasing);

    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit);
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& squaredDistance) const;
    AABB GetBounds() const;

protected:
    static constexpr TransferMetaFlags kSizeMetaFlag = 0x800;

    // The setters' common part: the field takes the value and the object is
    // marked dirty when it differs (a NaN always does).
    template <class T> void StoreSetting(T& field, const T& value)
    {
        if (!(value == field))
        {
            SetDirty();
            field = value;
        }
    }
    // A size setting: stored, then a live shape is resized and the body's
    // mass follows, also when nothing changed.
    template <class T> void SetSizeSetting(T& field, const T& value)
    {
        StoreSetting(field, value);
        if (m_Shape == nullptr)
            return;
        ScaleChanged();
        UpdateAttachedRigidbodyMass();
    }
    // The centre: stored, then a live shape is re-posed.
    void SetCenterSetting(Vector3f& field, const Vector3f& center);

    // The common end of every CreateShape; the collider's material replaces
    // the description's unless it is kept.
    void FinalizeCreate(KitShapeDesc& desc, bool keepMaterialIndex = false);
    // The axis turns the kit shape's own frame (a capsule's Y axis).
    bool CalculatePoseWithCenter(const Transform& own, const Transform& body, const Vector3f& center,
                                 Matrix4x4f& pose, const Quaternionf& axis = Quaternionf::identity) const;
    void SetShapePoseWithCenter(const Vector3f& center, const Quaternionf& axis = Quaternionf::identity);
    // Puts the live shape where the transform now is, on its body or as its
    // static actor; false without a shape or while the step writes poses.
    bool RePoseShape(int mask);
    // The shared transform-changed handling: re-pose, resize on a change of
    // scale, and let the body's mass follow.
    void TransformChangedWithCenter(int mask);
    bool IsOnBody() const;

    KitShape* m_Shape = nullptr;

private:
    void OnLayersChanged();
    void ForceRecreateCollider();

    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger = false;
};

// Null while the component is detached.
Transform* TransformOfComponent(const Component& component);
// An upright capsule's kit radius and cylinder height under the transform's
// lossy scale: the height follows the Y scale, the radius the larger of X
// and Z. A NaN radius passes, to fail the validity test.
void ScaledCapsuleSize(const Transform* transform, float radius, float height, float& kitRadius,
                       float& kitHeight);
// The pose in a kit pose; false when not finite.
bool MatrixToKitPose(const Matrix4x4f& matrix, KitPose& pose);
