// Values across the script boundary: strings both ways, string arrays,
// arrays from native buffers, classes and types, boxed values, fields,
// default constructors, assemblies and exception text.

#include "BindingTestGame.h"

#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstring>
#include <mono/metadata/appdomain.h>

using namespace bindingtest;

namespace
{
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new BindingTestEnvironment);

// The length is passed explicitly in UTF-16 units, so lone surrogates reach the managed string
// unchanged. The failing conversions below depend on that.
MonoString* Utf16String(const std::u16string& units)
{
    return mono_string_new_utf16(mono_domain_get(), reinterpret_cast<const mono_unichar2*>(units.data()),
                                 static_cast<int>(units.size()));
}

// The cast is not checked, so the object must be a managed string or null. Null gives an empty
// text.
std::string TextOf(MonoObject* object)
{
    return ManagedStringToString(reinterpret_cast<MonoString*>(object));
}

// The value is taken by copy so that it has an address to box from. T must have the size of the
// managed type, which is why Boolean is boxed from MonoBoolean below.
template <class T> MonoObject* Box(MonoClass* klass, T value)
{
    return mono_value_box(mono_domain_get(), klass, &value);
}

MonoClass* CoreClass(const char* name)
{
    return mono_class_from_name(mono_get_corlib(), "System", name);
}

// An array is a reference type, so the argument list holds the reference itself and not its
// address. The script side describes the array, which checks it as managed code sees it.
std::string DescribeArray(MonoArray* array)
{
    void* arguments[] = {array};
    return TextOf(InvokeBindingTests("DescribeArray", arguments));
}

// The script reads the elements, so a wrong element size or stride would show up in the joined
// text.
std::string JoinFloats(MonoArray* array)
{
    void* arguments[] = {array};
    return TextOf(InvokeBindingTests("JoinFloats", arguments));
}
} // namespace

TEST(ScriptingConversions, ManagedStringsBecomeUTF8OrEmptyWhenTheyCannot)
{
    // Lengths 255, 256 and 257 lie on both sides of a power of two, where a character would be
    // lost or added if a fixed-size buffer were miscounted.
    const std::u16string ascii255(255, u'a');
    // Text that cannot be converted becomes empty as a whole and is not cut: the lone low
    // surrogate after "abc" gives "" and not "abc". A proper pair is two units that become one
    // four-byte character.
    const struct
    {
        const char* name;
        MonoString* text;
        std::string expected;
    } cases[] = {
        {"null", nullptr, ""},
        {"empty", Utf16String(u""), ""},
        {"short ASCII", Utf16String(u"Main Camera"), "Main Camera"},
        {"255 ASCII", Utf16String(ascii255), std::string(255, 'a')},
        {"256 ASCII", Utf16String(std::u16string(256, u'b')), std::string(256, 'b')},
        {"257 ASCII", Utf16String(std::u16string(257, u'c')), std::string(257, 'c')},
        {"non-ASCII", Utf16String(u"gr\u00fc\u00df \u2713"), "gr\xc3\xbc\xc3\x9f \xe2\x9c\x93"},
        {"long non-ASCII", Utf16String(std::u16string(300, u'd') + u"\u00e9"),
         std::string(300, 'd') + "\xc3\xa9"},
        {"surrogate pair", Utf16String(u"\U0001F600"), "\xf0\x9f\x98\x80"},
        {"lone high surrogate", Utf16String(u"a\xD800z"), ""},
        {"lone low surrogate at the end", Utf16String(u"abc\xDC00"), ""},
    };
    for (const auto& c : cases)
    {
        // Three ways to the same text must agree: as a std::string, as a C string, and from an
        // object whose type is not known beforehand.
        EXPECT_EQ(ManagedStringToString(c.text), c.expected) << c.name;
        EXPECT_STREQ(ManagedStringUTF8(c.text).c_str(), c.expected.c_str()) << c.name;
        EXPECT_EQ(ManagedObjectAsString(reinterpret_cast<MonoObject*>(c.text)), c.expected) << c.name;
    }
    // An object that is not a string gives empty text. The boxed 5 is not formatted as "5".
    EXPECT_EQ(ManagedObjectAsString(Box(CoreClass("Int32"), 5)), "");
}

