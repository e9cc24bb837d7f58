// Trees on a terrain: wind zones, the kinds' render data, the partition, the
// renderer's distance classes, lights and queued renderers, billboard meshes
// and their order, and the imposter layout and factors.
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBillboards.h"
#include "Runtime/Terrain/TreeImposterTexture.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/WindZone.h"
#include "Tests/Runtime/Terrain/TerrainTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Used to turn degrees into radians in the imposter angle checks.
constexpr float kPi = 3.1415927f;

// Fixture with makers for the objects a tree test needs. Game objects are collected in made and
// assets in objects. A test that destroys a made game object itself must also take it out of made,
// or the destructor would destroy it a second time.
class TreeTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, TerrainData, TerrainListener, Mesh, MeshFilter, Renderer,
                         MeshRenderer, Material, Shader, Camera, Light, WindZone, Tree>();
        // The renderer test reads light vectors back from the global property sheet, so the sheet
        // has to exist before the first test runs.
        ShaderLang::InitializeGlobalPropertySheet();
    }
    // The body runs before the members are destroyed, so the game objects go first and the meshes,
    // materials and terrains held by objects outlive the components that use them.
    ~TreeTest() override
    {
        for (GameObject* gameObject : made)
            DestroyObjectLocked(gameObject);
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components,
                     const Vector3f& position = Vector3f::zero)
    {
        return MakeGameObject(made, name, components, position);
    }

    // Three vertices are enough: the two opposite corners span the box and the centre completes a
    // triangle, which every sub-mesh shares. What the tests rely on is the bounds and the number
    // of sub-meshes, not the shape.
    Mesh& BoxMesh(const Vector3f& centre, const Vector3f& extent, int subMeshes)
    {
        Mesh* mesh = objects.Make<Mesh>();
        mesh->ResetToDefaults();
        const Vector3f corners[3] = {centre - extent, centre + extent, centre};
        mesh->SetVertices(corners, 3);
        const UInt16 triangle[3] = {0, 1, 2};
        mesh->SetSubMeshCount(subMeshes);
        for (int i = 0; i < subMeshes; ++i)
            mesh->SetIndices(triangle, 3, i, Mesh::kIndicesAre16Bit);
        mesh->SetBounds(AABB(centre, extent));
        return *mesh;
    }

    // A negative cutoff leaves _Cutoff unset, which lets a test compare a material that has the
    // setting with one that does not.
    Material& NewMaterial(float cutoff = -1.0f)
    {
        Material* material = objects.Adopt(Material::CreateMaterialObject(4));
        if (cutoff >= 0.0f)
            material->SetFloat(MakePropertyName("_Cutoff"), cutoff);
        return *material;
    }

    // A prefab of the given mesh with one material per entry.
    GameObject& Prefab(Mesh& mesh, std::initializer_list<Material*> materials)
    {
        GameObject& prefab = Make("Pine", {"MeshFilter", "MeshRenderer"});
        prefab.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
        auto* renderer = prefab.QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(int(materials.size()));
        int i = 0;
        for (Material* material : materials)
            renderer->SetMaterial(material, i++);
        return prefab;
    }

    // Each prefab becomes one tree kind, in list order, so a tree's index picks the prefab at that
    // place. The 2.0 given with each kind is its bend factor. The terrain is 100 units wide and
    // deep, so a tree at 0.5 stands at 50 units.
    TerrainData& Terrain(std::initializer_list<GameObject*> prefabs)
    {
        TerrainData* terrain = objects.Adopt(MakeTerrain(33, Vector3f(100, 10, 100)));
        std::vector<TreePrototype> kinds;
        for (GameObject* prefab : prefabs)
            kinds.push_back({PPtr<GameObject>(prefab), 2.0f});
        terrain->GetTreeDatabase().SetTreePrototypes(kinds);
        return *terrain;
    }

    // The coordinates are fractions of the terrain's size, not world units; the partition and the
    // billboard mesh scale them by the terrain size and add its position.
    static TreeInstance TreeAt(float x, float z, int index = 0)
    {
        TreeInstance tree;
        tree.position = Vector3f(x, 0, z);
        tree.index = index;
        return tree;
    }

    // A camera at the position looking along +z, with a wide view.
    Camera& ViewFrom(const Vector3f& position, float far = 1000.0f)
    {
        Camera& camera = *Make("Camera", {"Camera"}, position).QueryComponent<Camera>();
        camera.SetFarClipPlane(far);
        camera.SetFieldOfView(120.0f);
        return camera;
    }

    std::vector<GameObject*> made;
    TestObjects objects;
};

// The result carries the summed wind direction and strength in x, y and z, and the turbulence in
// w.
Vector4f Wind(const AABB& box)
{
    return ComputeTotalWindForce(GetWindZoneList(), box);
}
} // namespace

