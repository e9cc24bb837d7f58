/*
 * Turns a finished download into a bundle object in stages: the archive's directory is checked,
 * its files are registered with the persistent manager as streams over the archive's memory, and
 * the bundle object in the first file is loaded, or an empty one is made if there is none. The
 * bundle then takes the web stream as its source archive and the stream keeps the bundle's
 * instance ID. That link in both directions lets a repeated call find the same object before it
 * registers anything.
 */
#include "Runtime/Misc/Player/AssetBundleExtraction.h"

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/Player/LevelState.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>
#include <vector>

namespace
{
// Passed to OnAfterLoad for a bundle that is made here instead of read from the archive.
constexpr int kAfterLoadCreatedFromCode = 4;

// Every name of the archive becomes a serialized-file path: each must carry
// the archive's kind, so that none can stand in for the game's own files,
// and be one plain name.
bool HasOnlyBundleFileNames(const std::map<std::string, ArchiveFileEntry>& directory)
{
    // The first name sets the kind that the others must share. begin() needs at least one entry,
    // so the caller tests for an empty directory before it calls this.
    const std::string& first = directory.begin()->first;
    const char* kind = first.starts_with("BuildPlayer-")        ? "BuildPlayer-"
                       : first.starts_with("CustomAssetBundle") ? "CustomAssetBundle"
                                                                : nullptr;
    if (kind == nullptr)
        return false;
    for (const auto& [name, entry] : directory)
    {
        // A directory with "BuildPlayer-A" and "CustomAssetBundle-B" fails at the second name,
        // because the prefix chosen from the first one is "BuildPlayer-".
        if (!name.starts_with(kind) || name.find("..") != std::string::npos)
            return false;
        // Read as unsigned, so that the bytes of a UTF-8 name, which are 0x80 and up, do not turn
        // negative and fail the test for control characters.
        for (unsigned char c : name)
        {
            if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
                return false;
        }
    }
    return true;
}

AssetBundle* ExistingBundle(const MivraWebStream& stream)
{
    // Zero means that no bundle has been tied to this stream yet.
    const int instanceID = stream.GetBundleInstanceID();
    return instanceID != 0 ? CastWithClassTest<AssetBundle>(Object::GetOrLoadObjectByInstanceID(instanceID))
                           : nullptr;
}

// Under the persistent manager's lock. A failure takes back what was
// registered: those files would read the archive's memory, which no bundle
// keeps alive.
bool RegisterFiles(PersistentManager& manager, CompressedFileStreamMemory& reader, const std::string& url)
{
    const auto& directory = reader.GetDirectory();
    // All names are tested before the first is registered, so a clash returns with nothing to
    // undo.
    for (const auto& [name, entry] : directory)
    {
        if (manager.IsStreamLoaded(name))
        {
            ErrorString(
                "The asset bundle '" + url +
                "' can't be loaded because another asset bundle with the same files are already loaded");
            return false;
        }
    }
    std::vector<std::string> registered;
    for (const auto& [name, entry] : directory)
    {
        if (!manager.LoadStreamFromMemory(name, reader.GetBlocks(), entry.end, entry.begin))
        {
            // The name that failed is not in the list; just the files that this call registered
            // are taken back.
            for (const std::string& path : registered)
            {
                manager.UnloadStream(path);
                manager.RemoveStreamFromRemapper(path);
            }
            ErrorString("The asset bundle '" + url +
                        "' can't be loaded because it was not built with the right version or build target.");
            return false;
        }
        registered.push_back(name);
    }
    return true;
}

AssetBundle* BundleOfFirstFile(PersistentManager& manager, const std::string& firstFile)
{
    // The class is tested before the object is loaded: if local ID 1 holds something else, the
    // answer is null and the caller makes an empty bundle.
    if (manager.GetClassIDInStream(firstFile, 1) != AssetBundle::kClassID)
        return nullptr;
    const SInt32 instanceID = manager.PathAndLocalIDToInstanceID(firstFile, 1);
    return instanceID != 0 ? CastWithClassTest<AssetBundle>(Object::GetOrLoadObjectByInstanceID(instanceID))
                           : nullptr;
}
} // namespace

AssetBundle* ExtractAssetBundle(WWW& request)
{
    // Comes before the wait, which would otherwise hold up a caller that may not block.
    if (!request.HasDownloadedOrMayBlock())
        return nullptr;
    request.BlockUntilDone();
    MivraWebStream* stream = request.GetWebStream();
    if (stream != nullptr)
        stream->WaitForDecompression();
    CompressedFileStreamMemory* reader = stream != nullptr ? stream->GetMemoryReader() : nullptr;
    if (reader == nullptr || stream->GetError() != nullptr)
    {
        ErrorString("Failed to load asset bundle");
        return nullptr;
    }
    const auto& directory = reader->GetDirectory();
    if (!directory.empty())
    {
        // Must come before registration: the files of a bundle that still exists are already
        // loaded, and RegisterFiles would report them as a clash with another bundle.
        if (AssetBundle* bundle = ExistingBundle(*stream))
            return bundle;
    }
    if (directory.empty() || !HasOnlyBundleFileNames(directory))
    {
        ErrorString("The mivra3d file is not a valid asset bundle.");
        return nullptr;
    }
    PersistentManager& manager = *GetPersistentManager();
    const std::string url = RedactURL(request.GetUrl());
    manager.Lock();
    const bool registered = RegisterFiles(manager, *reader, url);
    manager.Unlock();
    if (!registered)
        return nullptr;

    AssetBundle* bundle = BundleOfFirstFile(manager, directory.begin()->first);
    const bool created = bundle == nullptr;
    if (created)
    {
        bundle = static_cast<AssetBundle*>(
            Object::CreateObjectByClassID(AssetBundle::kClassID, 0, nullptr, kCreateObjectDefault));
        bundle->ResetToDefaults();
    }
    bundle->SetSourceArchive(stream);
    stream->SetBundleInstanceID(bundle->GetInstanceID());
    // Called after the archive is attached, and just for the bundle made here.
    if (created)
        bundle->OnAfterLoad(kAfterLoadCreatedFromCode);
    DontDestroyOnLoadIfPlaying(bundle);
    return bundle;
}
