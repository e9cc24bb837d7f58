/*
 * The tests check how a basic shape is put together: a named, active game object with transform,
 * mesh filter, collider and renderer, in that order. A fake resource table registers itself as the
 * support object while it lives, so declaring one in a test selects the path with mesh and
 * material, and leaving it out the path without. What the components were told is read from a
 * shared event list, of which just the newest entries are compared, since adding the components
 * records events as well.
 */
#include "MiscTestSupport.h"
#include "Runtime/Misc/CreatePrimitive.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>

namespace
{
// The built-in resource table, and the mesh filter and renderer setters,
// which record on the stand-ins.
class FakeBuiltinResources : public PrimitiveSupport
{
public:
    FakeBuiltinResources() { SetPrimitiveSupport(this); }
    // Unregisters on the way out, since the support pointer would otherwise dangle when the next
    // test runs without a table.
    ~FakeBuiltinResources() override { SetPrimitiveSupport(nullptr); }

    int GetBuiltinResource(int classID, const char* fileName) override
    {
        // Recorded before the search, so failed lookups show up too and a test can prove that none
        // was made.
        lookups.emplace_back(classID, fileName);
        std::map<std::pair<int, std::string>, int>::const_iterator found =
            resources.find({classID, fileName});
        // A missing entry comes back as instance ID 0, which the setters then receive as the null
        // reference.
        return found != resources.end() ? found->second : 0;
    }
    void SetSharedMesh(Component& meshFilter, int meshInstanceID) override
    {
        static_cast<misctest::MeshFilter&>(meshFilter)
            .Record("SetSharedMesh " + std::to_string(meshInstanceID));
    }
    void SetMaterial(Component& renderer, int index, int materialInstanceID) override
    {
        static_cast<misctest::Renderer&>(renderer).Record(
            FormatString("SetMaterial %d %d", index, materialInstanceID));
    }

    std::map<std::pair<int, std::string>, int> resources;
    std::vector<std::pair<int, std::string>> lookups;
};

class CreatePrimitiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        misctest::StartMiscObjectModel();
        misctest::TakeEvents();
    }

    static std::size_t LoadedGameObjectCount()
    {
        std::vector<Object*> gameObjects;
        Object::FindLoadedObjectsOfClass(GameObject::kClassID, &gameObjects);
        return gameObjects.size();
    }
    // The last events: mesh, collider fitting, material.
    static std::vector<std::string> LastEvents(std::size_t count)
    {
        std::vector<std::string> events = misctest::TakeEvents();
        // With fewer events than asked for, all are returned, and the comparison fails on length
        // instead of the erase running before the start.
        if (events.size() > count)
            events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(count));
        return events;
    }
};

TEST_F(CreatePrimitiveTest, EveryTypeGetsItsNameColliderMeshAndMaterial)
{
    FakeBuiltinResources resources;
    resources.resources = {{{43, "New-Sphere.fbx"}, 1002},   {{43, "New-Capsule.fbx"}, 1004},
                           {{43, "New-Cylinder.fbx"}, 1006}, {{43, "Cube.fbx"}, 1008},
                           {{43, "New-Plane.fbx"}, 1010},    {{21, "Default-Diffuse.mat"}, 1020}};
    const struct
    {
        int type;
        const char* name;
        // The capsule and the cylinder share class 136, so the mesh is what tells these two apart.
        int colliderClassID;
        const char* mesh;
        int meshID;
    } cases[] = {
        {kPrimitiveSphere, "Sphere", 135, "New-Sphere.fbx", 1002},
        {kPrimitiveCapsule, "Capsule", 136, "New-Capsule.fbx", 1004},
        {kPrimitiveCylinder, "Cylinder", 136, "New-Cylinder.fbx", 1006},
        {kPrimitiveCube, "Cube", 65, "Cube.fbx", 1008},
        {kPrimitivePlane, "Plane", 64, "New-Plane.fbx", 1010},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        // The exact lookup list is compared for each shape, so the entries of the previous one
        // have to go.
        resources.lookups.clear();
        LogCapture capture;
        GameObject* primitive = CreatePrimitive(testCase.type);
        ASSERT_NE(primitive, nullptr);
        EXPECT_EQ(capture.Count(), 0u);
        EXPECT_STREQ(primitive->GetName(), testCase.name);
        EXPECT_TRUE(primitive->IsActive());
        EXPECT_EQ(misctest::ComponentClassIDs(*primitive),
                  (std::vector<int>{4, 33, testCase.colliderClassID, 23}));
        EXPECT_EQ(resources.lookups, (std::vector<std::pair<int, std::string>>{{43, testCase.mesh},
                                                                               {21, "Default-Diffuse.mat"}}));
        // The collider is fitted after the mesh is set.
        EXPECT_EQ(LastEvents(5),
                  (std::vector<std::string>{": SetSharedMesh " + std::to_string(testCase.meshID),
                                            ": ResetToDefaults", ": ResetWithContext", ": OnAfterLoad 0",
                                            ": SetMaterial 0 1020"}));
        DestroyObjectLocked(primitive);
    }
}

TEST_F(CreatePrimitiveTest, MissingResourcesLeaveNullReferences)
{
    FakeBuiltinResources resources;
    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    ASSERT_NE(cube, nullptr);
    // Both setters are still called, with 0 in place of 1008 and 1020: a resource that is not
    // found does not skip the call.
    EXPECT_EQ(LastEvents(5),
              (std::vector<std::string>{": SetSharedMesh 0", ": ResetToDefaults", ": ResetWithContext",
                                        ": OnAfterLoad 0", ": SetMaterial 0 0"}));
    DestroyObjectLocked(cube);
}

TEST_F(CreatePrimitiveTest, WithoutBuiltinResourcesTheShapeIsMadeAndTheGapReported)
{
    LogCapture capture;
    GameObject* sphere = CreatePrimitive(kPrimitiveSphere);
    ASSERT_NE(sphere, nullptr);
    EXPECT_TRUE(
        capture.Contains("The Sphere is made without mesh and material: the built-in resources are not "
                         "available"));
    EXPECT_EQ(misctest::ComponentClassIDs(*sphere), (std::vector<int>{4, 33, 135, 23}));
    // A SetMaterial call would be the newest event and would push ResetToDefaults out of these
    // three.
    EXPECT_EQ(LastEvents(3),
              (std::vector<std::string>{": ResetToDefaults", ": ResetWithContext", ": OnAfterLoad 0"}));
    DestroyObjectLocked(sphere);
}

TEST_F(CreatePrimitiveTest, TypesOutsideTheRangeCreateNothing)
{
    FakeBuiltinResources resources;
    const std::size_t before = LoadedGameObjectCount();
    // The values -1 and 5 lie directly outside the range 0 to 4, and the two extremes would expose
    // arithmetic done on the type before it is checked.
    for (int type : {-1, 5, 6, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(type);
        LogCapture capture;
        EXPECT_EQ(CreatePrimitive(type), nullptr);
        EXPECT_TRUE(
            capture.Contains(FormatString("There is no primitive type %d; the types are 0 to 4", type)));
    }
    // An unchanged count means that the type is rejected without leaving a half-built game object
    // behind.
    EXPECT_EQ(LoadedGameObjectCount(), before);
    EXPECT_TRUE(resources.lookups.empty());
}
} // namespace
