/*
 * Carries what moves an actor: mass and inertia, velocities, forces, damping, sleep and the switch
 * between kinematic and simulated. Settings are kept in the actor's members and pushed into the
 * Bullet body when there is one; without a body, velocities read as zero and forces do nothing.
 * The Bullet object's transform is the actor's pose times m_CenterOfMass, so code that changes the
 * centre of mass reads the pose first, places the children anew and sets the pose again. Functions
 * that test their input for NaN or infinity do so before they store or apply anything.
 */
#include "Runtime/Dynamics/PhysicsKit.h"

#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitWorld.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

KitBodyDesc KitActor::SaveBodyDesc() const
{
    KitBodyDesc desc;
    desc.mass = m_Mass;
    desc.linearDamping = m_LinearDamping;
    desc.angularDamping = m_AngularDamping;
    desc.useGravity = m_UseGravity;
    desc.kinematic = IsKinematic();
    desc.freezeRotation = m_FreezeRotation;
    desc.linearVelocity = GetLinearVelocity();
    desc.angularVelocity = GetAngularVelocity();
    desc.massSpaceInertia = m_Inertia;
    desc.centerOfMass = m_CenterOfMass;
    desc.solverIterations = m_SolverIterations;
    desc.sleeping = IsSleeping();
    // These three are copied raw: a negative value means that the scene's parameter applies, and
    // it stays negative here instead of being replaced by the value now in force.
    desc.maxAngularVelocity = m_MaxAngularVelocity;
    desc.sleepLinearVelocity = m_SleepLinearVelocity;
    desc.sleepAngularVelocity = m_SleepAngularVelocity;
    desc.detectCollisions = m_DetectCollisions;
    desc.useConeFriction = m_UseConeFriction;
    return desc;
}

// m_Mass and m_Inertia keep their values while the body is kinematic, so calling this after the
// switch back restores them.
void KitActor::ApplyMassToBody()
{
    if (m_Body == nullptr)
        return;
    // The solver must not push a kinematic body: it gets no mass.
    if (IsKinematic())
        m_Body->setMassProps(0.0f, btVector3(0, 0, 0));
    else
        m_Body->setMassProps(m_Mass, ToBt(m_Inertia));
    // setMassProps changes only the inertia in the body's own axes; the world-space tensor has to
    // be worked out again from the present orientation.
    m_Body->updateInertiaTensor();
    SetFreezeRotation(m_FreezeRotation);
}

void KitActor::SetMass(float mass)
{
    if (KitRefusesNonFinite(std::isfinite(mass), "mass"))
        return;
    m_Mass = mass;
    // The next UpdateMassFromShapes must compute again, even for this same total. The inertia
    // tensor is left as it was.
    m_MassFromShapesCurrent = false;
    ApplyMassToBody();
}

// The volume is reset first, so the caller's old value does not count. The pointers are borrowed
// from m_Shapes and last only as long as the shapes there.
std::vector<const KitShape*> KitActor::SolidShapes(float& volume) const
{
    std::vector<const KitShape*> solid;
    volume = 0.0f;
    for (const auto& shape : m_Shapes)
        if (!shape->IsTrigger() && !shape->IsMassless())
        {
            solid.push_back(shape.get());
            volume += shape->GetVolume();
        }
    return solid;
}

void KitActor::UpdateMassFromDensity(float density)
{
    float volume = 0.0f;
    SolidShapes(volume);
    // A mass of 0 would stop the body; a negative or NaN one wrecks the solver.
    if (!(density > 0.0f) || !std::isfinite(density) || !(volume > 0.0f))
    {
        WarningString(
            "The physics kit refused the density: it must be positive, and the body needs solid shapes.");
        return;
    }
    // Density 2 with 1.5 cubic metres of solid shapes gives a total mass of 3.
    UpdateMassFromShapes(density * volume);
}

