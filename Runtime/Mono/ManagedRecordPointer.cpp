/*
 * Finds the native pointer field of a managed object by name and type, then reads or writes it
 * directly in the object's memory; both accessors go through RecordPointerField, so an unsuitable
 * class is refused in one place.
 */
#include "Runtime/Mono/ManagedRecordPointer.h"

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>

namespace
{
// Null unless the class has an instance field "m_Ptr" of a pointer type.
MonoClassField* RecordPointerField(MonoObject* object)
{
    if (object == nullptr)
        return nullptr;
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), "m_Ptr");
    if (field == nullptr || (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0)
        return nullptr;
    const int type = mono_type_get_type(mono_field_get_type(field));
    // IntPtr, UIntPtr and raw pointers pass; an int field of that name does not.
    return type == MONO_TYPE_I || type == MONO_TYPE_U || type == MONO_TYPE_PTR ? field : nullptr;
}

void** FieldAddress(MonoObject* object, MonoClassField* field)
{
    // The offset counts from the start of the object, header included.
    return reinterpret_cast<void**>(reinterpret_cast<char*>(object) + mono_field_get_offset(field));
}
} // namespace

void* GetManagedRecordPointer(MonoObject* object)
{
    MonoClassField* field = RecordPointerField(object);
    return field != nullptr ? *FieldAddress(object, field) : nullptr;
}

bool SetManagedRecordPointer(MonoObject* object, void* pointer)
{
    MonoClassField* field = RecordPointerField(object);
    if (field == nullptr)
        return false;
    *FieldAddress(object, field) = pointer;
    return true;
}
