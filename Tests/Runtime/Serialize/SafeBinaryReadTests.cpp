/*
 * Stores an object through one class's Transfer, giving a type tree and bytes, and reads them back
 * through a class that asks for its fields in another order or under other names and types.
 * Whole-object tests go through StoreObject and ReadTolerantly; others drive SafeBinaryRead by
 * hand, where the root is opened with BeginTransfer before any field is asked for and closed with
 * EndTransfer at the end. Converters, renames and reference functions are registered through free
 * functions, outside any reader, so a test registers what it needs before the read that depends on
 * it. Class names tie field renames to their own tests.
 */
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"

#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace
{
// These tags give NamedReference its type name, so stored and wanted references differ in nothing
// but that string. OldWeapon stores this one where Weapon asks for PPtr<Texture2D>.
struct FileTextureName
{
    static constexpr const char* kTypeString = "PPtr<FileTexture>";
};
struct Texture2DName
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};
struct TransformName
{
    static constexpr const char* kTypeString = "PPtr<Transform>";
};
// Works in one direction only: a stored PPtr<Transform> is accepted when this type is wanted, but
// a field stored as this type and wanted as PPtr<Transform> needs a conversion that has no
// converter.
struct ScriptName
{
    static constexpr const char* kTypeString = "PPtr<$WeaponScript>";
};

// The layout an older build wrote (version 1).
struct OldWeapon
{
    // The same name as the current class, since both stand for one class at different times.
    static const char* GetTypeString() { return "Weapon"; }

    // The order of the calls is the order of the stored bytes. No version is declared, and such
    // data is what answers to IsOldVersion(1) in Weapon.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        // The bool takes a single byte; the padding is written here so that the float after it
        // starts aligned.
        transfer.Align();
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Removed, "m_Removed");
        // Stored under the type name "int", so that reading it into a UInt8 has to find a
        // converter for that spelling.
        transfer.TransferWithTypeString(m_Count, "m_Count", "int");
        transfer.Transfer(m_Precise, "m_Precise");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Direction, "m_Direction");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.TransferWithTypeString(m_Values, "m_Values", "list");
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Ratio, "m_Ratio");
        transfer.Transfer(m_Small, "m_Small");
        transfer.Transfer(m_Widths, "m_Widths");
        transfer.Transfer(m_Lookup, "m_Lookup");
        transfer.Transfer(m_Angle, "m_Angle");
        // The size goes through a variable because the header call takes it by reference: a reader
        // fills it in, a writer only takes it from there.
        SInt32 imageSize = static_cast<SInt32>(m_Image.size());
        transfer.TransferTypelessDataHeader(imageSize, "image data");
        transfer.TransferTypelessData(imageSize, m_Image.data());
    }

    bool m_Enabled = true;
    float m_Speed = 12.5f;
    SInt32 m_Removed = 99;
    // Needs more than one byte on purpose: narrowed to UInt8 it loses 0x12 and keeps 0x34.
    SInt32 m_Count = 0x1234;
    double m_Precise = 0.1;
    std::string m_Name = "Sword";
    TestVector3 m_Position{1, 2, 3};
    TestVector3 m_Direction{4, 5, 6};
    std::set<std::string> m_Tags{"blade", "sharp"};
    // A negative number and one with four different bytes, so that a lost sign or a missed byte
    // swap changes the result.
    std::vector<SInt32> m_Values{7, -8, 0x01020304};
    NamedReference<FileTextureName> m_Texture{42};
    NamedReference<TransformName> m_Target{44};
    float m_Ratio = 2.5f;
    // Widened without its sign this would come out as 65534.
    SInt16 m_Small = -2;
    // 200 is above 127, so widening it as a signed byte would give -56.
    std::vector<UInt8> m_Widths{1, 200};
    std::map<std::string, SInt32> m_Lookup{{"a", 1}, {"bcd", 0x11223344}};
    // In degrees.
    float m_Angle = 180;
    std::vector<UInt8> m_Image{9, 8, 7, 6, 5};
};

