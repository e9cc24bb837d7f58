// Malformed stored trees and data that disagrees with them: each is reported,
// the fields from there on keep their values, and nothing crashes, hangs or
// allocates what the data does not hold.
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"

#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace
{
// Finds the first child of that name. If there is none, the test is marked as failed and the node
// itself is returned, so that chained calls still have a valid reference to work on.
TypeTree& Child(TypeTree& node, const char* name)
{
    for (TypeTree& child : node.m_Children)
    {
        if (child.m_Name == name)
            return child;
    }
    ADD_FAILURE() << "no child " << name;
    return node;
}

TEST(SafeBinaryReadRobustness, MalformedTreesAreReportedAndLaterFieldsKeepTheirValues)
{
    TransferTestObject filled = MakeFilledTestObject();
    // Each row damages only the tree; the stored bytes stay as they were written.
    const struct
    {
        const char* what;
        std::function<void(TypeTree&)> damage;
    } cases[] = {
        {"array node without children",
         [](TypeTree& root) { Child(Child(root, "m_Numbers"), "Array").m_Children.clear(); }},
        {"array node with the count only",
         [](TypeTree& root) { Child(Child(root, "m_Numbers"), "Array").m_Children.pop_back(); }},
        {"array node with three children",
         [](TypeTree& root) { Child(Child(root, "m_Numbers"), "Array").AddChild().m_ByteSize = 4; }},
        {"string array without children",
         [](TypeTree& root) { Child(Child(root, "m_Name"), "Array").m_Children.clear(); }},
        {"byte size past the data", [](TypeTree& root) { Child(root, "m_Double").m_ByteSize = 1 << 30; }},
        {"negative byte size", [](TypeTree& root) { Child(root, "m_Double").m_ByteSize = -7; }},
        {"elements larger than the data", [](TypeTree& root)
         { Child(Child(Child(root, "m_Numbers"), "Array"), "data").m_ByteSize = 1 << 28; }},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        // The damage is done in place, so every row starts from a newly stored object.
        StoredObject stored = StoreObject(filled);
        row.damage(stored.tree);
        LogCapture capture;
        TransferTestObject object;
        // A value that is neither the default nor the stored one tells an untouched container from
        // one that was emptied or read.
        object.m_Numbers = {55};
        const TolerantReadResult result = ReadTolerantly(object, stored);
        EXPECT_TRUE(result.failed);
        EXPECT_GE(capture.Count(), 1u);
        // Read before the damage.
        EXPECT_EQ(object.m_Int, filled.m_Int);
        // This also holds for the rows that damage the byte size of m_Double itself: its value
        // still arrives, and it is the fields after it that do not.
        EXPECT_EQ(object.m_Double, filled.m_Double);
        // From the damage on, every field keeps its value.
        EXPECT_EQ(object.m_Numbers, std::vector<SInt32>{55});
        EXPECT_EQ(object.m_Lookup.size(), 0u);
        EXPECT_EQ(object.m_Image.size(), 0u);
    }
}

TEST(SafeBinaryReadRobustness, NoStoredTreeLeavesTheObjectAsItWas)
{
    TransferTestObject filled = MakeFilledTestObject();
    const std::vector<UInt8> data = WriteTestObject(filled);
    LogCapture capture;
    TransferTestObject object = filled;
    // The data is good, but without a tree nothing says how it is laid out. The read fails with
    // exactly one message.
    EXPECT_TRUE(ReadTolerantly(object, nullptr, data).failed);
    EXPECT_EQ(object, filled);
    EXPECT_EQ(capture.Count(), 1u);
}

// A count, its elements, then one more field.
template <class Element> struct Counted
{
    static const char* GetTypeString() { return "Counted"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The values must be transferred first: the test below overwrites the first four bytes of
        // the data, taking them for their count.
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_After, "m_After");
    }
    std::vector<Element> m_Values;
    SInt32 m_After = 0;
};

