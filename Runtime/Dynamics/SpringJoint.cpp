/*
 * Keeps a spring joint's settings and carries them into the kit's distance joint. Create fills a
 * descriptor from the stored members, while the spring, damper and distance setters store the new
 * value first and then patch a live joint through ChangeLiveJoint. Both routes send the two
 * distances through WriteDistances, so the order in which they were set does not matter.
 */
#include "Runtime/Dynamics/SpringJoint.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Dynamics/Rigidbody.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(SpringJoint, kConcreteClass)

SpringJoint::SpringJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode) {}

template <class TransferFunction> void SpringJoint::Transfer(TransferFunction& transfer)
{
    TransferConnectedBody(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointMetaFlag);
    transfer.Transfer(m_Spring, "m_Spring", kJointMetaFlag);
    transfer.Transfer(m_Damper, "m_Damper", kJointMetaFlag);
    transfer.Transfer(m_MinDistance, "m_MinDistance", kJointMetaFlag);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", kJointMetaFlag);
    TransferBreakLimits(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(SpringJoint)

void SpringJoint::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.5f;
    m_Spring = 2.0f;
    m_Damper = 0.2f;
}

void SpringJoint::WriteDistances(KitDistanceJointDesc& desc) const
{
    // A stored minimum of 3 and maximum of 1 reach the kit as minimum 1 and maximum 3, while the
    // members keep what was set. Setting the two limits one after the other therefore never hands
    // over an inverted range in between.
    desc.maxDistance = m_MaxDistance > m_MinDistance ? m_MaxDistance : m_MinDistance;
    desc.minDistance = m_MaxDistance > m_MinDistance ? m_MinDistance : m_MaxDistance;
}

void SpringJoint::Create()
{
    CreateJointOfKind<KitDistanceJointDesc>(
        [this](KitDistanceJointDesc& desc)
        {
            desc.spring.spring = m_Spring;
            desc.spring.damper = m_Damper;
            WriteDistances(desc);
            desc.flags |= kKitDistanceMaxEnabled | kKitDistanceMinEnabled | kKitDistanceSpringEnabled;
        });
}

template <class Change> void SpringJoint::ChangeLiveJoint(Change change)
{
    SetDirty();
    if (KitDistanceJoint* live = Live<KitDistanceJoint>())
    {
        // The live joint's own descriptor is read, changed and loaded back, so that fields the
        // change does not touch keep their present values.
        KitDistanceJointDesc desc;
        live->SaveToDesc(desc);
        change(desc);
        live->LoadFromDesc(desc);
    }
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = spring;
    ChangeLiveJoint([spring](KitDistanceJointDesc& desc) { desc.spring.spring = spring; });
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = damper;
    ChangeLiveJoint([damper](KitDistanceJointDesc& desc) { desc.spring.damper = damper; });
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    // Both limits are rewritten, since a new minimum above the stored maximum swaps their roles.
    ChangeLiveJoint([this](KitDistanceJointDesc& desc) { WriteDistances(desc); });
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    ChangeLiveJoint([this](KitDistanceJointDesc& desc) { WriteDistances(desc); });
}

void SpringJoint::SetAxis(const Vector3f& axis)
{
    SetFrameSetting<KitDistanceJointDesc>(m_Axis, axis, kJointAxes, kKeepJointDesc);
}

void SpringJoint::SetAnchor(const Vector3f& anchor)
{
    SetFrameSetting<KitDistanceJointDesc>(m_Anchor, anchor, kJointAnchors, kKeepJointDesc);
}
