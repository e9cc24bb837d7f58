/*
 * Pins the all-classes table against a hand-written list and checks the registry built from it.
 * The table supplies order, names, bases and callback flags, and attached classes add sizes and
 * factories. Tests that need the registry go through RegisterEveryClassOnce, because the registry
 * belongs to the process and is built a single time however many tests run. Changing a class in
 * the table therefore means changing the matching row here, and for some classes the attached
 * sets, the callback names or the manager slots too.
 */
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
// One expected table row. The order of the rows in the array below matters as well as their
// contents, because the first test compares it with the table's own order, which does not follow
// the IDs: 43 stands between 21 and 23, for example.
struct ExpectedClass
{
    int classID;
    const char* name;
    // The direct base only. MeshRenderer gives 25, and the steps from 25 to 2, 18 and 0 come from
    // the rows of those classes.
    int baseClassID;
    // Abstract classes must never get a factory, and they are left out when only concrete derived
    // classes are asked for.
    bool isAbstract;
};

// The system's classes in registration order; Object (0) comes with them.
const ExpectedClass kExpectedClasses[] = {
    {1, "GameObject", 18, false},
    {2, "Component", 18, false},
    {3, "LevelGameManager", 9, true},
    {4, "Transform", 2, false},
    {5, "TimeManager", 6, false},
    {6, "GlobalGameManager", 9, true},
    {7, "BehaviourManager", 34, false},
    {8, "Behaviour", 2, true},
    {9, "GameManager", 0, true},
    {11, "AudioManager", 6, false},
    {12, "ParticleAnimator", 2, false},
    {13, "InputManager", 6, false},
    {15, "EllipsoidParticleEmitter", 88, false},
    {16, "Filter", 2, true},
    {17, "Pipeline", 2, false},
    {18, "EditorExtension", 0, false},
    {20, "Camera", 8, false},
    {21, "Material", 130, false},
    {43, "Mesh", 130, false},
    {23, "MeshRenderer", 25, false},
    {33, "MeshFilter", 2, false},
    {25, "Renderer", 2, true},
    {26, "ParticleRenderer", 25, false},
    {27, "Texture", 130, true},
    {28, "Texture2D", 27, false},
    {29, "Scene", 3, false},
    {31, "PipelineManager", 3, false},
    {34, "BaseBehaviourManager", 3, true},
    {35, "LateBehaviourManager", 34, false},
    {45, "Skybox", 8, false},
    {46, "FixedBehaviourManager", 34, false},
    {47, "QualitySettings", 6, false},
    {48, "Shader", 49, false},
    {49, "TextAsset", 130, false},
    {52, "NotificationManager", 6, false},
    {54, "Rigidbody", 2, false},
    {55, "PhysicsManager", 6, false},
    {56, "Collider", 2, true},
    {57, "Joint", 2, true},
    {59, "HingeJoint", 57, false},
    {64, "MeshCollider", 56, false},
    {65, "BoxCollider", 56, false},
    {75, "ConstantForce", 8, false},
    {134, "PhysicMaterial", 130, false},
    {135, "SphereCollider", 56, false},
    {136, "CapsuleCollider", 56, false},
    {138, "FixedJoint", 57, false},
    {140, "RaycastCollider", 56, false},
    {143, "CharacterController", 56, false},
    {144, "CharacterJoint", 57, false},
    {145, "SpringJoint", 57, false},
    {146, "WheelCollider", 56, false},
    {153, "ConfigurableJoint", 57, false},
    {63, "UpdateManager", 34, false},
    {67, "RenderLayer", 8, true},
    {71, "AnimationManager", 6, false},
    {111, "Animation", 8, false},
    {74, "AnimationClip", 130, false},
    {76, "WorldParticleCollider", 2, false},
    {78, "TagManager", 6, false},
    {81, "AudioListener", 180, false},
    {82, "AudioSource", 180, false},
    {83, "AudioClip", 130, false},
    {84, "RenderTexture", 27, false},
    {87, "MeshParticleEmitter", 88, false},
    {88, "ParticleEmitter", 2, true},
    {89, "Cubemap", 28, false},
    {92, "GUILayer", 67, false},
    {94, "ScriptMapper", 6, false},
    {96, "TrailRenderer", 25, false},
    {98, "DelayedCallManager", 6, false},
    {102, "TextMesh", 2, false},
    {108, "Light", 8, false},
    {109, "CGProgram", 49, false},
    {147, "ResourceManager", 6, false},
    {114, "MonoBehaviour", 8, false},
    {115, "MonoScript", 49, false},
    {116, "MonoManager", 6, false},
    {117, "Texture3D", 28, false},
    {119, "Projector", 8, false},
    {120, "LineRenderer", 25, false},
    {121, "Flare", 130, false},
    {122, "Halo", 8, false},
    {123, "LensFlare", 8, false},
    {124, "FlareLayer", 67, false},
    {125, "HaloLayer", 67, false},
    {127, "HaloManager", 3, false},
    {150, "PreloadData", 130, false},
    {157, "LightmapSettings", 3, false},
    {104, "RenderSettings", 3, false},
    {154, "TerrainCollider", 56, false},
    {156, "TerrainData", 130, false},
    {193, "Tree", 2, false},
    {182, "WindZone", 8, false},
    {130, "NamedObject", 18, true},
    {132, "GUIText", 133, false},
    {131, "GUITexture", 133, false},
    {128, "Font", 130, false},
    {133, "GUIElement", 8, true},
    {137, "SkinnedMeshRenderer", 25, false},
    {141, "BuildSettings", 6, false},
    {142, "AssetBundle", 130, false},
    {148, "NetworkView", 8, false},
    {149, "NetworkManager", 6, false},
    {155, "MasterServerInterface", 6, false},
    {152, "MovieTexture", 27, false},
    {183, "Cloth", 8, true},
    {160, "InteractiveCloth", 183, false},
    {161, "ClothRenderer", 25, false},
    {163, "SkinnedCloth", 183, false},
    {164, "AudioReverbFilter", 181, false},
    {165, "AudioHighPassFilter", 181, false},
    {166, "AudioChorusFilter", 181, false},
    {167, "AudioReverbZone", 8, false},
    {168, "AudioEchoFilter", 181, false},
    {169, "AudioLowPassFilter", 181, false},
    {170, "AudioDistortionFilter", 181, false},
    {180, "AudioBehaviour", 8, true},
    {181, "AudioFilter", 8, true},
    {192, "OcclusionArea", 2, false},
    {30, "RenderManager", 6, false},
    {129, "PlayerSettings", 6, false},
};

