/*
 * Lets scripts start web requests, read what was downloaded and manage the download cache. A
 * managed WWW stores a pointer to a ScriptWWW, which holds one reference to the native request.
 * InitWWW and CreateCachedWWW attach that record, the instance calls find the request through it,
 * and DestroyWWW detaches and deletes it. Calls that hand out raw content go through
 * ReadableRequestOf, the others mostly through RequestOf. A waiting coroutine holds its own
 * reference and is served by PollDownload, a repeating delayed call. The caching calls keep no
 * state here and go straight to the caching manager.
 */
#include "Runtime/Export/Generated/Application/WebBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Export/AssetBundleExtraction.h"
#include "Runtime/Export/CachedWebRequest.h"
#include "Runtime/Export/WWWCurl.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/MovieTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace
{
// The native side of a managed WWW: holds the managed object's reference to
// the request. A coroutine that yields the WWW waits through it. Every live
// one is listed, so that the player's shut-down can release the requests
// whose managed objects are never finalized.
class ScriptWWW final : public ScriptDownload
{
public:
    // The reference is taken before the record is listed, so ReleaseAll can cancel and release
    // whatever request it finds in a listed record.
    explicit ScriptWWW(WWW* request) : m_Request(request)
    {
        m_Request->Retain();
        std::lock_guard<std::mutex> lock(LiveMutex());
        Live().insert(this);
    }
    // The finalizer thread may delete one while the shut-down releases all.
    ~ScriptWWW()
    {
        // The lock is held until the request is released, so ReleaseAll sees either a complete
        // record or none. If ReleaseAll came first, the pointer is already null and the release
        // below does nothing.
        std::lock_guard<std::mutex> lock(LiveMutex());
        Live().erase(this);
        ReleaseRequest();
    }
    // A copy would share the pointer without a Retain of its own, and its destructor would then
    // release the request a second time.
    ScriptWWW(const ScriptWWW&) = delete;
    ScriptWWW& operator=(const ScriptWWW&) = delete;

    // Null once released by the shut-down.
    WWW* Request() const { return m_Request; }

    void CallWhenDone(DelayedCallback callback, Object* object, void* userData,
                      DelayedCallCleanup cleanup) override;

    static void ReleaseAll()
    {
        // Records are emptied but stay listed, because their managed objects still point at them.
        // Deleting one inside the loop would lock this non-recursive mutex again in the destructor
        // and also invalidate the iterator.
        std::lock_guard<std::mutex> lock(LiveMutex());
        for (ScriptWWW* www : Live())
        {
            // Cancel has to come before the release, while this record's reference still keeps the
            // request alive. A pending DownloadWait has its own reference, which is not dropped
            // here.
            if (www->m_Request != nullptr)
                www->m_Request->Cancel();
            www->ReleaseRequest();
        }
    }

private:
    static std::mutex& LiveMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Never destroyed: a finalizer may still run after the static clean-up.
    static std::set<ScriptWWW*>& Live()
    {
        static auto* live = new std::set<ScriptWWW*>;
        return *live;
    }
    // Callers hold LiveMutex. Clearing the pointer makes a second call harmless, as when a record
    // is deleted after ReleaseAll has emptied it.
    void ReleaseRequest()
    {
        if (m_Request == nullptr)
            return;
        m_Request->Release();
        m_Request = nullptr;
    }

    WWW* m_Request;
};

// What one polling call carries: a counted reference to the request, and the callback with its
// data. ReleaseDownloadWait gives all of it back.
struct DownloadWait
{
    WWW* request;
    DelayedCallback callback;
    void* userData;
    DelayedCallCleanup cleanup;
};

// A tiny repeat rate: the call comes back at the next frame's pass.
constexpr float kPollRepeatRate = 1e-6f;

// Runs as the delayed call's cleanup. It undoes the Retain made in CallWhenDone, lets the caller
// clean up its own data, and deletes the wait last because the steps before still read it.
void ReleaseDownloadWait(void* userData)
{
    auto* wait = static_cast<DownloadWait*>(userData);
    wait->request->Release();
    if (wait->cleanup != nullptr)
        wait->cleanup(wait->userData);
    delete wait;
}

// Compares addresses, not contents. Two coroutines waiting for the same WWW have separate waits,
// so ending one leaves the other polling.
bool IsSameWait(void* userData, void* compareUserData)
{
    return userData == compareUserData;
}

// While the download is unfinished this returns at once and relies on the repeat rate to be called
// again.
void PollDownload(Object* object, void* userData)
{
    auto* wait = static_cast<DownloadWait*>(userData);
    if (!wait->request->IsDone())
        return;
    // The callback must run before the cancel below, whose cleanup deletes the wait. Nothing may
    // read the wait after that cancel.
    wait->callback(object, wait->userData);
    // Ends the repeating call; its cleanup frees the wait.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelDelayedCall(PPtr<Object>(object), &PollDownload, &IsSameWait, wait);
}

void ScriptWWW::CallWhenDone(DelayedCallback callback, Object* object, void* userData,
                             DelayedCallCleanup cleanup)
{
    // With the request already released there is nothing to poll: the callback is not called, and
    // the caller's data is cleaned up right away.
    if (m_Request == nullptr)
    {
        cleanup(userData);
        return;
    }
    // This reference belongs to the wait, so a script may dispose the WWW while a coroutine still
    // waits on it and PollDownload can go on asking the request.
    m_Request->Retain();
    AddDelayedCall(&PollDownload, PPtr<Object>(object), 0.0f,
                   new DownloadWait{m_Request, callback, userData, cleanup}, kPollRepeatRate,
                   &ReleaseDownloadWait, kDelayedCallFrame | kDelayedCallNotThisFrame);
}

// The pointer is stored as a ScriptDownload pointer, see Attach, so it has to be read back as that
// type before the downcast. Casting straight to ScriptWWW would be right only if both had the same
// address.
ScriptWWW* ScriptWWWOf(MonoObject* self)
{
    return static_cast<ScriptWWW*>(static_cast<ScriptDownload*>(GetManagedRecordPointer(self)));
}

// Null stands for two states: no record is attached, as after DestroyWWW, or the record was
// emptied by ReleaseAll.
WWW* LiveRequestOf(MonoObject* self)
{
    ScriptWWW* www = ScriptWWWOf(self);
    return www != nullptr ? www->Request() : nullptr;
}

WWW& RequestOf(MonoObject* self)
{
    WWW* request = LiveRequestOf(self);
    if (request == nullptr)
        RaiseNullReferenceExceptionFormat("WWW class has already been disposed.");
    return *request;
}

// Downloaded content is for scripts only when the request is no cached one
// and the access check allows it.
WWW* ReadableRequestOf(MonoObject* self)
{
    WWW& request = RequestOf(self);
    // The type is tested first, so a cached request gives a logged error and null whatever its
    // policy. Other requests raise an exception unless their policy is 1. Callers therefore need
    // to handle null only.
    if (request.GetType() == kWWWTypeCached)
    {
        ErrorString("WWWCached data can only be accessed using the assetBundle property!");
        return nullptr;
    }
    if (request.GetSecurityPolicy() != 1)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    return &request;
}

// Replaces whatever record the object had; deleting null is harmless on a first attach. If the
// pointer can't be stored, the new record is deleted at once, which also gives back its reference
// to the request.
void Attach(MonoObject* self, WWW* request)
{
    delete ScriptWWWOf(self);
    auto* www = new ScriptWWW(request);
    if (!SetManagedRecordPointer(self, static_cast<ScriptDownload*>(www)))
        delete www;
}

// The headers array holds name and value pairs; a last unpaired entry is
// ignored and a later name replaces an earlier one.
WWWCurl::Headers HeadersFromPairs(MonoArray* pairs)
{
    std::vector<std::string> entries;
    ManagedStringArrayToVector(pairs, entries);
    WWWCurl::Headers headers;
    // Testing i + 1 rather than size() - 1 keeps an empty array from wrapping around. For the
    // entries A, 1, B the loop stores A = 1 and stops at i = 2, because 3 < 3 is false.
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2)
        headers[entries[i]] = entries[i + 1];
    return headers;
}

void InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headerPairs)
{
    if (self == nullptr)
        RaiseNullReferenceException();
    const std::string address = ManagedStringToString(url);
    // A null array is passed on as a null pointer with length -1, an empty one with length 0, so
    // the request can tell no post data from empty post data.
    const void* data = postData != nullptr ? mono_array_addr_with_size(postData, 1, 0) : nullptr;
    const int length = postData != nullptr ? static_cast<int>(mono_array_length(postData)) : -1;
    Attach(self, new WWWCurl(address.c_str(), data, length, HeadersFromPairs(headerPairs), false, 0));
}

// The constructor sets the flag that lets the finalizer release the request.
void CreateCachedWWW(MonoObject* self, MonoString* url, int version)
{
    if (self == nullptr)
        RaiseNullReferenceException();
    Attach(self, new WWWCached(ManagedStringToString(url).c_str(), version));
    // The constructor itself is an internal call and has no managed body, so the flag has to be
    // set from here. Mono takes the address of the value for a field of a value type, and a class
    // without the field is left alone.
    MonoClassField* owned = mono_class_get_field_from_name(mono_object_get_class(self), "m_Owned");
    const MonoBoolean yes = 1;
    if (owned != nullptr)
        mono_field_set_value(self, owned, const_cast<MonoBoolean*>(&yes));
}

