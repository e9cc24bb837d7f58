// The test game that the game builder makes at build time (TestGame.json):
// its files open through the persistent manager the way the player names
// them, references between them resolve, and those that leave the data
// folder are refused although their files exist.
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/File.h"

namespace
{
// SetUp sets the data folder before it makes the manager, so a test can name a file as plainly as
// "mainData".
class BuiltTestGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPersistentTestClasses();
        SetBaseDirectory(std::string(MIVRA_TEST_GAME_FOLDER) + "/Data");
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
        // The built-in resources lie beside the data folder, not in it, so their fixed name needs
        // a path of its own.
        m_Manager->SetPathRemap(kBuiltinResourcesPath,
                                std::string(MIVRA_TEST_GAME_FOLDER) + "/Resources/mivra default resources");
    }
    void TearDown() override
    {
        DestroyAllObjects();
        m_Manager.reset();
        SetBaseDirectory("");
    }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// Converting the reference to a pointer loads its target if needed. Null means either that nothing
// was loaded or that the object is of another class, so the refusals below are also checked
// against the log.
SerializeTestAsset* AsAsset(const PPtr<Object>& reference)
{
    return CastWithClassTest<SerializeTestAsset>(reference);
}
} // namespace

TEST_F(BuiltTestGame, ReferencesBetweenItsFilesResolve)
{
    // Captures from before the first load, so that a message from any file opened on the way is
    // counted.
    LogCapture capture;
    SerializeTestAsset* main = PPtr<SerializeTestAsset>(m_Manager->PathAndLocalIDToInstanceID("mainData", 1));
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetName(), "main");
    EXPECT_EQ(main->m_Int, 42);
    SerializeTestAsset* settings = AsAsset(main->m_Reference);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->m_Float, 0.5f);

    ASSERT_EQ(main->m_References.size(), 5u);
    SerializeTestAsset* shared = AsAsset(main->m_References[0]);
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->GetName(), "shared");
    EXPECT_EQ(shared->m_Double, 6.25);
    EXPECT_EQ(shared->m_Values, (std::vector<SInt32>{7, 8, 9}));
    EXPECT_EQ(shared->m_Position, (SerializeTestPoint{1, 2, 3}));
    // The stored values checked above come from a big-endian file, so a little-endian host has to
    // swap their bytes.
    EXPECT_TRUE(m_Manager->GetSerializedFile("sharedassets0.assets")->IsBigEndian());

    SerializeTestAsset* level = AsAsset(main->m_References[1]);
    ASSERT_NE(level, nullptr);
    // Comparing pointers shows that two files naming one object reach the same instance, not two
    // copies.
    EXPECT_EQ(AsAsset(level->m_Reference), settings);
    EXPECT_EQ(AsAsset(level->m_References.at(0)), shared);

    SerializeTestAsset* builtin = AsAsset(main->m_References[2]);
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->m_Text, "default");
    EXPECT_EQ(builtin->GetHideFlags(), 0xF);
    // Entries 3 and 4 have been read but not followed, so they have logged nothing yet.
    EXPECT_EQ(capture.Count(), 0u);

    for (size_t refused : {3u, 4u})
    {
        EXPECT_EQ(AsAsset(main->m_References[refused]), nullptr);
        EXPECT_TRUE(capture.Contains("lies outside the data folder"));
    }
    // On the second pass Contains is already satisfied by the first message; the count of two
    // shows that each refusal logged its own.
    EXPECT_EQ(capture.Count(), 2u);
}
