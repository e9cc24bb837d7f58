/*
 * Gives scripts their native calls for playing, fading and queueing animations and for reading and
 * changing the states behind them. A call turns the script object into its native counterpart,
 * converts strings, enums and booleans on the way, and leaves the animation work to that object.
 * An Animation is reached through the general object binding, while a state is reached through the
 * address of its own handle, which WrapState binds and State turns back into the state. Scripts
 * can use these calls once RegisterAnimationBindings has run, which also registers the clip, curve
 * and event calls.
 */
#include "Runtime/Export/Generated/Animation/AnimationBindings.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SampleAnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Generated/Animation/AnimationClipBindings.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptGameObjectAccess.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Unlike the other calls here, self is a GameObject and not an Animation, so no Animation object
// takes part. The clip is sampled onto that object with the clip's own wrap mode.
void SampleAnimation(MonoObject* self, MonoObject* clipObject, float time)
{
    AnimationClip& clip = *ScriptingObjectToNative<AnimationClip>(clipObject);
    GameObject& gameObject = ScriptGameObject(self);
    SampleAnimationClip(gameObject, clip, time, clip.GetWrapMode());
}

// The calls on an Animation go through here. The state calls use State instead, because a state's
// script object holds a different kind of pointer.
Animation& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<Animation>(self);
}

// The getter is a template argument, so each instantiation is a plain function whose address can
// be registered. The cast turns a native bool into a MonoBoolean, or a native enum into the int
// that scripts receive.
template <class Result, auto Getter> Result Get(MonoObject* self)
{
    return static_cast<Result>((Self(self).*Getter)());
}

// The counterpart of Get: Value is the type that crosses from the script, and it converts
// implicitly to whatever the native setter takes.
template <class Value, auto Setter> void Set(MonoObject* self, Value value)
{
    (Self(self).*Setter)(value);
}

// The state's script object, made on first demand; null for null.
MonoObject* WrapState(AnimationState* state)
{
    // Without a MonoManager there is no script class to instantiate, so the caller gets null here
    // as well.
    const MonoManager* manager = GetMonoManagerPtr();
    if (state == nullptr || manager == nullptr)
        return nullptr;
    // The handle lives inside the state, so repeated requests for one state find the script object
    // already made for it. That handle's address is also what State later reads back, so both
    // functions must agree on it.
    return GetOrCreateHandleBoundManagedObject(&state->m_ManagedHandle,
                                               manager->GetCommonClass(kCommonAnimationState));
}

MonoObject* GetClip(MonoObject* self)
{
    return GetOrCreateManagedWrapper(Self(self).GetClip());
}

void SetClip(MonoObject* self, MonoObject* clip)
{
    // A null clip becomes instance ID 0, which clears the reference. The clip is passed on by ID,
    // so it is not converted to a native pointer here.
    const int instanceID = clip != nullptr ? GetScriptingInstanceID(clip) : 0;
    Self(self).SetClip(PPtr<AnimationClip>(instanceID));
}

// Serves the script method IsPlaying, which takes a name. The property isPlaying goes to the
// native IsPlaying without a name instead.
MonoBoolean IsPlayingNamed(MonoObject* self, MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    return Self(self).IsPlayingNamed(text);
}

void Stop(MonoObject* self)
{
    Self(self).Stop();
}

// Limits the stop to what goes by the given name, where Stop takes no name and addresses the whole
// component. The Rewind pair is split in the same way.
void StopNamed(MonoObject* self, MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    Self(self).StopNamed(text);
}

void Rewind(MonoObject* self)
{
    Self(self).Rewind();
}

void RewindNamed(MonoObject* self, MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    Self(self).RewindNamed(text);
}

void Sample(MonoObject* self)
{
    Self(self).Sample();
}

// The play mode crosses as a plain int and is not range-checked here. The native result tells the
// script whether the call succeeded in starting something.
MonoBoolean Play(MonoObject* self, MonoString* name, int playMode)
{
    const std::string text = ManagedStringToString(name);
    return Self(self).Play(text, playMode);
}

void CrossFade(MonoObject* self, MonoString* name, float fadeLength, int playMode)
{
    const std::string text = ManagedStringToString(name);
    Self(self).CrossFade(text, fadeLength, playMode);
}

void Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    const std::string text = ManagedStringToString(name);
    Self(self).Blend(text, targetWeight, fadeLength);
}

