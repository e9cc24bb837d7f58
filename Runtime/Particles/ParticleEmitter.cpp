/*
 * Runs the active emitters once per frame and holds the spawning steps that emitter shapes share.
 * UpdateAll walks a global list; for each emitter UpdateParticleSystem fills the shared info,
 * emits, then lets the animator, the collider and the renderer on the same game object work in
 * that order. TimedEmit turns rates into a count, and Emit makes room and leaves the new slots to
 * EmitInShape of the derived class, which can use the Init helpers. EmitOne, SetParticles and
 * ReadParticles reach the same array directly, converting angles between degrees and radians.
 */
#include "Runtime/Particles/ParticleEmitter.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/WorldParticleCollider.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kEmitterMetaFlag = 0x800;
// Large but finite: four times this, as the colour animation computes it, still fits a float.
constexpr float kLargestEnergy = 1e20f;

// A function-local static is built on first use, so the list does not depend on the order in which
// globals are initialised.
IntrusiveList& GetEmitters()
{
    static IntrusiveList emitters;
    return emitters;
}

Vector3f WorldPositionOf(const Component& component)
{
    // Without a transform the emitter counts as standing at the origin.
    const Transform* transform = component.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero;
}

// Clamped below at 0, then truncated.
unsigned ToUnsigned(float value)
{
    // NaN fails the comparison as well and gives 0.
    return value > 0.0f ? static_cast<unsigned>(value) : 0u;
}
} // namespace

float CalcParticleInvDeltaTime(float deltaTime)
{
    // A step of 0.02 gives 50. A paused or tiny step gives 1 instead of a division by zero or a
    // huge velocity.
    return deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f;
}

float GetParticleDeltaTime()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

MIVRA_IMPLEMENT_OBJECT_CLASS(ParticleEmitter, kAbstractClass)

ParticleEmitter::ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode)
{
}

template <class TransferFunction> void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 1 data is converted below: a stored velocity scale of 2 becomes 0.05.
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(m_Emit, "m_Emit", kEmitterMetaFlag);
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", kEmitterMetaFlag);
    transfer.Transfer(m_MaxSize, "maxSize", kEmitterMetaFlag);
    transfer.Transfer(m_MinEnergy, "minEnergy", kEmitterMetaFlag);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", kEmitterMetaFlag);
    transfer.Transfer(m_MinEmission, "minEmission", kEmitterMetaFlag);
    transfer.Transfer(m_MaxEmission, "maxEmission", kEmitterMetaFlag);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", kEmitterMetaFlag);
    transfer.Transfer(m_LocalVelocity, "localVelocity", kEmitterMetaFlag);
    transfer.Transfer(m_RndVelocity, "rndVelocity", kEmitterMetaFlag);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    // Older data kept the share in other units.
    if (transfer.IsOldVersion(1))
        m_EmitterVelocityScale /= 40.0f;
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity", kEmitterMetaFlag);
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity", kEmitterMetaFlag);
    transfer.Transfer(m_RndRotation, "rndRotation", kEmitterMetaFlag);
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}

MIVRA_IMPLEMENT_SERIALIZE(ParticleEmitter)

void ParticleEmitter::UpdateAll()
{
    const float deltaTime = GetParticleDeltaTime();
    IntrusiveList& emitters = GetEmitters();
    for (IntrusiveListNode* node = emitters.Head().next; node != &emitters.Head();)
    {
        // An emitter may leave the list during its own update. A collision
        // handler may also destroy or deactivate the next one: the pass then
        // ends for this frame rather than follow a stale link.
        IntrusiveListNode* next = node->next;
        // The ID is taken before the update, because afterwards the next emitter may no longer
        // exist to be asked. 0 marks the end of the list.
        const int nextID = next != &emitters.Head()
                               ? static_cast<ListNode<ParticleEmitter>*>(next)->GetData()->GetInstanceID()
                               : 0;
        static_cast<ListNode<ParticleEmitter>*>(node)->GetData()->UpdateParticleSystem(deltaTime);
        // The lookup has to come first: the node belongs to the emitter, so it may be read only
        // once the emitter is known to exist.
        if (nextID != 0 && (Object::LookupInstanceIDNoLock(nextID) == nullptr || !next->IsInList()))
            break;
        node = next;
    }
}

