#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/BasicTypeConverters.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <sys/stat.h>

namespace
{
// Where the manager's own reports say they come from.
constexpr const char* kManagerReportFile = "Runtime/Serialize/PersistentManager";
constexpr SInt32 kStreamBlockSize = 16384;
// After-load mode of an object read on the main thread.
constexpr int kAfterLoadFromFile = 1;
constexpr SInt32 kLowestInstanceIDAfterManagers = 10000;

PersistentManager* g_PersistentManager = nullptr;

SInt32 SerializedRefToInstanceID(SerializedFileReference reference)
{
    return g_PersistentManager != nullptr ? g_PersistentManager->LocalFileRefToInstanceID(reference) : 0;
}

SerializedFileReference InstanceIDToSerializedRef(SInt32 instanceID)
{
    return g_PersistentManager != nullptr ? g_PersistentManager->InstanceIDToLocalFileRef(instanceID)
                                          : SerializedFileReference();
}

bool RemapKeyLess(const std::pair<std::string, std::string>& entry, const std::string& key)
{
    return CompareStringsNoCase(entry.first.c_str(), key.c_str()) < 0;
}

bool HasParentComponent(const std::string& path)
{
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
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0)
        return false;
    return folder == "/" || (path.size() > folder.size() && path[folder.size()] == '/');
}

// Repairs come first: the after-load hook may rely on consistent links.
void AwakeSingleObject(Object& object, int mode)
{
    object.CheckConsistency();
    object.OnAfterLoad(mode);
    object.ClearDirty();
}
} // namespace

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
    // The conversion tables are the process's, filled before any file opens.
    static const bool conversionsReady = (InitSafeBinaryReadConversions(), true);
    (void)conversionsReady;
    g_PersistentManager = this;
    SetPersistentManagerInterface(this);
    SetSerializedReferenceFunctions(&InstanceIDToSerializedRef, &SerializedRefToInstanceID);
}

PersistentManager::~PersistentManager()
{
    m_LoadMutex.Lock();
    m_Streams.clear();
    m_Remapper.reset();
    if (g_PersistentManager == this)
    {
        g_PersistentManager = nullptr;
        SetPersistentManagerInterface(nullptr);
        SetSerializedReferenceFunctions(nullptr, nullptr);
    }
    m_LoadMutex.Unlock();
}

void PersistentManager::AddStreamRecord()
{
    m_Streams.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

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
    if (const std::string* remapped = FindRemappedPath(path))
    {
        realPath = *remapped;
        return true;
    }

    // Stream paths come from the data of other files, which may have been
    // downloaded: they name files of the data folder, nothing else.
    bool allowed = path.find('\0') == std::string::npos && !HasParentComponent(path);
    if (allowed && IsAbsolutePath(path))
    {
        allowed = IsBelowFolder(path, GetBaseDirectory());
        for (const std::string& folder : m_AllowedFolders)
            allowed = allowed || IsBelowFolder(path, folder);
    }
    if (!allowed)
    {
        if (!m_Streams[index].refusalReported)
            ErrorString("The serialized file path '" + path +
                        "' lies outside the data folder; the file is not opened.");
        m_Streams[index].refusalReported = true;
        return false;
    }
    realPath = MakeAbsolutePath(path);
    return true;
}

SerializedFile* PersistentManager::GetStream(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Streams.size()))
        return nullptr;
    if (m_Streams[index].file != nullptr)
        return m_Streams[index].file.get();

    std::string realPath;
    if (!ResolveStreamPath(index, realPath))
        return nullptr;
    // A missing file leaves the stream closed without a word; a FIFO or a
    // device would block the reader.
    struct stat status;
    if (stat(realPath.c_str(), &status) != 0)
        return nullptr;
    if (!S_ISREG(status.st_mode))
    {
        if (!m_Streams[index].refusalReported)
            ErrorString("The serialized file '" + realPath + "' is not a regular file; it is not opened.");
        m_Streams[index].refusalReported = true;
        return nullptr;
    }

    const bool builtinResources =
        CompareStringsNoCase(StreamIndexToPathName(index).c_str(), kBuiltinResourcesPath) == 0;
    const UInt32 options = builtinResources ? static_cast<UInt32>(kSerializedFileBuiltinResources) : 0;
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeRead(realPath, kStreamBlockSize, m_MaxCachedBlocks, options))
        return nullptr;
    SerializedFile* opened = file.get();
    m_Streams[index].file = std::move(file);
    AddStreamExternals(index);
    return opened;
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
        const SInt32 fileID = static_cast<SInt32>(i + 1);
        m_GlobalToLocal[index].Set(stream, fileID);
        m_LocalToGlobal[index].Set(fileID, stream);
    }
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
    if (stat(realPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeRead(realPath, kStreamBlockSize, m_MaxCachedBlocks, kSerializedFileAlwaysSet))
    {
        m_Streams[index].file.reset();
        return false;
    }
    file->SetKeptResident(true);
    // The file already open, if any, gives way to the new one.
    m_Streams[index].file = std::move(file);
    AddStreamExternals(index);
    AddMemoryStreamPath(path);
    return true;
}