// Hands the state that the native queue call returns back to the script, wrapped by WrapState. If
// the native call returns no state, the script receives null and no exception.
MonoObject* CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, int queueMode, int playMode)
{
    const std::string text = ManagedStringToString(name);
    return WrapState(Self(self).QueueCrossFade(text, fadeLength, queueMode, playMode));
}

MonoObject* PlayQueued(MonoObject* self, MonoString* name, int queueMode, int playMode)
{
    // Queued playing is a queued cross-fade with a fade length of 0, so both script calls share
    // one path, including the wrapping of the returned state.
    return CrossFadeQueued(self, name, 0.0f, queueMode, playMode);
}

MonoBoolean PlayDefaultAnimation(MonoObject* self, int playMode)
{
    return Self(self).PlayDefaultAnimation(playMode);
}

void SyncLayer(MonoObject* self, int layer)
{
    Self(self).SyncLayer(layer);
}

// The frame numbers are passed on unchecked. Only the loop flag is converted, from the script's
// MonoBoolean to a native bool.
void AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int firstFrame, int lastFrame,
             MonoBoolean addLoopFrame)
{
    AnimationClip& native = *ScriptingObjectToNative<AnimationClip>(clip);
    const std::string text = ManagedStringToString(name);
    Self(self).AddClip(native, text, firstFrame, lastFrame, addLoopFrame != 0);
}

void RemoveClip(MonoObject* self, MonoObject* clip)
{
    // Removal by object needs the native clip itself; RemoveClipNamed does the same job from a
    // name alone.
    AnimationClip& native = *ScriptingObjectToNative<AnimationClip>(clip);
    Self(self).RemoveClip(native);
}

void RemoveClipNamed(MonoObject* self, MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    Self(self).RemoveClipNamed(text);
}

// A name without a state yields null, because WrapState passes null through. Looking up by index
// raises instead.
MonoObject* GetState(MonoObject* self, MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    return WrapState(Self(self).GetState(text));
}

MonoObject* GetStateAtIndex(MonoObject* self, int index)
{
    AnimationState* state = Self(self).GetStateAtIndex(index);
    // The check has to come before WrapState, which would turn a missing state into a null result.
    // With 3 states, for example, an index for which the native lookup finds nothing ends in this
    // exception.
    if (state == nullptr)
        RaiseMivraException("Animation State out of bounds!");
    return WrapState(state);
}

// The state behind a script AnimationState; a destroyed state raises.
AnimationState& State(MonoObject* self)
{
    // The script object holds the address of the state's handle, its first member.
    auto* handle = static_cast<ScriptingHandle*>(GetManagedRecordPointer(self));
    // The pointer is null once the state is gone, so a script that kept its AnimationState object
    // gets an exception here and the calls below can use the reference without checking.
    if (handle == nullptr)
        RaiseNullReferenceException();
    // The cast is valid only while the handle sits at offset 0 of AnimationState. Placing another
    // member, a base class with data or a virtual function before it would make each state call
    // work on a wrong address.
    return *reinterpret_cast<AnimationState*>(handle);
}

// Works like Get, but finds its object through State, so reading from a destroyed state raises
// before the getter runs.
template <class Result, auto Getter> Result GetStateValue(MonoObject* self)
{
    return static_cast<Result>((State(self).*Getter)());
}

template <class Value, auto Setter> void SetStateValue(MonoObject* self, Value value)
{
    (State(self).*Setter)(value);
}

MonoBoolean GetStateEnabled(MonoObject* self)
{
    return State(self).IsEnabled();
}

void SetStateEnabled(MonoObject* self, MonoBoolean enabled)
{
    // Comparing with 0 makes any nonzero byte from the script count as true.
    State(self).SetEnabled(enabled != 0);
}

float GetStateTime(MonoObject* self)
{
    // Scripts see the time as a float, so the value is narrowed explicitly here.
    return static_cast<float>(State(self).GetTime());
}

float GetNormalizedTime(MonoObject* self)
{
    const AnimationState& state = State(self);
    // The division comes first and the narrowing to float last. The result is not wrapped or
    // clamped: a time of 3 in a state of length 2 reads as 1.5.
    return static_cast<float>(state.GetTime() / state.GetLength());
}

void SetNormalizedTime(MonoObject* self, float time)
{
    AnimationState& state = State(self);
    // The inverse of GetNormalizedTime: 1.5 on a state of length 2 sets the time to 3. Values
    // outside 0 to 1 are passed on as they are.
    state.SetTime(time * state.GetLength());
}