// Strength is eased: each update covers 0.005 of the remaining way to the setting. From 0 towards
// 1 that gives 0.005 after one update and 1 - 0.995^n after n, hence about 0.633 after 200.
TEST_F(TreeTest, WindZonesEaseBlowAlongTheirAxisOrOutwardsAndAddUp)
{
    const AABB box(Vector3f(4, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(Wind(box), Vector4f(0, 0, 0, 0)) << "no zone, no wind";

    GameObject& directional = Make("Wind", {"WindZone"});
    WindZone& zone = *directional.QueryComponent<WindZone>();
    // Without pulses the wind can be compared directly with the eased strength.
    zone.m_WindPulseMagnitude = 0.0f;
    EXPECT_EQ(Wind(box), Vector4f(0, 0, 0, 0)) << "a new zone has no strength yet";
    zone.UpdateWind(0.0);
    EXPECT_FLOAT_EQ(zone.GetCurrentMain(), 0.005f);
    // Together with the update above, these 199 make the 200 that the power below expects.
    for (int frame = 1; frame < 200; ++frame)
        zone.UpdateWind(0.0);
    EXPECT_NEAR(zone.GetCurrentMain(), 1.0f - std::pow(0.995f, 200.0f), 1e-5f)
        << "about 63% after 200 frames";
    Vector4f wind = Wind(box);
    EXPECT_NEAR(wind.z, zone.GetCurrentMain(), 1e-6f);
    EXPECT_NEAR(wind.w, zone.GetCurrentTurbulence(), 1e-6f);
    directional.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0, 90, 0));
    wind = Wind(box);
    EXPECT_NEAR(wind.x, zone.GetCurrentMain(), 1e-5f) << "turning the zone turns the wind";
    EXPECT_NEAR(wind.z, 0.0f, 1e-5f);

    GameObject& sphere = Make("Gust", {"WindZone"}, Vector3f(4, 0, 0));
    WindZone& gust = *sphere.QueryComponent<WindZone>();
    // With this mode the zone blows outwards from its position instead of along its axis. It
    // stands at the centre of the box, so distance takes nothing off its strength, and a single
    // update leaves it at 0.005.
    gust.m_Mode = 5;
    gust.m_WindPulseMagnitude = 0.0f;
    gust.UpdateWind(0.0);
    const Vector4f both = Wind(box);
    EXPECT_NEAR(both.w - wind.w, 0.005f, 1e-6f)
        << "its centre lies in the box: full falloff, turbulence adds";
    EXPECT_NEAR(both.y - wind.y, 0.005f, 1e-6f) << "from the centre up to the probe point";
    // With no extent the probe point falls on the zone's own position, so the outward direction
    // has zero length and normalizing it plainly would divide by zero.
    EXPECT_FALSE(std::isnan(Wind(AABB(Vector3f(4, 0, 0), Vector3f(0, 0, 0))).x)) << "a probe on the centre";
    // Writing the field directly bypasses the check in SetSetting, so the NaN reaches the eased
    // strength and the bend matrix has to cope with it.
    gust.m_WindMain = NAN;
    gust.UpdateWind(0.0);
    const Matrix4x4f bend = ComputeTreeBendMatrix(box, 10.0f, 0.0f);
    EXPECT_EQ(bend.Get(0, 0), 1.0f) << "a wind that is not a number bends nothing";
    // The gust's strength is still NaN here. The sum can equal the earlier wind only if the zone
    // is left out altogether, because NaN times a falloff of zero would still be NaN.
    gust.m_Radius = 0.0f;
    EXPECT_EQ(Wind(box), wind) << "radius 0 adds nothing";
    sphere.QueryComponent<WindZone>()->SetEnabled(false);
    directional.QueryComponent<WindZone>()->SetEnabled(false);
    EXPECT_EQ(Wind(box), Vector4f(0, 0, 0, 0)) << "disabled zones leave the list";
}

// One setting from a script that is not a finite number would stay in the
// eased strength for good: each is refused with a report.
TEST_F(TreeTest, AWindSettingThatIsNotAFiniteNumberIsRefusedWithAReport)
{
    GameObject& gameObject = Make("Wind", {"WindZone"});
    WindZone& zone = *gameObject.QueryComponent<WindZone>();
    // Five settings with three bad values each give 15 cases. The log capture is created anew
    // inside the loop, so a count of 1 means exactly one report per refused value.
    for (float WindZone::*field : {&WindZone::m_Radius, &WindZone::m_WindMain, &WindZone::m_WindTurbulence,
                                   &WindZone::m_WindPulseMagnitude, &WindZone::m_WindPulseFrequency})
        for (const float bad : {NAN, INFINITY, -INFINITY})
        {
            const float before = zone.*field;
            LogCapture log;
            zone.SetSetting(field, bad);
            EXPECT_EQ(zone.*field, before);
            EXPECT_EQ(log.Count(), 1u);
            EXPECT_TRUE(log.Contains("is not a finite number"));
        }
    // A refusal must not block later values. Since no bad value reached the eased strength, one
    // update towards 2 gives 2 * 0.005 = 0.01.
    zone.SetSetting(&WindZone::m_WindMain, 2.0f);
    EXPECT_EQ(zone.m_WindMain, 2.0f);
    zone.UpdateWind(1.0);
    EXPECT_FLOAT_EQ(zone.GetCurrentMain(), 0.01f);
    EXPECT_TRUE(std::isfinite(Wind(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))).z));
}

