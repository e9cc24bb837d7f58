/*
 * Turns instance IDs into objects read from serialized files and keeps the tables that link
 * streams, file IDs and instance IDs. ReadAndActivateObject reads and wakes an object at once.
 * Objects read on the loading thread instead wait in m_ThreadedAwake until the main thread takes
 * them out, enters them in the instance-ID table and wakes them. The load mutex covers reading,
 * the integration mutex covers the waiting entries, and where both are held the load mutex is
 * taken first. References inside object data are resolved against the stream on top of the
 * active-stream stack.
 */
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/BasicTypeConverters.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Timing.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace
{
// Where the manager's own reports say they come from.
constexpr const char* kManagerReportFile = "Runtime/Serialize/PersistentManager";
constexpr SInt32 kStreamBlockSize = 16384;
constexpr int kAfterLoadIntegrated = kAfterLoadFromFile | kAfterLoadOnLoadingThread;
constexpr SInt32 kLowestInstanceIDAfterManagers = 10000;
// How many waiting objects ahead integration asks for memory.
constexpr size_t kIntegrationPrefetchAhead = 8;
constexpr double kNanosecondsPerSecond = 1e9;

PersistentManager* g_PersistentManager = nullptr;
// Null when no one has registered a signal; WaitForThreadedIntegration then waits without asking
// for integration. Atomic, as it may be changed while another thread reads it.
std::atomic<Semaphore*> g_IntegrationRequestSignal{nullptr};
std::atomic<PersistentManager::IntegrationClock> g_IntegrationClock{&GetAbsoluteTime};

// Handed to SetSerializedReferenceFunctions by the constructor. With no manager alive, each
// reference reads as 0.
SInt32 SerializedRefToInstanceID(SerializedFileReference reference)
{
    return g_PersistentManager != nullptr ? g_PersistentManager->LocalFileRefToInstanceID(reference) : 0;
}

SerializedFileReference InstanceIDToSerializedRef(SInt32 instanceID)
{
    return g_PersistentManager != nullptr ? g_PersistentManager->InstanceIDToLocalFileRef(instanceID)
                                          : SerializedFileReference();
}

// Not a number counts as no time at all.
AbsoluteTime SecondsToAbsoluteTime(float seconds)
{
    // As a double the cap rounds up to 2^63, which still fits the unsigned type it is cast to.
    // Without it, a huge or infinite time would make the cast undefined. Half a second gives
    // 500000000.
    const double kLongest = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    const double nanoseconds = static_cast<double>(seconds) * kNanosecondsPerSecond;
    // The negated test also catches NaN, for which every comparison is false; `nanoseconds <= 0`
    // would let it through to the cast.
    if (!(nanoseconds > 0))
        return 0;
    return NanosecondsToAbsoluteTime(static_cast<std::uint64_t>(std::min(nanoseconds, kLongest)));
}

// The binary searches in m_PathRemap depend on this order, so insertion and lookup must both use
// it.
bool RemapKeyLess(const std::pair<std::string, std::string>& entry, const std::string& key)
{
    return CompareStringsNoCase(entry.first.c_str(), key.c_str()) < 0;
}

bool HasParentComponent(const std::string& path)
{
    // Whole components are compared, so "a/../b" is caught while a file named "a..b" is not.
    for (const std::string& component : SplitString(path, '/'))
    {
        if (component == "..")
            return true;
    }
    return false;
}

// Byte for byte: the file system tells letter case apart.
bool IsBelowFolder(const std::string& path, std::string folder)
{
    // "/data/" and "/data" are made alike, but a lone "/" is kept and gets its own case in the
    // last line.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // The prefix must end at a slash: with the folder "/data", the path "/data/a" passes, while
    // "/database" and "/data" itself do not.
    return folder == "/" || (path.size() > folder.size() && path[folder.size()] == '/');
}
} // namespace

// Binary search over entries sorted by key. The value is written only when the key is found.
bool FileIDMap::Find(SInt32 key, SInt32& value) const
{
    auto found =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                         [](const std::pair<SInt32, SInt32>& entry, SInt32 k) { return entry.first < k; });
    if (found == m_Entries.end() || found->first != key)
        return false;
    value = found->second;
    return true;
}

void FileIDMap::Set(SInt32 key, SInt32 value)
{
    // The lower bound is also the place where a new key keeps the entries sorted, which Find
    // depends on.
    auto found =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                         [](const std::pair<SInt32, SInt32>& entry, SInt32 k) { return entry.first < k; });
    if (found != m_Entries.end() && found->first == key)
        found->second = value;
    else
        m_Entries.insert(found, {key, value});
}

PersistentManager* GetPersistentManager()
{
    return g_PersistentManager;
}

PersistentManager::PersistentManager(int maxCachedBlocks)
    : m_Remapper(std::make_unique<Remapper>()), m_MaxCachedBlocks(maxCachedBlocks)
{
    // Never an instance ID.
    m_ThreadedAwakeByID.set_empty_key(InstanceIDTable::kEmptyKey);
    // The conversion tables are the process's, filled before any file opens.
    static const bool conversionsReady = (InitSafeBinaryReadConversions(), true);
    (void)conversionsReady;
    // The manager constructed last is the one the free functions use. The destructor clears these
    // registrations only if it is still the current one.
    g_PersistentManager = this;
    SetPersistentManagerInterface(this);
    SetSerializedReferenceFunctions(&InstanceIDToSerializedRef, &SerializedRefToInstanceID);
}

