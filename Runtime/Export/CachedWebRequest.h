#pragma once
// A web request served from the download cache: the asset bundle of the
// cache entry at the wanted version, or else one download into the cache
// and a second load from there. Its bytes are never handed out.

#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Threads/Mutex.h"

#include <string>
#include <vector>

class AssetBundle;

// Opens the cache entry's files on the loading thread; the bundle object is
// made in the main-thread step.
class AsyncCachedMivraWebStream final : public PreloadManagerOperation
{
public:
    // Queued; the caller holds one reference.
    static AsyncCachedMivraWebStream* Queue(const std::string& url, int version);

    void Perform() override;
    void IntegrateMainThread() override;
    bool NeedsIntegrateMainThread() const override { return true; }

    // Read once the operation is done.
    int GetBundleInstanceID() const { return m_BundleInstanceID; }
    const std::string& GetError() const { return m_Error; }
    bool MustNotDownload() const { return m_MustNotDownload; }
    // Main thread: nobody takes the bundle; the files are closed again in
    // the main-thread step instead.
    void Abandon() { m_Abandoned = true; }

private:
    AsyncCachedMivraWebStream(const std::string& url, int version) : m_URL(url), m_Version(version) {}
    bool OpenEntryFiles();

    std::string m_URL;
    int m_Version;
    int m_BundleInstanceID = 0;
    std::string m_Error;
    bool m_MustNotDownload = false;
    bool m_Abandoned = false;
    std::vector<std::string> m_FileNames;
    int m_FileVersion = 0;
};

class WWWCached final : public WWW
{
public:
    // Starts the cache load at once. Created with no reference: the creator
    // retains it.
    WWWCached(const char* url, int version);

    void Retain() override;
    void Release() override;
    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override { return GetData(); }
    size_t GetSize() override;
    size_t GetPartialSize() override { return GetSize(); }
    double GetETA() override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override { return 0; }
    const char* GetError() override;
    const char* GetUrl() override { return m_URL.c_str(); }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    int GetType() override { return kWWWTypeCached; }
    void SetThreadPriority(int priority) override;

    // Main thread: waits for the cache load, never for a download, and
    // reports why when there is no bundle yet; null without a bundle.
    AssetBundle* GetAssetBundle();

private:
    ~WWWCached() override;

    // IsDone, which starts the download after a cache miss only when asked.
    bool Advance(bool mayStartDownload);
    // True once done; false while a download runs or is due, or while the
    // cache load cannot end because a main-thread step is running.
    bool WaitForCacheLoad();
    AssetBundle* TakeBundle();
    void StartCacheLoad();
    bool CacheLoadHasBundle() const;
    void ReportDataAccess();

    std::string m_URL;
    Mutex m_RefMutex;
    int m_RefCount = 0;
    bool m_LoadingFromCache = false;
    bool m_Done = false;
    bool m_BundleTaken = false;
    WWW* m_Download = nullptr;
    std::string m_Error;
    AsyncCachedMivraWebStream* m_CacheOperation = nullptr;
};