// The classes of this library; every other class waits for its subsystem.
const std::set<int> kAttachedConcreteClasses = {1, 2, 18, 52, 78};
// These are built here, so their size is known, but being abstract they still have no factory.
const std::set<int> kAttachedAbstractClasses = {3, 6, 8, 9, 130};

// Reports made while the classes were registered, the first time.
size_t RegisterEveryClassOnce()
{
    // A function-local static runs its initialiser on the first call only, so any test can call
    // this first, alone or after others. Later calls return the count from that first run.
    static const size_t reports = []
    {
        LogCapture capture;
        // The order is fixed: attachments are refused once RegisterAllClasses has run, and the
        // records are ready to query only after InitializeClassRegistry.
        AttachBaseClassesClasses();
        RegisterAllClasses();
        Object::InitializeClassRegistry();
        return capture.Count();
    }();
    return reports;
}

std::vector<int> RegisteredClassIDs()
{
    std::vector<int> classIDs;
    // The search includes its starting class, so Object's own 0 is in the list, which comes back
    // in ascending order.
    Object::FindDerivedClassIDs(Object::kClassID, classIDs, false);
    return classIDs;
}

TEST(AllClassesTable, ListsTheClassesInRegistrationOrder)
{
    // Reads the table directly, so this test does not need the registry to be built.
    std::vector<int> tableOrder;
    for (const ClassTableEntry& entry : GetAllClassesTable())
        tableOrder.push_back(entry.classID);
    std::vector<int> expectedOrder;
    for (const ExpectedClass& expected : kExpectedClasses)
        expectedOrder.push_back(expected.classID);
    EXPECT_EQ(tableOrder, expectedOrder);
    // Object has no row in the table although the registry holds it. Code that looks up a base by
    // its table row must expect null for 0, just as for the unused 10.
    EXPECT_EQ(FindClassTableEntry(Object::kClassID), nullptr);
    EXPECT_EQ(FindClassTableEntry(10), nullptr);
}

