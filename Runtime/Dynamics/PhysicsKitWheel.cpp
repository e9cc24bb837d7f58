#include "Runtime/Dynamics/PhysicsKitWheel.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>

namespace
{
bool IsValidTireFunction(const KitTireFunctionDesc& f)
{
    // Written so that a NaN fails every test.
    return f.extremumSlip > 0.0f && f.extremumSlip < f.asymptoteSlip && std::isfinite(f.asymptoteSlip) &&
           f.extremumValue > 0.0f && std::isfinite(f.extremumValue) && f.asymptoteValue > 0.0f &&
           std::isfinite(f.asymptoteValue) && f.stiffnessFactor >= 0.0f && std::isfinite(f.stiffnessFactor);
}

bool IsNonNegative(float value)
{
    return value >= 0.0f && std::isfinite(value);
}

btQuaternion ToBtRotation(const Quaternionf& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}

// The closest solid shape on the ray that the wheel's group collides with,
// leaving out the wheel's own body.
struct GroundRay : btCollisionWorld::ClosestRayResultCallback
{
    GroundRay(const btVector3& from, const btVector3& to, const KitShape& wheel)
        : ClosestRayResultCallback(from, to), wheel(wheel)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != &wheel.GetActor().GetCollisionObject() && object->hasContactResponse() &&
               RayResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const btVector3 point = m_rayFromWorld.lerp(m_rayToWorld, result.m_hitFraction);
        KitShape* shape = KitShapeOfHit(result.m_collisionObject, result.m_localShapeInfo, point);
        if (shape == nullptr ||
            !wheel.GetActor().GetScene().GetGroupCollisionFlag(wheel.GetGroup(), shape->GetGroup()))
            return m_closestHitFraction;
        ground = shape;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    const KitShape& wheel;
    KitShape* ground = nullptr;
};

// The impulse along the direction at the point that brings the body's
// velocity there along it by the change, within the limit either way.
float LimitedImpulse(float change, float denominator, float limit)
{
    if (!(denominator > 0.0f))
        return 0.0f;
    return std::clamp(change / denominator, -limit, limit);
}

btRigidBody* DynamicBodyOf(const KitShape* shape)
{
    if (shape == nullptr || !shape->GetActor().IsDynamic() || shape->GetActor().IsKinematic())
        return nullptr;
    return btRigidBody::upcast(&shape->GetActor().GetCollisionObject());
}
} // namespace

float EvaluateTireFunction(const KitTireFunctionDesc& f, float slip)
{
    const float s = std::abs(slip);
    float value = f.asymptoteValue;
    if (s <= f.extremumSlip)
    {
        const float t = s / f.extremumSlip;
        value = f.extremumValue * t * (2.0f - t);
    }
    else if (s < f.asymptoteSlip)
    {
        const float u = (s - f.extremumSlip) / (f.asymptoteSlip - f.extremumSlip);
        value = f.extremumValue + (f.asymptoteValue - f.extremumValue) * u * u * (3.0f - 2.0f * u);
    }
    return value * f.stiffnessFactor;
}

bool IsValidWheelDesc(const KitWheelDesc& desc)
{
    return desc.radius > 0.0f && std::isfinite(desc.radius) && IsNonNegative(desc.suspensionTravel) &&
           desc.inverseWheelMass > 0.0f && std::isfinite(desc.inverseWheelMass) &&
           std::isfinite(desc.motorTorque) && std::isfinite(desc.steerAngle) &&
           IsNonNegative(desc.brakeTorque) && IsNonNegative(desc.suspension.spring) &&
           IsNonNegative(desc.suspension.damper) && std::isfinite(desc.suspension.targetValue) &&
           IsValidTireFunction(desc.longitudalTireForceFunction) &&
           IsValidTireFunction(desc.lateralTireForceFunction);
}

bool KitWheel::GetContact(KitWheelContactData& contact) const
{
    if (!m_HasContact)
        return false;
    contact = m_Contact;
    return true;
}

float KitWheel::InverseInertia() const
{
    // A solid disc: half the mass times the radius squared.
    return 2.0f * m_Desc.inverseWheelMass / (m_Desc.radius * m_Desc.radius);
}

void KitWheel::TurnFreely(float dt)
{
    const float inverseInertia = InverseInertia();
    m_AxleSpeed += m_Desc.motorTorque * inverseInertia * dt;
    // The brake slows the axle down to standing, never backwards.
    const float braking = m_Desc.brakeTorque * inverseInertia * dt;
    m_AxleSpeed = std::abs(m_AxleSpeed) <= braking ? 0.0f : m_AxleSpeed - std::copysign(braking, m_AxleSpeed);
}

// Where the wheel touches the ground in a step, and the bodies it pushes
// apart there: the wheel's own and a moving ground's.
struct KitWheel::GroundTouch
{
    btVector3 point;
    btVector3 normal;
    btRigidBody* body;
    btRigidBody* ground;
    // The rolling and sideways directions on the ground.
    btVector3 forward{0, 0, 0};
    btVector3 side{0, 0, 0};

    btVector3 VelocityAt(const btRigidBody* b) const
    {
        return b != nullptr ? b->getVelocityInLocalPoint(point - b->getCenterOfMassPosition())
                            : btVector3(0, 0, 0);
    }

    // The wheel's body's velocity at the point less the ground's.
    btVector3 RelativeVelocity() const { return VelocityAt(body) - VelocityAt(ground); }

    void Push(const btVector3& impulse) const
    {
        body->applyImpulse(impulse, point - body->getCenterOfMassPosition());
        if (ground != nullptr)
        {
            ground->applyImpulse(-impulse, point - ground->getCenterOfMassPosition());
            ground->activate();
        }
    }

