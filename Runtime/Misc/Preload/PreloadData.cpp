/*
 * Stores a list of object references and hands it out as instance IDs. GetAssets asks each
 * reference for its ID without dereferencing it, and returns a new vector with one entry per
 * reference, duplicates included, so callers may change their copy.
 */
#include "Runtime/Misc/Preload/PreloadData.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(PreloadData, kConcreteClass)

template <class TransferFunction> void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}

MIVRA_IMPLEMENT_SERIALIZE(PreloadData)

PreloadData::PreloadData(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

std::vector<SInt32> PreloadData::GetAssets() const
{
    std::vector<SInt32> instanceIDs;
    instanceIDs.reserve(m_Assets.size());
    for (const PPtr<Object>& asset : m_Assets)
        instanceIDs.push_back(asset.GetInstanceID());
    return instanceIDs;
}

void AttachPreloadClasses()
{
    AttachClass<PreloadData>();
}
