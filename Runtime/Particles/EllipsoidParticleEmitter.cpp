/*
 * Places new particles at random inside an ellipsoid and gives them their starting motion.
 * EmitInShape runs over the freshly added records and calls InitParticle for each, then widens the
 * shared bounds to take in its position. All random values come from one generator, so the order
 * of the draws is part of the result.
 */
#include "Runtime/Particles/EllipsoidParticleEmitter.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <cmath>

namespace
{
constexpr TransferMetaFlags kEllipsoidMetaFlag = 0x800;

// The vector divided by its length, or zero when it is too short to have a direction.
Vector3f DirectionOrZero(const Vector3f& v, float length)
{
    return length > 0.00001f ? v / length : Vector3f::zero;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter, kConcreteClass)

EllipsoidParticleEmitter::EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : ParticleEmitter(allocator, mode)
{
}

// The order of these calls is the stored layout, so reordering them would break existing data.
template <class TransferFunction> void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", kEllipsoidMetaFlag);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

MIVRA_IMPLEMENT_SERIALIZE(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::EmitInShape(ParticleArray& particles, const Vector3f& baseVelocity,
                                           const Matrix3x3f& rotation, unsigned firstIndex)
{
    const float deltaTime = GetParticleDeltaTime();
    // Records before firstIndex are already alive and stay as they are.
    for (std::size_t i = firstIndex; i < particles.size(); ++i)
    {
        InitParticle(particles[i], baseVelocity, rotation, deltaTime);
        GrowBox(m_PrivateInfo.aabb, particles[i].position);
    }
}

void EllipsoidParticleEmitter::InitParticle(Particle& particle, const Vector3f& baseVelocity,
                                            const Matrix3x3f& rotation, float deltaTime) const
{
    Rand& random = GetEllipsoidEmitterRandom();
    InitParticleEnergy(random, particle, deltaTime);
    // Sets the starting position to which the offset is added further down, so it must come first.
    InitSpawnPosition(random, particle, baseVelocity, deltaTime);

    const float u1 = random.GetFloat();
    const float u2 = random.GetFloat();
    const float u3 = random.GetFloat();
    // A uniform cosine spreads directions evenly over the sphere; u1 = 0.25 gives c = 0.5.
    const float c = 1.0f - 2.0f * u1;
    const float phi = 6.2831855f * (1.0f - u2);
    // The cube root spreads points evenly by volume. With a range of 0.125, u3 = 1 gives r = 0.5
    // and u3 = 0 gives 1.
    const float r = std::pow(1.0f - u3 + m_MinEmitterRange * u3, 0.33333334f);
    const float s = std::sqrt(1.0f - c * c);
    const Vector3f offset(s * std::cos(phi) * r * m_Ellipsoid.x, s * std::sin(phi) * r * m_Ellipsoid.y,
                          c * r * m_Ellipsoid.z);
    particle.position += rotation.MultiplyVector3(offset);

    particle.velocity = baseVelocity;
    AddRandomVelocity(random, particle, rotation);
    InitRotationAndSpin(random, particle);

    const Vector3f& o = offset;
    // Perpendicular to the offset and horizontal, or zero when the offset lies on the y axis.
    const Vector3f e1 = DirectionOrZero(Vector3f(o.z, 0.0f, -o.x), std::sqrt(o.z * o.z + o.x * o.x));
    const Vector3f e2 = DirectionOrZero(Vector3f(o.x, 0.0f, -o.y), std::sqrt(o.x * o.x + o.y * o.y));
    // Points outward from the centre, so tangent.z drives particles away from it.
    const Vector3f e3 = DirectionOrZero(o, Magnitude(o));
    const Vector3f& tangent = GetTangentVelocity();
    particle.velocity += rotation.MultiplyVector3(e1 * tangent.x);
    particle.velocity += rotation.MultiplyVector3(e2 * tangent.y);
    particle.velocity += rotation.MultiplyVector3(e3 * tangent.z);

    InitSize(random, particle);
}