// Today's layout (version 2): reordered, one field removed, one added, one
// renamed, several retyped, the angle now in radians.
struct Weapon
{
    static const char* GetTypeString() { return "Weapon"; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Data this class stores carries version 2 and so skips the angle conversion below.
        transfer.SetVersion(2);
        // Stored near the end by the old layout but asked for first, so the reader has to look
        // ahead and then go back for the fields that follow.
        transfer.Transfer(m_Lookup, "m_Lookup");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Added, "m_Added");
        // Stored as m_Speed; it is found only if the rename was registered before the read.
        transfer.Transfer(m_Velocity, "m_Velocity");
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Precise, "m_Precise");
        transfer.Transfer(m_Direction, "m_Direction");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Ratio, "m_Ratio");
        transfer.Transfer(m_Small, "m_Small");
        transfer.Transfer(m_Widths, "m_Widths");
        transfer.Transfer(m_Angle, "m_Angle");
        // Has to follow the transfer of m_Angle, as it works on the value just read. The stored
        // 180 degrees become 180 * pi / 180 = pi.
        if (transfer.IsOldVersion(1))
            m_Angle = m_Angle * std::numbers::pi_v<float> / 180;
        // When reading into an empty image this starts at 0 and the header replaces it with the
        // stored size, 5 for OldWeapon's data.
        SInt32 imageSize = static_cast<SInt32>(m_Image.size());
        transfer.TransferTypelessDataHeader(imageSize, "image data");
        // Makes room before the bytes arrive; data() is taken afterwards because resizing may move
        // the buffer. When writing, the size is unchanged and this does nothing.
        m_Image.resize(static_cast<size_t>(imageSize));
        transfer.TransferTypelessData(imageSize, m_Image.data());
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }

    std::map<std::string, SInt32> m_Lookup;
    std::string m_Name;
    SInt32 m_Added = 5;
    float m_Velocity = 0;
    UInt8 m_Count = 0;
    float m_Precise = 0;
    // w starts at 9 rather than 0, so that a reader clearing the component missing from the stored
    // Vector3f would be noticed.
    TestVector4 m_Direction{0, 0, 0, 9};
    TestVector2 m_Position;
    std::vector<SInt32> m_Values;
    std::vector<std::string> m_Tags;
    NamedReference<Texture2DName> m_Texture;
    NamedReference<ScriptName> m_Target;
    SInt32 m_Ratio = 77;
    SInt32 m_Small = 0;
    std::vector<SInt32> m_Widths;
    float m_Angle = 0;
    std::vector<UInt8> m_Image;
    // The opposite of the stored value, so the test can tell that it was read.
    bool m_Enabled = false;
};

// Called by each test that reads a Weapon, so that each also works when run alone. The once flag
// keeps the rename from being registered again by the next caller.
void RegisterTestRenames()
{
    EnsureSafeBinaryReadConversions();
    static std::once_flag once;
    std::call_once(once, [] { RegisterFieldRename("Weapon", "m_Speed", "m_Velocity"); });
}

// One way to store and read the same object: the byte order of the data and the block size of the
// cache it is read through.
struct Layout
{
    bool swapped;
    // Small blocks make values run across block edges: with 4 bytes, the 8-byte m_Precise cannot
    // come from a single block.
    SInt32 blockSize;
};

class OldLayoutTest : public testing::TestWithParam<Layout>
{
protected:
    void SetUp() override { RegisterTestRenames(); }
};

// One read covers every kind of difference between the two layouts. Members that are expected to
// stay untouched start with distinctive defaults, such as 5, 9 and 77, which the stored data would
// not produce.
TEST_P(OldLayoutTest, ReadsIntoTheCurrentLayout)
{
    OldWeapon old;
    const StoredObject stored = StoreObject(old, GetParam().swapped);
    // Has to exist before the read to catch what the read logs.
    LogCapture capture;
    Weapon weapon;
    const TolerantReadResult result =
        ReadTolerantly(weapon, stored, GetParam().swapped ? kSwapEndianess : kNoTransferInstructionFlags,
                       GetParam().blockSize);

    EXPECT_FALSE(result.failed);
    // A field that is not stored (m_Added), a stored one nobody asks for (m_Removed) and a type
    // without a converter (m_Ratio) are all tolerated silently: neither a failure nor a message.
    EXPECT_EQ(capture.Count(), 0u);
    // At most, not equal: the last field asked for, m_Enabled, is stored first, so the reader need
    // not finish at the end of the data.
    EXPECT_LE(result.end, static_cast<SInt64>(stored.data.size()));
    // Found by name although reordered.
    EXPECT_EQ(weapon.m_Lookup, old.m_Lookup);
    EXPECT_EQ(weapon.m_Name, "Sword");
    EXPECT_TRUE(weapon.m_Enabled);
    // Added: keeps its default.
    EXPECT_EQ(weapon.m_Added, 5);
    // Renamed through the field rename table.
    EXPECT_EQ(weapon.m_Velocity, 12.5f);
    // "int" into "UInt8" keeps the low byte; double into float rounds.
    EXPECT_EQ(weapon.m_Count, 0x34);
    EXPECT_EQ(weapon.m_Precise, static_cast<float>(0.1));
    // Vector3f read as Vector4f leaves w; as Vector2f steps over z.
    EXPECT_EQ(weapon.m_Direction.x, 4);
    EXPECT_EQ(weapon.m_Direction.y, 5);
    EXPECT_EQ(weapon.m_Direction.z, 6);
    EXPECT_EQ(weapon.m_Direction.w, 9);
    EXPECT_EQ(weapon.m_Position.x, 1);
    EXPECT_EQ(weapon.m_Position.y, 2);
    // "list" and "set" read as "vector".
    EXPECT_EQ(weapon.m_Values, old.m_Values);
    EXPECT_EQ(weapon.m_Tags, (std::vector<std::string>{"blade", "sharp"}));
    // A renamed reference type, and a script reference taking any stored one.
    EXPECT_EQ(weapon.m_Texture.instanceID, 42);
    EXPECT_EQ(weapon.m_Target.instanceID, 44);
    // No converter from float to int: the default stays.
    EXPECT_EQ(weapon.m_Ratio, 77);
    // Widened with its sign; byte elements converted one by one.
    EXPECT_EQ(weapon.m_Small, -2);
    EXPECT_EQ(weapon.m_Widths, (std::vector<SInt32>{1, 200}));
    // The class converts its own older version.
    EXPECT_FLOAT_EQ(weapon.m_Angle, std::numbers::pi_v<float>);
    // Typeless bytes are never swapped.
    EXPECT_EQ(weapon.m_Image, old.m_Image);
}

