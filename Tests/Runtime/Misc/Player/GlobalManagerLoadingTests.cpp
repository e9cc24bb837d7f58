// Loading the global managers of a builder-made "mainData" into the manager
// table, and the texts that tell what is wrong with it.
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/Misc/Player/PlayerManagerClasses.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const std::string kDataFolder = std::string(MANAGER_GAME_FOLDER) + "/Data";

// Passed to the object model's start-up as its registration step. The test's manager classes are
// attached first, so that they are in place when all classes are registered.
void RegisterClasses()
{
    AttachPlayerManagerTestClasses();
    RegisterAllClasses();
}

// Loads the object if it is not in memory yet, so calling this changes what IsLoaded reports
// afterwards.
Object* StoredObject(const char* path, int localID)
{
    return Object::GetOrLoadObjectByInstanceID(
        GetPersistentManager()->PathAndLocalIDToInstanceID(path, localID));
}

// Only looks the ID up and loads nothing, so a test can show that an object was left unread.
bool IsLoaded(const char* path, int localID)
{
    return Object::LookupInstanceIDNoLock(
               GetPersistentManager()->PathAndLocalIDToInstanceID(path, localID)) != nullptr;
}

// Game objects go first and can take their components with them. The list is gathered anew for the
// second pass, so it holds no pointers to objects the first pass destroyed.
void DestroyLoadedObjects()
{
    for (const int classID : {GameObject::kClassID, Object::kClassID})
    {
        std::vector<Object*> objects;
        Object::FindLoadedObjectsOfClass(classID, &objects);
        for (Object* object : objects)
            DestroyObjectLocked(object);
    }
}

// Each test reads the game afresh.
class GlobalManagerLoading : public ::testing::Test
{
protected:
    // The base directory is set so that tests can name files by bare names such as "mainData".
    void SetUp() override
    {
        StartObjectModelWith(&RegisterClasses);
        SetBaseDirectory(kDataFolder);
        m_PersistentManager = std::make_unique<PathNamePersistentManager>(2);
    }
    // Objects are destroyed while the persistent manager they were loaded through still exists.
    void TearDown() override
    {
        DestroyLoadedObjects();
        m_PersistentManager.reset();
    }

private:
    std::unique_ptr<PathNamePersistentManager> m_PersistentManager;
};

TEST_F(GlobalManagerLoading, SettingsStopAtTheFirstManagerOfTheWrongClass)
{
    // Managers are numbered from zero, so #1 means that the first one loaded and the second had
    // the wrong class.
    EXPECT_EQ(PlayerLoadSettingsManagers("settingsWrong"), "Could not preload global game manager #1");
    // The slot holds what was found; the later ones are untouched.
    EXPECT_EQ(GetManagerByIndex(kInputManagerSlot)->GetClassID(), TimeManager::kClassID);
    EXPECT_EQ(GetManagerByIndex(kBuildSettingsSlot), nullptr);
    EXPECT_EQ(PlayerLoadSettingsManagers("absent"), "Could not preload global game manager #0");
}

