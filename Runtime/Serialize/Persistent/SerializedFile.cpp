/*
 * Opens a serialized file from disk, from one memory buffer or from memory blocks, and fills
 * objects from its data. The openers differ in the cache they make; all then go through
 * Initialize, ReadHeader and ReadMetadata, which stop at the first fault they meet. A successful
 * open leaves an object table sorted by local ID, the stored type trees by type ID and the list of
 * referenced files, and the later lookups and reads rely on the checks made then. ReadObject finds
 * the table entry, creates the object if needed, and compares the stored type tree with one
 * generated from the object to choose between the exact and the tolerant reader.
 */
#include "Runtime/Serialize/Persistent/SerializedFile.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
// The options a generated type tree is built with.
const TransferInstructionFlags kTypeTreeGenerationOption = 0x2000;
// All four hide flags.
const int kAllHideFlags = 0xF;
// The fewest metadata bytes one stored type can take: its class ID, two
// empty names and the four numbers that every file version stores.
const SInt64 kMinStoredTypeSize = 4 + 2 + 16;

// Reads numbers and zero-terminated strings from the copied metadata; every
// read fails rather than pass the end.
class MetadataReader
{
public:
    // Keeps only pointers into the bytes, so the vector must outlive the reader and must not be
    // resized meanwhile.
    MetadataReader(const std::vector<UInt8>& bytes, bool swapped)
        : m_At(bytes.data()), m_End(bytes.data() + bytes.size()), m_Swapped(swapped)
    {
    }

    template <class T> bool Read(T& value)
    {
        // A failed read leaves both the value and the position as they were.
        if (Remaining() < static_cast<SInt64>(sizeof(T)))
            return false;
        // Numbers may follow strings of any length and so lie at any address; copying the bytes
        // avoids an unaligned access.
        std::memcpy(&value, m_At, sizeof(T));
        if (m_Swapped)
            SwapEndianBytes(value);
        m_At += sizeof(T);
        return true;
    }

    bool ReadString(std::string& text)
    {
        // The end is tested first because memchr may not be given a null pointer, even for no
        // bytes. Text without a terminating zero before the end counts as truncated.
        const void* zero = m_At != m_End ? std::memchr(m_At, 0, static_cast<size_t>(m_End - m_At)) : nullptr;
        if (zero == nullptr)
            return false;
        const UInt8* stop = static_cast<const UInt8*>(zero);
        text.assign(reinterpret_cast<const char*>(m_At), static_cast<size_t>(stop - m_At));
        m_At = stop + 1;
        return true;
    }

    // A count read from the data, refused when that many entries of at least
    // `minimumSize` bytes cannot fit in what is left.
    bool ReadCount(SInt32& count, SInt64 minimumSize)
    {
        // The product is taken in 64 bits, so a large count cannot wrap past the test. With
        // 22-byte entries and 100 bytes left, a count of 4 passes (88) and 5 fails (110). Callers
        // can therefore reserve memory by the count without exceeding what the metadata could
        // hold.
        return Read(count) && count >= 0 && static_cast<SInt64>(count) * minimumSize <= Remaining();
    }

    SInt64 Remaining() const { return m_End - m_At; }
    // The position itself, by reference: ReadTypeTree moves it past the tree, and the next Read
    // continues from there.
    const UInt8*& Iterator() { return m_At; }
    const UInt8* End() const { return m_End; }
    bool IsSwapped() const { return m_Swapped; }

private:
    const UInt8* m_At;
    const UInt8* m_End;
    bool m_Swapped;
};

// Header numbers are big-endian whatever the byte order mark of the metadata says. Each byte is
// widened before its shift, as a promoted signed int could overflow at 24 bits. The bytes 0, 0, 1,
// 2 give 258.
UInt32 ReadBigEndianUInt32(const UInt8* bytes)
{
    return (static_cast<UInt32>(bytes[0]) << 24) | (static_cast<UInt32>(bytes[1]) << 16) |
           (static_cast<UInt32>(bytes[2]) << 8) | static_cast<UInt32>(bytes[3]);
}

// The local ID of an object table entry: 4 bytes, or 8 of which the low 32
// bits count.
bool ReadLocalID(MetadataReader& reader, bool longIDs, SInt32& localID)
{
    if (!longIDs)
        return reader.Read(localID);
    UInt64 wide;
    if (!reader.Read(wide))
        return false;
    // The upper half is dropped without a report: 0x100000005 becomes 5. The order check in
    // ReadMetadata sees the shortened value, so two wide IDs that become equal are refused there.
    localID = static_cast<SInt32>(static_cast<UInt32>(wide));
    return true;
}

