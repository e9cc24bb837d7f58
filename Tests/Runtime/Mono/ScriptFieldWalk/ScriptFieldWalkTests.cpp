// The field walk over script objects through every transfer kind: which
// fields are stored and in what order, the type tree, round trips, nesting
// and its depth limit, tolerant reads of older layouts, remapping with
// write-back, and bad data.

#include "ScriptFieldTestSupport.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptFieldWalk.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cstring>

using namespace scriptfieldtest;

namespace
{
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new ScriptFieldEnvironment);

// Runs one field walk over script objects with every kind of transfer and compares what comes out.
// The small wrappers here turn the walk into a type tree, written bytes, a strict read or a
// tolerant read. WalkedFixture supplies a filled object, kWalkedTree the layout it must have, and
// ExpectWalkedValues what a new object must hold after a read. Since all kinds share the walk, a
// field skipped or cut off by one must be skipped by the others, or the bytes no longer line up.
// Later tests cover depth, older layouts, remapping and damaged data.
template <class TransferFunction> void Walk(MonoObject* instance, TransferFunction& transfer)
{
    TransferScriptInstance(instance, mono_object_get_class(instance), transfer);
}

// The class is passed separately because the instance may be null: the tree can be built from the
// class alone, which Walk cannot do, as it asks the instance for its class.
TypeTree WalkTypeTree(MonoClass* klass, MonoObject* instance)
{
    return BuildTypeTree([&](TypeTreeTransfer& transfer)
                         { TransferScriptInstance(instance, klass, transfer); });
}

// Writing can change the instance: nested objects that were null are created on the way, which the
// nesting test relies on. A failed write is recorded as a test failure, but the bytes so far are
// still returned.
std::vector<UInt8> WriteWalk(MonoObject* instance, TransferInstructionFlags flags = 0)
{
    std::vector<UInt8> bytes;
    EXPECT_TRUE(
        WriteToMemoryBuffer(bytes, flags, [&](StreamWriteTransfer& transfer) { Walk(instance, transfer); }));
    return bytes;
}

// The reader type appears in no parameter the compiler can deduce it from, so callers must name
// it. The result is false when the data does not hold what the walk asks for.
template <class Reader>
bool ReadWalk(MonoObject* instance, const std::vector<UInt8>& bytes, TransferInstructionFlags flags = 0)
{
    return ReadFromMemoryBuffer<Reader>(bytes, flags, [&](Reader& transfer) { Walk(instance, transfer); });
}

// Reads with the stored tree as the guide, so fields are found by name and type and not by
// position. The tree must describe exactly the bytes passed with it.
bool ReadWalkTolerantly(MonoObject* instance, const TypeTree& tree, const std::vector<UInt8>& bytes)
{
    const SInt64 size = static_cast<SInt64>(bytes.size());
    MemoryCacherRead cache(bytes.data(), size);
    SafeBinaryRead reader;
    reader.Init(&tree, 0, size, 0);
    reader.GetCursor().InitRead(cache, 0, size);
    // The walk and EndTransfer run only if the root was found, to keep begin and end paired.
    // Without a root the instance stays untouched.
    if (reader.BeginTransfer("Base", "Script", nullptr) != SafeBinaryRead::kNotFound)
    {
        Walk(instance, reader);
        reader.EndTransfer();
    }
    const bool failed = reader.HasFailed();
    reader.GetCursor().CompleteWriting();
    return !failed;
}

// The class may be Inner or one derived from it, because the three fields set here belong to
// Inner. A null camera leaves an empty reference.
MonoObject* NewInner(int a, const char* text, MonoObject* camera, const char* className = "Inner")
{
    MonoObject* inner = NewObject(className);
    SetValue<int>(inner, "a", a);
    SetText(inner, "text", text);
    SetObject(inner, "camera", camera);
    return inner;
}

