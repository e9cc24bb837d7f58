/*
 * Builds small terrains in memory and checks what gets drawn from them: the weight textures and
 * base map of their layers, the splat materials, and the patches a TerrainRenderer picks, stitches
 * and hands to the scene. The fixture starts the object model, puts a script mapper in its slot
 * and keeps the instance IDs of the objects passed to Track, so that TearDown can destroy what a
 * test left alive. A frame goes through RenderStep1, RenderStep2 and RenderStep3 in that order:
 * the first chooses patch levels for a view, the second forces further splits where levels meet,
 * and the third completes the frame before meshes and edge masks are checked. Linked renderers
 * take each step together before the next begins.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
// gtest makes a new fixture for each test, so the members start out empty. The objects are found
// through static lookups that outlive the fixture, which is why TearDown has to destroy them
// explicitly.
class TerrainSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<GameObject, Transform, TerrainData, Texture2D, Shader, Material, ScriptMapper, Mesh,
                         Mivra::Scene>();
        mapper = NewObject<ScriptMapper>();
        ASSERT_TRUE(SetManagerInSlot(kScriptMapperSlot, mapper));
    }
    // The weight textures go first, because they are found through their terrains. The tracked
    // objects follow, newest first, each looked up by ID since a test may already have destroyed
    // it. The mapper is not in the list and goes by itself.
    void TearDown() override
    {
        // Weight textures are assets of their own: the terrain leaves them.
        for (int id : made)
            if (auto* terrain = CastWithClassTest<TerrainData>(Object::LookupInstanceIDLocked(id)))
                for (const PPtr<Texture2D>& texture : terrain->GetSplatDatabase().GetAlphaTextures())
                    if (Texture2D* alpha = texture)
                        DestroyObjectLocked(alpha);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (Object* object = Object::LookupInstanceIDLocked(*it))
                DestroyObjectLocked(object);
        DestroyObjectLocked(mapper);
        SetManagerInSlot(kSceneSlot, nullptr);
    }

    // Keeps the ID and not the pointer, so an object destroyed during the test is simply not found
    // at the end. Returns its argument so that creation can be wrapped in place.
    template <class T> T* Track(T* object)
    {
        made.push_back(object->GetInstanceID());
        return object;
    }

    // A terrain of 129 samples a side whose hills make every level's errors differ.
    TerrainData* MakeHills(float phase)
    {
        TerrainData* terrain = Track(NewObject<TerrainData>());
        terrain->ResetToDefaults();
        Heightmap& heightmap = terrain->GetHeightmap();
        heightmap.SetResolution(129);
        // 129 samples span 128 units, so neighbouring samples lie one unit apart and sample (x, z)
        // sits at position (x, z). The mesh checks use this.
        heightmap.SetSize(Vector3f(128, 30, 128));
        // Heights stay between 0.25 and 0.75. The factor 1 + x % 3 changes the wave along z from
        // one column to the next, so the surface stays rough at the finest spacing.
        std::vector<float> heights(129 * 129);
        for (int z = 0; z < 129; ++z)
            for (int x = 0; x < 129; ++x)
                heights[x + z * 129] = 0.5f + 0.25f * std::sin(0.11f * float(x) + phase) *
                                                  std::cos(0.07f * float(z) * (1 + x % 3));
        heightmap.SetHeights(0, 0, 129, 129, heights.data(), false);
        terrain->OnAfterLoad(0);
        return terrain;
    }

    // Hills under one layer of one colour, with a 32-texel base map.
    TerrainData* MakeHillsOfOneLayer()
    {
        TerrainData* terrain = MakeHills(0);
        SplatDatabase& splats = terrain->GetSplatDatabase();
        splats.SetBaseMapResolution(32);
        // The base map has twice as many texels a side as the weights, so the two resolutions are
        // not mixed up unnoticed.
        splats.SetAlphamapResolution(16);
        std::vector<SplatPrototype> layer(1);
        layer[0].texture = MakeSolidTexture(ColorRGBA32(200, 100, 255, 255));
        splats.SetSplatPrototypes(layer);
        return terrain;
    }

    // The loop fills the 8 * 8 = 64 texels of the top level, four bytes each. The mipmaps are
    // rebuilt after that, so they come from the finished colour.
    Texture2D* MakeSolidTexture(ColorRGBA32 color)
    {
        Texture2D* texture = Track(CreateTextureObject<Texture2D>(0));
        texture->Resize(8, 8, kTexFormatRGBA32, true);
        UInt8* data = texture->GetRawImageData();
        for (int i = 0; i < 64; ++i)
            std::memcpy(data + 4 * i, &color, 4);
        texture->ApplyRebuildingMipMaps();
        return texture;
    }

    // Red is 40 * i, which tells the layers apart in the base map: layer 4 has red 160. Beyond
    // seven layers the value no longer fits in a byte and wraps, 280 becoming 24.
    std::vector<SplatPrototype> Layers(int count, float tile = 15.0f)
    {
        std::vector<SplatPrototype> layers(count);
        for (int i = 0; i < count; ++i)
        {
            layers[i].texture = MakeSolidTexture(ColorRGBA32(UInt8(40 * i), 100, 200, 255));
            layers[i].tileSize = Vector2f(tile, tile);
        }
        return layers;
    }

    // The shader goes into the mapper too, because SplatMaterials is handed just a terrain ID and
    // has to find its shaders by itself.
    Shader* MakeShader(const std::string& text)
    {
        Shader* shader = Track(NewObject<Shader>());
        shader->SetScriptText(text);
        mapper->AddShader(*shader);
        return shader;
    }

    // A file that cannot be opened gives an empty text and no failure here; it shows later, where
    // a test checks the shader or its queue.
    Shader* MakeBuiltinShader(const char* file)
    {
        std::ifstream in(std::string(MIVRA_BUILTIN_SHADERS_FOLDER) + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        return MakeShader(text.str());
    }

    // Made by SetUp and destroyed by TearDown after the tracked objects.
    ScriptMapper* mapper = nullptr;
    // Instance IDs in order of creation, which TearDown walks backwards.
    std::vector<int> made;
};

// Reads the raw pixels of the top level, row after row. With 32 texels a side, (3, 9) starts at
// byte 4 * (9 * 32 + 3) = 1164. On a little-endian machine red is the lowest byte, and the
// expected values are packed that way.
UInt32 BaseMapTexel(SplatDatabase& splats, int x, int y)
{
    const int R = splats.GetBaseMapResolution();
    UInt32 texel;
    std::memcpy(&texel, splats.GetBasemap()->GetRawImageData() + 4 * (std::size_t(y) * R + x), 4);
    return texel;
}

TEST_F(TerrainSurfaceTest, BaseMapOfOneLayerIsItsColourWeighedByFullWeight)
{
    TerrainData* terrain = MakeHillsOfOneLayer();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    ASSERT_EQ(splats.GetAlphaTextures().size(), 1u);
    // (c * 255) >> 8 per colour channel, alpha 0.
    const UInt32 expected = 199u | (99u << 8) | (254u << 16);
    // Steps of 7 and 5 visit 35 of the 1024 texels, in even and odd rows and columns alike.
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 32; x += 5)
            EXPECT_EQ(BaseMapTexel(splats, x, y), expected) << x << ", " << y;
    EXPECT_FALSE(splats.IsBasemapDirty());

    // Without layers there is no weight texture left, yet a base map still exists and reads as
    // opaque white.
    splats.SetSplatPrototypes({});
    EXPECT_TRUE(splats.GetAlphaTextures().empty());
    EXPECT_EQ(BaseMapTexel(splats, 3, 9), 0xFFFFFFFFu);
}

TEST_F(TerrainSurfaceTest, TheLoadingThreadSumsTheBaseMapAndTheMainThreadOnlyUploadsIt)
{
    TerrainData* terrain = MakeHillsOfOneLayer();
    SplatDatabase& splats = terrain->GetSplatDatabase();
    // Taken from the source terrain, so the loaded base map is compared with one made without the
    // loading thread.
    const UInt32 expected = BaseMapTexel(splats, 4, 4);

    TerrainData* read = Track(NewObject<TerrainData>());
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*read, serializetest::WriteObject(*terrain)));
    // The loading thread leaves the instance-ID table alone: the main thread
    // registers the base map when it uploads it.
    LogCapture log;
    // Joined at once, so the checks below do not run beside the loading code. They see what the
    // thread left behind, before the main thread's part.
    std::thread([&] { read->OnAfterLoadThreaded(); }).join();
    EXPECT_EQ(log.Count(), 0u);
    SplatDatabase& loaded = read->GetSplatDatabase();
    ASSERT_NE(loaded.GetBasemap(), nullptr);
    // An ID of 0 shows that the texture is not registered yet, although its pixels are already
    // summed.
    EXPECT_EQ(loaded.GetBasemap()->GetInstanceID(), 0);
    EXPECT_EQ(loaded.GetBasemap()->GetHideFlags(), Object::kHideAndDontSave);
    EXPECT_FALSE(loaded.IsBasemapDirty());
    EXPECT_EQ(BaseMapTexel(loaded, 4, 4), expected);
    Texture2D* made = loaded.GetBasemap();
    read->OnAfterLoad(3);
    // OnAfterLoad must keep the texture the thread made. The same object now has an ID under which
    // it is found, and its pixels are unchanged.
    EXPECT_EQ(loaded.GetBasemap(), made);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(made->GetInstanceID()), made);
    EXPECT_EQ(BaseMapTexel(loaded, 4, 4), expected);
}

TEST_F(TerrainSurfaceTest, WeightTexturesFollowTheLayersAndResolutions)
{
    SplatDatabase& splats = MakeHills(0)->GetSplatDatabase();
    // Resolutions outside the range are clamped, not refused: 8 is raised to 16 and 4096 is
    // lowered to 2048.
    splats.SetAlphamapResolution(8);
    EXPECT_EQ(splats.GetAlphamapResolution(), 16);
    splats.SetBaseMapResolution(4096);
    EXPECT_EQ(splats.GetBaseMapResolution(), 2048);
    splats.SetBaseMapResolution(16);

    // A weight texture holds four layers, so five layers need two textures.
    splats.SetSplatPrototypes(Layers(5));
    ASSERT_EQ(splats.GetAlphaTextures().size(), 2u);
    // Two texels wide, three high and five layers deep, with the layer index running fastest.
    // Entries 0, 5, 10 and so on are layer 0, which starts at full weight.
    std::vector<float> weights(2 * 3 * 5);
    splats.GetAlphamaps(4, 5, 2, 3, weights.data());
    for (std::size_t i = 0; i < weights.size(); ++i)
        EXPECT_EQ(weights[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // Kept as an ID because the texture is destroyed further down, and a pointer could not be used
    // to check that.
    const int second = splats.GetAlphaTextures()[1].GetInstanceID();

    // Written weights read back and leave the base map dirty until asked.
    std::vector<float> written(2 * 3 * 5, 0.0f);
    for (std::size_t p = 0; p < 6; ++p)
        written[p * 5 + 4] = 1.0f;
    // The rectangle covers x 4 to 5 and y 5 to 7. Weights and base map both have 16 texels a side
    // here, so base map texel (5, 6) lies inside it and (0, 0) outside.
    splats.SetAlphamaps(4, 5, 2, 3, written.data());
    EXPECT_TRUE(splats.IsBasemapDirty());
    splats.GetAlphamaps(4, 5, 2, 3, weights.data());
    EXPECT_EQ(weights, written);
    // The first call does the work and says so; the second finds nothing to do.
    EXPECT_TRUE(splats.RecalculateBasemapIfDirty());
    EXPECT_FALSE(splats.RecalculateBasemapIfDirty());
    // Layer 4 alone, (160, 100, 200), where it was written; layer 0 elsewhere.
    EXPECT_EQ(BaseMapTexel(splats, 5, 6), 159u | (99u << 8) | (199u << 16));
    EXPECT_EQ(BaseMapTexel(splats, 0, 0), 0u | (99u << 8) | (199u << 16));

    // A new weight resolution resets the weights.
    splats.SetAlphamapResolution(32);
    splats.GetAlphamaps(4, 5, 2, 3, weights.data());
    EXPECT_EQ(weights[0], 1.0f);
    EXPECT_EQ(weights[4], 0.0f);

    // Four layers fit in one texture, so the second must be destroyed and not merely dropped from
    // the list.
    splats.SetSplatPrototypes(Layers(4));
    EXPECT_EQ(splats.GetAlphaTextures().size(), 1u);
    EXPECT_EQ(Object::LookupInstanceIDLocked(second), nullptr);
    EXPECT_FALSE(splats.IsRectangleInside(-1, 0, 2, 2));
    // A width of 2 from x = 31 ends at 33, past the resolution of 32.
    EXPECT_FALSE(splats.IsRectangleInside(31, 0, 2, 2));
}

TEST_F(TerrainSurfaceTest, MissingTexturesShowAsWhiteAndLostWeightTexturesAreMadeAgain)
{
    TerrainData* terrain = MakeHills(0);
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetBaseMapResolution(16);
    splats.SetAlphamapResolution(16);
    LogCapture log;
    // One default layer, whose texture is null. It must be reported once and not for each texel.
    splats.SetSplatPrototypes(std::vector<SplatPrototype>(1));
    // Full weight on white: 254 per colour channel.
    EXPECT_EQ(BaseMapTexel(splats, 7, 7), 254u | (254u << 8) | (254u << 16));
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("Terrain splat 0 is null."));

    // A weight texture that no longer resolves after a load is made again,
    // with layer 0 at full weight.
    splats.SetSplatPrototypes(Layers(6));
    const int gone = splats.GetAlphaTextures()[0].GetInstanceID();
    // Destroying the object behind the terrain's back leaves its reference pointing at nothing, as
    // a lost asset would.
    DestroyObjectLocked(Object::LookupInstanceIDLocked(gone));
    terrain->OnAfterLoad(0);
    ASSERT_EQ(splats.GetAlphaTextures().size(), 2u);
    EXPECT_NE(splats.GetAlphaTextures()[0].GetInstanceID(), gone);
    // One texel of six layers.
    float weights[6];
    splats.GetAlphamaps(2, 3, 1, 1, weights);
    EXPECT_EQ(weights[0], 1.0f);
    EXPECT_FALSE(splats.IsBasemapDirty());
    // Two textures exist, so index 2 is one past the end. Both it and -1 must give null.
    EXPECT_EQ(splats.GetAlphaTexture(2), nullptr);
    EXPECT_EQ(splats.GetAlphaTexture(-1), nullptr);
}

TEST_F(TerrainSurfaceTest, FiveLayersMakeAFirstAndAnAddPassMaterial)
{
    MakeShader("Shader \"Diffuse\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
               "SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }");
    Shader* first = MakeBuiltinShader("TerrainShaders/Splats/FirstPass.shader");
    Shader* add = MakeBuiltinShader("TerrainShaders/Splats/AddPass.shader");
    TerrainData* terrain = MakeHills(0);
    // 1500 units over tiles of 15 give the texture scale of 100 checked below.
    terrain->GetHeightmap().SetSize(Vector3f(1500, 30, 1500));
    // Four layers fill the first pass, so the fifth becomes _Splat0 of the add pass and takes its
    // weights from texture 1.
    std::vector<SplatPrototype> layers = Layers(5);
    layers[4].tileOffset = Vector2f(7.5f, 0);
    terrain->GetSplatDatabase().SetSplatPrototypes(layers);

    SplatMaterials materials(terrain->GetInstanceID());
    int count = 0;
    Material* const* list = materials.GetSplatMaterials(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0]->GetShader(), first);
    EXPECT_EQ(list[1]->GetShader(), add);
    // The shaders' queues are "Geometry-100" and "Geometry-99".
    EXPECT_EQ(list[0]->GetRenderQueue(), 1900);
    EXPECT_EQ(list[1]->GetRenderQueue(), 1901 + 1);
    const FastPropertyName splat0 = MakePropertyName("_Splat0");
    EXPECT_EQ(list[1]->GetTexture(splat0), static_cast<Texture2D*>(layers[4].texture));
    EXPECT_EQ(list[1]->GetTexture(MakePropertyName("_Control")),
              terrain->GetSplatDatabase().GetAlphaTexture(1));
    EXPECT_EQ(list[1]->GetTexture(MakePropertyName("_Splat1")), nullptr);
    EXPECT_EQ(list[1]->GetTextureScale(splat0), Vector2f(100, 100));
    // The offset is stored in tiles: 7.5 units of a 15 unit tile are 0.5.
    EXPECT_EQ(list[1]->GetTextureOffset(splat0), Vector2f(0.5f, 0));
    EXPECT_EQ(list[0]->GetTexture(MakePropertyName("_MainTex")), terrain->GetSplatDatabase().GetBasemap());
    Material* base = materials.GetBaseMapMaterial();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetTexture(MakePropertyName("_MainTex")), terrain->GetSplatDatabase().GetBasemap());

    // Asked again, the same materials come back.
    EXPECT_EQ(materials.GetSplatMaterials(count)[1], list[1]);
    // Even without layers one material remains, and it must have let go of the old weight texture.
    // The list pointer from the first call is read again afterwards, so the array has to stay in
    // place.
    terrain->GetSplatDatabase().SetSplatPrototypes({});
    materials.GetSplatMaterials(count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0]->GetTexture(MakePropertyName("_Control")), nullptr);
}

// Every drawn patch's same-level neighbours are drawn, split, missing, or
// covered by a drawn patch one level coarser; the edge masks say which.
void ExpectNeighboursWithinOneLevel(TerrainRenderer& renderer)
{
    // The order is that of the edge mask bits: bit 0 is towards -x, bit 1 +x, bit 2 +y and bit 3
    // -y.
    static const int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    for (const TerrainPatch& patch : renderer.GetPatches())
    {
        // A mesh exists exactly as long as its patch is drawn, so leftovers on split or hidden
        // patches fail as well.
        EXPECT_EQ(patch.mesh != nullptr, patch.state == TerrainPatch::kDrawn);
        if (patch.state != TerrainPatch::kDrawn)
            continue;
        for (int d = 0; d < 4; ++d)
        {
            const int x = patch.x + kSteps[d][0];
            const int y = patch.y + kSteps[d][1];
            const TerrainPatch* neighbour = renderer.FindPatch(x, y, patch.level);
            // A hidden neighbour means that a coarser patch covers its place. This edge then has
            // to be stitched and its bit is 0; in the other cases the bit is 1.
            const bool shown = neighbour == nullptr || neighbour->state != TerrainPatch::kHidden;
            EXPECT_EQ((patch.edgeMask >> d) & 1, shown ? 1 : 0);
            if (shown)
                continue;
            // Covered in the renderer that holds the neighbour.
            const int n = 1 << (renderer.GetLevelCount() - patch.level);
            // n is the number of patches a side on this level. An x outside 0 to n - 1 gets here
            // when FindPatch found the patch in a linked renderer. In y the owner stays the same,
            // since the terrains checked this way are linked to the left and right alone.
            TerrainRenderer* owner = &renderer;
            if (x < 0)
                owner = renderer.GetNeighbor(TerrainRenderer::kLeft);
            else if (x >= n)
                owner = renderer.GetNeighbor(TerrainRenderer::kRight);
            ASSERT_NE(owner, nullptr);
            // Wraps the position into the owner's grid, then halves it for the next level. With n
            // = 8, x = 8 becomes column 0 of the right renderer, and x = -1 becomes 7 and so
            // column 3 of the left one.
            const TerrainPatch* cover =
                owner->FindPatch(((x + n) % n) / 2, ((y + n) % n) / 2, patch.level + 1);
            ASSERT_NE(cover, nullptr);
            EXPECT_EQ(cover->state, TerrainPatch::kDrawn)
                << "patch " << patch.x << "," << patch.y << " level " << patch.level << " side " << d;
        }
    }
}

TEST_F(TerrainSurfaceTest, PatchMeshesLiveWhileDrawnAndFollowTheirEdgesAndHeights)
{
    TerrainData* terrain = MakeHills(0.5f);
    TerrainRenderer renderer(terrain->GetInstanceID(), Vector3f(10, 0, 0), -1);
    const auto frame = [&](const Vector3f& camera, float baseMapDistance)
    {
        renderer.RenderStep1(TerrainRenderer::View{camera, 60.0f, 0.3f, 480.0f}, 0, 2.0f, baseMapDistance);
        renderer.RenderStep2();
        renderer.RenderStep3(nullptr, 0, false);
    };
    frame({20, 20, 10}, 1000.0f);
    // The root is the last patch. This reference and the corner pointer are used across several
    // frames, which relies on the patch array not moving.
    const TerrainPatch& root = renderer.GetPatches().back();
    ASSERT_EQ(root.state, TerrainPatch::kSplit);
    const TerrainPatch* corner = nullptr;
    // One drawn patch covers the corner, on whatever level the view has chosen, so the checks
    // below work from its level.
    for (const TerrainPatch& patch : renderer.GetPatches())
        if (patch.state == TerrainPatch::kDrawn && patch.x == 0 && patch.y == 0)
            corner = &patch;
    ASSERT_NE(corner, nullptr);
    ASSERT_NE(corner->mesh, nullptr);
    EXPECT_TRUE(corner->near);
    const int meshID = corner->mesh->GetInstanceID();
    EXPECT_EQ(corner->mesh->GetVertexCount(), 289u);
    // Vertex 17 i + j is sample (i, j) of the patch, in terrain space.
    const float step = float(1 << corner->level);
    // Vertex 37 is sample (2, 3). The renderer stands at x = 10, and that offset must not appear
    // in the vertices.
    EXPECT_FLOAT_EQ(corner->mesh->m_Vertices[17 * 2 + 3].x, 2 * step);
    EXPECT_FLOAT_EQ(corner->mesh->m_Vertices[17 * 2 + 3].z, 3 * step);
    EXPECT_FLOAT_EQ(corner->mesh->m_Vertices[17 * 2 + 3].y,
                    terrain->GetHeightmap().GetHeight(int(2 * step), int(3 * step)));

    // The same view again: the same mesh, now beyond the base map distance.
    frame({20, 20, 10}, 0.0f);
    // The base map distance changes the near flag but is no reason to build the mesh again.
    EXPECT_EQ(corner->mesh->GetInstanceID(), meshID);
    EXPECT_FALSE(corner->near);

    // Far above, the root alone is drawn and every other mesh is gone.
    frame({64, 5000, 64}, 0.0f);
    EXPECT_EQ(root.state, TerrainPatch::kDrawn);
    EXPECT_EQ(Object::LookupInstanceIDLocked(meshID), nullptr);
    int meshes = 0;
    for (const TerrainPatch& patch : renderer.GetPatches())
        meshes += patch.mesh != nullptr;
    EXPECT_EQ(meshes, 1);
    // The root has no neighbours and these count as shown, so no side is stitched and all four
    // bits are set.
    EXPECT_EQ(root.edgeMask, 15);

    renderer.Dispose();
    EXPECT_EQ(root.mesh, nullptr);
}

// Stored assets whose grid has no patch tables (the empty asset, cut
// short, counts changed, each repaired as it wakes): a renderer given one
// draws nothing and reads no table.
TEST_F(TerrainSurfaceTest, StoredAssetsWithoutPatchTablesDrawNothing)
{
    // Left at its defaults and given no heights, this terrain serves as the empty asset.
    TerrainData* fresh = Track(NewObject<TerrainData>());
    fresh->ResetToDefaults();
    const std::vector<UInt8> hills = serializetest::WriteObject(*MakeHills(0));
    // The stored grid ends with side, side, levels and the scale.
    const std::size_t levelsAt = hills.size() - 16;
    // Returns a copy of the stored hills with four bytes replaced. The level count is 16 bytes
    // from the end, 4 for itself and 12 for the scale, and the two sides take the 8 bytes before
    // it.
    const auto withS32 = [&](std::size_t at, SInt32 value)
    {
        std::vector<UInt8> bytes = hills;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const struct
    {
        // Shown in the trace when a case fails.
        const char* name;
        std::vector<UInt8> bytes;
        // Whether at least one patch should get a mesh. The uncut hills are the one true case and
        // show that the view itself does draw.
        bool draws;
    } cases[] = {
        {"the stored hills", hills, true},
        {"the empty asset", serializetest::WriteObject(*fresh), false},
        {"cut in the samples", std::vector<UInt8>(hills.begin(), hills.begin() + hills.size() / 2), false},
        {"cut before the levels", std::vector<UInt8>(hills.begin(), hills.begin() + long(levelsAt)), false},
        {"no levels", withS32(levelsAt, 0), false},
        {"too many levels", withS32(levelsAt, 30), false},
        {"a side of 17 and no levels", withS32(levelsAt - 8, 17), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData* terrain = Track(NewObject<TerrainData>());
        // Defaults come first, so that fields a cut stream does not reach still have a value.
        terrain->ResetToDefaults();
        // The result is not asserted, because the cut cases are meant to run out of bytes.
        serializetest::ReadObject<StreamReadTransfer>(*terrain, c.bytes);
        LogCapture repairs;
        // The threaded half of waking runs before the main thread's half, as in a real load.
        terrain->OnAfterLoadThreaded();
        terrain->OnAfterLoad(3);
        TerrainRenderer renderer(terrain->GetInstanceID(), Vector3f::zero, -1);
        renderer.RenderStep1(TerrainRenderer::View{{20, 20, 10}, 60.0f, 0.3f, 480.0f}, 0, 2.0f, 1000.0f);
        renderer.RenderStep2();
        renderer.RenderStep3(nullptr, 0, false);
        int meshes = 0;
        for (const TerrainPatch& patch : renderer.GetPatches())
            meshes += patch.mesh != nullptr;
        EXPECT_EQ(meshes > 0, c.draws);
        renderer.Dispose();
    }
}

TEST_F(TerrainSurfaceTest, DrawnNeighboursDifferByOneLevelAtMostAcrossTerrains)
{
    TerrainData* west = MakeHills(0);
    TerrainData* east = MakeHills(1.3f);
    TerrainRenderer left(west->GetInstanceID(), Vector3f(0, 0, 0), -1);
    // Placed at x = 128, the width of the left terrain, so the two share a border.
    TerrainRenderer right(east->GetInstanceID(), Vector3f(128, 0, 0), -1);
    // Each renderer is told of the other. The arguments begin with left, top and right, an order
    // different from the edge mask bits.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    // 128 cells make 8 by 8 patches of 16 cells, and each coarser level halves that: 64 + 16 + 4 +
    // 1 = 85.
    ASSERT_EQ(left.GetPatches().size(), 85u);

    const Vector3f cameras[] = {{128, 16, 64}, {126, 25, 3}, {10, 40, 120}, {250, 18, 70}, {128, 200, 64}};
    for (const Vector3f& position : cameras)
    {
        const TerrainRenderer::View view{position, 60.0f, 0.3f, 480.0f};
        // Both renderers finish a step before either starts the next. Splits and edge masks depend
        // on patches across the border, so a neighbour still holding the last view's choices would
        // give wrong results.
        left.RenderStep1(view, 0, 2.0f, 40.0f);
        right.RenderStep1(view, 0, 2.0f, 40.0f);
        left.RenderStep2();
        right.RenderStep2();
        left.RenderStep3(nullptr, 0, false);
        right.RenderStep3(nullptr, 0, false);
        SCOPED_TRACE(::testing::Message() << position.x << ", " << position.y << ", " << position.z);
        ExpectNeighboursWithinOneLevel(left);
        ExpectNeighboursWithinOneLevel(right);
    }

    // The finest allowed level stops the splitting: the root alone is drawn.
    left.SetNeighbors(nullptr, nullptr, nullptr, nullptr);
    // Level 3 is the root's own level in this tree of levels 0 to 3, so even a camera one unit up
    // cannot split it.
    left.RenderStep1(TerrainRenderer::View{{64, 1, 64}, 60.0f, 0.3f, 480.0f}, 3, 2.0f, 40.0f);
    left.RenderStep2();
    EXPECT_EQ(left.GetPatches().back().state, TerrainPatch::kDrawn);
    // Without a camera nothing changes; a disposed neighbour is forgotten.
    left.RenderStep1(nullptr, 0, 2.0f, 40.0f);
    EXPECT_EQ(left.GetPatches().back().state, TerrainPatch::kDrawn);
    {
        TerrainRenderer gone(east->GetInstanceID(), Vector3f(0, 0, 128), -1);
        // The test sets this link from left's side alone. It must still be gone once the inner
        // scope has destroyed the neighbour, or left would keep a dangling pointer.
        left.SetNeighbors(nullptr, &gone, nullptr, nullptr);
    }
    EXPECT_EQ(left.GetNeighbor(TerrainRenderer::kTop), nullptr);
}
} // namespace

TEST_F(TerrainSurfaceTest, AStillViewKeepsTheSplitsAFreshRendererWouldMake)
{
    // Flat but for a spike: the patches around it are fine, the rest
    // coarse, so step 2 has splits to force where the two meet.
    TerrainData* terrain = MakeHills(0.7f);
    std::vector<float> heights(129 * 129, 0.0f);
    // Samples 68 to 71 on both axes lie within the finest patch (4, 4), which spans samples 64 to
    // 80.
    for (int z = 68; z < 72; ++z)
        for (int x = 68; x < 72; ++x)
            heights[x + z * 129] = 1.0f;
    terrain->GetHeightmap().SetHeights(0, 0, 129, 129, heights.data(), false);
    TerrainRenderer renderer(terrain->GetInstanceID(), Vector3f::zero, -1);
    // Step 2's forced splits, counted against step 1's choices.
    const auto lod = [](TerrainRenderer& r, const Vector3f& camera, float baseMapDistance)
    {
        r.RenderStep1(TerrainRenderer::View{camera, 60.0f, 0.3f, 480.0f}, 0, 2.0f, baseMapDistance);
        // A copy, because step 2 changes the states in place.
        std::vector<int> chosen;
        for (const TerrainPatch& patch : r.GetPatches())
            chosen.push_back(patch.state);
        r.RenderStep2();
        // Counts changed patches, not splits: one split can change a parent and its children. The
        // test needs no more than a count above 0.
        int forced = 0;
        for (std::size_t i = 0; i < chosen.size(); ++i)
            forced += r.GetPatches()[i].state != chosen[i];
        return forced;
    };
    // Repeated rows give the still view. The fifth row changes the base map distance alone, and
    // the last two return to the first view after others were drawn.
    const struct
    {
        Vector3f camera;
        float baseMapDistance;
    } views[] = {{{20, 40, 10}, 40},  {{20, 40, 10}, 40}, {{90, 30, 100}, 40}, {{90, 30, 100}, 40},
                 {{90, 30, 100}, 10}, {{20, 40, 10}, 40}, {{20, 40, 10}, 40}};
    for (const auto& view : views)
    {
        // The count is ignored here, as a renderer that keeps its splits for a still view may have
        // none left to force. The fresh one below starts from nothing.
        lod(renderer, view.camera, view.baseMapDistance);
        renderer.RenderStep3(nullptr, 0, false);
        TerrainRenderer fresh(terrain->GetInstanceID(), Vector3f::zero, -1);
        const int forced = lod(fresh, view.camera, view.baseMapDistance);
        fresh.RenderStep3(nullptr, 0, false);
        SCOPED_TRACE(::testing::Message() << view.camera.x << ", " << view.baseMapDistance);
        // A view without forced splits would make the comparison below prove nothing.
        EXPECT_GT(forced, 0) << "the view makes step 2 split";
        for (std::size_t i = 0; i < fresh.GetPatches().size(); ++i)
        {
            const TerrainPatch& expected = fresh.GetPatches()[i];
            const TerrainPatch& actual = renderer.GetPatches()[i];
            ASSERT_EQ(actual.state, expected.state) << i;
            // Near flag and edge mask are compared for drawn patches alone; for the others the
            // state is enough.
            if (expected.state != TerrainPatch::kDrawn)
                continue;
            ASSERT_EQ(actual.near, expected.near) << i;
            ASSERT_EQ(actual.edgeMask, expected.edgeMask) << i;
        }
    }
}

// The renderers a frame hands the scene, with their materials.
struct HandedOut
{
    // Borrowed pointers in the order of the visit. Entry i of one list belongs to entry i of the
    // other.
    std::vector<IntermediateRenderer*> renderers;
    std::vector<Material*> materials;
};

TEST_F(TerrainSurfaceTest, StillFramesHandOutTheSameRenderersSetUpForEachPatchAgain)
{
    MakeShader("Shader \"Diffuse\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
               "SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }");
    MakeBuiltinShader("TerrainShaders/Splats/FirstPass.shader");
    MakeBuiltinShader("TerrainShaders/Splats/AddPass.shader");
    TerrainData* terrain = MakeHills(0);
    terrain->GetSplatDatabase().SetSplatPrototypes(Layers(5));
    auto* scene = Track(NewObject<Mivra::Scene>());
    ASSERT_TRUE(SetManagerInSlot(kSceneSlot, scene));
    // On the heap, so that the test can destroy it while the scene still holds the last frame's
    // renderers. The final argument, 1, is the lightmap index checked in the visit.
    auto renderer = std::make_unique<TerrainRenderer>(terrain->GetInstanceID(), Vector3f::zero, 1);
    const auto frame = [&](float baseMapDistance)
    {
        renderer->RenderStep1(TerrainRenderer::View{{64, 40, 64}, 60.0f, 0.3f, 480.0f}, 0, 2.0f,
                              baseMapDistance);
        renderer->RenderStep2();
        renderer->RenderStep3(nullptr, 0, false);
        HandedOut out;
        // The flag tells which nodes hold an IntermediateRenderer; the cast is valid for those
        // alone, so the others are left out.
        scene->VisitRenderers(
            [&](SceneNode& node, bool intermediate)
            {
                if (!intermediate)
                    return;
                auto* handed = static_cast<IntermediateRenderer*>(node.renderer);
                EXPECT_EQ(handed->GetLightmapIndex(), 1);
                out.renderers.push_back(handed);
                out.materials.push_back(handed->GetMaterial(0));
            },
            nullptr);
        return out;
    };

    const HandedOut near = frame(1000.0f);
    // Emptied between frames, or the next visit would also collect the renderers of this one.
    scene->ClearIntermediateRenderers();
    const HandedOut again = frame(1000.0f);
    scene->ClearIntermediateRenderers();
    // Compares addresses: a still frame has to reuse the same objects in the same order, not make
    // equal ones.
    EXPECT_EQ(again.renderers, near.renderers);
    EXPECT_EQ(again.materials, near.materials);
    // Two splat passes a patch, then one base map material.
    ASSERT_EQ(near.renderers.size() % 2, 0u);
    // The two passes of a patch are handed out next to each other, so entries 0 and 1 are its
    // first and add pass.
    EXPECT_NE(near.materials[0], near.materials[1]);
    const HandedOut far = frame(0.0f);
    ASSERT_EQ(far.renderers.size(), near.renderers.size() / 2);
    // Renderers are reused from the front and are not tied to a patch. If four patches took eight
    // near ones, the far frame takes the first four, which had served two patches, and so each
    // must be set up again.
    EXPECT_TRUE(std::equal(far.renderers.begin(), far.renderers.end(), near.renderers.begin()));
    for (Material* material : far.materials)
    {
        EXPECT_EQ(material, far.materials[0]);
        EXPECT_NE(material, near.materials[0]);
        EXPECT_NE(material, near.materials[1]);
    }
    // Gone before the scene lets the frame's renderers go.
    renderer.reset();
    scene->ClearIntermediateRenderers();
}
