/*
 * The tests pin down which components a class requires, which classes may appear more than once on
 * a game object and which base class stands for a family. Classes are looked up by name once the
 * object model has started, and the expected results are bare class IDs. Direct requirements and
 * their transitive closure are checked separately, and IDs that name no class go through the same
 * queries.
 */
#include "MiscTestSupport.h"
#include "Runtime/GameCode/ComponentRequirement.h"

#include <gtest/gtest.h>

namespace
{
class ComponentRequirementTest : public ::testing::Test
{
protected:
    void SetUp() override { misctest::StartMiscObjectModel(); }
    static int ID(const char* name) { return Object::GetClassIDByName(name); }
};

TEST_F(ComponentRequirementTest, RulesReachEveryDerivedClassInAscendingOrder)
{
    const struct
    {
        const char* className;
        // Direct requirements alone, ascending: HingeJoint lists 54 but not the 4 that 54 requires
        // in turn.
        std::vector<int> required;
    } cases[] = {
        {"ClothRenderer", {4, 160}},
        {"SkinnedCloth", {4, 137}},
        {"InteractiveCloth", {4}},
        {"HingeJoint", {54}},
        {"SpringJoint", {54}},
        {"Joint", {54}},
        {"MeshRenderer", {4}},
        {"Renderer", {4}},
        {"BoxCollider", {4}},
        {"TerrainCollider", {4}},
        {"GUILayer", {20}},
        {"GUIText", {4}},
        {"AudioLowPassFilter", {180}},
        {"AudioChorusFilter", {180}},
        {"ConstantForce", {54}},
        {"MonoBehaviour", {}},
        {"Transform", {}},
        {"GameObject", {}},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.className);
        // An unregistered name would give a negative ID, whose empty result would pass unnoticed
        // for the classes that expect an empty list.
        ASSERT_GE(ID(testCase.className), 0);
        EXPECT_EQ(GetRequiredComponentClasses(ID(testCase.className)), testCase.required);
    }
    // IDs that name no class, such as those from damaged data.
    EXPECT_TRUE(GetRequiredComponentClasses(-7).empty());
    EXPECT_TRUE(GetRequiredComponentClasses(5000).empty());
}

TEST_F(ComponentRequirementTest, MultipleAllowedOnlyForTheListedClassesThemselves)
{
    for (const char* name : {"HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "AudioSource",
                             "Skybox", "MonoBehaviour", "NetworkView"})
        EXPECT_TRUE(ComponentAllowsMultiple(ID(name))) << name;
    // Permission is not shared along the class tree: SpringJoint is refused although HingeJoint is
    // allowed, and AudioBehaviour although AudioSource is.
    for (const char* name :
         {"SpringJoint", "Joint", "BoxCollider", "Transform", "AudioBehaviour", "Rigidbody"})
        EXPECT_FALSE(ComponentAllowsMultiple(ID(name))) << name;
    EXPECT_FALSE(ComponentAllowsMultiple(-1));
}

TEST_F(ComponentRequirementTest, CollectingFollowsRequirementsTransitively)
{
    std::set<int> collected;
    CollectRequiredComponentClasses(ID("FixedJoint"), collected);
    EXPECT_EQ(collected, (std::set<int>{4, 54, 138}));

    std::set<int> cloth;
    CollectRequiredComponentClasses(ID("ClothRenderer"), cloth);
    // The result includes the starting class itself: 4 and 160 are what ClothRenderer requires,
    // and 161 is its own ID.
    EXPECT_EQ(cloth, (std::set<int>{4, 160, 161}));
}

TEST_F(ComponentRequirementTest, FamilyBaseIsTheColliderForEveryColliderKind)
{
    BuildComponentRequirementTables();
    EXPECT_EQ(FindFamilyBaseClass(ID("BoxCollider")), 56);
    EXPECT_EQ(FindFamilyBaseClass(ID("CharacterController")), 56);
    // The base class answers with its own ID, and a class outside a family gives -1.
    EXPECT_EQ(FindFamilyBaseClass(ID("Collider")), 56);
    EXPECT_EQ(FindFamilyBaseClass(ID("Rigidbody")), -1);
    EXPECT_EQ(FindFamilyBaseClass(-3), -1);
}

TEST_F(ComponentRequirementTest, AnUnregisteredClassNameIsReported)
{
    LogCapture capture;
    AddComponentRequirement("NoSuchComponent", "Transform");
    EXPECT_TRUE(
        capture.Contains("The component requirement of NoSuchComponent on Transform names an unregistered "
                         "class"));
}
} // namespace
