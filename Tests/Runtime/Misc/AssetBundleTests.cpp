/*
 * Feeds hand-written byte streams to an AssetBundle and checks what it serves back: the preload
 * table, the container of names with their preload ranges, and the main asset. Bytes builds a
 * stream field by field, the serializetest helpers read it into the bundle that the fixture makes
 * fresh for each test, and the getters are then compared with the numbers put in. The last two
 * tests work on the generated type tree, one of them editing it into the version 1 layout for the
 * tolerant read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

namespace
{
// The stream format, written out by hand.
class Bytes
{
public:
    Bytes& Int(SInt32 value)
    {
        // Copies the value's four bytes as they lie in memory, so the stream is in the byte order
        // of the machine running the test.
        const UInt8* p = reinterpret_cast<const UInt8*>(&value);
        data.insert(data.end(), p, p + 4);
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        Int(static_cast<SInt32>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        // Padding is counted from the start of the whole stream, which works because every piece
        // before it ended on a multiple of 4. "bundle" takes 4 + 6 = 10 bytes and gets two zeros.
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    // preloadIndex, preloadSize, then a null reference.
    Bytes& Info(SInt32 index, SInt32 size) { return Int(index).Int(size).Int(0).Int(0); }

    std::vector<UInt8> data;
};

TypeTree& Child(TypeTree& node, const char* name)
{
    // Returns a reference into the tree, so callers can overwrite the node in place. A missing
    // name throws, which gtest reports as a failure of the running test.
    for (TypeTree& child : node.m_Children)
        if (child.m_Name == name)
            return child;
    throw std::runtime_error(name);
}

class AssetBundleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // gtest calls this once before the suite's first test, so all the tests share one class
        // registration. Both attach calls come before RegisterAllClasses.
        StartObjectModelWith(
            []
            {
                AttachBaseClassesClasses();
                AttachAssetBundleClasses();
                RegisterAllClasses();
            });
    }
    void SetUp() override { bundle = NewObject<AssetBundle>(); }
    void TearDown() override { DestroyObjectLocked(bundle); }

    AssetBundle* bundle = nullptr;
};

TEST_F(AssetBundleTest, StreamRoundTripKeepsEqualNamesInOrder)
{
    EXPECT_EQ(bundle->GetHideFlags(), AssetBundle::kBundleHideFlags);
    EXPECT_TRUE(bundle->HasNoTrackedReferences());
    Bytes stored;
    // The name, then a preload table of three null references at two ints each.
    stored.Text("bundle").Int(3).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0);
    // In byte order of the names, as the writer stores them.
    stored.Int(4).Text("Mixed").Info(1, 1).Text("a").Info(0, 0);
    stored.Text("hero").Info(0, 2).Text("hero").Info(2, 1);
    stored.Info(2, 1);
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*bundle, stored.data));

    EXPECT_EQ(bundle->GetPreloadTable().size(), 3u);
    // The argument's case does not matter: "HeRo" finds both entries stored as "hero". They come
    // back in stored order, (0, 2) before (2, 1), which the two index checks below rely on.
    auto [first, last] = bundle->GetPathRange("HeRo");
    ASSERT_EQ(std::distance(first, last), 2);
    EXPECT_EQ(first->second.preloadIndex, 0);
    EXPECT_EQ(std::next(first)->second.preloadIndex, 2);
    // Only names stored in lower case can be found.
    auto mixed = bundle->GetPathRange("Mixed");
    EXPECT_EQ(mixed.first, mixed.second);
    EXPECT_EQ(bundle->GetMainAsset().preloadIndex, 2);
    EXPECT_EQ(bundle->GetMainAsset().preloadSize, 1);

    // Writing must give back the very bytes that were read, so neither the order of the equal
    // names nor that of the mixed-case one may change.
    EXPECT_EQ(serializetest::WriteObject(*bundle), stored.data);
    // A second read replaces the container instead of adding to it.
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*bundle, stored.data));
    EXPECT_EQ(bundle->GetContainer().size(), 4u);
}

TEST_F(AssetBundleTest, PreloadSliceOfAnAsset)
{
    Bytes stored;
    stored.Text("").Int(3).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0);
    // Every slice is measured against the table of three references above. The names are again in
    // byte order, and the indices and sizes include ones that do not fit the table.
    stored.Int(6).Text("a").Info(0, 0).Text("back").Info(-3, 2).Text("hero").Info(0, 2).Text("hero").Info(2,
                                                                                                          1);
    stored.Text("past").Info(2, 5).Text("wide").Info(2147483647, 2147483647);
    stored.Info(1, 2);
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*bundle, stored.data));
    struct Case
    {
        const char* name;
        size_t size;
    };
    // The first entry of a name counts; slices are cut to the table.
    const Case cases[] = {{"", 2},     {"HERO", 2}, {"a", 0},   {"missing", 0},
                          {"back", 0}, {"past", 1}, {"wide", 0}};
    // The empty name gives the main asset's slice (1, 2), so 2 entries. "past" starts at 2 and
    // asks for 5, but only 1 is left. "back" starts below 0 and gets nothing. For "wide", index
    // plus size would not fit in 32 signed bits, and its start is already beyond the table.
    for (const Case& c : cases)
        EXPECT_EQ(bundle->GetPreloadSlice(c.name).size(), c.size) << c.name;
}

TEST_F(AssetBundleTest, TypeTreeNamesEveryField)
{
    TypeTree tree = serializetest::GenerateTypeTree(*bundle);
    EXPECT_EQ(tree.m_Type, "AssetBundle");
    EXPECT_EQ(tree.m_Version, 2);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_PreloadTable:vector", "m_Container:map",
                                                "m_MainAsset:AssetInfo"}));
    std::vector<std::string> info;
    // The main asset is the last child, so back() reaches the AssetInfo node whose fields are
    // listed here.
    for (const TypeTree& child : tree.m_Children.back().m_Children)
        info.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ(info, (std::vector<std::string>{"preloadIndex:int", "preloadSize:int", "asset:PPtr<Object>"}));
}

TEST_F(AssetBundleTest, VersionOneLayoutConvertsOnTheTolerantRead)
{
    TypeTree tree = serializetest::GenerateTypeTree(*bundle);
    tree.m_Version = 1;
    // No preload table; the container's values and the main asset are plain
    // references.
    TypeTree reference = Child(Child(tree, "m_MainAsset"), "asset");
    tree.m_Children.remove_if([](const TypeTree& node) { return node.m_Name == "m_PreloadTable"; });
    TypeTree& pair = Child(Child(Child(tree, "m_Container"), "Array"), "data");
    ASSERT_EQ(pair.m_Type, "pair");
    // Assigning a node replaces its name along with its type and children, so the copy is renamed
    // before each use: "second" inside the pair, then "m_MainAsset" at the top level.
    reference.m_Name = "second";
    Child(pair, "second") = reference;
    reference.m_Name = "m_MainAsset";
    Child(tree, "m_MainAsset") = reference;

    Bytes stored;
    // In this layout each container value is one null reference of two ints, with no index or size
    // before it. The last two ints are the main asset.
    stored.Text("old").Int(2).Text("b").Int(0).Int(0).Text("b").Int(0).Int(0).Int(0).Int(0);
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(*bundle, tree, stored.data));
    EXPECT_TRUE(bundle->GetPreloadTable().empty());
    auto [first, last] = bundle->GetPathRange("B");
    ASSERT_EQ(std::distance(first, last), 2);
    // The old stream has no preload sizes, so they must read as 0.
    EXPECT_EQ(first->second.preloadSize, 0);
    EXPECT_EQ(bundle->GetMainAsset().preloadSize, 0);
    EXPECT_STREQ(bundle->GetName(), "old");
}
} // namespace