INSTANTIATE_TEST_SUITE_P(ByteOrderAndBlockSize, OldLayoutTest,
                         testing::Values(Layout{false, 4096}, Layout{true, 4096}, Layout{false, 8},
                                         Layout{true, 4}),
                         [](const testing::TestParamInfo<Layout>& info) {
                             // The name is built from letters and digits only, as the test
                             // framework requires, and differs for each entry: Native4096,
                             // Swapped4096, Native8, Swapped4.
                             return std::string(info.param.swapped ? "Swapped" : "Native") +
                                    std::to_string(info.param.blockSize);
                         });

TEST(SafeBinaryRead, CurrentDataOfTheSameVersionIsNotConverted)
{
    RegisterTestRenames();
    Weapon written;
    written.m_Angle = 1.5f;
    written.m_Velocity = 3;
    const StoredObject stored = StoreObject(written);
    Weapon weapon;
    ReadTolerantly(weapon, stored);
    EXPECT_EQ(weapon.m_Angle, 1.5f);
    EXPECT_EQ(weapon.m_Velocity, 3);
}

// The test class's fields asked for in reverse order, one of them twice.
struct ReversedTestObject : TransferTestObject
{
    // Hides the base class's Transfer for reading, while the members and the comparison stay those
    // of the base. Callers pass the stored class's name explicitly.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Starts at 0 whatever the image holds; the header call supplies the stored size before
        // the vector is resized to it.
        SInt32 imageSize = 0;
        transfer.TransferTypelessDataHeader(imageSize, "image data");
        m_Image.resize(static_cast<size_t>(imageSize));
        transfer.TransferTypelessData(imageSize, m_Image.data());
        transfer.Transfer(m_Scripts, "m_Scripts");
        transfer.Transfer(m_Reference, "m_Reference");
        transfer.Transfer(m_Lookup, "m_Lookup");
        transfer.Transfer(m_Pairs, "m_Pairs");
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Numbers, "m_Numbers");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Long, "m_Long");
        transfer.TransferWithTypeString(m_Count, "m_Count", "int");
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Char, "m_Char");
        transfer.Transfer(m_SByte, "m_SByte");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Transfer(m_UShort, "m_UShort");
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_Int, "m_Int");
        // The field was just passed, so the reader has to return to it, and the value must be the
        // same as the first time.
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_Enabled, "m_Enabled");
    }
};

// The test class, noting whether the stream reader read it.
struct StreamNoticingTestObject : TransferTestObject
{
    // Transfer is instantiated once per transfer class, so the type it was instantiated with tells
    // which reader is at work. The fields themselves are left to the base class.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        readByStream = std::is_same_v<TransferFunction, StreamReadTransfer> ||
                       std::is_same_v<TransferFunction, StreamReadSwappedTransfer>;
        TransferTestObject::Transfer(transfer);
    }
    bool readByStream = false;
};

