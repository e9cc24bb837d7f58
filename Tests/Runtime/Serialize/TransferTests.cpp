/*
 * Checks the transfer functions through small records whose one templated Transfer method serves
 * writing, reading, tree generation and ID remapping. The generated type tree is compared node by
 * node with a table, then drives the byte swapping whose result the swapped reader must turn back
 * into the original object. Smaller records pin down exact bytes for padding, strings, references
 * and typeless data. The remapping tests use a functor that records the IDs and flags it receives.
 * The reference converters are shared state, so a fixture installs and removes them around its
 * tests.
 */
#include "Tests/Runtime/Serialize/SerializeTestTypes.h"

#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace
{
struct ExpectedNode
{
    int depth;
    const char* type;
    const char* name;
    SInt32 byteSize;
    TransferMetaFlags metaFlags;
    SInt32 isArray;
};

// Appends a parent before its children and finishes each child's subtree before the next sibling,
// the same order in which the tree numbers m_Index.
void Flatten(const TypeTree& node, int depth, std::vector<std::pair<int, const TypeTree*>>& out)
{
    out.push_back({depth, &node});
    for (const TypeTree& child : node.m_Children)
        Flatten(child, depth + 1, out);
}

// The pointers refer to nodes inside root, so the tree must outlive the returned list and stay
// unchanged meanwhile.
std::vector<std::pair<int, const TypeTree*>> Flatten(const TypeTree& root)
{
    std::vector<std::pair<int, const TypeTree*>> nodes;
    Flatten(root, 0, nodes);
    return nodes;
}

std::vector<UInt8> Bytes(std::initializer_list<int> values)
{
    std::vector<UInt8> bytes;
    for (int value : values)
        bytes.push_back(static_cast<UInt8>(value));
    return bytes;
}

// Appends the four bytes in the host's order, as the native writer does for an integer.
void AppendInt(std::vector<UInt8>& bytes, SInt32 value)
{
    const UInt8* raw = reinterpret_cast<const UInt8*>(&value);
    bytes.insert(bytes.end(), raw, raw + 4);
}
} // namespace

