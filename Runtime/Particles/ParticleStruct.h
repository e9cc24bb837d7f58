#pragma once
// The particle record that an emitter's array holds and that its animator,
// collider and renderer change in place, the per-frame record the emitter
// shares with them, and the float form scripts exchange.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

// No emitter ever holds more.
constexpr int kMaxParticleCount = 16250;

struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    // Radians, and radians per second.
    float rotation;
    float angularVelocity;
    // Seconds of life left, and at birth.
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};

using ParticleArray = std::vector<Particle>;

struct EmitterParticleInfo
{
    // Around the particle positions, in the particles' space.
    MinMaxBox aabb;
    float maxEmitterParticleSize = 0.0f;
    // The emitter's largest size, or the animator's estimate of the largest reached.
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = true;
    bool hasEmittedThisFrame = false;
    bool isEmitting = false;
};

// What scripts read and assign: angles in degrees, the colour in floats.
struct ScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBAf color;
};
static_assert(sizeof(ScriptParticle) == 60);

inline float DegreesToParticleRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.1415927f;
}

inline float ParticleRadiansToDegrees(float radians)
{
    return radians * 0.5f / 3.1415927f * 360.0f;
}

inline void GrowBox(MinMaxBox& box, const Vector3f& point)
{
    box.m_Min = Min(box.m_Min, point);
    box.m_Max = Max(box.m_Max, point);
}
