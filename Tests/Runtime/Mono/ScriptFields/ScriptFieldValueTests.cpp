// Single-valued script fields through every transfer kind: their stored
// bytes and type-tree forms, byte-swapped and tolerant reads, and object
// references with file references, remapping and the class test.

#include "ScriptFieldTestSupport.h"

#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Tests/TestSupport/LogCapture.h"

using namespace scriptfieldtest;

namespace
{
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new ScriptFieldEnvironment);

// Every stored kind, with the kinds that are not stored among them.
const FieldNames kValueFields = {
    "flag",    "number",    "small", "byteEnum", "intEnum", "ratio",    "precise", "text",  "empty",
    "missing", "v2",        "v3",    "v4",       "rect",    "rotation", "matrix",  "color", "mask",
    "camera",  "component", "big",   "letter",   "plain",   "nested",   "anything"};

// The offsets go into the last column over an identity matrix, so for (5, 6, 7) Get(1, 3) is 6
// while its mirror Get(3, 1) stays 0. That asymmetry lets the tests tell a transposed matrix from
// a right one.
Matrix4x4f TranslationMatrix(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.Get(0, 3) = x;
    matrix.Get(1, 3) = y;
    matrix.Get(2, 3) = z;
    return matrix;
}

// One managed object with a distinct value in nearly every stored field, so that a field skipped
// or mixed up with its neighbour shows in the bytes. The component field is left unset and serves
// as the null reference.
struct ValueFixture
{
    // Destroyed together with the fixture, so its ID and twin are good for comparisons just as
    // long as the fixture lives.
    EngineObject camera{kTestCameraClassID};
    MonoObject* object = NewObject("ValueFields");

    ValueFixture()
    {
        // SetValue hands Mono the address of a T, and Mono copies as many bytes as the managed
        // field's type has. T must therefore match the field's size: UInt8 for the flag and the
        // byte enum, int for the int enum.
        SetValue<UInt8>(object, "flag", 1);
        SetValue<int>(object, "number", 7);
        SetValue<UInt8>(object, "small", 9);
        SetValue<UInt8>(object, "byteEnum", 200);
        SetValue<int>(object, "intEnum", -3);
        SetValue<float>(object, "ratio", 1.5f);
        SetValue<double>(object, "precise", 2.25);
        SetText(object, "text", "abc");
        SetText(object, "empty", "");
        // A null string next to an empty one: both are stored alike, but writing must not turn the
        // null one into an empty string.
        SetText(object, "missing", nullptr);
        SetValue(object, "v2", Vector2f(1, 2));
        SetValue(object, "v3", Vector3f(1, 2, 3));
        SetValue(object, "v4", Vector4f(1, 2, 3, 4));
        SetValue(object, "rect", Rectf(1, 2, 3, 4));
        SetValue(object, "rotation", Quaternionf(0, 0, 0, 1));
        SetValue(object, "matrix", TranslationMatrix(5, 6, 7));
        SetValue(object, "color", ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
        SetValue(object, "mask", BitField(0x81));
        SetObject(object, "camera", camera.Twin());
        // A field of a kind that is not stored. ExpectedValueBytes has no entry for it, so if it
        // were written the stream would grow and the comparison would fail.
        SetValue<SInt64>(object, "big", 11);
    }
};

// What the fixture's fields are stored as, in either byte order.
std::vector<UInt8> ExpectedValueBytes(SInt32 cameraID, bool swapped = false)
{
    // Built by hand rather than by the writer, so the same bytes can check the writer and feed the
    // readers independently. The sequence must follow kValueFields, and a value changed in
    // ValueFixture must be changed here too.
    StreamBytes bytes(swapped);
    // The three one-byte values, flag, small and byteEnum, are each followed by padding; the wider
    // numbers follow one another without any.
    bytes.U8(1).Align().S32(7).U8(9).Align().U8(200).Align().S32(-3).F32(1.5f).Value(2.25);
    // For text, empty and missing: the null string has the same stored form as the empty one.
    bytes.String("abc").String("").String("");
    bytes.F32(1).F32(2);
    bytes.F32(1).F32(2).F32(3);
    bytes.F32(1).F32(2).F32(3).F32(4);
    bytes.F32(1).F32(2).F32(3).F32(4);
    bytes.F32(0).F32(0).F32(0).F32(1);
    // Row by row: the translation ends each of the first three rows.
    bytes.F32(1).F32(0).F32(0).F32(5).F32(0).F32(1).F32(0).F32(6);
    bytes.F32(0).F32(0).F32(1).F32(7).F32(0).F32(0).F32(0).F32(1);
    bytes.F32(0.25f).F32(0.5f).F32(0.75f).F32(1);
    bytes.U32(0x81);
    // The unset component is stored as instance ID 0. The fields after it in kValueFields, from
    // big to anything, add no bytes.
    bytes.Reference(cameraID).Reference(0);
    return bytes.Bytes();
}
} // namespace

