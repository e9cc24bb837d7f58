#pragma once
// The one place that knows which serialized file every stored object lives
// in. It keeps a stream per file the player ever named, opens a stream's
// SerializedFile when it is first needed, hands out the instance IDs of
// stored objects and converts the file references of the data being read or
// written to and from instance IDs. It is the object model's persistent
// manager: PPtr dereferences of stored objects end here.
//
// Streams are numbered densely from 0 and kept for the manager's life.
// Only files in the data folder, in folders allowed with AllowStreamFolder,
// or named by the path remap table are opened from disk: paths that come
// from file data never reach another file of the machine.
//
// Objects load on the main thread when first dereferenced, or ahead on the
// loading thread: read there and given their thread-side wake-up, they stay
// out of the instance-ID table until the main thread integrates them (enters
// them and runs their after-load hooks). Locks, always taken in this order:
// the load mutex (every read, the streams and the IDs), the integration
// mutex (the objects waiting for integration), the global object lock.

#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Serialize/Persistent/Remapper.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/SerializedReference.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Timing.h"

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The virtual path that engine start-up maps to the built-in resources file.
constexpr const char* kBuiltinResourcesPath = "library/mivra default resources";

// A sorted map between small integers: file IDs of one stream and stream
// indices.
class FileIDMap
{
public:
    bool Find(SInt32 key, SInt32& value) const;
    void Set(SInt32 key, SInt32 value);
    void Clear() { m_Entries.clear(); }

private:
    std::vector<std::pair<SInt32, SInt32>> m_Entries;
};

class PersistentManager : public PersistentManagerInterface
{
public:
    // Blocks each stream opened from disk may keep cached.
    explicit PersistentManager(int maxCachedBlocks);
    // Closes every stream; the objects read from them stay alive.
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // Stream naming, by the subclass. -1: no such stream (and create false).
    virtual int InsertPathNameByString(const FileIdentifier& reference, bool create) = 0;
    virtual int InsertPathName(const std::string& path, bool create) = 0;
    virtual std::string StreamIndexToPathName(int index) const = 0;
    // A referenced-file entry naming the stream's path; the rest is empty.
    virtual FileIdentifier StreamIndexToReference(int index) const = 0;

    // The load mutex, for callers that combine several calls.
    void Lock() { m_LoadMutex.Lock(); }
    void Unlock() { m_LoadMutex.Unlock(); }

    // Start-up only. An empty real path removes the mapping; the first
    // mapping of a virtual path (in any letter case) stays until removed.
    void SetPathRemap(const std::string& virtualPath, const std::string& realPath);
    // The remapped path, else the path made absolute against the data folder.
    std::string RemapToAbsolutePath(const std::string& path) const;
    // Start-up only: streams may be opened from files below this folder too
    // (the download cache).
    void AllowStreamFolder(const std::string& folder);

    // The stream's file, opened from disk on first use; null while the file
    // is missing, refused or unreadable. The caller holds the lock.
    SerializedFile* GetStream(int index);
    // Creates the stream. The caller holds the lock.
    SerializedFile* GetSerializedFile(const std::string& path);
    // Creates no stream; the caller holds the lock.
    bool IsStreamLoaded(const std::string& path);
    // A stream from memory blocks (downloads); the stream must not be open.
    bool LoadStreamFromMemory(const std::string& path, UInt8* const* blocks, SInt64 length, SInt64 start);
    // A stream from a file whose path the caller vouches for (the cache);
    // it stays open when unused streams are closed.
    bool LoadExternalStream(const std::string& path, const std::string& realPath);
    bool IsMemoryStreamPath(const std::string& path);
    // -1 when the file is missing or the object is not available in it.
    int GetClassIDInStream(const std::string& path, SInt32 localID);
    SInt32 PathAndLocalIDToInstanceID(const std::string& path, SInt32 localID);
    // Empty when the ID belongs to no stream.
    std::string InstanceIDToPathName(SInt32 instanceID);
    bool RemoveStreamFromRemapper(const std::string& path);
    void GetLoadedInstanceIDsOfStream(const std::string& path, std::set<SInt32>& instanceIDs);
    // Once the global managers are loaded: stored objects named afterwards
    // get IDs above 10000, run-time objects below -10000.
    void ClampInstanceIDCounters();
    SInt32 GetHighestInstanceID() const { return m_Remapper->GetHighestID(); }

