/*
 * Lets scripts build and edit animation clips, curves and events. A clip is an engine object bound
 * to its script wrapper, while a curve or event is a native record whose address the script object
 * holds. Curves are owned by their script object from InitCurve to CleanupCurve; events are owned
 * only when a script created them, which the m_Source field records. Keys are converted between
 * the script layout and the native one in both directions, and key indices are checked before they
 * reach the curve. RegisterAnimationClipCalls connects all of this to the script method names.
 */
#include "Runtime/Export/Generated/Animation/AnimationClipBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveUtilities.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <mono/metadata/class.h>
#include <mono/metadata/reflection.h>

namespace
{
// The wake-up of an object made at run time.
constexpr int kAfterLoadNewObject = 4;

// A key as scripts hold it: the curve's key and a tangent mode the engine
// does not use.
struct ScriptKeyframe
{
    // These five fields of four bytes each, 20 bytes in all, are read straight out of script
    // arrays. Their order and types must therefore stay in step with the script's Keyframe struct.
    float time;
    float value;
    float inTangent;
    float outTangent;
    // Dropped on the way into a curve and filled with 0 on the way out, so a key stored with mode
    // 3 reads back with mode 0.
    int tangentMode;
};

// The tangents are the native slopes under another name; the values cross unchanged.
ScriptKeyframe ToScriptKey(const Keyframe& key)
{
    return {key.time, key.value, key.inSlope, key.outSlope, 0};
}

Keyframe FromScriptKey(const ScriptKeyframe& key)
{
    // The constructor takes only time and value, so both slopes are set afterwards from the
    // script's tangents.
    Keyframe native(key.time, key.value);
    native.inSlope = key.inTangent;
    native.outSlope = key.outTangent;
    return native;
}

// AnimationClip.

void CreateClip(MonoObject* self)
{
    AnimationClip* clip = AnimationClip::CreateAtRunTime();
    // The wrapper is bound before the wake-up, so the clip already has its script object when
    // OnAfterLoad runs.
    BindManagedWrapper(self, clip);
    clip->OnAfterLoad(kAfterLoadNewObject);
}

AnimationClip& Clip(MonoObject* self)
{
    return *ScriptingObjectToNative<AnimationClip>(self);
}

float GetClipLength(MonoObject* self)
{
    // Returns the second value of the range and does not subtract the first: a range of 1 to 3
    // gives 3, not 2.
    return Clip(self).GetRange().second;
}

float GetFrameRate(MonoObject* self)
{
    return Clip(self).GetSampleRate();
}

int GetClipWrapMode(MonoObject* self)
{
    return Clip(self).GetWrapMode();
}

void SetClipWrapMode(MonoObject* self, int mode)
{
    Clip(self).SetWrapMode(mode);
}

// Passes a null script object on as a null curve, for calls where having no curve is allowed.
// Curve below raises in that case instead.
AnimationCurve* CurveOrNull(MonoObject* curve)
{
    return curve != nullptr ? static_cast<AnimationCurve*>(GetManagedRecordPointer(curve)) : nullptr;
}

// Resolves the script type to a native class ID, and for script components also to the MonoScript,
// before it touches the clip. A failure on the way leaves the clip as it was.
void SetCurve(MonoObject* self, MonoString* relativePath, MonoReflectionType* type, MonoString* propertyName,
              MonoObject* curve)
{
    if (type == nullptr)
        RaiseNullReferenceException();
    MonoClass* klass = mono_class_from_mono_type(mono_reflection_type_get_type(type));
    const int classID = ScriptClassToClassID(klass);
    MonoScript* script = nullptr;
    // All script components share this one class ID, so the ID alone cannot tell which script the
    // curve animates. Other classes are identified by their ID and keep a null script.
    if (classID == MonoBehaviour::kClassID)
    {
        MonoManager* manager = GetMonoManagerPtr();
        script = manager != nullptr ? manager->FindRuntimeScriptForClass(klass) : nullptr;
        if (script == nullptr)
        {
            ReportLogMessage("The script class couldn't be found", 0, "Runtime/Export/Generated/Animations",
                             143, kLogModeError, 0, 0);
            // An unknown script is logged as an error and the curve is dropped. The calling script
            // sees no exception.
            return;
        }
    }
    const std::string property = ManagedStringToString(propertyName);
    const std::string path = ManagedStringToString(relativePath);
    // A null curve from the script is legal here and reaches the clip's SetCurve as a null
    // pointer.
    const AnimationCurve* native = CurveOrNull(curve);
    Clip(self).SetCurve(path, classID, PPtr<MonoScript>(script), property, native);
}

void EnsureQuaternionContinuity(MonoObject* self)
{
    Clip(self).EnsureQuaternionContinuity();
}

void ClearCurves(MonoObject* self)
{
    Clip(self).ClearCurves();
}

// Gives null both for a null event and for one whose record pointer has been cleared. The callers
// decide how to report that.
AnimationClip::AnimationEvent* EventRecord(MonoObject* event)
{
    return event != nullptr ? static_cast<AnimationClip::AnimationEvent*>(GetManagedRecordPointer(event))
                            : nullptr;
}

void AddEvent(MonoObject* self, MonoObject* event)
{
    const AnimationClip::AnimationEvent* record = EventRecord(event);
    // A missing event and an event that has lost its record raise the same message, and this
    // happens before the clip is converted or changed.
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("Animation Event is out of scope");
    Clip(self).AddEvent(*record);
}

// AnimationCurve: the script object owns its curve from Init to Cleanup.

AnimationCurve& Curve(MonoObject* self)
{
    auto* curve = static_cast<AnimationCurve*>(GetManagedRecordPointer(self));
    // The pointer is null before Init has stored a curve and after Cleanup has cleared it, so
    // using the script object outside that span raises here.
    if (curve == nullptr)
        RaiseNullReferenceException();
    return *curve;
}

// Returns a pointer into the script array itself, not a copy. It asks for the address of element
// 0, so the array must have at least one key; SetKeys calls it only then.
const ScriptKeyframe* ScriptKeys(MonoArray* keys)
{
    const MonoManager* manager = GetMonoManagerPtr();
    MonoClass* keyClass = manager != nullptr ? manager->GetCommonClass(kCommonKeyframe) : nullptr;
    // The array is about to be read as raw 20-byte records. Comparing sizes catches a script
    // struct with added or removed fields, but not one whose fields were merely reordered.
    if (keyClass == nullptr ||
        mono_class_value_size(keyClass, nullptr) != static_cast<int>(sizeof(ScriptKeyframe)))
        RaiseMivraException("The Keyframe script class does not have the engine's layout");
    return reinterpret_cast<const ScriptKeyframe*>(
        mono_array_addr_with_size(keys, sizeof(ScriptKeyframe), 0));
}

void SetKeys(MonoObject* self, MonoArray* keys)
{
    AnimationCurve& curve = Curve(self);
    const int count = ScriptArrayLength(keys);
    // Fetched before the curve is cleared, so a layout mismatch raises while the old keys are
    // still in place. An empty array skips the check and simply leaves the curve without keys.
    const ScriptKeyframe* source = count > 0 ? ScriptKeys(keys) : nullptr;
    curve.m_Curve.clear();
    curve.m_Curve.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        curve.m_Curve.push_back(FromScriptKey(source[i]));
    curve.InvalidateCache();
    // Scripts may pass keys in any order, but the curve keeps them by ascending time: times 2, 0,
    // 1 are stored as 0, 1, 2. The sort is not stable, so keys with equal times may end up in
    // either order.
    std::sort(curve.m_Curve.begin(), curve.m_Curve.end(),
              [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    // Sorting moves keys to other indices, so anything cached about the curve has to be dropped
    // after it as well.
    curve.InvalidateCache();
}

void InitCurve(MonoObject* self, MonoArray* keys)
{
    auto* curve = new AnimationCurve();
    if (!SetManagedRecordPointer(self, curve))
    {
        // If the script object cannot take the pointer, nobody else would own the new curve, so it
        // is freed on the spot.
        delete curve;
        return;
    }
    // Null keys leave the curve as its constructor made it. SetKeys can be used here because the
    // pointer has already been stored, which is where it looks for the curve.
    if (keys != nullptr)
        SetKeys(self, keys);
}

// Clears the pointer, so a second cleanup frees nothing twice.
void CleanupCurve(MonoObject* self)
{
    // When no curve was ever attached this is null, and deleting null does nothing.
    auto* curve = static_cast<AnimationCurve*>(GetManagedRecordPointer(self));
    SetManagedRecordPointer(self, nullptr);
    delete curve;
}

// Accepts 0 up to the key count minus 1: with 3 keys, index 2 passes and 3 raises. On an empty
// curve every index raises. The index is returned so that the check can sit inside the call that
// uses it.
int CheckedKeyIndex(const AnimationCurve& curve, int index)
{
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", "");
    return index;
}

float Evaluate(MonoObject* self, float time)
{
    return Curve(self).Evaluate(time);
}

int AddKeyAtTimeCall(MonoObject* self, float time, float value)
{
    return AddKeyAtTime(Curve(self), time, value);
}

// The key arrives by address, as the script side passes the struct by reference. Its tangents are
// kept, whereas AddKeyAtTimeCall receives only a time and a value.
int AddKeyCall(MonoObject* self, const ScriptKeyframe* key)
{
    return Curve(self).AddKey(FromScriptKey(*key));
}

int MoveKeyCall(MonoObject* self, int index, const ScriptKeyframe* key)
{
    AnimationCurve& curve = Curve(self);
    // The index is checked against the curve before the move, so MoveKey sees only existing keys.
    // Its return value goes back to the script.
    return MoveKey(curve, CheckedKeyIndex(curve, index), FromScriptKey(*key));
}

void RemoveKey(MonoObject* self, int index)
{
    AnimationCurve& curve = Curve(self);
    const int checked = CheckedKeyIndex(curve, index);
    // The range is given as first index and one past the last, so removing key 2 passes 2 and 3.
    curve.RemoveKeys(checked, checked + 1);
}

int GetKeyCount(MonoObject* self)
{
    return Curve(self).GetKeyCount();
}

ScriptKeyframe GetKey(MonoObject* self, int index)
{
    AnimationCurve& curve = Curve(self);
    return ToScriptKey(curve.GetKey(CheckedKeyIndex(curve, index)));
}

MonoArray* GetKeys(MonoObject* self)
{
    const AnimationCurve& curve = Curve(self);
    // The native keys differ in layout from the script's, so they are converted into this
    // temporary buffer first and the script array is then made from it in one go.
    std::vector<ScriptKeyframe> keys;
    keys.reserve(curve.m_Curve.size());
    for (const Keyframe& key : curve.m_Curve)
        keys.push_back(ToScriptKey(key));
    const MonoManager* manager = GetMonoManagerPtr();
    MonoClass* keyClass = manager != nullptr ? manager->GetCommonClass(kCommonKeyframe) : nullptr;
    return CreateManagedArrayFromBuffer(keys.data(), static_cast<int>(keys.size()), keyClass);
}

int GetPreWrapMode(MonoObject* self)
{
    return Curve(self).GetPreWrapMode();
}

void SetPreWrapMode(MonoObject* self, int mode)
{
    Curve(self).SetPreWrapMode(mode);
}

int GetPostWrapMode(MonoObject* self)
{
    return Curve(self).GetPostWrapMode();
}

void SetPostWrapMode(MonoObject* self, int mode)
{
    Curve(self).SetPostWrapMode(mode);
}

void SmoothTangents(MonoObject* self, int index, float weight)
{
    AnimationCurve& curve = Curve(self);
    // The index is checked first, since the tangents of an existing key are to be changed. The
    // weight is passed on unchecked.
    SmoothCurveKeyTangents(curve, CheckedKeyIndex(curve, index), weight);
}

// AnimationEvent: a script-made event owns its record (source 1); one lent
// while it fires points into the engine's record until the call returns.

constexpr int kEventMadeByScript = 1;

int& EventSource(MonoObject* self)
{
    // Looked up by name once, from the first event passed in, and reused from then on. Every
    // object given to this function must therefore be of that same script class, and the script
    // field must keep the name m_Source.
    static MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(self), "m_Source");
    return FieldAt<int>(self, static_cast<int>(mono_field_get_offset(field)));
}

// Used for reading and writing alike. It raises when a script has kept a lent event beyond its
// callback and the record is no longer attached.
AnimationClip::AnimationEvent& Event(MonoObject* self)
{
    AnimationClip::AnimationEvent* record = EventRecord(self);
    if (record == nullptr)
        RaiseNullReferenceExceptionFormat("Animation Event is out of scope");
    return *record;
}

// Setters call this before they fetch the record, so writing to a lent event gives this message
// even when its record is already gone. Getters skip the check, because reading a lent event is
// allowed.
void CheckEventWritable(MonoObject* self)
{
    if (EventSource(self) != kEventMadeByScript)
        RaiseMivraException(
            "AnimationEvents sent by an Animation Event callback may not modify the AnimationEvent data");
}

void CreateEvent(MonoObject* self)
{
    auto* record = new AnimationClip::AnimationEvent();
    if (!SetManagedRecordPointer(self, record))
    {
        delete record;
        return;
    }
    // The event is marked as owned only once its record is attached. DestroyEvent relies on this
    // mark to decide whether there is something to free.
    EventSource(self) = kEventMadeByScript;
}

void DestroyEvent(MonoObject* self)
{
    // A lent record belongs to the engine, so it must not be deleted along with the script object.
    if (EventSource(self) != kEventMadeByScript)
        return;
    auto* record = EventRecord(self);
    // Cleared before the delete, so a second call finds null and frees nothing, and later reads
    // raise instead of reaching freed memory.
    SetManagedRecordPointer(self, nullptr);
    delete record;
}

// The field is a template argument, so one template yields a separate registrable function for
// each plain value in the event record.
template <class Value, Value AnimationClip::AnimationEvent::*Field> Value GetEventValue(MonoObject* self)
{
    return Event(self).*Field;
}

template <class Value, Value AnimationClip::AnimationEvent::*Field>
void SetEventValue(MonoObject* self, Value value)
{
    CheckEventWritable(self);
    Event(self).*Field = value;
}

template <std::string AnimationClip::AnimationEvent::*Field> MonoString* GetEventString(MonoObject* self)
{
    return StringToManagedString(Event(self).*Field);
}

template <std::string AnimationClip::AnimationEvent::*Field>
void SetEventString(MonoObject* self, MonoString* value)
{
    CheckEventWritable(self);
    // The text is converted completely before the record is fetched, then moved into the field
    // without a second copy.
    std::string text = ManagedStringToString(value);
    Event(self).*Field = std::move(text);
}

MonoObject* GetEventObject(MonoObject* self)
{
    // The record refers to the object by instance ID, so the script object is looked up anew on
    // each read.
    return InstanceIDToScriptingObject(Event(self).objectReferenceParameter.GetInstanceID());
}

void SetEventObject(MonoObject* self, MonoObject* object)
{
    CheckEventWritable(self);
    const Object* native = ScriptingObjectToNativeOrNull(object, Object::kClassID);
    // When there is no native object, as for a null argument, the ID becomes 0 and the reference
    // is cleared.
    Event(self).objectReferenceParameter = PPtr<Object>(native != nullptr ? native->GetInstanceID() : 0);
}

MonoObject* GetEventState(MonoObject* self)
{
    // A record without a sending state gives the script null, because the wrapping passes null
    // through.
    return WrapAnimationState(Event(self).stateSender);
}
} // namespace

// Called from RegisterAnimationBindings. The three groups cover the clip, the curve and the event;
// their names must match the script declarations exactly.
void RegisterAnimationClipCalls()
{
    RegisterInternalCall<&CreateClip>("MivraEngine.AnimationClip::.ctor");
    RegisterInternalCall<&GetClipLength>("MivraEngine.AnimationClip::get_length");
    RegisterInternalCall<&GetFrameRate>("MivraEngine.AnimationClip::get_frameRate");
    RegisterInternalCall<&SetCurve>("MivraEngine.AnimationClip::SetCurve");
    RegisterInternalCall<&EnsureQuaternionContinuity>(
        "MivraEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity");
    RegisterInternalCall<&ClearCurves>("MivraEngine.AnimationClip::INTERNAL_CALL_ClearCurves");
    RegisterInternalCall<&GetClipWrapMode>("MivraEngine.AnimationClip::get_wrapMode");
    RegisterInternalCall<&SetClipWrapMode>("MivraEngine.AnimationClip::set_wrapMode");
    RegisterInternalCall<&AddEvent>("MivraEngine.AnimationClip::AddEvent");

    RegisterInternalCall<&InitCurve>("MivraEngine.AnimationCurve::Init");
    RegisterInternalCall<&CleanupCurve>("MivraEngine.AnimationCurve::Cleanup");
    RegisterInternalCall<&Evaluate>("MivraEngine.AnimationCurve::Evaluate");
    RegisterInternalCall<&AddKeyAtTimeCall>("MivraEngine.AnimationCurve::AddKey");
    RegisterInternalCall<&AddKeyCall>("MivraEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal");
    RegisterInternalCall<&MoveKeyCall>("MivraEngine.AnimationCurve::INTERNAL_CALL_MoveKey");
    RegisterInternalCall<&RemoveKey>("MivraEngine.AnimationCurve::RemoveKey");
    RegisterInternalCall<&GetKeyCount>("MivraEngine.AnimationCurve::get_length");
    RegisterInternalCall<&GetKey>("MivraEngine.AnimationCurve::GetKey_Internal");
    RegisterInternalCall<&GetKeys>("MivraEngine.AnimationCurve::GetKeys");
    RegisterInternalCall<&SetKeys>("MivraEngine.AnimationCurve::SetKeys");
    RegisterInternalCall<&GetPreWrapMode>("MivraEngine.AnimationCurve::get_preWrapMode");
    RegisterInternalCall<&SetPreWrapMode>("MivraEngine.AnimationCurve::set_preWrapMode");
    RegisterInternalCall<&GetPostWrapMode>("MivraEngine.AnimationCurve::get_postWrapMode");
    RegisterInternalCall<&SetPostWrapMode>("MivraEngine.AnimationCurve::set_postWrapMode");
    RegisterInternalCall<&SmoothTangents>("MivraEngine.AnimationCurve::SmoothTangents");

    using Event = AnimationClip::AnimationEvent;
    // Within this function Event names the record type and hides the accessor function of the same
    // name, which keeps the member pointers below short.
    RegisterInternalCall<&CreateEvent>("MivraEngine.AnimationEvent::.ctor");
    RegisterInternalCall<&DestroyEvent>("MivraEngine.AnimationEvent::Destroy");
    RegisterInternalCall<&GetEventValue<float, &Event::time>>("MivraEngine.AnimationEvent::get_time");
    RegisterInternalCall<&SetEventValue<float, &Event::time>>("MivraEngine.AnimationEvent::set_time");
    RegisterInternalCall<&GetEventString<&Event::functionName>>(
        "MivraEngine.AnimationEvent::get_functionName");
    RegisterInternalCall<&SetEventString<&Event::functionName>>(
        "MivraEngine.AnimationEvent::set_functionName");
    RegisterInternalCall<&GetEventString<&Event::data>>("MivraEngine.AnimationEvent::get_data");
    RegisterInternalCall<&SetEventString<&Event::data>>("MivraEngine.AnimationEvent::set_data");
    // The stringParameter property uses the same field as data, so a value set through one is read
    // back through the other.
    RegisterInternalCall<&GetEventString<&Event::data>>("MivraEngine.AnimationEvent::get_stringParameter");
    RegisterInternalCall<&SetEventString<&Event::data>>("MivraEngine.AnimationEvent::set_stringParameter");
    RegisterInternalCall<&GetEventValue<float, &Event::floatParameter>>(
        "MivraEngine.AnimationEvent::get_floatParameter");
    RegisterInternalCall<&SetEventValue<float, &Event::floatParameter>>(
        "MivraEngine.AnimationEvent::set_floatParameter");
    RegisterInternalCall<&GetEventValue<SInt32, &Event::intParameter>>(
        "MivraEngine.AnimationEvent::get_intParameter");
    RegisterInternalCall<&SetEventValue<SInt32, &Event::intParameter>>(
        "MivraEngine.AnimationEvent::set_intParameter");
    RegisterInternalCall<&GetEventValue<SInt32, &Event::messageOptions>>(
        "MivraEngine.AnimationEvent::get_messageOptions");
    RegisterInternalCall<&SetEventValue<SInt32, &Event::messageOptions>>(
        "MivraEngine.AnimationEvent::set_messageOptions");
    RegisterInternalCall<&GetEventObject>("MivraEngine.AnimationEvent::get_objectReferenceParameter");
    RegisterInternalCall<&SetEventObject>("MivraEngine.AnimationEvent::set_objectReferenceParameter");
    RegisterInternalCall<&GetEventState>("MivraEngine.AnimationEvent::get_animationState");
}
