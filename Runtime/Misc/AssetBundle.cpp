#include "Runtime/Misc/AssetBundle.h"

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
    SetSourceArchive(nullptr);
}

AssetBundle::Range AssetBundle::GetPathRange(const std::string& name) const
{
    return m_Container.equal_range(LowerCaseCopy(name));
}

void AssetBundle::SetSourceArchive(MivraWebStream* stream)
{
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
