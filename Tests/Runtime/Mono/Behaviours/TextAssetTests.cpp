// Text assets: their stored form, the UTF-8 filter of text content, and what
// scripts read of them.
#include "BehaviourTestSupport.h"

#include "Runtime/Mono/CGProgram.h"

#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/TestSupport/LogCapture.h"

using namespace behaviourtest;

namespace
{
using Bytes = std::vector<UInt8>;

class TextAssetTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        asset = NewObject<TextAsset>();
    }
    void TearDown() override
    {
        DestroyObjectLocked(asset);
        ScriptHostTest::TearDown();
    }

    // Returns the stored form of the asset as it stands, so a test can change it and write again.
    Bytes Write()
    {
        Bytes bytes;
        EXPECT_TRUE(WriteToMemoryBuffer(
            bytes, 0, [&](StreamWriteTransfer& transfer) { asset->DoStreamWriteTransfer(transfer); }));
        return bytes;
    }

    // Calls a static method of the script class TextAssetReader that takes the asset. For a
    // reference type Mono expects the object pointer itself in the argument array, so the wrapper
    // goes in directly.
    MonoObject* CallReader(const char* method)
    {
        MonoClass* reader = GetMonoManager().FindScriptClass("TextAssetReader", "MivraTests");
        void* arguments[] = {GetOrCreateManagedWrapper(asset)};
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(mono_class_get_method_from_name(reader, method, 1), nullptr,
                                                 arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return result;
    }

    TextAsset* asset = nullptr;
};

// Builds strings from single bytes because a literal would end at the first NUL, and a hex escape
// would swallow a following letter such as the a after 0xff.
std::string Text(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
} // namespace

TEST_F(TextAssetTest, ContentAndPathStreamAfterTheNameWithPadding)
{
    // An empty asset is three counts of zero, four bytes each.
    EXPECT_EQ(Write(), Bytes(12, 0));
    asset->SetName("ab");
    asset->SetScript("hello", true);
    asset->SetPathName("p");
    // Each string is padded to four bytes: 4 + 2 + 2 for the name, 4 + 5 + 3 for the content, 4 +
    // 1 + 3 for the path, 28 in all.
    EXPECT_EQ(Write(), (Bytes{2,   0,   0,   0, 'a', 'b', 0, 0, 5, 0, 0,   0, 'h', 'e',
                              'l', 'l', 'o', 0, 0,   0,   1, 0, 0, 0, 'p', 0, 0,   0}));

    // Read back, NULs and all.
    asset->SetScript(Text({'a', 0, 'b'}), true);
    const Bytes stored = Write();
    auto* copy = NewObject<TextAsset>();
    EXPECT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(
        stored, 0, [&](StreamReadTransfer& transfer) { copy->DoStreamReadTransfer(transfer); }));
    EXPECT_EQ(copy->GetScript(), Text({'a', 0, 'b'}));
    EXPECT_EQ(copy->GetPathName(), "p");
    EXPECT_STREQ(copy->GetName(), "ab");

    // A count past the data is reported, not followed.
    Bytes truncated = stored;
    // The name takes the first 8 bytes, so the content's count starts at offset 8. Setting its two
    // low bytes turns 3 into 65535, far more than the 24 bytes there are.
    truncated[8] = 0xff;
    truncated[9] = 0xff;
    LogCapture capture;
    EXPECT_FALSE(ReadFromMemoryBuffer<StreamReadTransfer>(
        truncated, 0, [&](StreamReadTransfer& transfer) { copy->DoStreamReadTransfer(transfer); }));
    EXPECT_GE(capture.Count(), 1u);
    DestroyObjectLocked(copy);
}

TEST_F(TextAssetTest, TheTypeTreeDescribesTwoStrings)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, asset, sizeof(TextAsset));
    asset->DoTypeTreeTransfer(transfer);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "TextAsset");
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
    {
        fields.push_back(child.m_Name + ":" + child.m_Type + ":" + std::to_string(child.m_MetaFlag & 0xff));
        if (child.m_Name != "m_Name")
        {
            // A string's first child is its array, and the array's last child describes the
            // element.
            const TypeTree& array = child.m_Children.front();
            EXPECT_EQ(array.m_Type, "Array");
            EXPECT_EQ(array.m_MetaFlag & 0xff, 1u);
            EXPECT_EQ(array.m_Children.back().m_Type, "char");
        }
    }
    EXPECT_EQ(fields,
              (std::vector<std::string>{"m_Name:string:1", "m_Script:string:1", "m_PathName:string:1"}));
}