int ParticleEmitter::GetListedEmitterCount()
{
    return GetEmitters().Count();
}

void ParticleEmitter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Infinite or NaN settings are replaced before anything calculates with them.
    m_MinEnergy = FiniteSetting(m_MinEnergy, "minEnergy");
    m_MaxEnergy = FiniteSetting(m_MaxEnergy, "maxEnergy");
    m_MinEmission = FiniteSetting(m_MinEmission, "minEmission");
    m_MaxEmission = FiniteSetting(m_MaxEmission, "maxEmission");
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        ResetEmitterPosition();
    // A one-shot emitter bursts only into an empty array, so leftover particles would hold back
    // the burst after loading.
    if (m_OneShot)
        m_Particles.clear();
    UpdateListMembership();
}

void ParticleEmitter::Deactivate(int deactivationCode)
{
    Super::Deactivate(deactivationCode);
    // Otherwise an armed animator could take emission from before the deactivation as a sign that
    // the effect is over.
    m_PrivateInfo.hasEmittedThisFrame = false;
    m_EmittersNode.Unlink();
}

// Membership follows the game object's active state alone; whether the emitter is enabled or
// emitting is tested during the update. Repeated calls do no harm, since a listed emitter is not
// added twice and keeps its place.
void ParticleEmitter::UpdateListMembership()
{
    const GameObject* gameObject = GetGameObject();
    const bool wanted = gameObject != nullptr && gameObject->IsActive();
    if (wanted && !m_EmittersNode.IsInList())
        GetEmitters().PushBack(m_EmittersNode);
    else if (!wanted)
        m_EmittersNode.Unlink();
}

void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    GameObject* gameObject = GetGameObject();
    // A disabled emitter stays listed but does nothing: its particles stand still and are not
    // queued for drawing.
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;
    // Filled in before anything else runs, because both the burst test below and the animator read
    // it.
    EmitterParticleInfo& info = m_PrivateInfo;
    info.maxEmitterParticleSize = m_MaxSize;
    info.maxParticleSize = m_MaxSize;
    info.maxEnergy = m_MaxEnergy < 0.0f ? 0.0f : std::min(m_MaxEnergy, kLargestEnergy);
    info.useWorldSpace = m_UseWorldSpace;
    // Set here but not cleared here, so it lasts over later frames until Deactivate, whatever its
    // name says.
    if (m_Emit)
        info.hasEmittedThisFrame = true;
    info.isEmitting = m_Emit;

    ParticleAnimator* animator = QueryComponent<ParticleAnimator>();
    if (m_Emit)
    {
        // A finished burst about to destroy its object starts no new one.
        const bool finished =
            animator != nullptr && m_OneShot && m_Particles.empty() && animator->WillDestroyGameObject(info);
        // As isEmitting is true at this point, only an animator that has already seen particles
        // can report the burst as finished.
        if (!finished)
            TimedEmit(deltaTime);
    }
    // Runs after emission, so new particles are aged in the frame of their birth;
    // InitParticleEnergy allows for that. Without an animator no step here ages them.
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, info, deltaTime);
    WorldParticleCollider* collider = QueryComponent<WorldParticleCollider>();
    // A collision handler that destroyed this emitter leaves nothing to queue.
    if (collider != nullptr && !collider->UpdateParticleCollisions(m_Particles, info, deltaTime))
        return;
    if (ParticleRenderer* renderer = QueryComponent<ParticleRenderer>())
        renderer->QueueForUpdate(true);
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    const float limit = static_cast<float>(kMaxParticleCount);
    // The number of particles that can be alive together: emission per second times longest life,
    // rounded up, so 2.5 makes room for 3. For a one-shot emitter the emission is a plain count.
    // The limit is applied before the conversion, so an enormous product stays in range.
    const unsigned budget = m_OneShot
                                ? ToUnsigned(std::min(m_MaxEmission, limit) + 0.5f)
                                : ToUnsigned(std::min(m_MaxEmission * m_MaxEnergy, limit) + 0.99999994f);
    // Capacity doubles as the cap on timed emission further down. It is not reduced here when the
    // settings shrink.
    if (m_Particles.capacity() < budget)
        m_Particles.reserve(budget);

    const float u = GetParticleEmitterRandom().GetFloat();
    // A draw of 0 gives the maximum and a draw of 1 the minimum.
    float rate = m_MinEmission * u + m_MaxEmission * (1.0f - u);
    if (rate > static_cast<float>(budget))
        rate = static_cast<float>(budget);

    unsigned n;
    if (m_OneShot)
        n = m_Particles.empty() ? ToUnsigned(rate + 0.5f) : 0u;
    else
    {
        // The fraction is carried over so that low rates still emit: 4 per second at 0.125 s gives
        // 0.5 and no particle, then 1.0 and one particle.
        const float amount = rate * deltaTime + m_EmissionFrac;
        n = ToUnsigned(amount);
        // A negative rate emits nothing and owes nothing: a debt carried on
        // would silence the emitter for as long as it takes to pay.
        m_EmissionFrac = amount > 0.0f ? amount - static_cast<float>(n) : 0.0f;
    }
    // Emits no more than fits without growing the array. What is cut off here is lost, as the
    // carried fraction was settled before.
    n = std::min<unsigned>(n, static_cast<unsigned>(m_Particles.capacity() - m_Particles.size()));

    // Moves on even when nothing is emitted, so that the stretch between the two positions covers
    // one update. It must precede Emit, which uses them for velocity and placement. In local space
    // the emitter does not move relative to its particles, so both are zero.
    if (m_UseWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        m_EmitterPosition = WorldPositionOf(*this);
    }
    else
    {
        m_PreviousEmitterPosition = Vector3f::zero;
        m_EmitterPosition = Vector3f::zero;
    }
    if (n > 0)
        Emit(n, CalcParticleInvDeltaTime(deltaTime));
}