float GetNormalizedSpeed(MonoObject* self)
{
    const AnimationState& state = State(self);
    // Expresses the speed in state lengths: speed 1 on a state of length 2 reads as 0.5. The
    // matching setter does no arithmetic here, as it goes straight to the state's
    // SetNormalizedSpeed.
    return state.GetSpeed() / state.GetLength();
}

MonoObject* GetStateClip(MonoObject* self)
{
    return GetOrCreateManagedWrapper(State(self).GetClip());
}

MonoString* GetStateName(MonoObject* self)
{
    return StringToManagedString(State(self).GetName());
}

// The name is converted to a native string before the state is looked up, so a destroyed state
// raises only after the conversion.
void SetStateName(MonoObject* self, MonoString* name)
{
    const std::string text = ManagedStringToString(name);
    State(self).SetName(text);
}

void AddMixingTransform(MonoObject* self, MonoObject* transform, MonoBoolean recursive)
{
    Transform& mix = *ScriptingObjectToNative<Transform>(transform);
    State(self).AddMixingTransform(&mix, recursive != 0);
}

// Each string must match the script method's full name exactly, because Mono binds internal calls
// by name. The function's parameters must likewise match the script declaration in order and type,
// with self first for instance methods.
void RegisterAnimationCalls()
{
    RegisterInternalCall<&GetClip>("MivraEngine.Animation::get_clip");
    RegisterInternalCall<&SetClip>("MivraEngine.Animation::set_clip");
    RegisterInternalCall<&Get<MonoBoolean, &Animation::GetPlayAutomatically>>(
        "MivraEngine.Animation::get_playAutomatically");
    RegisterInternalCall<&Set<MonoBoolean, &Animation::SetPlayAutomatically>>(
        "MivraEngine.Animation::set_playAutomatically");
    RegisterInternalCall<&Get<int, &Animation::GetWrapMode>>("MivraEngine.Animation::get_wrapMode");
    RegisterInternalCall<&Set<int, &Animation::SetWrapMode>>("MivraEngine.Animation::set_wrapMode");
    RegisterInternalCall<&Get<MonoBoolean, &Animation::GetAnimatePhysics>>(
        "MivraEngine.Animation::get_animatePhysics");
    RegisterInternalCall<&Set<MonoBoolean, &Animation::SetAnimatePhysics>>(
        "MivraEngine.Animation::set_animatePhysics");
    RegisterInternalCall<&Get<MonoBoolean, &Animation::GetAnimateOnlyIfVisible>>(
        "MivraEngine.Animation::get_animateOnlyIfVisible");
    RegisterInternalCall<&Set<MonoBoolean, &Animation::SetAnimateOnlyIfVisible>>(
        "MivraEngine.Animation::set_animateOnlyIfVisible");
    RegisterInternalCall<&Get<MonoBoolean, &Animation::IsPlaying>>("MivraEngine.Animation::get_isPlaying");
    RegisterInternalCall<&IsPlayingNamed>("MivraEngine.Animation::IsPlaying");
    RegisterInternalCall<&Stop>("MivraEngine.Animation::INTERNAL_CALL_Stop");
    // Several script names differ from the function behind them, here Internal_StopByName and
    // below RemoveClip2, which removes by name. Renaming a function on this side is harmless, but
    // changing the string breaks the binding.
    RegisterInternalCall<&StopNamed>("MivraEngine.Animation::Internal_StopByName");
    RegisterInternalCall<&Rewind>("MivraEngine.Animation::INTERNAL_CALL_Rewind");
    RegisterInternalCall<&RewindNamed>("MivraEngine.Animation::Internal_RewindByName");
    RegisterInternalCall<&Sample>("MivraEngine.Animation::INTERNAL_CALL_Sample");
    RegisterInternalCall<&Play>("MivraEngine.Animation::Play");
    RegisterInternalCall<&CrossFade>("MivraEngine.Animation::CrossFade");
    RegisterInternalCall<&Blend>("MivraEngine.Animation::Blend");
    RegisterInternalCall<&CrossFadeQueued>("MivraEngine.Animation::CrossFadeQueued");
    RegisterInternalCall<&PlayQueued>("MivraEngine.Animation::PlayQueued");
    RegisterInternalCall<&PlayDefaultAnimation>("MivraEngine.Animation::PlayDefaultAnimation");
    RegisterInternalCall<&SyncLayer>("MivraEngine.Animation::INTERNAL_CALL_SyncLayer");
    RegisterInternalCall<&AddClip>("MivraEngine.Animation::AddClip");
    RegisterInternalCall<&RemoveClip>("MivraEngine.Animation::RemoveClip");
    RegisterInternalCall<&RemoveClipNamed>("MivraEngine.Animation::RemoveClip2");
    RegisterInternalCall<&Get<int, &Animation::GetClipCount>>("MivraEngine.Animation::GetClipCount");
    RegisterInternalCall<&GetState>("MivraEngine.Animation::GetState");
    RegisterInternalCall<&GetStateAtIndex>("MivraEngine.Animation::GetStateAtIndex");
    RegisterInternalCall<&Get<int, &Animation::GetStateCount>>("MivraEngine.Animation::GetStateCount");
}

