#pragma once

// The internal calls of ParticleEmitter, ParticleAnimator and ParticleRenderer.
void RegisterParticleBindings();
