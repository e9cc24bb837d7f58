// Array and list script fields through every transfer kind: their stored
// bytes and type-tree forms, byte-swapped and tolerant reads, the rules for
// reusing the managed array, references and bad counts.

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

// Order matters here: ExpectedArrayBytes writes its values, and the type tree test lists its
// nodes, in this sequence, so a new stored field must go in at the same place in all three. The
// last eight names, from shortEnums on, add neither bytes nor nodes; they are there to show that
// skipping them disturbs nothing before them.
const FieldNames kArrayFields = {
    "ints",    "intList",    "floats", "floatList", "bytes",      "flags",      "byteEnums",  "intEnums",
    "strings", "stringList", "v2s",    "v3s",       "v3List",     "v4s",        "rotations",  "matrices",
    "colors",  "rects",      "masks",  "cameras",   "cameraList", "components", "shortEnums", "doubles",
    "longs",   "plains",     "jagged", "customs",   "table",      "fakeList"};

// Builds a managed string array in which a nullptr entry becomes a null element, not an empty
// string. The fixture relies on this to check how null strings are written.
MonoArray* StringArray(const std::vector<const char*>& texts)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        mono_array_setref(array, i, texts[i] != nullptr ? CStringToManagedString(texts[i]) : nullptr);
    return array;
}

// The element class is a parameter because it decides what the array may hold later: the same
// camera twin goes into both a Camera array and a Component array. Null entries are kept as null
// elements.
MonoArray* ObjectArray(MonoClass* elementClass, const std::vector<MonoObject*>& objects)
{
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        mono_array_setref(array, i, objects[i]);
    return array;
}

// The cast is unchecked, so the named field must be declared as an array. For a list field use
// ListItems, since the field itself then holds the list object. A null field comes back as
// nullptr.
MonoArray* GetArray(MonoObject* owner, const std::string& name)
{
    return reinterpret_cast<MonoArray*>(GetObject(owner, name));
}

// Covers the whole array, including slots beyond a list's count when given a backing array. A null
// array gives no texts, while a null element gives "(null)", so that a comparison can tell it from
// an empty string.
std::vector<std::string> Texts(MonoArray* array)
{
    std::vector<std::string> texts;
    for (uintptr_t i = 0; array != nullptr && i < mono_array_length(array); ++i)
    {
        MonoString* text = mono_array_get(array, MonoString*, i);
        texts.push_back(text != nullptr ? ManagedStringToString(text) : "(null)");
    }
    return texts;
}

// One script object with known contents for the writing, reading and remapping tests. The
// constructor sets neither ints nor floatList, stringList and cameraList, so the tests can see
// what a transfer makes of a null array and of a null list. The camera is a member because the
// object's reference arrays hold its twin and the expected bytes hold its ID.
struct ArrayFixture
{
    EngineObject camera{kTestCameraClassID};
    MonoObject* object = NewObject("ArrayFields");

