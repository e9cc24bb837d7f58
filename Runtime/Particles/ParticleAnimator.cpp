/*
 * Steps a particle array by one frame and decides when a finished effect takes its game object
 * with it. UpdateAnimator deals with the empty array first, then notes that particles have been
 * seen, then lets AnimateParticles change the array in place and rebuild the bounds. The emitter
 * must fill the shared info before the call, because its space flag, largest size and largest
 * energy are read here.
 */
#include "Runtime/Particles/ParticleAnimator.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kAnimatorMetaFlag = 0x800;
// Due at once: takes effect at the next pass of delayed calls.
constexpr float kDestroyAtOnce = -100.0f;
// A larger kColorKeyCount without more names here would leave null pointers at the end.
constexpr const char* kColorKeyNames[ParticleAnimator::kColorKeyCount] = {
    "colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]", "colorAnimation[4]"};

std::uint32_t Word(ColorRGBA32 color)
{
    return std::bit_cast<std::uint32_t>(color);
}
} // namespace

// Channels lie 16 bits apart, so each product has room beside its neighbour. A negative difference
// borrows from the channel above, and adding a pays that back before the mask cuts the result.
// From 10 to 180 with weight 128, 170 * 128 >> 8 is 85, which gives 95.
ColorRGBA32 BlendParticleColor(ColorRGBA32 a, ColorRGBA32 b, std::uint32_t weight)
{
    const std::uint32_t A = Word(a);
    const std::uint32_t B = Word(b);
    const std::uint32_t lo =
        ((A & 0x00FF00FFu) + ((((B & 0x00FF00FFu) - (A & 0x00FF00FFu)) * weight) >> 8)) & 0x00FF00FFu;
    // Shifted down for the subtraction only: the product already stands 8 bits higher, so no shift
    // follows it.
    const std::uint32_t hi =
        ((A & 0xFF00FF00u) + ((((B >> 8) & 0x00FF00FFu) - ((A >> 8) & 0x00FF00FFu)) * weight)) & 0xFF00FF00u;
    return std::bit_cast<ColorRGBA32>(lo | hi);
}

MIVRA_IMPLEMENT_OBJECT_CLASS(ParticleAnimator, kConcreteClass)

ParticleAnimator::ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode)
{
    // White that fades in, is opaque at half of its life and fades out again.
    const std::uint8_t alphas[kColorKeyCount] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeyCount; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

template <class TransferFunction> void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    for (int i = 0; i < kColorKeyCount; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorKeyNames[i], kAnimatorMetaFlag);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow", kAnimatorMetaFlag);
    transfer.Transfer(m_RndForce, "rndForce", kAnimatorMetaFlag);
    transfer.Transfer(m_Force, "force", kAnimatorMetaFlag);
    transfer.Transfer(m_Damping, "damping", kAnimatorMetaFlag);
    transfer.Transfer(m_StopSimulation, "stopSimulation", kHideInEditorMask);
    // The data holds one bool for three states, so a fresh object that loads true starts as armed,
    // even if particles had been seen when it was saved.
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
    {
        // An armed animator stays armed.
        if (!autodestruct)
            m_Autodestruct = kAutodestructOff;
        else if (m_Autodestruct == kAutodestructOff)
            m_Autodestruct = kAutodestructArmed;
    }
}

MIVRA_IMPLEMENT_SERIALIZE(ParticleAnimator)

bool ParticleAnimator::WillDestroyGameObject(const EmitterParticleInfo& info) const
{
    if (m_Autodestruct == kAutodestructOff || !IsWorldPlaying())
        return false;
    // Meant for an empty array, which the callers check. Once particles were seen, emptiness is
    // enough; before that, the emitter must have been emitting and have stopped.
    return m_Autodestruct == kAutodestructSeenParticles || (info.hasEmittedThisFrame && !info.isEmitting);
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (WillDestroyGameObject(info))
            DestroyObjectDelayed(GetGameObject(), kDestroyAtOnce);
        return;
    }
    // Stands before the stop test, so that frozen particles count as seen too.
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructSeenParticles;
    if (m_StopSimulation)
        return;
    // GrowBox only enlarges, so the bounds start afresh or they would keep places the particles
    // have left.
    info.aabb = MinMaxBox();
    AnimateParticles(particles, info, deltaTime);
    info.maxParticleSize = info.maxEmitterParticleSize + m_SizeGrow * info.maxEnergy;
}