TEST(TypeTreeTransfer, TestClassYieldsTheExpectedNodes)
{
    // A size of -1 marks content of variable length and spreads to the parents: a pair of integer
    // and reference is 4 + 8 = 12 bytes, a pair with a string is -1. A field's own flags reach its
    // children, so 0x40 on m_Reference gives 0x40 | 0x1 = 0x41 on its two integers. Align adds
    // 0x4000 to the field before it, so m_Enabled becomes 0x101 | 0x4000 = 0x4101, and the nodes
    // above an aligned node carry 0x8000.
    const ExpectedNode expected[] = {
        {0, "TransferTestObject", "Base", -1, 0x8000, 0},
        {1, "bool", "m_Enabled", 1, 0x4101, 0},
        {1, "SInt32", "m_Int", 4, 0, 0},
        {1, "SInt16", "m_Short", 2, 0, 0},
        {1, "UInt16", "m_UShort", 2, 0, 0},
        {1, "UInt8", "m_Byte", 1, 0, 0},
        {1, "SInt8", "m_SByte", 1, 0, 0},
        {1, "char", "m_Char", 1, 0, 0},
        {1, "bool", "m_Flag", 1, 0x4000, 0},
        {1, "UInt32", "m_UInt", 4, 0, 0},
        {1, "int", "m_Count", 4, 0, 0},
        {1, "UInt64", "m_Long", 8, 0, 0},
        {1, "float", "m_Float", 4, 0, 0},
        {1, "double", "m_Double", 8, 0, 0},
        {1, "string", "m_Name", -1, 0x8001, 0},
        {2, "Array", "Array", -1, 0x4001, 1},
        {3, "SInt32", "size", 4, 0x1, 0},
        {3, "char", "data", 1, 0x1, 0},
        {1, "vector", "m_Numbers", -1, 0, 0},
        {2, "Array", "Array", -1, 0, 1},
        {3, "SInt32", "size", 4, 0, 0},
        {3, "SInt32", "data", 4, 0, 0},
        {1, "vector", "m_Bytes", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x4000, 1},
        {3, "SInt32", "size", 4, 0, 0},
        {3, "UInt8", "data", 1, 0, 0},
        {1, "Vector3f", "m_Position", 12, 0, 0},
        {2, "float", "x", 4, 0, 0},
        {2, "float", "y", 4, 0, 0},
        {2, "float", "z", 4, 0, 0},
        {1, "vector", "m_Path", -1, 0, 0},
        {2, "Array", "Array", -1, 0, 1},
        {3, "SInt32", "size", 4, 0, 0},
        {3, "Vector3f", "data", 12, 0, 0},
        {4, "float", "x", 4, 0, 0},
        {4, "float", "y", 4, 0, 0},
        {4, "float", "z", 4, 0, 0},
        {1, "vector", "m_Pairs", -1, 0, 0},
        {2, "Array", "Array", -1, 0, 1},
        {3, "SInt32", "size", 4, 0, 0},
        {3, "pair", "data", 12, 0, 0},
        {4, "SInt32", "first", 4, 0, 0},
        {4, "PPtr<GameObject>", "second", 8, 0, 0},
        {5, "SInt32", "m_FileID", 4, 0x1, 0},
        {5, "SInt32", "m_PathID", 4, 0x1, 0},
        {1, "map", "m_Lookup", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x8000, 1},
        {3, "SInt32", "size", 4, 0, 0},
        {3, "pair", "data", -1, 0x8000, 0},
        {4, "string", "first", -1, 0x8000, 0},
        {5, "Array", "Array", -1, 0x4001, 1},
        {6, "SInt32", "size", 4, 0x1, 0},
        {6, "char", "data", 1, 0x1, 0},
        {4, "SInt32", "second", 4, 0, 0},
        {1, "PPtr<GameObject>", "m_Reference", 8, 0x40, 0},
        {2, "SInt32", "m_FileID", 4, 0x41, 0},
        {2, "SInt32", "m_PathID", 4, 0x41, 0},
        {1, "set", "m_Scripts", -1, 0, 0},
        {2, "Array", "Array", -1, 0, 1},
        {3, "SInt32", "size", 4, 0, 0},
        {3, "PPtr<GameObject>", "data", 8, 0, 0},
        {4, "SInt32", "m_FileID", 4, 0x1, 0},
        {4, "SInt32", "m_PathID", 4, 0x1, 0},
        {1, "TypelessData", "image data", -1, 0x4001, 1},
        {2, "SInt32", "size", 4, 0x1, 0},
        {2, "UInt8", "data", 1, 0x1, 0},
    };

    TransferTestObject object;
    const TypeTree tree = GenerateTestTypeTree(object);
    const auto nodes = Flatten(tree);
    // Stops the test on a mismatch, because the loop below indexes the table by node number.
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t i = 0; i < nodes.size(); i++)
    {
        const TypeTree& node = *nodes[i].second;
        SCOPED_TRACE(testing::Message() << "node " << i << " " << expected[i].name);
        EXPECT_EQ(nodes[i].first, expected[i].depth);
        EXPECT_EQ(node.m_Type, expected[i].type);
        EXPECT_EQ(node.m_Name, expected[i].name);
        EXPECT_EQ(node.m_ByteSize, expected[i].byteSize);
        EXPECT_EQ(node.m_MetaFlag, expected[i].metaFlags);
        EXPECT_EQ(node.m_IsArray, expected[i].isArray);
        EXPECT_EQ(node.m_Index, static_cast<SInt32>(i));
        EXPECT_EQ(node.m_Version, i == 0 ? 2 : 1);
    }

    // Offsets are known for fields inside the object, not for elements,
    // counts or the parts of a reference.
    auto offsetOf = [&](const void* field) {
        return static_cast<SInt32>(static_cast<const UInt8*>(field) -
                                   reinterpret_cast<const UInt8*>(&object));
    };
    std::map<std::string, const TypeTree*> children;
    for (const TypeTree& child : tree.m_Children)
        children[child.m_Name] = &child;
    EXPECT_EQ(tree.m_ByteOffset, 0);
    EXPECT_EQ(children["m_Enabled"]->m_ByteOffset, offsetOf(&object.m_Enabled));
    EXPECT_EQ(children["m_Double"]->m_ByteOffset, offsetOf(&object.m_Double));
    EXPECT_EQ(children["m_Lookup"]->m_ByteOffset, offsetOf(&object.m_Lookup));
    // The typeless header receives a local count instead of a member, so there is no field to take
    // an offset from.
    EXPECT_EQ(children["image data"]->m_ByteOffset, -1);
    const TypeTree& position = *children["m_Position"];
    EXPECT_EQ(position.m_Children.back().m_ByteOffset, offsetOf(&object.m_Position.z));
    EXPECT_EQ(position.m_Children.back().m_DirectPtr, &object.m_Position.z);
    for (const auto& [depth, node] : nodes)
    {
        // The root and its direct children are skipped: the root has no enclosing field, and the
        // father of the others is the root, which is not an array.
        if (depth >= 2 && node->m_Father->m_IsArray)
        {
            EXPECT_EQ(node->m_ByteOffset, -1) << node->m_Name;
        }
    }
}