TEST_F(GlobalManagerLoading, TwoLoadedTimeManagersFailTheLoadAndTheFillKeepsTheFirst)
{
    // Loading local ID 100 beforehand puts a second time manager beside the one stored as 8, which
    // is what the global load must refuse.
    Object* second = StoredObject("mainData", 100);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(PlayerLoadSettingsManagers("mainData"), "");
    EXPECT_EQ(GetBuildSettingsPtr()->GetVersion(), "3.0.0f5");
    EXPECT_EQ(PlayerLoadGlobalManagers("mainData"),
              "PlayerLoadGlobalManagers:  Too many instances of TimeManager\n");
    EXPECT_EQ(GetTimeManagerPtr(), nullptr);
    // Local ID 10 holds no global manager: it stays unread.
    EXPECT_FALSE(IsLoaded("mainData", 10));

    LogCapture capture;
    // Fills the table by hand with the duplicate and with object 10, which is no manager and
    // causes the NULL message. Naming object 10 loads it, so the check that it stayed unread has
    // to come earlier.
    FillManagerTable({second->GetInstanceID(), StoredObject("mainData", 10)->GetInstanceID()});
    EXPECT_TRUE(capture.Contains("manager == NULL"));
    EXPECT_TRUE(capture.Contains("Multiple managers are loaded of type: TimeManager"));
    // The manager that is kept is the one at the lower address, which need not be the one loaded
    // first.
    EXPECT_EQ(GetTimeManagerPtr(), std::min(StoredObject("mainData", 8), second));
    EXPECT_NE(GetManagerOfClass<BehaviourManager>(kBehaviourManagerSlot), nullptr);
    EXPECT_NE(GetManagerOfClass<UpdateManager>(kUpdateManagerSlot), nullptr);

    DestroyObjectLocked(second);
    EXPECT_EQ(VerifyManagerTable(), "");
}

TEST_F(GlobalManagerLoading, TheMissingGlobalManagersAreCreated)
{
    // The settings managers are loaded before the global ones, as in the test above.
    ASSERT_EQ(PlayerLoadSettingsManagers("mainData"), "");
    ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
    EXPECT_FALSE(IsLoaded("mainData", 10));
    // Stored objects named from now on get IDs above the reserved range.
    EXPECT_GE(GetPersistentManager()->PathAndLocalIDToInstanceID("later", 1), 10000);
    EXPECT_EQ(GetTimeManagerPtr(), StoredObject("mainData", 8));
    EXPECT_EQ(GetManagerByIndex(kQualitySettingsSlot), StoredObject("mainData", 14));
    // Slot 9's stored object is no global manager: it got a fresh one.
    GameManager* delayedCalls = GetManagerByIndex(kDelayedCallManagerSlot);
    // Has to be fatal, because the next line uses the pointer.
    ASSERT_NE(delayedCalls, nullptr);
    EXPECT_EQ(std::string(delayedCalls->GetName()), "DelayedCallManager");
    // Subsystems this build lacks leave their slots empty.
    EXPECT_EQ(GetManagerByIndex(kAudioManagerSlot), nullptr);
    EXPECT_EQ(GetManagerByIndex(kPhysicsManagerSlot), nullptr);
}

TEST(PlayerStartup, AFolderWithoutMainDataIsRefused)
{
    ConsoleCapture console;
    // This folder is the parent of the data folder, so it has no "mainData" directly inside it.
    EXPECT_FALSE(
        PlayerInitEngineNoGraphics(std::string(MANAGER_GAME_FOLDER), std::string(MANAGER_GAME_FOLDER)));
    EXPECT_EQ(console.Finish(), "No mainData file was found, quitting player!\n");
}

TEST(NumericVersion, PacksVersionsInTheirOrder)
{
    // Read the packed value as hex digits: two for the major number, one each for minor and patch,
    // one for the letter and three for the last number. So "10.1.2b12" gives 10, 1, 2, 6, 012. The
    // letter digit is 6 for b and 8 for f or no suffix, while an unknown letter gives 0.
    const std::pair<const char*, int> cases[] = {
        {"2.6.1f3", 0x02618003}, {"3.0.0f5", 0x03008005},   {"1.6.0", 0x01608000}, {"", 0},
        {"2.6.1", 0x02618000},   {"10.1.2b12", 0x10126012}, {"2", 0x02008000},     {"2.6.1x", 0x02610000}};
    for (const auto& [version, packed] : cases)
        EXPECT_EQ(GetNumericVersion(version), packed) << version;
    // The letter digit outranks the number behind it: 0x02616009 is below 0x02618000, so a ninth b
    // still comes before f0.
    EXPECT_LT(GetNumericVersion("2.6.1b9"), GetNumericVersion("2.6.1f0"));
    EXPECT_GT(GetNumericVersion("2.6.1f4"), GetNumericVersion("2.6.1f3"));
}
} // namespace
