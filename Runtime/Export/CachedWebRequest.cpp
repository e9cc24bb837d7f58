/*
 * Serves an asset bundle from the disk cache and downloads it when the cache cannot. The request
 * queues an operation whose Perform opens the cached files on the loading thread and whose
 * IntegrateMainThread makes the bundle object. Advance is the state machine that polls this
 * operation, starts a download if it gave nothing, and queues a second cache load once the
 * download has been stored. Callers poll it through IsDone or block in WaitForCacheLoad, which
 * never starts a download. The bundle passes between the two classes as an instance ID, 0 meaning
 * none.
 */
#include "Runtime/Export/CachedWebRequest.h"

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/Export/AssetBundleExtraction.h"
#include "Runtime/Export/WWWCurl.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <memory>

namespace
{
constexpr const char* kNoCacheFolder = "Cannot find cache folder for ";
constexpr double kBlockingPollSeconds = 0.05;
constexpr const char* kWaitInMainThreadStep =
    "A cached download cannot be waited for inside the main-thread step of a loading operation (Awake or "
    "OnLevelWasLoaded of a level being loaded): the loading thread waits for that step to end.\nYou need to "
    "yield the download or wait until isDone returns true.";

// Scripts that run while a request waits may let go of it.
class KeptAlive
{
public:
    explicit KeptAlive(WWW& request) : m_Request(request) { m_Request.Retain(); }
    ~KeptAlive() { m_Request.Release(); }
    KeptAlive(const KeptAlive&) = delete;
    KeptAlive& operator=(const KeptAlive&) = delete;

private:
    WWW& m_Request;
};

// Under the persistent manager's lock.
void CloseEntryFiles(PersistentManager& manager, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        manager.UnloadStream(name);
        manager.RemoveStreamFromRemapper(name);
    }
}
} // namespace

