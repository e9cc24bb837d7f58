#pragma once
// The asset bundle of a finished download: the files of its streamed web
// archive become serialized files held in memory, and the archive's bundle
// object (or a new empty one that owns the archive) is handed to scripts.

class AssetBundle;
class WWW;

// Null, with a report, when the download gives no bundle. Reading it again
// gives the same bundle while that exists. Main thread.
AssetBundle* ExtractAssetBundle(WWW& request);