TEST(AllClassesTable, RegistryHoldsEveryClassOfTheSystem)
{
    // Any report during registration, such as a duplicate ID or a matrix too narrow for 193, makes
    // this fail.
    EXPECT_EQ(RegisterEveryClassOnce(), 0u);

    const std::vector<int> classIDs = RegisteredClassIDs();
    // The 122 rows above plus Object make 123. A new class raises this number, and the last ID
    // changes only if the new one is above 193.
    EXPECT_EQ(classIDs.size(), 123u);
    EXPECT_EQ(classIDs.back(), 193);

    for (const ExpectedClass& expected : kExpectedClasses)
    {
        SCOPED_TRACE(expected.name);
        const ClassRecord* record = Object::FindClassRecord(expected.classID);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->name, expected.name);
        // Looked up in both directions, ID to record and name to ID, so that two classes sharing a
        // name would show up here.
        EXPECT_EQ(Object::GetClassIDByName(expected.name), expected.classID);
        EXPECT_EQ(Object::GetBaseClassID(expected.classID), expected.baseClassID);
        EXPECT_EQ(record->isAbstract, expected.isAbstract);
    }
    const ClassRecord* object = Object::FindClassRecord(Object::kClassID);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name, "Object");
    // Object is checked apart from the loop because it has no row; its null base is what ends a
    // walk up the base chain.
    EXPECT_EQ(object->base, nullptr);
}

TEST(AllClassesTable, OnlyAttachedConcreteClassesHaveFactories)
{
    RegisterEveryClassOnce();
    for (const ClassTableEntry& entry : GetAllClassesTable())
    {
        SCOPED_TRACE(entry.name);
        const ClassRecord* record = Object::FindClassRecord(entry.classID);
        ASSERT_NE(record, nullptr);
        // Attached covers concrete and abstract classes alike, since either kind brings a size;
        // only the concrete ones bring a factory.
        const bool attached = kAttachedConcreteClasses.count(entry.classID) != 0 ||
                              kAttachedAbstractClasses.count(entry.classID) != 0;
        // Compared for equality, so the test fails both when an attached concrete class lacks a
        // factory and when any other class has one.
        EXPECT_EQ(record->factory != nullptr, kAttachedConcreteClasses.count(entry.classID) != 0);
        // Only a built class knows its size.
        EXPECT_EQ(record->size != 0, attached);
    }
    // Camera is concrete and registered, but nothing attached it. Without a factory, creation
    // returns null and does not crash, so callers have to check.
    EXPECT_EQ(Object::CreateObjectByClassID(20, 0, nullptr, kCreateObjectDefault), nullptr);
}