    ArrayFixture()
    {
        MonoObject* o = object;
        // Eight slots with a count of 3, as a list has when it holds spare capacity. Only 1, 2, 3
        // belong to the list, so the stored form must be a count of 3 and three ints, without the
        // five zeros.
        SetList(o, "intList", NewArrayOf<int>(CoreClass("Int32"), {1, 2, 3, 0, 0, 0, 0, 0}), 3);
        SetObject(o, "floats", NewArrayOf<float>(CoreClass("Single"), {0.5f, -1}));
        SetObject(o, "bytes", NewArrayOf<UInt8>(CoreClass("Byte"), {1, 2, 3, 4, 5}));
        SetObject(o, "flags", NewArrayOf<UInt8>(CoreClass("Boolean"), {1, 0, 1}));
        // 200 does not fit a signed byte, so it would show up as a wrong value if the enum's
        // underlying type were taken as signed.
        SetObject(o, "byteEnums", NewArrayOf<UInt8>(ElementClassOf(o, "byteEnums"), {200}));
        SetObject(o, "intEnums", NewArrayOf<int>(ElementClassOf(o, "intEnums"), {5, -3}));
        SetObject(o, "strings", StringArray({"ab", nullptr}));
        SetObject(o, "v2s", NewArrayOf(EngineClass("Vector2"), std::vector<Vector2f>{{1, 2}}));
        SetObject(o, "v3s", NewArrayOf(EngineClass("Vector3"), std::vector<Vector3f>{{1, 2, 3}, {4, 5, 6}}));
        // The second vector lies beyond the count of 1 and must not appear in the stored bytes.
        SetList(o, "v3List", NewArrayOf(EngineClass("Vector3"), std::vector<Vector3f>{{7, 8, 9}, {0, 0, 0}}),
                1);
        SetObject(o, "v4s", NewArrayOf(EngineClass("Vector4"), std::vector<Vector4f>{{1, 2, 3, 4}}));
        SetObject(o, "rotations",
                  NewArrayOf(EngineClass("Quaternion"), std::vector<Quaternionf>{{0, 0, 0, 1}}));
        // Each matrix element equals its index in memory, which makes any change of order visible
        // in the stored floats.
        Matrix4x4f counting;
        for (int i = 0; i < 16; ++i)
            counting.m_Data[i] = static_cast<float>(i);
        SetObject(o, "matrices", NewArrayOf(EngineClass("Matrix4x4"), std::vector<Matrix4x4f>{counting}));
        SetObject(o, "colors",
                  NewArrayOf(EngineClass("Color"), std::vector<ColorRGBAf>{{0.25f, 0.5f, 0.75f, 1}}));
        SetObject(o, "rects", NewArrayOf(EngineClass("Rect"), std::vector<Rectf>{{1, 2, 3, 4}}));
        SetObject(o, "masks",
                  NewArrayOf(EngineClass("LayerMask"), std::vector<BitField>{BitField(0x81), BitField(2)}));
        // The null second element checks that an empty slot is written as reference 0 and still
        // counted, so the stored count is 2.
        SetObject(o, "cameras", ObjectArray(EngineClass("Camera"), {camera.Twin(), nullptr}));
        SetObject(o, "components", ObjectArray(EngineClass("Component"), {camera.Twin()}));
        // The next three arrays are filled although their element types are not stored. With null
        // arrays, the test could not tell a skipped field from one with nothing to write.
        SetObject(o, "shortEnums", NewArrayOf<SInt16>(ElementClassOf(o, "shortEnums"), {1}));
        SetObject(o, "doubles", NewArrayOf<double>(CoreClass("Double"), {1.0}));
        SetObject(o, "longs", NewArrayOf<SInt64>(CoreClass("Int64"), {1}));
    }
};

// Spells out by hand the stream that writing an ArrayFixture must give, so that the writer is not
// checked against itself. With swapped set, the same values are laid down in the other byte order,
// which gives the swapped reads their input. Each array is a four-byte count followed by its
// elements.
std::vector<UInt8> ExpectedArrayBytes(SInt32 cameraID, bool swapped = false)
{
    StreamBytes b(swapped);
    // The null ints array is stored as a count of zero, the same as an empty one, so the
    // difference is lost in the stream.
    b.S32(0);
    b.S32(3).S32(1).S32(2).S32(3);
    b.S32(2).F32(0.5f).F32(-1);
    b.S32(0);
    // Padding comes once after the last element, not after each byte, and is needed so that the
    // next count starts aligned. The bool and byte enum arrays below follow the same rule.
    b.S32(5).U8(1).U8(2).U8(3).U8(4).U8(5).Align();
    b.S32(3).U8(1).U8(0).U8(1).Align();
    b.S32(1).U8(200).Align();
    b.S32(2).S32(5).S32(-3);
    // The null second string is stored as an empty string, so reading it back gives "" and not
    // null.
    b.S32(2).String("ab").String("");
    b.S32(0);
    b.S32(1).F32(1).F32(2);
    b.S32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    b.S32(1).F32(7).F32(8).F32(9);
    b.S32(1).F32(1).F32(2).F32(3).F32(4);
    b.S32(1).F32(0).F32(0).F32(0).F32(1);
    // Row by row, so the column-by-column memory 0..15 is transposed.
    b.S32(1);
    // The first row comes out as 0, 4, 8, 12 and the second as 1, 5, 9, 13: element (row, column)
    // sits at index column * 4 + row in memory.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            b.F32(static_cast<float>(column * 4 + row));
    b.S32(1).F32(0.25f).F32(0.5f).F32(0.75f).F32(1);
    b.S32(1).F32(1).F32(2).F32(3).F32(4);
    b.S32(2).U32(0x81).U32(2);
    b.S32(2).Reference(cameraID).Reference(0);
    b.S32(0);
    b.S32(1).Reference(cameraID);
    return b.Bytes();
}

