#pragma once
// The catalogue object of a downloaded bundle of assets: which assets it
// holds by name, its main asset, and per asset the slice of the preload table
// that must be in memory before the asset is used.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class MivraWebStream;

struct AssetInfo
{
    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    SInt32 preloadIndex = 0;
    SInt32 preloadSize = 0;
    PPtr<Object> asset;
};

// The cache entry a bundle was registered from.
struct CachedBundleFiles
{
    int version = 0;
    std::vector<std::string> fileNames;
};

class AssetBundle : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, 142)
    MIVRA_DECLARE_SERIALIZE()

public:
    // Bundles outlive level loads and unused-asset passes until unloaded.
    static constexpr int kBundleHideFlags = 4;
    using Container = std::multimap<std::string, AssetInfo>;
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AssetBundle() override;

    // The entries of the name, looked up in lower case.
    Range GetPathRange(const std::string& name) const;
    // The objects that an asynchronous load of the asset (the main asset for
    // an empty name) brings into memory first, in table order; empty when
    // there is nothing to load ahead (no such name, no slice, or the asset
    // is in memory already).
    std::vector<SInt32> GetPreloadSlice(const std::string& name) const;
    const Container& GetContainer() const { return m_Container; }
    const AssetInfo& GetMainAsset() const { return m_MainAsset; }
    const std::vector<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }

    // The download whose data holds the bundle's files; retained until the
    // bundle is destroyed.
    void SetSourceArchive(MivraWebStream* stream);
    MivraWebStream* GetSourceArchive() const { return m_SourceArchive; }
    void SetCachedFiles(std::unique_ptr<CachedBundleFiles> files) { m_CachedFiles = std::move(files); }
    const CachedBundleFiles* GetCachedFiles() const { return m_CachedFiles.get(); }

    // A loaded bundle does not by itself keep its assets in memory.
    bool HasNoTrackedReferences() const override { return true; }

private:
    std::vector<PPtr<Object>> m_PreloadTable;
    Container m_Container;
    AssetInfo m_MainAsset;
    MivraWebStream* m_SourceArchive = nullptr;
    std::unique_ptr<CachedBundleFiles> m_CachedFiles;
};

// Engine start-up and the game builder, before RegisterAllClasses.
void AttachAssetBundleClasses();
