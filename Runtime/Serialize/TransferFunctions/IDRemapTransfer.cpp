/*
 * Keeps the stack of meta flags for the reference visitor, where each entry combines a field's
 * flags with those of its enclosing fields and m_CurrentMetaFlags mirrors the top.
 */
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"

#include "Runtime/Utilities/LogAssert.h"

IDRemapTransfer::IDRemapTransfer(bool writeBack) : m_WriteBack(writeBack)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(kNoTransferFlags);
}

void IDRemapTransfer::PushMetaFlag(TransferMetaFlags metaFlags)
{
    // Under a field with flags 2, pushing 64 gives 66.
    m_MetaFlagStack.push_back(m_MetaFlagStack.back() | metaFlags);
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void IDRemapTransfer::PopMetaFlag()
{
    // The bottom entry stays: pops never outnumber pushes.
    AssertIf(m_MetaFlagStack.size() <= 1);
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void IDRemapTransfer::AddMetaFlag(TransferMetaFlags metaFlags)
{
    // Both copies change together; popping the entry drops the added flags.
    m_MetaFlagStack.back() |= metaFlags;
    m_CurrentMetaFlags |= metaFlags;
}
