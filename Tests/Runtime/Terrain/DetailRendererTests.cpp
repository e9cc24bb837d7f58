// The detail renderer for one camera at a time: which patches it caches and
// queues, what a second camera or a moving one leaves behind, and dirty
// patches dropped and rebuilt.
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Tests/Runtime/Terrain/TerrainTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace
{
constexpr int kVertexLit = DetailDatabase::kVertexLit;

class DetailRendererTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, TerrainData, Texture2D, Mesh, MeshFilter, MeshRenderer,
                         Material, Shader, ScriptMapper, Camera, TerrainListener>();
        ShaderLang::InitializeGlobalPropertySheet();
    }

    // 65 samples over 64 x 10 x 64 units; details of resolution 64 in 8 x 8
    // patches of 8 samples (8 units a side), every sample one vertex-lit quad.
    DetailRendererTest() : terrain(*objects.Adopt(MakeTerrain(65, Vector3f(64, 10, 64))))
    {
        mapper = objects.Make<ScriptMapper>();
        SetManagerInSlot(kScriptMapperSlot, mapper);
        for (const char* file : {"VertexLit.shader", "WavingGrass.shader"})
        {
            std::ifstream in(std::string(MIVRA_BUILTIN_SHADERS_FOLDER) + "/TerrainShaders/Details/" + file);
            std::stringstream text;
            text << in.rdbuf();
            Shader* shader = objects.Make<Shader>();
            shader->SetScriptText(text.str());
            mapper->AddShader(*shader);
        }
        // The order matters: the 64 samples a side in patches of 8 give the 8 x 8 grid, and the
        // prototype provides layer 0, which Fill then writes across the whole 64 x 64 map.
        details().SetDetailResolution(64, 8);
        std::vector<DetailPrototype> prototypes(1);
        prototypes[0].renderMode = kVertexLit;
        details().SetDetailPrototypes(prototypes);
        Fill(1);
    }
    // The body runs before the members are destroyed, so the game objects go and the manager slot
    // is emptied while `objects` and the mapper it made still exist.
    ~DetailRendererTest() override
    {
        for (GameObject* gameObject : made)
            DestroyObjectLocked(gameObject);
        SetManagerInSlot(kScriptMapperSlot, nullptr);
    }

    DetailDatabase& details() { return terrain.GetDetailDatabase(); }

    // Sets one density over a square of layer 0. The arguments count samples, not patches: with 8
    // samples to a patch, x 32, y 24 and side 8 cover exactly patch (4, 3). The map holds side *
    // side values, the same extent that is passed to SetLayers.
    void Fill(int density, int x = 0, int y = 0, int side = 64)
    {
        const std::vector<int> map(std::size_t(side * side), density);
        details().SetLayers(x, y, side, side, 0, map.data());
    }

    // A camera at the position looking along +z.
    Camera& CameraAt(const Vector3f& position)
    {
        Camera& camera = *MakeGameObject(made, "Camera", {"Camera"}, position).QueryComponent<Camera>();
        camera.SetFieldOfView(90.0f);
        return camera;
    }

    // Draws one frame with a view distance of 10 units and full density. The camera's queue is
    // emptied first, so its size afterwards counts this frame alone and does not add up over
    // repeated renders.
    void Render(DetailRenderer& renderer, Camera& camera)
    {
        camera.ClearIntermediateRenderers(0);
        renderer.Render(&camera, 10.0f, 0, 1.0f);
    }

    static void MoveTo(Camera& camera, const Vector3f& position)
    {
        camera.QueryComponent<Transform>()->SetLocalPosition(position);
    }

    // The cached patches of the vertex-lit mode as (x, y) keys.
    static std::set<std::pair<int, int>> CachedPatches(const DetailRenderer& renderer)
    {
        std::set<std::pair<int, int>> patches;
        for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
            patches.insert({entry.patchX, entry.patchY});
        return patches;
    }

    // Gives instance ids rather than pointers, so a test can still ask whether a mesh exists after
    // the renderer has destroyed it. Each entry's mesh is dereferenced unchecked, so the
    // vertex-lit cache must hold no entry without one.
    static std::set<int> CachedMeshes(const DetailRenderer& renderer)
    {
        std::set<int> meshes;
        for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
            meshes.insert(entry.mesh->GetInstanceID());
        return meshes;
    }

    // The patches of a block, both ends included: Columns(1, 7, 0, 6) is 7 columns by 7 rows, 49
    // patches.
    static std::set<std::pair<int, int>> Columns(int x0, int x1, int y0, int y1)
    {
        std::set<std::pair<int, int>> patches;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                patches.insert({x, y});
        return patches;
    }

    std::vector<GameObject*> made;
    // Must stay declared above `terrain`: members are initialised in declaration order, and the
    // constructor binds `terrain` to an object that `objects` has just adopted.
    TestObjects objects;
    ScriptMapper* mapper = nullptr;
    TerrainData& terrain;
};
} // namespace