void ParticleEmitter::Emit(unsigned n, float invDeltaTime)
{
    if (n == 0)
        return;
    // The first emission has no earlier position to come from. Making both positions equal keeps
    // particles from being strewn along a path the emitter never took.
    if (m_FirstFrame)
    {
        ResetEmitterPosition();
        m_FirstFrame = false;
    }
    // Saturating: a count near the largest unsigned must not wrap below the
    // current count and drop particles.
    const unsigned old = static_cast<unsigned>(m_Particles.size());
    // The inner minimum keeps the subtraction from wrapping if the array is already over the
    // limit.
    const unsigned room =
        static_cast<unsigned>(kMaxParticleCount) - std::min(old, unsigned(kMaxParticleCount));
    const unsigned added = std::min(n, room);
    if (added == 0)
        return;
    // May move the array, so references to particles taken earlier do not survive. The slots from
    // old onwards still have to be filled by EmitInShape.
    m_Particles.resize(old + added);
    Vector3f velocity;
    Matrix3x3f rotation;
    CalcBaseVelocity(velocity, rotation, invDeltaTime);
    EmitInShape(m_Particles, velocity, rotation, old);
}

// The velocity comes out in the space the particles are simulated in. The rotation takes emitter
// axes to that space, so it is the identity in local space.
void ParticleEmitter::CalcBaseVelocity(Vector3f& velocity, Matrix3x3f& rotation, float invDeltaTime) const
{
    const Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
    {
        rotation.SetIdentity();
        velocity = m_LocalVelocity + m_WorldVelocity;
    }
    else if (m_UseWorldSpace)
    {
        const Vector3f position = transform->GetWorldPosition();
        QuaternionToMatrix3x3(transform->GetWorldRotation(), rotation);
        // The last term passes on a share of the emitter's own motion: 0.1 units in 0.02 s is a
        // speed of 5, and a scale of 0.05 adds 0.25. Local space has no such term.
        velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                   (position - m_PreviousEmitterPosition) * invDeltaTime * m_EmitterVelocityScale;
    }
    else
    {
        rotation.SetIdentity();
        velocity = m_LocalVelocity + transform->InverseTransformDirection(m_WorldVelocity);
    }
}

void ParticleEmitter::InitParticleEnergy(Rand& random, Particle& particle, float deltaTime) const
{
    const float u = random.GetFloat();
    float energy = m_MinEnergy * u + m_MaxEnergy * (1.0f - u);
    // A negative life becomes 0, which still lives for a moment thanks to the extra energy below.
    energy = energy < 0.0f ? 0.0f : std::min(energy, kLargestEnergy);
    particle.startEnergy = energy;
    // The animator takes deltaTime off in the same frame. With a life of 1 and a step of 0.02 the
    // energy is 1.021 and then 1.001, so even a life of 0 survives its first update.
    particle.energy = energy + deltaTime + 0.001f;
}