    // The stream whose data is being read or written: file ID 0 names it.
    // Every object read pushes its stream, with its local ID, and pops it
    // afterwards.
    void PushActiveStream(int index, SInt32 localID = 0);
    void PopActiveStream();
    // Conversions of the references of the active stream's data; they take
    // no lock, running inside a locked read or write.
    SInt32 LocalFileRefToInstanceID(SerializedFileReference reference);
    SerializedFileReference InstanceIDToLocalFileRef(SInt32 instanceID);

    // The object model's seam. Main thread: integrates the object when it
    // waits for integration, else reads the stored object and wakes it;
    // returns it.
    Object* ReadAndActivateObject(int instanceID) override;
    // Loading thread: the object read for the ID, left for integration;
    // read once per batch.
    Object* ReadObjectThreaded(int instanceID) override;
    // Whether the object waits for integration, or a stored, creatable
    // object stands behind the ID.
    bool CanProduceObject(int instanceID) override;
    void MakeObjectTransient(int instanceID, int mode) override;

    // Loading thread: reads the objects that are neither live nor waiting.
    void LoadObjectsThreaded(const std::vector<SInt32>& instanceIDs);
    // Loading thread: reads the given objects of the file (null: every
    // loadable one) that are neither live nor waiting, and fills
    // `instanceIDs` (when given) with their IDs, 0 for those skipped. A
    // non-persistent load gives the objects a fresh preallocated ID range and
    // leaves them not persistent. 1, with nothing read, when the stream has
    // no file or its IDs do not fit; else 0. Objects are made through the
    // allocator when one is given.
    int LoadFileCompletelyThreaded(const std::string& path, const std::vector<SInt32>* localIDs,
                                   std::vector<SInt32>* instanceIDs, bool nonPersistent,
                                   BaseAllocator* allocator);
    // Loading thread, after a batch: returns once the main thread has
    // integrated and woken every waiting object.
    void WaitForThreadedIntegration();
    // The signal WaitForThreadedIntegration gives as it starts waiting, so
    // that a main thread asleep until there is work integrates at once;
    // null for none. It must outlive every wait that may give it.
    static void SetIntegrationRequestSignal(Semaphore* signal);
    // Removes the signal when it is the one set.
    static void RemoveIntegrationRequestSignal(Semaphore* signal);
    bool HasThreadedObjectsToIntegrate();
    // Main thread, every frame: integrates waiting objects in reading order
    // while the loading thread waits, until the time limit has passed
    // (checked after each object, so at least one); never blocks.
    void IntegrateThreadedObjects(float seconds);
    // The clock of that time limit; null sets the monotonic clock again.
    using IntegrationClock = AbsoluteTime (*)();
    static void SetIntegrationClock(IntegrationClock clock);
    // Main thread, when no batch runs: integrates every waiting object and
    // wakes them in the awake queue's order.
    void IntegrateAllThreadedObjects();

    // Main thread: reads the object's stored data again and wakes it.
    void ReloadFromDisk(Object& object) override;
    // Closes the stream; its objects keep their IDs, and the file is opened
    // again from disk when next needed.
    void UnloadStream(const std::string& path);
    // Closes every stream opened from disk.
    void UnloadUnusedStreams();
    // The IDs of the file's loadable objects and of its live objects.
    void GetInstanceIDsAtPath(const std::string& path, std::set<SInt32>& instanceIDs);
    int CountInstanceIDsAtPath(const std::string& path);

protected:
    // For the subclass: a new stream index gets its record and file maps.
    void AddStreamRecord();

private:
    struct StreamRecord
    {
        std::unique_ptr<SerializedFile> file;
        // Refusing a path is reported once per stream.
        bool refusalReported = false;
        // The first object read that refers into the stream from another,
        // named once when the stream's file is missing.
        int referrerStream = -1;
        SInt32 referrerLocalID = 0;
        bool missingReported = false;
        // The size and change time of the file last refused for its content:
        // it is not read, nor reported, again until one of them changes.
        SInt64 refusedSize = -1;
        SInt64 refusedChangeNanoseconds = 0;
    };

    // One object read on the loading thread, in reading order.
    struct ThreadedAwakeEntry
    {
        // 0 once taken for integration.
        SInt32 instanceID = 0;
        // Null until read, and when the read failed.
        Object* object = nullptr;
        // Read and given its thread-side wake-up. The reader sets it without
        // the integration mutex, after writing the object; nothing else of an
        // entry not completed yet is read by other threads.
        bool threadAwakeCompleted = false;