TEST(ScriptingConversions, EngineTextBecomesAManagedStringNeverNull)
{
    // Invalid UTF-8 empties the whole text, so "abc" followed by a bad byte yields "" and keeps no
    // prefix. Overlong forms and encoded surrogates count as invalid too.
    const struct
    {
        const char* name;
        std::string text;
        std::string managed;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "Player", "Player"},
        {"non-ASCII", "d\xc3\xa9j\xc3\xa0", "d\xc3\xa9j\xc3\xa0"},
        {"four-byte character", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"invalid byte", "abc\xff", ""},
        {"truncated sequence", "abc\xc3", ""},
        {"overlong form", "\xc0\xaf", ""},
        {"encoded surrogate", "\xed\xa0\x80", ""},
    };
    for (const auto& c : cases)
    {
        // The same text goes in as a std::string, as a C string and as a buffer with a length, and
        // the three must give equal results.
        for (MonoString* managed : {StringToManagedString(c.text), CStringToManagedString(c.text.c_str()),
                                    BufferToManagedString(c.text.data(), c.text.size())})
        {
            ASSERT_NE(managed, nullptr) << c.name;
            EXPECT_EQ(ManagedStringToString(managed), c.managed) << c.name;
        }
    }
    EXPECT_EQ(ManagedStringToString(CStringToManagedString(nullptr)), "");
    // A null buffer counts as empty even when the length given with it is 4.
    EXPECT_EQ(ManagedStringToString(BufferToManagedString(nullptr, 4)), "");
    // The buffer's text ends at an embedded NUL.
    const char withNul[] = {'a', 'b', '\0', 'c', 'd'};
    // Five bytes are passed but only the two before the NUL are used, so the length is an upper
    // limit.
    EXPECT_EQ(ManagedStringToString(BufferToManagedString(withNul, sizeof(withNul))), "ab");
    // ASCII text past the short-string buffer goes the runtime's way.
    const std::string longText(300, 'x');
    EXPECT_EQ(ManagedStringToString(StringToManagedString(longText)), longText);
    EXPECT_EQ(ManagedStringToString(StringToManagedString(longText + "\xc3\xa9")), longText + "\xc3\xa9");
}

