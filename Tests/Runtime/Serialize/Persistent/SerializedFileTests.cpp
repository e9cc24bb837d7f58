// Serialized files: every stored version and byte order read back, the
// header and metadata checks, and how single objects are read.
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <functional>

using nlohmann::json;

namespace
{
constexpr int kTestAssetClassID = SerializeTestAsset::kClassID;

// A refused image gives null, so a test can check either outcome with one call; the options go
// straight to the reader.
std::unique_ptr<SerializedFile> OpenImage(const std::vector<UInt8>& bytes, UInt32 options = 0)
{
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeMemory(bytes.data(), static_cast<SInt64>(bytes.size()), options))
        return nullptr;
    return file;
}

// Two small objects whose data no test reads, a stored tree for their class
// and one referenced file: enough for the header and the metadata.
SerializedFileContents SmallContents()
{
    SerializedFileContents contents;
    // The map key is the type ID, which the objects below must repeat: an object whose type has no
    // stored tree makes the reader refuse the file.
    TypeTree& tree = contents.typeTrees[kTestAssetClassID];
    tree.m_Type = "SerializeTestAsset";
    tree.m_Name = "Base";
    tree.m_ByteSize = 4;
    TypeTree& field = tree.AddChild();
    field.m_Type = "SInt32";
    field.m_Name = "m_Int";
    field.m_ByteSize = 4;
    for (SInt32 localID : {1, 2})
    {
        StoredObject object;
        object.info.localID = localID;
        object.info.typeID = kTestAssetClassID;
        object.info.classID = kTestAssetClassID;
        object.data = {1, 0, 0, 0};
        contents.objects.push_back(object);
    }
    FileIdentifier external;
    external.pathName = "sharedassets0.assets";
    contents.externals.push_back(external);
    return contents;
}

SerializedFileContents SmallContentsWithoutTypeTrees()
{
    SerializedFileContents contents = SmallContents();
    // With no trees between the type count and the object count, the object table starts at a
    // fixed offset, which the metadata patches below depend on.
    contents.typeTrees.clear();
    return contents;
}

UInt32 HeaderWord(const std::vector<UInt8>& bytes, size_t at)
{
    // Header words are big-endian whatever the byte order of the metadata. The bytes 00 00 01 2C
    // give 300.
    return (UInt32(bytes[at]) << 24) | (UInt32(bytes[at + 1]) << 16) | (UInt32(bytes[at + 2]) << 8) |
           bytes[at + 3];
}

void SetHeaderWord(std::vector<UInt8>& bytes, size_t at, UInt32 value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + i] = static_cast<UInt8>(value >> (24 - 8 * i));
}

size_t MetadataStart(const std::vector<UInt8>& bytes)
{
    // The metadata is the tail of the file: file size at byte 4 minus metadata size at byte 0. A
    // 300-byte file with 120 bytes of metadata has it start at 180.
    return HeaderWord(bytes, 4) - HeaderWord(bytes, 0);
}

// In a little-endian version 8 file written by "3.0.0f5": the byte order,
// the engine version and the platform come first.
constexpr size_t kTypeCountOffset = 1 + 8 + 4;
// Without type trees: the type count and the long-ID flag lie before it.
constexpr size_t kObjectCountOffset = kTypeCountOffset + 4 + 4;
// Holds for 4-byte local IDs; an entry then has its ID at 0, its byte start at 4 and its byte size
// at 8. With 8-byte IDs an entry takes 24 bytes.
constexpr size_t kObjectEntrySize = 20;
// The offsets add up to 13 for the type count, 21 for the object count and 25 for the first entry.
// With two entries of 20 bytes the count of referenced files follows at 65.
constexpr size_t kFirstEntryOffset = kObjectCountOffset + 4;

void SetMetadataWord(std::vector<UInt8>& bytes, size_t offset, SInt32 value)
{
    // The place may be unaligned, so the value is copied bytewise. It goes in with the host's byte
    // order, which matches a little-endian image on a little-endian host.
    std::memcpy(&bytes[MetadataStart(bytes) + offset], &value, 4);
}