// Shares the mass out by volume, finds the common centre, sums the shapes' inertia about it and
// turns the mass frame to the principal axes. For example, volumes 1 and 3 at x = 0 and x = 4 with
// a total of 8 get masses 2 and 6, and the centre lies at (0 * 2 + 4 * 6) / 8 = 3.
void KitActor::UpdateMassFromShapes(float totalMass)
{
    if (KitRefusesNonFinite(std::isfinite(totalMass), "mass"))
        return;
    // Colliders ask again after every change of their settings, changed or not.
    if (m_MassFromShapesCurrent && std::memcmp(&totalMass, &m_Mass, sizeof totalMass) == 0)
        return;
    m_Mass = totalMass;
    if (m_Body == nullptr)
        return;
    // Raised only past the body test, so a call that merely stored the mass does not pass for a
    // finished computation. The setters of mass, centre of mass and inertia lower it again.
    m_MassFromShapesCurrent = true;
    float volume = 0.0f;
    const std::vector<const KitShape*> solid = SolidShapes(volume);
    if (solid.empty())
    {
        // With no solid shape, the centre of mass and the inertia stay as they were; only the mass
        // reaches the body.
        ApplyMassToBody();
        return;
    }
    // Shapes without volume share equally: a mass of 6 over three of them gives 2 each. Both loops
    // below use this one rule, so that the centre and the tensor agree.
    const auto massOf = [&](const KitShape* shape)
    { return volume > 0.0f ? totalMass * shape->GetVolume() / volume : totalMass / float(solid.size()); };
    btVector3 center(0, 0, 0);
    for (const KitShape* shape : solid)
        center += ToBt(shape->m_LocalPose.position) * massOf(shape);
    // For a total of 0 each share is 0 and the sum is already the origin; dividing would give NaN.
    if (totalMass > 0.0f)
        center /= totalMass;
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const KitShape* shape : solid)
    {
        const float mass = massOf(shape);
        const btVector3 local = ToBt(shape->GetLocalInertia(mass));
        const btMatrix3x3 r(ToBt(shape->m_LocalPose).getBasis());
        btMatrix3x3 diagonal(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
        // Turns the shape's diagonal inertia from its own axes into the actor's.
        tensor += r * diagonal * r.transpose();
        // Parallel-axis theorem: a mass away from the centre adds mass * (d2 * identity - outer).
        // In the example above, the mass of 2 lies at d = (-3, 0, 0) and adds 2 * 9 = 18 about y
        // and z, and nothing about x.
        const btVector3 d = ToBt(shape->m_LocalPose.position) - center;
        const btMatrix3x3 outer(d.x() * d.x(), d.x() * d.y(), d.x() * d.z(), d.y() * d.x(), d.y() * d.y(),
                                d.y() * d.z(), d.z() * d.x(), d.z() * d.y(), d.z() * d.z());
        const btScalar d2 = d.length2();
        tensor += btMatrix3x3(d2, 0, 0, 0, d2, 0, 0, 0, d2) * mass;
        tensor -= outer * mass;
    }
    btMatrix3x3 axes;
    axes.setIdentity();
    // Bullet takes the inertia as three moments only, so the tensor is made diagonal and the
    // rotation found in axes goes into the mass frame.
    btMatrix3x3 principal = tensor;
    principal.diagonalize(axes, 1e-5f, 20);
    btQuaternion rotation;
    axes.getRotation(rotation);
    // Must be read while the old centre of mass still holds; read later, the body's unchanged
    // transform would yield a different actor pose.
    const KitPose pose = GetGlobalPose();
    m_CenterOfMass.position = FromBt(center);
    m_CenterOfMass.rotation = Quaternionf(rotation.x(), rotation.y(), rotation.z(), rotation.w());
    m_Inertia = Vector3f(principal[0][0], principal[1][1], principal[2][2]);
    // The pose that follows puts the bounds and the trigger objects.
    PlaceChildren();
    SetGlobalPose(pose);
    // Comes after the pose, since the world-space inertia depends on the body's orientation, which
    // the new principal axes change.
    ApplyMassToBody();
}

// The actor stays where it is and only its centre of mass moves within it. A later
// UpdateMassFromShapes replaces the position, even for an unchanged mass.
void KitActor::SetCenterOfMassLocalPosition(const Vector3f& position)
{
    if (KitRefusesNonFinite(IsFinite(position), "centre of mass"))
        return;
    m_MassFromShapesCurrent = false;
    const KitPose pose = GetGlobalPose();
    m_CenterOfMass.position = position;
    // The pose that follows puts the bounds and the trigger objects.
    PlaceChildren();
    SetGlobalPose(pose);
}

