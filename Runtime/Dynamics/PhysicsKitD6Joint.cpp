/*
 * Joins two bodies by a joint whose six axes are each locked, limited or free, and keeps its
 * description in m_Desc, from which the constraint is built and the drives are set. A new
 * description or drive setting is checked before it is stored, so a refused one leaves the joint
 * as it was. BeforeStep adds the soft limits' forces and sets the drive motors for the coming
 * step; AfterStep then projects the first body back where the joint has drifted too far.
 */
#include "Runtime/Dynamics/PhysicsKitJoints.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitJointDrives.h"
#include "Runtime/Dynamics/PhysicsKitJointLimits.h"
#include "Runtime/Dynamics/PhysicsKitJointsInternal.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <iterator>

namespace
{
bool IsFiniteDrive(const KitJointDrive& drive)
{
    return AllFinite({drive.spring, drive.damping, drive.forceLimit});
}

bool IsFiniteLimit(const KitSoftLimit& limit)
{
    return AllFinite({limit.value, limit.restitution, limit.spring, limit.damping});
}
} // namespace

bool IsFiniteSettings(const KitD6JointDesc& d)
{
    const Quaternionf& q = d.driveOrientation;
    return IsFiniteLimit(d.linearLimit) && IsFiniteLimit(d.swing1Limit) && IsFiniteLimit(d.swing2Limit) &&
           IsFiniteLimit(d.twistLimitLow) && IsFiniteLimit(d.twistLimitHigh) && IsFiniteDrive(d.xDrive) &&
           IsFiniteDrive(d.yDrive) && IsFiniteDrive(d.zDrive) && IsFiniteDrive(d.swingDrive) &&
           IsFiniteDrive(d.twistDrive) && IsFiniteDrive(d.slerpDrive) && IsFinite(d.drivePosition) &&
           IsFinite(d.driveLinearVelocity) && IsFinite(d.driveAngularVelocity) && IsFiniteRotation(q);
}

KitD6Joint::KitD6Joint(KitScene& scene, const KitD6JointDesc& desc) : KitJoint(scene, desc), m_Desc(desc) {}

std::unique_ptr<btTypedConstraint> KitD6Joint::BuildConstraint()
{
    return Make6Dof<KitLimitedD6Constraint>(m_Desc, m_Desc);
}

void KitD6Joint::Configure()
{
    auto* d6 = static_cast<KitLimitedD6Constraint*>(m_Constraint.get());
    if (d6 == nullptr)
        return;
    // Bullet's ranges lock and free axes; the limited ones are the
    // constraint's own rows, as a sphere and a cone.
    const auto motion = [](int motion, bool limitsOwned)
    { return limitsOwned && motion != kKitMotionLocked ? int(kKitMotionFree) : motion; };
    // With x limited, y locked and z free, Bullet is given free, locked, free: the limited x goes
    // to the sphere's row while the lock on y stays with Bullet.
    const bool linear = KitLimitedD6Constraint::OwnsLinearLimits(m_Desc);
    const int linearMotions[3] = {m_Desc.xMotion, m_Desc.yMotion, m_Desc.zMotion};
    for (int i = 0; i < 3; ++i)
        SetAxisMotion(*d6, i, motion(linearMotions[i], linear), 0, 0, 0);
    // One limited angle frees all three here, locked ones too, because AddAngularRows then holds
    // the locked angles itself. Leaving Bullet's lock on would hold the same angle twice.
    const bool angular = KitLimitedD6Constraint::OwnsAngularLimits(m_Desc);
    const int angularMotions[3] = {m_Desc.twistMotion, m_Desc.swing1Motion, m_Desc.swing2Motion};
    for (int i = 0; i < 3; ++i)
        SetAxisMotion(*d6, 3 + i, angular ? int(kKitMotionFree) : angularMotions[i], 0, 0, 0);
}

void KitD6Joint::AfterStep()
{
    if (auto* d6 = static_cast<KitLimitedD6Constraint*>(m_Constraint.get()))
        d6->Project();
}

bool KitD6Joint::LoadFromDesc(const KitD6JointDesc& desc)
{
    // The finite check passes over the motions, so their range is tested here; a single value
    // outside 0 to 2 refuses the whole description.
    const int motions[6] = {desc.xMotion,      desc.yMotion,      desc.zMotion,
                            desc.swing1Motion, desc.swing2Motion, desc.twistMotion};
    if (!IsValidJointDesc(desc) || !IsFiniteSettings(desc) ||
        std::any_of(std::begin(motions), std::end(motions), [](int m) { return m < 0 || m > 2; }))
    {
        WarningString("The physics kit refused the six-degree joint description.");
        return false;
    }
    // BuildConstraint reads m_Desc, so the description has to be stored before Bind.
    m_Desc = desc;
    m_UserData = desc.userData;
    Bind();
    return true;
}

// Changes one member on a copy and stores the copy only when RefusedSettings lets it pass. No Bind
// follows: BeforeStep hands m_Desc to the drives, so the next step picks the change up.
template <class Value> void KitD6Joint::SetDriveSetting(Value KitD6JointDesc::*setting, const Value& value)
{
    KitD6JointDesc desc = m_Desc;
    desc.*setting = value;
    if (!RefusedSettings(desc, "six-degree"))
        m_Desc = desc;
}

void KitD6Joint::SetDrivePosition(const Vector3f& position)
{
    SetDriveSetting(&KitD6JointDesc::drivePosition, position);
}

void KitD6Joint::SetDriveOrientation(const Quaternionf& orientation)
{
    SetDriveSetting(&KitD6JointDesc::driveOrientation, orientation);
}

void KitD6Joint::SetDriveLinearVelocity(const Vector3f& velocity)
{
    SetDriveSetting(&KitD6JointDesc::driveLinearVelocity, velocity);
}

void KitD6Joint::SetDriveAngularVelocity(const Vector3f& velocity)
{
    SetDriveSetting(&KitD6JointDesc::driveAngularVelocity, velocity);
}

void KitD6Joint::BeforeStep(float dt)
{
    auto* d6 = static_cast<KitLimitedD6Constraint*>(m_Constraint.get());
    if (d6 == nullptr)
        return;
    d6->ApplySoftLimits();
    DriveD6Axes(*d6, m_Desc, dt);
}