TEST_F(TextAssetTest, TextThatIsNotUTF8KeepsOnlyItsLowBytes)
{
    struct Case
    {
        std::string content;
        bool rawData;
        std::string kept;
    };
    // The raw flag skips the filter. Without it, valid UTF-8 stays whole, but one bad byte makes
    // the filter run over everything, dropping 0x7f as well as 0xff. In the last row the lone 0xc3
    // before the NUL is invalid, so it goes while the NUL and the x stay.
    const Case cases[] = {
        {"h\xc3\xa9llo", false, "h\xc3\xa9llo"},
        {Text({0xff, 'a', 0x7f, 'b'}), false, "ab"},
        {Text({0xff, 'a', 0x7f, 'b'}), true, Text({0xff, 'a', 0x7f, 'b'})},
        // Only the part before the first NUL is looked at.
        {Text({'a', 0, 0xff, 0xfe}), false, Text({'a', 0, 0xff, 0xfe})},
        {Text({0xc3, 0, 'x'}), false, Text({0, 'x'})},
    };
    for (const Case& test : cases)
    {
        // Cleared for each row, so the dirty check below belongs to this call.
        asset->ClearDirty();
        EXPECT_TRUE(asset->SetScript(test.content, test.rawData));
        EXPECT_EQ(asset->GetScript(), test.kept);
        EXPECT_TRUE(asset->IsDirty());
    }
    asset->SetScriptText(Text({'o', 'k', 0x80}));
    EXPECT_EQ(asset->GetScript(), "ok");
    EXPECT_EQ(asset->GetDeclaredName(), "");
}

TEST_F(TextAssetTest, ScriptsReadTheTextUpToTheFirstNulAndEveryByte)
{
    struct Case
    {
        std::string content;
        std::string text;
    };
    // Text that isn't valid UTF-8 gives scripts an empty string, not its valid beginning, while
    // the byte array still has every byte.
    const Case cases[] = {
        {"plain", "plain"},
        {Text({0, 'h', 'i'}), ""},
        {Text({'a', 0xff}), ""},
        {"", ""},
    };
    for (const Case& test : cases)
    {
        // Set as raw data, or the filter would remove the 0xff before the script could see it.
        asset->SetScript(test.content, true);
        EXPECT_EQ(ManagedObjectAsString(CallReader("Text")), test.text);
        auto* bytes = reinterpret_cast<MonoArray*>(CallReader("Bytes"));
        // Asserted because the next line copies that many bytes out of the managed array.
        ASSERT_EQ(ScriptArrayLength(bytes), static_cast<int>(test.content.size()));
        EXPECT_EQ(std::string(mono_array_addr(bytes, char, 0), test.content.size()), test.content);
    }
}

TEST_F(TextAssetTest, AProgramSourceIsStoredAsATextAssetAndNamedByItsPath)
{
    auto* source = NewObject<CGProgram>();
    EXPECT_EQ(source->GetClassID(), 109);
    EXPECT_EQ(Object::GetClassIDByNameString("CGProgram"), 109);
    EXPECT_EQ(Object::GetBaseClassID(109), 49);
    // Both get the same content, so the stored bytes can be compared directly. Only the type name
    // in the tree tells them apart.
    for (TextAsset* text : {static_cast<TextAsset*>(source), asset})
    {
        text->SetName("Lighting");
        text->SetScript("fixed4 c;", true);
        text->SetPathName("Assets/Lighting.shaderinc");
    }
    const Bytes plain = Write();
    Bytes stored;
    ASSERT_TRUE(WriteToMemoryBuffer(
        stored, 0, [&](StreamWriteTransfer& transfer) { source->DoStreamWriteTransfer(transfer); }));
    EXPECT_EQ(stored, plain);
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, source, sizeof(CGProgram));
    source->DoTypeTreeTransfer(transfer);
    EXPECT_EQ(tree.m_Type, "CGProgram");

    // Read from a file it has no name of its own; the path gives one.
    EXPECT_EQ(source->GetDeclaredName(), "");
    // The declared name is the part after the last slash, or the whole path if there is none.
    // Neither the name nor the path name set above has any effect on it.
    source->SetPath("ShaderIncludes/Lighting.shaderinc");
    EXPECT_EQ(source->GetDeclaredName(), "Lighting.shaderinc");
    source->SetPath("Common.shaderinc");
    EXPECT_EQ(source->GetDeclaredName(), "Common.shaderinc");
    DestroyObjectLocked(source);
}
