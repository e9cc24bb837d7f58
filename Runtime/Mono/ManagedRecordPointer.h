#pragma once
// The field "m_Ptr" in which managed record classes (Coroutine,
// AsyncOperation, WWW, IDList) keep the address of their native record. The
// offset comes from the runtime for the object's class; any thread.

#include <mono/metadata/object.h>

// Null for null and for an object whose class has no such field.
void* GetManagedRecordPointer(MonoObject* object);
// False, and nothing written, when the class has no such field.
bool SetManagedRecordPointer(MonoObject* object, void* pointer);
