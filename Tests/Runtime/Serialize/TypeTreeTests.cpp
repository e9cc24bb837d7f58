/*
 * Checks how type trees are copied, compared, written and read. Trees come from SmallTree, from
 * GenerateTestTypeTree or from bytes laid down by hand with AppendInt and AppendString.
 * WriteTypeTree turns a tree into bytes and ReadTypeTree rebuilds it, mostly through Read; the
 * result is then compared field by field, by layout, or by the father pointers that link children
 * to their parents. The later tests feed the reader oversized, malformed, cut-off and random
 * input, and most expect a false result together with the kInvalidHeader message in a LogCapture.
 */
#include "Tests/Runtime/Serialize/SerializeTestTypes.h"

#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
const char* const kInvalidHeader = "Fatal error while reading file. Header is invalid!";

// A byte size of -1 marks nodes without a fixed size, such as strings and arrays. Father pointers
// are not set here; they come from AddChild and from assigning into the node it returns.
TypeTree Leaf(const char* type, const char* name, SInt32 byteSize)
{
    TypeTree node;
    node.m_Type = type;
    node.m_Name = name;
    node.m_ByteSize = byteSize;
    return node;
}

// Base { m_Value (SInt32), m_Name (string) }.
TypeTree SmallTree()
{
    TypeTree root = Leaf("Small", "Base", -1);
    root.m_Index = 0;
    root.AddChild() = Leaf("SInt32", "m_Value", 4);
    TypeTree& name = root.AddChild();
    name = Leaf("string", "m_Name", -1);
    TypeTree& array = name.AddChild();
    array = Leaf("Array", "Array", -1);
    array.m_IsArray = 1;
    // The align flag sits on the Array node, not on m_Name. The layout test clears exactly this
    // bit to get a difference, and sets the hide bit elsewhere to show that it is ignored.
    array.m_MetaFlag = kAlignBytesFlag | kHideInEditorMask;
    array.AddChild() = Leaf("SInt32", "size", 4);
    array.AddChild() = Leaf("char", "data", 1);
    return root;
}

// Compares addresses, so a copied tree whose children still point into its source fails. The
// root's own father is not checked.
void ExpectFathersPointUp(const TypeTree& node)
{
    for (const TypeTree& child : node.m_Children)
    {
        EXPECT_EQ(child.m_Father, &node);
        ExpectFathersPointUp(child);
    }
}

// The argument order matters: a is the tree that was read and b the one that was written. Without
// stored index and flags, a must hold the defaults -1 and 0 whatever b has.
void ExpectSameNodes(const TypeTree& a, const TypeTree& b, bool withIndexAndFlags)
{
    EXPECT_EQ(a.m_Type, b.m_Type);
    EXPECT_EQ(a.m_Name, b.m_Name);
    EXPECT_EQ(a.m_ByteSize, b.m_ByteSize);
    EXPECT_EQ(a.m_IsArray, b.m_IsArray);
    EXPECT_EQ(a.m_Version, b.m_Version);
    EXPECT_EQ(a.m_Index, withIndexAndFlags ? b.m_Index : -1);
    EXPECT_EQ(a.m_MetaFlag, withIndexAndFlags ? b.m_MetaFlag : 0u);
    // The loop below tests only the first iterator for its end, so unequal counts have to leave
    // this call before it starts.
    ASSERT_EQ(a.m_Children.size(), b.m_Children.size());
    for (auto i = a.m_Children.begin(), j = b.m_Children.begin(); i != a.m_Children.end(); ++i, ++j)
        ExpectSameNodes(*i, *j, withIndexAndFlags);
}

bool Read(const std::vector<UInt8>& bytes, TypeTree& tree, SInt32 version = 8, bool swapped = false)
{
    const UInt8* iterator = bytes.data();
    return ReadTypeTree(tree, iterator, bytes.data() + bytes.size(), version, swapped);
}

// Appends the bytes in the machine's own order, which is what a read with swapped set to false
// expects.
void AppendInt(std::vector<UInt8>& bytes, SInt32 value)
{
    const UInt8* raw = reinterpret_cast<const UInt8*>(&value);
    bytes.insert(bytes.end(), raw, raw + 4);
}