// Only a local file (or a finished transfer) has content at once.
MonoString* GetURL(MonoString* url)
{
    const std::string address = ManagedStringToString(url);
    WWW* request = new WWWCurl(address.c_str(), nullptr, -1, WWWCurl::Headers(), false, 0);
    // Holds the request for the length of this call; the Release below must stay after the last
    // use of its data.
    request->Retain();
    MonoString* text = nullptr;
    if (request->HasDownloadedOrMayBlock())
    {
        const std::size_t size = request->GetSize();
        text = BufferToManagedString(reinterpret_cast<const char*>(request->GetData()), size);
    }
    request->Release();
    // With no content to read the script gets an empty string, not null.
    return text != nullptr ? text : StringToManagedString(std::string());
}

// Used for disposing and finalizing alike; a second call finds no record and returns. The cancel
// flag decides whether the transfer is stopped or only this object's reference is dropped.
void DestroyWWW(MonoObject* self, MonoBoolean cancel)
{
    ScriptWWW* www = ScriptWWWOf(self);
    if (www == nullptr)
        return;
    if (cancel && www->Request() != nullptr)
        www->Request()->Cancel();
    // The managed object is detached before the record is deleted, so it never points at freed
    // memory. Later calls then read it as disposed.
    SetManagedRecordPointer(self, nullptr);
    delete www;
}

MonoBoolean IsDone(MonoObject* self)
{
    return RequestOf(self).IsDone();
}

float GetProgress(MonoObject* self)
{
    return RequestOf(self).GetProgress();
}

float GetUploadProgress(MonoObject* self)
{
    return RequestOf(self).GetUploadProgress();
}

MonoString* GetUrl(MonoObject* self)
{
    return CStringToManagedString(RequestOf(self).GetUrl());
}

// Null means that the request reports no error. A disposed WWW gives a message here instead of the
// exception that the other getters raise.
MonoString* GetError(MonoObject* self)
{
    WWW* request = LiveRequestOf(self);
    if (request == nullptr)
        return CStringToManagedString("WWW request was cancelled");
    const char* error = request->GetError();
    return error != nullptr ? CStringToManagedString(error) : nullptr;
}

MonoString* GetResponseHeaders(MonoObject* self)
{
    return StringToManagedString(RequestOf(self).GetResponseHeaders());
}

// Script properties are 32-bit, so larger values stop at the limit instead of wrapping:
// 3,000,000,000 becomes 2,147,483,647.
int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

MonoArray* GetBytes(MonoObject* self)
{
    WWW* request = ReadableRequestOf(self);
    if (request == nullptr)
        return nullptr;
    // Data may be read only after this test succeeds. Before that the script gets an empty array,
    // while null is kept for a cached request.
    if (!request->HasDownloadedOrMayBlock())
        return mono_array_new(mono_domain_get(), mono_get_byte_class(), 0);
    const int size = ClampToInt(static_cast<int64_t>(request->GetSize()));
    return CreateManagedArrayFromBuffer(request->GetData(), size, mono_get_byte_class());
}

int GetSize(MonoObject* self)
{
    WWW& request = RequestOf(self);
    return request.HasDownloadedOrMayBlock() ? ClampToInt(static_cast<int64_t>(request.GetSize())) : 0;
}

