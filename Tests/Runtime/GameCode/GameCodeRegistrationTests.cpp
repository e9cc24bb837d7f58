// The library's classes registered through the all-classes table, as the
// player's start-up does it.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

// Both tables are attached before RegisterAllClasses runs and the registry is built last, because
// the creations and the record lookup below go through it.
TEST(GameCodeRegistration, TheManagersAttachToTheirTableEntriesAndCanBeCreated)
{
    LogCapture capture;
    AttachBaseClassesClasses();
    AttachGameCodeClasses();
    RegisterAllClasses();
    Object::InitializeClassRegistry();
    // The capture opens before the first attach, so a message logged at any of the four steps
    // fails the test.
    EXPECT_EQ(capture.Count(), 0u);
    for (int classID :
         {BehaviourManager::kClassID, FixedBehaviourManager::kClassID, LateBehaviourManager::kClassID,
          UpdateManager::kClassID, DelayedCallManager::kClassID})
    {
        Object* manager = Object::CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
        ASSERT_NE(manager, nullptr) << classID;
        EXPECT_EQ(manager->GetClassID(), classID);
        DestroyObjectLocked(manager);
    }
    // The shared base class has a record whose factory is null: the lookup finds the class, but
    // the record offers nothing to build one with.
    const ClassRecord* base = Object::FindClassRecord(BaseBehaviourManager::kClassID);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->factory, nullptr);
}