AsyncCachedMivraWebStream* AsyncCachedMivraWebStream::Queue(const std::string& url, int version)
{
    auto* operation = new AsyncCachedMivraWebStream(url, version);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void AsyncCachedMivraWebStream::Perform()
{
    OpenEntryFiles();
    SetProgress(1);
}

// Loading thread. A failure closes the files this attempt opened, so that a
// download and a second load can open them again.
bool AsyncCachedMivraWebStream::OpenEntryFiles()
{
    CachingManager& caching = GetCachingManager();
    CachedBundleFiles files;
    if (!caching.ReadEntryIndex(m_URL, files, m_Error))
    {
        // The rest of this message is replaced, so that the address appears in it redacted.
        if (m_Error.starts_with(kNoCacheFolder))
            m_Error = kNoCacheFolder + RedactURL(m_URL);
        return false;
    }
    // The match must be exact: an entry of version 3 does not serve a request for version 4, nor
    // the reverse. The request then downloads, as after other failures that leave
    // m_MustNotDownload unset.
    if (files.version != m_Version)
    {
        m_Error = "Cached version outdated.";
        return false;
    }
    // The entry's names become serialized-file paths, as a downloaded
    // archive's do.
    if (!HasOnlyBundleFileNames(files.fileNames))
    {
        m_Error = "Cannot load cached AssetBundle.";
        return false;
    }
    const std::string entry = caching.GetCacheEntryPath(m_URL, false);
    PersistentManager& manager = *GetPersistentManager();
    manager.Lock();
    std::vector<std::string> opened;
    bool loaded = true;
    for (const std::string& name : files.fileNames)
    {
        if (manager.IsStreamLoaded(name))
        {
            m_Error =
                "Cannot load cached AssetBundle. A file of the same name is already loaded from another "
                "AssetBundle.";
            // A downloaded copy would have the same file names and meet the same clash, so the
            // request fails at once instead of fetching it.
            m_MustNotDownload = true;
            loaded = false;
            break;
        }
        // Noted before the attempt, so that a file which fails to load is cleaned up with the
        // rest. A name found already loaded is not noted, because its stream belongs to another
        // bundle and must stay open.
        opened.push_back(name);
        if (!manager.LoadExternalStream(name, entry + "/" + name))
        {
            m_Error = "Cannot load cached AssetBundle.";
            loaded = false;
            break;
        }
    }
    if (!loaded)
        CloseEntryFiles(manager, opened);
    manager.Unlock();
    if (loaded)
    {
        // Filled in on success alone: IntegrateMainThread takes a non-empty list to mean that the
        // files are open.
        m_FileVersion = files.version;
        m_FileNames = std::move(files.fileNames);
    }
    return loaded;
}

// The bundle object is read or made here, on the main thread, so that no
// half-made object crosses threads.
void AsyncCachedMivraWebStream::IntegrateMainThread()
{
    // The request gave up while the load was under way. The files are closed here and the list is
    // emptied, so the step below makes no bundle that nobody would own.
    if (m_Abandoned && !m_FileNames.empty())
    {
        PersistentManager& manager = *GetPersistentManager();
        manager.Lock();
        CloseEntryFiles(manager, m_FileNames);
        manager.Unlock();
        m_FileNames.clear();
    }
    if (!m_FileNames.empty())
    {
        AssetBundle* bundle = BundleOfFirstFile(m_FileNames.front());
        const bool created = bundle == nullptr;
        if (created)
            bundle = CreateEmptyBundle();
        // The bundle gets its own copy of the names, from which UnloadAssetBundle later knows what
        // to close.
        bundle->SetCachedFiles(
            std::make_unique<CachedBundleFiles>(CachedBundleFiles{m_FileVersion, m_FileNames}));
        if (created)
            bundle->OnAfterLoad(kAfterLoadCreatedFromCode);
        DontDestroyOnLoadIfPlaying(bundle);
        m_BundleInstanceID = bundle->GetInstanceID();
    }
    // Comes last, and on failure too: once the operation reads as done, the bundle's ID is final.
    MarkDone();
}

WWWCached::WWWCached(const char* url, int version) : WWW(true, version), m_URL(url)
{
    StartCacheLoad();
}

WWWCached::~WWWCached()
{
    if (m_CacheOperation != nullptr)
        m_CacheOperation->Release();
    if (m_Download != nullptr)
        m_Download->Release();
}

void WWWCached::Retain()
{
    Mutex::AutoLock lock(m_RefMutex);
    ++m_RefCount;
}

void WWWCached::Release()
{
    m_RefMutex.Lock();
    // The result is decided under the lock, but the deletion waits until the mutex is released,
    // since the mutex is a member and would be destroyed while held.
    const bool last = --m_RefCount == 0;
    m_RefMutex.Unlock();
    if (last)
        delete this;
}

void WWWCached::StartCacheLoad()
{
    m_CacheOperation = AsyncCachedMivraWebStream::Queue(m_URL, m_CacheVersion);
}

bool WWWCached::CacheLoadHasBundle() const
{
    return m_CacheOperation != nullptr && m_CacheOperation->IsDone() &&
           m_CacheOperation->GetBundleInstanceID() != 0;
}

void WWWCached::ReportDataAccess()
{
    ErrorString("WWWCached data can only be accessed using the assetBundle property!");
}

const uint8_t* WWWCached::GetData()
{
    ReportDataAccess();
    return nullptr;
}

size_t WWWCached::GetSize()
{
    ReportDataAccess();
    return 0;
}

double WWWCached::GetETA()
{
    if (m_LoadingFromCache || CacheLoadHasBundle() || m_Download == nullptr)
        return 0;
    return m_Download->GetETA();
}

float WWWCached::GetProgress()
{
    if (m_LoadingFromCache || CacheLoadHasBundle())
        return 1;
    return m_Download != nullptr ? m_Download->GetProgress() : 0;
}

const char* WWWCached::GetError()
{
    // The request's own error comes first. It also outlives the download, whose message Advance
    // copies before releasing it.
    if (!m_Error.empty())
        return m_Error.c_str();
    return m_Download != nullptr ? m_Download->GetError() : nullptr;
}

bool WWWCached::IsDone()
{
    // Polling drives the request: this is the call that may start the download, so a request
    // nobody polls stays at its failed cache load.
    return Advance(true);
}

// Moves the request at most one stage on and returns true once it has ended. A full run is cache
// load, download, second cache load; with a valid cache entry it ends after the first. While a
// download exists there is no cache operation, so the two pointers also tell the stage.
bool WWWCached::Advance(bool mayStartDownload)
{
    if (m_Done)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        // The archive reaches the cache when its decompression ends.
        MivraWebStream* stream = m_Download->GetWebStream();
        if (stream != nullptr)
            stream->WaitForDecompression();
        const char* error = m_Download->GetError();
        if (error == nullptr && stream != nullptr)
            error = stream->GetError();
        if (error != nullptr)
        {
            m_Error = error;
            m_Done = true;
        }
        else
        {
            // Marks the second cache load. If that one fails as well, the request ends with an
            // error instead of downloading again without end.
            m_LoadingFromCache = true;
            std::printf("loading from cache: %s\n", RedactURL(m_URL).c_str());
            std::fflush(stdout);
            StartCacheLoad();
        }
        m_Download->Release();
        m_Download = nullptr;
        return m_Done;
    }
    if (m_CacheOperation == nullptr || !m_CacheOperation->IsDone())
        return false;
    // m_Done stays false here, yet later calls reach the same answer, because the operation keeps
    // its ID.
    if (m_CacheOperation->GetBundleInstanceID() != 0)
        return true;
    if (m_LoadingFromCache || m_CacheOperation->MustNotDownload())
    {
        m_Error =
            m_CacheOperation->GetError().empty() ? "Cannot load cached data." : m_CacheOperation->GetError();
        m_Done = true;
        return true;
    }
    // A blocking caller stops here with the failed operation still in place, so that a later
    // IsDone can start the download.
    if (!mayStartDownload)
        return false;
    m_CacheOperation->Release();
    m_CacheOperation = nullptr;
    std::printf("starting www download: %s\n", RedactURL(m_URL).c_str());
    std::fflush(stdout);
    m_Download = new WWWCurl(m_URL.c_str(), nullptr, -1, WWWCurl::Headers(), true, m_CacheVersion);
    m_Download->Retain();
    // A priority set before the download existed was kept in the member and is applied now.
    m_Download->SetThreadPriority(m_ThreadPriority);
    return false;
}