// Only the declared type is looked at, no value is transferred. A byte enum shares the kind of
// flag and small but lacks their extra 0x100 meta flag, which is why the flags are compared as
// well as the kind.
TEST(ScriptFieldValues, FieldsAreClassifiedByTheirDeclaredType)
{
    MonoObject* object = NewObject("ValueFields");
    const struct
    {
        const char* field;
        ScriptValueKind kind;
        TransferMetaFlags metaFlags;
    } cases[] = {
        {"flag", ScriptValueKind::kUInt8, 0x900},
        {"small", ScriptValueKind::kUInt8, 0x900},
        {"byteEnum", ScriptValueKind::kUInt8, 0x800},
        {"number", ScriptValueKind::kInt, 0x800},
        {"intEnum", ScriptValueKind::kInt, 0x800},
        {"ratio", ScriptValueKind::kFloat, 0x800},
        {"precise", ScriptValueKind::kDouble, 0x800},
        {"text", ScriptValueKind::kString, 0x800},
        {"v2", ScriptValueKind::kVector2, 0x800},
        {"v3", ScriptValueKind::kVector3, 0x800},
        {"v4", ScriptValueKind::kVector4, 0x800},
        {"rect", ScriptValueKind::kRect, 0x800},
        {"rotation", ScriptValueKind::kQuaternion, 0x800},
        {"matrix", ScriptValueKind::kMatrix4x4, 0x800},
        {"color", ScriptValueKind::kColor, 0x800},
        {"mask", ScriptValueKind::kLayerMask, 0x800},
        {"camera", ScriptValueKind::kObjectReference, 0x800},
        {"component", ScriptValueKind::kObjectReference, 0x800},
        {"shortEnum", ScriptValueKind::kUnsupportedEnum, 0x800},
        {"longEnum", ScriptValueKind::kUnsupportedEnum, 0x800},
        {"big", ScriptValueKind::kNotSerialized, 0x800},
        {"letter", ScriptValueKind::kNotSerialized, 0x800},
        {"plain", ScriptValueKind::kNotSerialized, 0x800},
        {"anything", ScriptValueKind::kNotSerialized, 0x800},
        {"nested", ScriptValueKind::kClass, 0x800},
        {"numbers", ScriptValueKind::kArray, 0x800},
        {"numberList", ScriptValueKind::kArray, 0x800},
    };
    for (const auto& entry : cases)
    {
        // Unsupported enums have a kind apart from kNotSerialized because transfers report them in
        // the log, as a later test counts.
        const ScriptValueType type =
            ClassifyScriptField(mono_field_get_type(FieldOf(object, entry.field)), GetMonoManager());
        EXPECT_EQ(type.kind, entry.kind) << entry.field;
        EXPECT_EQ(type.metaFlags, entry.metaFlags) << entry.field;
    }
    // The camera and component fields have the same kind, so the class is what tells them apart;
    // reads use it to refuse objects of the wrong class.
    EXPECT_EQ(ClassifyScriptField(mono_field_get_type(FieldOf(object, "camera")), GetMonoManager()).klass,
              EngineClass("Camera"));
}

// The whole stream is compared at once, so a field that is out of order, unpadded or written in
// excess fails as surely as a wrong value.
TEST(ScriptFieldValues, EachKindIsWrittenInItsStoredForm)
{
    ValueFixture fixture;
    EXPECT_EQ(WriteFields(fixture.object, kValueFields), ExpectedValueBytes(fixture.camera.ID()));
    // Writing changes nothing: the null string stays null.
    EXPECT_EQ(GetObject(fixture.object, "missing"), nullptr);
}