constexpr int kAfterLoadCreatedFromCode = 4;

// A new texture each call; without downloaded data it shows the error image.
MonoObject* GetTexture(MonoObject* self)
{
    WWW* request = ReadableRequestOf(self);
    if (request == nullptr)
        return nullptr;
    // Created only after the access checks, so a refused request leaves no unused texture behind.
    Texture2D* texture = CreateTextureObject<Texture2D>(kAfterLoadCreatedFromCode);
    if (texture == nullptr)
        return nullptr;
    if (request->HasDownloadedOrMayBlock())
        LoadImageIntoTexture(*texture, request->GetData(),
                             ClampToInt(static_cast<int64_t>(request->GetSize())), kImageKeepUncompressed);
    else
        LoadImageIntoTexture(*texture, nullptr, 0, kImageKeepUncompressed);
    return GetOrCreateManagedWrapper(texture);
}

// A new movie fed by the request, kept across level loads while the world
// plays; it opens once enough of the download has arrived.
MonoObject* GetMovie(MonoObject* self)
{
    WWW* request = ReadableRequestOf(self);
    if (request == nullptr)
        return nullptr;
    auto* movie = static_cast<MovieTexture*>(
        Object::CreateObjectByClassID(MovieTexture::kClassID, 0, nullptr, kCreateObjectDefault));
    if (movie == nullptr)
        return nullptr;
    movie->ResetToDefaults();
    // The movie takes the request itself and not its data, so unlike GetOggVorbis this does not
    // ask for a finished download.
    movie->InitStream(request);
    DontDestroyOnLoadIfPlaying(movie);
    return GetOrCreateManagedWrapper(movie);
}

// Shared by both clip getters. The result can be null, which they pass on to the script as null.
AudioClip* CreateAudioClip()
{
    auto* clip = static_cast<AudioClip*>(
        Object::CreateObjectByClassID(AudioClip::kClassID, 0, nullptr, kCreateObjectDefault));
    if (clip != nullptr)
        clip->ResetToDefaults();
    return clip;
}

// A new clip on each read, streaming from the download as it arrives.
MonoObject* GetAudioClip(MonoObject* self)
{
    WWW* request = ReadableRequestOf(self);
    if (request == nullptr)
        return nullptr;
    AudioClip* clip = CreateAudioClip();
    if (clip == nullptr)
        return nullptr;
    clip->SetStreamSources(request, nullptr);
    return GetOrCreateManagedWrapper(clip);
}

// A new clip on each read, decoded from the whole download as Ogg Vorbis.
MonoObject* GetOggVorbis(MonoObject* self)
{
    WWW* request = ReadableRequestOf(self);
    // Decoding needs the complete data, so until it is there the property reads as null and the
    // script has to ask again.
    if (request == nullptr || !request->HasDownloadedOrMayBlock())
        return nullptr;
    AudioClip* clip = CreateAudioClip();
    if (clip == nullptr)
        return nullptr;
    clip->SetName(GetPathLeafName(request->GetUrl()).c_str());
    // The length is passed on as an unsigned int, so a larger size is capped first; a plain cast
    // would keep only its low bits.
    const std::size_t size = std::min<std::size_t>(request->GetSize(), UINT_MAX);
    if (!clip->SetAudioData(request->GetData(), unsigned(size), false, false, true, false,
                            kAudioKitTypeOggVorbis, kAudioKitFormatPCM16))
    {
        ErrorString("The data downloaded from " + RedactURL(request->GetUrl()) +
                    " is no Ogg Vorbis sound: " + GetAudioManager().GetLastErrorString());
        // No wrapper has been made for the clip yet, so nothing else would destroy it after a
        // failed decode.
        DestroyObjectLocked(clip);
        return nullptr;
    }
    DontDestroyOnLoadIfPlaying(clip);
    return GetOrCreateManagedWrapper(clip);
}

