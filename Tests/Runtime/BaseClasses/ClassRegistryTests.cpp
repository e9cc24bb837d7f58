/*
 * Exercises the class registry behind Object: the records with their base links, the derivation
 * matrix, the name lookups and the register, initialise and cleanup callbacks. Callbacks are added
 * first, InitializeClassRegistry runs them and rebuilds the matrix, and queries then read the
 * result. The registry is shared by all tests in the program, so each test starts through
 * StartObjectModel, and a test that changes a global setting such as the matrix width has to put
 * it back.
 */
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace objecttest;

namespace
{
class ClassRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel(); }
};

// Classes the derivation test expects to be registered, with Object as 0. IDs such as 10 are left
// out on purpose and serve elsewhere as unregistered ones.
const int kRegisteredClassIDs[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 18, 20, 23, 25, 27, 28, 29, 43, 129, 130, 157};

// The callbacks are captureless lambdas, which can reach only globals, hence counters at file
// scope. Each is expected to go from 0 to 1, so a second run of these tests in one process would
// not match.
int g_FirstRegisterCalls = 0;
int g_SecondRegisterCalls = 0;
int g_InitCalls = 0;
int g_CleanupCalls = 0;
} // namespace

TEST_F(ClassRegistryTest, RecordsAreBuiltBottomUpWhateverTheRegistrationOrder)
{
    // MeshRenderer registered first: its bases came with it.
    const ClassRecord* meshRenderer = Object::FindClassRecord(MeshRenderer::kClassID);
    ASSERT_NE(meshRenderer, nullptr);
    // Following base from MeshRenderer must give 23, 25, 2, 18, 0: the class itself first and
    // Object last, whose null base ends the loop.
    std::vector<int> chain;
    for (const ClassRecord* record = meshRenderer; record != nullptr; record = record->base)
        chain.push_back(record->classID);
    EXPECT_EQ(chain, (std::vector<int>{23, 25, 2, 18, 0}));
    EXPECT_EQ(meshRenderer->name, "MeshRenderer");
    EXPECT_EQ(meshRenderer->size, static_cast<int>(sizeof(MeshRenderer)));
    EXPECT_NE(meshRenderer->factory, nullptr);
    EXPECT_FALSE(meshRenderer->isAbstract);

    const ClassRecord* object = Object::FindClassRecord(0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name, "Object");
    EXPECT_EQ(object->base, nullptr);
    EXPECT_EQ(object->factory, nullptr);
    EXPECT_TRUE(object->isAbstract);

    // Abstract classes have a complete record but no factory, so they can be looked up yet not
    // created.
    for (int abstractID : {3, 6, 8, 9, 25, 27, 130})
    {
        const ClassRecord* record = Object::FindClassRecord(abstractID);
        ASSERT_NE(record, nullptr) << abstractID;
        EXPECT_TRUE(record->isAbstract) << abstractID;
        EXPECT_EQ(record->factory, nullptr) << abstractID;
    }
    // An ID without a class gives null, so callers must test the result before using it.
    EXPECT_EQ(Object::FindClassRecord(10), nullptr);
}

TEST_F(ClassRegistryTest, SecondCallbacksForAClassIDAreReportedAndWin)
{
    LogCapture capture;
    // The first registration of 199 is silent; the second is reported but still replaces it. The
    // register callback waits for InitializeClassRegistry, which is why the first counter stays at
    // 0 and the second reaches 1.
    Object::AddClassCallbacks(
        199, [] { ++g_FirstRegisterCalls; }, nullptr, nullptr);
    EXPECT_EQ(capture.Count(), 0u);
    Object::AddClassCallbacks(
        199, [] { ++g_SecondRegisterCalls; }, nullptr, nullptr);

    ASSERT_EQ(capture.Count(), 1u);
    // Copied out of the capture, then compared field by field: file, line and mode are fixed parts
    // of this report, not the position of the calling code.
    const LogCapture::Entry report = capture.Entries()[0];
    EXPECT_EQ(report.message, "ClassID: 199 is already registered. ClassID's have to be unique");
    EXPECT_EQ(report.file, "Runtime/BaseClasses/BaseObject");
    EXPECT_EQ(report.line, 891);
    EXPECT_EQ(report.mode, 0x8011);

    Object::InitializeClassRegistry();
    EXPECT_EQ(g_FirstRegisterCalls, 0);
    EXPECT_EQ(g_SecondRegisterCalls, 1);
}