void ParticleAnimator::AnimateParticles(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime)
{
    const Vector3f forceStep = m_Force * deltaTime;
    const Vector3f rndStep = m_RndForce * deltaTime;
    // The axis must be in the space the particles are simulated in: the local part is turned to
    // world space, or the world part to local space.
    Vector3f axis;
    const Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        axis = m_WorldRotationAxis + m_LocalRotationAxis;
    else if (info.useWorldSpace)
        axis = m_WorldRotationAxis + transform->RotateVectorToWorld(m_LocalRotationAxis);
    else
        axis = transform->InverseTransformDirection(m_WorldRotationAxis) + m_LocalRotationAxis;
    const Vector3f a = axis * deltaTime;
    // A power of the time step makes the result independent of the frame rate: damping 0.25 over
    // half a second gives 0.5, and two such steps give 0.25.
    const float dampFactor = std::pow(m_Damping, deltaTime);
    const float growFactor = std::pow(m_SizeGrow + 1.0f, deltaTime);
    // Reversed, because t below measures the life that is left: near 4 at birth, 0 at death.
    const ColorRGBA32 keys[kColorKeyCount] = {m_ColorAnimation[4], m_ColorAnimation[3], m_ColorAnimation[2],
                                              m_ColorAnimation[1], m_ColorAnimation[0]};
    // Keeps k at 3 or less, so that keys[k + 1] stays inside the array. A new particle has
    // slightly more energy than startEnergy, and a startEnergy of 0 gives infinity; both end here.
    const float tMax = 4.0f - 0.00001f;
    Rand& random = GetParticleAnimatorRandom();

    std::size_t n = particles.size();
    std::size_t i = 0;
    while (i < n)
    {
        Particle& p = particles[i];
        p.energy -= deltaTime;
        if (p.energy <= 0.0f)
        {
            // The last particle takes the slot and is updated in this pass.
            p = particles.back();
            particles.pop_back();
            n = particles.size();
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // With energy 1.25 of 2, t is 2.5, k is 2 and w is 128: halfway from key 2 to key 1 of
            // the settings, where the default alpha is 217.
            float t = p.energy * 4.0f / p.startEnergy;
            if (t > tMax)
                t = tMax;
            const unsigned k = static_cast<unsigned>(std::max(t, 0.0f));
            const float f = t - static_cast<float>(k);
            const unsigned w = static_cast<unsigned>(std::max(f * 255.0f + 0.5f, 0.0f));
            p.color = BlendParticleColor(keys[k], keys[k + 1], w);
        }
        Vector3f v = p.velocity * dampFactor + forceStep;
        // Each draw maps to the range from -rndStep to +rndStep: 0.25 gives half of rndStep.
        const float u1 = random.GetFloat();
        const float u2 = random.GetFloat();
        const float u3 = random.GetFloat();
        v.z += (1.0f - u1) * rndStep.z - u1 * rndStep.z;
        v.y += (1.0f - u2) * rndStep.y - u2 * rndStep.y;
        v.x += (1.0f - u3) * rndStep.x - u3 * rndStep.x;
        // Adds the cross product of a and v. The three components are built from the old v before
        // it is assigned.
        v = Vector3f(v.x + (a.y * v.z - a.z * v.y), v.y + (a.z * v.x - a.x * v.z),
                     v.z + (a.x * v.y - a.y * v.x));
        p.velocity = v;
        p.position += v * deltaTime;
        p.size *= growFactor;
        GrowBox(info.aabb, p.position);
        p.rotation += p.angularVelocity * deltaTime;
        ++i;
    }
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[kColorKeyCount]) const
{
    for (int i = 0; i < kColorKeyCount; ++i)
        out[i] = m_ColorAnimation[i].ToColorRGBAf();
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[kColorKeyCount])
{
    for (int i = 0; i < kColorKeyCount; ++i)
        m_ColorAnimation[i] = ColorRGBA32(colors[i]);
}

void ParticleAnimator::SetAutodestruct(bool value)
{
    // Setting true again returns to armed and forgets particles already seen, unlike loading.
    m_Autodestruct = value ? kAutodestructArmed : kAutodestructOff;
    SetDirty();
}
