#pragma once
// The asset bundle of a finished download: the files of its streamed web
// archive become serialized files held in memory, and the archive's bundle
// object (or a new empty one that owns the archive) is handed to scripts.

#include <string>
#include <vector>

class AssetBundle;
class WWW;

constexpr int kAfterLoadCreatedFromCode = 4;

// Null, with a report, when the download gives no bundle. Reading it again
// gives the same bundle while that exists. Main thread.
AssetBundle* ExtractAssetBundle(WWW& request);

// Every name becomes a serialized-file path: each must carry the first
// name's kind, so that none can stand in for the game's own files, and be
// one plain name.
bool HasOnlyBundleFileNames(const std::vector<std::string>& names);
// The bundle object stored in the file, or null. Main thread.
AssetBundle* BundleOfFirstFile(const std::string& firstFile);
// Reset to defaults; the caller attaches what it owns, then runs its
// after-load step.
AssetBundle* CreateEmptyBundle();
// Destroys the bundle and closes the files it was made from, so that they
// can be loaded again; with all objects, every object loaded from them goes
// too, else those stay as objects of no file. Main thread. The bundle is
// read only before the wait for the loading thread, in which scripts may
// destroy it.
void UnloadAssetBundle(AssetBundle& bundleBeforeLock, bool unloadAllLoadedObjects);
// Frees the loaded objects of the file and forgets its instance IDs.
void UnloadStreamObjects(const std::string& path);
