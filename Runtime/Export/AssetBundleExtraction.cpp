/*
 * Turns a finished download into an asset bundle and takes such a bundle apart again.
 * ExtractAssetBundle waits for the archive, checks its file names, registers the files with the
 * persistent manager as in-memory streams, then finds or makes the bundle object and ties it to
 * the archive by instance ID. UnloadAssetBundle goes the other way under the preload manager's
 * loading lock: objects and instance IDs first, then the bundle, then the streams. The name check
 * and the bundle helpers also serve bundles read from the cache.
 */
#include "Runtime/Export/AssetBundleExtraction.h"

#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"
#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Export/CachedWebRequest.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Mono/ScriptObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <set>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> NamesOf(const std::map<std::string, ArchiveFileEntry>& directory)
{
    // The names come out in the map's sorted order, so the first one is the file at
    // directory.begin(), where ExtractAssetBundle looks for the bundle object.
    std::vector<std::string> names;
    for (const auto& [name, entry] : directory)
        names.push_back(name);
    return names;
}

AssetBundle* ExistingBundle(const MivraWebStream& stream)
{
    const int instanceID = stream.GetBundleInstanceID();
    // An ID of 0 means that no bundle has been made from this stream yet. The class test gives
    // null if the ID does not lead to an asset bundle.
    return instanceID != 0 ? CastWithClassTest<AssetBundle>(Object::GetOrLoadObjectByInstanceID(instanceID))
                           : nullptr;
}

// Under the persistent manager's lock. A failure takes back what was
// registered: those files would read the archive's memory, which no bundle
// keeps alive.
bool RegisterFiles(PersistentManager& manager, CompressedFileStreamMemory& reader, const std::string& url)
{
    const auto& directory = reader.GetDirectory();
    // All names are tested before any is registered, so a clash with a loaded bundle leaves
    // nothing to take back.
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

} // namespace

bool HasOnlyBundleFileNames(const std::vector<std::string>& names)
{
    if (names.empty())
        return false;
    const std::string& first = names.front();
    // The first name fixes the kind for the whole list. "BuildPlayer-A" with "BuildPlayer-B"
    // passes, but "BuildPlayer-A" with "CustomAssetBundle-1" fails although each name alone would
    // be accepted. An empty list fails too.
    const char* kind = first.starts_with("BuildPlayer-")        ? "BuildPlayer-"
                       : first.starts_with("CustomAssetBundle") ? "CustomAssetBundle"
                                                                : nullptr;
    if (kind == nullptr)
        return false;
    for (const std::string& name : names)
    {
        if (!name.starts_with(kind) || name.find("..") != std::string::npos)
            return false;
        // Read as unsigned, because a signed char would make the bytes of non-ASCII UTF-8 names
        // negative, and the test for control characters would then refuse them.
        for (unsigned char c : name)
        {
            if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
                return false;
        }
    }
    return true;
}

AssetBundle* BundleOfFirstFile(const std::string& firstFile)
{
    PersistentManager& manager = *GetPersistentManager();
    // The bundle object is expected under local ID 1. Its class is looked up in the stream first,
    // so a file whose first object is something else gives null without that object being loaded.
    if (manager.GetClassIDInStream(firstFile, 1) != AssetBundle::kClassID)
        return nullptr;
    const SInt32 instanceID = manager.PathAndLocalIDToInstanceID(firstFile, 1);
    return instanceID != 0 ? CastWithClassTest<AssetBundle>(Object::GetOrLoadObjectByInstanceID(instanceID))
                           : nullptr;
}

AssetBundle* CreateEmptyBundle()
{
    auto* bundle = static_cast<AssetBundle*>(
        Object::CreateObjectByClassID(AssetBundle::kClassID, 0, nullptr, kCreateObjectDefault));
    bundle->ResetToDefaults();
    return bundle;
}