// The order of the reads is the stored order: the second path, the GUID, the type, then the path
// name. Fields that an older version lacks keep their defaults.
bool ReadExternal(MetadataReader& reader, SInt32 version, FileIdentifier& external)
{
    if (version >= 6 && !reader.ReadString(external.secondPath))
        return false;
    if (version >= 5)
    {
        for (UInt32& word : external.guid)
        {
            if (!reader.Read(word))
                return false;
        }
        if (!reader.Read(external.type))
            return false;
    }
    return reader.ReadString(external.pathName);
}

// The size of an entry whose strings are empty, each still taking its terminating zero: 22 bytes
// from version 6, 21 for version 5, 1 before that. It has to follow ReadExternal, since too large
// a minimum would refuse valid files.
SInt64 MinimumExternalSize(SInt32 version)
{
    if (version >= 6)
        return 1 + 16 + 4 + 1;
    if (version >= 5)
        return 16 + 4 + 1;
    return 1;
}

// One body for both stream readers; the member function passed in decides which reader type is
// made. The result is the position at which reading stopped, which ReadExactly compares with the
// stored size.
template <class Reader>
SInt64 ReadWithStreamReader(CacheBase& cache, Object& object, void (Object::*read)(Reader&),
                            TransferInstructionFlags flags, SInt64 position, SInt32 byteSize)
{
    Reader reader;
    reader.SetFlags(flags);
    reader.GetCursor().InitRead(cache, position, byteSize);
    (object.*read)(reader);
    return reader.GetCursor().CompleteWriting();
}
} // namespace

SerializedFile::SerializedFile() = default;
SerializedFile::~SerializedFile() = default;

bool SerializedFile::InitializeRead(const std::string& path, SInt32 blockSize, int maxCachedBlocks,
                                    UInt32 options)
{
    return Initialize(std::make_unique<FileCacherRead>(path, blockSize, maxCachedBlocks), 0, false, options);
}

bool SerializedFile::InitializeMemory(const void* buffer, SInt64 length, UInt32 options)
{
    return Initialize(std::make_unique<MemoryCacherRead>(buffer, length), 0, true, options);
}

// The file may begin `start` bytes into the blocks. ReadHeader takes the start off the cache's
// length, and every later position has it added.
bool SerializedFile::InitializeMemoryBlocks(UInt8* const* blocks, SInt64 length, SInt64 start, UInt32 options)
{
    return Initialize(std::make_unique<MemoryCacherReadBlocks>(blocks, length), start, true, options);
}

bool SerializedFile::Initialize(std::unique_ptr<CacheBase> cache, SInt64 start, bool inMemory, UInt32 options)
{
    m_Cache = std::move(cache);
    m_Start = start;
    m_InMemory = inMemory;
    // Starting values for what the file may not tell: below version 8 it names no target platform,
    // so this one stays. The versions, the byte order and the data size are replaced as the header
    // and metadata are read.
    m_TargetPlatform = kNoTargetPlatform;
    m_FormatVersion = kMaxSerializedFileVersion;
    m_EngineVersion = kSerializedFileEngineVersion;
    m_BigEndian = (options & kSerializedFileBigEndian) != 0;
    m_Options = options | kSerializedFileAlwaysSet;
    m_DataSize = kSerializedFileHeaderSize;
    m_Changed = false;
    m_LayoutMismatchSeen = false;
    m_KeptResident = false;
    return ReadHeader();
}

// Always returns false, so that a check can report and fail in one statement. The reason is put in
// mid-sentence and needs no full stop.
bool SerializedFile::Refuse(const std::string& reason) const
{
    ErrorString("The serialized file '" + m_Cache->GetPathName() + "' cannot be read: " + reason + ".");
    return false;
}