bool WWWCached::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        ErrorString(std::string("You are trying to load data from a www stream which had the following error "
                                "when downloading.\n") +
                    error);
        return false;
    }
    return m_Download == nullptr || m_Download->HasDownloadedOrMayBlock();
}

void WWWCached::BlockUntilDone()
{
    KeptAlive kept(*this);
    WaitForCacheLoad();
}

// The main thread never starts or joins a transfer here: a download runs on
// while the game goes on. Inside a main-thread step the loading thread
// waits for that step, so the cache load cannot end there.
bool WWWCached::WaitForCacheLoad()
{
    PreloadManager& preload = GetPreloadManager();
    while (!Advance(false))
    {
        // These are the cases in which waiting cannot help: a download is running or would have to
        // be started, or the loading thread is itself waiting for this thread.
        if (m_Download != nullptr || m_CacheOperation == nullptr || m_CacheOperation->IsDone() ||
            preload.IsInMainThreadStep())
            return false;
        // The load ends with a step on the main thread, which is the thread waiting here. The
        // manager is therefore updated on each round; sleeping alone would never let the operation
        // finish.
        preload.UpdatePreloading();
        // A stopped manager dropped the load: it never ends.
        if (!m_CacheOperation->IsDone() && !preload.IsLoading())
        {
            m_Error = "Cannot load cached data.";
            m_Done = true;
        }
        else
            Thread::SleepSeconds(kBlockingPollSeconds);
    }
    return true;
}

void WWWCached::Cancel()
{
    KeptAlive kept(*this);
    if (m_Download != nullptr)
        m_Download->Cancel();
    // A bundle already handed out belongs to its user and is left alone. Otherwise it is unloaded
    // with all its objects, or, if the load cannot be waited for, the operation is told to close
    // its files when it gets to its main-thread step.
    if (m_CacheOperation != nullptr && !m_BundleTaken)
    {
        if (!WaitForCacheLoad())
            m_CacheOperation->Abandon();
        else if (AssetBundle* bundle = TakeBundle())
            UnloadAssetBundle(*bundle, true);
    }
    m_Done = true;
}

void WWWCached::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

AssetBundle* WWWCached::GetAssetBundle()
{
    KeptAlive kept(*this);
    if (!WaitForCacheLoad())
    {
        // A load still pending after a failed wait means the call came from inside a main-thread
        // step, which gets its own message. Otherwise the download is what is missing.
        const bool cacheLoadPending = m_CacheOperation != nullptr && !m_CacheOperation->IsDone();
        ErrorString(cacheLoadPending ? kWaitInMainThreadStep : kDownloadNotCompleteMessage);
        return nullptr;
    }
    return TakeBundle();
}

AssetBundle* WWWCached::TakeBundle()
{
    if (m_CacheOperation == nullptr)
        return nullptr;
    // From here on Cancel leaves the bundle alone, whoever asked for it. Cancel itself also comes
    // through here and then unloads what it gets.
    m_BundleTaken = true;
    const int instanceID = m_CacheOperation->GetBundleInstanceID();
    return instanceID != 0 ? CastWithClassTest<AssetBundle>(Object::GetOrLoadObjectByInstanceID(instanceID))
                           : nullptr;
}