float ParticleEmitter::FiniteSetting(float value, const char* name) const
{
    if (std::isfinite(value))
        return value;
    // NaN becomes 0, and an infinity becomes the largest energy with its sign kept.
    const float finite = std::isnan(value) ? 0.0f : std::copysign(kLargestEnergy, value);
    ErrorStringWithInstanceID(
        FormatString("Particle emitter %s %f is not a finite number, %g is used", name, value, finite),
        GetInstanceID());
    return finite;
}

void ParticleEmitter::InitSpawnPosition(Rand& random, Particle& particle, const Vector3f& baseVelocity,
                                        float deltaTime) const
{
    // Overwrites the position, so offsets for the shape have to be added afterwards.
    particle.position = m_PreviousEmitterPosition;
    const float flight = random.GetFloat();
    // Moves the particle on by a random part of one step, as if it had been born at some moment
    // within the frame; otherwise a fast stream would show one clump per frame.
    particle.position += baseVelocity * (deltaTime * (1.0f - flight));
    const float along = random.GetFloat();
    // Spreads births along the path the emitter covered since the last update.
    particle.position += (m_EmitterPosition - m_PreviousEmitterPosition) * along;
}

// Picks a point evenly from the unit ball, stretches it by m_RndVelocity and turns it to
// simulation space. It adds to the velocity, so the base velocity must be set first.
void ParticleEmitter::AddRandomVelocity(Rand& random, Particle& particle, const Matrix3x3f& rotation) const
{
    const float u1 = random.GetFloat();
    const float u2 = random.GetFloat();
    const float u3 = random.GetFloat();
    // The cosine of the polar angle is drawn evenly from -1 to 1; an even draw of the angle itself
    // would crowd the poles.
    const float c = 1.0f - 2.0f * u1;
    const float phi = 6.2831855f * (1.0f - u2);
    // The cube root evens out the density, since volume grows with the cube of the radius: a draw
    // of 0.125 gives radius 0.5, which encloses an eighth of the ball.
    const float r = std::pow(u3, 0.33333334f);
    const float s = std::sqrt(1.0f - c * c);
    const Vector3f p(s * std::cos(phi) * r, s * std::sin(phi) * r, c * r);
    particle.velocity += rotation.MultiplyVector3(
        Vector3f(m_RndVelocity.x * p.x, m_RndVelocity.y * p.y, m_RndVelocity.z * p.z));
}

void ParticleEmitter::InitRotationAndSpin(Rand& random, Particle& particle) const
{
    // Draws a number only when random rotation is on, so this setting shifts the random sequence
    // for what follows.
    particle.rotation = m_RndRotation ? 6.2831855f * (1.0f - random.GetFloat()) : 0.0f;
    const float u = random.GetFloat();
    // With 90 degrees per second, a random part of 30 and a draw of 0.25, the spin is 90 + 22.5 -
    // 7.5 = 105 degrees per second, stored in radians.
    particle.angularVelocity = DegreesToParticleRadians(
        m_AngularVelocity + m_RndAngularVelocity * (1.0f - u) - m_RndAngularVelocity * u);
    // White stays unless the animator's colour animation replaces it.
    particle.color = ColorRGBA32(255, 255, 255, 255);
}

void ParticleEmitter::InitSize(Rand& random, Particle& particle) const
{
    const float u = random.GetFloat();
    particle.size = m_MinSize * u + m_MaxSize * (1.0f - u);
}

void ParticleEmitter::EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                              const ColorRGBA32& color, float rotationDegrees, float angularVelocityDegrees)
{
    // At the limit the particle is dropped without a message.
    if (m_Particles.size() >= static_cast<std::size_t>(kMaxParticleCount))
        return;
    Particle particle;
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    particle.rotation = DegreesToParticleRadians(rotationDegrees);
    particle.angularVelocity = DegreesToParticleRadians(angularVelocityDegrees);
    // Taken as given, without the first-frame allowance of InitParticleEnergy.
    particle.energy = energy;
    particle.startEnergy = energy;
    particle.color = color;
    m_Particles.push_back(particle);
    // The bounds have to include the new particle even if no animator measures them again.
    GrowBox(m_PrivateInfo.aabb, position);
    UpdateListMembership();
}