PersistentManager::~PersistentManager()
{
    m_LoadMutex.Lock();
    if (g_PersistentManager == this)
    {
        g_PersistentManager = nullptr;
        SetPersistentManagerInterface(nullptr);
        SetSerializedReferenceFunctions(nullptr, nullptr);
    }
    // Objects read but never integrated belong to no one else. Each goes
    // alone: marked persistent, a game object leaves its components, which
    // are dropped here too, to their file.
    LockObjectCreation();
    for (ThreadedAwakeEntry& entry : m_ThreadedAwake)
    {
        // Entries already integrated were reset and hold null.
        if (entry.object != nullptr)
        {
            entry.object->SetIsPersistent(true);
            FreeObjectMemory(entry.object);
        }
    }
    UnlockObjectCreation();
    m_ThreadedAwake.clear();
    m_Streams.clear();
    m_Remapper.reset();
    m_LoadMutex.Unlock();
}

void PersistentManager::AddStreamRecord()
{
    // The three tables share the stream index, so they must grow together.
    m_Streams.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

// An empty real path removes the mapping. A virtual path that is already mapped keeps its target,
// so it must be removed before it can be given another.
void PersistentManager::SetPathRemap(const std::string& virtualPath, const std::string& realPath)
{
    auto at = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), virtualPath, RemapKeyLess);
    const bool present =
        at != m_PathRemap.end() && CompareStringsNoCase(at->first.c_str(), virtualPath.c_str()) == 0;
    if (!realPath.empty())
    {
        if (!present)
            m_PathRemap.insert(at, {virtualPath, realPath});
    }
    else if (present)
        m_PathRemap.erase(at);
}

// The result points into m_PathRemap and is good only until SetPathRemap next changes the table.
const std::string* PersistentManager::FindRemappedPath(const std::string& path) const
{
    auto at = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, RemapKeyLess);
    if (at == m_PathRemap.end() || CompareStringsNoCase(at->first.c_str(), path.c_str()) != 0)
        return nullptr;
    return &at->second;
}

std::string PersistentManager::RemapToAbsolutePath(const std::string& path) const
{
    const std::string* remapped = FindRemappedPath(path);
    return remapped != nullptr ? *remapped : MakeAbsolutePath(path);
}

void PersistentManager::AllowStreamFolder(const std::string& folder)
{
    m_AllowedFolders.push_back(folder);
}

bool PersistentManager::ResolveStreamPath(int index, std::string& realPath)
{
    const std::string path = StreamIndexToPathName(index);
    if (path.empty())
        return false;
    // A mapped path takes its target as given; only paths without a mapping go through the folder
    // check below.
    if (const std::string* remapped = FindRemappedPath(path))
    {
        realPath = *remapped;
        return true;
    }

    // Stream paths come from the data of other files, which may have been
    // downloaded: they name files of the data folder, nothing else.
    bool allowed = path.find('\0') == std::string::npos && !HasParentComponent(path);
    // Only absolute paths are compared with the folders; a relative one is made absolute against
    // the base directory at the end.
    if (allowed && IsAbsolutePath(path))
    {
        allowed = IsBelowFolder(path, GetBaseDirectory());
        for (const std::string& folder : m_AllowedFolders)
            allowed = allowed || IsBelowFolder(path, folder);
    }
    if (!allowed)
    {
        // Once per stream, because each later request for the closed stream resolves its path
        // again.
        if (!m_Streams[index].refusalReported)
            ErrorString("The serialized file path '" + path +
                        "' lies outside the data folder; the file is not opened.");
        m_Streams[index].refusalReported = true;
        return false;
    }
    realPath = MakeAbsolutePath(path);
    return true;
}

// Returns the open file or opens it on first use. The result is null for an index out of range, a
// refused path, a missing or non-regular file, or one that fails to initialise. Opening inserts
// the paths of the externals, which can add streams, so callers must not keep a reference to a
// StreamRecord across this call.
SerializedFile* PersistentManager::GetStream(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Streams.size()))
        return nullptr;
    if (m_Streams[index].file != nullptr)
        return m_Streams[index].file.get();

    std::string realPath;
    if (!ResolveStreamPath(index, realPath))
        return nullptr;
    // A missing file leaves the stream closed, named once if an object
    // referred into it; a FIFO or a device would block the reader.
    struct stat status;
    if (stat(realPath.c_str(), &status) != 0)
    {
        ReportMissingReferencedFile(index);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode))
    {
        if (!m_Streams[index].refusalReported)
            ErrorString("The serialized file '" + realPath + "' is not a regular file; it is not opened.");
        m_Streams[index].refusalReported = true;
        return nullptr;
    }

    // Decided by the stream's own name, not by the resolved path, so a remapped builtin file still
    // gets its option.
    const bool builtinResources =
        CompareStringsNoCase(StreamIndexToPathName(index).c_str(), kBuiltinResourcesPath) == 0;
    const UInt32 options = builtinResources ? static_cast<UInt32>(kSerializedFileBuiltinResources) : 0;
    StreamRecord& record = m_Streams[index];
    // Joined into one number so a single comparison covers both parts: 5 s and 20 ns become
    // 5000000020. The cast comes before the multiplication to keep it in 64 bits.
    const SInt64 changed = SInt64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // A file that failed to initialise is not tried again until its size or modification time
    // changes; otherwise every request for one of its objects would repeat the failed read.
    if (record.refusedSize == SInt64(status.st_size) && record.refusedChangeNanoseconds == changed)
        return nullptr;
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeRead(realPath, kStreamBlockSize, m_MaxCachedBlocks, options))
    {
        record.refusedSize = SInt64(status.st_size);
        record.refusedChangeNanoseconds = changed;
        return nullptr;
    }
    SerializedFile* opened = file.get();
    // Stored before the next call, which reads the externals through this record.
    m_Streams[index].file = std::move(file);
    AddStreamExternals(index);
    return opened;
}

