#pragma once
// The general joint: each linear and angular degree of freedom locked,
// limited or free, soft limits, six drives towards targets, and projection,
// mapped one to one onto the kit's six-degree joint. In world space the axes
// are world directions and the own body is the kit's second actor.

#include "Runtime/Dynamics/Joint.h"

class ConfigurableJoint : public Joint
{
    MIVRA_DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint, 153)
    MIVRA_DECLARE_SERIALIZE()

    ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode);
    // The class registers with callbacks that have nothing to do.
    static void InitializeClass() {}
    static void CleanupClass() {}

    void ResetToDefaults() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void CalculateWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    virtual void SetSecondaryAxis(const Vector3f& axis);

    // The settings that re-apply the whole configuration to a live joint.
    enum Motion
    {
        kXMotion,
        kYMotion,
        kZMotion,
        kAngularXMotion,
        kAngularYMotion,
        kAngularZMotion,
        kMotionCount,
    };
    int GetMotion(Motion motion) const { return m_Motions[motion]; }
    void SetMotion(Motion motion, int value);
    enum Limit
    {
        kLinearLimit,
        kLowAngularXLimit,
        kHighAngularXLimit,
        kAngularYLimit,
        kAngularZLimit,
        kLimitCount,
    };
    const SoftJointLimit& GetLimit(Limit limit) const { return m_Limits[limit]; }
    void SetLimit(Limit limit, const SoftJointLimit& value);
    enum Drive
    {
        kXDrive,
        kYDrive,
        kZDrive,
        kAngularYZDrive,
        kAngularXDrive,
        kSlerpDrive,
        kDriveCount,
    };
    const JointDrive& GetDrive(Drive drive) const { return m_Drives[drive]; }
    void SetDrive(Drive drive, const JointDrive& value);
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    void SetRotationDriveMode(int mode);
    int GetProjectionMode() const { return m_ProjectionMode; }
    void SetProjectionMode(int mode);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    void SetProjectionDistance(float distance);
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionAngle(float degrees);

    // Targets reach only the live joint's drive; they are not marked dirty.
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    void SetTargetPosition(const Vector3f& position);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetRotation(const Quaternionf& rotation);
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    void SetTargetVelocity(const Vector3f& velocity);
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity);

    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetConfiguredInWorldSpace(bool worldSpace);

    void FillD6Desc(KitD6JointDesc& desc) const;
    void ApplyToKitJoint();

private:
    void CreateConfiguredKitJoint(KitD6JointDesc& desc);

    int m_Motions[kMotionCount];
    SoftJointLimit m_Limits[kLimitCount];
    JointDrive m_Drives[kDriveCount];
    int m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 5.0f;
    int m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    Vector3f m_TargetPosition = Vector3f::zero;
    Quaternionf m_TargetRotation = Quaternionf::identity;
    Vector3f m_TargetVelocity = Vector3f::zero;
    Vector3f m_TargetAngularVelocity = Vector3f::zero;
    Vector3f m_SecondaryAxis = Vector3f::yAxis;
};
