/*
 * Ties native engine objects to their managed twins and finds either one from the other. A twin
 * carries the object's instance ID and native address in two fields, while the object keeps hold
 * of the twin through the scripting hooks. LoadScriptingObjectLayout must have found those fields,
 * and the hooks must be installed, before any twin can be bound. Lookups from a twin go by
 * instance ID, with loading left to the main thread. Native records that are not engine objects
 * get twins by a separate route, through a pinned handle stored in the record.
 */
#include "Runtime/Mono/ScriptingBinding.h"

#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/metadata.h>

namespace
{
constexpr int kMonoBehaviourClassID = 114;

class MonoScriptingHooks : public ScriptingHooks
{
public:
    ScriptingHandle NewPinnedHandle(ScriptingObjectPtr twin) override
    {
        return mono_gchandle_new(twin, true);
    }
    ScriptingHandle NewWeakHandle(ScriptingObjectPtr twin) override
    {
        // The true flag makes the weak handle track resurrection, so it can still give the twin
        // after its finalizer has been queued.
        return mono_gchandle_new_weakref(twin, true);
    }
    ScriptingObjectPtr GetHandleTarget(ScriptingHandle handle) override
    {
        return mono_gchandle_get_target(handle);
    }
    void FreeHandle(ScriptingHandle handle) override { mono_gchandle_free(handle); }
    void ClearNativePointer(ScriptingObjectPtr twin) override
    {
        const int offset = GetScriptingObjectLayout().nativePointerOffset;
        // Offset 0 means that no layout was loaded. Offsets count from the object header, so a
        // write at 0 would destroy the header instead of a field.
        if (offset != 0)
            FieldAt<Object*>(twin, offset) = nullptr;
    }
};

MonoScriptingHooks g_Hooks;

bool IsInstanceField(MonoClassField* field)
{
    // A static field's offset does not point into the instance, so using one on a twin would touch
    // unrelated memory.
    return (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0;
}

// 0 when the class has no instance field of that name and type.
int InstanceFieldOffset(MonoClass* klass, const char* name, int typeCode)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, name);
    if (field == nullptr || !IsInstanceField(field) ||
        mono_type_get_type(mono_field_get_type(field)) != typeCode)
        return 0;
    return static_cast<int>(mono_field_get_offset(field));
}

// The instance field nearest the object header, over the whole class chain;
// null when there is none.
MonoClassField* FirstInstanceField(MonoClass* klass)
{
    MonoClassField* first = nullptr;
    // Offsets are compared over all fields because the runtime may place them in another order
    // than they were declared, and inherited fields count as well.
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(k, &iterator))
        {
            if (IsInstanceField(field) &&
                (first == nullptr || mono_field_get_offset(field) < mono_field_get_offset(first)))
                first = field;
        }
    }
    return first;
}

// 0 unless the class's first field can hold an address.
int RecordPointerOffset(MonoClass* klass)
{
    MonoClassField* field = klass != nullptr ? FirstInstanceField(klass) : nullptr;
    // With no field the type code is 0, which fails the test below. A class whose lowest field is
    // an int or a string gives 0 too.
    const int type = field != nullptr ? mono_type_get_type(mono_field_get_type(field)) : 0;
    if (type != MONO_TYPE_I && type != MONO_TYPE_U && type != MONO_TYPE_PTR)
        return 0;
    return static_cast<int>(mono_field_get_offset(field));
}

// A new twin from the class's cached vtable, bound unless another twin won.
MonoObject* CreateAndBindTwin(Object* object)
{
    const int classID = object->GetClassID();
    // The vtable is picked by class ID alone, which cannot tell one script class from another, so
    // a behaviour without a twin gets null here.
    if (classID == kMonoBehaviourClassID)
        return nullptr;
    MonoVTable* vtable = GetScriptVTableForClassID(classID);
    // This allocates without running a constructor; the binding fills in the two fields.
    MonoObject* twin = vtable != nullptr ? mono_object_new_alloc_specific(vtable) : nullptr;
    return twin != nullptr ? BindManagedWrapper(twin, object) : nullptr;
}
} // namespace

bool LoadScriptingObjectLayout(MonoClass* objectClass)
{
    const int instanceIDOffset = InstanceFieldOffset(objectClass, "m_InstanceID", MONO_TYPE_I4);
    const int nativePointerOffset = InstanceFieldOffset(objectClass, "m_CachedPtr", MONO_TYPE_I);
    if (instanceIDOffset == 0 || nativePointerOffset == 0)
    {
        ErrorString(
            "MivraEngine.Object lacks the instance fields m_InstanceID (int) and m_CachedPtr (IntPtr); "
            "engine objects get no script twins");
        return false;
    }
    // Stored only once both offsets are known, so a failed load leaves the layout as it was.
    scripting_binding_detail::g_Layout = {instanceIDOffset, nativePointerOffset, objectClass};
    return true;
}

void InstallMonoScriptingHooks()
{
    SetScriptingHooks(&g_Hooks);
}

// From here on BindManagedWrapper refuses to bind new twins.
void UninstallMonoScriptingHooks()
{
    SetScriptingHooks(nullptr);
}

MonoObject* GetOrCreateManagedWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    {
        // The loading thread binds twins too.
        ObjectCreationLock lock;
        if (MonoObject* twin = object->GetScriptingObject())
            return twin;
    }
    // The lock is released before the allocation, so two threads may each make a twin for one
    // object. BindManagedWrapper checks again under the lock and returns the first one bound; the
    // other is left to the collector.
    return CreateAndBindTwin(object);
}