// Null both when the remapper knows no stored object for the ID and when its file cannot be
// opened.
SerializedFile* PersistentManager::FindStoredObjectStream(SInt32 instanceID,
                                                          SerializedObjectIdentifier& stored)
{
    if (!m_Remapper->FindStoredObject(instanceID, stored))
        return nullptr;
    return GetStream(stored.serializedFileIndex);
}

void PersistentManager::AddStreamExternals(int index)
{
    // Inserting paths appends streams, so no reference into the tables is
    // kept across it.
    const std::vector<FileIdentifier>& externals = m_Streams[index].file->GetExternals();
    m_GlobalToLocal[index].Clear();
    m_LocalToGlobal[index].Clear();
    for (size_t i = 0; i < externals.size(); i++)
    {
        const int stream = InsertPathNameByString(externals[i], true);
        // File IDs count from 1 in the order of the externals, as 0 means the file itself. With
        // externals A and B, A gets 1 and B gets 2.
        const SInt32 fileID = static_cast<SInt32>(i + 1);
        m_GlobalToLocal[index].Set(stream, fileID);
        m_LocalToGlobal[index].Set(fileID, stream);
    }
    // Set after the loop, so that a file listing itself among its externals still has references
    // to itself written with file ID 0.
    m_GlobalToLocal[index].Set(index, 0);
    m_LocalToGlobal[index].Set(0, index);
}

SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    return GetStream(InsertPathName(path, true));
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    const int index = InsertPathName(path, false);
    return index >= 0 && m_Streams[index].file != nullptr;
}

void PersistentManager::AddMemoryStreamPath(const std::string& path)
{
    Mutex::AutoLock lock(m_MemoryStreamMutex);
    m_MemoryStreamPaths.insert(path);
}

bool PersistentManager::LoadStreamFromMemory(const std::string& path, UInt8* const* blocks, SInt64 length,
                                             SInt64 start)
{
    Mutex::AutoLock lock(m_LoadMutex);
    const int index = InsertPathName(path, true);
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeMemoryBlocks(blocks, length, start, kSerializedFileAlwaysSet))
    {
        // Failure also closes a file that was open under this path before the call.
        m_Streams[index].file.reset();
        return false;
    }
    m_Streams[index].file = std::move(file);
    AddStreamExternals(index);
    AddMemoryStreamPath(path);
    return true;
}

bool PersistentManager::LoadExternalStream(const std::string& path, const std::string& realPath)
{
    Mutex::AutoLock lock(m_LoadMutex);
    const int index = InsertPathName(path, true);
    if (m_Streams[index].file != nullptr)
        ReportLogMessage("Tryng to load a stream which is already loaded.", 0, kManagerReportFile, __LINE__,
                         kLogModeError, 0, 0);
    struct stat status;
    // Returns before the record is touched, so a missing path leaves an already open file in
    // place, whereas a failed initialisation below closes it.
    if (stat(realPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeRead(realPath, kStreamBlockSize, m_MaxCachedBlocks, kSerializedFileAlwaysSet))
    {
        m_Streams[index].file.reset();
        return false;
    }
    // UnloadUnusedStreams must not close this file: GetStream would reopen the stream from what
    // `path` resolves to and knows nothing of `realPath`.
    file->SetKeptResident(true);
    // The file already open, if any, gives way to the new one.
    m_Streams[index].file = std::move(file);
    AddStreamExternals(index);
    AddMemoryStreamPath(path);
    return true;
}

bool PersistentManager::IsMemoryStreamPath(const std::string& path)
{
    // The set has a mutex of its own, so this question need not wait for a load that holds
    // m_LoadMutex.
    Mutex::AutoLock lock(m_MemoryStreamMutex);
    return m_MemoryStreamPaths.count(path) != 0;
}

int PersistentManager::GetClassIDInStream(const std::string& path, SInt32 localID)
{
    Mutex::AutoLock lock(m_LoadMutex);
    SerializedFile* file = GetStream(InsertPathName(path, true));
    if (file == nullptr || !file->IsAvailable(localID))
        return -1;
    return file->GetClassID(localID);
}

// Only hands out an ID. The file is not opened, so nothing here tells whether the object exists.
SInt32 PersistentManager::PathAndLocalIDToInstanceID(const std::string& path, SInt32 localID)
{
    Mutex::AutoLock lock(m_LoadMutex);
    return m_Remapper->AllocateInstanceID({InsertPathName(path, true), localID});
}

std::string PersistentManager::InstanceIDToPathName(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_LoadMutex);
    SerializedObjectIdentifier stored;
    if (!m_Remapper->FindStoredObject(instanceID, stored))
        return std::string();
    return StreamIndexToPathName(stored.serializedFileIndex);
}

bool PersistentManager::RemoveStreamFromRemapper(const std::string& path)
{
    Mutex::AutoLock lock(m_LoadMutex);
    // Looked up without inserting, so asking about an unknown path creates no stream.
    const int index = InsertPathName(path, false);
    if (index == -1)
        return false;
    m_Remapper->RemoveStream(index);
    return true;
}

void PersistentManager::GetLoadedInstanceIDsOfStream(const std::string& path, std::set<SInt32>& instanceIDs)
{
    Mutex::AutoLock lock(m_LoadMutex);
    std::vector<SInt32> mapped;
    m_Remapper->GetInstanceIDsOfStream(InsertPathName(path, true), mapped);
    // The lookups below take no lock of their own, so this one is held around all of them.
    LockObjectCreation();
    for (SInt32 instanceID : mapped)
    {
        if (Object::LookupInstanceIDNoLock(instanceID) != nullptr)
            instanceIDs.insert(instanceID);
    }
    UnlockObjectCreation();
}

void PersistentManager::ClampInstanceIDCounters()
{
    m_Remapper->RaiseHighestID(kLowestInstanceIDAfterManagers);
    ClampRunTimeInstanceIDCounter();
}

