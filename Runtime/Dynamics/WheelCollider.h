#pragma once
// One wheel of a vehicle built on a body: a radius and a mass on a
// suspension spring, driven by motor and brake torques and steered by an
// angle, with tire friction along and across its rolling direction. The
// kit's wheel shape does the work inside the simulation; the component keeps
// the settings, sizes the wheel by the transform's Y scale and reads back the
// ground contact and the axle's speed. Without a body it has no shape.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/JointSpring.h"
#include "Runtime/Dynamics/WheelFrictionCurve.h"

class KitWheel;

// Where the wheel touches the ground, and with what.
struct WheelGroundHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    Collider* collider;
};

class WheelCollider : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(WheelCollider, Collider, 146)
    MIVRA_DECLARE_SERIALIZE()

    WheelCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void ResetWithContext() override;
    void CreateShape() override;
    void ScaleChanged() override;
    bool CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const override;
    void UpdateShapePose() override;
    void TransformChanged(int mask);

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    // The driving inputs live in the kit's wheel: 0 while there is none.
    float GetMotorTorque() const;
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float torque);
    // Degrees.
    float GetSteerAngle() const;
    void SetSteerAngle(float degrees);
    // Revolutions per minute.
    float GetRpm() const;
    bool IsGrounded() const;
    // False, leaving the record as it was, while the wheel touches nothing.
    bool GetGroundHit(WheelGroundHit& hit) const;

    // The radius and travel the kit gets: the Y scale's, at least 1e-5.
    float GetGlobalRadius() const;
    float GetGlobalSuspensionDistance() const;
    // Null without a shape.
    KitWheel* GetKitWheel() const;

private:
    void WakeUp();

    Vector3f m_Center = Vector3f::zero;
    JointSpring m_SuspensionSpring{1.0f, 0.0f, 0.0f};
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    float m_Radius = 1.0f;
    float m_SuspensionDistance = 0.1f;
    float m_Mass = 1.0f;
};