// Counts beyond what the data can hold leave the container as it was; a
// count that fits the bytes left is taken, and its elements then run out.
template <class Element> void ExpectCountsRejected(const std::vector<Element>& values)
{
    Counted<Element> written;
    written.m_Values = values;
    written.m_After = 8;
    // For {1, 2, 3} this gives 8. Eight SInt32 need 32 bytes, but behind the count there are only
    // 12 bytes of elements and 4 of m_After.
    const SInt32 justPast = static_cast<SInt32>(values.size()) + 5;
    // Besides the near miss, the counts cover a negative one and the largest SInt32, whose product
    // with a 4-byte element size no longer fits 32 bits.
    for (SInt32 count : {-1, justPast, 0x10000000, 0x7fffffff})
    {
        SCOPED_TRACE(count);
        StoredObject stored = StoreObject(written);
        std::memcpy(stored.data.data(), &count, 4);
        LogCapture capture;
        Counted<Element> object;
        // One element to start with, so that a rejected count can be seen to have neither emptied
        // nor grown the container.
        object.m_Values.resize(1);
        EXPECT_TRUE(ReadTolerantly(object, stored).failed);
        EXPECT_TRUE(capture.Contains("corrupted"));
        if (count == justPast)
        {
            // The container may have grown here, but to no more elements than there are bytes of
            // data.
            EXPECT_LE(object.m_Values.size(), stored.data.size());
        }
        else
        {
            EXPECT_EQ(object.m_Values.size(), 1u);
        }
        // The written value was 8, so the default 0 shows that reading stopped at the bad count.
        EXPECT_EQ(object.m_After, 0);
    }
}

TEST(SafeBinaryReadRobustness, CountsThatDoNotFitAreRejectedBeforeAllocating)
{
    // Elements of a fixed size first, then two kinds that carry a count of their own.
    ExpectCountsRejected<SInt32>({1, 2, 3});
    ExpectCountsRejected<std::string>({"a", "bc"});
    ExpectCountsRejected<std::vector<UInt8>>({{1}, {2, 3}});
}

TEST(SafeBinaryReadRobustness, TypelessDataLongerThanTheObjectIsRejected)
{
    TransferTestObject filled = MakeFilledTestObject();
    StoredObject stored = StoreObject(filled);
    // The image is last: its count sits 4 + 5 + 3 padding bytes before the end.
    const SInt32 huge = 0x40000000;
    std::memcpy(stored.data.data() + stored.data.size() - 12, &huge, 4);
    LogCapture capture;
    TransferTestObject object;
    EXPECT_TRUE(ReadTolerantly(object, stored).failed);
    EXPECT_TRUE(capture.Contains("corrupted"));
    EXPECT_TRUE(object.m_Image.empty());
    // The fields before the image are not affected by its bad count and still arrive.
    EXPECT_EQ(object.m_Scripts, filled.m_Scripts);
}

struct Narrow
{
    static const char* GetTypeString() { return "Narrow"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
    // The default differs from anything the short data could give, so it shows whether the field
    // was written.
    UInt8 m_Value = 7;
};

TEST(SafeBinaryReadRobustness, ConversionOfAValueCutOffByTheEndIsReported)
{
    // The tree stores an SInt32 and the field is a UInt8, so the read depends on a conversion
    // being set up.
    EnsureSafeBinaryReadConversions();
    TypeTree root;
    root.m_Name = "Base";
    TypeTree& field = root.AddChild();
    field.m_Name = "m_Value";
    field.m_Type = "SInt32";
    field.m_ByteSize = 4;
    // Two of the four bytes the tree promises. Narrowing just these would give 1, so the 7
    // expected below means that no partial value was stored.
    const std::vector<UInt8> data = {1, 2};
    LogCapture capture;
    Narrow object;
    ReadTolerantly(object, &root, data);
    EXPECT_EQ(object.m_Value, 7);
    EXPECT_TRUE(capture.Contains("corrupted"));
}

// A node nested `depth` deep, with one 4-byte leaf at the bottom.
TypeTree& AddNestedChain(TypeTree& parent, int depth)
{
    // The pointer moves down one level per step and the parent gets a single child, so depth inner
    // nodes end up below m_Deep. Only the last is turned into the 4-byte leaf, and the top of the
    // chain is what is returned.
    TypeTree* node = &parent.AddChild();
    node->m_Name = "m_Deep";
    node->m_Type = "Deep";
    for (int i = 0; i < depth; i++)
    {
        node = &node->AddChild();
        node->m_Name = "inner";
        node->m_Type = "Deep";
    }
    node->m_Type = "int";
    node->m_ByteSize = 4;
    return parent.m_Children.back();
}

struct After
{
    static const char* GetTypeString() { return "After"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_After, "m_After");
    }
    SInt32 m_After = 0;
};