// The two stacks move in step, and their top pair names the stream and the object being read. A
// read started while another is under way pushes its own pair and pops it before the outer one
// goes on.
void PersistentManager::PushActiveStream(int index, SInt32 localID)
{
    m_ActiveStreams.push_back(index);
    m_ActiveLocalIDs.push_back(localID);
}

void PersistentManager::PopActiveStream()
{
    m_ActiveStreams.pop_back();
    m_ActiveLocalIDs.pop_back();
}

void PersistentManager::NoteReferrer(int index)
{
    StreamRecord& record = m_Streams[index];
    // Only the first referrer is kept, and none is noted while the file is open. The active stack
    // must not be empty, which LocalFileRefToInstanceID has checked.
    if (record.referrerStream >= 0 || record.file != nullptr)
        return;
    record.referrerStream = m_ActiveStreams.back();
    record.referrerLocalID = m_ActiveLocalIDs.back();
}

void PersistentManager::ReportMissingReferencedFile(int index)
{
    StreamRecord& record = m_Streams[index];
    // Without a referrer no object's reference is known to be left empty by the missing file, so
    // nothing is reported.
    if (record.referrerStream < 0 || record.missingReported)
        return;
    record.missingReported = true;
    const SerializedFile* referrer = m_Streams[record.referrerStream].file.get();
    std::string object = "An object of '" + StreamIndexToPathName(record.referrerStream) + "'";
    // The referring file may have been closed since, or have no object noted (local ID 0); the
    // message then names only the path.
    if (referrer != nullptr && record.referrerLocalID != 0 && referrer->IsAvailable(record.referrerLocalID))
        object =
            FormatString("The %s (local ID %d of '%s')",
                         Object::GetClassNameByID(referrer->GetClassID(record.referrerLocalID)).c_str(),
                         int(record.referrerLocalID), StreamIndexToPathName(record.referrerStream).c_str());
    ErrorString(object + " refers to an object in '" + StreamIndexToPathName(index) +
                "', which is not in the data folder: the reference stays empty.");
}

// Translates a reference found in the active stream's data. If stream 4 has stream 7 as its first
// external, file ID 1 with path ID 12 means object 12 of stream 7, while file ID 0 with path ID 12
// means object 12 of stream 4.
SInt32 PersistentManager::LocalFileRefToInstanceID(SerializedFileReference reference)
{
    if (reference.pathID == 0 || m_ActiveStreams.empty())
        return 0;
    SInt32 stream = m_ActiveStreams.back();
    // `stream` first selects the active stream's table, and then Find overwrites it with the
    // target stream. A file ID missing from the table gives an empty reference.
    if (reference.fileID != 0 && !m_LocalToGlobal[stream].Find(reference.fileID, stream))
        return 0;
    if (reference.fileID != 0)
        NoteReferrer(stream);
    // Only an ID is allocated here. The other file is opened when the object itself is asked for.
    return m_Remapper->AllocateInstanceID({stream, reference.pathID});
}

SerializedFileReference PersistentManager::InstanceIDToLocalFileRef(SInt32 instanceID)
{
    SerializedObjectIdentifier stored;
    if (instanceID == 0 || m_ActiveStreams.empty() || !m_Remapper->FindStoredObject(instanceID, stored))
        return {};
    const int stream = m_ActiveStreams.back();
    SerializedFileReference reference;
    reference.pathID = stored.localIdentifierInFile;
    if (m_GlobalToLocal[stream].Find(stored.serializedFileIndex, reference.fileID))
        return reference;
    SerializedFile* file = m_Streams[stream].file.get();
    if (file == nullptr)
        return {};
    // The target's file is not yet an external of this one, so it is appended. Its file ID is the
    // new length of the list: the third external gets 3, the same numbering as in
    // AddStreamExternals. Both maps are updated, so that the next reference to that file finds
    // this entry.
    file->AddExternal(StreamIndexToReference(stored.serializedFileIndex));
    reference.fileID = static_cast<SInt32>(file->GetExternals().size());
    m_GlobalToLocal[stream].Set(stored.serializedFileIndex, reference.fileID);
    m_LocalToGlobal[stream].Set(reference.fileID, stored.serializedFileIndex);
    return reference;
}

// Makes the object's stream the active one during the read, which lets references in its data be
// resolved. Callers pass a null object to have one created, or an existing one to be read into.
void PersistentManager::ReadStoredObject(int index, SerializedFile& file, SInt32 localID, SInt32 instanceID,
                                         ObjectCreationMode mode, Object*& object)
{
    PushActiveStream(index, localID);
    file.ReadObject(localID, instanceID, mode, nullptr, nullptr, object);
    PopActiveStream();
}

Object* PersistentManager::ReadAndActivateObject(int instanceID)
{
#ifndef NDEBUG
    // Other threads read through ReadObjectThreaded: this one enters objects
    // into the instance-ID table, which only the main thread may change.
    if (!IsMainThread())
        AssertString("ReadAndActivateObject is called on a thread other than the main thread");
#endif
    Mutex::AutoLock lock(m_LoadMutex);
    // An object the loading thread has already read is integrated instead of read again, which
    // would give two objects for one ID.
    if (Object* integrated = ActivateThreadedObject(instanceID))
        return integrated;
    // Another caller may have read it while this one waited for the lock.
    if (Object* loaded = Object::LookupInstanceIDNoLock(instanceID))
        return loaded;
    SerializedObjectIdentifier stored;
    SerializedFile* file = FindStoredObjectStream(instanceID, stored);
    if (file == nullptr)
        return nullptr;
    Object* object = nullptr;
    ReadStoredObject(stored.serializedFileIndex, *file, stored.localIdentifierInFile, instanceID,
                     kCreateObjectDefault, object);
    // Null also when the object's own after-load hook destroyed it.
    return object != nullptr ? AwakeSingleObject(*object, kAfterLoadFromFile) : nullptr;
}