TEST(StreamTransfer, EveryFieldRoundTripsNativeAndSwapped)
{
    TransferTestObject extremes = MakeFilledTestObject();
    // The smallest signed values set only the top bit, so a wrong swap changes them visibly:
    // -2147483648 is 0x80000000 and would come back as 0x00000080 = 128.
    extremes.m_Int = std::numeric_limits<SInt32>::min();
    extremes.m_Short = std::numeric_limits<SInt16>::min();
    extremes.m_UShort = std::numeric_limits<UInt16>::max();
    extremes.m_SByte = std::numeric_limits<SInt8>::min();
    extremes.m_UInt = std::numeric_limits<UInt32>::max();
    // One below the maximum is 0xFFFFFFFFFFFFFFFE; the maximum itself would look the same after a
    // byte swap.
    extremes.m_Long = std::numeric_limits<UInt64>::max() - 1;
    extremes.m_Float = std::numeric_limits<float>::denorm_min();
    extremes.m_Double = std::numeric_limits<double>::max();
    extremes.m_Name.clear();
    extremes.m_Bytes.clear();
    extremes.m_Image.clear();

    // Each object is copied into a non-const variable because Transfer is not const, even when it
    // writes.
    for (TransferTestObject original : {MakeFilledTestObject(), extremes, TransferTestObject()})
    {
        const std::vector<UInt8> stream = WriteTestObject(original);
        ASSERT_EQ(stream.size() % 4, 0u);

        TransferTestObject native;
        EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(native, stream));
        EXPECT_EQ(native, original);

        // The generated tree describes the written bytes exactly.
        std::vector<UInt8> swapped = stream;
        // The end position must equal the stream size, so the sizes and padding flags in the tree
        // have to match the writer. For the default object the walk ends at 96: 44 bytes up to
        // m_Double, 12 for three empty counts, 12 for m_Position, 12 for three more counts, 8 for
        // the reference and 8 for the last two counts.
        EXPECT_EQ(SwapStreamByTypeTree(GenerateTestTypeTree(original), swapped), stream.size());
        TransferTestObject fromSwapped;
        EXPECT_TRUE(ReadTestObject<StreamReadSwappedTransfer>(fromSwapped, swapped));
        EXPECT_EQ(fromSwapped, original);
    }
}

namespace
{
struct AlignedBool
{
    static const char* GetTypeString() { return "AlignedBool"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(value, "value");
    }
    bool flag = true;
    SInt32 value = 0x04030201;
};

struct NameOnly
{
    static const char* GetTypeString() { return "NameOnly"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
    }
    std::string name;
};
} // namespace