// Decodes into a texture that the script already has. Without data it returns before looking at
// the texture, so a null texture raises an exception only once the download can be read.
void LoadImageIntoTextureBinding(MonoObject* self, MonoObject* textureObject)
{
    WWW* request = ReadableRequestOf(self);
    if (request == nullptr || !request->HasDownloadedOrMayBlock())
        return;
    Texture2D* texture = ScriptingObjectToNativeOrNull<Texture2D>(textureObject);
    if (texture == nullptr)
        RaiseNullReferenceException();
    // A texture in a DXT format is compressed again after loading; one in another format stays
    // uncompressed.
    const int mode =
        IsDXTFormat(texture->GetTextureFormat()) ? kImageCompressDXTHighQuality : kImageKeepUncompressed;
    LoadImageIntoTexture(*texture, request->GetData(), ClampToInt(static_cast<int64_t>(request->GetSize())),
                         mode);
}

// Uses RequestOf because the bundle is the one content a cached request offers; ReadableRequestOf
// would turn it away.
MonoObject* GetAssetBundle(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ExtractAssetBundle(RequestOf(self)));
}

// Other games are loaded only by a web player.
void LoadMivraWeb(MonoObject* self)
{
    // The only result is a log line. An unfinished download returns silently, and the policy is
    // looked at only after that.
    WWW& request = RequestOf(self);
    if (!request.HasDownloadedOrMayBlock())
        return;
    if (request.GetSecurityPolicy() != 1)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    LogString(std::string("Requested loading mivra web file ") + request.GetUrl() +
              ". This will only be loaded in the web player.");
}

int GetThreadPriority(MonoObject* self)
{
    return RequestOf(self).GetThreadPriority();
}

void SetThreadPriority(MonoObject* self, int priority)
{
    RequestOf(self).SetThreadPriority(priority);
}

// Caching

MonoBoolean CleanCache()
{
    return GetCachingManager().CleanCache();
}

MonoBoolean CleanNamedCache(MonoString* name)
{
    return GetCachingManager().CleanNamedCache(ManagedStringToString(name));
}

MonoBoolean DeleteFromCache(MonoString* url)
{
    return GetCachingManager().DeleteFromCache(ManagedStringToString(url));
}

int GetVersionFromCache(MonoString* url)
{
    return GetCachingManager().GetVersionFromCache(ManagedStringToString(url));
}

// The managed CacheIndex, field for field.
struct CacheIndexRecord
{
    // The order and sizes must match the script struct, because whole records are copied. With
    // 8-byte pointers that is 8 + 4 + 4 = 16 bytes, the size GetCacheIndex checks for.
    MonoString* name;
    int32_t bytesUsed;
    int32_t expires;
};

MonoArray* GetCacheIndex()
{
    MonoClass* klass = GetMonoManager().GetCommonClass(kCommonCacheIndex);
    std::vector<CacheFolderInfo> folders;
    GetCachingManager().GetCachedFolders(folders, true);
    // On a missing class or another size the list is emptied, so the copy loop below does not run
    // and the script gets an empty array.
    if (klass == nullptr ||
        mono_class_value_size(klass, nullptr) != static_cast<int>(sizeof(CacheIndexRecord)))
    {
        ErrorString("The script class CacheIndex does not have the engine's layout.");
        folders.clear();
    }
    // The int class only stands in when the struct class is missing, and the array then has length
    // 0, so its element type does not matter.
    MonoArray* index =
        mono_array_new(mono_domain_get(), klass != nullptr ? klass : mono_get_int32_class(), folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i)
    {
        CacheIndexRecord record{StringToManagedString(folders[i].name), ClampToInt(folders[i].spaceUsed),
                                ClampToInt(folders[i].expires)};
        // The record contains a reference to a managed string, so it is copied with Mono's write
        // barrier. A plain memory copy would not tell the garbage collector about the new
        // reference.
        mono_gc_wbarrier_value_copy(mono_array_addr_with_size(index, sizeof(CacheIndexRecord), i), &record, 1,
                                    klass);
    }
    return index;
}

int GetSpaceAvailable()
{
    const CachingManager& caching = GetCachingManager();
    // Subtract first, then clamp. With a maximum of 5,000,000,000 and 3,000,000,000 used this
    // gives 2,000,000,000; clamping both values first would give 0.
    return ClampToInt(caching.GetMaximumSpace() - caching.GetSpaceUsed());
}

int GetSpaceUsed()
{
    return ClampToInt(GetCachingManager().GetSpaceUsed());
}