PersistentManager::ThreadedAwakeEntry* PersistentManager::FindThreadedEntry(SInt32 instanceID)
{
    // The hash map reserves this key for its empty buckets, so it must not be looked up.
    if (instanceID == InstanceIDTable::kEmptyKey)
        return nullptr;
    auto found = m_ThreadedAwakeByID.find(instanceID);
    if (found == m_ThreadedAwakeByID.end())
        return nullptr;
    ThreadedAwakeEntry& entry = m_ThreadedAwake[found->second];
    // The map keeps the index of an entry after it has been taken. A taken entry has its ID reset
    // to 0, so the comparison turns it away.
    return entry.instanceID == instanceID ? &entry : nullptr;
}

// Skips entries already taken and remembers how far it got, so they are not scanned again. With
// the IDs 0, 0, 52 the front moves to index 2 and stays there until 52 is taken. The integration
// mutex must be held.
PersistentManager::ThreadedAwakeEntry* PersistentManager::FirstThreadedEntry()
{
    while (m_ThreadedAwakeFront < m_ThreadedAwake.size() &&
           m_ThreadedAwake[m_ThreadedAwakeFront].instanceID == 0)
        m_ThreadedAwakeFront++;
    return m_ThreadedAwakeFront < m_ThreadedAwake.size() ? &m_ThreadedAwake[m_ThreadedAwakeFront] : nullptr;
}

Object* PersistentManager::ActivateThreadedObject(SInt32 instanceID)
{
    // Locked by hand, because IntegrateTakenObject releases the mutex before it wakes the object.
    // Each early return therefore has to unlock on its own.
    m_IntegrationMutex.Lock();
    ThreadedAwakeEntry* found = FindThreadedEntry(instanceID);
    if (found == nullptr)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (!found->IsCompleted())
    {
        ErrorStringWithInstanceID(
            "Internal thread activation error. Activating object that has not been fully thread loaded.",
            instanceID);
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = TakeThreadedEntry(*found);
    // The threaded read produced no object. Its entry is gone now, so ReadAndActivateObject goes
    // on to an ordinary read.
    if (object == nullptr)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    IntegrateTakenObject(*object);
    // Looked up again, because the hook may have destroyed the object.
    return Object::LookupInstanceIDNoLock(instanceID);
}

Object* PersistentManager::TakeThreadedEntry(ThreadedAwakeEntry& entry)
{
    // Copied out first: when this is the last waiting entry, the storage that `entry` refers to is
    // freed below. The caller must hold the integration mutex and must not use `entry` afterwards.
    Object* object = entry.object;
    entry = ThreadedAwakeEntry();
    // Once nothing waits no reader holds an index: the storage is let go.
    if (--m_ThreadedAwakeWaiting == 0)
    {
        m_ThreadedAwake = std::vector<ThreadedAwakeEntry>();
        m_ThreadedAwakeFront = 0;
        m_ThreadedAwakeByID.clear();
        m_IntegrationProgressed.Signal();
    }
    return object;
}

// Entered with the integration mutex held and leaves with it released. The hook runs outside it,
// since a hook that loads other objects needs this mutex again.
void PersistentManager::IntegrateTakenObject(Object& object)
{
    Object::InsertInstanceIDLocked(&object);
    // Counted until woken, so that the loading thread's wait covers the wake.
    m_ObjectsBeingWoken++;
    m_IntegrationMutex.Unlock();
    AwakeSingleObject(object, kAfterLoadIntegrated);
    m_ObjectsBeingWoken--;
    m_IntegrationProgressed.Signal();
}

Object* PersistentManager::ReadObjectForIntegration(SInt32 instanceID, SerializedObjectIdentifier stored,
                                                    SerializedFile& file)
{
    // Returns before an entry is made, so an ID its file does not hold leaves nothing waiting.
    if (!file.IsAvailable(stored.localIdentifierInFile))
        return nullptr;
    size_t entry = 0;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        entry = m_ThreadedAwake.size();
        m_ThreadedAwake.push_back(ThreadedAwakeEntry{instanceID});
        m_ThreadedAwakeWaiting++;
        m_ThreadedAwakeByID[instanceID] = entry;
    }
    // Published before its read, so that a reference to it in its own data,
    // or in the data of an object read on demand meanwhile, finds it. By
    // index: those reads append entries. No lock: until the entry is
    // completed no other thread reads its object, and the storage stays, as
    // it is let go only once nothing waits.
    Object* object =
        file.CreateObject(stored.localIdentifierInFile, instanceID, kCreateObjectFromLoadingThread);
    m_ThreadedAwake[entry].object = object;
    if (object != nullptr)
    {
        ReadStoredObject(stored.serializedFileIndex, file, stored.localIdentifierInFile, instanceID,
                         kCreateObjectFromLoadingThread, object);
        // IDs from a preallocated range belong to a non-persistent load, so their objects are not
        // tied to the file.
        if (m_Remapper->IsInPreallocatedRange(instanceID))
            object->SetIsPersistent(false);
        object->OnAfterLoadThreaded();
    }
    // Marked even when no object was created: integration then drops the empty entry, where an
    // uncompleted one would stall it.
    m_ThreadedAwake[entry].MarkCompleted();
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_LoadMutex);
    {
        // A failed read is not tried again before it is integrated.
        Mutex::AutoLock integration(m_IntegrationMutex);
        // Returned even while its read is still under way, which ends cycles: if A refers to B and
        // B back to A, B gets the unfinished A and no second read starts.
        if (ThreadedAwakeEntry* found = FindThreadedEntry(instanceID))
            return found->object;
    }
    SerializedObjectIdentifier stored;
    SerializedFile* file = FindStoredObjectStream(instanceID, stored);
    if (file == nullptr)
        return nullptr;
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // Recorded before the read, so that a batch that reaches this ID later in its own list
        // passes over it.
        m_LoadedOnDemand.insert(instanceID);
    }
    return ReadObjectForIntegration(instanceID, stored, *file);
}

