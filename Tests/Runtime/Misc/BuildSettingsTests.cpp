/*
 * Checks how version strings are packed into comparable numbers and how BuildSettings answers
 * questions about its levels. The first test calls the free function GetNumericVersion with a
 * table of strings. The others use a fixture that starts the managers, makes a new BuildSettings
 * for each test and, through Load, fills it from stored fields before asking for paths, names and
 * indices. The last test skips Load to see the defaults and the layout that is written.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Tests/Runtime/Misc/PlayerManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace playermanagertest;

namespace
{
TEST(GetNumericVersion, PacksVersionsInTheirOrder)
{
    struct Case
    {
        const char* version;
        unsigned packed;
    };
    // Each row spells out Case because a range-for over a braced list needs elements of one
    // deducible type. The packed value reads as hex digits: two for the major number, one each for
    // minor, patch and release letter, three for the number after it. "12.3.4b21" gives 12, 3, 4,
    // 6 for the b, and 021. In "abc" the a counts as 0, the b as the letter and the c as 0.
    for (const Case& c : {
             Case{"2.6.1f3", 0x02618003},
             Case{"3.0.0f5", 0x03008005},
             Case{"1.6.0", 0x01608000},
             Case{"", 0},
             Case{"1", 0x01008000},
             Case{"1.", 0x01008000},
             Case{"12.3.4b21", 0x12346021},
             Case{"3.0.0d1", 0x03002001},
             Case{"3.0.0a999", 0x03004999},
             Case{"3.0.0R0", 0x03008000},
             Case{"3.0.0x7", 0x03000007},
             // More than three number digits: the first three count.
             Case{"3.0.0f12345", 0x03008123},
             // Letters where digits belong count as 0 and never spill over.
             Case{"abc", 0x00006000},
             Case{"x.y.zf", 0x00008000},
             Case{"2.6.1fab", 0x02618000},
         })
    {
        EXPECT_EQ(static_cast<unsigned>(GetNumericVersion(c.version)), c.packed) << c.version;
    }
    // A final release without letter orders after every test build.
    EXPECT_GT(GetNumericVersion("1.6.0"), GetNumericVersion("1.6.0b9"));
    // Both pack to 0x01608000, while "1.6.0b9" packs to 0x01606009 and so sorts below them.
    EXPECT_EQ(GetNumericVersion("1.6.0"), GetNumericVersion("1.6.0f0"));
    EXPECT_LT(GetNumericVersion("2.6.1f3"), GetNumericVersion("3.0.0d1"));
}

class BuildSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartPlayerManagers();
        m_Settings = NewObject<BuildSettings>();
    }
    void TearDown() override { DestroyObjectLocked(m_Settings); }

    void Load(const std::vector<std::string>& levels, const std::string& version)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(LoadStoredFields(
            *m_Settings, {{"levels", levels}, {"enableDynamicBatching", false}, {"m_Version", version}}));
    }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(BuildSettingsTest, LevelsByIndexAndName)
{
    Load({"Assets/Scenes/Menu.scene", "Assets/Level One.scene", "Assets/Deep/Folders/Boss"}, "3.0.0f5");
    EXPECT_EQ(m_Settings->GetLevelCount(), 3);
    // Level 0 lives in "mainData", and level n after it in "level" followed by n - 1. An index out
    // of range at either end gives an empty string.
    EXPECT_EQ(m_Settings->GetLevelPathName(0), "mainData");
    EXPECT_EQ(m_Settings->GetLevelPathName(1), "level0");
    EXPECT_EQ(m_Settings->GetLevelPathName(2), "level1");
    EXPECT_EQ(m_Settings->GetLevelPathName(-1), "");
    EXPECT_EQ(m_Settings->GetLevelPathName(3), "");
    // A level's name is its path without folders and extension; "Boss" shows that the extension
    // may be absent.
    EXPECT_EQ(m_Settings->GetLevelName(0), "Menu");
    EXPECT_EQ(m_Settings->GetLevelName(1), "Level One");
    EXPECT_EQ(m_Settings->GetLevelName(2), "Boss");
    EXPECT_EQ(m_Settings->GetLevelName(3), "");
    // The lookup ignores case but wants the bare name: a name with its extension or folders finds
    // nothing and gives -1.
    EXPECT_EQ(m_Settings->GetLevelIndex("menu"), 0);
    EXPECT_EQ(m_Settings->GetLevelIndex("LEVEL ONE"), 1);
    EXPECT_EQ(m_Settings->GetLevelIndex("Boss"), 2);
    EXPECT_EQ(m_Settings->GetLevelIndex("Menu.scene"), -1);
    EXPECT_EQ(m_Settings->GetLevelIndex("Assets/Scenes/Menu"), -1);
    EXPECT_EQ(m_Settings->GetLevelIndex(""), -1);
    EXPECT_FALSE(m_Settings->GetEnableDynamicBatching());
    EXPECT_TRUE(m_Settings->IsDebugBuild());
    EXPECT_EQ(m_Settings->GetNumericVersion(), 0x03008005);
}

TEST_F(BuildSettingsTest, NoLevelsGiveOneUnnamedLevelInMainData)
{
    Load({}, "");
    EXPECT_EQ(m_Settings->GetLevelCount(), 1);
    EXPECT_EQ(m_Settings->GetLevelPathName(0), "mainData");
    EXPECT_EQ(m_Settings->GetLevelName(0), "");
    // The empty name matches here because the single level is unnamed; with named levels, as in
    // the test above, it gives -1.
    EXPECT_EQ(m_Settings->GetLevelIndex(""), 0);
    EXPECT_EQ(m_Settings->GetNumericVersion(), 0);
}

TEST_F(BuildSettingsTest, DefaultsAndStoredLayout)
{
    EXPECT_EQ(m_Settings->GetVersion(), "1.6.0");
    EXPECT_EQ(m_Settings->GetNumericVersion(), 0x01608000);
    EXPECT_TRUE(m_Settings->GetEnableDynamicBatching());
    // Without a load there is no level at all; the single unnamed one appears only after an empty
    // list has been loaded.
    EXPECT_EQ(m_Settings->GetLevelCount(), 0);

    const TypeTree tree = serializetest::GenerateTypeTree(*m_Settings);
    EXPECT_EQ(tree.m_Version, 2);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    // levels is at 0, the seven flags at 1 to 7, m_Version at 8 and one more string at 9.
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "levels");
    EXPECT_EQ(names[6], "enableDynamicBatching");
    EXPECT_EQ(names[7], "isDebugBuild");
    EXPECT_EQ(names[8], "m_Version");
    // Levels, seven flags padded to 8 bytes, "1.6.0" padded, an empty string.
    EXPECT_EQ(serializetest::WriteObject(*m_Settings).size(), 4u + 8u + 12u + 4u);
}
} // namespace