AssetBundle* ExtractAssetBundle(WWW& request)
{
    if (!request.HasDownloadedOrMayBlock())
        return nullptr;
    // A cached request keeps its bundle in the cache operation and has no web stream to extract
    // here, so it answers for itself.
    if (request.GetType() == kWWWTypeCached)
        return static_cast<WWWCached&>(request).GetAssetBundle();
    request.BlockUntilDone();
    MivraWebStream* stream = request.GetWebStream();
    // The reader and the error are looked at after decompression has ended, since it can still
    // fail once the download is complete.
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
        // Asked before the files are registered: on a second call they are already loaded by this
        // very bundle, and RegisterFiles would report them as a clash.
        if (AssetBundle* bundle = ExistingBundle(*stream))
            return bundle;
    }
    if (!HasOnlyBundleFileNames(NamesOf(directory)))
    {
        ErrorString("The mivra3d file is not a valid asset bundle.");
        return nullptr;
    }
    PersistentManager& manager = *GetPersistentManager();
    // The address goes into error messages, so its redacted form is used.
    const std::string url = RedactURL(request.GetUrl());
    manager.Lock();
    const bool registered = RegisterFiles(manager, *reader, url);
    manager.Unlock();
    if (!registered)
        return nullptr;

    AssetBundle* bundle = BundleOfFirstFile(directory.begin()->first);
    const bool created = bundle == nullptr;
    if (created)
        bundle = CreateEmptyBundle();
    // The bundle takes the archive before its after-load step runs, because the registered streams
    // read from the archive's memory. The ID stored in the stream is what lets the next call find
    // this bundle. A bundle read from the file is not given the after-load step here; one made in
    // code is.
    bundle->SetSourceArchive(stream);
    stream->SetBundleInstanceID(bundle->GetInstanceID());
    if (created)
        bundle->OnAfterLoad(kAfterLoadCreatedFromCode);
    DontDestroyOnLoadIfPlaying(bundle);
    return bundle;
}

void UnloadStreamObjects(const std::string& path)
{
    PersistentManager& manager = *GetPersistentManager();
    std::set<SInt32> loaded;
    // The IDs are collected before anything is freed, so the loop does not walk a set that the
    // freeing changes. IDs without a live object are skipped.
    manager.GetLoadedInstanceIDsOfStream(path, loaded);
    {
        ObjectCreationLock lock;
        for (SInt32 instanceID : loaded)
            if (Object* object = Object::LookupInstanceIDNoLock(instanceID))
                FreeObjectMemory(object);
    }
    // The same question is asked again as a check: an ID still listed means that an object
    // survived.
    loaded.clear();
    manager.GetLoadedInstanceIDsOfStream(path, loaded);
    if (!loaded.empty())
        ErrorString("UnloadAssetBundle failed");
    manager.RemoveStreamFromRemapper(path);
}

void UnloadAssetBundle(AssetBundle& bundleBeforeLock, bool unloadAllLoadedObjects)
{
    // The loading thread must not read from the files while they go. While
    // the lock is awaited scripts run, which may destroy the bundle: it is
    // looked up again by its ID.
    const int bundleID = bundleBeforeLock.GetInstanceID();
    PreloadManager& preload = GetPreloadManager();
    preload.LockLoading();
    AssetBundle* bundle = CastWithClassTest<AssetBundle>(Object::LookupInstanceIDNoLock(bundleID));
    // The names are copied out, since destroying the bundle below may take the archive or the
    // cached list with it.
    std::vector<std::string> files;
    MivraWebStream* archive = bundle != nullptr ? bundle->GetSourceArchive() : nullptr;
    const CompressedFileStreamMemory* reader = archive != nullptr ? archive->GetMemoryReader() : nullptr;
    // A downloaded bundle names its files through the archive, a cached one through its own list.
    // With neither there is nothing to close, and the loading lock still has to be released before
    // returning.
    if (reader != nullptr)
        files = NamesOf(reader->GetDirectory());
    else if (const CachedBundleFiles* cached = bundle != nullptr ? bundle->GetCachedFiles() : nullptr)
        files = cached->fileNames;
    else
    {
        ErrorString("Resource file has already been unloaded.");
        preload.UnlockLoading();
        return;
    }
    // The bundle is an object of its first file: with all objects it goes
    // with them.
    PersistentManager& manager = *GetPersistentManager();
    for (const std::string& name : files)
    {
        if (unloadAllLoadedObjects)
            UnloadStreamObjects(name);
        else
            manager.RemoveStreamFromRemapper(name);
    }
    // A bundle stored in its first file is already gone when all objects were unloaded. One made
    // by CreateEmptyBundle belongs to no file, so it is still there and is destroyed here.
    if (Object::IsObjectAvailable(bundleID) && Object::LookupInstanceIDNoLock(bundleID) != nullptr)
        DestroyObjectImmediateFromScript(bundleID);
    for (const std::string& name : files)
        manager.UnloadStream(name);
    preload.UnlockLoading();
}