// Drops the last metadata byte (the user string's terminator).
void CutLastByte(std::vector<UInt8>& bytes)
{
    // Both header sizes shrink along with the bytes, so the metadata start stays put and the size
    // checks still pass: 300 and 120 become 299 and 119, and 299 - 119 is again 180. What fails is
    // then the read of the metadata itself.
    bytes.pop_back();
    SetHeaderWord(bytes, 0, HeaderWord(bytes, 0) - 1);
    SetHeaderWord(bytes, 4, HeaderWord(bytes, 4) - 1);
}

// One way to store the same objects. The name is derived from all four choices, so that every
// variant can lie in one data folder: version 7, little-endian, with trees and long IDs gives
// "v7_little_trees_longids.assets".
struct FormatVariant
{
    SInt32 version;
    bool bigEndian;
    bool typeTrees;
    bool longLocalIDs;

    std::string FileName() const
    {
        return FormatString("v%d_%s_%s%s.assets", version, bigEndian ? "big" : "little",
                            typeTrees ? "trees" : "notrees", longLocalIDs ? "_longids" : "");
    }
};

// Without type trees only files that name the engine version (7 and later)
// are read; 8-byte local IDs exist from version 7 on.
std::vector<FormatVariant> ReadableVariants()
{
    std::vector<FormatVariant> variants;
    for (SInt32 version = kMinSerializedFileVersion; version <= kMaxSerializedFileVersion; version++)
    {
        for (bool bigEndian : {false, true})
        {
            for (bool typeTrees : {true, false})
            {
                for (bool longIDs : {false, true})
                {
                    // Versions below 7 keep two variants, one per byte order, with type trees and
                    // short IDs; from 7 on all eight combinations remain.
                    if ((!typeTrees || longIDs) && version < 7)
                        continue;
                    variants.push_back({version, bigEndian, typeTrees, longIDs});
                }
            }
        }
    }
    return variants;
}

json SharedAssetsFile()
{
    return {{"path", "sharedassets0.assets"},
            {"objects", {{{"id", 1}, {"class", "SerializeTestAsset"}, {"fields", {{"m_Name", "shared"}}}}}}};
}

class SerializedFileTest : public PersistentTest
{
protected:
    // Reads one object of an open stream straight through the file.
    Object* ReadDirectly(const std::string& path, SInt32 localID, const TypeTree** storedTree, bool* tolerant)
    {
        // The path becomes a stream index, and GetStream gives null for a file that cannot be
        // opened.
        const int index = m_Manager->InsertPathName(path, true);
        SerializedFile* file = m_Manager->GetStream(index);
        if (file == nullptr)
            return nullptr;
        Object* object = nullptr;
        // Push and pop enclose the read so that this stream is the active one just that long; the
        // early return above lies before the push and leaves the stack balanced.
        m_Manager->PushActiveStream(index);
        // object stays null when nothing is read. storedTree and tolerant are outputs for the
        // caller and may be null if it does not need them.
        file->ReadObject(localID, m_Manager->PathAndLocalIDToInstanceID(path, localID), kCreateObjectDefault,
                         storedTree, tolerant, object);
        m_Manager->PopActiveStream();
        return object;
    }
};
} // namespace