TEST(SafeBinaryReadRobustness, NestingBeyondTheLimitIsReported)
{
    for (int depth : {40, 200})
    {
        SCOPED_TRACE(depth);
        TypeTree root;
        root.m_Name = "Base";
        root.m_Type = "After";
        AddNestedChain(root, depth);
        TypeTree& after = root.AddChild();
        after.m_Name = "m_After";
        after.m_Type = "SInt32";
        after.m_ByteSize = 4;
        // The first four bytes belong to the leaf of the chain, the next four to m_After. The
        // object has no m_Deep, so the chain must be stepped over; an m_After of 1 would mean that
        // it was not.
        const std::vector<UInt8> data = {1, 0, 0, 0, 2, 0, 0, 0};
        LogCapture capture;
        After object;
        const bool failed = ReadTolerantly(object, &root, data).failed;
        // Only depths 40 and 200 are tried, so 50 just separates the two and does not fix the
        // exact limit of the reader.
        EXPECT_EQ(failed, depth > 50);
        EXPECT_EQ(object.m_After, failed ? 0 : 2);
        // One message in total, not one for each level.
        EXPECT_EQ(capture.Count(), failed ? 1u : 0u);
    }
}

TEST(SafeBinaryReadRobustness, ElementsThatTakeNoBytesAreSteppedOver)
{
    // A million elements that store nothing, then the field asked for.
    TypeTree root;
    root.m_Name = "Base";
    TypeTree& array = root.AddChild();
    array.m_Name = "m_Empty";
    array.m_Type = "vector";
    array.m_IsArray = 1;
    TypeTree& size = array.AddChild();
    size.m_Name = "size";
    size.m_Type = "SInt32";
    size.m_ByteSize = 4;
    // No node is touched again once its next sibling has been added, so these references need not
    // survive a later AddChild.
    TypeTree& element = array.AddChild();
    element.m_Name = "data";
    element.m_Type = "Empty";
    TypeTree& after = root.AddChild();
    after.m_Name = "m_After";
    after.m_Type = "SInt32";
    after.m_ByteSize = 4;
    // The million extra bytes keep the count within the bytes that are left, so it is not turned
    // down as too large. The elements use none of them.
    std::vector<UInt8> data(8 + 1000000);
    const SInt32 count = 1000000;
    std::memcpy(data.data(), &count, 4);
    // As the elements take no space, m_After starts right behind the 4-byte count.
    data[4] = 3;

    After object;
    EXPECT_FALSE(ReadTolerantly(object, &root, data).failed);
    EXPECT_EQ(object.m_After, 3);
}