        bool IsCompleted() const
        {
            return std::atomic_ref<bool>(const_cast<bool&>(threadAwakeCompleted))
                .load(std::memory_order_acquire);
        }
        void MarkCompleted()
        {
            std::atomic_ref<bool>(threadAwakeCompleted).store(true, std::memory_order_release);
        }
    };

    // The real path the remap table gives; null when it has none.
    const std::string* FindRemappedPath(const std::string& path) const;
    // Whether the stream's path may be opened from disk, and where.
    bool ResolveStreamPath(int index, std::string& realPath);
    // A stream whose file is missing is only ever read as nothing: the
    // first object that referred into it is named with the file.
    void NoteReferrer(int index);
    void ReportMissingReferencedFile(int index);
    void AddStreamExternals(int index);
    void ReadStoredObject(int index, SerializedFile& file, SInt32 localID, SInt32 instanceID,
                          ObjectCreationMode mode, Object*& object);
    // The stream that stores the object, opened when needed, and where in
    // it; null when none does.
    SerializedFile* FindStoredObjectStream(SInt32 instanceID, SerializedObjectIdentifier& stored);
    void AddMemoryStreamPath(const std::string& path);
    void CloseStream(int index);

    // The load mutex is held for these.
    Object* ReadObjectForIntegration(SInt32 instanceID, SerializedObjectIdentifier stored,
                                     SerializedFile& file);
    Object* ActivateThreadedObject(SInt32 instanceID);
    void ZeroLoadedOrQueuedIDs(std::vector<SInt32>& instanceIDs);
    // Waiting for integration, or read on demand during the batch.
    bool IsReadInThisBatch(SInt32 instanceID);
    void EndThreadedBatch();
    // The entry that waits for integration under the ID; null when none.
    ThreadedAwakeEntry* FindThreadedEntry(SInt32 instanceID);
    // The integration mutex is held for these.
    Object* TakeThreadedEntry(ThreadedAwakeEntry& entry);
    // The first entry still waiting; null when none.
    ThreadedAwakeEntry* FirstThreadedEntry();
    // Enters the object taken from its entry into the instance-ID table,
    // releases the integration mutex and wakes the object.
    void IntegrateTakenObject(Object& object);

    std::vector<StreamRecord> m_Streams;
    std::vector<FileIDMap> m_GlobalToLocal;
    std::vector<FileIDMap> m_LocalToGlobal;
    std::unique_ptr<Remapper> m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemap;
    std::vector<std::string> m_AllowedFolders;
    int m_MaxCachedBlocks;
    std::deque<int> m_ActiveStreams;
    // The local ID of the object each active stream is reading.
    std::deque<SInt32> m_ActiveLocalIDs;
    std::set<std::string> m_MemoryStreamPaths;
    Mutex m_LoadMutex;
    Mutex m_MemoryStreamMutex;

    Mutex m_IntegrationMutex;
    // Taken entries stay in place until every entry is taken: a reader
    // keeps the index of the entry it fills.
    std::vector<ThreadedAwakeEntry> m_ThreadedAwake;
    // Entries before this one are taken.
    size_t m_ThreadedAwakeFront = 0;
    size_t m_ThreadedAwakeWaiting = 0;
    // Stored objects' IDs rise in steps of 2 and are mostly read in that
    // order: neighbouring IDs get neighbouring buckets.
    struct StoredInstanceIDHash
    {
        size_t operator()(SInt32 instanceID) const { return static_cast<UInt32>(instanceID) >> 1; }
    };
    // The latest entry of each ID.
    google::dense_hash_map<SInt32, size_t, StoredInstanceIDHash> m_ThreadedAwakeByID;
    // Read by ReadObjectThreaded during the present batch; changed only
    // under the load mutex.
    std::set<SInt32> m_LoadedOnDemand;
    // While the loading thread waits for integration.
    std::atomic<bool> m_AllowIntegration{false};
    // Taken from the list but not woken yet.
    std::atomic<int> m_ObjectsBeingWoken{0};
    // Wakes the loading thread's wait for integration.
    Semaphore m_IntegrationProgressed{1};
};

// The manager, or null before it is made and after it is gone.
PersistentManager* GetPersistentManager();