TEST_F(SerializedFileTest, EveryReadableVersionAndByteOrderReadsBackEqual)
{
    std::vector<json> files = {SharedAssetsFile()};
    for (const FormatVariant& variant : ReadableVariants())
    {
        json file = RichAssetFile(variant.FileName());
        file["formatVersion"] = variant.version;
        file["bigEndian"] = variant.bigEndian;
        file["typeTrees"] = variant.typeTrees;
        file["longLocalIDs"] = variant.longLocalIDs;
        files.push_back(file);
    }
    Build(files);
    StartManager();

    LogCapture capture;
    // Taken before any variant is loaded; the comparison in the loop then shows that every file
    // maps the reference to this one instance ID.
    const SInt32 sharedID = m_Manager->PathAndLocalIDToInstanceID("sharedassets0.assets", 1);
    for (const FormatVariant& variant : ReadableVariants())
    {
        SCOPED_TRACE(variant.FileName());
        SerializeTestAsset* rich = Load(variant.FileName(), 1);
        ASSERT_NE(rich, nullptr);
        ExpectRichAssetValues(*rich);
        auto* second = CastWithClassTest<SerializeTestAsset>(rich->m_Reference);
        ASSERT_NE(second, nullptr);
        EXPECT_STREQ(second->GetName(), "second");
        EXPECT_EQ(rich->m_References[0].GetInstanceID(), sharedID);
        EXPECT_EQ(rich->m_References[2].GetInstanceID(), rich->GetInstanceID());

        const SerializedFile* file = m_Manager->GetSerializedFile(variant.FileName());
        EXPECT_EQ(file->GetFormatVersion(), variant.version);
        EXPECT_EQ(file->IsBigEndian(), variant.bigEndian);
        EXPECT_EQ(file->StoresTypeTrees(), variant.typeTrees);
        // Version 3 trees lack the alignment marks of the current layout.
        EXPECT_EQ(file->HasLayoutMismatch(), variant.version == 3 && variant.typeTrees);
        EXPECT_EQ(file->GetEngineVersion(), variant.version >= 7 ? kSerializedFileEngineVersion : "");
    }
    auto* shared = CastWithClassTest<SerializeTestAsset>(PPtr<Object>(sharedID));
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->GetName(), "shared");
    // A tolerant read of a version 3 layout must be as silent as an exact one.
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(SerializedFileExternals, EachVersionStoresWhatItsLayoutHolds)
{
    for (SInt32 version = kMinSerializedFileVersion; version <= kMaxSerializedFileVersion; version++)
    {
        SCOPED_TRACE(version);
        SerializedFileContents contents = SmallContents();
        contents.format.formatVersion = version;
        contents.format.userString = "user";
        FileIdentifier& external = contents.externals[0];
        external.secondPath = "second";
        external.type = 3;
        // Each guid word gets its own value, 0x11111111 up to 0x44444444, so checking the last one
        // also shows that it landed in its own place.
        for (UInt32 i = 0; i < 4; i++)
            external.guid[i] = 0x11111111u * (i + 1);
        const std::unique_ptr<SerializedFile> file = OpenImage(BuildSerializedFileImage(contents));
        ASSERT_NE(file, nullptr);
        const FileIdentifier& read = file->GetExternals().at(0);
        EXPECT_EQ(read.pathName, "sharedassets0.assets");
        // What a version does not store comes back as a default although the contents had it.
        // Version 5, for example, keeps the type, the guid and the user string, but loses the
        // second path, which needs version 6, and the target platform, which needs version 8.
        EXPECT_EQ(read.secondPath, version >= 6 ? "second" : "");
        EXPECT_EQ(read.type, version >= 5 ? 3 : 0);
        EXPECT_EQ(read.guid[3], version >= 5 ? 0x44444444u : 0u);
        EXPECT_EQ(file->GetUserString(), version >= 5 ? "user" : "");
        EXPECT_EQ(file->GetTargetPlatform(), version >= 8 ? kBuilderTargetPlatform : kNoTargetPlatform);
    }
}

// One way to spoil a valid file. change works on the contents before they are laid out; patch
// works on the finished bytes, for damage that sits in the header or in a count. report need only
// be part of a logged message.
struct RejectionCase
{
    const char* name;
    std::function<void(SerializedFileContents&)> change;
    std::function<void(std::vector<UInt8>&)> patch;
    const char* report;
    // Cases that patch the object table set this to false, because stored trees would move it away
    // from the fixed offsets.
    bool withTypeTrees = true;
};

