/*
 * Keeps a joint's settings in plain fields and carries them to a kit six-degree joint through a
 * description. FillD6Desc turns the fields into description values; Create uses it to build a
 * joint, ApplyToKitJoint to update a live one in place. The setters of motions, limits, drives and
 * projection store and then re-apply everything, the target setters push just their one value, and
 * the anchor and axis setters go through SetFrameSetting because they change the joint's frames.
 * Switching between local and world axes releases the joint before building another.
 */
#include "Runtime/Dynamics/ConfigurableJoint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Utilities/PlayerLog.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(ConfigurableJoint, kConcreteClass)

ConfigurableJoint::ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Joint(allocator, mode)
{
    // The class gives this int array no initializer, so without the fill the motions would be
    // indeterminate until a load or a reset.
    std::fill(std::begin(m_Motions), std::end(m_Motions), int(kKitMotionFree));
}

// The names and the order of these calls make the stored layout, not the enum values:
// m_AngularXDrive goes before m_AngularYZDrive although the enum has them the other way round.
template <class TransferFunction> void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    TransferConnectedBody(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointMetaFlag);
    transfer.Transfer(m_Axis, "m_Axis", kJointMetaFlag);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_Motions[kXMotion], "m_XMotion");
    transfer.Transfer(m_Motions[kYMotion], "m_YMotion");
    transfer.Transfer(m_Motions[kZMotion], "m_ZMotion");
    transfer.Transfer(m_Motions[kAngularXMotion], "m_AngularXMotion");
    transfer.Transfer(m_Motions[kAngularYMotion], "m_AngularYMotion");
    transfer.Transfer(m_Motions[kAngularZMotion], "m_AngularZMotion");
    transfer.Transfer(m_Limits[kLinearLimit], "m_LinearLimit");
    transfer.Transfer(m_Limits[kLowAngularXLimit], "m_LowAngularXLimit");
    transfer.Transfer(m_Limits[kHighAngularXLimit], "m_HighAngularXLimit");
    transfer.Transfer(m_Limits[kAngularYLimit], "m_AngularYLimit");
    transfer.Transfer(m_Limits[kAngularZLimit], "m_AngularZLimit");
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_Drives[kXDrive], "m_XDrive");
    transfer.Transfer(m_Drives[kYDrive], "m_YDrive");
    transfer.Transfer(m_Drives[kZDrive], "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_Drives[kAngularXDrive], "m_AngularXDrive");
    transfer.Transfer(m_Drives[kAngularYZDrive], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[kSlerpDrive], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    // The bool before this leaves the stream off a word boundary, so it is padded before the break
    // limits follow.
    transfer.Align();
    TransferBreakLimits(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(ConfigurableJoint)

void ConfigurableJoint::ResetToDefaults()
{
    Super::ResetToDefaults();
    // These values repeat the constructor's fill and the class's initializers, so a change to a
    // default has to be made in both places.
    std::fill(std::begin(m_Motions), std::end(m_Motions), int(kKitMotionFree));
    std::fill(std::begin(m_Limits), std::end(m_Limits), SoftJointLimit());
    std::fill(std::begin(m_Drives), std::end(m_Drives), JointDrive());
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 5.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_TargetPosition = Vector3f::zero;
    m_TargetRotation = Quaternionf::identity;
    m_TargetVelocity = Vector3f::zero;
    m_TargetAngularVelocity = Vector3f::zero;
    m_SecondaryAxis = Vector3f::yAxis;
}

// The base supplies the anchor and both axes. In world space the axes are already world directions
// and stay as they are; otherwise the transform's rotation turns them. With a transform turned 180
// degrees about Y, an axis of (1,0,0) becomes (-1,0,0) in local mode and stays (1,0,0) in world
// mode.
void ConfigurableJoint::CalculateWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = LocalAnchorAndAxes(m_SecondaryAxis, anchor, axis, normal);
    if (!m_ConfiguredInWorldSpace)
    {
        axis = transform.RotateVectorToWorld(axis);
        normal = transform.RotateVectorToWorld(normal);
    }
}

// Writes the settings but neither the actors nor the local frames, so a description saved from a
// live joint keeps those when this is laid over it.
void ConfigurableJoint::FillD6Desc(KitD6JointDesc& desc) const
{
    desc.xMotion = m_Motions[kXMotion];
    desc.yMotion = m_Motions[kYMotion];
    desc.zMotion = m_Motions[kZMotion];
    // The kit's twist is the rotation about the joint's X axis; swing1 and swing2 are those about
    // Y and Z.
    desc.twistMotion = m_Motions[kAngularXMotion];
    desc.swing1Motion = m_Motions[kAngularYMotion];
    desc.swing2Motion = m_Motions[kAngularZMotion];
    // One linear limit serves all three linear motions. The flag tells a distance (false) from an
    // angle (true).
    desc.linearLimit = ToKitLimit(m_Limits[kLinearLimit], false);
    desc.swing1Limit = ToKitLimit(m_Limits[kAngularYLimit], true);
    desc.swing2Limit = ToKitLimit(m_Limits[kAngularZLimit], true);
    desc.twistLimitLow = ToKitLimit(m_Limits[kLowAngularXLimit], true);
    desc.twistLimitHigh = ToKitLimit(m_Limits[kHighAngularXLimit], true);
    // Works on the converted copies once both are filled, so the stored low and high limits stay
    // as they were set.
    OrderLimitPair(desc.twistLimitLow, desc.twistLimitHigh);
    desc.xDrive = ToKitDrive(m_Drives[kXDrive]);
    desc.yDrive = ToKitDrive(m_Drives[kYDrive]);
    desc.zDrive = ToKitDrive(m_Drives[kZDrive]);
    // Both swings share this one drive, while the twist has its own.
    desc.swingDrive = ToKitDrive(m_Drives[kAngularYZDrive]);
    desc.twistDrive = ToKitDrive(m_Drives[kAngularXDrive]);
    desc.slerpDrive = ToKitDrive(m_Drives[kSlerpDrive]);
    desc.projectionMode = m_ProjectionMode;
    desc.projectionDistance = m_ProjectionDistance;
    desc.projectionAngle = JointRadians(m_ProjectionAngle);
    // Any nonzero mode selects the slerp drive. The whole flag word is replaced, so flags from a
    // saved description do not survive.
    desc.flags = m_RotationDriveMode != 0 ? kKitD6SlerpDrive : 0;
    // The stored targets go in as well, so a joint that is rebuilt or re-applied keeps the targets
    // set earlier.
    desc.drivePosition = m_TargetPosition;
    desc.driveOrientation = m_TargetRotation;
    desc.driveLinearVelocity = m_TargetVelocity;
    desc.driveAngularVelocity = m_TargetAngularVelocity;
}

void ConfigurableJoint::Create()
{
    // A simulating joint lends its current description as the start; in any other case the
    // description keeps its defaults.
    KitD6JointDesc desc;
    if (KitD6Joint* live = Live<KitD6Joint>(); live != nullptr && live->GetState() == kKitJointSimulating)
        live->SaveToDesc(desc);
    // Has to come after the save, which would otherwise overwrite the current settings with the
    // old joint's.
    FillD6Desc(desc);
    CreateConfiguredKitJoint(desc);
}

void ConfigurableJoint::CreateConfiguredKitJoint(KitD6JointDesc& desc)
{
    // CreateKitJoint reports through this whether it worked the frames out afresh or left those
    // already in the description.
    bool framesComputed = false;
    if (!CreateKitJoint(desc, m_ConfiguredInWorldSpace, &framesComputed))
        return;
    ConsolePrintf("Create Joint %d %s\n", GetInstanceID(), GetGameObject()->GetName());
    // Printed before the exchange below, so fresh world-space frames are logged with the own
    // body's first.
    ConsolePrintf("axes: {%f,%f,%f},{%f,%f,%f},{%f,%f,%f},{%f,%f,%f}\n", desc.localAxis[0].x,
                  desc.localAxis[0].y, desc.localAxis[0].z, desc.localAxis[1].x, desc.localAxis[1].y,
                  desc.localAxis[1].z, desc.localNormal[0].x, desc.localNormal[0].y, desc.localNormal[0].z,
                  desc.localNormal[1].x, desc.localNormal[1].y, desc.localNormal[1].z);
    // Fresh frames have the own body's first; a live joint's are in its own
    // order already, so each frame stays with its body.
    if (m_ConfiguredInWorldSpace && framesComputed)
        ExchangeJointFrames(desc);
    LoadOrCreate(desc);
}

// Marks the object dirty even without a live joint, since the changed field still has to be saved.
// A broken joint is left alone; otherwise the description is read back, overlaid with the settings
// and loaded into the same joint.
void ConfigurableJoint::ApplyToKitJoint()
{
    SetDirty();
    KitD6Joint* live = Live<KitD6Joint>();
    if (live == nullptr || live->GetState() == kKitJointBroken)
        return;
    KitD6JointDesc desc;
    live->SaveToDesc(desc);
    FillD6Desc(desc);
    live->LoadFromDesc(desc);
}

void ConfigurableJoint::SetMotion(Motion motion, int value)
{
    m_Motions[motion] = value;
    ApplyToKitJoint();
}

void ConfigurableJoint::SetLimit(Limit limit, const SoftJointLimit& value)
{
    m_Limits[limit] = value;
    ApplyToKitJoint();
}

void ConfigurableJoint::SetDrive(Drive drive, const JointDrive& value)
{
    m_Drives[drive] = value;
    ApplyToKitJoint();
}

void ConfigurableJoint::SetRotationDriveMode(int mode)
{
    m_RotationDriveMode = mode;
    ApplyToKitJoint();
}

void ConfigurableJoint::SetProjectionMode(int mode)
{
    m_ProjectionMode = mode;
    ApplyToKitJoint();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = distance;
    ApplyToKitJoint();
}

void ConfigurableJoint::SetProjectionAngle(float degrees)
{
    m_ProjectionAngle = degrees;
    ApplyToKitJoint();
}

// Stores the target and hands it straight to the drive, without the description round trip of
// ApplyToKitJoint, which keeps a change in every step cheap. Without a live joint the field waits
// for the next FillD6Desc.
void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = position;
    if (KitD6Joint* live = Live<KitD6Joint>())
        live->SetDrivePosition(position);
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    m_TargetRotation = rotation;
    if (KitD6Joint* live = Live<KitD6Joint>())
        live->SetDriveOrientation(rotation);
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = velocity;
    if (KitD6Joint* live = Live<KitD6Joint>())
        live->SetDriveLinearVelocity(velocity);
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = velocity;
    if (KitD6Joint* live = Live<KitD6Joint>())
        live->SetDriveAngularVelocity(velocity);
}

void ConfigurableJoint::SetAxis(const Vector3f& axis)
{
    SetFrameSetting<KitD6JointDesc>(m_Axis, axis, kJointAxes, kKeepJointDesc, m_ConfiguredInWorldSpace);
}

void ConfigurableJoint::SetAnchor(const Vector3f& anchor)
{
    SetFrameSetting<KitD6JointDesc>(m_Anchor, anchor, kJointAnchors, kKeepJointDesc,
                                    m_ConfiguredInWorldSpace);
}

// Changes the same frame part as SetAxis, since the two axes together fix the joint's orientation.
void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    SetFrameSetting<KitD6JointDesc>(m_SecondaryAxis, axis, kJointAxes, kKeepJointDesc,
                                    m_ConfiguredInWorldSpace);
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool worldSpace)
{
    SetDirty();
    m_ConfiguredInWorldSpace = worldSpace;
    // Released first so that Create does not start from the old joint's description, whose frames
    // were made under the other setting.
    ReleaseKitJoint();
    // An inactive game object keeps its body out of the simulation.
    if (IsGameObjectActive())
        Create();
}