// The first object has a Tree but no renderer, so the call has no block to write to and must
// simply return.
TEST_F(TreeTest, TheTreeComponentPutsOnlyTheWindIntoItsRenderersBlock)
{
    GameObject& lone = Make("Lone", {"Tree"});
    lone.QueryComponent<Tree>()->OnWillRenderObject();
    EXPECT_EQ(lone.QueryComponent<Tree>()->GetSupportedMessages(), 16u);

    GameObject& tree = Make("Tree", {"MeshFilter", "MeshRenderer", "Tree"});
    MaterialPropertyBlock& block = tree.QueryComponent<MeshRenderer>()->GetOrCreatePropertyBlock();
    // Two floats are put in first so that the size check can tell replacing from appending: if the
    // wind were added behind them, the block would be larger than 24.
    block.AddFloat(MakePropertyName("_Other"), 1.0f);
    block.AddFloat(MakePropertyName("_Other"), 2.0f);
    tree.QueryComponent<Tree>()->OnWillRenderObject();
    EXPECT_EQ(block.GetUsedSize(), 8 + 16) << "one vector entry, the overrides gone";
    EXPECT_EQ(tree.QueryComponent<Tree>()->GetData(), 0);
}

// Kinds that cannot be drawn still keep their place in the render data, with no materials, so the
// tree indices of the other kinds stay valid. Each problem is reported in the log.
TEST_F(TreeTest, KindsTakeTheirSizesColoursAndCutoffsFromThePrefab)
{
    Material& plain = NewMaterial();
    Material& cut = NewMaterial(0.25f);
    Mesh& mesh = BoxMesh(Vector3f(0.5f, 5, 0), Vector3f(2, 5, 1), 2);
    GameObject& prefab = Prefab(mesh, {&plain, &cut});
    GameObject& holed = Prefab(mesh, {&plain, nullptr});
    GameObject& noMesh = Make("Bare", {"MeshFilter", "MeshRenderer"});
    GameObject& gone = Make("Gone", {"MeshFilter"});
    // The ID is read while the object is alive, because the reference made from it later has to
    // point at something that no longer exists. Gone was the last object made, so pop_back removes
    // exactly its entry and the destructor will not touch it.
    const int goneID = gone.GetInstanceID();
    DestroyObjectLocked(&gone);
    made.pop_back();

    LogCapture log;
    TerrainData* terrain = objects.Adopt(MakeTerrain(33, Vector3f(100, 10, 100)));
    terrain->GetTreeDatabase().SetTreePrototypes({{PPtr<GameObject>(&prefab), 2.0f},
                                                  {PPtr<GameObject>(&noMesh), 1.0f},
                                                  {PPtr<GameObject>(goneID), 1.0f},
                                                  {PPtr<GameObject>(&holed), 1.0f}});
    // This is a reference to the database's own list, so after the later SetTreePrototypes calls
    // data[0] shows the new contents.
    const std::vector<TreePrototypeRenderData>& data = terrain->GetTreeDatabase().GetRenderData();
    ASSERT_EQ(data.size(), 4u);
    // The bounds have centre y 5 and half height 5, so the height is 2 * 5 = 10 and the top is 5 +
    // 5 = 10. The aspect is width over height, 4.75 / 10 = 0.475.
    EXPECT_FLOAT_EQ(data[0].treeHeight, 10.0f);
    EXPECT_FLOAT_EQ(data[0].treeTop, 10.0f);
    EXPECT_FLOAT_EQ(data[0].treeWidth, 4.75f);
    EXPECT_FLOAT_EQ(data[0].treeAspect, 0.475f);
    EXPECT_FLOAT_EQ(data[0].bendFactor, 2.0f);
    // The second material's cutoff of 0.25 gives 0.5 / 0.25 = 2. The first has no cutoff set and
    // ends up with 1.
    EXPECT_EQ(data[0].halfOverCutoff, (std::vector<float>{1.0f, 2.0f}));
    ASSERT_EQ(data[0].materials.size(), 2u);
    EXPECT_NE(static_cast<Material*>(data[0].materials[1]), &cut) << "a hidden copy";
    EXPECT_EQ(data[0].materials[1]->GetHideFlags(), 13);
    EXPECT_TRUE(data[1].materials.empty());
    EXPECT_TRUE(data[3].materials.empty());
    EXPECT_TRUE(log.Contains(
        "The tree Bare couldn't be instanced because the prefab contains no valid mesh renderer"));
    EXPECT_TRUE(log.Contains("A tree couldn't be loaded because the prefab is missing"));
    EXPECT_TRUE(log.Contains("The tree Pine couldn't be instanced because one of the materials is missing"));
    EXPECT_TRUE(log.Contains("The tree Pine must use the Nature/Soft Occlusion shader."));

    // A mesh of no size makes no NaN aspect.
    Mesh& flat = BoxMesh(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1);
    // Height and width are both 0 here, so a plain division would be 0 / 0; the aspect falls back
    // to 1.
    terrain->GetTreeDatabase().SetTreePrototypes({{PPtr<GameObject>(&Prefab(flat, {&plain})), 1.0f}});
    EXPECT_EQ(terrain->GetTreeDatabase().GetRenderData()[0].treeAspect, 1.0f);
    EXPECT_TRUE(log.Contains("has a mesh without height or width"));
    terrain->GetTreeDatabase().SetTreePrototypes({{PPtr<GameObject>(&prefab), 2.0f}});

    // The ID is taken before the refresh, since the refresh replaces the entry it is read from.
    // Afterwards the lookup shows whether the old copy is really gone or merely no longer
    // referenced.
    const int copy = data[0].materials[0].GetInstanceID();
    terrain->GetTreeDatabase().RefreshPrototypes();
    EXPECT_EQ(Object::LookupInstanceIDNoLock(copy), nullptr) << "a refresh destroys the old copies";
}

