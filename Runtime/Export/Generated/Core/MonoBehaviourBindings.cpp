/*
 * Lets script behaviours start and stop coroutines, schedule delayed calls and switch
 * useGUILayout. Each call on a behaviour first turns the managed object into its native one
 * through Self, then converts any method name to UTF-8 and hands both to the coroutine or invoke
 * code. A coroutine started by name comes back wrapped in a managed Coroutine, whose finalizer
 * later releases the native record through ReleaseManagedCoroutine. RegisterMonoBehaviourBindings
 * binds the functions to their script names.
 */
#include "Runtime/Export/Generated/Core/MonoBehaviourBindings.h"

#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourInvoke.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Raises NullReferenceException for a null or destroyed behaviour.
MonoBehaviour& Self(MonoObject* self)
{
    return *ScriptingObjectToNative<MonoBehaviour>(self);
}

// The enumerator already exists here, so no method is looked up and there is no name to convert.
MonoObject* StartCoroutineAuto(MonoObject* self, MonoObject* routine)
{
    return StartCoroutineFromEnumerator(Self(self), routine);
}

MonoObject* StartCoroutineNamed(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    MonoBehaviour& behaviour = Self(self);
    // The method may destroy the behaviour, which waits until the managed
    // coroutine holds the record.
    const ObjectInUseScope inUse(behaviour);
    // The temporary UTF-8 copy lives until the end of this statement, so the name stays valid for
    // the whole call, even while script code runs inside it.
    Coroutine* coroutine = StartCoroutineByName(behaviour, ManagedStringUTF8(methodName).c_str(), value);
    // Without a coroutine record there is nothing to wrap, and script receives null.
    return coroutine != nullptr ? CreateManagedCoroutine(*coroutine) : nullptr;
}

void StopCoroutineNamed(MonoObject* self, MonoString* methodName)
{
    // Self comes before the string conversion, so a null or destroyed behaviour raises before any
    // name is converted.
    MonoBehaviour& behaviour = Self(self);
    StopCoroutinesByName(behaviour, ManagedStringUTF8(methodName).c_str());
}

void StopAll(MonoObject* self)
{
    Self(self).StopAllCoroutines();
}

// The managed Coroutine's finalizer; the record is taken out of it first,
// so that it is released once.
void ReleaseManagedCoroutine(MonoObject* self)
{
    auto* coroutine = static_cast<Coroutine*>(GetManagedRecordPointer(self));
    // Clearing the pointer before the release means that a repeated call reads null and cannot
    // reach the old record.
    SetManagedRecordPointer(self, nullptr);
    ReleaseCoroutine(coroutine);
}

void InvokeRepeatingNamed(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    MonoBehaviour& behaviour = Self(self);
    bool scheduled = false;
    {
        // The inner block destroys the converted name before the exception can be raised; keep the
        // raise outside it.
        ManagedStringUTF8 name(methodName);
        scheduled = InvokeDelayed(behaviour, name.c_str(), time, repeatRate);
    }
    if (!scheduled)
        RaiseMivraException("Invoke repeat rate has to be larger than 0.00001F)");
}

// A single call is the repeating one with a rate of 0, so both share one path, including the
// exception when scheduling is refused.
void InvokeNamed(MonoObject* self, MonoString* methodName, float time)
{
    InvokeRepeatingNamed(self, methodName, time, 0.0f);
}

void CancelInvokeNamed(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = Self(self);
    CancelInvokeByName(behaviour, ManagedStringUTF8(methodName).c_str());
}

void CancelInvokeAll(MonoObject* self)
{
    CancelAllInvokes(Self(self));
}

// Asks about one method name, whereas IsInvokingAll asks about any pending call of the behaviour.
MonoBoolean IsInvokingNamed(MonoObject* self, MonoString* methodName)
{
    MonoBehaviour& behaviour = Self(self);
    return IsInvokingByName(behaviour, ManagedStringUTF8(methodName).c_str());
}

MonoBoolean IsInvokingAll(MonoObject* self)
{
    return IsInvokingAny(Self(self));
}

MonoBoolean GetUseGUILayout(MonoObject* self)
{
    return Self(self).GetUseGUILayout();
}

void SetUseGUILayout(MonoObject* self, MonoBoolean use)
{
    // A managed boolean arrives as a number, so the comparison turns any non-zero value into true.
    Self(self).SetUseGUILayout(use != 0);
}
} // namespace

void RegisterMonoBehaviourBindings()
{
    RegisterInternalCall<&StartCoroutineAuto>("MivraEngine.MonoBehaviour::StartCoroutine_Auto");
    RegisterInternalCall<&StartCoroutineNamed>("MivraEngine.MonoBehaviour::StartCoroutine");
    RegisterInternalCall<&StopCoroutineNamed>("MivraEngine.MonoBehaviour::StopCoroutine");
    RegisterInternalCall<&StopAll>("MivraEngine.MonoBehaviour::StopAllCoroutines");
    // This one belongs to the script class Coroutine and receives that object, not a behaviour,
    // which is why it does not use Self.
    RegisterInternalCall<&ReleaseManagedCoroutine>("MivraEngine.Coroutine::ReleaseCoroutine");
    RegisterInternalCall<&InvokeNamed>("MivraEngine.MonoBehaviour::Invoke");
    RegisterInternalCall<&InvokeRepeatingNamed>("MivraEngine.MonoBehaviour::InvokeRepeating");
    RegisterInternalCall<&CancelInvokeNamed>("MivraEngine.MonoBehaviour::CancelInvoke");
    RegisterInternalCall<&CancelInvokeAll>("MivraEngine.MonoBehaviour::Internal_CancelInvokeAll");
    RegisterInternalCall<&IsInvokingNamed>("MivraEngine.MonoBehaviour::IsInvoking");
    RegisterInternalCall<&IsInvokingAll>("MivraEngine.MonoBehaviour::Internal_IsInvokingAll");
    RegisterInternalCall<&GetUseGUILayout>("MivraEngine.MonoBehaviour::get_useGUILayout");
    RegisterInternalCall<&SetUseGUILayout>("MivraEngine.MonoBehaviour::set_useGUILayout");
}