// Reads the count from the list's own private field, so it is the number of elements in use and
// not the length of the backing array.
int ListCount(MonoObject* owner, const std::string& name)
{
    return GetValue<int>(GetObject(owner, name), "_size");
}
// Returns the whole backing array, which may be longer than ListCount. For the fixture's intList
// the length is 8 while the count is 3.
MonoArray* ListItems(MonoObject* owner, const std::string& name)
{
    return GetArray(GetObject(owner, name), "_items");
}
} // namespace

// Classification takes two steps: ClassifyArrayField decides whether the field is an array or a
// list at all, then ClassifyScriptArrayElement decides what its elements are stored as. The object
// is a fresh one, so the answers have to come from the declared field types and not from contents.
TEST(ScriptFieldArrays, FieldsAreClassifiedByTheirElements)
{
    MonoObject* object = NewObject("ArrayFields");
    const struct
    {
        const char* field;
        ScriptValueKind kind;
        TransferMetaFlags metaFlags;
    } cases[] = {
        {"ints", ScriptValueKind::kInt, 0x800},
        {"intList", ScriptValueKind::kInt, 0x800},
        {"intEnums", ScriptValueKind::kInt, 0x800},
        {"floats", ScriptValueKind::kFloat, 0x800},
        {"bytes", ScriptValueKind::kUInt8, 0x800},
        {"byteEnums", ScriptValueKind::kUInt8, 0x800},
        {"flags", ScriptValueKind::kUInt8, 0x900},
        {"strings", ScriptValueKind::kString, 0x800},
        {"v2s", ScriptValueKind::kVector2, 0x800},
        {"v3List", ScriptValueKind::kVector3, 0x800},
        {"v4s", ScriptValueKind::kVector4, 0x800},
        {"rotations", ScriptValueKind::kQuaternion, 0x800},
        {"matrices", ScriptValueKind::kMatrix4x4, 0x800},
        {"colors", ScriptValueKind::kColor, 0x800},
        {"rects", ScriptValueKind::kRect, 0x800},
        {"masks", ScriptValueKind::kLayerMask, 0x800},
        {"cameras", ScriptValueKind::kObjectReference, 0x800},
        {"cameraList", ScriptValueKind::kObjectReference, 0x800},
        {"shortEnums", ScriptValueKind::kUnsupportedEnum, 0x800},
        {"doubles", ScriptValueKind::kNotSerialized, 0x800},
        {"longs", ScriptValueKind::kNotSerialized, 0x800},
        {"plains", ScriptValueKind::kNotSerialized, 0x800},
        {"jagged", ScriptValueKind::kNotSerialized, 0x800},
        {"customs", ScriptValueKind::kClass, 0x800},
    };
    for (const auto& entry : cases)
    {
        ScriptArrayField array;
        // This must succeed even for doubles or jagged: they are arrays as far as the field goes,
        // and it is the element kind that keeps them out of the stream.
        ASSERT_TRUE(ClassifyArrayField(object, FieldOf(object, entry.field), array)) << entry.field;
        const ScriptValueType element = ClassifyScriptArrayElement(array, GetMonoManager());
        EXPECT_EQ(element.kind, entry.kind) << entry.field;
        EXPECT_EQ(element.metaFlags, entry.metaFlags) << entry.field;
    }
    // Only the core library's list is a list.
    ScriptArrayField array;
    EXPECT_FALSE(ClassifyArrayField(object, FieldOf(object, "table"), array));
    EXPECT_FALSE(ClassifyArrayField(object, FieldOf(object, "fakeList"), array));

    // A list's elements are its backing array's; a null list gets a new one,
    // stored only when the transfer completes.
    ASSERT_TRUE(ClassifyArrayField(object, FieldOf(object, "intList"), array));
    // For a list the holder is the list object itself, not the script that owns the field, because
    // the backing array and the count live in the list.
    EXPECT_NE(array.holder, nullptr);
    EXPECT_NE(array.holder, object);
    EXPECT_NE(array.countField, nullptr);
    EXPECT_EQ(array.elementClass, CoreClass("Int32"));
    // Classifying alone must leave the script object unchanged. The new list is reachable only
    // through array.holder until CompleteScriptListField stores it in the field.
    EXPECT_EQ(GetObject(object, "intList"), nullptr);
    CompleteScriptListField(array);
    EXPECT_EQ(GetObject(object, "intList"), array.holder);
    // Without an instance there is no list to hold anything.
    ASSERT_TRUE(ClassifyArrayField(nullptr, FieldOf(object, "intList"), array));
    EXPECT_EQ(array.holder, nullptr);
    EXPECT_EQ(array.countField, nullptr);
}