TEST_F(DetailRendererTest, PatchesNearTheCameraAreCachedAndTheVisibleOnesQueued)
{
    DetailRenderer renderer(terrain.GetInstanceID(), Vector3f::zero, 3);
    ASSERT_NE(renderer.GetMaterial(kVertexLit), nullptr);
    EXPECT_EQ(renderer.GetMaterial(0), nullptr) << "a mode without its shader draws nothing";
    // With patches of 8 units, x 28 lies at 3.5 and z 20 at 2.5 along the grid; the expected
    // ranges count these as 4 and 3.
    Camera& camera = CameraAt(Vector3f(28, 2, 20));
    Render(renderer, camera);
    // The camera's patch (4, 3) and three more on each side, within the grid.
    EXPECT_EQ(CachedPatches(renderer), Columns(1, 7, 0, 6));
    EXPECT_TRUE(renderer.GetCache(0).empty()) << "billboards need programs, which a test has not";
    for (const auto& [key, entry] : renderer.GetCache(2))
        EXPECT_TRUE(entry.empty && entry.mesh == nullptr) << "no layer in that mode";

    int visible = 0;
    std::set<int> visibleMeshes;
    for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
        if (entry.visible)
        {
            ++visible;
            visibleMeshes.insert(entry.mesh->GetInstanceID());
            // Ahead of the camera and within the view distance only.
            EXPECT_GE(entry.patchY, 2);
            // From z 20 a distance of 10 reaches z 30. Row 2 covers 16 to 24 and row 3 covers 24
            // to 32, while row 4 starts at 32, out of reach.
            EXPECT_LE(entry.patchY, 3);
        }
    // Without this the checks below would also pass with nothing visible and an empty queue.
    EXPECT_GT(visible, 0);
    const IntermediateRenderers& queued = camera.GetIntermediateRenderers();
    ASSERT_EQ(queued.size(), std::size_t(visible));
    for (IntermediateRenderer* queue : queued)
    {
        EXPECT_EQ(visibleMeshes.count(queue->GetMesh()->GetInstanceID()), 1u);
        EXPECT_EQ(static_cast<Material*>(queue->GetMaterial(0)), renderer.GetMaterial(kVertexLit));
        EXPECT_TRUE(queue->HasPropertyBlock());
        EXPECT_EQ(queue->GetLightmapIndex(), 3);
    }

    // Seen again: the same meshes, nothing made.
    const std::set<int> meshes = CachedMeshes(renderer);
    // Equal mesh ids would not show other objects being made during the render, so the object
    // table's change count is compared as well.
    const unsigned objectChanges = Object::GetTableChangeCount();
    Render(renderer, camera);
    EXPECT_EQ(CachedMeshes(renderer), meshes);
    EXPECT_EQ(Object::GetTableChangeCount(), objectChanges);
    EXPECT_EQ(camera.GetIntermediateRenderers().size(), std::size_t(visible));

    renderer.Cleanup();
    EXPECT_EQ(renderer.GetMaterial(kVertexLit), nullptr);
    EXPECT_TRUE(renderer.GetCache(kVertexLit).empty());
    for (int mesh : meshes)
        EXPECT_EQ(Object::LookupInstanceIDNoLock(mesh), nullptr);
    camera.ClearIntermediateRenderers(0);
}