// Both places are needed: an object read on demand may have been integrated already, which removes
// its entry, while m_LoadedOnDemand keeps its ID until the batch ends.
bool PersistentManager::IsReadInThisBatch(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_LoadedOnDemand.count(instanceID) != 0 || FindThreadedEntry(instanceID) != nullptr;
}

// IDs that need no read are overwritten with 0, not erased, so that positions still match the
// caller's list of local IDs.
void PersistentManager::ZeroLoadedOrQueuedIDs(std::vector<SInt32>& instanceIDs)
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        for (SInt32& instanceID : instanceIDs)
        {
            if (m_ThreadedAwakeWaiting == 0)
                break;
            if (FindThreadedEntry(instanceID) != nullptr)
                instanceID = 0;
        }
    }
    // The table is checked after the waiting entries. An object moves from the entries to the
    // table within one hold of the integration mutex, so the opposite order could miss one that
    // moved between the two checks.
    LockObjectCreation();
    Object::ZeroLoadedInstanceIDs(instanceIDs.data(), instanceIDs.size());
    UnlockObjectCreation();
}

void PersistentManager::EndThreadedBatch()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_LoadedOnDemand.clear();
}

void PersistentManager::LoadObjectsThreaded(const std::vector<SInt32>& instanceIDs)
{
    if (instanceIDs.empty())
        return;
    Mutex::AutoLock lock(m_LoadMutex);
    std::vector<SInt32> remaining = instanceIDs;
    ZeroLoadedOrQueuedIDs(remaining);
    for (SInt32 instanceID : remaining)
    {
        // Asked anew for each ID, because reading an earlier object may have brought this one in
        // on demand.
        if (instanceID == 0 || IsReadInThisBatch(instanceID))
            continue;
        SerializedObjectIdentifier stored;
        if (SerializedFile* file = FindStoredObjectStream(instanceID, stored))
            ReadObjectForIntegration(instanceID, stored, *file);
    }
    EndThreadedBatch();
}

// Gives 1 when the file cannot be opened or its IDs do not fit, and 0 otherwise, even if single
// objects failed to load. `instanceIDs` receives one entry per local ID, with 0 for those that
// were already loaded, already waiting or outside the range.
int PersistentManager::LoadFileCompletelyThreaded(const std::string& path,
                                                  const std::vector<SInt32>* localIDs,
                                                  std::vector<SInt32>* instanceIDs, bool nonPersistent,
                                                  BaseAllocator* allocator)
{
    Mutex::AutoLock lock(m_LoadMutex);
    const int index = InsertPathName(path, true);
    SerializedFile* file = GetStream(index);
    if (file == nullptr)
        return 1;

    // A caller's list leaves out the same objects a whole load would.
    file->ReportUnproducibleObjectsOnce();
    std::vector<SInt32> locals;
    if (localIDs != nullptr)
        locals = *localIDs;
    else
        file->GetLoadableObjects(locals);
    std::vector<SInt32> ids(locals.size(), 0);
    if (nonPersistent)
    {
        // Every ID is new. Local IDs the file cannot hold get none: outside
        // the range they would meet the IDs of other objects.
        const SInt32 largest = file->GetHighestLocalID();
        SInt32 base = 0;
        if (!m_Remapper->BeginPreallocatedRange(index, largest, base))
        {
            ErrorString(
                FormatString("The serialized file '%s' is not loaded: its local IDs go up to %d, more "
                             "than the instance IDs left",
                             path.c_str(), largest));
            return 1;
        }
        for (size_t i = 0; i < locals.size(); i++)
        {
            // Instance IDs go up in steps of two from the base: with base 1000, local ID 3 gets
            // 1006. The highest possible result is base + 2 * largest.
            if (locals[i] > 0 && locals[i] <= largest)
                ids[i] = base + 2 * locals[i];
        }
    }
    else
    {
        for (size_t i = 0; i < locals.size(); i++)
            ids[i] = m_Remapper->AllocateInstanceID({index, locals[i]});
        ZeroLoadedOrQueuedIDs(ids);
    }

    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // Room for the whole batch is made in one hold of the mutex, which spares the single
        // appends repeated growth.
        m_ThreadedAwake.reserve(m_ThreadedAwake.size() + ids.size());
        m_ThreadedAwakeByID.resize(m_ThreadedAwakeByID.size() + ids.size());
    }
    // Distinct local IDs give distinct IDs; then only an on-demand read
    // reads one of them earlier in the batch.
    const bool distinct =
        std::adjacent_find(locals.begin(), locals.end(), std::greater_equal<>()) == locals.end();
    // Set for this batch only. The file stays open after the load, so the allocator must be taken
    // away again below.
    file->SetObjectAllocator(allocator);
    for (size_t i = 0; i < ids.size(); i++)
    {
        // For strictly ascending local IDs and no on-demand reads, the check that takes the mutex
        // is skipped. Lists such as 3, 5, 5 or 5, 3 do not pass as distinct, so each of their IDs
        // is checked.
        if (ids[i] == 0 || ((!distinct || !m_LoadedOnDemand.empty()) && IsReadInThisBatch(ids[i])))
            continue;
        ReadObjectForIntegration(ids[i], {index, locals[i]}, *file);
    }
    file->SetObjectAllocator(nullptr);
    EndThreadedBatch();
    if (nonPersistent)
        m_Remapper->EndPreallocatedRange();
    if (instanceIDs != nullptr)
        *instanceIDs = std::move(ids);
    return 0;
}