// Writing goes through the same field handling as reading, so besides the bytes this checks what a
// write leaves behind in the object.
TEST(ScriptFieldArrays, EachKindIsWrittenAsAVectorOfItsElements)
{
    ArrayFixture fixture;
    // The capture must exist before WriteFields runs, or the message about the enum type would be
    // missed.
    LogCapture capture;
    EXPECT_EQ(WriteFields(fixture.object, kArrayFields), ExpectedArrayBytes(fixture.camera.ID()));
    EXPECT_TRUE(capture.Contains("Unsupported enum type: shortEnums"));
    // Writing replaces no array, only a null list.
    EXPECT_EQ(GetObject(fixture.object, "ints"), nullptr);
    for (const char* list : {"floatList", "stringList", "cameraList"})
    {
        ASSERT_NE(GetObject(fixture.object, list), nullptr) << list;
        EXPECT_EQ(ListCount(fixture.object, list), 0) << list;
    }
    EXPECT_EQ(ListCount(fixture.object, "intList"), 3);
    // The backing array still has its eight slots: a write takes the first three elements and does
    // not trim the list.
    EXPECT_EQ(mono_array_length(ListItems(fixture.object, "intList")), 8u);
}

// Reads the hand-made stream into an empty object and writes that object again. Comparing the two
// streams covers every stored field at once, and the checks after it cover what the stream cannot
// show, such as null against empty.
TEST(ScriptFieldArrays, NativeAndSwappedReadsGiveBackWhatWasWritten)
{
    ArrayFixture fixture;
    const std::vector<UInt8> native = ExpectedArrayBytes(fixture.camera.ID());
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        MonoObject* read = NewObject("ArrayFields");
        const std::vector<UInt8> stored = ExpectedArrayBytes(fixture.camera.ID(), swapped);
        if (swapped)
            ASSERT_TRUE(ReadFields<StreamReadSwappedTransfer>(read, kArrayFields, stored));
        else
            ASSERT_TRUE(ReadFields<StreamReadTransfer>(read, kArrayFields, stored));
        // The rewrite is in native order for both passes, so even after a swapped read it is
        // compared with the native bytes.
        EXPECT_EQ(WriteFields(read, kArrayFields), native);
        // Reading never leaves an array, a string or a list null.
        ASSERT_NE(GetArray(read, "ints"), nullptr);
        EXPECT_EQ(mono_array_length(GetArray(read, "ints")), 0u);
        EXPECT_EQ(Texts(GetArray(read, "strings")), (std::vector<std::string>{"ab", ""}));
        EXPECT_EQ(ListCount(read, "stringList"), 0);
        EXPECT_EQ(mono_array_get(GetArray(read, "cameras"), MonoObject*, 0), fixture.camera.Twin());
    }
}

// Reads an object's own stream back into it, so the values stay equal and only the identity of the
// managed objects can tell reuse from replacement. The pointers are taken before the read for that
// reason.
TEST(ScriptFieldArrays, StreamReadsStoreNewArraysAndKeepTheList)
{
    ArrayFixture fixture;
    MonoObject* list = GetObject(fixture.object, "intList");
    MonoArray* floats = GetArray(fixture.object, "floats");
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(fixture.object, kArrayFields,
                                               WriteFields(fixture.object, kArrayFields)));
    EXPECT_EQ(GetObject(fixture.object, "intList"), list);
    EXPECT_EQ(ListCount(fixture.object, "intList"), 3);
    // ArrayValues is given the backing array, so finding exactly three values shows that the
    // eight-slot array was replaced by one that fits the count, although the list object stayed.
    EXPECT_EQ(ArrayValues<int>(ListItems(fixture.object, "intList")), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(GetArray(fixture.object, "floats"), floats);
    EXPECT_EQ(ArrayValues<float>(GetArray(fixture.object, "floats")), (std::vector<float>{0.5f, -1}));
}

