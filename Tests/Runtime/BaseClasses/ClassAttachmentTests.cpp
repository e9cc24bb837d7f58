/*
 * Checks the rules for tying a built class to its row in the all-classes table. Attachments that
 * contradict the table must return false and log exactly one report, while matching ones feed
 * their factory, size and callbacks into the registry. The classes declared here supply the ID and
 * base that AttachClass compares with the table. The table and registry are shared by the whole
 * program, so the second test depends on order: attach first, then RegisterAllClasses and
 * InitializeClassRegistry, then look up records and run the callbacks.
 */
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

// Stand-ins for classes of subsystems that are not linked here.
namespace attachtest
{
// ID 5 and base 6 agree with the table, and that row wants no callbacks, so a plain AttachClass
// succeeds.
class TimeManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, 5)
    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

// The table flags this class as having initialise and cleanup callbacks, so attaching it needs
// both; passing one or neither is refused.
class PlayerSettings : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129)
    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

// Attached only after registration has closed, to show that a late attachment fails even when its
// ID and base are right.
class ScriptMapper : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, 94)
    ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

// A flare is a named asset, not a manager.
class Flare : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(Flare, GlobalGameManager, 121)
    Flare(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};

MIVRA_IMPLEMENT_OBJECT_CLASS(TimeManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(PlayerSettings, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(ScriptMapper, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Flare, kConcreteClass)
} // namespace attachtest

namespace
{
int g_InitCalls = 0;
int g_CleanupCalls = 0;
void CountInit()
{
    ++g_InitCalls;
}
void CountCleanup()
{
    ++g_CleanupCalls;
}
void RegisterNothing() {}

TEST(ClassAttachment, AttachmentsThatDisagreeWithTheTableAreRefused)
{
    struct Case
    {
        // Wrapped in a function so that the attachment runs inside the loop, while a LogCapture is
        // listening, and not when the array is built.
        std::function<bool()> attach;
        const char* report;
    };
    // Each row breaks one rule. Flare, for instance, is declared here on GlobalGameManager (6),
    // but its table row names base 130, so the report gives 130 as expected and 6 as found.
    const Case cases[] = {
        {[] { return AttachClassToTable(10, "Foo", 0, &RegisterNothing, nullptr, nullptr); },
         "Class ID 10 is not in the all-classes table"},
        {[] { return AttachClassToTable(5, "TimeManagr", 6, &RegisterNothing, nullptr, nullptr); },
         "Class ID 5 is TimeManager in the all-classes table, not TimeManagr"},
        {[] { return AttachClassToTable(5, nullptr, 6, &RegisterNothing, nullptr, nullptr); },
         "Class ID 5 is TimeManager in the all-classes table, not (null)"},
        {[] { return AttachClass<attachtest::Flare>(); },
         "Flare derives from class ID 130 in the all-classes table, not 6"},
        {[] { return AttachClassToTable(5, "TimeManager", 6, nullptr, nullptr, nullptr); },
         "TimeManager is attached without a register callback"},
        {[] { return AttachClass<attachtest::PlayerSettings>(); },
         "PlayerSettings must pass an initialise and a cleanup callback"},
        {[] { return AttachClass<attachtest::PlayerSettings>(&CountInit, nullptr); },
         "PlayerSettings must pass an initialise and a cleanup callback"},
        {[] { return AttachClass<attachtest::TimeManager>(nullptr, &CountCleanup); },
         "TimeManager passes no initialise or cleanup callback in the all-classes table"},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.report);
        LogCapture capture;
        EXPECT_FALSE(testCase.attach());
        // A fatal check, because the next line reads entry 0 and must not do so on an empty log.
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, testCase.report);
    }
}

TEST(ClassAttachment, AttachedClassesRegisterWithTheirFactoryAndCallbacks)
{
    {
        LogCapture capture;
        EXPECT_TRUE(AttachClass<attachtest::TimeManager>());
        EXPECT_TRUE(AttachClass<attachtest::PlayerSettings>(&CountInit, &CountCleanup));
        EXPECT_EQ(capture.Count(), 0u);
        // The first attachment stays in force; a repeat is refused and reported, not silently
        // accepted.
        EXPECT_FALSE(AttachClass<attachtest::TimeManager>());
        EXPECT_TRUE(capture.Contains("TimeManager is attached twice"));
    }

    // Registration closes the table to further attachments, so the two successful ones above have
    // to come before it.
    RegisterAllClasses();
    Object::InitializeClassRegistry();
    {
        LogCapture capture;
        EXPECT_FALSE(AttachClass<attachtest::ScriptMapper>());
        EXPECT_TRUE(capture.Contains("ScriptMapper is attached after all classes were registered"));
    }

    const ClassRecord* timeManager = Object::FindClassRecord(5);
    ASSERT_NE(timeManager, nullptr);
    // The size comes from the attached C++ class; the table alone cannot supply it.
    EXPECT_EQ(timeManager->size, static_cast<int>(sizeof(attachtest::TimeManager)));
    Object* created = Object::CreateObjectByClassID(5, 0, nullptr, kCreateObjectDefault);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetClassID(), 5);
    DestroyObjectLocked(created);

    // The base of an attached class is still the table's record.
    const ClassRecord* globalManager = Object::FindClassRecord(6);
    // ID 6 was not attached by this test, yet it has a record, and the attached TimeManager links
    // to that same record as its base.
    ASSERT_NE(globalManager, nullptr);
    EXPECT_EQ(timeManager->base, globalManager);
    // ScriptMapper's late attachment left no trace: the class has a record from the table but no
    // factory.
    EXPECT_EQ(Object::FindClassRecord(94)->factory, nullptr);

    Object::CallClassInitCallbacks();
    // Among the classes attached here only PlayerSettings passed the counters, so one pass raises
    // each of them to 1.
    EXPECT_EQ(g_InitCalls, 1);
    Object::CallClassCleanupCallbacks();
    EXPECT_EQ(g_CleanupCalls, 1);
}
} // namespace