void PersistentManager::SetIntegrationRequestSignal(Semaphore* signal)
{
    g_IntegrationRequestSignal.store(signal);
}

void PersistentManager::RemoveIntegrationRequestSignal(Semaphore* signal)
{
    // Clears the signal only if it is still the given one, so a signal registered since then
    // stays.
    g_IntegrationRequestSignal.compare_exchange_strong(signal, nullptr);
}

void PersistentManager::WaitForThreadedIntegration()
{
    // The flag must be set before the request is signalled; an integration that answered earlier
    // would find itself not allowed and return without doing anything.
    m_AllowIntegration = true;
    if (Semaphore* request = g_IntegrationRequestSignal.load())
        request->Signal();
    while (true)
    {
        m_IntegrationMutex.Lock();
        // An object leaves the waiting entries before its hook has run, so the second count keeps
        // the wait going until the hook is done.
        if (m_ThreadedAwakeWaiting == 0 && m_ObjectsBeingWoken == 0)
            break;
        m_IntegrationMutex.Unlock();
        // Signalled after each change that can end the wait; a signal left
        // from an earlier batch only costs one more look.
        m_IntegrationProgressed.WaitForSignal();
    }
    // The loop was left with the mutex held, so integration is shut off before anyone can take
    // another entry.
    m_AllowIntegration = false;
    m_IntegrationMutex.Unlock();
}

bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_ThreadedAwakeWaiting != 0;
}

// Wakes waiting objects one at a time until the time is used up, nothing waits or the loading
// thread stops waiting. It only tries the mutex, so it gives up for this call when another thread
// holds it.
void PersistentManager::IntegrateThreadedObjects(float seconds)
{
    const AbsoluteTime limit = SecondsToAbsoluteTime(seconds);
    const AbsoluteTime start = g_IntegrationClock.load()();
    bool reserved = false;
    // Every look is under the mutex and asks whether the loading thread
    // still waits: once its wait has ended, what it reads next belongs to
    // its next step (a level's objects to its main-thread step), however
    // soon it reads it.
    while (m_AllowIntegration && m_IntegrationMutex.TryLock())
    {
        // The flag is tested again under the mutex, because the wait may have ended between the
        // loop's test and the lock.
        if (m_ThreadedAwakeWaiting == 0 || !m_AllowIntegration)
        {
            m_IntegrationMutex.Unlock();
            return;
        }
        // Growing the table later would take one frame far past its time.
        if (!reserved)
            Object::ReserveInstanceIDsLocked(m_ThreadedAwakeWaiting);
        reserved = true;
        // Not null, because the count of waiting entries was just found to be above zero.
        ThreadedAwakeEntry& front = *FirstThreadedEntry();
        if (!front.IsCompleted())
        {
            ErrorStringWithInstanceID("Stalling Integration because ThreadAwake for object is not completed",
                                      front.instanceID);
            m_IntegrationMutex.Unlock();
            return;
        }
        // IntegrateTakenObject releases the mutex itself; an entry without an object leaves that
        // to the branch below.
        if (Object* object = TakeThreadedEntry(front))
            IntegrateTakenObject(*object);
        else
            m_IntegrationMutex.Unlock();
        // Tested after each object, so a limit of 0 still lets one ready object through, and a
        // slow hook may overrun the limit.
        if (ElapsedAbsoluteTime(g_IntegrationClock.load()(), start) > limit)
            return;
    }
}

void PersistentManager::SetIntegrationClock(IntegrationClock clock)
{
    // Null restores the default clock, so the stored function can be called without a test.
    g_IntegrationClock = clock != nullptr ? clock : &GetAbsoluteTime;
}

// Takes every completed entry in one hold of the mutex and wakes the objects together, so all of
// them are in the table before the first hook runs. Unlike IntegrateThreadedObjects, it has no
// time limit and does not look at m_AllowIntegration.
void PersistentManager::IntegrateAllThreadedObjects()
{
    m_IntegrationMutex.Lock();
    AwakeFromLoadQueue queue;
    queue.Reserve(m_ThreadedAwakeWaiting);
    Object::ReserveInstanceIDsLocked(m_ThreadedAwakeWaiting);
    LockObjectCreation();
    // An entry still being read stays: its reader writes into it. Taking the
    // last entry empties the storage.
    for (size_t entry = m_ThreadedAwakeFront; entry < m_ThreadedAwake.size(); entry++)
    {
        // The objects were read long ago: their memory is asked for ahead.
        const size_t ahead = entry + kIntegrationPrefetchAhead;
        // Only completed entries are looked into, as the loading thread may still be writing the
        // object pointer of the others.
        if (ahead < m_ThreadedAwake.size() && m_ThreadedAwake[ahead].IsCompleted())
            __builtin_prefetch(m_ThreadedAwake[ahead].object);
        if (m_ThreadedAwake[entry].instanceID == 0 || !m_ThreadedAwake[entry].IsCompleted())
            continue;
        if (Object* object = TakeThreadedEntry(m_ThreadedAwake[entry]))
        {
            Object::InsertInstanceIDNoLock(object);
            queue.Add(*object);
        }
    }
    UnlockObjectCreation();
    // Woken outside the mutex, so that a hook that loads an object takes the
    // load mutex first, as every other caller does.
    m_ObjectsBeingWoken++;
    m_IntegrationMutex.Unlock();
    queue.PersistentManagerAwakeFromLoad(kAfterLoadIntegrated);
    // The whole batch was counted as one, so the count drops only after its last hook. The signal
    // then makes a waiting loading thread look again.
    m_ObjectsBeingWoken--;
    m_IntegrationProgressed.Signal();
}