bool SerializedFile::ReadHeader()
{
    const SInt64 available = m_Cache->GetFileLength() - m_Start;
    // A negative start would make the available length larger than the cache itself, so it is
    // refused here too.
    if (m_Start < 0 || available < kSerializedFileHeaderSize)
        return Refuse("it is shorter than a header");

    UInt8 header[kSerializedFileHeaderSize];
    ReadFromCache(*m_Cache, header, m_Start, sizeof(header));
    const UInt32 metadataSize = ReadBigEndianUInt32(header);
    const UInt32 fileSize = ReadBigEndianUInt32(header + 4);
    const UInt32 version = ReadBigEndianUInt32(header + 8);
    // The metadata is at the end of the file, so this is both the size of everything before it,
    // header included, and its offset from the start. A file of 1000 bytes with 200 of metadata
    // has its metadata at 800.
    m_DataSize = static_cast<SInt64>(fileSize) - static_cast<SInt64>(metadataSize);

    // ReadMetadata looks at the first byte without a test of its own, so empty metadata must stop
    // here.
    if (metadataSize == 0xFFFFFFFF || metadataSize == 0)
        return Refuse(FormatString("the metadata size %u is invalid", metadataSize));
    // The sizes must match exactly: a file cut short and one with extra bytes behind it are both
    // refused.
    if (static_cast<SInt64>(fileSize) != available)
        return Refuse(FormatString("the header gives %u bytes but the file holds %lld", fileSize,
                                   static_cast<long long>(available)));
    // The metadata lies after the header, never over it.
    if (m_DataSize < kSerializedFileHeaderSize || m_DataSize > static_cast<SInt64>(fileSize))
        return Refuse(FormatString("the metadata size %u does not fit the file", metadataSize));
    // Compared as unsigned, before the cast, so that a huge number cannot turn into a negative
    // version.
    if (version < static_cast<UInt32>(kMinSerializedFileVersion) ||
        version > static_cast<UInt32>(kMaxSerializedFileVersion))
        return Refuse(FormatString("the format version %u is not supported", version));
    m_FormatVersion = static_cast<SInt32>(version);

    // The checks above limit this allocation to bytes that the cache says it holds.
    std::vector<UInt8> metadata(metadataSize);
    ReadFromCache(*m_Cache, metadata.data(), m_Start + m_DataSize, metadata.size());
    return ReadMetadata(metadata);
}