// The added 1 copies the terminating zero, which is how the reader finds the end of a string.
void AppendString(std::vector<UInt8>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + strlen(text) + 1);
}
} // namespace

TEST(TypeTree, LayoutComparisonLooksAtSizesNamesTypesVersionsAndAlignment)
{
    // Fields that do not take part in the comparison: flags other than alignment, the index, the
    // array mark and the byte offset.
    const std::function<void(TypeTree&)> same[] = {
        [](TypeTree& t)
        { t.m_Children.front().m_MetaFlag |= kHideInEditorMask | kAnyChildUsesAlignBytesFlag; },
        [](TypeTree& t) { t.m_Children.front().m_Index = 77; },
        [](TypeTree& t) { t.m_Children.front().m_IsArray = 1; },
        [](TypeTree& t) { t.m_Children.front().m_ByteOffset = 12; },
    };
    // Each change alone must break the match. The fifth reaches the Array node inside m_Name, so
    // the comparison has to descend below the first level.
    const std::function<void(TypeTree&)> different[] = {
        [](TypeTree& t) { t.m_Children.front().m_ByteSize = 8; },
        [](TypeTree& t) { t.m_Children.front().m_Name = "m_Valu"; },
        [](TypeTree& t) { t.m_Children.front().m_Type = "UInt32"; },
        [](TypeTree& t) { t.m_Version = 2; },
        [](TypeTree& t) { t.m_Children.back().m_Children.front().m_MetaFlag &= ~kAlignBytesFlag; },
        [](TypeTree& t) { t.AddChild() = Leaf("bool", "m_Extra", 1); },
        [](TypeTree& t) { t.m_Children.pop_back(); },
    };
    const TypeTree base = SmallTree();
    for (const auto& change : same)
    {
        TypeTree changed = base;
        change(changed);
        EXPECT_TRUE(TypeTree::HasSameLayout(base, changed));
    }
    for (const auto& change : different)
    {
        TypeTree changed = base;
        change(changed);
        EXPECT_FALSE(TypeTree::HasSameLayout(base, changed));
        // Checked both ways round, because an added or removed child makes a different side the
        // shorter one.
        EXPECT_FALSE(TypeTree::HasSameLayout(changed, base));
    }
}

TEST(TypeTree, CopiesAreDeepAndAssignmentKeepsPlacement)
{
    TypeTree original = SmallTree();
    original.m_Children.front().m_ByteOffset = 8;
    TypeTree copy = original;
    ExpectFathersPointUp(copy);
    EXPECT_TRUE(TypeTree::HasSameLayout(original, copy));
    // Copy construction takes the byte offset along, unlike the assignment further down, which
    // leaves the target's own offset and direct pointer in place.
    EXPECT_EQ(copy.m_Children.front().m_ByteOffset, 8);
    original.m_Children.back().m_Name = "changed";
    EXPECT_EQ(copy.m_Children.back().m_Name, "m_Name");

    int field = 0;
    TypeTree target;
    target.m_ByteOffset = 4;
    target.m_DirectPtr = &field;
    target = copy;
    ExpectFathersPointUp(target);
    EXPECT_TRUE(TypeTree::HasSameLayout(target, copy));
    EXPECT_EQ(target.m_ByteOffset, 4);
    EXPECT_EQ(target.m_DirectPtr, &field);
}

