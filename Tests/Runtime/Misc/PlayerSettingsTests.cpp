/*
 * Checks how the player settings are defaulted, loaded, repaired and put to use. Most tests feed
 * chosen field values through LoadStoredFields, which writes the object out, replaces the fields,
 * reads them back and then runs CheckConsistency before OnAfterLoad. The results are read through
 * the getters and, for the preferences path, from the global user defaults. The base directory and
 * XDG_CONFIG_HOME are process-wide inputs to those results, so the fixture sets them before it
 * creates the settings object and resets them afterwards.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/UserDefaults.h"
#include "Tests/Runtime/Misc/PlayerManagerTestSupport.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace playermanagertest;

namespace
{
class PlayerSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartPlayerManagers();
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        // The last part of this path, "Space Race_Data", is the product name the tests expect when
        // none is stored.
        SetBaseDirectory("/games/Space Race_Data");
        m_Settings = NewObject<PlayerSettings>();
    }
    void TearDown() override
    {
        DestroyObjectLocked(m_Settings);
        SetBaseDirectory("");
        unsetenv("XDG_CONFIG_HOME");
    }

    TemporaryFolder m_Config;
    PlayerSettings* m_Settings = nullptr;
};

TEST_F(PlayerSettingsTest, AspectRatiosAllowedByTheFlags)
{
    struct Case
    {
        int width, height;
        // Holds just the flags that differ from the starting point of the test, in which all five
        // are true.
        nlohmann::json flags;
        bool allowed;
    };
    // The pairs cover each listed ratio and none: 1280x1024 is 1.25 (5:4), 1680x1050 is 1.6
    // (16:10), 1024x768 is 1.333 (4:3), and 1366x768 is 1.7786, close enough to 16:9 at 1.7778.
    // 2560x1080 is 2.37 and falls under "Others". A zero width or height matches no listed ratio
    // either, so "Others" decides there too.
    const std::vector<Case> cases = {
        // 1.25 is near 5:4 only: 4:3 being allowed does not help.
        {1280, 1024, {{"5:4", false}, {"4:3", true}}, false},
        {1280, 1024, nlohmann::json::object(), true},
        {1680, 1050, {{"16:10", true}}, true},
        // A listed ratio that is not allowed is not one of the others.
        {1680, 1050, {{"16:10", false}, {"Others", true}}, false},
        {1366, 768, {{"16:10", false}, {"Others", false}}, true},
        {1366, 768, {{"16:9", false}, {"Others", true}}, false},
        {1024, 768, {{"Others", false}}, true},
        {2560, 1080, {{"Others", false}}, false},
        {2560, 1080, {{"4:3", false}, {"5:4", false}, {"16:10", false}, {"16:9", false}}, true},
        {0, 768, {{"Others", false}}, false},
        {1024, 0, {{"4:3", true}, {"Others", true}}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.flags.dump());
        nlohmann::json ratios = {
            {"4:3", true}, {"5:4", true}, {"16:10", true}, {"16:9", true}, {"Others", true}};
        // update overwrites the flags the case names and keeps the rest, so {"Others": false}
        // leaves the four listed ratios true. All five are stored each time, which stops a flag
        // from one case reaching the next.
        ratios.update(c.flags);
        ASSERT_TRUE(LoadStoredFields(*m_Settings, {{"m_SupportedAspectRatios", ratios}}));
        EXPECT_EQ(m_Settings->IsAspectRatioAllowed(c.width, c.height), c.allowed);
    }
}

TEST_F(PlayerSettingsTest, OlderWebWindowFieldNamesStillLoad)
{
    // LoadStoredFields applies this after the values have been written, so the JSON below uses the
    // current names while the reader sees the old ones. The bytes stay the same; just the names in
    // the tree change.
    const auto renameWebFields = [](TypeTree& tree)
    {
        for (TypeTree& child : tree.m_Children)
        {
            if (child.m_Name == "defaultScreenWidthWeb")
                child.m_Name = "defaultWebScreenWidth";
            else if (child.m_Name == "defaultScreenHeightWeb")
                child.m_Name = "defaultWebScreenHeight";
        }
    };
    ASSERT_TRUE(LoadStoredFields(
        *m_Settings, {{"defaultScreenWidthWeb", 800}, {"defaultScreenHeightWeb", 500}}, renameWebFields));
    EXPECT_EQ(m_Settings->GetDefaultWebScreenWidth(), 800);
    EXPECT_EQ(m_Settings->GetDefaultWebScreenHeight(), 500);
}

TEST_F(PlayerSettingsTest, MissingNamesAndRenderingPathAreRepaired)
{
    // Nothing has been loaded yet, so a newly made object already has usable names.
    EXPECT_EQ(m_Settings->GetCompanyName(), "YourCompanyName");
    EXPECT_EQ(m_Settings->GetProductName(), "Space Race_Data");

    struct Case
    {
        const char* company;
        const char* product;
        int renderingPath;
        const char* expectedCompany;
        const char* expectedProduct;
        int expectedRenderingPath;
    };
    // The rendering path is brought into 0 to 2: 5 becomes 2 and -3 becomes 0. The product name
    // "MivraPlayer" counts as missing like an empty one, but the match is case-sensitive, so
    // "mivraplayer" is kept.
    for (const Case& c : {Case{"", "MivraPlayer", 5, "YourCompanyName", "Space Race_Data", 2},
                          Case{"Acme", "", -3, "Acme", "Space Race_Data", 0},
                          Case{"Acme", "Rockets", 1, "Acme", "Rockets", 1},
                          Case{"Acme", "mivraplayer", 2, "Acme", "mivraplayer", 2}})
    {
        SCOPED_TRACE(c.product);
        ASSERT_TRUE(LoadStoredFields(
            *m_Settings,
            {{"companyName", c.company}, {"productName", c.product}, {"m_RenderingPath", c.renderingPath}}));
        EXPECT_EQ(m_Settings->GetCompanyName(), c.expectedCompany);
        EXPECT_EQ(m_Settings->GetProductName(), c.expectedProduct);
        EXPECT_EQ(m_Settings->GetRenderingPath(), c.expectedRenderingPath);
    }
}

// Names from the game's data become one folder each, inside the config folder.
TEST_F(PlayerSettingsTest, LoadingSetsThePreferencesFolder)
{
    struct Case
    {
        const char* company;
        const char* product;
        const char* folder;
    };
    // Separators, percent signs and a leading dot are percent-encoded. "../.." becomes
    // "%2E.%2F..": the first dot and the slash are replaced, which is enough to make it one
    // ordinary folder name. Encoding "%" itself as "%25" keeps a name that contains "%2F" distinct
    // from one that contains a slash.
    for (const Case& c :
         {Case{"Acme", "Rockets", "Acme/Rockets"}, Case{"../..", "a/b\\c", "%2E.%2F../a%2Fb%5Cc"},
          Case{".hidden", "50%", "%2Ehidden/50%25"},
          Case{"", "MivraPlayer", "YourCompanyName/Space Race_Data"}})
    {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(LoadStoredFields(*m_Settings, {{"companyName", c.company}, {"productName", c.product}}));
        // In the last case the folder uses the repaired names, which works because the repair runs
        // before the object is woken.
        EXPECT_EQ(GetUserDefaults().GetFilePath(), m_Config / ("mivra/" + std::string(c.folder) + "/prefs"));
    }
}

TEST_F(PlayerSettingsTest, StoredLayoutAndDefaults)
{
    EXPECT_EQ(m_Settings->GetDefaultScreenWidth(), 1024);
    EXPECT_EQ(m_Settings->GetDefaultScreenHeight(), 768);
    EXPECT_EQ(m_Settings->GetDisplayResolutionDialog(), 1);
    EXPECT_EQ(m_Settings->GetRenderingPath(), 1);
    EXPECT_FALSE(m_Settings->GetDefaultIsFullScreen());
    EXPECT_TRUE(m_Settings->GetAbsoluteURL().empty());

    const TypeTree tree = serializetest::GenerateTypeTree(*m_Settings);
    EXPECT_EQ(tree.m_Version, 2);
    ASSERT_EQ(tree.m_Children.size(), 24u);
    // The children are reached by iterator, so the steps count from zero: 19 steps lead to the
    // twentieth of the 24 fields.
    const TypeTree& ratios = *std::next(tree.m_Children.begin(), 19);
    EXPECT_EQ(ratios.m_Name, "m_SupportedAspectRatios");
    EXPECT_EQ(ratios.m_Type, "AspectRatios");
    const TypeTree& last = tree.m_Children.back();
    EXPECT_EQ(last.m_Name, "mivraStandardAssetsVersion");
    // Masking first means that other flag bits on the field do not matter to the check.
    EXPECT_EQ(last.m_MetaFlag & kHideInEditorMask, kHideInEditorMask);

    // The flag is cleared first so that the dirty state seen below can only come from the setter.
    m_Settings->ClearDirty();
    m_Settings->SetRunInBackground(true);
    EXPECT_TRUE(m_Settings->GetRunInBackground());
    EXPECT_TRUE(m_Settings->IsDirty());
}
} // namespace