TEST(ScriptFieldValues, NativeAndSwappedReadsGiveBackWhatWasWritten)
{
    ValueFixture fixture;
    // The yardstick for both passes: whichever byte order was read, writing the object again gives
    // native order.
    const std::vector<UInt8> native = ExpectedValueBytes(fixture.camera.ID());
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // A fresh object for each pass, so no value left from the first pass can hide a field that
        // the second failed to read.
        MonoObject* read = NewObject("ValueFields");
        const std::vector<UInt8> stored = ExpectedValueBytes(fixture.camera.ID(), swapped);
        // The byte order is part of the reader's type, not a runtime flag, hence a branch for
        // each.
        if (swapped)
            ASSERT_TRUE(ReadFields<StreamReadSwappedTransfer>(read, kValueFields, stored));
        else
            ASSERT_TRUE(ReadFields<StreamReadTransfer>(read, kValueFields, stored));
        EXPECT_EQ(WriteFields(read, kValueFields), native);
        // Writing back could hide a mistake made alike in reading and writing, so some fields are
        // also checked directly in the managed object.
        EXPECT_EQ(GetValue<double>(read, "precise"), 2.25);
        EXPECT_EQ(GetValue<Matrix4x4f>(read, "matrix").Get(1, 3), 6);
        // The stored instance ID leads back to the very same twin, not to a new wrapper.
        EXPECT_EQ(GetObject(read, "camera"), fixture.camera.Twin());
        // Strings are never read as null.
        ASSERT_NE(GetObject(read, "missing"), nullptr);
        EXPECT_EQ(GetText(read, "missing"), "");
        // Fields that are not stored keep their values.
        EXPECT_EQ(GetValue<SInt64>(read, "big"), 0);
    }
}

// The tree depends on the declared types, not the values: text, empty and missing get the same
// nodes, and fields that are not stored get none.
TEST(ScriptFieldValues, TypeTreeHasTheEngineFormOfEachKind)
{
    ValueFixture fixture;
    // Each line gives the name, type, byte size and meta flags, indented by depth. A size of -1
    // marks a string, its Array and the root that holds them, whose lengths vary; the matrix has
    // 16 floats of 4 bytes, so 64. The flag field's 0x4900 is the 0x900 of its classification plus
    // 0x4000, which the padded one-byte fields carry.
    const std::vector<std::string> expected = {
        "Base Script -1 0x8000",
        "  flag UInt8 1 0x4900",
        "  number int 4 0x800",
        "  small UInt8 1 0x4900",
        "  byteEnum UInt8 1 0x4800",
        "  intEnum int 4 0x800",
        "  ratio float 4 0x800",
        "  precise double 8 0x800",
        "  text string -1 0x8800",
        "    Array Array -1 0x4801 array",
        "      size SInt32 4 0x801",
        "      data char 1 0x801",
        "  empty string -1 0x8800",
        "    Array Array -1 0x4801 array",
        "      size SInt32 4 0x801",
        "      data char 1 0x801",
        "  missing string -1 0x8800",
        "    Array Array -1 0x4801 array",
        "      size SInt32 4 0x801",
        "      data char 1 0x801",
        "  v2 Vector2f 8 0x800",
        "    x float 4 0x800",
        "    y float 4 0x800",
        "  v3 Vector3f 12 0x2800",
        "    x float 4 0x2800",
        "    y float 4 0x2800",
        "    z float 4 0x2800",
        "  v4 Vector4f 16 0x2800",
        "    x float 4 0x2800",
        "    y float 4 0x2800",
        "    z float 4 0x2800",
        "    w float 4 0x2800",
        "  rect Rectf 16 0x800 v2",
        "    x float 4 0x800",
        "    y float 4 0x800",
        "    width float 4 0x800",
        "    height float 4 0x800",
        "  rotation Quaternionf 16 0x2800",
        "    x float 4 0x2800",
        "    y float 4 0x2800",
        "    z float 4 0x2800",
        "    w float 4 0x2800",
        "  matrix Matrix4x4f 64 0x800",
        "    e00 float 4 0x800",
        "    e01 float 4 0x800",
        "    e02 float 4 0x800",
        "    e03 float 4 0x800",
        "    e10 float 4 0x800",
        "    e11 float 4 0x800",
        "    e12 float 4 0x800",
        "    e13 float 4 0x800",
        "    e20 float 4 0x800",
        "    e21 float 4 0x800",
        "    e22 float 4 0x800",
        "    e23 float 4 0x800",
        "    e30 float 4 0x800",
        "    e31 float 4 0x800",
        "    e32 float 4 0x800",
        "    e33 float 4 0x800",
        "  color ColorRGBA 16 0x2800",
        "    r float 4 0x2801",
        "    g float 4 0x2801",
        "    b float 4 0x2801",
        "    a float 4 0x2801",
        "  mask BitField 4 0x800 v2",
        "    m_Bits UInt32 4 0x801",
        "  camera PPtr<$Camera> 8 0x800",
        "    m_FileID SInt32 4 0x801",
        "    m_PathID SInt32 4 0x801",
        "  component PPtr<$Component> 8 0x800",
        "    m_FileID SInt32 4 0x801",
        "    m_PathID SInt32 4 0x801",
    };
    EXPECT_EQ(DescribeFields(fixture.object, kValueFields), expected);
    // An element class's form is the same without an instance.
    EXPECT_EQ(DescribeTypeTree(FieldTypeTree(TestClass("ValueFields"), nullptr, kValueFields)), expected);
}

