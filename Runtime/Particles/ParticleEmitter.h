#pragma once
// The component that owns a particle system's particles. Each frame it
// emits by its rate into its own array, then hands the array to the
// animator and the world collider of its game object and queues the
// renderer there; it never ages or removes particles itself. Where new
// particles appear is the subclass's shape. Every emitter on an active game
// object is in one global list, walked once per frame.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Particles/ParticleStruct.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Rand;

class ParticleEmitter : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(ParticleEmitter, Component, 88)
    MIVRA_DECLARE_SERIALIZE()

    ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);

    // One frame of every listed emitter, with the time manager's step.
    static void UpdateAll();
    // The listed emitters, in update order.
    static int GetListedEmitterCount();

    void OnAfterLoad(int mode) override;
    void Deactivate(int deactivationCode) override;

    void UpdateParticleSystem(float deltaTime);
    void TimedEmit(float deltaTime);
    // Appends n particles (never beyond the limit) that the shape initialises;
    // invDeltaTime scales the emitter-motion part of their start velocity.
    void Emit(unsigned n, float invDeltaTime);
    void EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                 const ColorRGBA32& color, float rotationDegrees, float angularVelocityDegrees);
    void ResetEmitterPosition();
    void ClearParticles();

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    EmitterParticleInfo& GetParticleInfo() { return m_PrivateInfo; }
    const EmitterParticleInfo& GetParticleInfo() const { return m_PrivateInfo; }
    float GetEmissionRemainder() const { return m_EmissionFrac; }

    // Script access: reading checks the range, assigning keeps the particles
    // with energy left, up to the limit.
    void ReadParticles(ScriptParticle* destination, int start, int count) const;
    void SetParticles(const ScriptParticle* source, int count);

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool IsEmitting() const { return m_Emit; }
    void SetEmit(bool emit);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool value) { m_OneShot = value; }

    // The fields scripts reach by plain stores; the setters mark the object dirty.
#define MIVRA_EMITTER_PROPERTY(Type, Name, field)                                                            \
    Type Get##Name() const                                                                                   \
    {                                                                                                        \
        return field;                                                                                        \
    }                                                                                                        \
    void Set##Name(Type value)                                                                               \
    {                                                                                                        \
        field = value;                                                                                       \
        SetDirty();                                                                                          \
    }
    MIVRA_EMITTER_PROPERTY(float, MinSize, m_MinSize)
    MIVRA_EMITTER_PROPERTY(float, MaxSize, m_MaxSize)
    // A NaN rate or life would stop the emitter for good: such values are
    // made finite with a report.
#define MIVRA_EMITTER_FINITE_PROPERTY(Name, field, scriptName)                                               \
    float Get##Name() const                                                                                  \
    {                                                                                                        \
        return field;                                                                                        \
    }                                                                                                        \
    void Set##Name(float value)                                                                              \
    {                                                                                                        \
        field = FiniteSetting(value, scriptName);                                                            \
        SetDirty();                                                                                          \
    }
    MIVRA_EMITTER_FINITE_PROPERTY(MinEnergy, m_MinEnergy, "minEnergy")
    MIVRA_EMITTER_FINITE_PROPERTY(MaxEnergy, m_MaxEnergy, "maxEnergy")
    MIVRA_EMITTER_FINITE_PROPERTY(MinEmission, m_MinEmission, "minEmission")
    MIVRA_EMITTER_FINITE_PROPERTY(MaxEmission, m_MaxEmission, "maxEmission")
#undef MIVRA_EMITTER_FINITE_PROPERTY
    MIVRA_EMITTER_PROPERTY(float, EmitterVelocityScale, m_EmitterVelocityScale)
    MIVRA_EMITTER_PROPERTY(float, AngularVelocity, m_AngularVelocity)
    MIVRA_EMITTER_PROPERTY(float, RndAngularVelocity, m_RndAngularVelocity)
    MIVRA_EMITTER_PROPERTY(bool, RndRotation, m_RndRotation)
    MIVRA_EMITTER_PROPERTY(Vector3f, WorldVelocity, m_WorldVelocity)
    MIVRA_EMITTER_PROPERTY(Vector3f, LocalVelocity, m_LocalVelocity)
    MIVRA_EMITTER_PROPERTY(Vector3f, RndVelocity, m_RndVelocity)
    MIVRA_EMITTER_PROPERTY(Vector3f, TangentVelocity, m_TangentVelocity)
#undef MIVRA_EMITTER_PROPERTY

protected:
    // Initialises every particle from firstIndex to the end of the array and
    // grows the bounds by each.
    virtual void EmitInShape(ParticleArray& particles, const Vector3f& baseVelocity,
                             const Matrix3x3f& rotation, unsigned firstIndex) = 0;

    // The steps shared by the shapes; each draws from the shape's generator.
    void InitParticleEnergy(Rand& random, Particle& particle, float deltaTime) const;
    // NaN becomes 0 and an infinity the largest life; a changed value is reported.
    float FiniteSetting(float value, const char* name) const;
    void InitSpawnPosition(Rand& random, Particle& particle, const Vector3f& baseVelocity,
                           float deltaTime) const;
    void AddRandomVelocity(Rand& random, Particle& particle, const Matrix3x3f& rotation) const;
    void InitRotationAndSpin(Rand& random, Particle& particle) const;
    void InitSize(Rand& random, Particle& particle) const;

    EmitterParticleInfo m_PrivateInfo;

private:
    void CalcBaseVelocity(Vector3f& velocity, Matrix3x3f& rotation, float invDeltaTime) const;
    void UpdateListMembership();

    bool m_Enabled = true;
    bool m_Emit = true;
    float m_MinSize = 0.1f;
    float m_MaxSize = 0.1f;
    float m_MinEnergy = 3.0f;
    float m_MaxEnergy = 3.0f;
    float m_MinEmission = 50.0f;
    float m_MaxEmission = 50.0f;
    Vector3f m_WorldVelocity = Vector3f::zero;
    Vector3f m_LocalVelocity = Vector3f::zero;
    Vector3f m_RndVelocity = Vector3f::zero;
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_TangentVelocity = Vector3f::zero;
    float m_AngularVelocity = 0.0f;
    float m_RndAngularVelocity = 0.0f;
    bool m_RndRotation = false;
    bool m_UseWorldSpace = true;
    bool m_OneShot = false;

    Vector3f m_EmitterPosition = Vector3f::zero;
    Vector3f m_PreviousEmitterPosition = Vector3f::zero;
    ParticleArray m_Particles;
    float m_EmissionFrac = 0.0f;
    bool m_FirstFrame = true;
    ListNode<ParticleEmitter> m_EmittersNode{this};
};

// 1 / dt, or 1 for a step too small to divide by.
float CalcParticleInvDeltaTime(float deltaTime);
// The time manager's frame step; 0 without one.
float GetParticleDeltaTime();