TEST(SerializedFileRejection, UnreadableFilesAreRefusedWithTheirReport)
{
    // Calling an empty std::function throws, so a case that needs only one of the two steps fills
    // the other with one of these.
    auto none = [](SerializedFileContents&) {};
    auto keep = [](std::vector<UInt8>&) {};
    auto version = [](SInt32 v) { return [v](SerializedFileContents& c) { c.format.formatVersion = v; }; };
    auto platform = [](SInt32 p) { return [p](SerializedFileContents& c) { c.format.targetPlatform = p; }; };
    auto metadataWord = [](size_t offset, SInt32 value)
    { return [offset, value](std::vector<UInt8>& bytes) { SetMetadataWord(bytes, offset, value); }; };
    const char* const kBuildTarget =
        "created for another build target that is not compatible with this platform";
    const char* const kOutside = "lies outside the object data";
    const char* const kUnsorted = "is not sorted by ascending positive local IDs";

    // The metadata size cases leave the file size alone. A metadata size 4 above the file size
    // would start the metadata at -4, and one 4 below it at byte 4, inside the header. The byte
    // range cases patch the first object entry: its byte start lies at 25 + 4 = 29 and its byte
    // size at 25 + 8 = 33 from the metadata start.
    const std::vector<RejectionCase> cases = {
        {"version 0", version(0), keep, "the format version 0 is not supported"},
        {"version 1", version(1), keep, "the format version 1 is not supported"},
        {"version 9", version(9), keep, "the format version 9 is not supported"},
        {"platform 0", platform(0), keep, kBuildTarget},
        {"platform 8", platform(8), keep, kBuildTarget},
        {"platform -1", platform(-1), keep, kBuildTarget},
        {"no type trees from another engine version",
         [](SerializedFileContents& c) { c.format.engineVersion = "2.6.1f3"; }, keep,
         "Invalid serialized file version. File: \"none\". Expected version: 3.0.0f5. Actual version: "
         "2.6.1f3.",
         false},
        {"no type trees in a file without engine version", version(6), keep,
         "Invalid serialized file version. File: \"none\". Expected version: 3.0.0f5. Actual version: .",
         false},
        {"metadata size 0xFFFFFFFF", none, [](std::vector<UInt8>& b) { SetHeaderWord(b, 0, 0xFFFFFFFF); },
         "the metadata size 4294967295 is invalid"},
        {"metadata larger than the file", none,
         [](std::vector<UInt8>& b) { SetHeaderWord(b, 0, HeaderWord(b, 4) + 4); }, "does not fit the file"},
        {"metadata over the header", none,
         [](std::vector<UInt8>& b) { SetHeaderWord(b, 0, HeaderWord(b, 4) - 4); }, "does not fit the file"},
        {"one byte more than the header says", none, [](std::vector<UInt8>& b) { b.push_back(0); },
         "the header gives"},
        {"one byte less than the header says", none, [](std::vector<UInt8>& b) { b.pop_back(); },
         "the header gives"},
        {"shorter than a header", none, [](std::vector<UInt8>& b) { b.resize(11); }, "shorter than a header"},
        {"byte order mark 2", none, [](std::vector<UInt8>& b) { b[MetadataStart(b)] = 2; },
         "the byte order mark 2 is invalid"},
        {"truncated metadata", none, CutLastByte, "the metadata is truncated"},
        {"negative type count", none, metadataWord(kTypeCountOffset, -1), "the type count is negative"},
        {"huge type count", none, metadataWord(kTypeCountOffset, 0x7FFFFFFF), "the type count is negative"},
        {"negative object count", none, metadataWord(kObjectCountOffset, -1), "the object count is negative",
         false},
        {"huge object count", none, metadataWord(kObjectCountOffset, 0x10000000),
         "the object count is negative", false},
        {"negative count of referenced files", none,
         metadataWord(kFirstEntryOffset + 2 * kObjectEntrySize, -1), "the count of referenced files", false},
        {"object range past the data", none, metadataWord(kFirstEntryOffset + 8, 1000), kOutside, false},
        {"negative byte start", none, metadataWord(kFirstEntryOffset + 4, -4), kOutside, false},
        {"negative byte size", none, metadataWord(kFirstEntryOffset + 8, -4), kOutside, false},
        {"byte range overflowing", none,
         [](std::vector<UInt8>& b)
         {
             // Each value is positive on its own, but their sum 0xFFFFFFE0 is -32 in signed 32
             // bits, so an end computed that way would seem to lie within the data.
             SetMetadataWord(b, kFirstEntryOffset + 4, 0x7FFFFFF0);
             SetMetadataWord(b, kFirstEntryOffset + 8, 0x7FFFFFF0);
         },
         kOutside, false},
        {"objects out of order", [](SerializedFileContents& c) { std::swap(c.objects[0], c.objects[1]); },
         keep, kUnsorted},
        {"two objects with one local ID", [](SerializedFileContents& c) { c.objects[1].info.localID = 1; },
         keep, kUnsorted},
        {"local ID 0", [](SerializedFileContents& c) { c.objects[0].info.localID = 0; }, keep, kUnsorted},
        {"negative local ID", [](SerializedFileContents& c) { c.objects[0].info.localID = -7; }, keep,
         kUnsorted},
        {"an object without stored type tree",
         [](SerializedFileContents& c) { c.objects[1].info.typeID = 999; }, keep,
         "object 2 has no stored type tree"},
        {"a malformed type tree",
         [](SerializedFileContents& c)
         {
             TypeTree& root = c.typeTrees.begin()->second;
             for (int i = 0; i < 5001; i++)
                 root.AddChild().m_ByteSize = 4;
         },
         keep, "the stored type tree of class 195 is malformed"},
    };

    for (const RejectionCase& rejection : cases)
    {
        SCOPED_TRACE(rejection.name);
        SerializedFileContents contents =
            rejection.withTypeTrees ? SmallContents() : SmallContentsWithoutTypeTrees();
        rejection.change(contents);
        // The order matters: change needs the contents before the layout, and patch finds its
        // places through the header of the finished image.
        std::vector<UInt8> bytes = BuildSerializedFileImage(contents);
        rejection.patch(bytes);
        // The capture starts after the image is built, so it holds just what opening the file
        // logs.
        LogCapture capture;
        EXPECT_EQ(OpenImage(bytes), nullptr);
        EXPECT_TRUE(capture.Contains(rejection.report));
    }
}