TEST(ScriptFieldValues, ReferenceTypeNamesHoldClassNamesOfAnyLength)
{
    // Must equal the class name of the longNamed field letter for letter. The two adjacent
    // literals form one string.
    const std::string className =
        "ACameraWhoseClassNameIsLongerThanTheOneHundredAndTwentyCharactersThatAFixedType"
        "NameBufferWouldHoldWithoutOverflowingItsEndByFar";
    ValueFixture fixture;
    const TypeTree tree = FieldTypeTree(TestClass("ValueFields"), fixture.object, {"longNamed"});
    // Stops the test here if the field gave no node, as front() on an empty vector is undefined.
    ASSERT_EQ(tree.m_Children.size(), 1u);
    EXPECT_EQ(tree.m_Children.front().m_Type, "PPtr<$" + className + ">");
}

// The tree describes the layout without the byte order, so one tree serves both passes. Here a
// transfer flag announces swapped data, where the stream readers have a type for each order.
TEST(ScriptFieldValues, TolerantReadOfTheOwnLayoutInEitherByteOrder)
{
    ValueFixture fixture;
    const StoredLayout stored = StoreFields(fixture.object, kValueFields);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        MonoObject* read = NewObject("ValueFields");
        ASSERT_TRUE(ReadFieldsTolerantly(read, kValueFields, stored.tree,
                                         ExpectedValueBytes(fixture.camera.ID(), swapped),
                                         swapped ? TransferInstructionFlags{kSwapEndianess} : 0u));
        // stored.bytes came from the fixture in native order, so it is the right answer for the
        // swapped pass too.
        EXPECT_EQ(WriteFields(read, kValueFields), stored.bytes);
    }
}

namespace
{
// An older script: "number" was a byte, "ratio" an int, "v3" had no "y",
// "text" did not exist, "component" held a camera and "camera" a component,
// and a field since removed came first.
struct OlderValueFields
{
    // Comes first so that fields must be found by name: a reader going by position would take this
    // 99 for the number.
    SInt32 removed = 99;
    UInt8 number = 42;
    SInt32 ratio = 3;
    struct Vector3WithoutY
    {
        // The same type name as today's vector, so the difference lies in the children alone and
        // the reader has to match them one by one.
        static const char* GetTypeString() { return "Vector3f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(z, "z");
        }
        float x = 10, z = 30;
    } v3;
    ScriptPPtr camera;
    ScriptPPtr component;

    // StoreRecord runs this routine once for the tree and once for the bytes, so the two agree by
    // construction. The order of the calls is the stored order.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(removed, "removed");
        transfer.Transfer(number, "number");
        // Pads after the single byte so that the ratio starts aligned.
        transfer.Align();
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(v3, "v3");
        // The type names are crossed on purpose and lack the $ of the current form, PPtr<$Camera>.
        // The component is still expected to arrive below, so a differing PPtr name must not stop
        // a reference from being read.
        transfer.TransferWithTypeString(camera, "camera", "PPtr<Component>");
        transfer.TransferWithTypeString(component, "component", "PPtr<Camera>");
    }
};
} // namespace

