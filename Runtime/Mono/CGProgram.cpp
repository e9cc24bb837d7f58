/*
 * Serializes nothing beyond the text asset's fields, so path and leaf name are empty after loading
 * until SetPath sets both together.
 */
#include "Runtime/Mono/CGProgram.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/PathNameUtility.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(CGProgram, kConcreteClass)

template <class TransferFunction> void CGProgram::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(CGProgram)

void CGProgram::SetPath(const std::string& path)
{
    m_Path = path;
    m_LeafName = GetPathLeafName(path);
}