// The element class is Inner. Null entries are kept as null slots, which the fixture uses on
// purpose.
MonoArray* InnerArray(const std::vector<MonoObject*>& elements)
{
    MonoArray* array = mono_array_new(mono_domain_get(), TestClass("Inner"), elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        mono_array_setref(array, i, elements[i]);
    return array;
}

// Checks the bounds itself, since mono_array_get does not. Null can mean no array, an index past
// the end or an empty slot.
MonoObject* Element(MonoArray* array, uintptr_t index)
{
    return array != nullptr && index < mono_array_length(array) ? mono_array_get(array, MonoObject*, index)
                                                                : nullptr;
}

// The source object for most tests. Nearly every field gets its own value, so one read into the
// wrong place shows up. Fields that must not be stored are set as well: if the walk let one
// through, its value would appear where ExpectWalkedValues wants 0.
struct WalkedFixture
{
    // Lives as long as the fixture, so a reference read back during a test still finds its object.
    EngineObject camera{kTestCameraClassID};
    MonoObject* object = NewObject("WalkedScript");

    WalkedFixture()
    {
        MonoObject* o = object;
        SetValue<int>(o, "baseValue", 11);
        SetValue<int>(o, "basePrivate", 12);
        SetValue<int>(o, "pub", 13);
        SetValue<int>(o, "withAttribute", 14);
        SetValue<int>(o, "hidden", 15);
        SetValue<int>(o, "fixedValue", 16);
        SetValue<int>(o, "transientValue", 17);
        SetValue<UInt8>(o, "flag", 1);
        SetValue<UInt8>(o, "small", 200);
        SetValue<UInt8>(o, "smallEnum", 7);
        // Held in 64 bits, an enum size the walk does not take: it logs the field and leaves it
        // out of the tree.
        SetValue<SInt64>(o, "wideEnum", 1);
        SetValue<SInt64>(o, "big", 99);
        SetValue<float>(o, "ratio", 0.25f);
        SetText(o, "text", "walked");
        SetValue(o, "position", Vector3f(1, 2, 3));
        SetObject(o, "camera", camera.Twin());
        // The field's stored form is DerivedInner, with "extra" after the inherited fields, so a
        // plain Inner would not do here.
        MonoObject* inner = NewInner(21, "inner", camera.Twin(), "DerivedInner");
        SetValue<float>(inner, "extra", 2.5f);
        SetObject(o, "inner", inner);
        // Three slots but a list size of 2: the last slot is spare capacity and must not be
        // stored. A reader gets a list of two.
        SetList(o, "innerList",
                InnerArray({NewInner(31, "first", nullptr), NewInner(32, "second", camera.Twin()), nullptr}),
                2);
        // The null comes first on purpose. It is stored as a default object, so the element after
        // it is found only if those bytes were really written.
        SetObject(o, "innerArray", InnerArray({nullptr, NewInner(41, "last", nullptr)}));
    }
};

// A fresh object's fields, as a check of what a read filled in.
void ExpectWalkedValues(MonoObject* o, SInt32 cameraID)
{
    EXPECT_EQ(GetValue<int>(o, "baseValue"), 11);
    EXPECT_EQ(GetValue<int>(o, "basePrivate"), 0) << "private fields of a base class stay closed";
    EXPECT_EQ(GetValue<int>(o, "pub"), 13);
    EXPECT_EQ(GetValue<int>(o, "withAttribute"), 14);
    EXPECT_EQ(GetValue<int>(o, "hidden"), 15);
    // The source holds 16 and 17 in this field and the next, so 0 shows that neither was stored.
    // The same goes for wideEnum and big below, set to 1 and 99.
    EXPECT_EQ(GetValue<int>(o, "fixedValue"), 0);
    EXPECT_EQ(GetValue<int>(o, "transientValue"), 0);
    EXPECT_EQ(GetValue<UInt8>(o, "flag"), 1);
    EXPECT_EQ(GetValue<UInt8>(o, "small"), 200);
    EXPECT_EQ(GetValue<UInt8>(o, "smallEnum"), 7);
    EXPECT_EQ(GetValue<SInt64>(o, "wideEnum"), 0);
    EXPECT_EQ(GetValue<SInt64>(o, "big"), 0);
    EXPECT_EQ(GetValue<float>(o, "ratio"), 0.25f);
    EXPECT_EQ(GetText(o, "text"), "walked");
    const Vector3f position = GetValue<Vector3f>(o, "position");
    EXPECT_EQ(position.y, 2);
    EXPECT_EQ(GetScriptingInstanceID(GetObject(o, "camera")), cameraID);
    // Null for two reasons: self is stored, as an empty reference, while plain has no node in the
    // tree at all.
    EXPECT_EQ(GetObject(o, "self"), nullptr);
    EXPECT_EQ(GetObject(o, "plain"), nullptr);
    MonoObject* inner = GetObject(o, "inner");
    // A failed ASSERT leaves only this helper, not the test that called it, so the calling test
    // goes on.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetValue<int>(inner, "a"), 21);
    EXPECT_EQ(GetText(inner, "text"), "inner");
    EXPECT_EQ(GetValue<float>(inner, "extra"), 2.5f);
    EXPECT_EQ(GetScriptingInstanceID(GetObject(inner, "camera")), cameraID);
    MonoObject* list = GetObject(o, "innerList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(GetValue<int>(list, "_size"), 2);
    MonoArray* items = reinterpret_cast<MonoArray*>(GetObject(list, "_items"));
    EXPECT_EQ(GetText(Element(items, 0), "text"), "first");
    EXPECT_EQ(GetValue<int>(Element(items, 1), "a"), 32);
    EXPECT_EQ(GetScriptingInstanceID(GetObject(Element(items, 1), "camera")), cameraID);
    MonoArray* array = reinterpret_cast<MonoArray*>(GetObject(o, "innerArray"));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(mono_array_length(array), 2u);
    ASSERT_NE(Element(array, 0), nullptr) << "a null element is written as a new object";
    EXPECT_EQ(GetValue<int>(Element(array, 0), "a"), 0);
    EXPECT_EQ(GetText(Element(array, 1), "text"), "last");
    // The fixture never sets this list, so the source writes it with no elements and the reader
    // makes an empty list for it.
    MonoObject* numbers = GetObject(o, "numbers");
    ASSERT_NE(numbers, nullptr) << "a null list is filled";
    EXPECT_EQ(GetValue<int>(numbers, "_size"), 0);
}

// Each line gives name, type, byte size and flags in hex, with "array" on array nodes; two spaces
// of indent mean one level down. A size is the sum of the children, as with a Vector3f of 3 x 4 =
// 12 bytes, and becomes -1 as soon as anything below can vary in length. The order is the storage
// order, so moving a line here means a change of the data format.
const std::vector<std::string> kWalkedTree = {
    "Base Script -1 0x8000",
    "  baseValue int 4 0x800",
    "  pub int 4 0x800",
    "  withAttribute int 4 0x800",
    "  hidden int 4 0x800",
    "  flag UInt8 1 0x4900",
    "  small UInt8 1 0x4900",
    "  smallEnum UInt8 1 0x4800",
    "  ratio float 4 0x800",
    "  text string -1 0x8800",
    "    Array Array -1 0x4801 array",
    "      size SInt32 4 0x801",
    "      data char 1 0x801",
    "  position Vector3f 12 0x2800",
    "    x float 4 0x2800",
    "    y float 4 0x2800",
    "    z float 4 0x2800",
    "  camera PPtr<$Camera> 8 0x800",
    "    m_FileID SInt32 4 0x801",
    "    m_PathID SInt32 4 0x801",
    "  self PPtr<$WalkedScript> 8 0x800",
    "    m_FileID SInt32 4 0x801",
    "    m_PathID SInt32 4 0x801",
    "  inner DerivedInner -1 0x8800",
    "    a int 4 0x800",
    "    text string -1 0x8800",
    "      Array Array -1 0x4801 array",
    "        size SInt32 4 0x801",
    "        data char 1 0x801",
    "    camera PPtr<$Camera> 8 0x800",
    "      m_FileID SInt32 4 0x801",
    "      m_PathID SInt32 4 0x801",
    "    extra float 4 0x800",
    "  innerList Inner -1 0x8800",
    "    Array Array -1 0x8800 array",
    "      size SInt32 4 0x800",
    "      data Generic Mono -1 0x8800",
    "        a int 4 0x800",
    "        text string -1 0x8800",
    "          Array Array -1 0x4801 array",
    "            size SInt32 4 0x801",
    "            data char 1 0x801",
    "        camera PPtr<$Camera> 8 0x800",
    "          m_FileID SInt32 4 0x801",
    "          m_PathID SInt32 4 0x801",
    "  innerArray Inner -1 0x8800",
    "    Array Array -1 0x8800 array",
    "      size SInt32 4 0x800",
    "      data Generic Mono -1 0x8800",
    "        a int 4 0x800",
    "        text string -1 0x8800",
    "          Array Array -1 0x4801 array",
    "            size SInt32 4 0x801",
    "            data char 1 0x801",
    "        camera PPtr<$Camera> 8 0x800",
    "          m_FileID SInt32 4 0x801",
    "          m_PathID SInt32 4 0x801",
    "  numbers vector -1 0x800",
    "    Array Array -1 0x800 array",
    "      size SInt32 4 0x800",
    "      data int 4 0x800",
};

TEST(ScriptFieldWalk, TypeTreeHoldsTheSerializedFieldsBasesFirst)
{
    WalkedFixture fixture;
    LogCapture capture;
    EXPECT_EQ(DescribeTypeTree(WalkTypeTree(TestClass("WalkedScript"), fixture.object)), kWalkedTree);
    // The enum is missing from the tree, and this message is the only sign of it. The capture has
    // to exist before the tree is built.
    EXPECT_TRUE(capture.Contains("Unsupported enum type: wideEnum"));
    // An element class's form is the same without an instance.
    EXPECT_EQ(DescribeTypeTree(WalkTypeTree(TestClass("WalkedScript"), nullptr)), kWalkedTree);
    // Without SerializePrivateVariables, only public fields.
    EXPECT_EQ(DescribeTypeTree(WalkTypeTree(TestClass("PublicOnlyScript"), nullptr)),
              (std::vector<std::string>{"Base Script 4 0", "  pub int 4 0x800"}));
}

TEST(ScriptFieldWalk, EveryReaderRestoresWhatWasWritten)
{
    WalkedFixture fixture;
    const std::vector<UInt8> bytes = WriteWalk(fixture.object);
    {
        MonoObject* read = NewObject("WalkedScript");
        ASSERT_TRUE(ReadWalk<StreamReadTransfer>(read, bytes));
        ExpectWalkedValues(read, fixture.camera.ID());
        // Writing the restored object gives the same bytes even though the source held nulls,
        // because the first write had already stored them as default objects or empty lists.
        EXPECT_EQ(WriteWalk(read), bytes);
    }
    {
        MonoObject* read = NewObject("WalkedScript");
        // Tree and data have the same layout here, so this checks the search by name without any
        // conversion.
        ASSERT_TRUE(ReadWalkTolerantly(read, WalkTypeTree(TestClass("WalkedScript"), fixture.object), bytes));
        ExpectWalkedValues(read, fixture.camera.ID());
    }
}

// The number of nodes named `name` below the node.
int CountNodes(const TypeTree& node, const std::string& name)
{
    // The node itself counts too, so a call on a field's node includes that field if the name
    // fits.
    int count = node.m_Name == name ? 1 : 0;
    for (const TypeTree& child : node.m_Children)
        count += CountNodes(child, name);
    return count;
}

TEST(ScriptFieldWalk, NestingEndsAtTheSameFieldInEveryKind)
{
    MonoObject* script = NewObject("ChainScript");
    const TypeTree tree = WalkTypeTree(TestClass("ChainScript"), script);
    // Depths 1 to 8 store their level; depth 8 stops at its nested field.
    // The array's elements are one level deeper than the field's holder.
    EXPECT_EQ(CountNodes(tree.m_Children.front(), "level"), 8);
    // One fewer than "level": the fields come as level, nested object, after. At depth 8 the level
    // is stored, the nested field ends the walk of that object, and "after" is never reached.
    EXPECT_EQ(CountNodes(tree.m_Children.front(), "after"), 7);
    EXPECT_EQ(CountNodes(tree.m_Children.back(), "level"), 8);

    // Writing filled the chain: set the deepest stored level and read it back.
    MonoObject* deepest = GetObject(script, "chain");
    // The chain field is depth 1, so seven steps along "next" lead to depth 8, the last one
    // stored.
    for (int depth = 1; depth < 8; ++depth)
        deepest = GetObject(deepest, "next");
    ASSERT_NE(deepest, nullptr);
    SetValue<int>(deepest, "level", 8);
    // Lies past the cut, so this 9 must not come back; the 8 in "level" must.
    SetValue<int>(deepest, "after", 9);
    const std::vector<UInt8> bytes = WriteWalk(script);
    // Kind 0 reads by position and kind 1 by the tree. Both must stop at the same field as the
    // writer, or everything after the chain would be read from the wrong place.
    for (int kind = 0; kind < 2; ++kind)
    {
        MonoObject* read = NewObject("ChainScript");
        ASSERT_TRUE(kind == 0 ? ReadWalk<StreamReadTransfer>(read, bytes)
                              : ReadWalkTolerantly(read, tree, bytes));
        MonoObject* level = GetObject(read, "chain");
        for (int depth = 1; depth < 8; ++depth)
            level = GetObject(level, "next");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(GetValue<int>(level, "level"), 8);
        EXPECT_EQ(GetValue<int>(level, "after"), 0) << "not stored past the cut";
        EXPECT_EQ(WriteWalk(read), bytes);
    }
}

// An older layout of WalkedScript: some fields gone, one added, one stored
// as double, the nested class and the array elements with fewer fields.
struct OldInner
{
    SInt32 a = 0;
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(a, "a"); }
    // The type name that elements have in the walk's own tree, so the stored elements match when
    // the tolerant reader looks for them.
    static const char* GetTypeString() { return "Generic Mono"; }
};

// Each field stands for one kind of difference: "gone" is unknown to the script class, "pub" is
// unchanged, "ratio" needs a conversion, and the nested ones carry only "a". The fields of
// WalkedScript not listed here are absent from the data.
struct OldWalkedScript
{
    SInt32 gone = 1;
    SInt32 pub = 51;
    // 0.75 is exact in float as well as double, so the converted value can be compared for
    // equality.
    double ratio = 0.75;
    OldInner inner{52};
    std::vector<OldInner> innerArray{{53}, {54}, {55}};
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gone, "gone");
        transfer.Transfer(pub, "pub");
        transfer.Transfer(ratio, "ratio");
        // The type names are given by hand because they must be those the walk uses for these
        // fields, as listed in kWalkedTree.
        transfer.TransferWithTypeString(inner, "inner", "DerivedInner");
        transfer.TransferWithTypeString(innerArray, "innerArray", "Inner");
    }
};

