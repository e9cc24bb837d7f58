/*
 * Attaches the particle emitter, animator, collider and renderer classes to the engine, then hands
 * the mesh filter code a function pointer into the mesh emitter, so that both kinds of setup
 * happen in one call.
 */
#include "Runtime/Particles/ParticlesRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/MeshParticleEmitter.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/WorldParticleCollider.h"

void AttachParticleClasses()
{
    AttachClass<ParticleEmitter>();
    AttachClass<EllipsoidParticleEmitter>();
    AttachClass<MeshParticleEmitter>();
    AttachClass<ParticleAnimator>();
    AttachClass<WorldParticleCollider>();
    AttachClass<ParticleRenderer>();
    SetMeshFilterMeshUser(&MeshParticleEmitter::AssignMeshFromFilter);
}