// Whichever class reads a stored tree first, both read it right, each by
// its own verdict: a class of the tree's layout through the stream reader
// also when another class asked first.
TEST(SafeBinaryRead, FieldsAreFoundInAnyOrder)
{
    TransferTestObject filled = MakeFilledTestObject();
    for (bool swapped : {false, true})
    {
        for (bool reversedFirst : {false, true})
        {
            SCOPED_TRACE(std::string(swapped ? "swapped" : "native") +
                         (reversedFirst ? ", reversed first" : ""));
            // Stored afresh in each round, so that nothing an earlier read left on a tree can
            // decide the outcome of this one.
            const StoredObject stored = StoreObject(filled, swapped);
            const TransferInstructionFlags flags = swapped ? kSwapEndianess : kNoTransferInstructionFlags;
            // Run either before or after the reversed read of the same tree. The result has to be
            // the same both times, including which reader was used.
            const auto readInOrder = [&]
            {
                StreamNoticingTestObject inOrder;
                EXPECT_FALSE(ReadTolerantly(inOrder, &stored.tree, stored.data, flags,
                                            MemoryCacherRead::kDefaultBlockSize, "TransferTestObject")
                                 .failed);
                // Compared as the base class, whose fields are the stored ones; readByStream is
                // not part of the data.
                EXPECT_EQ(static_cast<const TransferTestObject&>(inOrder), filled);
                EXPECT_TRUE(inOrder.readByStream);
            };
            if (!reversedFirst)
                readInOrder();

            ReversedTestObject reversed;
            // Read in blocks of 8 bytes, so that jumping backwards through the fields also crosses
            // block edges.
            EXPECT_FALSE(
                ReadTolerantly(reversed, &stored.tree, stored.data, flags, 8, "TransferTestObject").failed);
            EXPECT_EQ(static_cast<const TransferTestObject&>(reversed), filled);
            if (reversedFirst)
                readInOrder();
        }
    }
}

// An older layout of fixed-size fields, and its current class asking for
// them in reverse: one renamed since, one added.
struct OldGauge
{
    static const char* GetTypeString() { return "Gauge"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // No field is aligned here, so the values lie back to back: 4 bytes, 4 bytes and 1 byte,
        // with m_Scale starting at byte 9.
        transfer.Transfer(m_Low, "m_Low");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_High, "m_High");
    }
    SInt32 m_Low = -3;
    float m_Speed = 2.5f;
    UInt8 m_Flag = 7;
    double m_Scale = 0.25;
    SInt16 m_High = 300;
};

struct Gauge
{
    static const char* GetTypeString() { return "Gauge"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Asked for first although it is not stored: the miss must leave 11 in place and not
        // disturb the search for the fields after it.
        transfer.Transfer(m_Added, "m_Added");
        transfer.Transfer(m_High, "m_High");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Velocity, "m_Velocity");
        transfer.Transfer(m_Low, "m_Low");
    }
    SInt32 m_Added = 11;
    SInt16 m_High = 0;
    double m_Scale = 0;
    UInt8 m_Flag = 0;
    float m_Velocity = 0;
    SInt32 m_Low = 0;
};

TEST(SafeBinaryRead, OlderLayoutAskedForInReverseReadsEveryValue)
{
    EnsureSafeBinaryReadConversions();
    static std::once_flag once;
    // Registered under "Gauge" only. The flag keeps the rename from being added again if the test
    // is repeated in one process.
    std::call_once(once, [] { RegisterFieldRename("Gauge", "m_Speed", "m_Velocity"); });
    OldGauge old;
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const StoredObject stored = StoreObject(old, swapped);
        // Read twice: the second read uses what the first left on the tree.
        for (int pass = 0; pass < 2; pass++)
        {
            // A new object for each pass, so that values from the first cannot hide a miss in the
            // second.
            Gauge gauge;
            EXPECT_FALSE(
                ReadTolerantly(gauge, stored, swapped ? kSwapEndianess : kNoTransferInstructionFlags).failed);
            EXPECT_EQ(gauge.m_Added, 11);
            EXPECT_EQ(gauge.m_High, 300);
            EXPECT_EQ(gauge.m_Scale, 0.25);
            EXPECT_EQ(gauge.m_Flag, 7);
            EXPECT_EQ(gauge.m_Velocity, 2.5f);
            EXPECT_EQ(gauge.m_Low, -3);
        }
        // Data that ends inside the fields is reported, and what lies
        // before the end is still read.
        std::vector<UInt8> truncated(stored.data.begin(), stored.data.begin() + 9);
        LogCapture capture;
        Gauge gauge;
        EXPECT_TRUE(ReadTolerantly(gauge, &stored.tree, truncated,
                                   swapped ? kSwapEndianess : kNoTransferInstructionFlags)
                        .failed);
        EXPECT_TRUE(capture.Contains("is corrupted"));
        // The 9 bytes kept hold m_Low, m_Speed and m_Flag (4 + 4 + 1). m_High lies beyond them and
        // keeps its default.
        EXPECT_EQ(gauge.m_High, 0);
    }
}

// Asks for one field by a name and type held in writable memory, which can
// spell something else at the same address on the next read.
struct GaugeAskedAtRuntime
{
    static const char* GetTypeString() { return "Gauge"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Passes the same two addresses on each read of this object, whatever text they hold at
        // the time.
        transfer.TransferWithTypeString(m_Value, name, type);
    }
    char name[16] = {};
    char type[16] = {};
    SInt32 m_Value = 0;
};