TEST(TypeTree, StoredFormOfEachFileVersion)
{
    // Version 2: a skipped word after the byte size; version 3: no index and
    // no meta flags; later versions: both.
    std::vector<UInt8> v2, v3, v5;
    AppendString(v2, "Small");
    AppendString(v2, "Base");
    // Byte size, skipped word, index, array mark, version, meta flags, child count. The 12345 is
    // there to show that the reader passes over it.
    for (SInt32 value : {6, 12345, 9, 0, 3, 0x4000, 0})
        AppendInt(v2, value);
    AppendString(v3, "Small");
    AppendString(v3, "Base");
    for (SInt32 value : {6, 0, 3, 0})
        AppendInt(v3, value);
    AppendString(v5, "Small");
    AppendString(v5, "Base");
    for (SInt32 value : {6, 9, 0, 3, 0x4000, 0})
        AppendInt(v5, value);
    for (const auto& [version, bytes, index, metaFlags] :
         {std::tuple{2, v2, 9, 0x4000u}, std::tuple{3, v3, -1, 0u}, std::tuple{5, v5, 9, 0x4000u}})
    {
        SCOPED_TRACE(version);
        TypeTree tree;
        const UInt8* iterator = bytes.data();
        EXPECT_TRUE(ReadTypeTree(tree, iterator, bytes.data() + bytes.size(), version, false));
        // The iterator must stop right after the node, since that is where a caller goes on
        // reading.
        EXPECT_EQ(iterator, bytes.data() + bytes.size());
        EXPECT_EQ(tree.m_Type, "Small");
        EXPECT_EQ(tree.m_Name, "Base");
        EXPECT_EQ(tree.m_ByteSize, 6);
        EXPECT_EQ(tree.m_Index, index);
        EXPECT_EQ(tree.m_Version, 3);
        EXPECT_EQ(tree.m_MetaFlag, metaFlags);

        // The skipped word is written as 0.
        std::vector<UInt8> written;
        WriteTypeTree(tree, written, version, false);
        std::vector<UInt8> expected = bytes;
        // The skipped word starts at byte 15: "Small" with its zero takes 6, "Base" with its zero
        // 5, and the byte size 4.
        if (version == 2)
            std::fill_n(expected.begin() + 15, 4, 0);
        EXPECT_EQ(written, expected);
    }
}

TEST(TypeTree, GeneratedTreesRoundTripThroughEveryVersionAndByteOrder)
{
    TransferTestObject object;
    const TypeTree generated = GenerateTestTypeTree(object);
    for (SInt32 version = 2; version <= 8; version++)
    {
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (swapped ? " swapped" : ""));
            std::vector<UInt8> bytes;
            WriteTypeTree(generated, bytes, version, swapped);
            TypeTree read;
            EXPECT_TRUE(Read(bytes, read, version, swapped));
            ExpectFathersPointUp(read);
            // Version 3 is the one form without index and flags, so there the defaults are
            // expected.
            ExpectSameNodes(read, generated, version != 3);
            // Without stored meta flags, aligned fields no longer match.
            EXPECT_EQ(TypeTree::HasSameLayout(read, generated), version != 3);
        }
    }
}

TEST(TypeTree, ChildCountAndDepthLimits)
{
    auto flatTree = [](SInt32 children)
    {
        TypeTree root = Leaf("Root", "Base", -1);
        for (SInt32 i = 0; i < children; i++)
            root.AddChild() = Leaf("UInt8", "b", 1);
        return root;
    };
    // The depth counts the root: deepTree(50) is the root with 49 nodes nested below it.
    auto deepTree = [](int depth)
    {
        TypeTree root = Leaf("Root", "Base", -1);
        TypeTree* node = &root;
        for (int i = 1; i < depth; i++)
            node = &(node->AddChild() = Leaf("Nested", "n", -1));
        return root;
    };
    const std::pair<TypeTree, bool> cases[] = {
        {flatTree(5000), true},
        {flatTree(5001), false},
        {deepTree(50), true},
        {deepTree(51), false},
    };
    // The limits belong to the reader. The capture starts after the writing, so it holds what the
    // read logs.
    for (const auto& [tree, accepted] : cases)
    {
        std::vector<UInt8> bytes;
        WriteTypeTree(tree, bytes, 8, false);
        LogCapture log;
        TypeTree read;
        EXPECT_EQ(Read(bytes, read), accepted);
        EXPECT_EQ(log.Contains(kInvalidHeader), !accepted);
    }

    // Laid down by hand, because a tree's child list cannot have a size of -1.
    std::vector<UInt8> negative;
    AppendString(negative, "Root");
    AppendString(negative, "Base");
    for (SInt32 value : {-1, 0, 0, 1, 0, -1})
        AppendInt(negative, value);
    LogCapture log;
    TypeTree read;
    EXPECT_FALSE(Read(negative, read));
    EXPECT_TRUE(log.Contains(kInvalidHeader));
}