// A node with more trees than its limit is split halfway along the axis on which its trees spread
// farther, measured in world units.
TEST_F(TreeTest, ThePartitionSplitsAcrossTheWiderSpreadAndKeepsStackedTreesTogether)
{
    const std::vector<TreePrototypeRenderData> noKinds;
    TreeSpace space{&noKinds, Vector3f::zero, Vector3f(100, 10, 300)};
    TreeBSPNode root;
    // A grid of 40 by 30 trees covers the whole 0 to 1 range on both axes. The terrain's size
    // alone decides the axis: 100 units in x against 300 in z, so the plane lies at z = 150.
    for (int i = 0; i < 1200; ++i)
        root.trees.push_back(TreeAt(float(i % 40) / 39.0f, float(i / 40) / 29.0f));
    root.Build(space, 500);
    ASSERT_FALSE(root.IsLeaf());
    EXPECT_EQ(root.plane.normal, Vector3f(0, 0, 1)) << "z spreads farther";
    EXPECT_FLOAT_EQ(-root.plane.distance, 150.0f);

    TreeBSPNode square;
    space.terrainSize = Vector3f(100, 10, 100);
    // Six trees exceed the limit of 4, and both axes spread 100 units. The plane falls at z = 50,
    // so the rows at z = 0 and z = 50 go back, four trees, and the row at 100 goes front, two
    // trees.
    for (float x : {0.0f, 1.0f})
        for (float z : {0.0f, 0.5f, 1.0f})
            square.trees.push_back(TreeAt(x, z));
    square.Build(space, 4);
    ASSERT_FALSE(square.IsLeaf());
    EXPECT_EQ(square.plane.normal, Vector3f(0, 0, 1)) << "equal spreads split on z";
    EXPECT_EQ(square.back->trees.size(), 4u) << "the two trees on the plane go back";
    EXPECT_EQ(square.front->trees.size(), 2u);
    EXPECT_TRUE(square.Insert(TreeAt(0.3f, 0.5f), space, 4));
    EXPECT_EQ(square.back->trees.size(), 5u) << "inserted on the plane: back too";

    TreeBSPNode stacked;
    // Trees in one spot have no spread, so no plane can separate them. Building must stop there
    // instead of splitting forever, even though 600 is above the limit of 500.
    for (int i = 0; i < 600; ++i)
        stacked.trees.push_back(TreeAt(0.5f, 0.5f));
    stacked.Build(space, 500);
    EXPECT_TRUE(stacked.IsLeaf()) << "cannot be split: one oversized leaf";
    EXPECT_EQ(stacked.trees.size(), 600u);
}

TEST_F(TreeTest, ALeafTakesTreesUpToTwiceItsLimit)
{
    const std::vector<TreePrototypeRenderData> noKinds;
    const TreeSpace space{&noKinds, Vector3f::zero, Vector3f(100, 10, 100)};
    TreeBSPNode empty;
    // The kind list is empty, so the tree has no known size and its box is the single point (50,
    // 0, 25).
    EXPECT_TRUE(empty.Insert(TreeAt(0.5f, 0.25f), space, 500));
    EXPECT_EQ(empty.bounds, AABB(Vector3f(50, 0, 25), Vector3f::zero))
        << "an empty root takes the tree's box";

    TreeBSPNode leaf;
    // All trees stand in one spot so that Build cannot split them, which is how a leaf gets far
    // beyond the limit of 500. Insert accepts a tree while fewer than 2 * 500 = 1000 are held.
    for (int i = 0; i < 999; ++i)
        leaf.trees.push_back(TreeAt(0.5f, 0.5f));
    leaf.Build(space, 500);
    EXPECT_TRUE(leaf.Insert(TreeAt(0.5f, 0.5f), space, 500)) << "999 take one more";
    // A refused tree is not stored, yet the bounds have already been widened to x = 90. The caller
    // has to rebuild the partition after a false result, as InjectTree does.
    EXPECT_FALSE(leaf.Insert(TreeAt(0.9f, 0.5f), space, 500)) << "1000 are full";
    EXPECT_EQ(leaf.trees.size(), 1000u);
    EXPECT_FLOAT_EQ(leaf.bounds.GetMax().x, 90.0f) << "the bounds still grew";
}

TEST_F(TreeTest, DistancesAreClampedAndTreesFadeOverTheCrossFade)
{
    struct Case
    {
        bool supported;
        float b, t, f;
        TreeDistances expected;
    };
    // The billboard distance is capped by the tree distance, and the cross-fade by the gap between
    // them: 50 against 40 becomes 40, leaving a gap of 0. A negative or NaN cross-fade becomes 0.
    // When billboards are not supported, trees end where billboards would have started, so 100
    // becomes 30.
    const Case cases[] = {
        {true, 50, 40, 20, {40, 40, 0}},   {true, 30, 100, 20, {30, 100, 20}},
        {true, 30, 100, -5, {30, 100, 0}}, {true, 30, 100, NAN, {30, 100, 0}},
        {false, 30, 100, 20, {30, 30, 0}},
    };
    for (const Case& c : cases)
    {
        const TreeDistances d = ClampTreeDistances(c.supported, c.b, c.t, c.f);
        EXPECT_EQ(d.billboard, c.expected.billboard);
        EXPECT_EQ(d.tree, c.expected.tree);
        EXPECT_EQ(d.crossFade, c.expected.crossFade);
    }
    // The first argument is a squared distance. At 35 units, with the fade starting at 30 and 10
    // long, the result is 1 - 5 / 10 = 0.5. Blending from 0.04 up to 1 by that amount gives 0.02 +
    // 0.5 = 0.52.
    const float fade = ComputeTreeFade(35.0f * 35.0f, 30.0f, 10.0f);
    EXPECT_FLOAT_EQ(fade, 0.5f);
    EXPECT_FLOAT_EQ((1.0f - fade) * 0.04f + fade, 0.52f);
    EXPECT_EQ(ComputeTreeFade(29.0f * 29.0f, 30.0f, 10.0f), 1.0f);
    EXPECT_EQ(ComputeTreeFade(45.0f * 45.0f, 30.0f, 10.0f), 0.0f);
    // A fade of no length must not divide by zero; the tree counts as not faded.
    EXPECT_EQ(ComputeTreeFade(45.0f * 45.0f, 30.0f, 0.0f), 1.0f);
}