// Each node is compared as one line of text: two spaces of indent per level, then name, type, byte
// size, with -1 where it is variable, and meta flags, followed by a mark such as "array" or "v2"
// where there is one.
TEST(ScriptFieldArrays, TypeTreeHasTheEngineVectorForm)
{
    ArrayFixture fixture;
    // The eight spaces place these nodes one level below an array's data node. The indent is
    // fixed, so the helper suits only elements whose members are plain floats.
    auto floats = [](std::vector<std::string> names, const char* flags)
    {
        std::vector<std::string> lines;
        for (const std::string& name : names)
            lines.push_back("        " + name + " float 4 " + flags);
        return lines;
    };
    const std::vector<std::string> matrixElements =
        floats({"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30",
                "e31", "e32", "e33"},
               "0x800");
    auto concat = [](std::vector<std::string> head, const std::vector<std::string>& tail)
    {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> string = {"      data string -1 0x8800",
                                             "        Array Array -1 0x4801 array",
                                             "          size SInt32 4 0x801", "          data char 1 0x801"};
    const std::vector<std::string> v3 =
        concat({"      data Vector3f 12 0x2800"}, floats({"x", "y", "z"}, "0x2800"));
    // The class name comes from the array's declared element class, not from the object stored in
    // it: components holds a camera twin, yet its node says Component.
    auto reference = [](const char* className)
    {
        return std::vector<std::string>{std::string("      data PPtr<$") + className + "> 8 0x800",
                                        "        m_FileID SInt32 4 0x801", "        m_PathID SInt32 4 0x801"};
    };
    const struct
    {
        const char* field;
        // The vector node's, the array node's and its size's meta flags.
        const char* flags[3];
        // The lines for the data node and everything below it, with their indent already in place,
        // because they are appended unchanged.
        std::vector<std::string> data;
    } cases[] = {
        {"ints", {"0x800", "0x800", "0x800"}, {"      data int 4 0x800"}},
        {"intList", {"0x800", "0x800", "0x800"}, {"      data int 4 0x800"}},
        {"floats", {"0x800", "0x800", "0x800"}, {"      data float 4 0x800"}},
        {"floatList", {"0x800", "0x800", "0x800"}, {"      data float 4 0x800"}},
        // Byte arrays end aligned; bool arrays carry 0x100 as well.
        {"bytes", {"0x8800", "0x4800", "0x800"}, {"      data UInt8 1 0x800"}},
        {"flags", {"0x8900", "0x4900", "0x900"}, {"      data UInt8 1 0x900"}},
        {"byteEnums", {"0x8800", "0x4800", "0x800"}, {"      data UInt8 1 0x800"}},
        {"intEnums", {"0x800", "0x800", "0x800"}, {"      data int 4 0x800"}},
        {"strings", {"0x8800", "0x8800", "0x800"}, string},
        {"stringList", {"0x8800", "0x8800", "0x800"}, string},
        {"v2s",
         {"0x800", "0x800", "0x800"},
         concat({"      data Vector2f 8 0x800"}, floats({"x", "y"}, "0x800"))},
        {"v3s", {"0x800", "0x800", "0x800"}, v3},
        {"v3List", {"0x800", "0x800", "0x800"}, v3},
        {"v4s",
         {"0x800", "0x800", "0x800"},
         concat({"      data Vector4f 16 0x2800"}, floats({"x", "y", "z", "w"}, "0x2800"))},
        {"rotations",
         {"0x800", "0x800", "0x800"},
         concat({"      data Quaternionf 16 0x2800"}, floats({"x", "y", "z", "w"}, "0x2800"))},
        {"matrices", {"0x800", "0x800", "0x800"}, concat({"      data Matrix4x4f 64 0x800"}, matrixElements)},
        {"colors",
         {"0x800", "0x800", "0x800"},
         concat({"      data ColorRGBA 16 0x2800"}, floats({"r", "g", "b", "a"}, "0x2801"))},
        {"rects",
         {"0x800", "0x800", "0x800"},
         concat({"      data Rectf 16 0x800 v2"}, floats({"x", "y", "width", "height"}, "0x800"))},
        {"masks",
         {"0x800", "0x800", "0x800"},
         {"      data BitField 4 0x800 v2", "        m_Bits UInt32 4 0x801"}},
        {"cameras", {"0x800", "0x800", "0x800"}, reference("Camera")},
        {"cameraList", {"0x800", "0x800", "0x800"}, reference("Camera")},
        {"components", {"0x800", "0x800", "0x800"}, reference("Component")},
    };
    // Each entry adds its vector, Array and size nodes and then its data lines, so floats gives
    // four lines and v2s six. The order of the cases must match kArrayFields, as the whole lists
    // are compared.
    std::vector<std::string> expected = {"Base Script -1 0x8000"};
    for (const auto& entry : cases)
    {
        const std::string field = entry.field;
        expected.push_back("  " + field + " vector -1 " + entry.flags[0]);
        expected.push_back(std::string("    Array Array -1 ") + entry.flags[1] + " array");
        expected.push_back(std::string("      size SInt32 4 ") + entry.flags[2]);
        expected.insert(expected.end(), entry.data.begin(), entry.data.end());
    }
    // The kinds that are not stored leave no node.
    EXPECT_EQ(DescribeFields(fixture.object, kArrayFields), expected);
}

namespace
{
// The stored layout of a script whose lists held three floats and three strings.
struct StoredLists
{
    std::vector<float> floatList{4, 5, 6};
    std::vector<std::string> stringList{"x", "y", "z"};
    // The names passed here must equal the script's field names, because the tolerant read finds
    // stored data through the names in the type tree.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(floatList, "floatList", 0x800);
        transfer.Transfer(stringList, "stringList", 0x800);
    }
};
} // namespace

