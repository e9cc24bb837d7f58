/*
 * Lets scripts drive the legacy particle components by binding native functions to the names of
 * managed methods. A script call arrives with the managed object as its first argument, is
 * resolved to the native emitter, animator or renderer, and goes on to one of that object's
 * methods. Plain properties are served by small function templates instantiated per accessor,
 * while arrays, emission and clamped values have functions of their own. Arrays cross as copies of
 * whole records, so the managed value classes must have the same element size as the native ones.
 * The functions keep no state between calls, and registration has to happen before a script first
 * uses a bound method.
 */
#include "Runtime/Export/Generated/Particles/ParticleBindings.h"

#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace
{
// What Emit3 is handed: the new particle's values, angles in degrees.
struct EmitParticleArguments
{
    // The fields are read in place through a pointer from the managed side, so their order and
    // types have to match the managed structure exactly.
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    ColorRGBAf color;
    float rotation;
    float angularVelocity;
};
// Counted in field order, the bytes are 12 + 12 + 4 + 4 + 16 + 4 + 4 = 56. The check sees only the
// total: swapping size and energy would still pass, so the order has to be kept in step by hand.
static_assert(sizeof(EmitParticleArguments) == 56);

// The accessor is a template argument rather than a runtime value, so each instantiation is an
// ordinary function with the plain signature that an internal call needs.
template <class T, class Value, Value (T::*Get)() const> auto Getter(MonoObject* self)
{
    // A bool crosses to Mono as a MonoBoolean, other values as they are. The choice has to be made
    // at compile time, because with an ordinary if the two returns would deduce different types
    // for a float or an int and the template would not compile.
    if constexpr (std::is_same_v<Value, bool>)
        return static_cast<MonoBoolean>((ScriptingObjectToNative<T>(self)->*Get)());
    else
        return (ScriptingObjectToNative<T>(self)->*Get)();
}

// Passes the value on unchanged, so limits on its range are up to the native setter.
template <class T, class Value, void (T::*Set)(Value)> void Setter(MonoObject* self, Value value)
{
    (ScriptingObjectToNative<T>(self)->*Set)(value);
}

// Takes a MonoBoolean and not a bool, matching what the managed caller passes. A nonzero byte
// counts as true, so 2 sets the flag just as 1 does.
template <class T, void (T::*Set)(bool)> void FlagSetter(MonoObject* self, MonoBoolean value)
{
    (ScriptingObjectToNative<T>(self)->*Set)(value != 0);
}

// The vector is written through a pointer supplied by the caller instead of being returned, which
// avoids depending on how a structure is returned across the managed boundary. The pointer is not
// tested and must be valid.
template <class T, Vector3f (T::*Get)() const> void VectorGetter(MonoObject* self, Vector3f* out)
{
    *out = (ScriptingObjectToNative<T>(self)->*Get)();
}

// Counterpart of VectorGetter: the vector arrives by pointer and is copied into the native
// setter's by-value parameter, so nothing refers to the caller's memory through that parameter
// afterwards.
template <class T, void (T::*Set)(Vector3f)> void VectorSetter(MonoObject* self, const Vector3f* value)
{
    (ScriptingObjectToNative<T>(self)->*Set)(*value);
}

// Setters that keep the value at 0 or above.
template <void (ParticleEmitter::*Set)(float)> void NonNegativeSetter(MonoObject* self, float value)
{
    (ScriptingObjectToNative<ParticleEmitter>(self)->*Set)(std::max(value, 0.0f));
}

// An array of the engine library's value class whose elements have the
// record's size; null, with a report, when the library disagrees.
template <class Record>
MonoArray* NewRecordArray(CommonScriptClass common, const char* name, std::size_t count)
{
    // A missing manager gives a null class, so it takes the same path as a class that was not
    // found.
    const MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClass(common) : nullptr;
    // Elements views the array as native records, so a different element size would shift each
    // record after the first and could run past the end. The null test comes first because the
    // size can only be asked of a real class.
    if (klass == nullptr || mono_class_value_size(klass, nullptr) != int(sizeof(Record)))
    {
        // The message also appears when the manager or the class is missing, not just when the
        // sizes differ.
        ErrorString(FormatString("The scripting library's %s does not have the engine's layout", name));
        return nullptr;
    }
    // The array belongs to the current domain and is managed by the garbage collector, so callers
    // do not free it. A count of 0 gives an empty array, which scripts can tell apart from the
    // null of a failed check.
    return mono_array_new(mono_domain_get(), klass, count);
}

// Gives the address of element 0 inside the managed array without copying. The array must be
// non-null and hold at least one element, so callers whose length may be 0 test it first.
template <class Record> Record* Elements(MonoArray* array)
{
    return reinterpret_cast<Record*>(mono_array_addr_with_size(array, sizeof(Record), 0));
}

// Reads the same container that GetParticles sizes its array from, so the two agree as long as the
// emitter does not change in between.
int ParticleCount(MonoObject* self)
{
    return static_cast<int>(ScriptingObjectToNative<ParticleEmitter>(self)->GetParticles().size());
}

// Builds a new array on each call. Scripts that change its elements have to assign the array back
// through SetParticles before the emitter sees the change.
MonoArray* GetParticles(MonoObject* self)
{
    const ParticleEmitter& emitter = *ScriptingObjectToNative<ParticleEmitter>(self);
    // The count is taken once and used for both the allocation and the read, so the read cannot
    // ask for more records than the array holds.
    const int count = static_cast<int>(emitter.GetParticles().size());
    MonoArray* array = NewRecordArray<ScriptParticle>(kCommonParticle, "Particle", count);
    // An emitter without particles returns the empty array as it is, since there is no element 0
    // to point at. A null array from the layout check is returned to the script as null.
    if (array != nullptr && count > 0)
        emitter.ReadParticles(Elements<ScriptParticle>(array), 0, count);
    return array;
}

// Hands the script's records to the emitter together with their count. A null array is accepted
// here and treated like an empty one, unlike in SetColorAnimation and SetUVTiles, which raise an
// exception.
void SetParticles(MonoObject* self, MonoArray* particles)
{
    const int count = particles != nullptr ? static_cast<int>(mono_array_length(particles)) : 0;
    ParticleEmitter& emitter = *ScriptingObjectToNative<ParticleEmitter>(self);
    // With a count of 0 the pointer is null, so the emitter's method must not read through it in
    // that case.
    emitter.SetParticles(count > 0 ? Elements<ScriptParticle>(particles) : nullptr, count);
}

void ClearParticles(MonoObject* self)
{
    ScriptingObjectToNative<ParticleEmitter>(self)->ClearParticles();
}

// A count of 0 or less emits nothing: taken as unsigned it would wrap.
void EmitCount(MonoObject* self, int count)
{
    // The object is resolved before the count is tested, so that step runs even when nothing is to
    // be emitted.
    ParticleEmitter& emitter = *ScriptingObjectToNative<ParticleEmitter>(self);
    if (count <= 0)
        return;
    // The reset has to stay ahead of Emit, so that the emission works from the position state the
    // reset leaves and not from an earlier one.
    emitter.ResetEmitterPosition();
    // The guard above makes the cast exact. Without it a count of -1 would become 4294967295
    // particles.
    emitter.Emit(static_cast<unsigned>(count), 0.0f);
}

// Emits a single particle from explicit values. Unlike EmitCount it does not reset the emitter
// position first.
void EmitOne(MonoObject* self, const EmitParticleArguments* arguments)
{
    // Scripts give the colour as four floats, while the emitter takes the packed 32-bit form, so
    // fine differences between colours are lost here.
    const ColorRGBA32 color(arguments->color);
    ScriptingObjectToNative<ParticleEmitter>(self)->EmitOne(arguments->position, arguments->velocity,
                                                            arguments->size, arguments->energy, color,
                                                            arguments->rotation, arguments->angularVelocity);
}

// Advances the emitter by the time step the script names. The step is passed on unchanged,
// negative or zero values included.
void Simulate(MonoObject* self, float deltaTime)
{
    ScriptingObjectToNative<ParticleEmitter>(self)->UpdateParticleSystem(deltaTime);
}

// The array has the fixed length kColorKeyCount, so only a failed layout check needs testing
// before it is filled.
MonoArray* GetColorAnimation(MonoObject* self)
{
    const ParticleAnimator& animator = *ScriptingObjectToNative<ParticleAnimator>(self);
    MonoArray* array = NewRecordArray<ColorRGBAf>(kCommonColor, "Color", ParticleAnimator::kColorKeyCount);
    if (array != nullptr)
        animator.GetColorAnimation(Elements<ColorRGBAf>(array));
    return array;
}

void SetColorAnimation(MonoObject* self, MonoArray* colors)
{
    // The null test has to come before the length is read. The code below uses the array without
    // testing again, so it relies on the raise leaving this function.
    if (colors == nullptr)
        RaiseNullReferenceException();
    // The native setter receives only a pointer and no count, so a shorter array would be read
    // past its end. The message spells out the number 5 and has to be changed together with
    // kColorKeyCount.
    if (mono_array_length(colors) != ParticleAnimator::kColorKeyCount)
        RaiseMivraException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    ScriptingObjectToNative<ParticleAnimator>(self)->SetColorAnimation(Elements<ColorRGBAf>(colors));
}

MonoArray* GetUVTiles(MonoObject* self)
{
    // Held by reference, so the tiles are copied just once, straight into the managed array.
    const std::vector<Rectf>& tiles = ScriptingObjectToNative<ParticleRenderer>(self)->GetUVTiles();
    MonoArray* array = NewRecordArray<Rectf>(kCommonRect, "Rect", tiles.size());
    if (array != nullptr && !tiles.empty())
        std::copy(tiles.begin(), tiles.end(), Elements<Rectf>(array));
    return array;
}

// Raises on a null array, but accepts an empty one and passes it on as a null pointer with a count
// of 0.
void SetUVTiles(MonoObject* self, MonoArray* tiles)
{
    if (tiles == nullptr)
        RaiseNullReferenceException();
    const int count = static_cast<int>(mono_array_length(tiles));
    ScriptingObjectToNative<ParticleRenderer>(self)->SetUVTiles(count > 0 ? Elements<Rectf>(tiles) : nullptr,
                                                                count);
}

// The curves of a later renderer: nothing to reach.
MonoObject* GetNoCurve(MonoObject*)
{
    // Scripts reading one of the curve properties get null and no error.
    return nullptr;
}

// Ignores the assigned curve. It exists so that the name resolves, as Mono raises a missing method
// error when a script calls an internal call that was not registered.
void SetNoCurve(MonoObject*, MonoObject*) {}

// Binds the emitter's methods. A name has to match the managed declaration letter by letter, since
// a misspelt one is noticed only when a script calls the method.
void RegisterEmitterBindings()
{
    using E = ParticleEmitter;
    const char* const prefix = "MivraEngine.ParticleEmitter::";
    // Returns a temporary string, so the c_str pointer taken from it lives only until the end of
    // the registering statement and must not be kept beyond it.
    auto name = [prefix](const char* method) { return std::string(prefix) + method; };
    RegisterInternalCall<&Getter<E, bool, &E::GetEnabled>>(name("get_enabled").c_str());
    RegisterInternalCall<&FlagSetter<E, &E::SetEnabled>>(name("set_enabled").c_str());
    RegisterInternalCall<&Getter<E, bool, &E::IsEmitting>>(name("get_emit").c_str());
    RegisterInternalCall<&FlagSetter<E, &E::SetEmit>>(name("set_emit").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetMinSize>>(name("get_minSize").c_str());
    RegisterInternalCall<&Setter<E, float, &E::SetMinSize>>(name("set_minSize").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetMaxSize>>(name("get_maxSize").c_str());
    RegisterInternalCall<&Setter<E, float, &E::SetMaxSize>>(name("set_maxSize").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetMinEnergy>>(name("get_minEnergy").c_str());
    // The two energies and the random angular velocity use the clamping setter, so a script value
    // of -2 reaches the emitter as 0. Sizes and emission rates are passed on as given.
    RegisterInternalCall<&NonNegativeSetter<&E::SetMinEnergy>>(name("set_minEnergy").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetMaxEnergy>>(name("get_maxEnergy").c_str());
    RegisterInternalCall<&NonNegativeSetter<&E::SetMaxEnergy>>(name("set_maxEnergy").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetMinEmission>>(name("get_minEmission").c_str());
    RegisterInternalCall<&Setter<E, float, &E::SetMinEmission>>(name("set_minEmission").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetMaxEmission>>(name("get_maxEmission").c_str());
    RegisterInternalCall<&Setter<E, float, &E::SetMaxEmission>>(name("set_maxEmission").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetEmitterVelocityScale>>(
        name("get_emitterVelocityScale").c_str());
    RegisterInternalCall<&Setter<E, float, &E::SetEmitterVelocityScale>>(
        name("set_emitterVelocityScale").c_str());
    // The INTERNAL_ names belong to methods that exchange the vector by pointer. Binding one of
    // them to Getter or Setter would give the wrong signature, which Mono does not check.
    RegisterInternalCall<&VectorGetter<E, &E::GetWorldVelocity>>(name("INTERNAL_get_worldVelocity").c_str());
    RegisterInternalCall<&VectorSetter<E, &E::SetWorldVelocity>>(name("INTERNAL_set_worldVelocity").c_str());
    RegisterInternalCall<&VectorGetter<E, &E::GetLocalVelocity>>(name("INTERNAL_get_localVelocity").c_str());
    RegisterInternalCall<&VectorSetter<E, &E::SetLocalVelocity>>(name("INTERNAL_set_localVelocity").c_str());
    RegisterInternalCall<&VectorGetter<E, &E::GetRndVelocity>>(name("INTERNAL_get_rndVelocity").c_str());
    RegisterInternalCall<&VectorSetter<E, &E::SetRndVelocity>>(name("INTERNAL_set_rndVelocity").c_str());
    RegisterInternalCall<&Getter<E, bool, &E::GetUseWorldSpace>>(name("get_useWorldSpace").c_str());
    RegisterInternalCall<&FlagSetter<E, &E::SetUseWorldSpace>>(name("set_useWorldSpace").c_str());
    RegisterInternalCall<&Getter<E, bool, &E::GetRndRotation>>(name("get_rndRotation").c_str());
    RegisterInternalCall<&FlagSetter<E, &E::SetRndRotation>>(name("set_rndRotation").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetAngularVelocity>>(name("get_angularVelocity").c_str());
    RegisterInternalCall<&Setter<E, float, &E::SetAngularVelocity>>(name("set_angularVelocity").c_str());
    RegisterInternalCall<&Getter<E, float, &E::GetRndAngularVelocity>>(
        name("get_rndAngularVelocity").c_str());
    RegisterInternalCall<&NonNegativeSetter<&E::SetRndAngularVelocity>>(
        name("set_rndAngularVelocity").c_str());
    RegisterInternalCall<&ParticleCount>(name("get_particleCount").c_str());
    RegisterInternalCall<&GetParticles>(name("get_particles").c_str());
    RegisterInternalCall<&SetParticles>(name("set_particles").c_str());
    RegisterInternalCall<&ClearParticles>(name("INTERNAL_CALL_ClearParticles").c_str());
    // Emit2 takes a count and Emit3 a pointer to the argument record. They need separate names
    // because a name registered without a signature cannot tell overloads apart.
    RegisterInternalCall<&EmitCount>(name("Emit2").c_str());
    RegisterInternalCall<&EmitOne>(name("Emit3").c_str());
    RegisterInternalCall<&Simulate>(name("Simulate").c_str());
}

// Follows the same scheme for the animator. Its float properties use the plain Setter, so no value
// is clamped on the way in.
void RegisterAnimatorBindings()
{
    using A = ParticleAnimator;
    const char* const prefix = "MivraEngine.ParticleAnimator::";
    auto name = [prefix](const char* method) { return std::string(prefix) + method; };
    RegisterInternalCall<&Getter<A, bool, &A::GetDoesAnimateColor>>(name("get_doesAnimateColor").c_str());
    RegisterInternalCall<&FlagSetter<A, &A::SetDoesAnimateColor>>(name("set_doesAnimateColor").c_str());
    RegisterInternalCall<&VectorGetter<A, &A::GetWorldRotationAxis>>(
        name("INTERNAL_get_worldRotationAxis").c_str());
    RegisterInternalCall<&VectorSetter<A, &A::SetWorldRotationAxis>>(
        name("INTERNAL_set_worldRotationAxis").c_str());
    RegisterInternalCall<&VectorGetter<A, &A::GetLocalRotationAxis>>(
        name("INTERNAL_get_localRotationAxis").c_str());
    RegisterInternalCall<&VectorSetter<A, &A::SetLocalRotationAxis>>(
        name("INTERNAL_set_localRotationAxis").c_str());
    RegisterInternalCall<&Getter<A, float, &A::GetSizeGrow>>(name("get_sizeGrow").c_str());
    RegisterInternalCall<&Setter<A, float, &A::SetSizeGrow>>(name("set_sizeGrow").c_str());
    RegisterInternalCall<&VectorGetter<A, &A::GetRndForce>>(name("INTERNAL_get_rndForce").c_str());
    RegisterInternalCall<&VectorSetter<A, &A::SetRndForce>>(name("INTERNAL_set_rndForce").c_str());
    RegisterInternalCall<&VectorGetter<A, &A::GetForce>>(name("INTERNAL_get_force").c_str());
    RegisterInternalCall<&VectorSetter<A, &A::SetForce>>(name("INTERNAL_set_force").c_str());
    RegisterInternalCall<&Getter<A, float, &A::GetDamping>>(name("get_damping").c_str());
    RegisterInternalCall<&Setter<A, float, &A::SetDamping>>(name("set_damping").c_str());
    RegisterInternalCall<&Getter<A, bool, &A::GetAutodestruct>>(name("get_autodestruct").c_str());
    RegisterInternalCall<&FlagSetter<A, &A::SetAutodestruct>>(name("set_autodestruct").c_str());
    RegisterInternalCall<&GetColorAnimation>(name("get_colorAnimation").c_str());
    RegisterInternalCall<&SetColorAnimation>(name("set_colorAnimation").c_str());
}

void RegisterRendererBindings()
{
    using R = ParticleRenderer;
    const char* const prefix = "MivraEngine.ParticleRenderer::";
    auto name = [prefix](const char* method) { return std::string(prefix) + method; };
    // The render mode crosses as a bare int, so this layer does not check that it names a known
    // mode.
    RegisterInternalCall<&Getter<R, int, &R::GetRenderMode>>(name("get_particleRenderMode").c_str());
    RegisterInternalCall<&Setter<R, int, &R::SetRenderMode>>(name("set_particleRenderMode").c_str());
    RegisterInternalCall<&Getter<R, float, &R::GetLengthScale>>(name("get_lengthScale").c_str());
    RegisterInternalCall<&Setter<R, float, &R::SetLengthScale>>(name("set_lengthScale").c_str());
    RegisterInternalCall<&Getter<R, float, &R::GetVelocityScale>>(name("get_velocityScale").c_str());
    RegisterInternalCall<&Setter<R, float, &R::SetVelocityScale>>(name("set_velocityScale").c_str());
    RegisterInternalCall<&Getter<R, float, &R::GetCameraVelocityScale>>(
        name("get_cameraVelocityScale").c_str());
    RegisterInternalCall<&Setter<R, float, &R::SetCameraVelocityScale>>(
        name("set_cameraVelocityScale").c_str());
    RegisterInternalCall<&Getter<R, float, &R::GetMaxParticleSize>>(name("get_maxParticleSize").c_str());
    RegisterInternalCall<&Setter<R, float, &R::SetMaxParticleSize>>(name("set_maxParticleSize").c_str());
    RegisterInternalCall<&Getter<R, int, &R::GetUVAnimationXTile>>(name("get_uvAnimationXTile").c_str());
    RegisterInternalCall<&Setter<R, int, &R::SetUVAnimationXTile>>(name("set_uvAnimationXTile").c_str());
    RegisterInternalCall<&Getter<R, int, &R::GetUVAnimationYTile>>(name("get_uvAnimationYTile").c_str());
    RegisterInternalCall<&Setter<R, int, &R::SetUVAnimationYTile>>(name("set_uvAnimationYTile").c_str());
    RegisterInternalCall<&Getter<R, float, &R::GetUVAnimationCycles>>(name("get_uvAnimationCycles").c_str());
    RegisterInternalCall<&Setter<R, float, &R::SetUVAnimationCycles>>(name("set_uvAnimationCycles").c_str());
    RegisterInternalCall<&GetUVTiles>(name("get_uvTiles").c_str());
    RegisterInternalCall<&SetUVTiles>(name("set_uvTiles").c_str());
    // Registers six names, a getter and a setter for each curve, on one shared pair of functions.
    // The first pass, for example, binds get_widthCurve and set_widthCurve.
    for (const char* curve : {"widthCurve", "heightCurve", "rotationCurve"})
    {
        RegisterInternalCall<&GetNoCurve>((name("get_") + curve).c_str());
        RegisterInternalCall<&SetNoCurve>((name("set_") + curve).c_str());
    }
}
} // namespace

// The groups use different class prefixes and share no state here, so their order does not matter.
void RegisterParticleBindings()
{
    RegisterEmitterBindings();
    RegisterAnimatorBindings();
    RegisterRendererBindings();
}