TEST(SerializedFileAcceptance, EdgesOfTheAcceptedRangesOpen)
{
    LogCapture capture;
    for (SInt32 platform : {kMinTargetPlatform, kMaxTargetPlatform})
    {
        SerializedFileContents contents = SmallContents();
        contents.format.targetPlatform = platform;
        EXPECT_NE(OpenImage(BuildSerializedFileImage(contents)), nullptr) << platform;
    }
    SerializedFileContents builtin = SmallContentsWithoutTypeTrees();
    // Without type trees a foreign engine version is refused under the default options; the
    // builtin-resources option lifts that check.
    builtin.format.engineVersion = "1.0.0";
    const std::vector<UInt8> bytes = BuildSerializedFileImage(builtin);
    EXPECT_NE(OpenImage(bytes, kSerializedFileBuiltinResources), nullptr);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(SerializedFileTable, BigEndianLongLocalIDsTakeTheirLow32Bits)
{
    SerializedFileContents contents = SmallContentsWithoutTypeTrees();
    contents.format.bigEndian = true;
    contents.format.longLocalIDs = true;
    std::vector<UInt8> bytes = BuildSerializedFileImage(contents);
    // The high words of both 8-byte IDs: big-endian, they come first.
    const size_t entries = MetadataStart(bytes) + kFirstEntryOffset;
    // The second entry lies 24 bytes on. The first ID becomes DE AD BE EF 00 00 00 01, whose low
    // 32 bits still give 1.
    for (size_t entry : {entries, entries + 24})
        std::memcpy(&bytes[entry], "\xDE\xAD\xBE\xEF", 4);
    const std::unique_ptr<SerializedFile> file = OpenImage(bytes);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetObjects().size(), 2u);
    EXPECT_EQ(file->GetObjects()[0].localID, 1);
    EXPECT_EQ(file->GetObjects()[1].localID, 2);
    EXPECT_EQ(file->GetObjects()[1].classID, kTestAssetClassID);
}

