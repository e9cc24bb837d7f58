#pragma once
// The generators of the particle classes, one per class with a fixed seed,
// re-seeded at every level load so that a level's effects repeat. Main
// thread only.

#include "Runtime/Math/Random.h"

Rand& GetParticleEmitterRandom();
Rand& GetEllipsoidEmitterRandom();
Rand& GetMeshEmitterRandom();
Rand& GetParticleAnimatorRandom();

void ReseedParticleRandomGenerators();

// An integer in [min, max) (or (max, min] reversed); min itself, without a
// draw, when they are equal.
int RangedRandom(Rand& random, int min, int max);