// The result may be a different twin from the one passed in, so callers must go on with the
// returned one.
MonoObject* BindManagedWrapper(MonoObject* twin, Object* object)
{
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    // Without the hooks the object could not let go of the twin.
    if (twin == nullptr || object == nullptr || layout.nativePointerOffset == 0 ||
        GetScriptingHooks() != &g_Hooks)
        return nullptr;
    ObjectCreationLock lock;
    if (MonoObject* existing = object->GetScriptingObject())
        return existing;
    // Both fields are filled before SetScriptingObject, since after that other callers can be
    // handed the twin.
    FieldAt<int>(twin, layout.instanceIDOffset) = object->GetInstanceID();
    FieldAt<Object*>(twin, layout.nativePointerOffset) = object;
    object->SetScriptingObject(twin);
    return twin;
}

MonoObject* InstanceIDToScriptingObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (IsMainThread())
        return GetOrCreateManagedWrapper(Object::GetOrLoadObjectByInstanceID(instanceID));
    {
        // GetOrCreateManagedWrapper takes this lock again, so the code relies on one thread being
        // able to enter it twice. It is released before the threaded read below.
        ObjectCreationLock lock;
        if (Object* loaded = Object::LookupInstanceIDNoLock(instanceID))
            return GetOrCreateManagedWrapper(loaded);
    }
    PersistentManagerInterface* persistentManager = GetPersistentManagerInterface();
    return GetOrCreateManagedWrapper(
        persistentManager != nullptr ? persistentManager->ReadObjectThreaded(instanceID) : nullptr);
}

int GetScriptingInstanceID(MonoObject* object)
{
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    // The class test must come before the read: in an unrelated object the same offset would hold
    // some other data.
    if (object == nullptr || layout.objectClass == nullptr ||
        mono_object_isinst(object, layout.objectClass) == nullptr)
        return 0;
    return GetScriptingInstanceIDUnchecked(object);
}

Object* ScriptingObjectToNativeSlow(MonoObject* twin)
{
    // Relies on the raise not returning, as the next step reads the twin's field.
    if (twin == nullptr || GetScriptingObjectLayout().instanceIDOffset == 0)
        RaiseNullReferenceException();
    const int instanceID = GetScriptingInstanceIDUnchecked(twin);
    if (instanceID == 0)
        RaiseNullReferenceException();
    // Only the main thread changes the table and loads objects; a script's
    // own thread finds loaded objects only.
    Object* object = IsMainThread() ? Object::GetOrLoadObjectByInstanceID(instanceID)
                                    : Object::LookupInstanceIDLocked(instanceID);
    if (object == nullptr)
        RaiseNullReferenceException();
    return object;
}

// Answers null where ScriptingObjectToNativeSlow raises an exception. The fields are read without
// a class test, so the object must derive from the layout's class.
Object* ScriptingObjectToNativeOrNull(MonoObject* object, int classID)
{
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    if (object == nullptr || layout.instanceIDOffset == 0)
        return nullptr;
    if (Object* cached = FieldAt<Object*>(object, layout.nativePointerOffset))
        return cached;
    const int instanceID = GetScriptingInstanceIDUnchecked(object);
    if (instanceID == 0)
        return nullptr;
    Object* found = IsMainThread() ? Object::GetOrLoadObjectByInstanceID(instanceID)
                                   : Object::LookupInstanceIDLocked(instanceID);
    // An object found by its ID counts only when its class is classID or derives from it.
    return found != nullptr && Object::IsDerivedFromClassID(found->GetClassID(), classID) ? found : nullptr;
}

MonoObject* GetOrCreateHandleBoundManagedObject(ScriptingHandle* record, MonoClass* klass)
{
    if (record == nullptr)
        return nullptr;
    if (*record != 0)
    {
        if (MonoObject* twin = mono_gchandle_get_target(*record))
            return twin;
        // A handle whose target is gone is freed before the record gets a new one, or it would
        // leak.
        mono_gchandle_free(*record);
        *record = 0;
    }
    // Checked before anything is allocated, so a class that does not fit leaves the record at 0.
    const int offset = RecordPointerOffset(klass);
    if (offset == 0)
    {
        ErrorString(std::string("The script class ") +
                    (klass != nullptr ? mono_class_get_name(klass) : "(null)") +
                    " has no first field for the address of its native record");
        return nullptr;
    }
    MonoObject* twin = mono_object_new(mono_domain_get(), klass);
    if (twin == nullptr)
        return nullptr;
    *record = mono_gchandle_new(twin, true);
    // The twin stores the address of the record itself, so the record must stay where it is until
    // ReleaseHandleBoundManagedObject clears this field.
    FieldAt<void*>(twin, offset) = record;
    return twin;
}

void ReleaseHandleBoundManagedObject(ScriptingHandle* record)
{
    if (record == nullptr || *record == 0)
        return;
    // Scripts may still hold the twin after its record is gone, so its address is cleared first,
    // while the handle can still find it. The record then reads 0, which makes a second release do
    // nothing.
    if (MonoObject* twin = mono_gchandle_get_target(*record))
    {
        if (const int offset = RecordPointerOffset(mono_object_get_class(twin)))
            FieldAt<void*>(twin, offset) = nullptr;
    }
    mono_gchandle_free(*record);
    *record = 0;
}