// A reader that recognised a field by the address of its name or type would answer a row with the
// result of the row before.
TEST(SafeBinaryRead, NameOrTypeRewrittenInPlaceIsComparedAgain)
{
    OldGauge old;
    const StoredObject stored = StoreObject(old);
    // Taken from the tree instead of being spelled out, so the test does not depend on the name
    // given to SInt32. The first child is m_Low, the first field OldGauge transfers.
    const std::string storedType = stored.tree.m_Children.front().m_Type;
    // The last row repeats the first: after a miss by name and a miss by type, the field has to be
    // found again.
    const struct
    {
        const char* name;
        const char* type;
        SInt32 expected;
    } cases[] = {
        {"m_Low", storedType.c_str(), -3},
        {"m_Gone", storedType.c_str(), 0},
        {"m_Low", "Nothing", 0},
        {"m_Low", storedType.c_str(), -3},
    };
    // Declared outside the loop so that the text changes while the addresses stay the same.
    GaugeAskedAtRuntime gauge;
    for (const auto& row : cases)
    {
        SCOPED_TRACE(std::string(row.name) + " " + row.type);
        // At most 15 characters are copied and the rest is filled with zeros, so the text stays
        // terminated and a shorter one leaves no tail of a longer one.
        std::strncpy(gauge.name, row.name, sizeof(gauge.name) - 1);
        std::strncpy(gauge.type, row.type, sizeof(gauge.type) - 1);
        // Without this a miss would still show the -3 of an earlier row.
        gauge.m_Value = 0;
        ReadTolerantly(gauge, stored);
        EXPECT_EQ(gauge.m_Value, row.expected);
    }
}

// Fields of several stored types, to be asked for as others.
struct StoredTypes
{
    static const char* GetTypeString() { return "StoredTypes"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_Int, "m_Int", "int");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Transform, "m_Transform");
        transfer.Transfer(m_Script, "m_Script");
        // Stored as "vector_set", a name that is accepted where "set" is wanted but not where
        // "vector" is.
        transfer.TransferWithTypeString(m_Set, "m_Set", "vector_set");
        transfer.Transfer(m_Name, "m_Name");
    }
    SInt32 m_Int = 0;
    float m_Float = 0;
    NamedReference<FileTextureName> m_Texture;
    NamedReference<TransformName> m_Transform;
    NamedReference<ScriptName> m_Script;
    std::vector<SInt32> m_Set;
    std::string m_Name;
};

// Checks the answers themselves and not the values read: for each pair of stored and wanted type,
// the result code and whether a converter is handed back. All rows share one reader, so each one
// also checks that the row before left it at the root.
TEST(SafeBinaryRead, BeginTransferAnswersByStoredAndWantedType)
{
    EnsureSafeBinaryReadConversions();
    StoredTypes object;
    const StoredObject stored = StoreObject(object);
    MemoryCacherRead cache(stored.data.data(), static_cast<SInt64>(stored.data.size()));
    SafeBinaryRead reader;
    reader.Init(&stored.tree, 0, static_cast<SInt64>(stored.data.size()), 0);
    reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(stored.data.size()));
    // Fields are looked up below the node that is open, so without the root none of the rows would
    // mean anything.
    ASSERT_EQ(reader.BeginTransfer("Base", "StoredTypes", nullptr), SafeBinaryRead::kMatchesType);

    // kNeedsConversion with no converter is the answer for types that cannot be turned into each
    // other, such as float to int. The row order matters: the last rows go back to the first
    // stored field.
    const struct
    {
        const char* field;
        const char* wantedType;
        SInt32 result;
        bool converter;
    } cases[] = {
        {"m_Int", "int", SafeBinaryRead::kFastPathMatchesType, false},
        {"m_Int", "UInt8", SafeBinaryRead::kNeedsConversion, true},
        {"m_Float", "int", SafeBinaryRead::kNeedsConversion, false},
        {"m_Float", "double", SafeBinaryRead::kNeedsConversion, true},
        {"m_Texture", "PPtr<Texture2D>", SafeBinaryRead::kFastPathMatchesType, false},
        {"m_Texture", "PPtr<Texture>", SafeBinaryRead::kFastPathMatchesType, false},
        {"m_Transform", "PPtr<$WeaponScript>", SafeBinaryRead::kFastPathMatchesType, false},
        {"m_Script", "PPtr<Transform>", SafeBinaryRead::kNeedsConversion, false},
        {"m_Set", "set", SafeBinaryRead::kMatchesType, false},
        // A rename is one step.
        {"m_Set", "vector", SafeBinaryRead::kNeedsConversion, false},
        // Strings hold aligned data: never a constant stride.
        {"m_Name", "string", SafeBinaryRead::kMatchesType, false},
        {"m_Missing", "int", SafeBinaryRead::kNotFound, false},
        // Behind the last match, and twice in a row.
        {"m_Int", "int", SafeBinaryRead::kFastPathMatchesType, false},
        {"m_Int", "int", SafeBinaryRead::kFastPathMatchesType, false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(std::string(row.field) + " as " + row.wantedType);
        // Starts out set, so that a null afterwards proves BeginTransfer cleared it, also when the
        // field is not found.
        ConversionFunction converter = [](void*, SafeBinaryRead&) { return false; };
        const SInt32 result = reader.BeginTransfer(row.field, row.wantedType, &converter);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(converter != nullptr, row.converter);
        // A field that is not found is not opened, so there is nothing to close; each
        // BeginTransfer that finds one needs its EndTransfer.
        if (result != SafeBinaryRead::kNotFound)
        {
            EXPECT_EQ(reader.GetActiveNode()->m_Name, row.field);
            reader.EndTransfer();
        }
        EXPECT_EQ(reader.GetActiveNode(), &stored.tree);
    }
    reader.EndTransfer();
    reader.GetCursor().CompleteWriting();
}