bool PersistentManager::IsMemoryStreamPath(const std::string& path)
{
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

void PersistentManager::PushActiveStream(int index)
{
    m_ActiveStreams.push_back(index);
}

void PersistentManager::PopActiveStream()
{
    m_ActiveStreams.pop_back();
}

SInt32 PersistentManager::LocalFileRefToInstanceID(SerializedFileReference reference)
{
    if (reference.pathID == 0 || m_ActiveStreams.empty())
        return 0;
    SInt32 stream = m_ActiveStreams.back();
    if (reference.fileID != 0 && !m_LocalToGlobal[stream].Find(reference.fileID, stream))
        return 0;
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
    file->AddExternal(StreamIndexToReference(stored.serializedFileIndex));
    reference.fileID = static_cast<SInt32>(file->GetExternals().size());
    m_GlobalToLocal[stream].Set(stored.serializedFileIndex, reference.fileID);
    m_LocalToGlobal[stream].Set(reference.fileID, stored.serializedFileIndex);
    return reference;
}

void PersistentManager::ReadStoredObject(int index, SerializedFile& file, SInt32 localID, SInt32 instanceID,
                                         ObjectCreationMode mode, Object*& object)
{
    PushActiveStream(index);
    file.ReadObject(localID, instanceID, mode, nullptr, nullptr, object);
    PopActiveStream();
}

Object* PersistentManager::ReadAndActivateObject(int instanceID)
{
    Mutex::AutoLock lock(m_LoadMutex);
    // Another caller may have read it while this one waited for the lock.
    if (Object* loaded = Object::LookupInstanceIDNoLock(instanceID))
        return loaded;
    SerializedObjectIdentifier stored;
    if (!m_Remapper->FindStoredObject(instanceID, stored))
        return nullptr;
    SerializedFile* file = GetStream(stored.serializedFileIndex);
    if (file == nullptr)
        return nullptr;
    Object* object = nullptr;
    ReadStoredObject(stored.serializedFileIndex, *file, stored.localIdentifierInFile, instanceID,
                     kCreateObjectDefault, object);
    if (object != nullptr)
        AwakeSingleObject(*object, kAfterLoadFromFile);
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int)
{
    return nullptr;
}

bool PersistentManager::CanProduceObject(int instanceID)
{
    Mutex::AutoLock lock(m_LoadMutex);
    SerializedObjectIdentifier stored;
    if (!m_Remapper->FindStoredObject(instanceID, stored))
        return false;
    SerializedFile* file = GetStream(stored.serializedFileIndex);
    if (file == nullptr || !file->IsAvailable(stored.localIdentifierInFile))
        return false;
    const ClassRecord* record = Object::FindClassRecord(file->GetClassID(stored.localIdentifierInFile));
    return record != nullptr && !record->isAbstract;
}

void PersistentManager::MakeObjectTransient(int instanceID, int mode)
{
    Object* live = Object::LookupInstanceIDNoLock(instanceID);
    if (live != nullptr && !live->IsPersistent())
        return;
    Mutex::AutoLock lock(m_LoadMutex);
    SerializedObjectIdentifier stored;
    if ((mode == 1 || mode == 2) && m_Remapper->FindStoredObject(instanceID, stored))
    {
        if (SerializedFile* file = GetStream(stored.serializedFileIndex))
            file->MarkObjectDestroyed(stored.localIdentifierInFile);
    }
    m_Remapper->RemoveInstanceID(instanceID);
    if (live != nullptr)
        live->SetIsPersistent(false);
}
