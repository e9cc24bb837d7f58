/*
 * Tests each particle's last step against the physics world and writes the bounce back into the
 * emitter's array. Position and velocity go to world space for the ray test and return to the
 * particles' own space afterwards. Collision messages are sent in the middle of the loop, after
 * the bounce is stored and before energy is taken, so objects are looked up again by ID and the
 * particle by index. A particle that hit and is then spent or too slow is removed on the spot.
 */
#include "Runtime/Particles/WorldParticleCollider.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Particles/ParticleEmitter.h"

namespace
{
// Between the particles' space and the world: the identity for world-space
// particles, else the game object's position and rotation without scale.
class ParticleSpace
{
public:
    ParticleSpace(const Component& owner, bool worldSpace)
    {
        const Transform* transform = owner.QueryComponent<Transform>();
        // Without a Transform, local particles are treated as if they were in world space.
        m_Local = !worldSpace && transform != nullptr;
        if (m_Local)
            m_ToWorld = transform->GetWorldTRMatrix();
    }
    Vector3f PointToWorld(const Vector3f& p) const { return m_Local ? m_ToWorld.MultiplyPoint3(p) : p; }
    Vector3f VectorToWorld(const Vector3f& v) const { return m_Local ? m_ToWorld.MultiplyVector3(v) : v; }
    Vector3f VectorFromWorld(const Vector3f& v) const
    {
        if (!m_Local)
            return v;
        // Multiplies by the transpose, which undoes the matrix only because it holds a rotation
        // without scale.
        const Matrix4x4f& m = m_ToWorld;
        return Vector3f(m.Get(0, 0) * v.x + m.Get(1, 0) * v.y + m.Get(2, 0) * v.z,
                        m.Get(0, 1) * v.x + m.Get(1, 1) * v.y + m.Get(2, 1) * v.z,
                        m.Get(0, 2) * v.x + m.Get(1, 2) * v.y + m.Get(2, 2) * v.z);
    }
    Vector3f PointFromWorld(const Vector3f& p) const
    {
        // The translation comes off before the rotation is undone, the reverse of PointToWorld.
        return m_Local ? VectorFromWorld(p - m_ToWorld.GetPosition()) : p;
    }

private:
    bool m_Local = false;
    Matrix4x4f m_ToWorld;
};

// Looks the object up by ID, since a pointer kept across a message may dangle.
bool IsAlive(int instanceID)
{
    return Object::LookupInstanceIDNoLock(instanceID) != nullptr;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(WorldParticleCollider, kConcreteClass)

WorldParticleCollider::WorldParticleCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode)
{
}

template <class TransferFunction> void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    // The bool takes a single byte, so the stream is padded before the float that follows.
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

MIVRA_IMPLEMENT_SERIALIZE(WorldParticleCollider)

void WorldParticleCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

// Expects positions already advanced by velocity * deltaTime, because the ray is traced back from
// them by that step.
bool WorldParticleCollider::UpdateParticleCollisions(ParticleArray& particles, EmitterParticleInfo& info,
                                                     float deltaTime)
{
    PhysicsManager* physics = GetPhysicsManager();
    if (physics == nullptr || particles.empty())
        return true;
    // Compared with squared speeds, which saves a root. At the default of 0 no particle dies of
    // slowness, as the test is a strict less-than.
    const float killSpeed2 = m_MinKillVelocity * m_MinKillVelocity;
    const ParticleSpace space(*this, info.useWorldSpace);
    // A collision handler may clear or replace the particles, or destroy
    // the particle system: the array is reached by index and its size read
    // again after every message.
    const int ownID = GetInstanceID();
    const ParticleEmitter* emitter = QueryComponent<ParticleEmitter>();
    const int emitterID = emitter != nullptr ? emitter->GetInstanceID() : 0;

    std::size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        const Vector3f step = space.VectorToWorld(p.velocity * deltaTime);
        const Vector3f position = space.PointToWorld(p.position);
        const float distance = Magnitude(step);
        // A particle that hardly moved gives no usable ray direction, and dividing by its distance
        // could divide by zero.
        if (distance < 0.00001f)
        {
            ++i;
            continue;
        }
        // The ray starts where the step began and reaches half the size past its end: a step of
        // 0.5 with size 0.2 is cast over 0.6.
        const Ray ray(position - step, step / distance);
        RaycastHit hit;
        if (!physics->Raycast(ray, 0.5f * p.size + distance, hit, static_cast<int>(m_CollidesWith.m_Bits)))
        {
            ++i;
            continue;
        }
        // Damps the whole velocity, then mirrors it about the normal. With factor 0.5, (1, -2, 0)
        // becomes (0.5, -1, 0), and on a floor with normal (0, 1, 0) it leaves as (0.5, 1, 0).
        const Vector3f damped = space.VectorToWorld(p.velocity) * m_BounceFactor;
        const Vector3f bounced = damped + hit.normal * (-2.0f * Dot(damped, hit.normal));
        p.velocity = space.VectorFromWorld(bounced);
        p.position = space.PointFromWorld(hit.point + hit.normal * (0.51f * p.size));

        if (m_SendCollisionMessage && hit.collider != nullptr)
        {
            GameObject* hitObject = hit.collider->GetGameObject();
            GameObject* ownObject = GetGameObject();
            // Taken before the first message, whose handler may destroy the collider that was hit.
            const int hitColliderID = hit.collider->GetInstanceID();
            SendMessage(kParticleCollision, MessageData(hitObject));
            if (!IsAlive(ownID) || (emitterID != 0 && !IsAlive(emitterID)))
                return false;
            if (IsAlive(hitColliderID))
                hit.collider->SendMessage(kParticleCollision, MessageData(ownObject));
            if (!IsAlive(ownID) || (emitterID != 0 && !IsAlive(emitterID)))
                return false;
            if (i >= particles.size())
                break;
        }
        // Fetched anew, because a handler may have made the array reallocate and left p dangling.
        Particle& collided = particles[i];
        collided.energy -= m_CollisionEnergyLoss;
        if (collided.energy <= 0.0f || SqrMagnitude(bounced) < killSpeed2)
        {
            // The last particle fills the gap, so removal is cheap but does not keep the order. i
            // stays put so that the moved particle is tested too.
            collided = particles.back();
            particles.pop_back();
            continue;
        }
        GrowBox(info.aabb, collided.position);
        ++i;
    }
    return true;
}
