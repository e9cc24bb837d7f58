/*
 * Stores and loads a bundle's catalogue and answers which objects must be loaded ahead of an
 * asset. A lookup goes from a name to its entry in the container, then to that entry's slice of
 * the preload table, which comes back as instance IDs. The bundle also holds a reference on the
 * download it came from and gives it up on destruction.
 */
#include "Runtime/Misc/AssetBundle.h"

#include <algorithm>
#include <cstdint>

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/Word.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(AssetBundle, kConcreteClass)

template <class TransferFunction> void AssetInfo::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(preloadIndex, "preloadIndex", "int", kNoTransferFlags);
    transfer.TransferWithTypeString(preloadSize, "preloadSize", "int", kNoTransferFlags);
    transfer.Transfer(asset, "asset");
}

template <class TransferFunction> void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsVersionAtMost(1))
    {
        // Stored before the preload table: references only.
        std::multimap<std::string, PPtr<Object>> container;
        PPtr<Object> mainAsset;
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_PreloadTable.clear();
        m_Container.clear();
        // A preload size of 0 makes GetPreloadSlice return nothing for these older entries.
        for (const auto& [name, asset] : container)
            m_Container.emplace(name, AssetInfo{0, 0, asset});
        m_MainAsset = AssetInfo{0, 0, mainAsset};
        return;
    }
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
}

MIVRA_IMPLEMENT_SERIALIZE(AssetBundle)

AssetBundle::AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
    SetHideFlags(kBundleHideFlags);
}

AssetBundle::~AssetBundle()
{
    // Passing null drops the reference that is still held.
    SetSourceArchive(nullptr);
}

AssetBundle::Range AssetBundle::GetPathRange(const std::string& name) const
{
    // Only the query is lowered, so the stored keys must be in lower case to be found.
    return m_Container.equal_range(LowerCaseCopy(name));
}

std::vector<SInt32> AssetBundle::GetPreloadSlice(const std::string& name) const
{
    const AssetInfo* info = &m_MainAsset;
    if (!name.empty())
    {
        Range range = GetPathRange(name);
        if (range.first == range.second)
            return {};
        // Where several entries share the name, the first one decides.
        info = &range.first->second;
    }
    if (info->preloadSize <= 0 || Object::LookupInstanceIDLocked(info->asset.GetInstanceID()) != nullptr)
        return {};
    // A damaged file's slice is cut to the table.
    const int64_t tableSize = static_cast<int64_t>(m_PreloadTable.size());
    const int64_t begin = std::clamp<int64_t>(info->preloadIndex, 0, tableSize);
    // Added in 64 bits so that index plus size cannot overflow. With 10 table entries, index 8 and
    // size 5 the end 13 is cut to 10, leaving entries 8 and 9.
    const int64_t end =
        std::clamp<int64_t>(int64_t(info->preloadIndex) + info->preloadSize, begin, tableSize);
    std::vector<SInt32> slice;
    for (int64_t i = begin; i < end; ++i)
        slice.push_back(m_PreloadTable[i].GetInstanceID());
    return slice;
}

void AssetBundle::SetSourceArchive(MivraWebStream* stream)
{
    // Retaining before releasing matters when the same stream is set again: the other order could
    // drop its last reference first.
    if (stream != nullptr)
        stream->Retain();
    if (m_SourceArchive != nullptr)
        m_SourceArchive->Release();
    m_SourceArchive = stream;
}

void AttachAssetBundleClasses()
{
    AttachClass<AssetBundle>();
}