// Render sorts the trees by distance, queues one renderer per tree and material on the camera, and
// writes the light slots into the global property sheet.
TEST_F(TreeTest, TheRendererQueuesMeshTreesPerMaterialWithTheirLightmapAndLights)
{
    Material& bark = NewMaterial();
    Material& leaves = NewMaterial();
    GameObject& twoMaterials = Prefab(BoxMesh(Vector3f(0, 5, 0), Vector3f(1, 5, 1), 2), {&bark, &leaves});
    GameObject& oneMaterial = Prefab(BoxMesh(Vector3f(0, 5, 0), Vector3f(1, 5, 1), 1), {&bark});
    TerrainData& terrain = Terrain({&twoMaterials, &oneMaterial});
    std::vector<TreeInstance>& trees = terrain.GetTreeDatabase().GetInstances();
    // At 10, 20 and 40 units from a camera at (50, 1, 0).
    trees = {TreeAt(0.5f, 0.1f, 0), TreeAt(0.5f, 0.2f, 1), TreeAt(0.5f, 0.4f, 0)};
    TreeRenderer renderer(terrain.GetTreeDatabase(), Vector3f::zero, 3);
    Camera& camera = ViewFrom(Vector3f(50, 1, 0));

    GameObject& sun = Make("Sun", {"Light"});
    sun.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(90, 0, 0));
    // The empty entry in the middle shows that lights keep their slot: slot 1 is zeroed and the
    // sun still lands in slot 2 rather than moving up.
    Light* lights[] = {sun.QueryComponent<Light>(), nullptr, sun.QueryComponent<Light>()};
    ShaderLang::PropertySheet& globals = *ShaderLang::GetGlobalProperties();
    const FastPropertyName slot3 = MakePropertyName("_TerrainTreeLightColors3");
    // Slot 3 gets a non-zero value beforehand, so finding zero later proves that Render clears the
    // slots it has no light for.
    globals.SetVector(slot3, Vector4f(1, 1, 1, 1));
    renderer.Render(camera, lights, 30.0f, 100.0f, 20.0f, 200, 4);

    EXPECT_EQ(renderer.GetMeshTrees().size(), 2u) << "without imposters nothing beyond 30";
    EXPECT_GT(renderer.GetMeshTrees()[0].sqrViewDistance, renderer.GetMeshTrees()[1].sqrViewDistance);
    IntermediateRenderers& queued = camera.GetIntermediateRenderers();
    // Mesh trees are ordered far to near: the one-material tree at 20 units, then the two-material
    // tree at 10. The queue takes the first material of both before any second one, so the last
    // entry is sub-mesh 1 of the nearer tree.
    ASSERT_EQ(queued.size(), 3u) << "slot 0 of both trees, slot 1 of the two-material one";
    EXPECT_EQ(queued[2]->GetSubMeshIndex(), 1);
    ASSERT_TRUE(queued[0]->ApplyCustomProperties(0));
    Material& drawn = *queued[0]->GetMaterial(0);
    EXPECT_EQ(drawn.GetProperties().GetFloat(MakePropertyName("_SquashAmount")), 1.0f)
        << "the block holds all six entries, the last one too";
    for (IntermediateRenderer* tree : queued)
    {
        EXPECT_EQ(tree->GetLightmapIndex(), 254);
        EXPECT_EQ(tree->GetLayer(), 4);
        EXPECT_TRUE(tree->HasPropertyBlock());
    }
    // Turned 90 degrees about x, the sun shines straight down. The stored vector points the
    // opposite way, so its y is +1.
    const Vector4f down = globals.GetVector(MakePropertyName("_TerrainTreeLightDirections0"));
    EXPECT_NEAR(down.y, 1.0f, 1e-5f) << "towards the light";
    EXPECT_EQ(globals.GetVector(MakePropertyName("_TerrainTreeLightColors1")), Vector4f(0, 0, 0, 0));
    EXPECT_NE(globals.GetVector(MakePropertyName("_TerrainTreeLightColors2")), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(globals.GetVector(slot3), Vector4f(0, 0, 0, 0));

    // The queue is emptied so that front() below belongs to the second render. With at most one
    // mesh tree allowed, the tree at 10 units stays a mesh and the one at 20 goes to the billboard
    // list.
    camera.ClearIntermediateRenderers(0);
    renderer.SetLightmapIndex(-1);
    renderer.Render(camera, {}, 30.0f, 100.0f, 20.0f, 1, 0);
    ASSERT_EQ(renderer.GetMeshTrees().size(), 1u) << "the farthest surplus turns into billboards";
    EXPECT_EQ(renderer.GetBillboardTrees().size(), 1u);
    EXPECT_EQ(camera.GetIntermediateRenderers().front()->GetLightmapIndex(), -1);
    EXPECT_TRUE(renderer.GetDynamicBillboardMeshes().empty())
        << "without imposters no billboard mesh is made";
    // The tree renderer goes out of scope before the fixture destroys the camera, so the queue is
    // emptied while both still exist.
    camera.ClearIntermediateRenderers(0);
}

