/*
 * Keeps the serialized map from path to object and answers a path lookup with the range of its
 * equal keys.
 */
#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/Word.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(ResourceManager, kConcreteClass)

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
}

MIVRA_IMPLEMENT_SERIALIZE(ResourceManager)

ResourceManager::ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

ResourceManager::Range ResourceManager::GetPathRange(const std::string& path) const
{
    // An unknown path gives an empty range, not an error; "UI/Icon" is searched as "ui/icon".
    return m_Container.equal_range(LowerCaseCopy(path));
}

ResourceManager* GetResourceManager()
{
    return GetManagerOfClass<ResourceManager>(kResourceManagerSlot);
}