// Turns the axes about which the three moments of m_Inertia hold; the moments keep their numbers.
void KitActor::SetCenterOfMassLocalRotation(const Quaternionf& rotation)
{
    if (KitRefusesNonFinite(IsFiniteRotation(rotation), "rotation"))
        return;
    m_MassFromShapesCurrent = false;
    const KitPose pose = GetGlobalPose();
    m_CenterOfMass.rotation = rotation;
    // The pose that follows puts the bounds and the trigger objects.
    PlaceChildren();
    SetGlobalPose(pose);
}

Vector3f KitActor::GetCenterOfMassGlobalPosition() const
{
    return FromBt(m_Object->object->getWorldTransform().getOrigin());
}

Vector3f KitActor::GetMassSpaceInertia() const
{
    return m_Inertia;
}

void KitActor::SetMassSpaceInertia(const Vector3f& inertia)
{
    if (KitRefusesNonFinite(IsFinite(inertia), "inertia tensor"))
        return;
    m_Inertia = inertia;
    m_MassFromShapesCurrent = false;
    ApplyMassToBody();
}

// A target is used up when applied: a second call without a new one does nothing. It is an actor
// pose, hence the product with the centre of mass.
void KitActor::ApplyKinematicTarget()
{
    if (!m_HasKinematicTarget)
        return;
    m_Object->object->setWorldTransform(ToBt(m_KinematicTarget) * ToBt(m_CenterOfMass));
    m_HasKinematicTarget = false;
}

// The factor 1 - damping * dt stops at 0, so a large drag halts the body instead of reversing it:
// with dt 0.02, a drag of 2 keeps 0.96 of the velocity, and a drag of 100 would give -1 and keeps
// none.
void KitActor::ApplyDampingAndLimits(float dt)
{
    if (m_Body == nullptr || IsKinematic() || !m_Body->isActive())
        return;
    // Bullet clamps its own damping to 1; this keeps larger drags.
    m_Body->setLinearVelocity(m_Body->getLinearVelocity() * std::max(0.0f, 1.0f - m_LinearDamping * dt));
    btVector3 angular = m_Body->getAngularVelocity() * std::max(0.0f, 1.0f - m_AngularDamping * dt);
    // The limit acts on the damped spin and keeps its axis: 10 with a limit of 7 is scaled by 0.7.
    // A negative limit, possible only from the scene's parameters, means no cap.
    const float limit = GetMaxAngularVelocity();
    if (limit >= 0.0f && angular.length() > limit)
        angular *= limit / angular.length();
    m_Body->setAngularVelocity(angular);
}

void KitActor::RememberVelocityBeforeSolving()
{
    if (m_Body != nullptr)
        m_VelocityBeforeSolving = FromBt(m_Body->getLinearVelocity());
}

void KitActor::SetLinearDamping(float damping)
{
    // The damping scales the velocity: an infinite one gives infinite speed.
    if (!KitRefusesNonFinite(std::isfinite(damping), "drag"))
        m_LinearDamping = damping;
}

void KitActor::SetAngularDamping(float damping)
{
    if (!KitRefusesNonFinite(std::isfinite(damping), "angular drag"))
        m_AngularDamping = damping;
}