void ParticleEmitter::ResetEmitterPosition()
{
    if (m_UseWorldSpace)
        m_EmitterPosition = WorldPositionOf(*this);
    else
        m_EmitterPosition = Vector3f::zero;
    // Equal positions leave no path to spread particles along and no motion to inherit.
    m_PreviousEmitterPosition = m_EmitterPosition;
}

void ParticleEmitter::ClearParticles()
{
    // A one-shot emitter that is still emitting may burst again at its next update, because its
    // array is empty.
    m_Particles.clear();
    UpdateListMembership();
}

void ParticleEmitter::ReadParticles(ScriptParticle* destination, int start, int count) const
{
    // Adding as unsigned keeps two large values from overflowing int. A start equal to the size is
    // accepted with count 0. On failure the destination is left untouched.
    if (start < 0 || static_cast<unsigned>(start) + static_cast<unsigned>(count) > m_Particles.size() ||
        (count > 0 &&
         static_cast<unsigned>(start) + static_cast<unsigned>(count) < static_cast<unsigned>(start)))
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const Particle& particle = m_Particles[start + i];
        ScriptParticle& out = destination[i];
        out.position = particle.position;
        out.velocity = particle.velocity;
        out.size = particle.size;
        out.rotation = ParticleRadiansToDegrees(particle.rotation);
        out.angularVelocity = ParticleRadiansToDegrees(particle.angularVelocity);
        out.energy = particle.energy;
        out.startEnergy = particle.startEnergy;
        out.color = particle.color.ToColorRGBAf();
    }
}

void ParticleEmitter::SetParticles(const ScriptParticle* source, int count)
{
    if (count > kMaxParticleCount)
    {
        ErrorString(FormatString("You are assigning more than %d particles", kMaxParticleCount));
        count = kMaxParticleCount;
    }
    // A negative count clears the array.
    count = std::max(count, 0);
    m_PrivateInfo.aabb = MinMaxBox();
    m_Particles.resize(count);
    int kept = 0;
    int clampedLives = 0;
    for (int i = 0; i < count; ++i)
    {
        const ScriptParticle& in = source[i];
        // Written to the next kept slot, which moves on only for a living particle. With energies
        // 1, 0 and 2 the third entry overwrites the second, so the living stay in order without
        // gaps.
        Particle& particle = m_Particles[kept];
        particle.position = in.position;
        GrowBox(m_PrivateInfo.aabb, in.position);
        particle.velocity = in.velocity;
        particle.size = in.size;
        particle.rotation = DegreesToParticleRadians(in.rotation);
        particle.angularVelocity = DegreesToParticleRadians(in.angularVelocity);
        // An infinite life would give the colour animation NaN keys.
        particle.energy = std::min(in.energy, kLargestEnergy);
        // At least the current energy, so that the colour animation does not see more than a full
        // life.
        particle.startEnergy = std::min(std::max(in.energy, in.startEnergy), kLargestEnergy);
        clampedLives += in.energy > kLargestEnergy || in.startEnergy > kLargestEnergy;
        particle.color = ColorRGBA32(in.color);
        if (in.energy > 0.0f)
            ++kept;
    }
    // Cuts off the slots left over from dead entries.
    m_Particles.resize(kept);
    if (clampedLives > 0)
        ErrorStringWithInstanceID(
            FormatString("%d particles were given lives above %g seconds; they live that long", clampedLives,
                         kLargestEnergy),
            GetInstanceID());
}

void ParticleEmitter::SetEnabled(bool enabled)
{
    // An unchanged value does not mark the object dirty.
    if (m_Enabled == enabled)
        return;
    SetDirty();
    m_Enabled = enabled;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (m_Emit == emit)
        return;
    m_Emit = emit;
    UpdateListMembership();
    // The position is not tracked while emission is off. Without the reset, the first new
    // particles would be spread from where the emitter stopped to where it is now.
    if (emit)
        ResetEmitterPosition();
}
