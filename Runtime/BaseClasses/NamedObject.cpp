/*
 * Gives objects a serialized name and marks them dirty when it changes.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(NamedObject, kAbstractClass)

template <class TransferFunction> void NamedObject::Transfer(TransferFunction& transfer)
{
    // The base part goes first, so its data precedes the name in the transfer order.
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
}

MIVRA_IMPLEMENT_SERIALIZE(NamedObject)

NamedObject::NamedObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : EditorExtension(allocator, mode), m_Name(AllocatorAdapter<char>(allocator))
{
}

void NamedObject::SetName(const char* name)
{
    // Replaced before the comparison below, which must not get a null pointer.
    if (name == nullptr)
        name = "";
    if (m_Name == name)
        return;
    m_Name = name;
    SetDirty();
}