void KitActor::SetUseGravity(bool useGravity)
{
    m_UseGravity = useGravity;
    if (m_Body == nullptr)
        return;
    if (useGravity)
    {
        // The flag only stops the world from handing its gravity to the body; the gravity already
        // set on the body is separate, so both are changed.
        m_Body->setFlags(m_Body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(ToBt(m_Scene->GetGravity()));
    }
    else
    {
        m_Body->setFlags(m_Body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(btVector3(0, 0, 0));
    }
}

bool KitActor::IsKinematic() const
{
    return m_Body != nullptr && m_Body->isKinematicObject();
}

// Not the opposite of IsKinematic: an actor without a body is neither.
bool KitActor::IsSimulated() const
{
    return m_Body != nullptr && !m_Body->isKinematicObject();
}

void KitActor::SetKinematic(bool kinematic)
{
    if (m_Body == nullptr || kinematic == IsKinematic())
        return;
    int flags = m_Body->getCollisionFlags();
    flags = kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT
                      : flags & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    m_Body->setCollisionFlags(flags);
    // The pair filter judges kinematic bodies apart: entering the world
    // again lets it see every pair of this body anew.
    if (m_InWorld)
    {
        m_Scene->GetWorld().dynamics.removeRigidBody(m_Body);
        AddBodyToWorld();
    }
    // Must follow the change of flags, by which ApplyMassToBody chooses between no mass and
    // m_Mass.
    ApplyMassToBody();
    m_HasKinematicTarget = false;
    if (kinematic)
    {
        m_Body->setLinearVelocity(btVector3(0, 0, 0));
        m_Body->setAngularVelocity(btVector3(0, 0, 0));
        // Keeps Bullet from putting the kinematic body to sleep. The state is forced here and
        // below because setActivationState does not leave DISABLE_DEACTIVATION.
        m_Body->forceActivationState(DISABLE_DEACTIVATION);
    }
    else
        m_Body->forceActivationState(ACTIVE_TAG);
}

void KitActor::SetFreezeRotation(bool freeze)
{
    m_FreezeRotation = freeze;
    if (m_Body != nullptr)
        m_Body->setAngularFactor(freeze ? 0.0f : 1.0f);
}

Vector3f KitActor::GetLinearVelocity() const
{
    return m_Body != nullptr ? FromBt(m_Body->getLinearVelocity()) : Vector3f::zero;
}

// Ignored for a kinematic body. Unlike AddForce, this does not wake a sleeping one.
void KitActor::SetLinearVelocity(const Vector3f& velocity)
{
    if (KitRefusesNonFinite(IsFinite(velocity), "velocity"))
        return;
    if (m_Body != nullptr && !IsKinematic())
        m_Body->setLinearVelocity(ToBt(velocity));
}

Vector3f KitActor::GetAngularVelocity() const
{
    return m_Body != nullptr ? FromBt(m_Body->getAngularVelocity()) : Vector3f::zero;
}

void KitActor::SetAngularVelocity(const Vector3f& velocity)
{
    if (KitRefusesNonFinite(IsFinite(velocity), "velocity"))
        return;
    if (m_Body != nullptr && !IsKinematic())
        m_Body->setAngularVelocity(ToBt(velocity));
}

// Adds the part due to spin: a spin of 2 about z at an offset of 3 along x adds 6 along y.
Vector3f KitActor::GetPointVelocity(const Vector3f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector3f::zero;
    return FromBt(
        m_Body->getVelocityInLocalPoint(ToBt(worldPoint) - m_Body->getWorldTransform().getOrigin()));
}

void KitActor::AddForce(const Vector3f& force, int mode)
{
    // At the centre of mass the arm is zero, so the force causes no spin. The checks are left to
    // AddForceAtPosition.
    AddForceAtPosition(force, GetCenterOfMassGlobalPosition(), mode);
}

void KitActor::AddTorque(const Vector3f& torque, int mode)
{
    if (KitRefusesNonFinite(IsFinite(torque), "torque"))
        return;
    if (m_Body == nullptr || IsKinematic())
        return;
    const btVector3 t = ToBt(torque);
    switch (mode)
    {
    case kKitImpulse:
    case kKitSmoothImpulse:
        m_Body->applyTorqueImpulse(t);
        break;
    case kKitVelocityChange:
    case kKitSmoothVelocityChange:
        // setAngularVelocity ignores the angular factor, so it is applied here to keep a frozen
        // rotation frozen.
        m_Body->setAngularVelocity(m_Body->getAngularVelocity() + t * m_Body->getAngularFactor());
        break;
    case kKitAcceleration:
        // Bullet multiplies torque by the inverse inertia; multiplying by the inertia first leaves
        // the wanted acceleration. With a moment of 5, an acceleration of 2 needs a torque of 10.
        m_Body->applyTorque(m_Body->getInvInertiaTensorWorld().inverse() * t);
        break;
    default:
        m_Body->applyTorque(t);
        break;
    }
    m_Body->activate();
}

void KitActor::AddForceAtPosition(const Vector3f& force, const Vector3f& worldPoint, int mode)
{
    if (KitRefusesNonFinite(IsFinite(force) && IsFinite(worldPoint), "force"))
        return;
    if (m_Body == nullptr || IsKinematic())
        return;
    const btVector3 f = ToBt(force);
    const btVector3 arm = ToBt(worldPoint) - m_Body->getWorldTransform().getOrigin();
    switch (mode)
    {
    case kKitImpulse:
    case kKitSmoothImpulse:
        m_Body->applyImpulse(f, arm);
        break;
    case kKitVelocityChange:
    case kKitSmoothVelocityChange:
        // Bullet divides an impulse by the mass: a change of 3 at mass 2 is passed as 6, and the
        // mass cancels out.
        m_Body->applyImpulse(f * m_Mass, arm);
        break;
    case kKitAcceleration:
        m_Body->applyForce(f * m_Mass, arm);
        break;
    default:
        m_Body->applyForce(f, arm);
        break;
    }
    m_Body->activate();
}

void KitActor::SetSolverIterations(int count)
{
    m_SolverIterations = std::clamp(count, 1, 255);
}

bool KitActor::IsSleeping() const
{
    return m_Body != nullptr && m_Body->getActivationState() == ISLAND_SLEEPING;
}

void KitActor::WakeUp()
{
    if (m_Body != nullptr && !IsKinematic())
        m_Body->activate(true);
}

void KitActor::PutToSleep()
{
    if (m_Body != nullptr && !IsKinematic())
    {
        // Cleared so that the body does not resume its old motion when woken.
        m_Body->setLinearVelocity(btVector3(0, 0, 0));
        m_Body->setAngularVelocity(btVector3(0, 0, 0));
        m_Body->forceActivationState(ISLAND_SLEEPING);
    }
}

void KitActor::ApplySleepThresholds(const KitParameters& parameters)
{
    if (m_Body == nullptr)
        return;
    // The scene's parameters hold squares while Bullet wants plain speeds: 0.25 becomes 0.5. A
    // negative member means that none was set.
    const float linear = m_SleepLinearVelocity >= 0.0f
                             ? m_SleepLinearVelocity
                             : std::sqrt(std::max(0.0f, parameters.sleepLinearVelocitySquared));
    const float angular = m_SleepAngularVelocity >= 0.0f
                              ? m_SleepAngularVelocity
                              : std::sqrt(std::max(0.0f, parameters.sleepAngularVelocitySquared));
    m_Body->setSleepingThresholds(linear, angular);
}

float KitActor::GetMaxAngularVelocity() const
{
    return m_MaxAngularVelocity >= 0.0f ? m_MaxAngularVelocity : m_Scene->GetParameters().maxAngularVelocity;
}

void KitActor::SetMaxAngularVelocity(float velocity)
{
    // Negative values are raised to 0, since a negative member means the scene's limit. Passing -1
    // therefore forbids spin rather than restoring the default.
    if (!KitRefusesNonFinite(std::isfinite(velocity), "maximum angular velocity"))
        m_MaxAngularVelocity = std::max(0.0f, velocity);
}

// Answers the threshold in force on the body, which may come from the scene, not the member.
float KitActor::GetSleepLinearVelocity() const
{
    return m_Body != nullptr ? m_Body->getLinearSleepingThreshold() : 0.0f;
}

void KitActor::SetSleepLinearVelocity(float velocity)
{
    if (KitRefusesNonFinite(std::isfinite(velocity), "sleep velocity"))
        return;
    m_SleepLinearVelocity = std::max(0.0f, velocity);
    ApplySleepThresholds(m_Scene->GetParameters());
}

float KitActor::GetSleepAngularVelocity() const
{
    return m_Body != nullptr ? m_Body->getAngularSleepingThreshold() : 0.0f;
}

void KitActor::SetSleepAngularVelocity(float velocity)
{
    if (KitRefusesNonFinite(std::isfinite(velocity), "sleep angular velocity"))
        return;
    m_SleepAngularVelocity = std::max(0.0f, velocity);
    ApplySleepThresholds(m_Scene->GetParameters());
}