TEST(ScriptFieldValues, TolerantReadOfAnOlderLayout)
{
    // Its values are the ones that fields without usable stored data must keep, such as the ratio
    // of 1.5 and the y of 2.
    ValueFixture fixture;
    EngineObject component(kTestComponentClassID);
    OlderValueFields older;
    older.camera.instanceID = component.ID();
    older.component.instanceID = fixture.camera.ID();
    // The IDs have to be set before this call, since it writes the record's bytes at once.
    const StoredLayout stored = StoreRecord(older);

    // Starting from null proves that the read itself supplies the empty string checked below.
    SetText(fixture.object, "text", nullptr);
    ASSERT_TRUE(ReadFieldsTolerantly(fixture.object, {"number", "ratio", "v3", "text", "camera", "component"},
                                     stored.tree, stored.bytes));
    // Converted from the stored byte.
    EXPECT_EQ(GetValue<int>(fixture.object, "number"), 42);
    // No conversion from an int to a float: the value stays.
    EXPECT_EQ(GetValue<float>(fixture.object, "ratio"), 1.5f);
    // The missing member keeps its value.
    EXPECT_EQ(GetValue<Vector3f>(fixture.object, "v3"), Vector3f(10, 2, 30));
    // An absent string field becomes empty, never null.
    ASSERT_NE(GetObject(fixture.object, "text"), nullptr);
    EXPECT_EQ(GetText(fixture.object, "text"), "");
    // A component is no camera; a camera is a component.
    EXPECT_EQ(GetObject(fixture.object, "camera"), nullptr);
    EXPECT_EQ(GetObject(fixture.object, "component"), fixture.camera.Twin());
}

TEST(ScriptFieldValues, ReferencesAsFileReferencesAndOfTheWrongClass)
{
    ValueFixture fixture;
    EngineObject component(kTestComponentClassID);
    SetObject(fixture.object, "component", component.Twin());
    const FieldNames references = {"camera", "component"};

    // With this flag a reference is stored as the pair from TestFileReference: an object with ID 5
    // would be written as 1 and 1005, and reading subtracts the 1000 to get 5 again.
    const std::vector<UInt8> fileBytes =
        WriteFields(fixture.object, references, kReadWriteFromSerializedFile);
    EXPECT_EQ(fileBytes,
              StreamBytes().S32(1).S32(fixture.camera.ID() + 1000).S32(1).S32(component.ID() + 1000).Bytes());
    MonoObject* read = NewObject("ValueFields");
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(read, references, fileBytes, kReadWriteFromSerializedFile));
    EXPECT_EQ(GetObject(read, "camera"), fixture.camera.Twin());
    EXPECT_EQ(GetObject(read, "component"), component.Twin());

    // Without file references the second word is ignored; a component stored
    // for the camera field arrives as null, an unknown ID too.
    const std::vector<UInt8> swappedIDs =
        StreamBytes().S32(component.ID()).S32(12345).S32(fixture.camera.ID() + 4000).S32(0).Bytes();
    // The object still holds both references from the read above, so the nulls below show that a
    // refused reference overwrites the old one instead of leaving it in place.
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(read, references, swappedIDs));
    EXPECT_EQ(GetObject(read, "camera"), nullptr);
    EXPECT_EQ(GetObject(read, "component"), nullptr);
}

TEST(ScriptFieldValues, RemappingVisitsReferencesAndWritesBackOnlyWhenAsked)
{
    ValueFixture fixture;
    EngineObject otherCamera(kTestCameraClassID);
    EngineObject component(kTestComponentClassID);
    const SInt32 cameraID = fixture.camera.ID();
    // Every ID other than the fixture's camera is returned unchanged, so the null component stays
    // null when written back.
    RecordingFunctor toOther([&](SInt32 id) { return id == cameraID ? otherCamera.ID() : id; });

    RemapFields(fixture.object, kValueFields, toOther, false);
    // One entry per reference field, in field order. The null component is visited as well, with
    // ID 0, and the value fields cause no call.
    const std::vector<std::pair<SInt32, TransferMetaFlags>> seen = {{cameraID, 0x800}, {0, 0x800}};
    EXPECT_EQ(toOther.seen, seen);
    EXPECT_EQ(GetObject(fixture.object, "camera"), fixture.camera.Twin());

    // This run appends to toOther.seen, so the comparison with the expected list has to come
    // before it.
    RemapFields(fixture.object, kValueFields, toOther, true);
    EXPECT_EQ(GetObject(fixture.object, "camera"), otherCamera.Twin());

    // Gives the component's ID for whatever it is asked. The camera field refuses that object and
    // becomes null, while the component field, null until now, accepts it: a null reference can be
    // remapped to an object.
    RecordingFunctor toComponent([&](SInt32) { return component.ID(); });
    RemapFields(fixture.object, {"camera", "component"}, toComponent, true);
    EXPECT_EQ(GetObject(fixture.object, "camera"), nullptr);
    EXPECT_EQ(GetObject(fixture.object, "component"), component.Twin());
}