// A string field that already holds the text keeps its string.
TEST(ScriptingConversions, ManagedStringsEqualTextOnlyForTheSameASCIICharacters)
{
    // Passing the length 3 keeps the NUL inside the managed string, which a C string could not
    // express.
    const mono_unichar2 nulInside[] = {'a', 0, 'b'};
    MonoString* withNul = mono_string_new_utf16(mono_domain_get(), nulInside, 3);
    // A null string does not equal "". Non-ASCII text compares as unequal even when it is the
    // same, so false means only that equality was not established. With the NUL inside, "a"
    // matches the first unit, yet the managed string is longer and the result is false.
    const struct
    {
        const char* name;
        MonoString* managed;
        const char* text;
        bool equal;
    } cases[] = {
        {"null", nullptr, "", false},
        {"both empty", StringToManagedString(""), "", true},
        {"same", StringToManagedString("text"), "text", true},
        {"text longer", StringToManagedString("tex"), "text", false},
        {"text shorter", StringToManagedString("text"), "tex", false},
        {"other character", StringToManagedString("texT"), "text", false},
        {"non-ASCII", StringToManagedString("d\xc3\xa9j\xc3\xa0"), "d\xc3\xa9j\xc3\xa0", false},
        {"NUL in the managed string", withNul, "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManagedStringEqualsText(c.managed, c.text), c.equal) << c.name;
}

TEST(ScriptingConversions, FormattedStringsAreCutAtTheBufferAndRefusedWhenNotUTF8)
{
    EXPECT_EQ(ManagedStringToString(FormatManagedString("%s has %d parts", "Rig", 3)), "Rig has 3 parts");
    // Of 6000 characters 5119 remain, which together with a closing NUL makes 5120 bytes.
    EXPECT_EQ(mono_string_length(FormatManagedString("%s", std::string(6000, 'x').c_str())), 5119);
    // 5118 letters and a two-byte character make 5120 bytes, one more than fits. The cut leaves
    // the first byte of that character alone at the end, and it is expected to turn into "?".
    const std::string cutCharacter = std::string(5118, 'a') + "\xc3\xa9";
    EXPECT_EQ(ManagedStringToString(FormatManagedString("%s", cutCharacter.c_str())),
              std::string(5118, 'a') + "?");
    // An invalid byte that does not come from the cut gives null here, unlike the plain
    // conversions above, which give an empty string.
    EXPECT_EQ(FormatManagedString("%s", "abc\xff"), nullptr);
}

TEST(ScriptingConversions, StringArraysKeepTheirLengthAndEmptyWhatCannotConvert)
{
    // The third text is not valid UTF-8. Its element must become empty and not be dropped, or the
    // later ones would move to another index.
    MonoArray* array = StringVectorToManagedArray({"one", "", "not UTF-8: \xff", "d\xc3\xa9j\xc3\xa0"});
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(ScriptArrayLength(array), 4);
    // Starts longer than the result and with old content, so the comparison shows that the vector
    // is replaced and shrunk to four.
    std::vector<std::string> strings(6, "stale");
    EXPECT_EQ(ManagedStringArrayToVector(array, strings), 4);
    EXPECT_EQ(strings, (std::vector<std::string>{"one", "", "", "d\xc3\xa9j\xc3\xa0"}));

    MonoArray* withNull = reinterpret_cast<MonoArray*>(InvokeBindingTests("StringsWithNull", nullptr));
    // A null element becomes an empty string and still counts towards the length of 3.
    EXPECT_EQ(ManagedStringArrayToVector(withNull, strings), 3);
    EXPECT_EQ(strings, (std::vector<std::string>{"first", "", "d\xc3\xa9j\xc3\xa0 vu"}));

    // A null array empties the vector as well as returning 0, so nothing from the previous call
    // remains.
    EXPECT_EQ(ManagedStringArrayToVector(nullptr, strings), 0);
    EXPECT_TRUE(strings.empty());
    EXPECT_EQ(ScriptArrayLength(StringVectorToManagedArray({})), 0);
}

TEST(ScriptingConversions, UTF16RangesAreTestedCopiedAndNarrowed)
{
    // The copy ends before the first unit that is not ASCII, while narrowing keeps the low byte of
    // each unit: U+0141 becomes 0x41, which is "A". The literal with \xe9 is split because a hex
    // escape would otherwise take in the "cd" after it.
    const struct
    {
        std::u16string units;
        bool ascii;
        std::string copied;
        std::string narrowed;
    } cases[] = {
        {u"", true, "", ""},
        {u"Rigidbody", true, "Rigidbody", "Rigidbody"},
        {u"ab\u00e9cd", false, "ab",
         "ab\xe9"
         "cd"},
        {u"\u0141x", false, "", "Ax"},
        {std::u16string(1, u'\x7f'), true, "\x7f", "\x7f"},
    };
    for (const auto& c : cases)
    {
        const mono_unichar2* units = reinterpret_cast<const mono_unichar2*>(c.units.data());
        const int count = static_cast<int>(c.units.size());
        EXPECT_EQ(IsAsciiUtf16(units, count), c.ascii);
        // The filler makes untouched positions visible. The buffer has exactly one byte per unit,
        // as neither function is given room for a terminator.
        std::string copied(count, '#');
        EXPECT_EQ(CopyAsciiFromUtf16(copied.data(), units, count), c.ascii);
        EXPECT_EQ(copied.substr(0, c.copied.size()), c.copied);
        if (!c.ascii)
        {
            EXPECT_EQ(copied[c.copied.size()], '#');
        }
        std::string narrowed(count, '#');
        // Narrowing does no test of its own and writes every unit, so a caller who needs the exact
        // text has to know beforehand that the range is ASCII.
        NarrowUtf16(narrowed.data(), units, count);
        EXPECT_EQ(narrowed, c.narrowed);
    }
}

TEST(ScriptingConversions, ArraysOfOneToThreeDimensionsComeFromBuffers)
{
    MonoClass* single = CoreClass("Single");
    const float values[] = {1.5f, 2, 3, 4, 5};
    MonoArray* floats = CreateManagedArrayFromBuffer(values, 5, single);
    EXPECT_EQ(JoinFloats(floats), "1.5,2,3,4,5");
    EXPECT_EQ(DescribeArray(floats), "Single rank 1: 5@0");
    EXPECT_EQ(ScriptArrayLength(CreateManagedArrayFromBuffer(nullptr, 5, single)), 0);
    EXPECT_EQ(ScriptArrayLength(CreateManagedArrayFromBuffer(values, 0, single)), 0);
    // A negative count is treated as zero and does not reach the allocation as a size.
    EXPECT_EQ(ScriptArrayLength(CreateManagedArrayFromBuffer(values, -3, single)), 0);

    // The position comes first, so a pointer to the vertices is also a pointer to the first float.
    // The stride then steps over the flags and the weight to the next one.
    struct Vertex
    {
        float position;
        int flags;
        double weight;
    };
    const Vertex vertices[] = {{0.25f, 1, 2.0}, {0.5f, 2, 3.0}, {0.75f, 3, 4.0}};
    EXPECT_EQ(JoinFloats(CreateManagedArrayFromStridedBuffer(vertices, 3, single, sizeof(Vertex))),
              "0.25,0.5,0.75");

    // The count is in elements of the class and not in floats: six floats fill two Vector3 of 12
    // bytes each, and the comparison covers all 24 bytes.
    const float corners[] = {1, 2, 3, 4, 5, 6};
    MonoArray* vectors = CreateManagedArrayFromBuffer(corners, 2, EngineClass("Vector3"));
    ASSERT_EQ(ScriptArrayLength(vectors), 2);
    EXPECT_EQ(std::memcmp(mono_array_addr_with_size(vectors, 12, 0), corners, sizeof(corners)), 0);

    // The description lists a length and a lower bound for each dimension, so "3@0 4@0" means
    // three by four, both starting at index 0.
    EXPECT_EQ(DescribeArray(CreateManagedArray2D(3, 4, single)), "Single rank 2: 3@0 4@0");
    EXPECT_EQ(DescribeArray(CreateManagedArray3D(2, 3, 4, CoreClass("Int32"))), "Int32 rank 3: 2@0 3@0 4@0");
    // A negative length becomes 0 in its own dimension, and the other keeps its length of 2.
    EXPECT_EQ(DescribeArray(CreateManagedArray2D(-1, 2, single)), "Single rank 2: 0@0 2@0");
    EXPECT_EQ(ScriptArrayLength(nullptr), 0);

    ReportRecorder reports;
    // Strings are references that the garbage collector must know about, so raw bytes cannot stand
    // in for them. The request is refused with a report and a null result.
    EXPECT_EQ(CreateManagedArrayFromBuffer(values, 1, mono_get_string_class()), nullptr);
    EXPECT_NE(reports.Find("A managed array of String cannot be filled from a native buffer"), nullptr);
}

TEST(ScriptingConversions, ClassesMapToTheEngineClassOfTheirNearestEngineAncestor)
{
    // The search goes up the base classes and stops at the first registered engine class, so a
    // custom camera maps to the camera and not to its component base. The result is -1 when none
    // is found.
    const struct
    {
        const char* nameSpace;
        const char* name;
        int classID;
    } cases[] = {
        {"MivraTests", "PlayerScript", kTestMonoBehaviourClassID},
        // ScriptableObject stands for MonoBehaviour.
        {"MivraTests", "GameSettings", kTestMonoBehaviourClassID},
        {"MivraTests", "CustomComponent", kTestComponentClassID},
        {"MivraTests", "CustomCamera", kTestCameraClassID},
        {"MivraEngine", "Camera", kTestCameraClassID},
        // Not a registered engine class: its base is.
        {"MivraEngine", "Texture", Object::kClassID},
        // Named like an engine class outside "MivraEngine".
        {"MivraTests", "Camera", -1},
        {"", "GlobalScript", -1},
        {"MivraTests", "WithDefaultConstructor", -1},
    };
    for (const auto& c : cases)
    {
        MonoClass* klass = TestClass(c.name, c.nameSpace);
        ASSERT_NE(klass, nullptr) << c.name;
        EXPECT_EQ(ScriptClassToClassID(klass), c.classID) << c.nameSpace << "." << c.name;
        // Going to the reflection type and back must return the very same class, also for classes
        // that have no engine class.
        EXPECT_EQ(ReflectionTypeToClass(ClassToReflectionType(klass)), klass) << c.name;
    }
    EXPECT_EQ(ScriptClassToClassID(mono_get_string_class()), -1);
    EXPECT_EQ(ScriptClassToClassID(nullptr), -1);
    EXPECT_EQ(ClassToReflectionType(nullptr), nullptr);
    EXPECT_EQ(ReflectionTypeToClass(nullptr), nullptr);
}

TEST(ScriptingConversions, BoxedValuesAreReadOnlyWhenOfTheirType)
{
    MonoClass* boolean = CoreClass("Boolean");
    MonoClass* int32 = CoreClass("Int32");
    // There is no conversion between types: a boxed int 1 is not true, and a boxed float 7 is not
    // the integer 7. Since -1 also stands for failure, a boxed -1 cannot be told from a value of
    // the wrong type.
    const struct
    {
        const char* name;
        MonoObject* boxed;
        bool isTrue;
        int int32Value;
    } cases[] = {
        {"null", nullptr, false, -1},
        {"true", Box<MonoBoolean>(boolean, 1), true, -1},
        {"false", Box<MonoBoolean>(boolean, 0), false, -1},
        {"int 7", Box(int32, 7), false, 7},
        {"int -1", Box(int32, -1), false, -1},
        {"int 1", Box(int32, 1), false, 1},
        {"float 7", Box(CoreClass("Single"), 7.0f), false, -1},
        {"string", reinterpret_cast<MonoObject*>(StringToManagedString("7")), false, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsBoxedBoolTrue(c.boxed), c.isTrue) << c.name;
        EXPECT_EQ(GetBoxedInt32(c.boxed), c.int32Value) << c.name;
    }
}

TEST(ScriptingConversions, FieldsAreSetByNameAndOnlyOwnParameterlessConstructorsRun)
{
    // mono_object_new allocates zeroed memory and runs no constructor, so the fields hold only
    // what the test puts there.
    MonoObject* withDefault = mono_object_new(mono_domain_get(), TestClass("WithDefaultConstructor"));
    int value = 11;
    // For a value type the runtime copies from an address, so a pointer to the int is passed.
    EXPECT_TRUE(SetManagedFieldByName(withDefault, "value", &value));
    EXPECT_EQ(ReadField<int>(withDefault, "value"), 11);
    EXPECT_FALSE(SetManagedFieldByName(withDefault, "missing", &value));

    // Set to something other than null beforehand, so that the check below shows the call clears
    // it when nothing is thrown.
    MonoObject* exception = withDefault;
    CallDefaultConstructor(withDefault, &exception);
    EXPECT_EQ(exception, nullptr);
    // The constructor sets 7 over the 11 written before, which proves that it ran.
    EXPECT_EQ(ReadField<int>(withDefault, "value"), 7);

    // Only a constructor with a parameter, and the base's is not searched.
    MonoObject* onlyArgument = mono_object_new(mono_domain_get(), TestClass("OnlyArgumentConstructor"));
    exception = withDefault;
    CallDefaultConstructor(onlyArgument, &exception);
    EXPECT_EQ(exception, nullptr);
    // Still the zero from allocation: no constructor ran, and finding none was not reported as an
    // exception.
    EXPECT_EQ(ReadField<int>(onlyArgument, "value"), 0);

    MonoObject* throwing = mono_object_new(mono_domain_get(), TestClass("ThrowingConstructor"));
    CallDefaultConstructor(throwing, &exception);
    EXPECT_NE(exception, nullptr);
    ReportRecorder reports;
    // This variant does not hand the exception back to its caller but reports it, so the recorder
    // has to exist before the call.
    InvokeDefaultConstructor(throwing);
    const Report* logged = reports.Find("InvalidOperationException: constructor failed");
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->mode, 0x20104);
    EXPECT_EQ(logged->file, BindingTestsSource());
}

TEST(ScriptingConversions, AssembliesOpenFromTheSearchFoldersAndExceptionsHaveText)
{
    EXPECT_NE(OpenAssemblyFromSearchPaths(kTestGameAssembly), nullptr);
    EXPECT_EQ(OpenAssemblyFromSearchPaths("Missing.dll"), nullptr);
    MonoMethod* method = FindMethodInAssembly(kTestGameAssembly, "MivraTests", "BindingTests", "Resolve");
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(mono_method_get_name(method), "Resolve");
    // A missing class, a missing method and a missing assembly are tried in turn, and each gives
    // null.
    EXPECT_EQ(FindMethodInAssembly(kTestGameAssembly, "MivraTests", "Missing", "Resolve"), nullptr);
    EXPECT_EQ(FindMethodInAssembly(kTestGameAssembly, "MivraTests", "BindingTests", "Missing"), nullptr);
    EXPECT_EQ(FindMethodInAssembly("Missing.dll", "MivraTests", "BindingTests", "Resolve"), nullptr);

    void* arguments[] = {StringToManagedString("a message")};
    const std::string text = ExceptionToString(InvokeBindingTests("MakeException", arguments));
    // Searching backwards from position 0 tests whether the text starts with the type and message.
    // What follows them may vary.
    EXPECT_EQ(text.rfind("MivraEngine.MivraException: a message", 0), 0u) << text;
    // The method's name is in neither the type nor the message, so finding it shows that the text
    // goes on with where the exception came from.
    EXPECT_NE(text.find("MakeException"), std::string::npos) << text;
    EXPECT_EQ(ExceptionToString(nullptr), "");
}
