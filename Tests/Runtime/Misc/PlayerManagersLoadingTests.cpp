// The settings managers of a "mainData" that the game builder makes at build
// time (PlayerManagers.json), loaded through the persistent manager as the
// player loads its global managers: read, repaired and woken.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/UserDefaults.h"
#include "Tests/Runtime/Misc/PlayerManagerTestSupport.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace playermanagertest;

namespace
{
class PlayerManagersLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartPlayerManagers();
        // The preferences path is built below this folder when the player settings wake, so the
        // variable has to be set before anything is loaded. It also keeps the test out of the
        // user's real configuration.
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        // "mainData" is looked up relative to this directory. Its last part, "Data", is also the
        // name that an absent product name is repaired to.
        SetBaseDirectory(std::string(MIVRA_PLAYER_MANAGERS_GAME) + "/Data");
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    void TearDown() override
    {
        // The loaded objects are destroyed while the persistent manager that produced them still
        // exists, and the manager goes after them.
        for (Object* object : m_Loaded)
            DestroyObjectLocked(object);
        m_Manager.reset();
        SetBaseDirectory("");
        unsetenv("XDG_CONFIG_HOME");
    }

    // The local ID is turned into an instance ID, and converting the PPtr to a pointer is what
    // loads the object. The object is recorded before the cast, so one of an unexpected class is
    // still destroyed in TearDown while the caller gets null.
    template <class T> T* Load(SInt32 localID)
    {
        Object* object = PPtr<Object>(m_Manager->PathAndLocalIDToInstanceID("mainData", localID));
        m_Loaded.push_back(object);
        return dynamic_cast<T*>(object);
    }

    TemporaryFolder m_Config;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::vector<Object*> m_Loaded;
};

TEST_F(PlayerManagersLoadingTest, ManagersLoadRepairedAndAwake)
{
    // The capture starts before the loads, so a message from reading, repairing or waking a
    // manager would be counted below.
    LogCapture capture;
    PlayerSettings* player = Load<PlayerSettings>(1);
    TimeManager* time = Load<TimeManager>(2);
    BuildSettings* build = Load<BuildSettings>(3);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(time, nullptr);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(capture.Count(), 0u);

    EXPECT_EQ(player->GetCompanyName(), "Acme");
    EXPECT_EQ(player->GetProductName(), "Data");
    EXPECT_EQ(player->GetDefaultScreenWidth(), 800);
    EXPECT_EQ(player->GetDefaultScreenHeight(), 600);
    EXPECT_EQ(player->GetRenderingPath(), 2);
    EXPECT_TRUE(player->GetRunInBackground());
    // 1280 / 1024 is 1.25, the 5:4 ratio, so this shows that the stored ratio flags were read and
    // not left at values that allow everything.
    EXPECT_FALSE(player->IsAspectRatioAllowed(1280, 1024));
    EXPECT_EQ(GetUserDefaults().GetFilePath(), m_Config / "mivra/Acme/Data/prefs");

    EXPECT_EQ(time->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(time->GetMaximumDeltaTime(), 1.0f / 3.0f);
    EXPECT_EQ(time->GetTimeScale(), 0.5f);

    EXPECT_EQ(build->GetLevelCount(), 2);
    EXPECT_EQ(build->GetLevelIndex("forest"), 1);
    // The level at index 1 is stored as "level0": the number in the file name is one lower than
    // the index.
    EXPECT_EQ(build->GetLevelPathName(1), "level0");
    EXPECT_FALSE(build->IsDebugBuild());
    EXPECT_EQ(build->GetNumericVersion(), 0x03008005);
}
// Keys as stored; a query is lower-cased, so it finds only lower-case keys,
// and the entries of one key keep their file order.
TEST_F(PlayerManagersLoadingTest, TheResourceManagerFindsLowerCaseKeysInFileOrder)
{
    ResourceManager* resources = Load<ResourceManager>(4);
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resources->GetContainer().size(), 4u);
    std::vector<SInt32> hits;
    // GetPathRange gives a half-open pair of iterators, so one key can yield several entries and
    // an unknown key yields an empty range.
    for (auto [entry, end] = resources->GetPathRange("Sounds/HIT"); entry != end; ++entry)
        hits.push_back(entry->second.GetInstanceID());
    // Local ID 3 comes before 1, so the order cannot be that of the IDs. The last entry is a null
    // reference, which stays in the range as instance ID 0 and is not skipped.
    const std::vector<SInt32> expected = {m_Manager->PathAndLocalIDToInstanceID("mainData", 3),
                                          m_Manager->PathAndLocalIDToInstanceID("mainData", 1), 0};
    EXPECT_EQ(hits, expected);
    const auto [theme, end] = resources->GetPathRange("Music/Theme");
    EXPECT_EQ(theme, end);
    EXPECT_TRUE(resources->HasNoTrackedReferences());
}

TEST_F(PlayerManagersLoadingTest, TheBuiltinTableNamesItsEntriesExactlyAndHoldsArialThreeTimes)
{
    InitializeBuiltinResources();
    const BuiltinResourceManager::Resources& table = GetBuiltinResourceManager().GetResources();
    EXPECT_EQ(table.size(), 119u);
    std::vector<std::pair<std::string, int>> arial;
    // One name can stand for several resources of different classes, so the whole equal range is
    // read and not just the first match.
    for (auto [entry, end] = table.equal_range("Arial.ttf"); entry != end; ++entry)
        arial.emplace_back(Object::GetClassNameByID(entry->second.classID), entry->second.fileID);
    const std::vector<std::pair<std::string, int>> expected = {
        {"Material", 10100}, {"Font", 10102}, {"Texture2D", 10103}};
    EXPECT_EQ(arial, expected);
    // Zero is the ID of a null reference, so an entry that still has it could not be resolved to
    // an object.
    for (const auto& [name, resource] : table)
        EXPECT_NE(resource.instanceID, 0) << name;

    // Unknown names, other letter case or no extension: null, nothing said.
    LogCapture capture;
    for (const char* name : {"Font.mat", "arial.ttf", "Arial"})
        EXPECT_EQ(GetBuiltinResource(Object::kClassID, name), nullptr) << name;
    EXPECT_EQ(capture.Count(), 0u);
    // Of another class: passed over silently.
    EXPECT_EQ(GetBuiltinResource(PlayerSettings::kClassID, "Cube.fbx"), nullptr);
    // The capture is not cleared between the groups, so each of these counts also covers the
    // lookups before it.
    EXPECT_EQ(capture.Count(), 0u);
    // The game skin, which the player ships without, is missed silently too.
    EXPECT_EQ(GetBuiltinResource(Object::kClassID, "GameSkin/GameSkin.guiskin"), nullptr);
    EXPECT_EQ(capture.Count(), 0u);
}
} // namespace