TEST(AllClassesTable, DerivationFollowsTheTableBases)
{
    RegisterEveryClassOnce();
    // These pairs cover one level, 23 to 25, and longer chains: 193 goes through 2 and 18 to 0,
    // and 81 goes through 180 to 8.
    EXPECT_TRUE(Object::IsDerivedFromClassID(23, 25));
    EXPECT_TRUE(Object::IsDerivedFromClassID(23, 2));
    EXPECT_TRUE(Object::IsDerivedFromClassID(193, 0));
    EXPECT_TRUE(Object::IsDerivedFromClassID(81, 8));
    EXPECT_FALSE(Object::IsDerivedFromClassID(1, 2));
    // Shader (48) is registered before its base TextAsset (49).
    EXPECT_TRUE(Object::IsDerivedFromClassID(48, 49));
    // The chain goes on past the late base: 48 to 49 to 130. Bases are resolved by ID, whatever
    // the order of registration.
    EXPECT_TRUE(Object::IsDerivedFromClassID(48, 130));

    std::vector<int> concreteComponents;
    // The list below holds the abstract classes of the table that have Component among their
    // bases; not one may appear in a search for concrete classes.
    Object::FindDerivedClassIDs(2, concreteComponents, true);
    for (int abstractID : {8, 16, 25, 56, 57, 67, 88, 133, 180, 181, 183})
        EXPECT_EQ(std::count(concreteComponents.begin(), concreteComponents.end(), abstractID), 0)
            << abstractID;
    EXPECT_TRUE(std::is_sorted(concreteComponents.begin(), concreteComponents.end()));
    // Component is itself concrete and has the lowest ID in its own subtree, so it comes first.
    EXPECT_EQ(concreteComponents.front(), 2);
}

TEST(AllClassesTable, InitAndCleanupCallbacksBelongToTheFortyNamedClasses)
{
    // Names, not IDs, and order plays no part, as both sides are sets. PlayerSettings is here and
    // TimeManager is not, which decides whether AttachClass demands callbacks for them or refuses
    // them.
    const std::set<std::string> named = {
        "AudioManager",    "Camera",
        "MeshRenderer",    "MeshFilter",
        "Renderer",        "QualitySettings",
        "Rigidbody",       "PhysicsManager",
        "Collider",        "MeshCollider",
        "BoxCollider",     "PhysicMaterial",
        "SphereCollider",  "CapsuleCollider",
        "RaycastCollider", "CharacterController",
        "WheelCollider",   "ConfigurableJoint",
        "Animation",       "AnimationClip",
        "AudioListener",   "AudioSource",
        "AudioClip",       "TrailRenderer",
        "TextMesh",        "Light",
        "MonoBehaviour",   "Projector",
        "LineRenderer",    "Halo",
        "LensFlare",       "RenderSettings",
        "TerrainCollider", "Tree",
        "GUITexture",      "SkinnedMeshRenderer",
        "NetworkView",     "NetworkManager",
        "OcclusionArea",   "PlayerSettings",
    };
    // A set swallows duplicates, so a name typed twice above would bring the count below 40.
    ASSERT_EQ(named.size(), 40u);
    std::set<std::string> flagged;
    for (const ClassTableEntry& entry : GetAllClassesTable())
    {
        if (entry.hasInitAndCleanup)
            flagged.insert(entry.name);
    }
    // Comparing whole sets catches a missing flag as well as one too many.
    EXPECT_EQ(flagged, named);
}

TEST(AllClassesTable, ManagerSlotsGetTheirClassIDs)
{
    // The slots are filled by looking up registered class names, and a name without a class gives
    // -1, so the registry has to exist first.
    RegisterEveryClassOnce();
    // A local table, zeroed at the start, so the program's own manager table is left alone.
    ManagerTable table{};
    FillManagerClassIDs(table);
    // The position is the slot number: index 7 holds 5, so TimeManager lives in slot 7. Slots 0 to
    // 16 hold classes derived from GlobalGameManager (6), and 17 to 25, from Scene (29) on, those
    // derived from LevelGameManager (3). Inserting a slot shifts the ones after it.
    const std::vector<int> expected = {129, 13,  78,  11,  94, 116, 30, 5,  71, 98, 55,  141, 52,
                                       47,  147, 149, 155, 29, 7,   46, 35, 63, 31, 104, 127, 157};
    EXPECT_EQ(std::vector<int>(std::begin(table.classIDs), std::end(table.classIDs)), expected);
}
} // namespace
