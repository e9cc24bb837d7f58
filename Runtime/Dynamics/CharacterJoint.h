#pragma once
// The ball-and-socket joint of ragdoll limbs: no relative translation, a low
// and a high twist limit about the axis and two swing limits in the frame of
// the axis and the swing axis; on the kit's six-degree joint. Its drive
// settings reach the kit switched off.

#include "Runtime/Dynamics/Joint.h"

class CharacterJoint : public Joint
{
    MIVRA_DECLARE_OBJECT_CLASS(CharacterJoint, Joint, 144)
    MIVRA_DECLARE_SERIALIZE()

    CharacterJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    void CheckConsistency() override;
    void ResetToDefaults() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void CalculateWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    virtual void SetSwingAxis(const Vector3f& axis);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    void SetHighTwistLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    void SetSwing1Limit(const SoftJointLimit& limit);
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetSwing2Limit(const SoftJointLimit& limit);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    // Kept only while a live joint exists, normalised.
    void SetTargetRotation(const Quaternionf& rotation);
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity);
    const JointDrive& GetRotationDrive() const { return m_RotationDrive; }
    void SetRotationDrive(const JointDrive& drive);

private:
    void WriteTwistLimits(KitD6JointDesc& desc) const;
    void WriteDrives(KitD6JointDesc& desc) const;
    void UpdateDriveOrientation();
    template <class Change> void ChangeLiveJoint(Change change);

    Quaternionf m_TargetRotation = Quaternionf::identity;
    Vector3f m_TargetAngularVelocity = Vector3f::zero;
    // Written with the world frames, before any use.
    mutable Quaternionf m_JointFrameRotation = Quaternionf::identity;
    Vector3f m_SwingAxis = Vector3f::yAxis;
    JointDrive m_RotationDrive;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
};

// The three angular motions of a limb: limited.
void LimitAngularMotions(KitD6JointDesc& desc);
