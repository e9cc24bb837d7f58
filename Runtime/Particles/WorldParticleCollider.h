#pragma once
// Bounces the particles of the emitter on its game object off the physics
// world: each particle's last step is cast as a ray, and a particle that
// hit something is mirrored off the surface, put just off it, loses some
// life and may be reported to both game objects.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Particles/ParticleStruct.h"

class WorldParticleCollider : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(WorldParticleCollider, Component, 76)
    MIVRA_DECLARE_SERIALIZE()

    WorldParticleCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    void ResetToDefaults() override;

    // False when a collision handler destroyed this collider or the emitter
    // whose particles it was given: the caller must not touch either again.
    bool UpdateParticleCollisions(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime);

    float GetBounceFactor() const { return m_BounceFactor; }
    void SetBounceFactor(float value) { m_BounceFactor = value; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    void SetCollisionEnergyLoss(float value) { m_CollisionEnergyLoss = value; }
    std::uint32_t GetCollidesWith() const { return m_CollidesWith.m_Bits; }
    void SetCollidesWith(std::uint32_t mask) { m_CollidesWith.m_Bits = mask; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    void SetSendCollisionMessage(bool value) { m_SendCollisionMessage = value; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    void SetMinKillVelocity(float value) { m_MinKillVelocity = value; }

private:
    float m_BounceFactor = 0.5f;
    float m_CollisionEnergyLoss = 0.0f;
    BitField m_CollidesWith{0xFFFFFFFFu};
    bool m_SendCollisionMessage = false;
    float m_MinKillVelocity = 0.0f;
};