TEST_F(DetailRendererTest, PatchesLeftBehindGiveTheirMeshesToThoseComingIntoView)
{
    DetailRenderer renderer(terrain.GetInstanceID(), Vector3f::zero, 255);
    Camera& camera = CameraAt(Vector3f(28, 2, 20));
    Render(renderer, camera);
    std::set<int> firstColumn;
    for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
        if (entry.patchX == 1)
            firstColumn.insert(entry.mesh->GetInstanceID());
    // Column 1 with rows 0 to 6. The ids are kept to recognise these meshes once the patches have
    // left the cache.
    ASSERT_EQ(firstColumn.size(), 7u);

    // One patch further east, column 1 is out of range; back again it is
    // rebuilt in the meshes it left, with the same contents as new ones.
    MoveTo(camera, Vector3f(36, 2, 20));
    Render(renderer, camera);
    EXPECT_EQ(CachedPatches(renderer), Columns(2, 7, 0, 6));
    for (int mesh : firstColumn)
        EXPECT_NE(Object::LookupInstanceIDNoLock(mesh), nullptr) << "kept for the next render";
    MoveTo(camera, Vector3f(28, 2, 20));
    Render(renderer, camera);
    EXPECT_EQ(CachedPatches(renderer), Columns(1, 7, 0, 6));
    for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
        if (entry.patchX == 1)
        {
            // Any of the seven old meshes may serve any row, so membership is checked and not
            // which row had it before.
            EXPECT_EQ(firstColumn.count(entry.mesh->GetInstanceID()), 1u);
            // Built with the renderer's own inputs: the same terrain size, lightmap index 255 and
            // density 1. Any difference in the reused mesh would then be something left over from
            // its earlier patch.
            Mesh* fresh = objects.Adopt(
                details().CreatePatchMesh(1, entry.patchY, Vector3f(64, 10, 64), 255, kVertexLit, 1.0f));
            EXPECT_EQ(entry.mesh->m_Vertices, fresh->m_Vertices);
            EXPECT_EQ(entry.mesh->m_IndexBuffer, fresh->m_IndexBuffer);
            EXPECT_EQ(entry.mesh->m_LocalAABB.m_Center, fresh->m_LocalAABB.m_Center);
            EXPECT_EQ(entry.mesh->m_LocalAABB.m_Extent, fresh->m_LocalAABB.m_Extent);
        }

    // A second camera far away takes the cache; meshes nobody took again
    // are gone one render later.
    const std::set<int> before = CachedMeshes(renderer);
    Camera& other = CameraAt(Vector3f(4, 2, 60));
    Render(renderer, other);
    // x 4 and z 60 lie at 0.5 and 7.5, counted as 1 and 8. Three patches each way gives columns -2
    // to 4 and rows 5 to 11, which the grid cuts to 0 to 4 and 5 to 7.
    EXPECT_EQ(CachedPatches(renderer), Columns(0, 4, 5, 7));
    // The first render for this camera still keeps the meshes left behind for reuse, as with
    // column 1 above; it takes another render to find them unclaimed and destroy them.
    Render(renderer, other);
    int alive = 0;
    for (int mesh : before)
        alive += Object::LookupInstanceIDNoLock(mesh) != nullptr;
    // Columns 1 to 4 and rows 5 to 6 are common to both ranges, so 8 of the 49 earlier meshes
    // survive.
    EXPECT_EQ(alive, int(Columns(1, 4, 5, 6).size())) << "only the patches both cameras hold";
    camera.ClearIntermediateRenderers(0);
    other.ClearIntermediateRenderers(0);
}

TEST_F(DetailRendererTest, DirtyPatchesAreDroppedAndRebuiltFromTheNewDensities)
{
    DetailRenderer renderer(terrain.GetInstanceID(), Vector3f::zero, 255);
    Camera& camera = CameraAt(Vector3f(28, 2, 20));
    Render(renderer, camera);
    const std::set<int> meshes = CachedMeshes(renderer);
    // The renderer's owner drops the dirty patches while the change is told.
    GameObject& user = MakeGameObject(made, "User", {"TerrainListener"}, Vector3f::zero);
    // Copies taken inside each notification, since the cache has changed again by the time they
    // are checked.
    std::vector<std::set<std::pair<int, int>>> cachedAfterChange;
    user.QueryComponent<TerrainListener>()->onChanged = [&](int)
    {
        renderer.ReloadDirtyDetails();
        cachedAfterChange.push_back(CachedPatches(renderer));
    };
    terrain.AddUser(&user);

    Fill(3, 32, 24, 8); // patch (4, 3)
    Fill(0, 8, 0, 8);   // patch (1, 0), now empty
    ASSERT_EQ(cachedAfterChange.size(), 2u);
    EXPECT_EQ(cachedAfterChange[0].size(), 48u);
    EXPECT_EQ(cachedAfterChange[0].count({4, 3}), 0u);
    // One less again: dropping a dirty patch does not rebuild it, so (4, 3) stays out until the
    // next Render and the count goes 49, 48, 47.
    EXPECT_EQ(cachedAfterChange[1].size(), 47u);
    EXPECT_EQ(cachedAfterChange[1].count({1, 0}), 0u);
    // The callback refers to locals of this test, while the user object lives until the fixture's
    // destructor, so it is detached before they go.
    terrain.RemoveUser(&user);

    Render(renderer, camera);
    for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
    {
        if (entry.patchX == 4 && entry.patchY == 3)
            EXPECT_EQ(entry.mesh->GetVertexCount(), 64u * 3 * 4);
        else
            EXPECT_EQ(meshes.count(entry.mesh->GetInstanceID()), 1u) << "the others stay as they were";
    }
    EXPECT_EQ(CachedPatches(renderer).count({1, 0}), 0u) << "an empty patch is not cached";
    camera.ClearIntermediateRenderers(0);
}

