#include "Runtime/BaseClasses/NamedObject.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(NamedObject, kAbstractClass)

NamedObject::NamedObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : EditorExtension(allocator, mode), m_Name(AllocatorAdapter<char>(allocator))
{
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (m_Name == name)
        return;
    m_Name = name;
    SetDirty();
}