// Reads the fields in stored order. Nothing gives their offsets, so a field read for the wrong
// version would shift all that follow. When it returns false, the members filled so far stay
// filled.
bool SerializedFile::ReadMetadata(const std::vector<UInt8>& metadata)
{
    // The first byte tells the order of every number after it.
    MetadataReader reader(metadata, metadata[0] == 1);
    UInt8 byteOrder = 0;
    // Cannot fail, as ReadHeader refuses empty metadata.
    reader.Read(byteOrder);
    if (byteOrder > 1)
        return Refuse(FormatString("the byte order mark %d is invalid", byteOrder));
    m_BigEndian = byteOrder == 1;
    const char* const kTruncated = "the metadata is truncated";

    // Removes the engine's own version set by Initialize: a file below version 7 stores none and
    // must not pass for one written by this engine version.
    m_EngineVersion.clear();
    if (m_FormatVersion >= 7 && !reader.ReadString(m_EngineVersion))
        return Refuse(kTruncated);

    if (m_FormatVersion >= 8)
    {
        if (!reader.Read(m_TargetPlatform))
            return Refuse(kTruncated);
        if (m_TargetPlatform < kMinTargetPlatform || m_TargetPlatform > kMaxTargetPlatform)
        {
            ErrorString(
                "The file can not be loaded because it was created for another build target that is not "
                "compatible with this platform.\nPlease make sure to build asset bundles using the "
                "build target platform that it is used by.");
            return false;
        }
    }

    SInt32 typeCount;
    if (!reader.ReadCount(typeCount, kMinStoredTypeSize))
        return Refuse("the type count is negative or does not fit in the metadata");
    m_StoresTypeTrees = typeCount > 0;
    // Without stored type trees there is nothing to compare layouts with, and objects are read
    // exactly as the present classes lay them out. The engine version must then be the same,
    // except for the built-in resources.
    if (!m_StoresTypeTrees && m_EngineVersion != kSerializedFileEngineVersion &&
        (m_Options & kSerializedFileBuiltinResources) == 0)
    {
        ErrorString(FormatString(
            "Invalid serialized file version. File: \"%s\". Expected version: %s. Actual "
            "version: %s.",
            m_Cache->GetPathName().c_str(), kSerializedFileEngineVersion, m_EngineVersion.c_str()));
        return false;
    }
    for (SInt32 i = 0; i < typeCount; i++)
    {
        SInt32 classID;
        if (!reader.Read(classID))
            return Refuse(kTruncated);
        auto tree = std::make_unique<TypeTree>();
        if (!ReadTypeTree(*tree, reader.Iterator(), reader.End(), m_FormatVersion, reader.IsSwapped()))
            return Refuse(FormatString("the stored type tree of class %d is malformed", classID));
        // A class ID that is listed twice keeps the later tree. Clearing the generated tree makes
        // the next read of that type compare the layouts anew.
        TypeRecord& record = m_Types[classID];
        record.stored = std::move(tree);
        record.generated.reset();
        record.sameLayout = false;
    }

    SInt32 longLocalIDs = 0;
    if (m_FormatVersion >= 7 && !reader.Read(longLocalIDs))
        return Refuse(kTruncated);
    const bool longIDs = longLocalIDs != 0;

    SInt32 objectCount;
    // 20 bytes with short local IDs, 24 with long ones. The sum must match the fields read in the
    // loop below.
    const SInt64 entrySize = (longIDs ? 8 : 4) + 4 + 4 + 4 + 2 + 2;
    if (!reader.ReadCount(objectCount, entrySize))
        return Refuse("the object count is negative or does not fit in the metadata");
    m_Objects.clear();
    m_Objects.reserve(static_cast<size_t>(objectCount));
    for (SInt32 i = 0; i < objectCount; i++)
    {
        ObjectInfo info;
        if (!ReadLocalID(reader, longIDs, info.localID) || !reader.Read(info.byteStart) ||
            !reader.Read(info.byteSize) || !reader.Read(info.typeID) || !reader.Read(info.classID) ||
            !reader.Read(info.destroyed))
            return Refuse(kTruncated);
        // Lookups are binary searches; local ID 0 stands for no object.
        const SInt32 previous = m_Objects.empty() ? 0 : m_Objects.back().localID;
        // As the first entry is compared with 0, this one test refuses zero, negative, repeated
        // and descending IDs: after 5, neither 5 nor 3 passes.
        if (info.localID <= previous)
            return Refuse(FormatString("the object table is not sorted by ascending positive local IDs "
                                       "(%d after %d)",
                                       info.localID, previous));
        // Added in 64 bits, since two large 32-bit values could wrap to a small sum and pass.
        if (info.byteStart < 0 || info.byteSize < 0 ||
            static_cast<SInt64>(info.byteStart) + info.byteSize > m_DataSize)
            return Refuse(FormatString("object %d lies outside the object data", info.localID));
        // ReadObject uses the stored tree of the object's type without testing it for null, and
        // relies on this check.
        if (m_StoresTypeTrees && m_Types.count(info.typeID) == 0)
            return Refuse(FormatString("object %d has no stored type tree", info.localID));
        m_Objects.push_back(info);
    }

    SInt32 externalCount;
    if (!reader.ReadCount(externalCount, MinimumExternalSize(m_FormatVersion)))
        return Refuse("the count of referenced files is negative or does not fit in the metadata");
    m_Externals.assign(static_cast<size_t>(externalCount), FileIdentifier());
    for (FileIdentifier& external : m_Externals)
    {
        if (!ReadExternal(reader, m_FormatVersion, external))
            return Refuse(kTruncated);
    }

    if (m_FormatVersion >= 5 && !reader.ReadString(m_UserString))
        return Refuse(kTruncated);
    return true;
}

const ObjectInfo* SerializedFile::FindObject(SInt32 localID) const
{
    // Files mostly number their objects 1, 2, 3...: the table is sorted by
    // local ID, so there the n-th entry holds local ID n.
    const size_t dense = static_cast<size_t>(localID) - 1;
    // In a table of 1, 2, 5, ID 2 is found here at index 1, while 5 points past the end and goes
    // to the binary search. An ID of 0 or below becomes a huge index and also falls through. The
    // returned pointer holds only until the table changes, as MarkObjectDestroyed may insert into
    // it.
    if (dense < m_Objects.size() && m_Objects[dense].localID == localID)
        return &m_Objects[dense];
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                                  [](const ObjectInfo& info, SInt32 id) { return info.localID < id; });
    return found != m_Objects.end() && found->localID == localID ? &*found : nullptr;
}

// The file keeps the tree; null when it stores none for the type.
const TypeTree* SerializedFile::GetStoredTypeTree(SInt32 typeID) const
{
    auto found = m_Types.find(typeID);
    return found != m_Types.end() ? found->second.stored.get() : nullptr;
}