struct LodMeshName
{
    static constexpr const char* kTypeString = "PPtr<LodMesh>";
};
struct MeshName
{
    static constexpr const char* kTypeString = "PPtr<Mesh>";
};

// The nested record: it holds a field of the same name as the outer class, but under a type name
// for which no rename is registered.
template <class Reference> struct MeshHolder
{
    static const char* GetTypeString() { return "MeshHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The field name comes with the reference type, so one template gives the old layouts and
        // the current one.
        transfer.Transfer(m_Mesh, Reference::kFieldName);
    }
    Reference m_Mesh;
};

template <class Reference> struct MeshFilterLayout
{
    static const char* GetTypeString() { return "MeshFilter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mesh, Reference::kFieldName);
        transfer.Transfer(m_Inner, "m_Inner");
    }
    Reference m_Mesh;
    MeshHolder<Reference> m_Inner;
};

// Both the field name and the reference type differ from the current ones, so reading it takes a
// field rename and a type rename together. OlderMeshField needs only the field rename.
struct LodMeshField : NamedReference<LodMeshName>
{
    static constexpr const char* kFieldName = "m_LodMesh";
};
struct OlderMeshField : NamedReference<MeshName>
{
    static constexpr const char* kFieldName = "m_OldMesh";
};
struct MeshField : NamedReference<MeshName>
{
    static constexpr const char* kFieldName = "m_Mesh";
};

TEST(SafeBinaryRead, FieldRenamesApplyDirectlyUnderTheirClass)
{
    RegisterTypeRename("PPtr<LodMesh>", "PPtr<Mesh>");
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    RegisterFieldRename("MeshFilter", "m_OldMesh", "m_Mesh");
    // One current name can have several old ones; they are returned in the order they were
    // registered.
    const OldFieldNames* oldNames = FindOldFieldNames("MeshFilter", "m_Mesh");
    ASSERT_NE(oldNames, nullptr);
    EXPECT_EQ(*oldNames, (OldFieldNames{"m_LodMesh", "m_OldMesh"}));

    MeshFilterLayout<LodMeshField> lodFilter;
    lodFilter.m_Mesh.instanceID = 7;
    lodFilter.m_Inner.m_Mesh.instanceID = 8;
    const StoredObject lodStored = StoreObject(lodFilter);
    MeshFilterLayout<OlderMeshField> olderFilter;
    olderFilter.m_Mesh.instanceID = 9;
    const StoredObject olderStored = StoreObject(olderFilter);

    MeshFilterLayout<MeshField> filter;
    ReadTolerantly(filter, lodStored);
    EXPECT_EQ(filter.m_Mesh.instanceID, 7);
    // Not under the nested record, which is read with another type name.
    EXPECT_EQ(filter.m_Inner.m_Mesh.instanceID, 0);

    MeshFilterLayout<MeshField> older;
    ReadTolerantly(older, olderStored);
    EXPECT_EQ(older.m_Mesh.instanceID, 9);

    MeshFilterLayout<MeshField> otherClass;
    // Renames are looked up by the class name given to the reader. With "OtherFilter" neither
    // rename applies, although tree and data are the ones that gave 7 above.
    ReadTolerantly(otherClass, &lodStored.tree, lodStored.data, 0, 4096, "OtherFilter");
    EXPECT_EQ(otherClass.m_Mesh.instanceID, 0);
}

// A script-driven object: the renames of its script class apply once the
// root's type name is overridden.
struct StyleHolder
{
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Only this reader is asked to override its type name, and the other transfer classes
        // never see the call. It has to come before the transfer below, whose name is looked up
        // under the class name then in force.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (m_OverrideTypeName)
                transfer.OverrideTypeName("GUISkin");
        }
        // The name is a member, so one class can write the old field name and read with the new
        // one.
        transfer.Transfer(m_Styles, m_FieldName);
    }
    const char* m_FieldName = "m_CustomStyles";
    bool m_OverrideTypeName = true;
    SInt32 m_Styles = 0;
};