TEST(TypeTree, MalformedNodesFailTheRead)
{
    // The last fault uses -2, below the -1 that stands for no fixed size. The others damage the
    // Array node inside m_Name.
    const std::function<void(TypeTree&)> faults[] = {
        // Arrays need their 4-byte count and exactly one element node.
        [](TypeTree& t) { t.m_Children.back().m_Children.front().m_Children.pop_back(); },
        [](TypeTree& t) { t.m_Children.back().m_Children.front().m_Children.clear(); },
        [](TypeTree& t) { t.m_Children.back().m_Children.front().AddChild() = Leaf("char", "more", 1); },
        [](TypeTree& t) { t.m_Children.back().m_Children.front().m_Children.front().m_ByteSize = 2; },
        [](TypeTree& t) { t.m_Children.front().m_ByteSize = -2; },
    };
    for (const auto& fault : faults)
    {
        TypeTree tree = SmallTree();
        fault(tree);
        std::vector<UInt8> bytes;
        WriteTypeTree(tree, bytes, 8, false);
        LogCapture log;
        TypeTree read;
        EXPECT_FALSE(Read(bytes, read));
        EXPECT_TRUE(log.Contains(kInvalidHeader));
    }
}

TEST(TypeTree, TruncatedTreesFailWithoutReadingPastTheEnd)
{
    std::vector<UInt8> bytes;
    WriteTypeTree(SmallTree(), bytes, 8, false);
    // The full length is left out, since every shorter prefix has to fail. Length 0 gives the
    // reader an empty range.
    for (size_t length = 0; length < bytes.size(); length++)
    {
        SCOPED_TRACE(length);
        // An exact-size copy, so that any read past the end is caught.
        std::vector<UInt8> truncated(bytes.begin(), bytes.begin() + length);
        LogCapture log;
        TypeTree read;
        EXPECT_FALSE(Read(truncated, read));
        EXPECT_TRUE(log.Contains(kInvalidHeader));
    }

    // A name without its zero runs to the end of the buffer.
    const std::vector<UInt8> unterminated = {'P', 'P', 't', 'r'};
    TypeTree read;
    LogCapture log;
    EXPECT_FALSE(Read(unterminated, read));
    // A failed read can leave text it has already taken in the tree, so callers have to go by the
    // return value.
    EXPECT_EQ(read.m_Type, "PPtr");
}

TEST(TypeTree, RandomAndMutatedInputNeverCrashes)
{
    // The fixed seed makes each run produce the same inputs, so a failure can be repeated.
    std::mt19937 random(1234);
    TransferTestObject object;
    std::vector<UInt8> valid;
    WriteTypeTree(GenerateTestTypeTree(object), valid, 8, false);
    LogCapture log;
    for (int round = 0; round < 3000; round++)
    {
        std::vector<UInt8> bytes;
        if (round % 2 == 0)
        {
            bytes.resize(random() % 200);
            // At least about a quarter of the bytes become zero, so that strings end early and the
            // numbers behind them are reached too.
            for (UInt8& byte : bytes)
                byte = static_cast<UInt8>(random() % 4 == 0 ? 0 : random());
        }
        else
        {
            bytes = valid;
            for (int flips = 1 + random() % 4; flips > 0; flips--)
                bytes[random() % bytes.size()] = static_cast<UInt8>(random());
            // Cuts the mutated tree to any length from 0 up to its full size.
            bytes.resize(random() % (bytes.size() + 1));
        }
        for (SInt32 version : {2, 3, 8})
        {
            TypeTree read;
            // The result is not checked, because some mutated trees are still valid. Swapping
            // every third round, against the alternation of two input kinds, gives both kinds both
            // byte orders.
            Read(bytes, read, version, round % 3 == 0);
        }
        // Keeps the messages of 3000 rounds from piling up.
        log.Clear();
    }
}