    // The steered wheel's forward and sideways axes laid onto the ground;
    // false when either stands on the ground's normal.
    bool FindDirections(const btMatrix3x3& steered)
    {
        forward = steered.getColumn(2);
        forward -= normal * forward.dot(normal);
        side = steered.getColumn(0);
        side -= normal * side.dot(normal);
        if (forward.length2() < 1e-8f || side.length2() < 1e-8f)
            return false;
        forward.normalize();
        side.normalize();
        return true;
    }
};

void KitWheel::Update(KitShape& shape, float dt)
{
    btRigidBody* body = DynamicBodyOf(&shape);
    const bool usable = body != nullptr && IsValidWheelDesc(m_Desc);
    // A sleeping car stays where its wheels last touched the ground.
    if (usable && !body->isActive())
        return;
    m_HasContact = false;
    // A body the settings made unusable (a NaN torque, say) is left alone.
    if (!usable)
        return;
    const KitPose pose = shape.GetGlobalPose();
    const btMatrix3x3 basis(ToBtRotation(pose.rotation));
    const btMatrix3x3 steered = basis * btMatrix3x3(btQuaternion(btVector3(0, 1, 0), m_Desc.steerAngle));
    const btVector3 up = basis.getColumn(1);
    const btVector3 from = ToBt(pose.position);
    const float reach = m_Desc.suspensionTravel + m_Desc.radius;
    GroundRay ray(from, from - up * reach, shape);
    shape.GetActor().GetScene().GetDynamicsWorld().rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    TurnFreely(dt);
    if (!ray.hasHit() || ray.ground == nullptr)
        return;

    GroundTouch touch{ray.m_hitPointWorld, ray.m_hitNormalWorld.normalized(), body,
                      DynamicBodyOf(ray.ground)};
    const float load = Suspend(touch, up, ray.m_closestHitFraction * reach, reach, dt);
    if (!touch.FindDirections(steered))
        return;
    const float longitudalSlip = Roll(touch, dt);
    const float lateralSlip = Grip(touch, dt);

    m_HasContact = true;
    m_Contact.contactPoint = FromBt(touch.point);
    m_Contact.contactNormal = FromBt(touch.normal);
    m_Contact.longitudalDirection = FromBt(touch.forward);
    m_Contact.lateralDirection = FromBt(touch.side);
    m_Contact.contactForce = load;
    m_Contact.longitudalSlip = longitudalSlip;
    m_Contact.lateralSlip = lateralSlip;
    m_Contact.otherShape = ray.ground;
}

float KitWheel::Suspend(const GroundTouch& touch, const btVector3& up, float distance, float reach,
                        float dt) const
{
    // The suspension: a spring from its relaxed point and a damper on the
    // speed of compression; it only pushes.
    const float compression = std::max(0.0f, reach - distance);
    const float compressionSpeed = -float(touch.RelativeVelocity().dot(up));
    const KitSpringDesc& spring = m_Desc.suspension;
    const float load =
        std::max(0.0f, spring.spring * (compression - spring.targetValue * m_Desc.suspensionTravel) +
                           spring.damper * compressionSpeed);
    touch.Push(touch.normal * (load * dt));
    return load;
}

float KitWheel::Roll(const GroundTouch& touch, float dt)
{
    // Along: the tire pulls the wheel's surface and the ground to the same
    // speed, no harder than its curve allows at that slip.
    const float radius = m_Desc.radius;
    const float inverseInertia = InverseInertia();
    const float longitudalSlip = m_AxleSpeed * radius - float(touch.RelativeVelocity().dot(touch.forward));
    const float alongDenominator =
        touch.body->computeImpulseDenominator(touch.point, touch.forward) +
        (touch.ground != nullptr ? touch.ground->computeImpulseDenominator(touch.point, touch.forward)
                                 : 0.0f) +
        radius * radius * inverseInertia;
    const float along =
        LimitedImpulse(longitudalSlip, alongDenominator,
                       EvaluateTireFunction(m_Desc.longitudalTireForceFunction, longitudalSlip) * dt);
    touch.Push(touch.forward * along);
    m_AxleSpeed -= along * radius * inverseInertia;
    return longitudalSlip;
}

float KitWheel::Grip(const GroundTouch& touch, float dt) const
{
    // Across: the tire stops the sideways sliding within its curve.
    const float lateralSlip = float(touch.RelativeVelocity().dot(touch.side));
    const float acrossDenominator =
        touch.body->computeImpulseDenominator(touch.point, touch.side) +
        (touch.ground != nullptr ? touch.ground->computeImpulseDenominator(touch.point, touch.side) : 0.0f);
    const float across =
        LimitedImpulse(-lateralSlip, acrossDenominator,
                       EvaluateTireFunction(m_Desc.lateralTireForceFunction, lateralSlip) * dt);
    touch.Push(touch.side * across);
    return lateralSlip;
}

// -------------------------------------------------------------------------

void KitWheelSet::Add(KitShape& wheel)
{
    m_Wheels.push_back(&wheel);
}

void KitWheelSet::Remove(KitShape& wheel)
{
    std::erase(m_Wheels, &wheel);
}

void KitWheelSet::ForgetShape(const KitShape& shape)
{
    for (KitShape* wheel : m_Wheels)
        if (KitWheel* kit = wheel->GetWheel(); kit->m_HasContact && kit->m_Contact.otherShape == &shape)
            kit->m_HasContact = false;
}

void KitWheelSet::BeforeStep(float dt)
{
    for (KitShape* wheel : m_Wheels)
        wheel->GetWheel()->Update(*wheel, dt);
}
