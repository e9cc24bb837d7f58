#pragma once
// One stored set of engine objects: a level, a shared asset file, the
// built-in resources or such a file held in memory. It reads the header and
// the metadata (the stored layout of each class, the object table and the
// files that references point into) and reads single objects on request.
// The persistent manager owns every SerializedFile and is its only user;
// nothing here takes a lock.
//
// Layout: a 12-byte big-endian header (metadata size, file size, format
// version), the objects' data, then the metadata up to the end of the file.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Serialize/TypeTree.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class BaseAllocator;

// Options of a file, given when it is opened.
enum SerializedFileOptions : UInt32
{
    // Always set; passed on to the transfer flags.
    kSerializedFileAlwaysSet = 0x100,
    // The byte order assumed before the metadata says otherwise.
    kSerializedFileBigEndian = 0x200,
    // The built-in resources file: accepted without type trees from any
    // engine version, and every object read from it gets all hide flags.
    kSerializedFileBuiltinResources = 0x1000000,
    // Passed on to the transfer flags.
    kSerializedFileHighOption = 0x8000000,
};

constexpr SInt32 kSerializedFileHeaderSize = 12;
constexpr SInt32 kMinSerializedFileVersion = 2;
constexpr SInt32 kMaxSerializedFileVersion = 8;
// Files without type trees are read only when this version wrote them.
constexpr const char* kSerializedFileEngineVersion = "3.0.0f5";
// Target platforms (format version 8) that this player reads.
constexpr SInt32 kMinTargetPlatform = 1;
constexpr SInt32 kMaxTargetPlatform = 7;

// One entry of the file's table of referenced files; a reference's file ID n
// names the n-th entry.
struct FileIdentifier
{
    std::string pathName;
    SInt32 type = 0;
    UInt32 guid[4] = {};
    // Kept, never interpreted.
    std::string secondPath;
};

struct ObjectInfo
{
    SInt32 localID = 0;
    SInt32 byteStart = 0;
    SInt32 byteSize = 0;
    // The class ID under which the object's stored type tree is filed.
    SInt32 typeID = 0;
    SInt16 classID = 0;
    UInt16 destroyed = 0;
};

class SerializedFile
{
public:
    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Each reads the header and metadata; false, with a report, for a file
    // that cannot be read. A file is initialised once.
    bool InitializeRead(const std::string& path, SInt32 blockSize, int maxCachedBlocks, UInt32 options);
    // The buffer (or the blocks) stay the caller's and must outlive the file.
    bool InitializeMemory(const void* buffer, SInt64 length, UInt32 options);
    // The file starts at `start` within the list of blocks; the blocks are
    // the memory block provider's size each.
    bool InitializeMemoryBlocks(UInt8* const* blocks, SInt64 length, SInt64 start, UInt32 options);

    // Reads one object. Without an object (null on entry) it is created by
    // class ID under the instance ID in the given mode and handed back. Does
    // nothing, and writes no out value, for a local ID that is absent or
    // destroyed. `storedTree` receives the stored type tree (null when the
    // file stores none), `readTolerantly` whether the tolerant reader read
    // the object's own layout; both may be null.
    void ReadObject(SInt32 localID, SInt32 instanceID, ObjectCreationMode mode, const TypeTree** storedTree,
                    bool* readTolerantly, Object*& object);
    // The object ReadObject would create, not read yet; null for a local ID
    // that is absent or destroyed, and with a report for a class that
    // cannot be made.
    Object* CreateObject(SInt32 localID, SInt32 instanceID, ObjectCreationMode mode);

    // Present and not destroyed.
    bool IsAvailable(SInt32 localID) const;
    // -1 for a local ID the table does not hold.
    int GetClassID(SInt32 localID) const;
    // False when the table had no entry; a destroyed entry is inserted then.
    bool MarkObjectDestroyed(SInt32 localID);
    // 0 for an empty table.
    SInt32 GetHighestLocalID() const;
    // Local IDs of every entry not destroyed whose class can be created, in
    // ascending order.
    void GetLoadableObjects(std::vector<SInt32>& localIDs) const;
    // The first live entry whose class cannot be made, once for the file:
    // loading the file completely passes over such entries.
    void ReportUnproducibleObjectsOnce();

    void AddExternal(const FileIdentifier& external) { m_Externals.push_back(external); }
    const std::vector<FileIdentifier>& GetExternals() const { return m_Externals; }

    SInt32 GetFormatVersion() const { return m_FormatVersion; }
    bool IsBigEndian() const { return m_BigEndian; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    const std::string& GetUserString() const { return m_UserString; }
    SInt32 GetTargetPlatform() const { return m_TargetPlatform; }
    UInt32 GetOptions() const { return m_Options; }
    bool StoresTypeTrees() const { return m_StoresTypeTrees; }
    // Null for a class the file stores no tree for.
    const TypeTree* GetStoredTypeTree(SInt32 typeID) const;
    const std::vector<ObjectInfo>& GetObjects() const { return m_Objects; }
    bool IsInMemory() const { return m_InMemory; }
    // Kept open when unused files are unloaded.
    bool IsKeptResident() const { return m_KeptResident; }
    void SetKeptResident(bool keep) { m_KeptResident = keep; }
    // An object was marked destroyed.
    bool HasChanged() const { return m_Changed; }
    // Some class's current layout differed from its stored one.
    bool HasLayoutMismatch() const { return m_LayoutMismatchSeen; }
    // Where game objects and components read from this file are made; null
    // is the default allocator.
    void SetObjectAllocator(BaseAllocator* allocator) { m_ObjectAllocator = allocator; }

private:
    struct TypeRecord
    {
        std::unique_ptr<TypeTree> stored;
        std::unique_ptr<TypeTree> generated;
        bool sameLayout = false;
    };

    bool Initialize(std::unique_ptr<CacheBase> cache, SInt64 start, bool inMemory, UInt32 options);
    bool ReadHeader();
    bool ReadMetadata(const std::vector<UInt8>& metadata);
    // Reports why the file cannot be read; returns false.
    bool Refuse(const std::string& reason) const;
    const ObjectInfo* FindObject(SInt32 localID) const;
    Object* CreateObject(const ObjectInfo& info, SInt32 instanceID, ObjectCreationMode mode);
    void GenerateTypeTree(TypeRecord& record, Object& object);
    TransferInstructionFlags GetTransferFlags() const;
    void ReadExactly(Object& object, SInt64 position, SInt32 byteSize);
    void ReadTolerantly(Object& object, const TypeTree& storedTree, SInt64 position, SInt32 byteSize);

    SInt32 m_FormatVersion = kMaxSerializedFileVersion;
    SInt64 m_DataSize = kSerializedFileHeaderSize;
    SInt64 m_Start = 0;
    std::string m_EngineVersion = kSerializedFileEngineVersion;
    std::string m_UserString;
    std::map<SInt32, TypeRecord> m_Types;
    std::vector<ObjectInfo> m_Objects;
    bool m_BigEndian = false;
    bool m_StoresTypeTrees = false;
    bool m_Changed = false;
    bool m_LayoutMismatchSeen = false;
    bool m_UnproducibleObjectsReported = false;
    bool m_InMemory = false;
    bool m_KeptResident = false;
    UInt32 m_Options = 0;
    SInt32 m_TargetPlatform = kNoTargetPlatform;
    std::vector<FileIdentifier> m_Externals;
    std::unique_ptr<CacheBase> m_Cache;
    BaseAllocator* m_ObjectAllocator = nullptr;
};
