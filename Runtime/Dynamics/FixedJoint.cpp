/*
 * Supplies the weld's settings to the shared joint code: Create locks the motions in a six-degree
 * description, and Joint then picks the actors and reloads or makes the kit joint.
 */
#include "Runtime/Dynamics/FixedJoint.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(FixedJoint, kConcreteClass)

FixedJoint::FixedJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode) {}

// Beyond the base's data only the connected body and break limits are transferred; unlike a
// hinge's, the anchor and axis are not.
template <class TransferFunction> void FixedJoint::Transfer(TransferFunction& transfer)
{
    TransferConnectedBody(transfer);
    TransferBreakLimits(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(FixedJoint)

void FixedJoint::Create()
{
    CreateJointOfKind<KitD6JointDesc>(
        [](KitD6JointDesc& desc)
        {
            desc.xMotion = desc.yMotion = desc.zMotion = kKitMotionLocked;
            desc.swing1Motion = desc.swing2Motion = desc.twistMotion = kKitMotionLocked;
        });
}

void FixedJoint::SetAxis(const Vector3f& axis)
{
    SetFrameSetting<KitD6JointDesc>(m_Axis, axis, kJointAxes, kKeepJointDesc);
}

void FixedJoint::SetAnchor(const Vector3f& anchor)
{
    SetFrameSetting<KitD6JointDesc>(m_Anchor, anchor, kJointAnchors, kKeepJointDesc);
}