TEST_F(TreeTest, RenderersWithoutDrawableKindsOrBeforeTheirFirstRenderDrawNothing)
{
    TerrainData& bare = Terrain({});
    // The tree has no kind and the terrain has none to offer, so the renderer stays inert: every
    // call below must return early and no partition is built.
    bare.GetTreeDatabase().GetInstances() = {TreeAt(0.5f, 0.5f, -1)};
    TreeRenderer inert(bare.GetTreeDatabase(), Vector3f::zero, 0);
    Camera& camera = ViewFrom(Vector3f(50, 1, 0));
    EXPECT_TRUE(inert.IsInert());
    inert.InjectTree(TreeAt(0.5f, 0.5f));
    inert.ReloadTrees();
    inert.InvalidateImposters();
    inert.Render(camera, {}, 30, 100, 10, 10, 0);
    EXPECT_EQ(inert.GetRoot(), nullptr);

    Material& bark = NewMaterial();
    TerrainData& terrain = Terrain({&Prefab(BoxMesh(Vector3f(0, 5, 0), Vector3f(1, 5, 1), 1), {&bark})});
    terrain.GetTreeDatabase().GetInstances() = {TreeAt(0.5f, 0.1f)};
    TreeRenderer renderer(terrain.GetTreeDatabase(), Vector3f::zero, 0);
    // The shadow pass depends on the tree distance stored by Render, and Render has not run yet.
    renderer.RenderShadowCasters(camera, 50, 10, 0);
    EXPECT_TRUE(camera.GetIntermediateRenderers().empty()) << "no tree distance yet";

    // This terrain is not handed to objects because the test destroys it itself while a renderer
    // still refers to it. Both drawing and reloading must then notice that the asset is gone
    // instead of reaching into its database.
    TerrainData* doomed = MakeTerrain(33, Vector3f(100, 10, 100));
    doomed->GetTreeDatabase().SetTreePrototypes(terrain.GetTreeDatabase().GetTreePrototypes());
    doomed->GetTreeDatabase().GetInstances() = {TreeAt(0.5f, 0.1f)};
    TreeRenderer orphan(doomed->GetTreeDatabase(), Vector3f::zero, 0);
    DestroyObjectLocked(doomed);
    orphan.Render(camera, {}, 30, 100, 10, 10, 0);
    orphan.ReloadTrees();
    EXPECT_TRUE(camera.GetIntermediateRenderers().empty()) << "its terrain asset is gone";
}

TEST_F(TreeTest, InjectingIntoAFullLeafRebuildsThePartitionFromTheDatabase)
{
    Material& bark = NewMaterial();
    TerrainData& terrain = Terrain({&Prefab(BoxMesh(Vector3f(0, 5, 0), Vector3f(1, 5, 1), 1), {&bark})});
    std::vector<TreeInstance>& trees = terrain.GetTreeDatabase().GetInstances();
    // A thousand trees in one spot form a single leaf that already holds twice its limit, so the
    // next insert is refused.
    trees.assign(1000, TreeAt(0.5f, 0.5f));
    TreeRenderer renderer(terrain.GetTreeDatabase(), Vector3f::zero, 0);
    const TreeBSPNode* before = renderer.GetRoot();
    ASSERT_TRUE(before->IsLeaf());
    // The tree goes into the database before it is injected, because the rebuild reads its trees
    // from there. Standing at x = 25 while the others stand at 50, it gives the partition a spread
    // to split on.
    trees.push_back(TreeAt(0.25f, 0.5f));
    renderer.InjectTree(trees.back());
    ASSERT_NE(renderer.GetRoot(), nullptr);
    EXPECT_FALSE(renderer.GetRoot()->IsLeaf()) << "rebuilt with the new tree, which splits it";
}