TEST(SerializedFileTable, DestroyedEntriesAndLoadableObjects)
{
    SerializedFileContents contents = SmallContents();
    // Class 77 is not registered. The type ID still names the stored tree, or the file would not
    // open.
    contents.objects[1].info.classID = 77;
    contents.objects[1].info.typeID = kTestAssetClassID;
    StoredObject destroyed = contents.objects[0];
    destroyed.info.localID = 3;
    destroyed.info.destroyed = 1;
    contents.objects.push_back(destroyed);
    // A plain TEST has no SetUp to do this, and which objects count as loadable depends on the
    // registered classes.
    RegisterPersistentTestClasses();
    const std::unique_ptr<SerializedFile> file = OpenImage(BuildSerializedFileImage(contents));
    ASSERT_NE(file, nullptr);

    std::vector<SInt32> loadable;
    file->GetLoadableObjects(loadable);
    // Object 2 drops out for its unknown class and object 3 because it is destroyed.
    EXPECT_EQ(loadable, (std::vector<SInt32>{1}));
    EXPECT_FALSE(file->IsAvailable(3));
    // The stored class is given even if it is unknown; an ID without an entry gives -1.
    EXPECT_EQ(file->GetClassID(2), 77);
    EXPECT_EQ(file->GetClassID(4), -1);
    EXPECT_EQ(file->GetHighestLocalID(), 3);

    EXPECT_FALSE(file->HasChanged());
    EXPECT_TRUE(file->MarkObjectDestroyed(1));
    EXPECT_FALSE(file->IsAvailable(1));
    // ID 9 has no entry, so the call returns false, yet the ID is remembered: the highest local ID
    // rises from 3 to 9.
    EXPECT_FALSE(file->MarkObjectDestroyed(9));
    EXPECT_FALSE(file->IsAvailable(9));
    EXPECT_EQ(file->GetHighestLocalID(), 9);
    EXPECT_TRUE(file->HasChanged());
}

TEST_F(SerializedFileTest, AnUnknownClassIsReportedAndGivesNoObject)
{
    SerializedFileContents contents = SmallContentsWithoutTypeTrees();
    // The type ID stays that of the test asset, so the report shows that the class ID decides what
    // is made.
    contents.objects[0].info.classID = 77;
    WriteBytes("unknown.assets", BuildSerializedFileImage(contents));
    StartManager();
    LogCapture capture;
    EXPECT_EQ(Load("unknown.assets", 1), nullptr);
    EXPECT_TRUE(capture.Contains("Could not produce class with ID 77"));
}

TEST_F(SerializedFileTest, ObjectDataOfAnotherLengthIsReported)
{
    SerializedFileContents contents = ContentsOf(BuildFileBytes(RichAssetFile("rich.assets")));
    // Object 1 loses its last 6 bytes; object 2 gains 4 zero bytes that its fields never use, so
    // its read ends 4 bytes before the stored size.
    contents.objects[0].data.resize(contents.objects[0].data.size() - 6);
    contents.objects[1].data.insert(contents.objects[1].data.end(), 4, 0);
    WriteBytes("rich.assets", BuildSerializedFileImage(contents));
    StartManager();

    LogCapture capture;
    SerializeTestAsset* longer = Load("rich.assets", 2);
    ASSERT_NE(longer, nullptr);
    EXPECT_STREQ(longer->GetName(), "second");
    // It names the file on a line of its own.
    ASSERT_FALSE(capture.Entries().empty());
    const std::string report = capture.Entries()[0].message;
    // rfind with start position 0 can match only at the front, so this checks how the message
    // begins.
    EXPECT_EQ(report.rfind("position - byteStart != info.byteSize\n(in '", 0), 0u) << report;
    EXPECT_NE(report.find("rich.assets')"), std::string::npos) << report;

    capture.Clear();
    // Cut short: what lies past the data reads as zeros, and the read goes on.
    SerializeTestAsset* shorter = Load("rich.assets", 1);
    ASSERT_NE(shorter, nullptr);
    EXPECT_STREQ(shorter->GetName(), "rich");
    EXPECT_TRUE(capture.Contains("is corrupted!"));
}