TEST_F(ClassRegistryTest, RepeatedRecordsAreIgnored)
{
    // ID 4 already has a record, so this one is dropped with its name, base and abstract flag.
    // Records keep the first entry, whereas callbacks keep the last.
    Object::AddClassRecord(Transform::kClassID, GameObject::kClassID, "Impostor", 1, nullptr, true);
    Transform::RegisterClassRecord();
    const ClassRecord* record = Object::FindClassRecord(Transform::kClassID);
    EXPECT_EQ(record->name, "Transform");
    EXPECT_EQ(record->base->classID, Component::kClassID);
    EXPECT_FALSE(record->isAbstract);
    EXPECT_EQ(Object::GetClassIDByName("Impostor"), -1);
}

TEST_F(ClassRegistryTest, DerivationMatrixFollowsTheBaseChains)
{
    for (int classID : kRegisteredClassIDs)
    {
        // A registered class counts as derived from itself as well as from Object.
        EXPECT_TRUE(Object::IsDerivedFromClassID(classID, classID)) << classID;
        EXPECT_TRUE(Object::IsDerivedFromClassID(classID, 0)) << classID;
    }
    struct Case
    {
        int derived;
        int base;
        bool expected;
    };
    // The relation runs one way and through any number of levels: 23 derives from 25 and 2, but 25
    // does not derive from 23. The last two rows show that unregistered 10 derives from nothing,
    // not even itself.
    const Case cases[] = {
        {1, 2, false},   {23, 2, true},   {23, 25, true},  {25, 23, false}, {4, 18, true},   {20, 8, true},
        {28, 130, true}, {28, 27, true},  {43, 27, false}, {5, 6, true},    {5, 3, false},   {29, 3, true},
        {157, 9, true},  {129, 3, false}, {0, 2, false},   {10, 0, false},  {10, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object::IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " " << c.base;
}

TEST_F(ClassRegistryTest, ClassIDsOutsideTheMatrixNeverDerive)
{
    // IDs of damaged data: negative, beyond the matrix, the message codes.
    for (int bad : {-1, -200, 200, 201, 40000, 100000, 0x7fffffff, static_cast<int>(0x80000000)})
    {
        EXPECT_FALSE(Object::IsDerivedFromClassID(bad, 0)) << bad;
        EXPECT_FALSE(Object::IsDerivedFromClassID(0, bad)) << bad;
        EXPECT_FALSE(Object::IsDerivedFromClassID(bad, bad)) << bad;
        EXPECT_EQ(Object::CreateObjectByClassID(bad, 0, nullptr, kCreateObjectDefault), nullptr) << bad;
    }
}

TEST_F(ClassRegistryTest, NameLookupsAreExact)
{
    EXPECT_EQ(Object::GetClassIDByName("Transform"), 4);
    EXPECT_EQ(Object::GetClassIDByName("transform"), -1);
    EXPECT_EQ(Object::GetClassIDByName("Transform "), -1);
    EXPECT_EQ(Object::GetClassIDByName(""), -1);
    EXPECT_EQ(Object::GetClassIDByName(nullptr), -1);
    EXPECT_EQ(Object::GetClassIDByName("Object"), 0);
    EXPECT_EQ(Object::GetClassIDByNameString(std::string("NamedObject")), 130);
    // The string holds six characters with a null after "Mesh". The lookup still gives 43, so the
    // name is compared only up to the first null.
    EXPECT_EQ(Object::GetClassIDByNameString(std::string("Mesh\0X", 6)), 43);

    EXPECT_EQ(Object::GetClassNameByID(23), "MeshRenderer");
    EXPECT_EQ(Object::GetClassNameByID(10), "");
    EXPECT_EQ(Object::GetClassNameByID(100000), "");

    EXPECT_EQ(Object::GetBaseClassID(23), 25);
    EXPECT_EQ(Object::GetBaseClassID(18), 0);
    // Object reports itself as its base, while an unregistered ID gives -1. A loop climbing by
    // GetBaseClassID must therefore stop at 0 and cannot wait for -1.
    EXPECT_EQ(Object::GetBaseClassID(0), 0);
    EXPECT_EQ(Object::GetBaseClassID(10), -1);
}

TEST_F(ClassRegistryTest, DerivedClassListsAreInAscendingOrder)
{
    // The -7 is already in the vector and must survive: results are appended, not written over old
    // contents.
    std::vector<int> concrete{-7};
    Object::FindDerivedClassIDs(Component::kClassID, concrete, true);
    // Component itself (2) is part of its own list. With the concrete flag set, the abstract 8 and
    // 25 drop out.
    EXPECT_EQ(concrete, (std::vector<int>{-7, 2, 4, 20, 23}));

    std::vector<int> all;
    Object::FindDerivedClassIDs(Component::kClassID, all, false);
    EXPECT_EQ(all, (std::vector<int>{2, 4, 8, 20, 23, 25}));

    std::vector<int> managers;
    Object::FindDerivedClassIDs(GameManager::kClassID, managers, false);
    EXPECT_EQ(managers, (std::vector<int>{3, 5, 6, 9, 29, 129, 157}));

    std::vector<int> none;
    Object::FindDerivedClassIDs(10, none, false);
    EXPECT_TRUE(none.empty());
}

TEST_F(ClassRegistryTest, NarrowMatrixIsReportedAndLeavesTheWiderClassesOut)
{
    LogCapture capture;
    // Class 157 alone needs a width of 158, so 100 is too narrow. The matrix is still built for
    // IDs below 100: 43 keeps its bases, while 130 derives from nothing.
    Object::SetMaxClassID(100);
    Object::InitializeClassRegistry();
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "ms_MaxClassID < (--gRTTI.end ())->first + 1");
    EXPECT_EQ(capture.Entries()[0].line, 732);
    EXPECT_EQ(capture.Entries()[0].mode, kLogModeError);
    EXPECT_FALSE(Object::IsDerivedFromClassID(130, 18));
    EXPECT_TRUE(Object::IsDerivedFromClassID(43, 18));

    // The width is global, so it is restored and the matrix rebuilt before other tests query
    // higher IDs.
    Object::SetMaxClassID(200);
    Object::InitializeClassRegistry();
    EXPECT_TRUE(Object::IsDerivedFromClassID(130, 18));
}

TEST_F(ClassRegistryTest, InitAndCleanupCallbacksRunOnceAndCleanupFreesTheTable)
{
    // A null register callback is accepted; this entry exists only for its initialise and cleanup
    // steps.
    Object::AddClassCallbacks(
        198, nullptr, [] { ++g_InitCalls; }, [] { ++g_CleanupCalls; });
    Object::CallClassInitCallbacks();
    EXPECT_EQ(g_InitCalls, 1);
    EXPECT_EQ(g_CleanupCalls, 0);
    Object::CallClassCleanupCallbacks();
    EXPECT_EQ(g_CleanupCalls, 1);
    // The table is gone: nothing runs twice.
    Object::CallClassCleanupCallbacks();
    Object::CallClassInitCallbacks();
    EXPECT_EQ(g_CleanupCalls, 1);
    EXPECT_EQ(g_InitCalls, 1);
    // The records outlive the table.
    EXPECT_EQ(Object::GetClassIDByName("Transform"), 4);
}

TEST_F(ClassRegistryTest, NegativeClassIDIsRefused)
{
    LogCapture capture;
    // The ID is refused when the callbacks are added, before anything could be stored under it.
    Object::AddClassCallbacks(
        -3, [] {}, nullptr, nullptr);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "ClassID: -3 is not a valid class ID");
}