TEST_F(TreeTest, FarLeavesKeepTheirBillboardMeshWhileSeenAndLoseItWhenNot)
{
    Material& bark = NewMaterial();
    TerrainData& terrain = Terrain({&Prefab(BoxMesh(Vector3f(0, 5, 0), Vector3f(1, 5, 1), 1), {&bark})});
    // The trees stand 80 and 85 units in front of the camera. Billboards start at 30 and the
    // cross-fade ends at 30 + 10 = 40, so no tree in the leaf needs its mesh.
    terrain.GetTreeDatabase().GetInstances() = {TreeAt(0.5f, 0.8f), TreeAt(0.52f, 0.85f)};
    TreeRenderer renderer(terrain.GetTreeDatabase(), Vector3f::zero, 0);
    Camera& camera = ViewFrom(Vector3f(50, 1, 0));
    Plane ahead[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), ahead);
    const TreeDistances distances{30.0f, 200.0f, 10.0f};

    renderer.CullTrees(distances, ahead, Vector3f(50, 1, 0));
    ASSERT_EQ(renderer.GetBillboardNodes().size(), 1u) << "the whole leaf lies beyond the cross-fade";
    EXPECT_TRUE(renderer.GetMeshTrees().empty());
    const TreeBSPNode& leaf = *renderer.GetRoot();
    const int mesh = leaf.billboardMesh.GetInstanceID();
    EXPECT_EQ(leaf.sortedDirection, 7) << "the camera stands beyond its -z edge, within its x range";
    renderer.CullTrees(distances, ahead, Vector3f(50, 1, 0));
    EXPECT_EQ(leaf.billboardMesh.GetInstanceID(), mesh) << "seen again: the same mesh";
    // Only the viewing position changes, not the planes, so the leaf still counts as seen. Its
    // mesh is kept and just the order of its quads is renewed.
    renderer.CullTrees(distances, ahead, Vector3f(0, 1, 0));
    EXPECT_EQ(leaf.sortedDirection, 6) << "past its -x edge: ordered again";
    EXPECT_EQ(leaf.billboardMesh.GetInstanceID(), mesh);

    // Turned about, the camera has the leaf behind it. One cull without seeing the leaf is enough
    // to destroy its mesh and reset its state.
    camera.GetGameObject()->QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(0, 180, 0));
    Plane behind[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), behind);
    renderer.CullTrees(distances, behind, Vector3f(50, 1, 0));
    EXPECT_EQ(leaf.billboardMesh.GetInstanceID(), 0) << "unseen for a frame: the mesh goes";
    EXPECT_EQ(Object::LookupInstanceIDNoLock(mesh), nullptr);
    EXPECT_EQ(leaf.billboardState, 0);
}

// Each tree becomes a quad whose four vertices share the tree's middle as position; the offsets to
// the corners travel in the second UV set.
TEST_F(TreeTest, BillboardQuadsCarryTheTreesSizesColoursAndPictureRange)
{
    std::vector<TreePrototypeRenderData> kinds(1);
    kinds[0].treeWidth = 4.0f;
    kinds[0].treeHeight = 10.0f;
    kinds[0].treeTop = 10.0f;
    const TreeSpace space{&kinds, Vector3f(1, 2, 3), Vector3f(100, 10, 100)};
    TreeInstance tree = TreeAt(0.5f, 0.5f);
    tree.widthScale = 1.0f;
    tree.heightScale = 2.0f;
    tree.color = ColorRGBA32(255, 128, 0, 255);
    tree.lightmapColor = ColorRGBA32(128, 255, 255, 255);
    // Index 3 is beyond the single kind. The quad is still written, with zero offsets, so the
    // vertex numbers of all quads stay a multiple of four apart.
    TreeInstance unknown = TreeAt(0.1f, 0.1f, 3);
    Mesh& mesh = *objects.Make<Mesh>();
    mesh.ResetToDefaults();
    const TreeInstance quads[] = {tree, unknown};
    BuildTreeBillboardMesh(mesh, quads, space, {Vector4f(0.25f, 0, 0.5f, 1)}, true);

    ASSERT_EQ(mesh.GetVertexCount(), 8u);
    // Position 0.5 gives 50 units plus the origin's 1 and 3. The middle of the kind lies 5 above
    // the ground and is doubled by the height scale, so y is 2 + 10 = 12.
    EXPECT_EQ(mesh.m_Vertices[0], Vector3f(51, 2 + 5 * 2, 53)) << "the tree's middle";
    EXPECT_EQ(mesh.m_UV[3], Vector2f(0.75f, 5.0f));
    // The half width is 4 * 1 / 2 = 2 and the half height 10 * 2 / 2 = 10; the first vertex is the
    // corner with both offsets negative.
    EXPECT_EQ(mesh.m_UV1[0], Vector2f(-2.0f, -10.0f));
    EXPECT_EQ(mesh.m_UV1[4], Vector2f(0, 0)) << "a tree without a kind gets an empty quad";
    // The colour is the tree's own times its lightmap colour, per channel: 255 * 128 / 255 = 128
    // for red, 128 * 255 / 255 = 128 for green, and 0 for blue.
    EXPECT_NEAR(mesh.m_Colors[0].r, 128, 1);
    EXPECT_NEAR(mesh.m_Colors[0].g, 128, 1);
    EXPECT_EQ(mesh.m_Colors[0].b, 0);
    // The scaled tree reaches from y = 2 to 22, so the bounds must include the corner offsets and
    // not just the vertex positions, which end at 12.
    EXPECT_EQ(mesh.m_LocalAABB.m_Extent.y, 10.0f);
    EXPECT_EQ(mesh.GetIndexCount(), 12u);
    EXPECT_EQ(mesh.GetIndex(9), 6u) << "the second quad's (6, 5, 7)";
}

