/*
 * Stores a test asset through one Transfer template, whose call order is the order of the fields
 * in the file, and records how the object is woken. A small registration covers just this class
 * and its bases.
 */
#include "Tools/GameBuilder/SerializeTestAsset.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(SerializeTestAsset, kConcreteClass)

SerializeTestAsset::SerializeTestAsset(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode)
{
}

template <class TransferFunction> void SerializeTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Flag, "m_Flag", 0x101);
    // Pads after the one-byte flag, so that m_Byte starts on an aligned offset.
    transfer.Align();
    transfer.Transfer(m_Byte, "m_Byte");
    transfer.Transfer(m_Short, "m_Short");
    transfer.Transfer(m_Int, "m_Int");
    transfer.Transfer(m_Unsigned, "m_Unsigned");
    transfer.Transfer(m_Float, "m_Float");
    transfer.Transfer(m_Double, "m_Double");
    transfer.Transfer(m_Wide, "m_Wide");
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Words, "m_Words");
    transfer.Transfer(m_Bytes, "m_Bytes");
    transfer.Transfer(m_Table, "m_Table");
    transfer.Transfer(m_Reference, "m_Reference");
    transfer.Transfer(m_References, "m_References");
}

MIVRA_IMPLEMENT_SERIALIZE(SerializeTestAsset)

void SerializeTestAsset::OnAfterLoad(int mode)
{
    // From the starting values 0 and -1, one load in mode 3 leaves 1 and 3.
    afterLoadCalls++;
    lastAfterLoadMode = mode;
}

void RegisterGameBuilderClasses()
{
    // The limit has to cover the test asset's class ID, 195.
    Object::SetMaxClassID(200);
    EditorExtension::AddClassCallbacks();
    NamedObject::AddClassCallbacks();
    SerializeTestAsset::AddClassCallbacks();
    // Runs last, once bases and asset are added.
    Object::InitializeClassRegistry();
}