TEST(SafeBinaryRead, OverriddenTypeNameSelectsTheScriptClassRenames)
{
    // Registered for the script class, not for "MonoBehaviour", the name the object is read with.
    // Without the override the lookup finds no old name and m_Styles stays 0.
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    StyleHolder old;
    old.m_FieldName = "customStyles";
    old.m_Styles = 3;
    const StoredObject stored = StoreObject(old);

    StyleHolder script;
    ReadTolerantly(script, stored);
    EXPECT_EQ(script.m_Styles, 3);
    StyleHolder withoutOverride;
    withoutOverride.m_OverrideTypeName = false;
    ReadTolerantly(withoutOverride, stored);
    EXPECT_EQ(withoutOverride.m_Styles, 0);
}

// What renames come to is kept with the stored tree; a rename registered
// later still applies to the next read of the same tree.
TEST(SafeBinaryRead, FieldRenameRegisteredAfterAReadAppliesToTheNextRead)
{
    StyleHolder old;
    old.m_FieldName = "m_LateOldName";
    old.m_OverrideTypeName = false;
    old.m_Styles = 6;
    const StoredObject stored = StoreObject(old);

    StyleHolder current;
    current.m_FieldName = "m_LateNewName";
    current.m_OverrideTypeName = false;
    ReadTolerantly(current, &stored.tree, stored.data, 0, MemoryCacherRead::kDefaultBlockSize, "LateRenamed");
    // This read has to miss, so that an outcome without the rename is already kept with the tree
    // when the rename arrives.
    EXPECT_EQ(current.m_Styles, 0);
    RegisterFieldRename("LateRenamed", "m_LateOldName", "m_LateNewName");
    ReadTolerantly(current, &stored.tree, stored.data, 0, MemoryCacherRead::kDefaultBlockSize, "LateRenamed");
    EXPECT_EQ(current.m_Styles, 6);
}

TEST(SafeBinaryRead, RootOfAnotherNameIsReportedAndReadAllTheSame)
{
    TransferTestObject filled = MakeFilledTestObject();
    StoredObject stored = StoreObject(filled);
    // Changes the root node alone; the fields below keep their names and are still found.
    stored.tree.m_Name = "NotBase";
    LogCapture capture;
    TransferTestObject object;
    EXPECT_FALSE(ReadTolerantly(object, stored).failed);
    EXPECT_EQ(object, filled);
    // Exactly one message, and the read still counts as successful. The assertion also protects
    // the access to the first entry below.
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "name != m_OldBaseType->m_Name");
}

struct Numbers
{
    static const char* GetTypeString() { return "Numbers"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
        // Stored behind the array, so its position depends on the array's stored length being
        // worked out correctly.
        transfer.Transfer(m_After, "m_After");
    }
    std::vector<SInt32> m_Values;
    SInt32 m_After = 0;
};

// Goes from the root to m_Values, its first child, and on to the array node below it, whose first
// child describes the count. The result refers into the given tree, so changing it changes the
// tree.
TypeTree& ValuesArrayNode(TypeTree& root)
{
    return root.m_Children.front().m_Children.front();
}

TEST(SafeBinaryRead, ArrayCountsOfOtherTypesOrMissing)
{
    EnsureSafeBinaryReadConversions();
    Numbers written;
    written.m_Values = {1, 2, 3};
    written.m_After = 4;
    const struct
    {
        const char* sizeType;
        const char* sizeName;
        std::vector<SInt32> expected;
    } cases[] = {
        {"SInt32", "size", {1, 2, 3}},
        {"UInt32", "size", {1, 2, 3}},
        {"int", "size", {1, 2, 3}},
        // No count stored: the two elements already there are read.
        {"SInt32", "length", {1, 2}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(std::string(row.sizeType) + " " + row.sizeName);
        for (bool swapped : {false, true})
        {
            // Stored anew for each case, because the tree is edited below. The edit comes after
            // the swap, so the bytes are already in the order the true type gives them.
            StoredObject stored = StoreObject(written, swapped);
            TypeTree& size = ValuesArrayNode(stored.tree).m_Children.front();
            size.m_Type = row.sizeType;
            size.m_Name = row.sizeName;
            Numbers numbers;
            // Two elements in advance: a count that is found replaces them with three, and a
            // missing one leaves room for just two.
            numbers.m_Values = {0, 0};
            ReadTolerantly(numbers, stored, swapped ? kSwapEndianess : kNoTransferInstructionFlags);
            EXPECT_EQ(numbers.m_Values, row.expected);
            // Holds also when no count is found and only two elements are read. A position worked
            // out from those two would land on the third element and give 3.
            EXPECT_EQ(numbers.m_After, 4);
        }
    }
}

// Variable-size elements are positioned one after the other; asking for the
// same array again finds its elements at the same places.
struct TwoPasses
{
    static const char* GetTypeString() { return "TwoPasses"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Strings, "m_Strings");
        // The same stored field read into a second member, so the reader has to go back to the
        // start of the array and position its elements again.
        transfer.Transfer(m_Again, "m_Strings");
    }
    std::vector<std::string> m_Strings;
    std::vector<std::string> m_Again;
};