// A tolerant read matches stored fields to script fields by the stored type tree and may keep an
// existing managed array. Each step puts in an array of a chosen length, reads, and then compares
// both the pointer and the values.
TEST(ScriptFieldArrays, TolerantReadReusesTheArrayWhenTheCountFits)
{
    ArrayFixture fixture;
    MonoObject* o = fixture.object;
    // Taken while floats still holds the fixture's two values, 0.5 and -1. The arrays of nines put
    // in below are then known to be overwritten when those values come back.
    const StoredLayout floats = StoreFields(o, {"floats"});

    // Two elements for a stored count of two, so the values must be written into this very array.
    MonoArray* sameLength = NewArrayOf<float>(CoreClass("Single"), {9, 9});
    SetObject(o, "floats", sameLength);
    ASSERT_TRUE(ReadFieldsTolerantly(o, {"floats"}, floats.tree, floats.bytes));
    EXPECT_EQ(GetArray(o, "floats"), sameLength);
    EXPECT_EQ(ArrayValues<float>(sameLength), (std::vector<float>{0.5f, -1}));

    // Three elements for a stored count of two: an array field has no separate count, so its
    // length has to match exactly and a new array is needed.
    MonoArray* otherLength = NewArrayOf<float>(CoreClass("Single"), {9, 9, 9});
    SetObject(o, "floats", otherLength);
    ASSERT_TRUE(ReadFieldsTolerantly(o, {"floats"}, floats.tree, floats.bytes));
    EXPECT_NE(GetArray(o, "floats"), otherLength);
    EXPECT_EQ(ArrayValues<float>(GetArray(o, "floats")), (std::vector<float>{0.5f, -1}));

    // Lists of three in backing arrays of eight: value lists get a backing
    // array of exactly three, string lists keep theirs.
    SetList(o, "floatList", NewArrayOf<float>(CoreClass("Single"), {1, 2, 3, 0, 0, 0, 0, 0}), 3);
    MonoArray* stringItems = StringArray({"a", "b", "c", "d", "e", "f", "g", "h"});
    SetList(o, "stringList", stringItems, 3);
    StoredLists lists;
    const StoredLayout stored = StoreRecord(lists);
    ASSERT_TRUE(ReadFieldsTolerantly(o, {"floatList", "stringList"}, stored.tree, stored.bytes));
    EXPECT_EQ(ArrayValues<float>(ListItems(o, "floatList")), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(ListItems(o, "stringList"), stringItems);
    EXPECT_EQ(ListCount(o, "stringList"), 3);
    // The first three slots are overwritten in place, while "d" to "h" lie beyond the count of 3
    // and stay as they were.
    EXPECT_EQ(Texts(stringItems), (std::vector<std::string>{"x", "y", "z", "d", "e", "f", "g", "h"}));

    // An absent field keeps the elements; a null array becomes an empty one.
    SetObject(o, "ints", nullptr);
    // The tree describes floats alone, so ints has no stored data. This is the step that shows a
    // null array being filled in without any count to read.
    ASSERT_TRUE(ReadFieldsTolerantly(o, {"ints", "floats"}, floats.tree, floats.bytes));
    ASSERT_NE(GetArray(o, "ints"), nullptr);
    EXPECT_EQ(mono_array_length(GetArray(o, "ints")), 0u);
}

namespace
{
// The int array used to hold bytes, then floats.
template <class Element> struct StoredInts
{
    // Stored under the name of the script's int array, so that a tolerant read finds the field but
    // meets a different element type.
    std::vector<Element> ints;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ints, "ints", 0x800);
    }
};
} // namespace