TEST(StreamTransfer, LayoutOfAlignmentAndStrings)
{
    AlignedBool aligned;
    EXPECT_EQ(WriteTestObject(aligned), Bytes({1, 0, 0, 0, 1, 2, 3, 4}));
    TypeTree alignedTree = GenerateTestTypeTree(aligned);
    EXPECT_EQ(alignedTree.m_Children.front().m_MetaFlag, kAlignBytesFlag);
    EXPECT_EQ(alignedTree.m_MetaFlag, kAnyChildUsesAlignBytesFlag);

    NameOnly empty;
    EXPECT_EQ(WriteTestObject(empty), Bytes({0, 0, 0, 0}));
    NameOnly five{"abcde"};
    // Count and text take 4 + 5 = 9 bytes, and three zeros pad them to 12.
    EXPECT_EQ(WriteTestObject(five), Bytes({5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
}

namespace
{
struct ReferenceHolder
{
    static const char* GetTypeString() { return "ReferenceHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(reference, "m_Reference");
    }
    TestReference reference;
};

// Not the inverse of FakeToInstanceID, so a test can tell that both ran: 20 becomes file 3, path
// 10, and that becomes 3 * 1000 + 10 = 3010.
SerializedFileReference FakeToFileReference(SInt32 instanceID)
{
    return {3, instanceID / 2};
}

SInt32 FakeToInstanceID(SerializedFileReference reference)
{
    return reference.fileID * 1000 + reference.pathID;
}

// The converters are not tied to one transfer and stay in force until replaced, so the destructor
// resets them to keep later tests from inheriting them.
class FileReferenceConverters : public testing::Test
{
protected:
    FileReferenceConverters() { SetSerializedReferenceFunctions(FakeToFileReference, FakeToInstanceID); }
    ~FileReferenceConverters() override { SetSerializedReferenceFunctions(nullptr, nullptr); }
};
} // namespace

TEST_F(FileReferenceConverters, FileReferenceFlagConvertsBothWays)
{
    ReferenceHolder holder{{20}};
    const std::vector<UInt8> asFileReference = WriteTestObject(holder, kReadWriteFromSerializedFile);
    std::vector<UInt8> expected;
    AppendInt(expected, 3);
    AppendInt(expected, 10);
    EXPECT_EQ(asFileReference, expected);

    ReferenceHolder read;
    EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(read, asFileReference, kReadWriteFromSerializedFile));
    EXPECT_EQ(read.reference.instanceID, 3010);
}

TEST_F(FileReferenceConverters, WithoutTheFlagTheFileIDIsTheInstanceID)
{
    // The converters are installed but must not be applied here; with them -10000 would be stored
    // as 3 and -5000.
    ReferenceHolder holder{{-10000}};
    std::vector<UInt8> expected;
    AppendInt(expected, -10000);
    AppendInt(expected, 0);
    EXPECT_EQ(WriteTestObject(holder), expected);

    std::vector<UInt8> stored;
    // The second integer is ignored when reading: conversion would give 6 * 1000 + 99 = 6099, and
    // the plain ID is 6.
    AppendInt(stored, 6);
    AppendInt(stored, 99);
    ReferenceHolder read;
    EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(read, stored));
    EXPECT_EQ(read.reference.instanceID, 6);
}

namespace
{
// Typeless bytes between two integers; `destination` may be withheld.
struct TypelessHolder
{
    static const char* GetTypeString() { return "TypelessHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(before, "before");
        // When writing, this is the byte count to store; when reading, the header call replaces it
        // with the count from the stream.
        SInt32 size = static_cast<SInt32>(bytes.size());
        transfer.TransferTypelessDataHeader(size, "image data", 0);
        headerSize = size;
        // The branch is discarded for writers, so they do not need to have a GetCursor method.
        if constexpr (TransferFunction::IsReading())
        {
            // The buffer needs its final size before the contents are transferred, because they
            // are copied straight through its pointer.
            if (keepBytes)
                bytes.resize(static_cast<size_t>(size));
            afterHeader = transfer.GetCursor().GetPosition();
        }
        // The real size is passed even with a null pointer, so that the reader knows how many
        // bytes to step over.
        transfer.TransferTypelessData(size, keepBytes ? bytes.data() : nullptr);
        transfer.Transfer(after, "after");
    }
    SInt32 before = 0;
    std::vector<UInt8> bytes;
    SInt32 after = 0;
    bool keepBytes = true;
    SInt32 headerSize = 0;
    SInt64 afterHeader = 0;
};
} // namespace

namespace
{
// Typeless data whose count does not start at a multiple of 4.
struct UnalignedTypeless
{
    static const char* GetTypeString() { return "UnalignedTypeless"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        SInt32 size = 0;
        transfer.TransferTypelessDataHeader(size, "image data", 0);
        transfer.TransferTypelessData(size, nullptr);
        transfer.Transfer(after, "after");
    }
    bool flag = true;
    SInt32 after = 0;
};
} // namespace

TEST(StreamTransfer, TypelessData)
{
    // The reader skips the padding the writer put after an empty block.
    UnalignedTypeless unaligned{true, 77};
    const std::vector<UInt8> unalignedStream = WriteTestObject(unaligned);
    // The flag and the count end at 5 because no Align separates them, padding leads to 8, and the
    // last integer ends at 12.
    EXPECT_EQ(unalignedStream.size(), 12u);
    UnalignedTypeless readUnaligned{false, 0};
    EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(readUnaligned, unalignedStream));
    EXPECT_EQ(readUnaligned.after, 77);

    TypelessHolder empty{1, {}, 2};
    const std::vector<UInt8> emptyStream = WriteTestObject(empty);
    EXPECT_EQ(emptyStream.size(), 12u);
    TypelessHolder readEmpty;
    EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(readEmpty, emptyStream));
    // The integer and the count take 4 + 4 bytes, so the header ends at 8 and adds no padding.
    EXPECT_EQ(readEmpty.afterHeader, 8);
    EXPECT_EQ(readEmpty.after, 2);

    TypelessHolder full{1, {1, 2, 3, 4, 5}, 2};
    const std::vector<UInt8> stream = WriteTestObject(full);
    EXPECT_EQ(stream.size(), 4u + 4 + 5 + 3 + 4);
    TypelessHolder read;
    EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(read, stream));
    EXPECT_EQ(read.bytes, full.bytes);
    EXPECT_EQ(read.after, 2);

    // Without a destination the bytes are stepped over, not misread as fields.
    TypelessHolder skipping;
    // The reader must still pass 5 bytes and 3 of padding to reach the integer at offset 16.
    skipping.keepBytes = false;
    EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(skipping, stream));
    EXPECT_TRUE(skipping.bytes.empty());
    EXPECT_EQ(skipping.after, 2);
}