TEST_F(TreeTest, LeavesSortTheirQuadsFarToNearForNineDirections)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // The directions form a 3 by 3 grid seen from above: three per row from -x to +x, with rows
    // running from +z to -z. A camera within both ranges, like the one overhead, gets 4.
    const Vector3f cameras[9] = {{-2, 0, 2}, {0, 0, 2},   {2, 0, 2},  {-2, 0, 0}, {0, 5, 0},
                                 {2, 0, 0},  {-2, 0, -2}, {0, 0, -2}, {2, 0, -2}};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(GetBillboardSortDirection(box, cameras[k]), k);

    TreeBSPNode leaf;
    leaf.trees = {TreeAt(0.9f, 0.9f), TreeAt(0.1f, 0.1f), TreeAt(0.5f, 0.2f)};
    Mesh* mesh = objects.Make<Mesh>();
    mesh->ResetToDefaults();
    const std::vector<TreePrototypeRenderData> noKinds;
    BuildTreeBillboardMesh(*mesh, leaf.trees, TreeSpace{&noKinds, Vector3f::zero, Vector3f(1, 1, 1)}, {},
                           false);
    leaf.billboardMesh = mesh;
    // Direction 2 is a camera past +x and +z, so the farthest tree has the smallest x + z. The
    // sums are 1.8, 0.2 and 0.7, which gives the order 1, 2, 0. With four vertices and six indices
    // per quad, indices 0, 6 and 12 must read 4, 8 and 0.
    SortNodeBillboards(leaf, 2);
    EXPECT_EQ(mesh->GetIndex(0), 4u) << "x + z smallest first";
    EXPECT_EQ(mesh->GetIndex(6), 8u);
    EXPECT_EQ(mesh->GetIndex(12), 0u);
    SortNodeBillboards(leaf, 4);
    EXPECT_EQ(mesh->GetIndex(0), 0u) << "from above: tree order";
    // The mesh belongs to objects, so the leaf lets go of it before it goes out of scope.
    leaf.billboardMesh = PPtr<Mesh>();
}

TEST_F(TreeTest, ImposterImagesLayOutInTheNearestPowerOfTwo)
{
    // Images are 256 high and at most 256 wide: aspects 0.5, 1 and 2 give 128, 256 and 256. With 3
    // more for the gaps the row is 643 wide, which is nearer to 512 than to 1024.
    const ImposterLayout layout = TreeImposterTexture::Layout({0.5f, 1.0f, 2.0f});
    EXPECT_EQ(layout.width, 512);
    ASSERT_EQ(layout.areas.size(), 3u);
    // Areas are fractions of the row, drawn in by one texel on each side: the start moves by t and
    // the width shrinks by 2 * t.
    const float t = 1.0f / 512.0f;
    EXPECT_FLOAT_EQ(layout.areas[0].x, t);
    EXPECT_FLOAT_EQ(layout.areas[1].x, 128.0f / 643.0f + t);
    EXPECT_FLOAT_EQ(layout.areas[2].x, 384.0f / 643.0f + t);
    EXPECT_FLOAT_EQ(layout.areas[2].z, 256.0f / 643.0f - 2 * t);
    EXPECT_EQ(layout.areas[2].w, 1.0f);
    // 383 + 0.5 rounds to 384, between 256 and 512.
    EXPECT_EQ(TreeImposterTexture::Layout({1.0f, 126.0f / 256.0f}).width, 512);
    EXPECT_EQ(TreeImposterTexture::Layout(std::vector<float>(20, 1.0f)).width, 2048) << "wider than 4096";
}

TEST_F(TreeTest, BillboardFactorsAndTheTurnThatRedrawsThePictures)
{
    const float degree = kPi / 180.0f;
    // 350 degrees counts as a tilt of 10 degrees the other way, so f1 is 10 / 90.
    BillboardFactors factors = TreeImposterTexture::GetBillboardFactors(350.0f * degree);
    EXPECT_NEAR(factors.f1, 10.0f / 90.0f, 1e-4f);
    EXPECT_FLOAT_EQ(factors.f2, 0.1f);
    EXPECT_NEAR(factors.f3, 1.0f - std::cos(10.0f * degree), 1e-5f);
    EXPECT_NEAR(TreeImposterTexture::GetBillboardFactors(65.0f * degree).f2, 0.5f, 1e-5f);
    factors = TreeImposterTexture::GetBillboardFactors(90.0f * degree);
    EXPECT_NEAR(factors.f2, 1.0f, 1e-5f);
    EXPECT_NEAR(factors.f1, 1.0f, 1e-5f);

    const float inf = INFINITY;
    // Infinite last angles stand for pictures that do not exist yet, so the turn must never count
    // as small.
    EXPECT_FALSE(TreeImposterTexture::IsTurnBelowRedraw(inf, inf, 0, 0)) << "never drawn";
    float yaw = 0.0f;
    int redraws = 0;
    float lastYaw = 0.0f;
    // One step of 0.06 degrees is below the limit and two make 0.12, so every second frame
    // redraws, 5 times in 10. lastYaw moves only on a redraw; updating it each frame would hide a
    // slow turn for good.
    for (int frame = 0; frame < 10; ++frame)
    {
        yaw += 0.06f * degree;
        if (!TreeImposterTexture::IsTurnBelowRedraw(0.0f, lastYaw, 0.0f, yaw))
        {
            ++redraws;
            lastYaw = yaw;
        }
    }
    EXPECT_EQ(redraws, 5) << "once the accumulated turn reaches 0.1 degree";
    // The two angles are almost a full circle apart as numbers but only 0.0001 radians, about
    // 0.006 degrees, as a turn.
    EXPECT_TRUE(TreeImposterTexture::IsTurnBelowRedraw(0.0f, 2 * kPi - 0.0001f, 0.0f, 0.0f)) << "wrapped";
    EXPECT_NEAR(TreeImposterTexture::DeltaAngleRad(0.1f, 2 * kPi), 0.1f, 1e-5f);
}