TEST_F(DetailRendererTest, HugeDistancesReachTheWholeGridAndAnUnusableSizeIsReportedOnce)
{
    DetailRenderer renderer(terrain.GetInstanceID(), Vector3f::zero, 3);
    Camera& camera = CameraAt(Vector3f(28, 2, 20));
    // 1e30 over a patch size of 8 is far beyond what an int can hold, so the range has to be
    // limited to the grid before it becomes patch indices.
    renderer.Render(&camera, 1e30f, 0, 1.0f);
    EXPECT_EQ(CachedPatches(renderer), Columns(0, 7, 0, 7));
    MoveTo(camera, Vector3f(-1e30f, 2, 20));
    renderer.Render(&camera, 10.0f, 0, 1.0f);
    EXPECT_EQ(CachedPatches(renderer), Columns(0, 0, 0, 6)) << "the grid's edge, as for any camera beyond it";

    // Starts after the renders above, so the count covers just the two with the negative size; the
    // second of them must add no message.
    LogCapture log;
    terrain.GetHeightmap().SetSize(Vector3f(-64, 10, -64));
    renderer.Render(&camera, 10.0f, 0, 1.0f);
    renderer.Render(&camera, 10.0f, 0, 1.0f);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Terrain details not drawn: terrain size -64 x -64"));
}

// A density that is not a number would reach the count of each sample's
// objects: it draws as the full density, reported once.
TEST_F(DetailRendererTest, ADensityThatIsNotANumberDrawsAsTheFullOneWithOneReport)
{
    // Makes patch (4, 3) differ from its neighbours, 768 vertices against 256, so the comparison
    // by patch does not rest on one uniform value.
    Fill(3, 32, 24, 8);
    Camera& camera = CameraAt(Vector3f(28, 2, 20));
    std::map<std::pair<int, int>, unsigned> full;
    {
        DetailRenderer renderer(terrain.GetInstanceID(), Vector3f::zero, 255);
        Render(renderer, camera);
        for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
            full[{entry.patchX, entry.patchY}] = entry.mesh->GetVertexCount();
        camera.ClearIntermediateRenderers(0);
    }
    // A new renderer starts with an empty cache, so its meshes have to be built under the NaN
    // density instead of being found already built at full density.
    DetailRenderer renderer(terrain.GetInstanceID(), Vector3f::zero, 255);
    LogCapture log;
    for (int frame = 0; frame < 2; ++frame)
    {
        camera.ClearIntermediateRenderers(0);
        renderer.Render(&camera, 10.0f, 0, std::numeric_limits<float>::quiet_NaN());
    }
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Terrain detail density"));
    std::map<std::pair<int, int>, unsigned> drawn;
    for (const auto& [key, entry] : renderer.GetCache(kVertexLit))
        drawn[{entry.patchX, entry.patchY}] = entry.mesh->GetVertexCount();
    EXPECT_EQ(drawn, full);
    // Ties the result to a fixed number, as two equally wrong maps would still match each other. A
    // missing patch would read as 0 here and fail.
    EXPECT_EQ(drawn[std::make_pair(4, 3)], 64u * 3 * 4);
    camera.ClearIntermediateRenderers(0);
}