TEST(SafeBinaryRead, VariableSizeElementsAndTypelessData)
{
    TwoPasses written;
    // Lengths of 0, 3, 5 and 17 make each element's place depend on the ones before it and on
    // their padding.
    written.m_Strings = {"", "one", "three", "seventeen chars!!"};
    const StoredObject stored = StoreObject(written);
    TwoPasses read;
    ReadTolerantly(read, stored);
    EXPECT_EQ(read.m_Strings, written.m_Strings);
    EXPECT_EQ(read.m_Again, written.m_Strings);

    // An absent typeless field has size 0, and reading 0 bytes reads nothing.
    MemoryCacherRead cache(stored.data.data(), static_cast<SInt64>(stored.data.size()));
    SafeBinaryRead reader;
    reader.Init(&stored.tree, 0, static_cast<SInt64>(stored.data.size()), 0);
    reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(stored.data.size()));
    reader.BeginTransfer("Base", "TwoPasses", nullptr);
    // Not 0 to begin with, so the test sees that the missing field sets the size rather than
    // leaving it alone.
    SInt32 size = 12;
    reader.ReadTypelessDataSize(size, "image data");
    EXPECT_EQ(size, 0);
    UInt8 untouched = 0xAB;
    reader.ReadDirect(&untouched, 0);
    EXPECT_EQ(untouched, 0xAB);
    reader.EndTransfer();
    reader.GetCursor().CompleteWriting();
}

// The tree is a bare root with no children and no bytes, and no cursor is set up: the version
// queries need only the node that is open.
TEST(SafeBinaryRead, VersionQueriesLookAtTheStoredVersion)
{
    TypeTree root;
    root.m_Name = "Base";
    root.m_Version = 3;
    SafeBinaryRead reader;
    reader.Init(&root, 0, 0, 0);
    ASSERT_EQ(reader.BeginTransfer("Base", "Versioned", nullptr), SafeBinaryRead::kMatchesType);
    // The stored version is 3. It is current only when the class declares exactly 3; data newer
    // than the declared version is no more current than older data.
    const struct
    {
        SInt32 declared;
        bool current;
    } declarations[] = {{1, false}, {3, true}, {4, false}};
    for (const auto& row : declarations)
    {
        reader.SetVersion(row.declared);
        EXPECT_EQ(reader.IsCurrentVersion(), row.current) << row.declared;
    }
    // IsVersion and IsOldVersion hold only for the stored 3, while IsVersionAtMost(v) asks whether
    // 3 <= v: true for 3 and 4, false for 2 and -1. The version declared last, 4, plays no part.
    const struct
    {
        SInt32 version;
        bool is;
        bool atMost;
    } queries[] = {{2, false, false}, {3, true, true}, {4, false, true}, {-1, false, false}};
    for (const auto& row : queries)
    {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(reader.IsVersion(row.version), row.is);
        EXPECT_EQ(reader.IsOldVersion(row.version), row.is);
        EXPECT_EQ(reader.IsVersionAtMost(row.version), row.atMost);
    }
    reader.EndTransfer();
}

// Keeps both parts of the reference visible in one number: file 1234 with path 0 becomes 1234000.
SInt32 ReferenceToTestID(SerializedFileReference reference)
{
    return reference.fileID * 1000 + reference.pathID;
}

TEST(SafeBinaryRead, FileReferencesBecomeInstanceIDs)
{
    // Has to be in place before the read, which turns the stored pairs into instance IDs through
    // it.
    SetSerializedReferenceFunctions(nullptr, &ReferenceToTestID);
    TransferTestObject filled = MakeFilledTestObject();
    // Written without the flag: (instance ID, 0).
    const StoredObject stored = StoreObject(filled);
    TransferTestObject object;
    // With this flag the stored pair is taken as file ID and path ID, so the instance ID written
    // as 1234 arrives as the file ID.
    ReadTolerantly(object, stored, kReadWriteFromSerializedFile);
    EXPECT_EQ(object.m_Reference.instanceID, 1234 * 1000);
    EXPECT_EQ(object.m_Pairs[0].second.instanceID, -10000 * 1000);
    // The functions would otherwise stay set after this test and apply to later reads that use the
    // flag.
    SetSerializedReferenceFunctions(nullptr, nullptr);
}
} // namespace