namespace
{
struct RecordingFunctor : GenerateIDFunctor
{
    // Notes the calls in order and returns a shifted ID, so that a written-back value differs from
    // the visited one.
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        return instanceID + 1000;
    }
    std::vector<std::pair<SInt32, TransferMetaFlags>> seen;
};

struct Flagged
{
    static const char* GetTypeString() { return "Flagged"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // This flag holds for this one field, while AddMetaFlag below affects the fields that
        // follow in the same record.
        transfer.Transfer(reference, "m_Strong", kStrongPPtrMask);
        transfer.AddMetaFlag(kTransferUsingFlowMappingStyle);
        transfer.Transfer(plain, "m_Plain");
    }
    TestReference reference;
    TestReference plain;
};

struct Nesting
{
    static const char* GetTypeString() { return "Nesting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The flag on the vector reaches the references inside its elements; m_Last shows that it
        // ends with the vector.
        transfer.Transfer(items, "m_Items", kClearUnmappedReferenceMask);
        transfer.Transfer(last, "m_Last");
    }
    std::vector<Flagged> items;
    TestReference last;
};

// A record transferred without flags of its own, then a sibling.
struct Enclosing
{
    static const char* GetTypeString() { return "Enclosing"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(record, "m_Record");
        transfer.Transfer(after, "m_After");
    }
    Flagged record;
    TestReference after;
};