int GetExpirationDelay()
{
    return ClampToInt(GetCachingManager().GetExpirationDelay());
}

void SetExpirationDelay(int seconds)
{
    GetCachingManager().SetExpirationDelay(seconds);
}

MonoBoolean GetCachingEnabled()
{
    return GetCachingManager().enabled;
}

void SetCachingEnabled(MonoBoolean enabled)
{
    // MonoBoolean is a byte, so any value other than 0 counts as true.
    GetCachingManager().enabled = enabled != 0;
}
} // namespace

// The way in from outside, since ScriptWWW is private to this file.
void ReleaseScriptDownloads()
{
    ScriptWWW::ReleaseAll();
}

// Each string has to match the namespace, class and method that the scripts declare, and each
// function its parameters: instance calls take the object first, static ones such as GetURL and
// the caching calls do not.
void RegisterWebBindings()
{
    // PollDownload has no name outside this file, so its address is handed over for use elsewhere.
    SetDownloadPollCallback(&PollDownload);
    RegisterInternalCall<&CreateCachedWWW>("MivraEngine.WWW::.ctor");
    RegisterInternalCall<&InitWWW>("MivraEngine.WWW::InitWWW");
    RegisterInternalCall<&GetURL>("MivraEngine.WWW::GetURL");
    RegisterInternalCall<&DestroyWWW>("MivraEngine.WWW::DestroyWWW");
    RegisterInternalCall<&IsDone>("MivraEngine.WWW::get_isDone");
    RegisterInternalCall<&GetProgress>("MivraEngine.WWW::get_progress");
    RegisterInternalCall<&GetUploadProgress>("MivraEngine.WWW::get_uploadProgress");
    RegisterInternalCall<&GetUrl>("MivraEngine.WWW::get_url");
    RegisterInternalCall<&GetError>("MivraEngine.WWW::get_error");
    RegisterInternalCall<&GetResponseHeaders>("MivraEngine.WWW::get_responseHeadersString");
    RegisterInternalCall<&GetBytes>("MivraEngine.WWW::get_bytes");
    RegisterInternalCall<&GetSize>("MivraEngine.WWW::get_size");
    RegisterInternalCall<&GetTexture>("MivraEngine.WWW::get_texture");
    RegisterInternalCall<&LoadImageIntoTextureBinding>("MivraEngine.WWW::LoadImageIntoTexture");
    RegisterInternalCall<&GetMovie>("MivraEngine.WWW::get_movie");
    RegisterInternalCall<&GetAudioClip>("MivraEngine.WWW::get_audioClip");
    RegisterInternalCall<&GetOggVorbis>("MivraEngine.WWW::get_oggVorbis");
    RegisterInternalCall<&GetAssetBundle>("MivraEngine.WWW::get_assetBundle");
    RegisterInternalCall<&LoadMivraWeb>("MivraEngine.WWW::LoadMivraWeb");
    RegisterInternalCall<&GetThreadPriority>("MivraEngine.WWW::get_threadPriority");
    RegisterInternalCall<&SetThreadPriority>("MivraEngine.WWW::set_threadPriority");
    RegisterInternalCall<&CleanCache>("MivraEngine.Caching::CleanCache");
    RegisterInternalCall<&CleanNamedCache>("MivraEngine.Caching::CleanNamedCache");
    RegisterInternalCall<&DeleteFromCache>("MivraEngine.Caching::DeleteFromCache");
    RegisterInternalCall<&GetVersionFromCache>("MivraEngine.Caching::GetVersionFromCache");
    RegisterInternalCall<&GetCacheIndex>("MivraEngine.Caching::get_index");
    RegisterInternalCall<&GetSpaceAvailable>("MivraEngine.Caching::get_spaceAvailable");
    RegisterInternalCall<&GetSpaceUsed>("MivraEngine.Caching::get_spaceUsed");
    RegisterInternalCall<&GetExpirationDelay>("MivraEngine.Caching::get_expirationDelay");
    RegisterInternalCall<&SetExpirationDelay>("MivraEngine.Caching::set_expirationDelay");
    RegisterInternalCall<&GetCachingEnabled>("MivraEngine.Caching::get_enabled");
    RegisterInternalCall<&SetCachingEnabled>("MivraEngine.Caching::set_enabled");
}