TEST(ScriptFieldArrays, TolerantReadConvertsElementsWhereItCan)
{
    ArrayFixture fixture;
    MonoObject* o = fixture.object;
    // 200 must arrive as 200; treating the stored byte as signed would give -56.
    StoredInts<UInt8> bytes{{1, 2, 200}};
    StoredLayout stored = StoreRecord(bytes);
    ASSERT_TRUE(ReadFieldsTolerantly(o, {"ints"}, stored.tree, stored.bytes));
    EXPECT_EQ(ArrayValues<int>(GetArray(o, "ints")), (std::vector<int>{1, 2, 200}));

    // No conversion from float: the stored count, the current elements, zeros after them.
    SetObject(o, "ints", NewArrayOf<int>(CoreClass("Int32"), {9}));
    // Three stored floats against one current int: the result has three elements, the 9 that was
    // there and two zeros, with no rounded 1, 2 or 3 among them.
    StoredInts<float> floats{{1.5f, 2.5f, 3.5f}};
    stored = StoreRecord(floats);
    ASSERT_TRUE(ReadFieldsTolerantly(o, {"ints"}, stored.tree, stored.bytes));
    EXPECT_EQ(ArrayValues<int>(GetArray(o, "ints")), (std::vector<int>{9, 0, 0}));
}

// The type tree is the same for both passes, since byte order affects only the data. The flag
// passed with the swapped bytes is what tells the read to swap.
TEST(ScriptFieldArrays, TolerantReadOfTheOwnLayoutInEitherByteOrder)
{
    ArrayFixture fixture;
    const StoredLayout stored = StoreFields(fixture.object, kArrayFields);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        MonoObject* read = NewObject("ArrayFields");
        ASSERT_TRUE(ReadFieldsTolerantly(read, kArrayFields, stored.tree,
                                         ExpectedArrayBytes(fixture.camera.ID(), swapped),
                                         swapped ? TransferInstructionFlags{kSwapEndianess} : 0u));
        EXPECT_EQ(WriteFields(read, kArrayFields), stored.bytes);
    }
}

// Follows one camera reference through successive remaps, so the steps depend on each other: each
// starts from what the previous one stored in the arrays.
TEST(ScriptFieldArrays, ReferencesAreRemappedAndOfTheWrongClassArriveAsNull)
{
    ArrayFixture fixture;
    EngineObject otherCamera(kTestCameraClassID);
    EngineObject component(kTestComponentClassID);
    MonoObject* o = fixture.object;
    const SInt32 cameraID = fixture.camera.ID();
    // ints and strings are included to show that a remap passes over arrays without references:
    // they add nothing to the recorded IDs.
    const FieldNames references = {"cameras", "cameraList", "components", "ints", "strings"};
    MonoArray* cameras = GetArray(o, "cameras");

    // Maps the fixture's camera to another of the same class and leaves other IDs, among them 0
    // for null, unchanged.
    RecordingFunctor toOther([&](SInt32 id) { return id == cameraID ? otherCamera.ID() : id; });
    // With false as the last argument the functor is shown each ID, but its answers are not
    // stored, so the array still holds the first camera afterwards.
    RemapFields(o, references, toOther, false);
    // In field order: the two elements of cameras, the second being null and thus ID 0, then the
    // single element of components. The empty cameraList contributes nothing.
    const std::vector<std::pair<SInt32, TransferMetaFlags>> seen = {
        {cameraID, 0x800}, {0, 0x800}, {cameraID, 0x800}};
    EXPECT_EQ(toOther.seen, seen);
    EXPECT_EQ(GetArray(o, "cameras"), cameras);
    EXPECT_EQ(mono_array_get(cameras, MonoObject*, 0), fixture.camera.Twin());

    // Now the answers are stored, and into the existing array: the pointer is unchanged while its
    // first element is the other camera.
    RemapFields(o, references, toOther, true);
    EXPECT_EQ(GetArray(o, "cameras"), cameras);
    EXPECT_EQ(mono_array_get(cameras, MonoObject*, 0), otherCamera.Twin());
    EXPECT_EQ(ListCount(o, "cameraList"), 0);

    // Replaces every reference with a plain component. A Camera array cannot hold it, so that
    // element becomes null, while the Component array takes it.
    RecordingFunctor toComponent([&](SInt32 id) { return id == 0 ? 0 : component.ID(); });
    RemapFields(o, references, toComponent, true);
    EXPECT_EQ(mono_array_get(cameras, MonoObject*, 0), nullptr);
    EXPECT_EQ(mono_array_get(GetArray(o, "components"), MonoObject*, 0), component.Twin());

    // A stream read checks the class too; a null reference array read back is empty.
    SetObject(o, "cameras", nullptr);
    RemapFields(o, {"cameras"}, toOther, true);
    ASSERT_NE(GetArray(o, "cameras"), nullptr);
    EXPECT_EQ(mono_array_length(GetArray(o, "cameras")), 0u);
    // The stream gives cameras a component and a camera, and components a camera. The wrong first
    // element turns into null without shifting the second or failing the read, and a camera is
    // accepted where a Component is declared.
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(o, {"cameras", "components"},
                                               StreamBytes()
                                                   .S32(2)
                                                   .Reference(component.ID())
                                                   .Reference(otherCamera.ID())
                                                   .S32(1)
                                                   .Reference(otherCamera.ID())
                                                   .Bytes()));
    EXPECT_EQ(mono_array_get(GetArray(o, "cameras"), MonoObject*, 0), nullptr);
    EXPECT_EQ(mono_array_get(GetArray(o, "cameras"), MonoObject*, 1), otherCamera.Twin());
    EXPECT_EQ(mono_array_get(GetArray(o, "components"), MonoObject*, 0), otherCamera.Twin());
}

