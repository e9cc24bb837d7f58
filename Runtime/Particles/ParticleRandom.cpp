/*
 * Holds four random generators and hands them out by reference, so draws from one do not shift the
 * sequence of another. Each starts from its own constant, and reseeding puts all four back to it.
 */
#include "Runtime/Particles/ParticleRandom.h"

namespace
{
constexpr std::uint32_t kEmitterSeed = 5;
constexpr std::uint32_t kEllipsoidSeed = 3;
constexpr std::uint32_t kMeshSeed = 4;
constexpr std::uint32_t kAnimatorSeed = 2;

Rand g_EmitterRandom(kEmitterSeed);
Rand g_EllipsoidRandom(kEllipsoidSeed);
Rand g_MeshRandom(kMeshSeed);
Rand g_AnimatorRandom(kAnimatorSeed);
} // namespace

Rand& GetParticleEmitterRandom()
{
    return g_EmitterRandom;
}

Rand& GetEllipsoidEmitterRandom()
{
    return g_EllipsoidRandom;
}

Rand& GetMeshEmitterRandom()
{
    return g_MeshRandom;
}

Rand& GetParticleAnimatorRandom()
{
    return g_AnimatorRandom;
}

void ReseedParticleRandomGenerators()
{
    g_EmitterRandom.SetSeed(kEmitterSeed);
    g_EllipsoidRandom.SetSeed(kEllipsoidSeed);
    g_MeshRandom.SetSeed(kMeshSeed);
    g_AnimatorRandom.SetSeed(kAnimatorSeed);
}

int RangedRandom(Rand& random, int min, int max)
{
    // With min 3 and max 7, a raw 10 gives 3 + 10 % 4 = 5.
    if (max > min)
        return min + static_cast<int>(random.Get() % static_cast<std::uint32_t>(max - min));
    // From 7 down to 3, results are 7 to 4.
    if (max < min)
        return min - static_cast<int>(random.Get() % static_cast<std::uint32_t>(min - max));
    return min;
}