bool SerializedFile::IsAvailable(SInt32 localID) const
{
    const ObjectInfo* info = FindObject(localID);
    return info != nullptr && info->destroyed == 0;
}

// Unlike IsAvailable, this also answers for destroyed objects.
int SerializedFile::GetClassID(SInt32 localID) const
{
    const ObjectInfo* info = FindObject(localID);
    return info != nullptr ? info->classID : -1;
}

// Tells whether the table already had the object. The file counts as changed in either case.
bool SerializedFile::MarkObjectDestroyed(SInt32 localID)
{
    m_Changed = true;
    auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                                  [](const ObjectInfo& info, SInt32 id) { return info.localID < id; });
    if (found != m_Objects.end() && found->localID == localID)
    {
        found->destroyed = 1;
        return true;
    }
    ObjectInfo destroyed;
    destroyed.localID = localID;
    destroyed.destroyed = 1;
    // An unknown ID gets an entry of its own at its sorted place, as lookups need the order:
    // marking 3 in a table of 1, 2, 5 puts it between 2 and 5.
    m_Objects.insert(found, destroyed);
    return false;
}

// The table is sorted, so the last entry has the highest ID. Destroyed objects count too, so their
// IDs are not taken for free.
SInt32 SerializedFile::GetHighestLocalID() const
{
    return m_Objects.empty() ? 0 : m_Objects.back().localID;
}

namespace
{
// A class can be known and still have no factory; objects of such a class cannot be created
// either.
bool CanProduceClass(int classID)
{
    const ClassRecord* record = Object::FindClassRecord(classID);
    return record != nullptr && record->factory != nullptr;
}

void ReportUnproducibleClass(int classID)
{
    ErrorString("Could not produce class with ID " + FormatInt(classID, "%li"));
}
} // namespace

// Appends in ascending order of local ID and does not clear the list first.
void SerializedFile::GetLoadableObjects(std::vector<SInt32>& localIDs) const
{
    for (const ObjectInfo& info : m_Objects)
    {
        if (info.destroyed == 0 && CanProduceClass(info.classID))
            localIDs.push_back(info.localID);
    }
}

// Names only the first class found, however many there are. The flag is set only once something
// was reported, so a file without such objects is searched again at each call.
void SerializedFile::ReportUnproducibleObjectsOnce()
{
    if (m_UnproducibleObjectsReported)
        return;
    const auto unproducible = std::find_if(m_Objects.begin(), m_Objects.end(),
                                           [](const ObjectInfo& info)
                                           { return info.destroyed == 0 && !CanProduceClass(info.classID); });
    if (unproducible == m_Objects.end())
        return;
    m_UnproducibleObjectsReported = true;
    ReportUnproducibleClass(unproducible->classID);
}

TransferInstructionFlags SerializedFile::GetTransferFlags() const
{
    TransferInstructionFlags flags =
        (m_Options & (kSerializedFileHighOption | kSerializedFileAlwaysSet)) | kReadWriteFromSerializedFile;
    // The same member selects the swapping reader in ReadExactly, so flag and reader agree.
    if (m_BigEndian)
        flags |= kSwapEndianess;
    return flags;
}

// Describes the layout the class has now, taken from a live object, and compares it with the
// stored one. ReadObject calls this only while the type has no generated tree, so the first object
// of a type settles how the later ones are read.
void SerializedFile::GenerateTypeTree(TypeRecord& record, Object& object)
{
    auto generated = std::make_unique<TypeTree>();
    ::GenerateTypeTree(object, *generated,
                       (m_Options & kSerializedFileAlwaysSet) | kTypeTreeGenerationOption);
    record.generated = std::move(generated);
    record.sameLayout =
        record.stored != nullptr && TypeTree::HasSameLayout(*record.stored, *record.generated);
    if (!record.sameLayout)
        m_LayoutMismatchSeen = true;
}

// Creates the object without reading its data. Null when the object is missing, destroyed or of a
// class that cannot be created.
Object* SerializedFile::CreateObject(SInt32 localID, SInt32 instanceID, ObjectCreationMode mode)
{
    const ObjectInfo* info = FindObject(localID);
    return info != nullptr && info->destroyed == 0 ? CreateObject(*info, instanceID, mode) : nullptr;
}

