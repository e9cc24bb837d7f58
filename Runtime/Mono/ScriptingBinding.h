#pragma once
// The managed twin of an engine object: an object of the engine library's
// class for the engine object's class (or its nearest scripted ancestor),
// made on first demand without running a constructor, held by the engine
// object through a pinned handle, and carrying the engine object's instance
// ID and address in the fields of MivraEngine.Object. A twin whose address
// field is null is detached: its object was destroyed or unloaded, and is
// found again, if at all, by its instance ID.
//
// MonoBehaviour (class 114) makes and binds its own twin, the script
// instance; nothing here makes one for it.

#include "Runtime/BaseClasses/BaseObject.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

// The field at a byte offset in a managed object.
template <class T> T& FieldAt(MonoObject* object, int offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

// Where MivraEngine.Object keeps the instance ID and the engine object's
// address, taken from the runtime when the engine library loads. Both are 0
// until then.
struct ScriptingObjectLayout
{
    int instanceIDOffset = 0;
    int nativePointerOffset = 0;
    MonoClass* objectClass = nullptr;
};

namespace scripting_binding_detail
{
// Written only by LoadScriptingObjectLayout, on the main thread while no
// object loads.
inline ScriptingObjectLayout g_Layout;
} // namespace scripting_binding_detail

// Reports and leaves the layout unknown when the class lacks the fields.
// The engine library never unloads, so a known layout stays.
bool LoadScriptingObjectLayout(MonoClass* objectClass);
inline const ScriptingObjectLayout& GetScriptingObjectLayout()
{
    return scripting_binding_detail::g_Layout;
}

// The handle and back-pointer operations that the object model calls;
// installed while the runtime runs.
void InstallMonoScriptingHooks();
void UninstallMonoScriptingHooks();

// The twin of the object, made and bound when it has none; null for null, for
// class 114 without a script instance, and for a class without script class.
MonoObject* GetOrCreateManagedWrapper(Object* object);
// Binds a twin the script already holds, unless the object has one by then:
// the answer is the twin that is bound.
MonoObject* BindManagedWrapper(MonoObject* twin, Object* object);
// The twin of the object with that ID, loading the object when needed. The
// loading thread may call it too; it must be attached to the runtime.
MonoObject* InstanceIDToScriptingObject(int instanceID);

inline int GetScriptingInstanceIDUnchecked(MonoObject* twin)
{
    return FieldAt<int>(twin, GetScriptingObjectLayout().instanceIDOffset);
}
// The instance ID in an engine object's twin; 0 for null and for a managed
// object of any other class.
int GetScriptingInstanceID(MonoObject* object);

// Below an internal call (the raise needs its entry): the engine object
// behind a twin; when the twin's address field is null, the live object with
// its instance ID or, on the main thread, the one its serialized file
// provides. Raises NullReferenceException into the script when there is
// none. The class is not tested: the internal call's declaration types the
// twin.
Object* ScriptingObjectToNativeSlow(MonoObject* twin);

template <class T = Object> T* ScriptingObjectToNative(MonoObject* twin)
{
    const int offset = GetScriptingObjectLayout().nativePointerOffset;
    if (twin != nullptr && offset != 0)
    {
        Object* object = FieldAt<Object*>(twin, offset);
        if (object != nullptr)
            return static_cast<T*>(object);
    }
    return static_cast<T*>(ScriptingObjectToNativeSlow(twin));
}

// The loaded object with the ID when its class derives from T; nothing is
// loaded. Main thread.
template <class T> T* FindLoadedObject(int instanceID)
{
    return CastWithClassTest<T>(Object::LookupInstanceIDNoLock(instanceID));
}

// For object arguments: null for null, for an instance ID of 0, for an
// object that cannot be had and for one found by its ID whose class is not
// classID or derived from it. Never raises; a cached address is taken as it
// is.
Object* ScriptingObjectToNativeOrNull(MonoObject* object, int classID);
template <class T> T* ScriptingObjectToNativeOrNull(MonoObject* object)
{
    return static_cast<T*>(ScriptingObjectToNativeOrNull(object, T::kClassID));
}

// Twins of native records that are not engine objects. The record begins with
// the handle of its twin (0 for none); the twin's first field holds the
// record's address. The answer is null for a null record.
MonoObject* GetOrCreateHandleBoundManagedObject(ScriptingHandle* record, MonoClass* klass);
// What the record's owner does before the record goes: the twin's field
// becomes 0 and the handle is freed.
void ReleaseHandleBoundManagedObject(ScriptingHandle* record);