void RegisterAnimationStateCalls()
{
    RegisterInternalCall<&GetStateEnabled>("MivraEngine.AnimationState::get_enabled");
    RegisterInternalCall<&SetStateEnabled>("MivraEngine.AnimationState::set_enabled");
    RegisterInternalCall<&GetStateValue<float, &AnimationState::GetWeight>>(
        "MivraEngine.AnimationState::get_weight");
    RegisterInternalCall<&SetStateValue<float, &AnimationState::SetWeight>>(
        "MivraEngine.AnimationState::set_weight");
    RegisterInternalCall<&GetStateValue<int, &AnimationState::GetWrapMode>>(
        "MivraEngine.AnimationState::get_wrapMode");
    RegisterInternalCall<&SetStateValue<int, &AnimationState::SetWrapMode>>(
        "MivraEngine.AnimationState::set_wrapMode");
    // Reading the time needs the narrowing in GetStateTime, while writing it fits the general
    // setter template, so the two halves of this property take different routes.
    RegisterInternalCall<&GetStateTime>("MivraEngine.AnimationState::get_time");
    RegisterInternalCall<&SetStateValue<float, &AnimationState::SetTime>>(
        "MivraEngine.AnimationState::set_time");
    RegisterInternalCall<&GetNormalizedTime>("MivraEngine.AnimationState::get_normalizedTime");
    RegisterInternalCall<&SetNormalizedTime>("MivraEngine.AnimationState::set_normalizedTime");
    RegisterInternalCall<&GetStateValue<float, &AnimationState::GetSpeed>>(
        "MivraEngine.AnimationState::get_speed");
    RegisterInternalCall<&SetStateValue<float, &AnimationState::SetSpeed>>(
        "MivraEngine.AnimationState::set_speed");
    RegisterInternalCall<&GetNormalizedSpeed>("MivraEngine.AnimationState::get_normalizedSpeed");
    RegisterInternalCall<&SetStateValue<float, &AnimationState::SetNormalizedSpeed>>(
        "MivraEngine.AnimationState::set_normalizedSpeed");
    RegisterInternalCall<&GetStateValue<float, &AnimationState::GetLength>>(
        "MivraEngine.AnimationState::get_length");
    RegisterInternalCall<&GetStateValue<int, &AnimationState::GetLayer>>(
        "MivraEngine.AnimationState::get_layer");
    RegisterInternalCall<&SetStateValue<int, &AnimationState::SetLayer>>(
        "MivraEngine.AnimationState::set_layer");
    RegisterInternalCall<&GetStateClip>("MivraEngine.AnimationState::get_clip");
    RegisterInternalCall<&GetStateName>("MivraEngine.AnimationState::get_name");
    RegisterInternalCall<&SetStateName>("MivraEngine.AnimationState::set_name");
    RegisterInternalCall<&GetStateValue<int, &AnimationState::GetBlendMode>>(
        "MivraEngine.AnimationState::get_blendMode");
    RegisterInternalCall<&SetStateValue<int, &AnimationState::SetBlendMode>>(
        "MivraEngine.AnimationState::set_blendMode");
    RegisterInternalCall<&AddMixingTransform>("MivraEngine.AnimationState::AddMixingTransform");
}
} // namespace

// Makes the file-local WrapState available to other bindings. The event calls use it to hand out
// the state that sent an event.
MonoObject* WrapAnimationState(AnimationState* state)
{
    return WrapState(state);
}

// The single entry point for these bindings. A script that calls one of the methods before this
// has run finds no native implementation for it.
void RegisterAnimationBindings()
{
    RegisterInternalCall<&SampleAnimation>("MivraEngine.GameObject::SampleAnimation");
    RegisterAnimationCalls();
    RegisterAnimationStateCalls();
    RegisterAnimationClipCalls();
}
