#pragma once
// The game's loadable resources by path: the directory behind the scripts'
// Resources.Load. The objects stay in their files until first used.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <map>
#include <string>
#include <utility>

class ResourceManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, 147)
    MIVRA_DECLARE_SERIALIZE()

    // Keys as stored: only lower-case ones can be found. Equal keys keep
    // their file order.
    using Container = std::multimap<std::string, PPtr<Object>>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Listing an asset does not keep it loaded.
    bool HasNoTrackedReferences() const override { return true; }

    // The entries of the lower-cased path.
    Range GetPathRange(const std::string& path) const;
    const Container& GetContainer() const { return m_Container; }

private:
    Container m_Container;
};

// Null before "mainData" is loaded.
ResourceManager* GetResourceManager();