TEST_F(SerializedFileTest, TheStoredLayoutDecidesBetweenExactAndTolerantReads)
{
    SerializedFileContents original = ContentsOf(BuildFileBytes(RichAssetFile("rich.assets")));

    SerializedFileContents olderVersion = original;
    // The data bytes stay as they were; another version at the root is enough to count as a
    // different layout.
    olderVersion.typeTrees.at(kTestAssetClassID).m_Version = 1;
    WriteBytes("version.assets", BuildSerializedFileImage(olderVersion));

    // A layout without m_Int: the field keeps its default and the rest is
    // found by name.
    SerializedFileContents withoutInt = original;
    TypeTree& root = withoutInt.typeTrees.at(kTestAssetClassID);
    auto isInt = [](const TypeTree& node) { return node.m_Name == "m_Int"; };
    // The node and its bytes must go together: with only one of them removed, every later field
    // would be read 4 bytes off.
    root.m_Children.remove_if(isInt);
    // 4 bytes for the length of the name, 4 for "rich" and 7 for what lies between it and m_Int,
    // 15 in all, so bytes 15 to 18 are cut.
    const size_t intOffset = 4 + 4 + 4 + 1 + 2;
    std::vector<UInt8>& data = withoutInt.objects[0].data;
    data.erase(data.begin() + intOffset, data.begin() + intOffset + 4);
    WriteBytes("noint.assets", BuildSerializedFileImage(withoutInt));
    SerializedFileContents exact = original;
    WriteBytes("exact.assets", BuildSerializedFileImage(exact));
    StartManager();

    LogCapture capture;
    struct Case
    {
        const char* path;
        bool tolerant;
    };
    for (const Case& test :
         {Case{"exact.assets", false}, Case{"version.assets", true}, Case{"noint.assets", true}})
    {
        SCOPED_TRACE(test.path);
        const TypeTree* stored = nullptr;
        // Starts as the opposite of what is expected, so the check passes only if the read sets
        // it.
        bool tolerant = !test.tolerant;
        auto* asset = CastWithClassTest<SerializeTestAsset>(ReadDirectly(test.path, 1, &stored, &tolerant));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(tolerant, test.tolerant);
        EXPECT_EQ(stored, m_Manager->GetSerializedFile(test.path)->GetStoredTypeTree(kTestAssetClassID));
        EXPECT_EQ(m_Manager->GetSerializedFile(test.path)->HasLayoutMismatch(), test.tolerant);
        EXPECT_TRUE(asset->IsPersistent());
        EXPECT_EQ(asset->m_Int, std::string(test.path) == "noint.assets" ? 0 : -123456);
        EXPECT_EQ(asset->m_Short, -5);
        EXPECT_EQ(asset->m_Unsigned, 4000000000u);
        EXPECT_EQ(asset->m_Words, (std::vector<std::string>{"a", "", "bcdef"}));
        // Each file has its own object 2, so local ID 2 must resolve against the file being read.
        EXPECT_EQ(asset->m_Reference.GetInstanceID(), m_Manager->PathAndLocalIDToInstanceID(test.path, 2));
    }
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(SerializedFileTest, ScriptComponentsAreReadTolerantlyWhenTheFileHasTypeTrees)
{
    json fields = RichAssetFields();
    // The file holds just one object and names no other file, so the references would have no
    // target.
    fields.erase("m_References");
    fields.erase("m_Reference");
    for (bool typeTrees : {true, false})
    {
        json file = {{"path", typeTrees ? "trees.assets" : "notrees.assets"},
                     {"typeTrees", typeTrees},
                     {"objects", {{{"id", 1}, {"class", "SerializeTestScript"}, {"fields", fields}}}}};
        WriteBytes(file["path"], BuildFileBytes(file));
    }
    StartManager();

    LogCapture capture;
    for (bool typeTrees : {true, false})
    {
        const std::string path = typeTrees ? "trees.assets" : "notrees.assets";
        SCOPED_TRACE(path);
        const TypeTree* stored = nullptr;
        bool tolerant = true;
        auto* script = CastWithClassTest<SerializeTestScript>(ReadDirectly(path, 1, &stored, &tolerant));
        ASSERT_NE(script, nullptr);
        // The tolerant reader ran for the script's layout, which is its own.
        EXPECT_FALSE(tolerant);
        EXPECT_EQ(stored != nullptr, typeTrees);
        EXPECT_EQ(m_Manager->GetSerializedFile(path)->HasLayoutMismatch(), false);
        EXPECT_EQ(script->m_Int, -123456);
        EXPECT_EQ(script->m_Table, (std::map<std::string, SInt32>{{"a", -1}, {"k", 9}}));
    }
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(SerializedFileTest, AbsentAndDestroyedObjectsAreNotRead)
{
    SerializedFileContents contents = ContentsOf(BuildFileBytes(RichAssetFile("rich.assets")));
    // Object 2 is in the table but marked as destroyed; ID 5, read below, has no entry at all.
    contents.objects[1].info.destroyed = 1;
    WriteBytes("rich.assets", BuildSerializedFileImage(contents));
    StartManager();
    const TypeTree* stored = nullptr;
    bool tolerant = true;
    for (SInt32 localID : {2, 5})
    {
        EXPECT_EQ(ReadDirectly("rich.assets", localID, &stored, &tolerant), nullptr);
        EXPECT_EQ(stored, nullptr);
        EXPECT_TRUE(tolerant);
    }
}

// Loading a whole file passes over the objects of classes it cannot make:
// the first is reported, once for the file however often it loads, and so
// it is when the caller lists the file's loadable objects, as a level load
// does.
TEST_F(SerializedFileTest, UnknownClassesOfAFileLoadedCompletelyAreReportedOnce)
{
    SerializedFileContents unknown = SmallContentsWithoutTypeTrees();
    // Both objects are unknown, so two passes meet four of them, and still one message is
    // expected.
    for (StoredObject& object : unknown.objects)
        object.info.classID = 77;
    WriteBytes("unknown.assets", BuildSerializedFileImage(unknown));
    WriteBytes("level", BuildSerializedFileImage(unknown));
    StartManager();
    // Empty, because the file has no loadable object; passing it takes the path where the caller
    // picks the objects.
    const std::vector<SInt32> listed;
    for (const char* path : {"unknown.assets", "level"})
    {
        SCOPED_TRACE(path);
        LogCapture capture;
        for (int pass = 0; pass < 2; pass++)
        {
            std::vector<SInt32> ids;
            EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(
                          path, std::string(path) == "level" ? &listed : nullptr, &ids, false, nullptr),
                      0);
            EXPECT_EQ(ids, (std::vector<SInt32>{}));
        }
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_TRUE(capture.Contains("Could not produce class with ID 77"));
    }
}

// A file refused for its content is reported once, not on every access,
// and read again once it is replaced.
TEST_F(SerializedFileTest, AFileRefusedForItsContentIsReportedOnceUntilItChanges)
{
    SerializedFileContents contents = ContentsOf(BuildFileBytes(RichAssetFile("rich.assets")));
    const std::vector<UInt8> whole = BuildSerializedFileImage(contents);
    // With 6 bytes gone the length no longer matches the file size in the header.
    WriteBytes("short.assets", std::vector<UInt8>(whole.begin(), whole.end() - 6));
    StartManager();
    LogCapture capture;
    for (int access = 0; access < 3; access++)
        EXPECT_EQ(ReadDirectly("short.assets", 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_TRUE(capture.Contains("short.assets' cannot be read"));
    // The same manager must notice the replaced file; it is not started anew.
    WriteBytes("short.assets", whole);
    EXPECT_NE(ReadDirectly("short.assets", 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(capture.Count(), 1u);
}