TEST(ScriptFieldArrays, BadCountsAreReportedAndGiveEmptyArrays)
{
    // Each count is followed by just four bytes of data. Some are negative, and others overflow
    // when turned into a byte size in 32 bits: 0x20000000 vectors of 12 bytes make 0x180000000,
    // which wraps to 0x80000000. Three matrices are a harmless number but need 192 bytes, so the
    // count must also be compared with the data that is left.
    const struct
    {
        const char* field;
        SInt32 count;
    } cases[] = {
        {"floats", 0x7FFFFFFF},  {"bytes", -1},           {"v3List", 0x20000000}, {"matrices", 3},
        {"strings", 0x40000000}, {"cameras", 0x10000000}, {"masks", -100},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.field);
        // A new capture for each case, so that a message logged for an earlier field cannot
        // satisfy the check for this one.
        LogCapture capture;
        MonoObject* read = NewObject("ArrayFields");
        EXPECT_FALSE(ReadFields<StreamReadTransfer>(read, {entry.field},
                                                    StreamBytes().S32(entry.count).S32(0).Bytes()));
        EXPECT_TRUE(capture.Contains("is corrupted"));
        // v3List is the one list among the cases, so its array has to be fetched from inside the
        // list object.
        MonoArray* array =
            std::string(entry.field) == "v3List" ? ListItems(read, entry.field) : GetArray(read, entry.field);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(mono_array_length(array), 0u);
    }
}

TEST(ScriptFieldArrays, EveryKindFillsANullListField)
{
    const FieldNames lists = {"floatList", "stringList", "cameraList", "v3List"};
    // Runs one transfer on a fresh object, whose list fields start out null, so that no transfer
    // profits from lists made by an earlier one. EXPECT lets the remaining lists be checked after
    // one fails.
    auto check = [&](const char* kind, auto&& run)
    {
        SCOPED_TRACE(kind);
        MonoObject* object = NewObject("ArrayFields");
        run(object);
        for (const std::string& list : lists)
            EXPECT_NE(GetObject(object, list), nullptr) << list;
    };
    // Building a type tree stores no element data, yet with an instance at hand it must fill the
    // null lists as well.
    check("type tree",
          [&](MonoObject* object) { FieldTypeTree(mono_object_get_class(object), object, lists); });
    check("write", [&](MonoObject* object) { WriteFields(object, lists); });
    check("remap",
          [&](MonoObject* object)
          {
              // The identity mapping with storing turned off changes no reference, so a list that
              // appears can come only from the handling of the field itself.
              RecordingFunctor identity([](SInt32 id) { return id; });
              RemapFields(object, lists, identity, false);
          });
    check("read",
          [&](MonoObject* object) {
              // Four zero counts, one for each name in lists. A list added there needs another
              // count here.
              ReadFields<StreamReadTransfer>(object, lists,
                                             StreamBytes().S32(0).S32(0).S32(0).S32(0).Bytes());
          });
}