// The tree is the class's own, so whole data would be read by the stream
// reader; cut short, the fields before the cut are still read.
TEST(SafeBinaryReadRobustness, EveryTruncationReadsOrIsReported)
{
    TransferTestObject filled = MakeFilledTestObject();
    const StoredObject stored = StoreObject(filled);
    // Where the stored m_Double ends, stepped over field by field.
    MemoryCacherRead cache(stored.data.data(), static_cast<SInt64>(stored.data.size()));
    SafeBinaryRead stepper;
    stepper.Init(&stored.tree, 0, static_cast<SInt64>(stored.data.size()), 0);
    stepper.GetCursor().InitRead(cache, 0, static_cast<SInt64>(stored.data.size()));
    SInt64 doubleEnd = 0;
    for (const TypeTree& child : stored.tree.m_Children)
    {
        // doubleEnd moves past one child at a time, and the loop stops once m_Double has been
        // passed.
        stepper.SkipStoredNode(child, doubleEnd);
        if (child.m_Name == "m_Double")
            break;
    }
    // m_Int comes before the eight bytes of the double, so a smaller value would mean that the
    // stepping went wrong and the checks below would prove nothing.
    ASSERT_GT(doubleEnd, 8);
    for (size_t length = 0; length < stored.data.size(); length++)
    {
        SCOPED_TRACE(length);
        const std::vector<UInt8> truncated(stored.data.begin(), stored.data.begin() + length);
        LogCapture capture;
        TransferTestObject object;
        const bool failed = ReadTolerantly(object, &stored.tree, truncated, 0, 8).failed;
        // Only the image's trailing padding may go missing unnoticed.
        EXPECT_EQ(failed, length < stored.data.size() - 3);
        EXPECT_EQ(failed, capture.Count() > 0);
        // With the cut at or behind the end of m_Double, both fields are complete and must have
        // been read, whether or not the read failed later.
        if (static_cast<SInt64>(length) >= doubleEnd)
        {
            EXPECT_EQ(object.m_Int, filled.m_Int);
            EXPECT_EQ(object.m_Double, filled.m_Double);
        }
    }
}

// Damage one node at random.
void MutateTree(TypeTree& node, std::mt19937& random)
{
    std::vector<TypeTree*> nodes;
    // Gathers the root and all nodes below it, so each is equally likely to be picked. The
    // pointers serve for a single change; the next call gathers them again.
    std::function<void(TypeTree&)> collect = [&](TypeTree& at)
    {
        nodes.push_back(&at);
        for (TypeTree& child : at.m_Children)
            collect(child);
    };
    collect(node);
    TypeTree& target = *nodes[random() % nodes.size()];
    switch (random() % 7)
    {
    case 0:
        // Gives sizes from -2 to 61, so negative ones and 0 occur too.
        target.m_ByteSize = static_cast<SInt32>(random() % 64) - 2;
        break;
    case 1:
        target.m_IsArray = !target.m_IsArray;
        break;
    case 2:
        target.m_MetaFlag ^= kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
        break;
    case 3:
        target.m_Children.clear();
        break;
    case 4:
        target.m_Type = "int";
        break;
    case 5:
        target.m_Name = "data";
        break;
    default:
    {
        // The target lies inside node or is node itself, so the whole tree is copied before
        // anything is added to it.
        const TypeTree copy = node;
        target.AddChild() = copy;
        break;
    }
    }
}

TEST(SafeBinaryReadRobustness, RandomTreesAndDataNeverCrash)
{
    EnsureSafeBinaryReadConversions();
    TransferTestObject filled = MakeFilledTestObject();
    const StoredObject original = StoreObject(filled);
    // The fixed seed gives the same sequence of random numbers in every run.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; round++)
    {
        StoredObject stored = original;
        for (unsigned edits = 1 + random() % 3; edits > 0; edits--)
            MutateTree(stored.tree, random);
        for (unsigned edits = random() % 4; edits > 0; edits--)
            stored.data[random() % stored.data.size()] = static_cast<UInt8>(random());
        LogCapture capture;
        TransferTestObject object;
        // Nothing is expected of the result; the round passes if the call returns. The data is not
        // really swapped, so with kSwapEndianess even an intact count is misread: 3 becomes
        // 0x03000000, or 50331648.
        ReadTolerantly(object, stored, random() % 2 ? kSwapEndianess : kNoTransferInstructionFlags,
                       4 * (1 + random() % 4));
    }
}
} // namespace
