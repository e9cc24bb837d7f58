/*
 * Builds and updates a limb joint on the kit's six-degree joint. Create fills a description from
 * the stored limits and drive, then takes the object's present rotation as the target. Later
 * changes to limits and drive store the field first and then pass through ChangeLiveJoint, which
 * rewrites the live joint's description; axes and anchor go through SetFrameSetting instead.
 * CalculateWorldAnchorAndAxes also leaves behind the joint frame rotation, which
 * UpdateDriveOrientation needs, so it has to run before a target is sent.
 */
#include "Runtime/Dynamics/CharacterJoint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Matrix3x3.h"

#include <algorithm>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS(CharacterJoint, kConcreteClass)

void LimitAngularMotions(KitD6JointDesc& desc)
{
    // Used at creation and on each later rewrite of the description, so that no path leaves an
    // angular motion free or locked.
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = kKitMotionLimited;
}

CharacterJoint::CharacterJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode) {}

template <class TransferFunction> void CharacterJoint::Transfer(TransferFunction& transfer)
{
    // The rotation drive and the two targets are not part of the stored data.
    TransferConnectedBody(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointMetaFlag);
    transfer.Transfer(m_Axis, "m_Axis", kJointMetaFlag);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
    transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
    transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
    transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    TransferBreakLimits(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(CharacterJoint)

void CharacterJoint::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_RotationDrive.positionSpring = 50.0f;
    m_RotationDrive.positionDamper = 5.0f;
    m_RotationDrive.maximumForce = 20.0f;
    // Together these allow a twist from -20 to 70 degrees.
    m_LowTwistLimit = SoftJointLimit{-20.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f};
    m_Swing1Limit = SoftJointLimit{40.0f};
    m_Swing2Limit = SoftJointLimit{0.0f};
}

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    // Twist limits are signed, swing limits start at 0: a twist of 200 becomes 180 and a swing of
    // -10 becomes 0. Whether low lies below high is not looked at here; WriteTwistLimits deals
    // with the pair.
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

void CharacterJoint::CalculateWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = LocalAnchorAndAxes(m_SwingAxis, anchor, axis, normal);
    axis = transform.RotateVectorToWorld(axis);
    normal = transform.RotateVectorToWorld(normal);
    Matrix3x3f basis;
    // The cross product supplies the third axis, so that the axis and the normal fix a full
    // rotation.
    basis.SetBasisTransposed(axis, normal, Cross(axis, normal));
    Quaternionf frame;
    Matrix3x3ToQuaternion(basis, frame);
    // Relates the joint's world frame to the object's rotation; if the two are equal, the product
    // is the identity. The member is mutable because this const method is where the frame is
    // known.
    m_JointFrameRotation = frame * Conjugate(transform.GetWorldRotation());
}

void CharacterJoint::WriteTwistLimits(KitD6JointDesc& desc) const
{
    desc.twistLimitLow = ToKitLimit(m_LowTwistLimit, true);
    desc.twistLimitHigh = ToKitLimit(m_HighTwistLimit, true);
    // The order depends on both values, so both are written even when just one of them has
    // changed.
    OrderLimitPair(desc.twistLimitLow, desc.twistLimitHigh);
}

void CharacterJoint::WriteDrives(KitD6JointDesc& desc) const
{
    // The drives stay off whatever the mode says.
    const KitJointDrive drive{0, m_RotationDrive.positionSpring, m_RotationDrive.positionDamper,
                              m_RotationDrive.maximumForce};
    desc.swingDrive = desc.twistDrive = desc.slerpDrive = drive;
}