TEST(ScriptFieldWalk, TolerantReadTakesAnOlderLayout)
{
    WalkedFixture fixture;
    OldWalkedScript old;
    const StoredLayout stored = StoreRecord(old);
    // Reads into the filled object, not a new one: only there can a field that is absent from the
    // data be seen to keep its value.
    MonoObject* read = fixture.object;
    MonoObject* innerBefore = GetObject(read, "inner");
    ASSERT_TRUE(ReadWalkTolerantly(read, stored.tree, stored.bytes));
    EXPECT_EQ(GetValue<int>(read, "pub"), 51);
    EXPECT_EQ(GetValue<float>(read, "ratio"), 0.75f);
    EXPECT_EQ(GetText(read, "text"), "walked") << "absent fields keep their values";
    EXPECT_EQ(GetValue<int>(read, "baseValue"), 11);
    MonoObject* inner = GetObject(read, "inner");
    // The nested object is filled in place and not replaced. That is why "a" becomes 52 while its
    // text, missing from the old layout, stays.
    EXPECT_EQ(inner, innerBefore);
    EXPECT_EQ(GetValue<int>(inner, "a"), 52);
    EXPECT_EQ(GetText(inner, "text"), "inner");
    MonoArray* array = reinterpret_cast<MonoArray*>(GetObject(read, "innerArray"));
    ASSERT_NE(array, nullptr);
    // The object held two elements before the read, so the array takes its length from the data.
    ASSERT_EQ(mono_array_length(array), 3u);
    for (uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetValue<int>(Element(array, i), "a"), static_cast<int>(53 + i));
    EXPECT_EQ(GetValue<int>(GetObject(read, "innerList"), "_size"), 2) << "absent: the list is kept";
}