TEST(ScriptFieldValues, UnsupportedEnumsAreReportedByEveryKindAndNeverStored)
{
    ValueFixture fixture;
    // The supported field sits between the two unsupported ones, so a stray byte from the first
    // would shift its value and one from the second would lengthen the stream.
    const FieldNames fields = {"shortEnum", "number", "longEnum"};
    // Opened before the first transfer, because the reports of all the transfers below are counted
    // together.
    LogCapture capture;
    const std::vector<UInt8> bytes = WriteFields(fixture.object, fields);
    EXPECT_EQ(bytes, StreamBytes().S32(7).Bytes());
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(fixture.object, fields, bytes));
    ASSERT_TRUE(
        ReadFields<StreamReadSwappedTransfer>(fixture.object, fields, StreamBytes(true).S32(7).Bytes()));
    const StoredLayout stored = StoreFields(fixture.object, fields);
    EXPECT_EQ(stored.tree.m_Children.size(), 1u);
    ASSERT_TRUE(ReadFieldsTolerantly(fixture.object, fields, stored.tree, stored.bytes));
    // Returns each ID unchanged; these fields hold no references, so the remap is run for its enum
    // report alone.
    RecordingFunctor identity([](SInt32 id) { return id; });
    RemapFields(fixture.object, fields, identity, true);

    int shortReports = 0;
    // Each entry adds 1 if it holds the message and 0 if not, giving 1 + 2 + 2 + 1 + 1 = 7. The
    // exact count catches a transfer that reports twice as well as one that stays silent.
    for (const LogCapture::Entry& entry : capture.Entries())
        shortReports += entry.message.find("Unsupported enum type: shortEnum") != std::string::npos;
    // Write, two stream reads, the stored layout (tree and bytes), the tolerant read, the remap.
    EXPECT_EQ(shortReports, 7);
    EXPECT_TRUE(capture.Contains("Unsupported enum type: longEnum"));
    EXPECT_EQ(GetValue<int>(fixture.object, "number"), 7);
}

TEST(ScriptFieldValues, BadStreamsAreReportedAndLeaveUsableFields)
{
    ValueFixture fixture;
    // Each stream starts with a good number, then fails at the text's four-byte length: one byte
    // of it is there, or it promises 0x7FFFFFFF bytes with none following, or it is negative.
    const struct
    {
        const char* name;
        std::vector<UInt8> bytes;
    } cases[] = {
        {"truncated", StreamBytes().S32(7).U8(1).Bytes()},
        {"huge string", StreamBytes().S32(7).S32(0x7FFFFFFF).Bytes()},
        {"negative string", StreamBytes().S32(7).S32(-4).Bytes()},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // A new capture for each case, so the message from one cannot satisfy the check of the
        // next.
        LogCapture capture;
        MonoObject* read = NewObject("ValueFields");
        // The ratio is still requested after the failure, so the walk also goes on past a broken
        // string without harm.
        EXPECT_FALSE(ReadFields<StreamReadTransfer>(read, {"number", "text", "ratio"}, entry.bytes));
        EXPECT_TRUE(capture.Contains("is corrupted"));
        // What was read before the failure is kept.
        EXPECT_EQ(GetValue<int>(read, "number"), 7);
        ASSERT_NE(GetObject(read, "text"), nullptr);
        EXPECT_EQ(GetText(read, "text"), "");
    }
    // A string the runtime cannot convert (a lone surrogate) is written as empty.
    MonoObject* lone = NewObject("ValueFields");
    // The first half of a surrogate pair with no second half, which has no valid UTF-8 form.
    const mono_unichar2 surrogate[] = {0xD800};
    SetObject(lone, "text", mono_string_new_utf16(mono_domain_get(), surrogate, 1));
    // Just a length of zero: the failed conversion leaves no partial text in the stream.
    EXPECT_EQ(WriteFields(lone, {"text"}), StreamBytes().S32(0).Bytes());
    // Text that is not UTF-8 still gives a string.
    MonoObject* read = NewObject("ValueFields");
    // Neither 0xFF nor 0xFE can occur in UTF-8. The length of 2 is correct, so the stream itself
    // is sound and the read must succeed.
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(read, {"text"},
                                               StreamBytes().S32(2).U8(0xFF).U8(0xFE).Align().Bytes()));
    // Only the presence of a string is required; what the two bytes turn into is left open.
    EXPECT_NE(GetObject(read, "text"), nullptr);
}
