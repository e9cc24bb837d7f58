/*
 * Declares the settings and the per-frame entry point of the animator. The emitter passes its own
 * particle array and info to UpdateAnimator after emitting and before collisions, so the animator
 * keeps no particles itself. What it does carry from frame to frame is the autodestruct state,
 * which moves from armed to seen when an update finds particles.
 */
#pragma once
// Ages, colours, pushes, swirls, moves and grows the particles of the
// emitter on its game object, removes the dead ones and measures their
// bounds; it can destroy its game object once the effect is over.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Particles/ParticleStruct.h"

class ParticleAnimator : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(ParticleAnimator, Component, 12)
    MIVRA_DECLARE_SERIALIZE()

    static constexpr int kColorKeyCount = 5;
    // Two active states are needed because an empty array means "not started" before the first
    // particle and "over" after the last.
    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructArmed = 1,
        kAutodestructSeenParticles = 2,
    };

    ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode);

    void UpdateAnimator(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime);
    // Looks at state and info but not at the array; ask only when no particles are left.
    bool WillDestroyGameObject(const EmitterParticleInfo& info) const;

    // The array bound in the signature is not enforced: both functions need room for
    // kColorKeyCount entries.
    void GetColorAnimation(ColorRGBAf out[kColorKeyCount]) const;
    void SetColorAnimation(const ColorRGBAf colors[kColorKeyCount]);

    bool GetAutodestruct() const { return m_Autodestruct != kAutodestructOff; }
    void SetAutodestruct(bool value);
    int GetAutodestructState() const { return m_Autodestruct; }

// Makes a getter and a setter that marks the object dirty; undefined again below so that it does
// not leak to includers.
#define MIVRA_ANIMATOR_PROPERTY(Type, Name, field)                                                           \
    Type Get##Name() const                                                                                   \
    {                                                                                                        \
        return field;                                                                                        \
    }                                                                                                        \
    void Set##Name(Type value)                                                                               \
    {                                                                                                        \
        field = value;                                                                                       \
        SetDirty();                                                                                          \
    }
    MIVRA_ANIMATOR_PROPERTY(bool, DoesAnimateColor, m_DoesAnimateColor)
    MIVRA_ANIMATOR_PROPERTY(Vector3f, WorldRotationAxis, m_WorldRotationAxis)
    MIVRA_ANIMATOR_PROPERTY(Vector3f, LocalRotationAxis, m_LocalRotationAxis)
    MIVRA_ANIMATOR_PROPERTY(float, SizeGrow, m_SizeGrow)
    MIVRA_ANIMATOR_PROPERTY(Vector3f, RndForce, m_RndForce)
    MIVRA_ANIMATOR_PROPERTY(Vector3f, Force, m_Force)
    MIVRA_ANIMATOR_PROPERTY(float, Damping, m_Damping)
    MIVRA_ANIMATOR_PROPERTY(bool, StopSimulation, m_StopSimulation)
#undef MIVRA_ANIMATOR_PROPERTY

private:
    // Expects info.aabb to be reset by the caller, and may shorten and reorder the array.
    void AnimateParticles(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime);

    Vector3f m_WorldRotationAxis = Vector3f::zero;
    Vector3f m_LocalRotationAxis = Vector3f::zero;
    Vector3f m_RndForce = Vector3f::zero;
    Vector3f m_Force = Vector3f::zero;
    // Share of the velocity kept after one second; 1 means no damping.
    float m_Damping = 1.0f;
    // Growth per second as a fraction: 0.5 makes a particle 1.5 times as large after one second.
    float m_SizeGrow = 0.0f;
    // Entry 0 is the colour at birth, entry 4 the colour at death.
    ColorRGBA32 m_ColorAnimation[kColorKeyCount];
    // Holds an AutodestructState.
    int m_Autodestruct = kAutodestructOff;
    bool m_DoesAnimateColor = true;
    // Freezes the particles: they neither move nor age, so none of them dies here.
    bool m_StopSimulation = false;
};

// Every byte of a moved from towards b by weight/256, two channels per
// 32-bit operation.
ColorRGBA32 BlendParticleColor(ColorRGBA32 a, ColorRGBA32 b, std::uint32_t weight);