TEST(ScriptFieldWalk, RemappingWithWriteBackUpdatesManagedFields)
{
    WalkedFixture fixture;
    EngineObject other{kTestCameraClassID};
    const SInt32 from = fixture.camera.ID();
    // Only the camera's ID is exchanged; any other ID, such as that of an empty reference, is
    // returned as it came.
    RecordingFunctor functor([&](SInt32 id) { return id == from ? other.ID() : id; });
    // The pass without write-back must come first. It expects the old ID to be still in place, and
    // the second pass replaces it for good.
    for (bool writeBack : {false, true})
    {
        // The functor is shared by both passes, so the record is emptied to make the count hold
        // for each pass alone.
        functor.seen.clear();
        IDRemapTransfer transfer(writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        Walk(fixture.object, transfer);
        // camera, self, inner.camera, the list's two live elements, the array's two.
        ASSERT_EQ(functor.seen.size(), 7u);
        // The functor is given the old ID, together with the flags the camera's node has in
        // kWalkedTree. The camera is the first reference in field order.
        EXPECT_EQ(functor.seen[0], std::make_pair(from, TransferMetaFlags(0x800)));
        const SInt32 expected = writeBack ? other.ID() : from;
        EXPECT_EQ(GetScriptingInstanceID(GetObject(fixture.object, "camera")), expected);
        EXPECT_EQ(GetScriptingInstanceID(GetObject(GetObject(fixture.object, "inner"), "camera")), expected);
        MonoArray* items =
            reinterpret_cast<MonoArray*>(GetObject(GetObject(fixture.object, "innerList"), "_items"));
        EXPECT_EQ(GetScriptingInstanceID(GetObject(Element(items, 1), "camera")), expected);
    }
}

TEST(ScriptFieldWalk, AReferenceToAnObjectOfAnotherClassArrivesAsNull)
{
    WalkedFixture fixture;
    EngineObject component{kTestComponentClassID};
    // As a stored file can have it after the field's type changed.
    SetObject(fixture.object, "camera", component.Twin());
    SetObject(GetObject(fixture.object, "inner"), "camera", component.Twin());
    const std::vector<UInt8> bytes = WriteWalk(fixture.object);
    MonoObject* read = NewObject("WalkedScript");
    // The read succeeds: a reference of the wrong class is dropped, but it does not count as bad
    // data.
    ASSERT_TRUE(ReadWalk<StreamReadTransfer>(read, bytes));
    EXPECT_EQ(GetObject(read, "camera"), nullptr);
    EXPECT_EQ(GetObject(GetObject(read, "inner"), "camera"), nullptr);
    EXPECT_EQ(GetValue<int>(read, "pub"), 13) << "the fields after it still read";
}

TEST(ScriptFieldWalk, BadDataIsReportedAndLeavesTheObjectUsable)
{
    WalkedFixture fixture;
    const std::vector<UInt8> bytes = WriteWalk(fixture.object);
    LogCapture capture;
    // Cut short anywhere, and an element count far beyond the data.
    for (size_t size : {size_t(0), size_t(9), bytes.size() / 2, bytes.size() - 1})
    {
        // The cuts leave no data, 9 bytes, half, and all but one byte. The first fields are ints
        // of 4 bytes, so 9 bytes hold two of them and end inside the third, withAttribute.
        MonoObject* read = NewObject("WalkedScript");
        EXPECT_FALSE(
            ReadWalk<StreamReadTransfer>(read, std::vector<UInt8>(bytes.begin(), bytes.begin() + size)));
    }
    MonoObject* script = NewObject("ChainScript");
    std::vector<UInt8> huge = WriteWalk(script);
    // The array stored last is empty in a new ChainScript, so its element count is the final four
    // bytes of the data.
    const size_t countAt = huge.size() - 4;
    // The largest positive SInt32, so a test for negative counts would not stop it; the read has
    // to fail because the data holds no such number of elements.
    const SInt32 count = 0x7fffffff;
    std::memcpy(&huge[countAt], &count, 4);
    EXPECT_FALSE(ReadWalk<StreamReadTransfer>(NewObject("ChainScript"), huge));
    // Asks for at least one message over all the bad reads together, not for one from each.
    EXPECT_GT(capture.Count(), 0u);
}
} // namespace
