/*
 * Builds the tree while a transfer routine runs, with m_Current as the only record of how deep it
 * is. BeginTransfer opens a node and hands the parent's flags down; EndTransfer closes it and
 * passes its size and alignment mark up. Each begin needs its end, and the size of a node with
 * children is final only once the last of them has closed.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

#include "Runtime/Utilities/LogAssert.h"

TypeTreeTransfer::TypeTreeTransfer(TypeTree& root, TransferInstructionFlags options, void* objectBase,
                                   SInt32 objectSize)
    : TransferBase(options), m_Root(&root), m_ObjectBase(static_cast<const UInt8*>(objectBase)),
      m_ObjectSize(objectSize)
{
}

void TypeTreeTransfer::BeginTransfer(const char* name, const char* typeName, void* fieldAddress,
                                     TransferMetaFlags metaFlags)
{
    TypeTree* node;
    if (m_Current == nullptr)
    {
        node = m_Root;
        node->m_MetaFlag = metaFlags;
    }
    else
    {
        node = &m_Current->AddChild();
        // The any-child mark tells of the nodes below, so a new child must not inherit the one an
        // earlier sibling left on the parent.
        node->m_MetaFlag = (metaFlags | m_Current->m_MetaFlag) & ~kAnyChildUsesAlignBytesFlag;
    }
    node->m_Type = typeName;
    node->m_Name = name;
    node->m_ByteSize = 0;
    node->m_Index = m_NextIndex++;
    node->m_DirectPtr = fieldAddress;
    if (m_ObjectBase != nullptr && fieldAddress != nullptr)
    {
        const UInt8* field = static_cast<const UInt8*>(fieldAddress);
        // Only addresses inside the object get an offset: with the object at 1000 and 40 bytes
        // long, a field at 1012 gets 12, while the temporary element of an array keeps -1.
        if (field >= m_ObjectBase && field < m_ObjectBase + m_ObjectSize)
            node->m_ByteOffset = static_cast<SInt32>(field - m_ObjectBase);
    }
    m_Current = node;
}

void TypeTreeTransfer::EndTransfer()
{
    TypeTree* child = m_Current;
    m_Current = child->m_Father;
    if (m_Current == nullptr || child == m_Root)
    {
        m_Current = nullptr;
        return;
    }
    // Unknown size is sticky: children of 4 and 4 add up to 8, but one child of -1 makes the
    // parent -1, and so on upwards.
    if (m_Current->m_ByteSize == -1 || child->m_ByteSize == -1)
        m_Current->m_ByteSize = -1;
    else
        m_Current->m_ByteSize += child->m_ByteSize;
    if (child->m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        m_Current->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeTransfer::BeginArrayTransfer(const char* name, const char* typeName, void* countAddress,
                                          TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    BeginTransfer("size", "SInt32", countAddress, kNoTransferFlags);
    m_Current->m_ByteSize = 4;
    EndTransfer();
}

void TypeTreeTransfer::EndArrayTransfer()
{
    // Set before closing, so that the parent turns variable-sized as well instead of adding the
    // count's 4 bytes and one element.
    m_Current->m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeTransfer::Align()
{
    AssertIf(m_Current == nullptr);
    if (m_Current == nullptr || m_Current->m_Children.empty())
        return;
    m_Current->m_Children.back().m_MetaFlag |= kAlignBytesFlag;
    m_Current->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeTransfer::SetVersion(SInt32 version)
{
    AssertIf(m_Current == nullptr);
    if (m_Current != nullptr)
        m_Current->m_Version = version;
}

void TypeTreeTransfer::AddMetaFlag(TransferMetaFlags metaFlags)
{
    AssertIf(m_Current == nullptr);
    if (m_Current != nullptr)
        m_Current->m_MetaFlag |= metaFlags;
}

void TypeTreeTransfer::TransferTypelessData(const char* name, TransferMetaFlags metaFlags)
{
    BeginTransfer(name, "TypelessData", nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    AddLeaf("size", "SInt32", 4, kNoTransferFlags);
    AddLeaf("data", "UInt8", 1, metaFlags);
    m_Current->m_ByteSize = -1;
    EndTransfer();
    // Called after the node has closed, so the mark lands on the typeless node itself and not on
    // its "data" child.
    Align();
}

void TypeTreeTransfer::AddLeaf(const char* name, const char* typeName, SInt32 byteSize,
                               TransferMetaFlags metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Current->m_ByteSize = byteSize;
    EndTransfer();
}