void CharacterJoint::Create()
{
    CreateJointOfKind<KitD6JointDesc>(
        [this](KitD6JointDesc& desc)
        {
            desc.xMotion = desc.yMotion = desc.zMotion = kKitMotionLocked;
            WriteTwistLimits(desc);
            desc.swing1Limit = ToKitLimit(m_Swing1Limit, true);
            desc.swing2Limit = ToKitLimit(m_Swing2Limit, true);
            LimitAngularMotions(desc);
            // Taken from the field, so a velocity set before the joint existed takes effect now.
            desc.driveAngularVelocity = m_TargetAngularVelocity;
            desc.flags = kKitD6SlerpDrive;
            WriteDrives(desc);
        });
    // Comes after the joint is made, since SetTargetRotation keeps a target just for a live joint.
    // Each Create thereby replaces an earlier target with the object's current rotation.
    if (GameObject* gameObject = GetGameObject())
        SetTargetRotation(gameObject->QueryComponent<Transform>()->GetWorldRotation());
}

// Callers store their field before this call, because the change reads it from there. Without a
// live joint nothing more happens, and the next Create picks the field up.
template <class Change> void CharacterJoint::ChangeLiveJoint(Change change)
{
    SetDirty();
    if (KitD6Joint* live = Live<KitD6Joint>())
    {
        KitD6JointDesc desc;
        // Starting from the joint's own description keeps the settings that the change does not
        // touch.
        live->SaveToDesc(desc);
        LimitAngularMotions(desc);
        change(desc);
        live->LoadFromDesc(desc);
    }
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = limit;
    ChangeLiveJoint([this](KitD6JointDesc& desc) { WriteTwistLimits(desc); });
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = limit;
    ChangeLiveJoint([this](KitD6JointDesc& desc) { WriteTwistLimits(desc); });
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = limit;
    ChangeLiveJoint([this](KitD6JointDesc& desc) { desc.swing1Limit = ToKitLimit(m_Swing1Limit, true); });
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = limit;
    ChangeLiveJoint([this](KitD6JointDesc& desc) { desc.swing2Limit = ToKitLimit(m_Swing2Limit, true); });
}

void CharacterJoint::SetRotationDrive(const JointDrive& drive)
{
    m_RotationDrive = drive;
    ChangeLiveJoint([this](KitD6JointDesc& desc) { WriteDrives(desc); });
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    // LimitAngularMotions goes along so that a rewrite by this route also ends with limited
    // motions.
    SetFrameSetting<KitD6JointDesc>(m_SwingAxis, axis, kJointAxes, LimitAngularMotions);
}

void CharacterJoint::SetAxis(const Vector3f& axis)
{
    SetFrameSetting<KitD6JointDesc>(m_Axis, axis, kJointAxes, LimitAngularMotions);
}

void CharacterJoint::SetAnchor(const Vector3f& anchor)
{
    SetFrameSetting<KitD6JointDesc>(m_Anchor, anchor, kJointAnchors, LimitAngularMotions);
}

void CharacterJoint::SetTargetRotation(const Quaternionf& rotation)
{
    SetDirty();
    if (m_Joint != nullptr)
    {
        const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y +
                                       rotation.z * rotation.z + rotation.w * rotation.w);
        // A quaternion (0, 0, 0, 2) is stored as (0, 0, 0, 1). One of about no length has no
        // direction and would divide by zero, so the identity takes its place.
        m_TargetRotation = length < 0.00001f ? Quaternionf::identity : rotation * (1.0f / length);
    }
    UpdateDriveOrientation();
}

void CharacterJoint::UpdateDriveOrientation()
{
    if (KitD6Joint* live = Live<KitD6Joint>())
    {
        const Quaternionf& frame = m_JointFrameRotation;
        // The inverse target is carried over into the joint's frame. An identity target gives the
        // identity, because the unit frame and its conjugate cancel out.
        live->SetDriveOrientation(frame * Conjugate(m_TargetRotation) * Conjugate(frame));
    }
}

void CharacterJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    SetDirty();
    // Unlike the target rotation, this is kept without a joint too.
    m_TargetAngularVelocity = velocity;
    if (KitD6Joint* live = Live<KitD6Joint>())
        live->SetDriveAngularVelocity(velocity);
}
