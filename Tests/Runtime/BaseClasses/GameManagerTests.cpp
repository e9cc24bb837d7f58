/*
 * Checks the table of manager slots: which class each slot accepts, how managers are stored and
 * fetched, and how a destroyed manager disappears from it. SetManagerInSlot compares a manager
 * with the slot's class ID, and the getters read the same global table. Since that table outlives
 * each test, the fixture insists that every slot is empty again at the end.
 */
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace objecttest;

namespace
{
class GameManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override
    {
        // A manager left behind would leak into the next test, so each test must destroy its
        // managers or clear their slots.
        for (int slot = 0; slot < kManagerCount; ++slot)
            EXPECT_EQ(GetManagerByIndex(slot), nullptr) << slot;
    }
};
} // namespace

TEST_F(GameManagerTest, SlotClassesComeFromTheRegisteredNames)
{
    const ManagerTable& table = GetManagerTable();
    EXPECT_EQ(table.classIDs[kPlayerSettingsSlot], 129);
    EXPECT_EQ(table.classIDs[kTimeManagerSlot], 5);
    EXPECT_EQ(table.classIDs[kSceneSlot], 29);
    EXPECT_EQ(table.classIDs[kLightmapSettingsSlot], 157);
    // Not registered in this program.
    EXPECT_EQ(table.classIDs[kInputManagerSlot], -1);
    EXPECT_EQ(table.classIDs[kMonoManagerSlot], -1);
}

TEST_F(GameManagerTest, DestroyingAManagerEmptiesEverySlotHoldingIt)
{
    TimeManager* time = NewObject<TimeManager>();
    EXPECT_TRUE(SetManagerInSlot(kTimeManagerSlot, time));
    EXPECT_EQ(GetManagerByIndex(kTimeManagerSlot), time);
    EXPECT_EQ(GetManagerOfClass<TimeManager>(kTimeManagerSlot), time);
    EXPECT_STREQ(time->GetName(), "TimeManager");

    // Stored twice behind the checks' back: both slots are emptied.
    GetManagerTable().managers[kNetworkManagerSlot] = time;
    Scene* scene = NewObject<Scene>();
    EXPECT_TRUE(SetManagerInSlot(kSceneSlot, scene));
    // Destruction clears every slot holding this pointer, whatever class the slot is meant for,
    // and leaves the scene's slot untouched.
    DestroyObjectLocked(time);
    EXPECT_EQ(GetManagerByIndex(kTimeManagerSlot), nullptr);
    EXPECT_EQ(GetManagerByIndex(kNetworkManagerSlot), nullptr);
    EXPECT_EQ(GetManagerByIndex(kSceneSlot), scene);
    DestroyObjectLocked(scene);
}

TEST_F(GameManagerTest, ManagerOfTheWrongClassIsRefused)
{
    LogCapture capture;
    Scene* scene = NewObject<Scene>();
    EXPECT_FALSE(SetManagerInSlot(kTimeManagerSlot, scene));
    // This slot's class is not registered here, so its ID is -1 and no manager can match it.
    EXPECT_FALSE(SetManagerInSlot(kInputManagerSlot, scene));
    EXPECT_FALSE(SetManagerInSlot(-1, scene));
    EXPECT_FALSE(SetManagerInSlot(kManagerCount, scene));
    ASSERT_EQ(capture.Count(), 4u);
    EXPECT_EQ(capture.Entries()[0].message,
              "A Scene cannot be the manager of slot 7, which holds a TimeManager");
    EXPECT_EQ(capture.Entries()[2].message, "-1 is not a manager slot");
    EXPECT_EQ(GetManagerByIndex(kTimeManagerSlot), nullptr);

    EXPECT_TRUE(SetManagerInSlot(kSceneSlot, scene));
    // The slot is filled, but a Scene is no TimeManager, so the typed getter gives null; asking
    // for the base LevelGameManager succeeds.
    EXPECT_EQ(GetManagerOfClass<TimeManager>(kSceneSlot), nullptr);
    EXPECT_EQ(GetManagerOfClass<LevelGameManager>(kSceneSlot), scene);
    EXPECT_EQ(GetManagerByIndex(-1), nullptr);
    EXPECT_EQ(GetManagerByIndex(kManagerCount), nullptr);
    // Null is accepted and empties the slot. The scene itself lives on and has to be destroyed
    // separately.
    EXPECT_TRUE(SetManagerInSlot(kSceneSlot, nullptr));
    EXPECT_EQ(GetManagerByIndex(kSceneSlot), nullptr);
    DestroyObjectLocked(scene);
}

TEST_F(GameManagerTest, ManagerBasesCannotBeCreated)
{
    for (int classID : {GameManager::kClassID, LevelGameManager::kClassID, GlobalGameManager::kClassID})
        EXPECT_EQ(Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault), nullptr);
    // This test stores no manager, and the world still counts as playing.
    EXPECT_TRUE(IsWorldPlaying());
}