// May open the file but reads no object: the stored class must be registered and not abstract.
bool PersistentManager::CanProduceObject(int instanceID)
{
    Mutex::AutoLock lock(m_LoadMutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        if (FindThreadedEntry(instanceID) != nullptr || m_LoadedOnDemand.count(instanceID) != 0)
            return true;
    }
    SerializedObjectIdentifier stored;
    SerializedFile* file = FindStoredObjectStream(instanceID, stored);
    if (file == nullptr || !file->IsAvailable(stored.localIdentifierInFile))
        return false;
    const ClassRecord* record = Object::FindClassRecord(file->GetClassID(stored.localIdentifierInFile));
    return record != nullptr && !record->isAbstract;
}

void PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_LoadMutex);
    const SInt32 instanceID = object.GetInstanceID();
    SerializedObjectIdentifier stored;
    if (!m_Remapper->FindStoredObject(instanceID, stored))
    {
        ErrorStringWithInstanceID("Trying to reload asset from disk that is not stored on disk", instanceID);
        return;
    }
    // Data stored for another class is not read into this object.
    SerializedFile* file = GetStream(stored.serializedFileIndex);
    const SInt32 localID = stored.localIdentifierInFile;
    if (file == nullptr || !file->IsAvailable(localID) || file->GetClassID(localID) != object.GetClassID())
    {
        ErrorStringWithInstanceID("Trying to reload asset but can't find object on disk", instanceID);
        return;
    }
    Object* target = &object;
    ReadStoredObject(stored.serializedFileIndex, *file, localID, instanceID, kCreateObjectDefault, target);
    // Woken only if the table still holds this very object after the read, which AwakeSingleObject
    // requires.
    if (Object::LookupInstanceIDNoLock(instanceID) == &object)
        AwakeSingleObject(object, kAfterLoadFromFile);
}

// The record and its index stay, because stored object identifiers refer to streams by index.
// GetStream can open the file again later and refills both maps.
void PersistentManager::CloseStream(int index)
{
    m_Streams[index].file.reset();
    m_GlobalToLocal[index].Clear();
    m_LocalToGlobal[index].Clear();
}

void PersistentManager::UnloadStream(const std::string& path)
{
    Mutex::AutoLock lock(m_LoadMutex);
    const int index = InsertPathName(path, false);
    if (index == -1 || m_Streams[index].file == nullptr)
        return;
    CloseStream(index);
    // Taken while the load mutex is held, the same order as when a memory stream is loaded.
    Mutex::AutoLock memoryLock(m_MemoryStreamMutex);
    m_MemoryStreamPaths.erase(path);
}

void PersistentManager::UnloadUnusedStreams()
{
    Mutex::AutoLock lock(m_LoadMutex);
    int closed = 0;
    int kept = 0;
    for (size_t index = 0; index < m_Streams.size(); index++)
    {
        const SerializedFile* file = m_Streams[index].file.get();
        if (file == nullptr)
            continue;
        // GetStream could not bring these back, as it opens only what the stream's path resolves
        // to on disk.
        if (file->IsInMemory() || file->IsKeptResident())
            kept++;
        else
        {
            CloseStream(static_cast<int>(index));
            closed++;
        }
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized "
                  "files: %d)\n",
                  closed, kept, 0);
}

// Joins the objects the file can load with those already loaded from the stream; the set drops IDs
// found both ways. Asking also allocates instance IDs for objects that had none.
void PersistentManager::GetInstanceIDsAtPath(const std::string& path, std::set<SInt32>& instanceIDs)
{
    Mutex::AutoLock lock(m_LoadMutex);
    const int index = InsertPathName(path, true);
    if (SerializedFile* file = GetStream(index))
    {
        std::vector<SInt32> localIDs;
        file->GetLoadableObjects(localIDs);
        for (SInt32 localID : localIDs)
        {
            if (const SInt32 instanceID = m_Remapper->AllocateInstanceID({index, localID}))
                instanceIDs.insert(instanceID);
        }
    }
    // Runs even when the file cannot be opened, so objects loaded earlier are still found. It
    // locks m_LoadMutex a second time, so this relies on a mutex that its owner may lock again.
    GetLoadedInstanceIDsOfStream(path, instanceIDs);
}

// Builds the full set to count it, so it too may open the file and allocate IDs.
int PersistentManager::CountInstanceIDsAtPath(const std::string& path)
{
    std::set<SInt32> instanceIDs;
    GetInstanceIDsAtPath(path, instanceIDs);
    return static_cast<int>(instanceIDs.size());
}

void PersistentManager::MakeObjectTransient(int instanceID, int mode)
{
    // A live object that is already non-persistent is left alone, before any lock is taken.
    Object* live = Object::LookupInstanceIDNoLock(instanceID);
    if (live != nullptr && !live->IsPersistent())
        return;
    Mutex::AutoLock lock(m_LoadMutex);
    SerializedObjectIdentifier stored;
    // Modes 1 and 2 also mark the object as destroyed in its file. This has to come before
    // RemoveInstanceID, which drops the mapping the search needs.
    if ((mode == 1 || mode == 2) && m_Remapper->FindStoredObject(instanceID, stored))
    {
        if (SerializedFile* file = GetStream(stored.serializedFileIndex))
            file->MarkObjectDestroyed(stored.localIdentifierInFile);
    }
    // Done in every mode: without the mapping, the ID no longer leads to the stored data, so
    // asking for it does not load the object again.
    m_Remapper->RemoveInstanceID(instanceID);
    if (live != nullptr)
        live->SetIsPersistent(false);
}
