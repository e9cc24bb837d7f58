/*
 * Adds only the shape to the base emitter: the settings kept here are read by the EmitInShape
 * override whenever new particles need a place.
 */
#pragma once
// The emitter whose particles appear inside an ellipsoid centred on it, or
// in a shell next to its surface.

#include "Runtime/Particles/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
    MIVRA_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, 15)
    MIVRA_DECLARE_SERIALIZE()

    EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);

    const Vector3f& GetEllipsoid() const { return m_Ellipsoid; }
    void SetEllipsoid(const Vector3f& ellipsoid) { m_Ellipsoid = ellipsoid; }
    float GetMinEmitterRange() const { return m_MinEmitterRange; }
    void SetMinEmitterRange(float range) { m_MinEmitterRange = range; }

protected:
    void EmitInShape(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                     unsigned firstIndex) override;

private:
    void InitParticle(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                      float deltaTime) const;

    Vector3f m_Ellipsoid = Vector3f::one;
    // A share of the volume, not of the radius: 0 fills the ellipsoid and 1 leaves only its
    // surface. Keep it between the two, as the setter does not clamp.
    float m_MinEmitterRange = 0.0f;
};