// Lists the IDs in the order the object's Transfer meets them, with the set in sorted order:
// -10000, 2, 0, 1234, -6, 4, 100 for the filled object. The zero reference is expected to be
// visited like the others.
std::vector<SInt32> ReferencedIDs(const TransferTestObject& object)
{
    std::vector<SInt32> ids;
    for (const auto& pair : object.m_Pairs)
        ids.push_back(pair.second.instanceID);
    ids.push_back(object.m_Reference.instanceID);
    for (const TestReference& script : object.m_Scripts)
        ids.push_back(script.instanceID);
    return ids;
}
} // namespace

TEST(IDRemapTransfer, VisitsEveryReferenceAndWritesBackOnlyWhenAsked)
{
    const TransferTestObject original = MakeFilledTestObject();
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        TransferTestObject object = original;
        RecordingFunctor functor;
        // Without write-back the functor is still called, but its results are discarded, so the
        // object must stay equal to the original.
        IDRemapTransfer transfer(writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        object.Transfer(transfer);

        std::vector<SInt32> visited;
        for (const auto& [id, flags] : functor.seen)
        {
            visited.push_back(id);
            // Only m_Reference is transferred with a flag, and 1234 occurs nowhere else.
            EXPECT_EQ(flags, id == 1234 ? kFollowReferenceMask : kNoTransferFlags);
        }
        EXPECT_EQ(visited, ReferencedIDs(original));

        TransferTestObject expected = original;
        if (writeBack)
        {
            for (auto& pair : expected.m_Pairs)
                pair.second.instanceID += 1000;
            expected.m_Reference.instanceID += 1000;
            // Set elements cannot be changed in place, so the shifted set is spelled out: 4, -6
            // and 100 plus 1000.
            expected.m_Scripts = {{1004}, {994}, {1100}};
        }
        EXPECT_EQ(object, expected);
    }
}

TEST(IDRemapTransfer, MetaFlagsOfEnclosingFieldsAccumulate)
{
    Nesting nesting;
    nesting.items = {Flagged{{2}, {4}}, Flagged{{6}, {8}}};
    nesting.last = {10};
    RecordingFunctor functor;
    IDRemapTransfer transfer(false);
    transfer.SetGenerateIDFunctor(&functor);
    nesting.Transfer(transfer);

    // The second field of an item combines the flag of the vector with the one added in the
    // record; the strong flag of the first field is gone.
    const TransferMetaFlags inItem = kClearUnmappedReferenceMask | kTransferUsingFlowMappingStyle;
    const std::vector<std::pair<SInt32, TransferMetaFlags>> expected = {
        {2, kClearUnmappedReferenceMask | kStrongPPtrMask},
        {4, inItem},
        // What the first item added ends with it.
        {6, kClearUnmappedReferenceMask | kStrongPPtrMask},
        {8, inItem},
        {10, kNoTransferFlags},
    };
    EXPECT_EQ(functor.seen, expected);
}

TEST(IDRemapTransfer, AFlagAddedInsideARecordWithoutFlagsStaysInIt)
{
    // The record field passes no flags, yet its end must still drop the added flag: 4 sees it and
    // 6 does not.
    Enclosing outer{Flagged{{2}, {4}}, {6}};
    RecordingFunctor functor;
    IDRemapTransfer transfer(false);
    transfer.SetGenerateIDFunctor(&functor);
    outer.Transfer(transfer);
    EXPECT_EQ(functor.seen,
              (std::vector<std::pair<SInt32, TransferMetaFlags>>{
                  {2, kStrongPPtrMask}, {4, kTransferUsingFlowMappingStyle}, {6, kNoTransferFlags}}));
}