Object* SerializedFile::CreateObject(const ObjectInfo& info, SInt32 instanceID, ObjectCreationMode mode)
{
    // Only game objects and components go through the file's allocator; other classes get null
    // even while one is set.
    const bool sceneObject = info.classID == GameObject::kClassID ||
                             Object::IsDerivedFromClassID(info.classID, Component::kClassID);
    Object* object = Object::CreateObjectByClassID(info.classID, instanceID,
                                                   sceneObject ? m_ObjectAllocator : nullptr, mode);
    if (object == nullptr)
        ReportUnproducibleClass(info.classID);
    return object;
}

// Fills the object passed in, or creates one when it is null. When the local ID is missing or
// destroyed, or creation fails, the function returns without touching `storedTree` and
// `readTolerantly`, so callers must set them beforehand.
void SerializedFile::ReadObject(SInt32 localID, SInt32 instanceID, ObjectCreationMode mode,
                                const TypeTree** storedTree, bool* readTolerantly, Object*& object)
{
    const ObjectInfo* info = FindObject(localID);
    if (info == nullptr || info->destroyed != 0)
        return;
    if (object == nullptr)
        object = CreateObject(*info, instanceID, mode);
    if (object == nullptr)
        return;

    // Script components lay out their data by their script, so only the
    // tolerant reader can read them against a stored tree.
    const bool perInstanceLayout = object->IsMonoBehaviour();
    TypeRecord* record = nullptr;
    if (m_StoresTypeTrees)
    {
        // Adds no entry: ReadMetadata made sure that the type is present, and entries put in by
        // MarkObjectDestroyed have already been turned away above.
        record = &m_Types[info->typeID];
        if (!perInstanceLayout && record->generated == nullptr)
            GenerateTypeTree(*record, *object);
    }

    object->SetIsPersistent(true);
    const SInt64 position = m_Start + info->byteStart;
    // A file without type trees is read exactly, as is a type whose layouts match. Script
    // components never get a generated tree here, so `sameLayout` stays false and they are read
    // tolerantly whenever trees are stored.
    const bool tolerant = record != nullptr && !record->sameLayout;
    if (tolerant)
        ReadTolerantly(*object, *record->stored, position, info->byteSize);
    else
        ReadExactly(*object, position, info->byteSize);

    // Tells of a changed class layout only; script components are left out because they take the
    // tolerant reader regardless.
    if (readTolerantly != nullptr)
        *readTolerantly = tolerant && !perInstanceLayout;
    // Still owned by the file, so the caller may use it only while the file exists.
    if (storedTree != nullptr)
        *storedTree = record != nullptr ? record->stored.get() : nullptr;
    // Done after the read, so that nothing stored in the file can replace these flags.
    if ((m_Options & kSerializedFileBuiltinResources) != 0)
        object->SetHideFlags(kAllHideFlags);
}

void SerializedFile::ReadExactly(Object& object, SInt64 position, SInt32 byteSize)
{
    const TransferInstructionFlags flags = GetTransferFlags();
    const SInt64 end = m_BigEndian
                           ? ReadWithStreamReader(*m_Cache, object, &Object::DoStreamReadSwappedTransfer,
                                                  flags, position, byteSize)
                           : ReadWithStreamReader(*m_Cache, object, &Object::DoStreamReadTransfer, flags,
                                                  position, byteSize);
    // The exact reader has no tree to find its way by, so any difference means that data and class
    // disagree. An object of 100 bytes at 4096 must end at 4196; ending at 4192 is reported, but
    // the object is kept as read.
    if (end - position != byteSize)
        ErrorStringWithInstanceID("position - byteStart != info.byteSize\n(in '" + m_Cache->GetPathName() +
                                      "')",
                                  object.GetInstanceID());
}

void SerializedFile::ReadTolerantly(Object& object, const TypeTree& storedTree, SInt64 position,
                                    SInt32 byteSize)
{
    SafeBinaryRead reader;
    reader.Init(&storedTree, position, byteSize, GetTransferFlags());
    reader.GetCursor().InitRead(*m_Cache, position, byteSize);
    // Fields that the stored tree lacks receive no value from the read. Without the reset, an
    // object that is read again would keep its old values in them.
    object.ResetToDefaults();
    object.DoSafeBinaryRead(reader);
    const SInt64 end = reader.GetCursor().CompleteWriting();
    // Stopping early is no error here, unlike in ReadExactly: stored fields that the class no
    // longer has may remain unread. Only running past the object's data is reported.
    if (end - position > byteSize)
        ErrorStringWithInstanceID("position - byteStart > info.byteSize", object.GetInstanceID());
}
