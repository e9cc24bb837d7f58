// The detail grid of a terrain: densities written and read through sample
// rectangles, the grid's resolution, the prototypes' templates and atlas
// (also packed ahead on a loading thread), and the patch meshes.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Terrain/TerrainTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace
{
class DetailTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, TerrainData, Texture2D, Mesh, MeshFilter, MeshRenderer,
                         Material, Shader, TerrainListener>();
    }

    // 33 samples over 64 x 10 x 64 units, rising along x; details of
    // resolution 32 in patches of 8 samples, one texture prototype per mode.
    DetailTest() : terrain(*objects.Adopt(MakeTerrain(33, Vector3f(64, 10, 64), Slope)))
    {
        details().SetDetailResolution(32, 8);
        std::vector<DetailPrototype> prototypes(3);
        for (int mode = 0; mode < 3; ++mode)
            prototypes[mode].renderMode = mode;
        details().SetDetailPrototypes(prototypes);
    }

    static float Slope(int x, int) { return float(x) / 64.0f; }
    DetailDatabase& details() { return terrain.GetDetailDatabase(); }

    std::vector<int> Grid(int layer)
    {
        const int side = details().GetResolution();
        std::vector<int> grid(std::size_t(side * side), -1);
        details().GetLayer(0, 0, side, side, layer, grid.data());
        return grid;
    }

    void Fill(int layer, int value)
    {
        const int side = details().GetResolution();
        std::vector<int> map(std::size_t(side * side), value);
        details().SetLayers(0, 0, side, side, layer, map.data());
    }

    Mesh* PatchMesh(int x, int y, int mode, float density)
    {
        Mesh* mesh = details().CreatePatchMesh(x, y, terrain.GetHeightmap().GetSize(), 255, mode, density);
        return mesh != nullptr ? objects.Adopt(mesh) : nullptr;
    }

    // An object drawing the mesh with one material, as a mesh prototype is.
    GameObject& MeshObject(Mesh& mesh)
    {
        GameObject& object = *objects.Adopt(
            CreateGameObjectWithComponents("Prototype", {"Transform", "MeshFilter", "MeshRenderer"}));
        object.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
        auto* renderer = object.QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(objects.Make<Material>()), 0);
        return object;
    }

    Texture2D& MakeTexture(int side, ColorRGBA32 colour)
    {
        Texture2D& texture = *objects.Adopt(CreateTextureObject<Texture2D>(4));
        texture.InitTexture(side, side, kTexFormatARGB32, 0, 1);
        for (int i = 0; i < side * side; ++i)
            std::memcpy(texture.GetRawImageData() + 4 * i, &colour, 4);
        return texture;
    }

    TestObjects objects;
    TerrainData& terrain;
};

// FNV-1a over the bytes of a mesh's channels and indices.
std::uint32_t Checksum(const Mesh& mesh)
{
    std::uint32_t hash = 2166136261u;
    const auto add = [&](const void* data, std::size_t bytes)
    {
        for (std::size_t i = 0; i < bytes; ++i)
            hash = (hash ^ static_cast<const std::uint8_t*>(data)[i]) * 16777619u;
    };
    add(mesh.m_Vertices.data(), mesh.m_Vertices.size() * sizeof(Vector3f));
    add(mesh.m_Normals.data(), mesh.m_Normals.size() * sizeof(Vector3f));
    add(mesh.m_Colors.data(), mesh.m_Colors.size() * sizeof(ColorRGBA32));
    add(mesh.m_UV.data(), mesh.m_UV.size() * sizeof(Vector2f));
    add(mesh.m_UV1.data(), mesh.m_UV1.size() * sizeof(Vector2f));
    add(mesh.m_Tangents.data(), mesh.m_Tangents.size() * sizeof(Vector4f));
    add(mesh.m_IndexBuffer.data(), mesh.m_IndexBuffer.size());
    return hash;
}
} // namespace

TEST_F(DetailTest, ResolutionsBecomePatchGrids)
{
    const struct
    {
        int resolution, perPatch, patches, samples;
    } cases[] = {{1024, 16, 64, 16}, {1024, 4, 256, 8}, {1000, 300, 3, 300}, {100, 2000, 0, 1000},
                 {100, 0, 12, 8},    {100, -5, 12, 8},  {-64, 8, 0, 8},      {1 << 30, 8, 1024, 8}};
    for (const auto& c : cases)
    {
        details().SetDetailResolution(c.resolution, c.perPatch);
        EXPECT_EQ(details().GetPatchCount(), c.patches) << c.resolution << " " << c.perPatch;
        EXPECT_EQ(details().GetPatchSamples(), c.samples) << c.resolution << " " << c.perPatch;
        EXPECT_EQ(details().GetPatches().size(), std::size_t(c.patches) * std::size_t(c.patches));
    }
    // A new grid drops every density, also at the same resolution.
    details().SetDetailResolution(32, 8);
    Fill(1, 3);
    details().SetDetailResolution(32, 8);
    EXPECT_TRUE(details().PatchIsEmpty(0, 0));
    EXPECT_EQ(details().GetDetailPrototypes().size(), 3u);

    details().SetDetailResolution(0, 16);
    LogCapture log;
    int value = 7;
    details().GetLayer(0, 0, 1, 1, 0, &value);
    details().SetLayers(0, 0, 1, 1, 0, &value);
    EXPECT_EQ(details().GetSupportedLayers(0, 0, 1, 1, nullptr), 0);
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_TRUE(log.Contains("Terrain has zero detail resolution"));
    EXPECT_EQ(value, 7);
    // The layer is tested before the resolution.
    log.Clear();
    details().SetLayers(0, 0, 1, 1, -1, &value);
    details().SetLayers(0, 0, 1, 1, 3, &value);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Detail index out of bounds in DetailDatabase.SetLayers"));

    // A patch stores layer numbers in a byte: layer 256 must not land on layer 0.
    details().SetDetailResolution(32, 8);
    details().SetDetailPrototypes(std::vector<DetailPrototype>(257));
    log.Clear();
    details().SetLayers(0, 0, 1, 1, 256, &value);
    EXPECT_TRUE(log.Contains("Detail layer 256 cannot be stored"));
    EXPECT_EQ(details().GetSupportedLayers(0, 0, 32, 32, nullptr), 0);
    details().SetLayers(0, 0, 1, 1, 255, &value);
    EXPECT_EQ(Grid(255)[0], 7);
}

TEST_F(DetailTest, RectanglesWriteTheirSamplesInsideTheGridOnly)
{
    const struct
    {
        int x, y, width, height;
    } rectangles[] = {{0, 0, 8, 8},  {3, 5, 7, 9},  {-3, -2, 6, 5}, {30, 29, 6, 6},
                      {8, 0, 8, 16}, {0, 7, 32, 1}, {-5, 0, 60, 2}, {16, 16, 0, 4},
                      {35, 0, 4, 4}, {0, 40, 3, 3}, {-9, -9, 4, 4}};
    for (const auto& r : rectangles)
    {
        details().SetDetailResolution(32, 8);
        std::vector<int> map(std::size_t(r.width * r.height));
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = int(i % 7) * 60 - 20; // -20 .. 340
        details().SetLayers(r.x, r.y, r.width, r.height, 2, map.data());
        const std::vector<int> grid = Grid(2);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                const int expected =
                    inside ? std::clamp(map[std::size_t((y - r.y) * r.width + x - r.x)], 0, 255) : 0;
                // Samples of patches without the layer keep the array's value.
                const int read = grid[std::size_t(y * 32 + x)];
                ASSERT_EQ(read == -1 ? 0 : read, expected) << r.x << "," << r.y << " at " << x << "," << y;
            }
        // Reading a rectangle back gives the written values in place.
        std::vector<int> back(map.size(), -1);
        details().GetLayer(r.x, r.y, r.width, r.height, 2, back.data());
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (r.x + x >= 0 && r.x + x < 32 && r.y + y >= 0 && r.y + y < 32 &&
                    back[std::size_t(y * r.width + x)] != -1)
                {
                    ASSERT_EQ(back[std::size_t(y * r.width + x)],
                              std::clamp(map[std::size_t(y * r.width + x)], 0, 255));
                }
    }
}

TEST_F(DetailTest, LayersComeAndGoWithTheirDensities)
{
    GameObject* user = CreateGameObjectWithComponents("User", {"Transform", "TerrainListener"});
    terrain.AddUser(user);
    std::vector<int>& heard = user->QueryComponent<TerrainListener>()->heard;
    const int block[4] = {1, 2, 3, 4};
    // The rectangle ends on the border of patch (1, 0): nothing reaches it.
    details().SetLayers(6, 0, 2, 2, 1, block);
    details().SetLayers(10, 10, 2, 2, 2, block);
    EXPECT_FALSE(details().PatchIsEmpty(0, 0));
    EXPECT_TRUE(details().PatchIsEmpty(1, 0));
    int layers[3] = {-1, -1, -1};
    EXPECT_EQ(details().GetSupportedLayers(0, 0, 32, 32, nullptr), 2);
    EXPECT_EQ(details().GetSupportedLayers(0, 0, 32, 32, layers), 2);
    EXPECT_EQ(layers[0], 1);
    EXPECT_EQ(layers[1], 2);
    EXPECT_EQ(details().GetSupportedLayers(16, 16, 16, 16, layers), 0);

    // The same values again: users hear of it, and no patch stays dirty.
    heard.clear();
    details().SetLayers(6, 0, 2, 2, 1, block);
    EXPECT_EQ(heard, std::vector<int>{16});
    EXPECT_FALSE(details().PatchIsDirty(0, 0));

    const int zeros[4] = {};
    details().SetLayers(6, 0, 2, 2, 1, zeros);
    EXPECT_TRUE(details().PatchIsEmpty(0, 0));
    EXPECT_EQ(details().GetSupportedLayers(0, 0, 32, 32, layers), 1);
    EXPECT_EQ(layers[0], 2);
    DestroyObjectLocked(user);
}

TEST_F(DetailTest, PatchMeshesFollowTheDensitiesAndTheDitherPattern)
{
    // Nothing for a mode without layers, or at density 0.
    Fill(2, 3);
    EXPECT_EQ(PatchMesh(1, 1, 1, 1.0f), nullptr);
    EXPECT_EQ(PatchMesh(1, 1, 2, 0.0f), nullptr);
    // Density 1: every sample places its byte's count.
    Mesh* full = PatchMesh(1, 1, 2, 1.0f);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetVertexCount(), 64u * 3 * 4);
    EXPECT_EQ(full->GetIndexCount(), 64u * 3 * 6);
    for (const Vector3f& v : full->m_Vertices)
    {
        ASSERT_GE(v.x, 15.0f);
        ASSERT_LE(v.x, 33.0f);
    }
    // The same data gives the same mesh, whatever came before.
    const std::uint32_t sum = Checksum(*full);
    PatchMesh(2, 1, 2, 1.0f);
    EXPECT_EQ(Checksum(*PatchMesh(1, 1, 2, 1.0f)), sum);

    // Byte 1 at density 0.5: one instance where the dither value is 33 or
    // more, half the cells.
    Fill(2, 0);
    Fill(0, 1);
    Mesh* half = PatchMesh(0, 0, 0, 0.5f);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetVertexCount(), 32u * 4);
    // The billboards stand at their feet with their corners in the tangents.
    EXPECT_EQ(half->m_Vertices[0], half->m_Vertices[1]);
    EXPECT_LT(half->m_Tangents[0].x, 0.0f);
    EXPECT_EQ(half->m_Tangents[0].y, 0.0f);
    EXPECT_GT(half->m_Tangents[2].y, 0.0f);
    EXPECT_GT(half->m_LocalAABB.m_Extent.y, 0.5f);
    EXPECT_EQ(Checksum(*half), Checksum(*PatchMesh(0, 0, 0, 0.5f)));
    EXPECT_EQ(sum, 1698107553u);
    EXPECT_EQ(Checksum(*half), 641572381u);
}

TEST_F(DetailTest, PatchMeshesStayWithinTheVertexBudget)
{
    details().SetDetailResolution(256, 128);
    Fill(1, 255);
    Mesh* mesh = PatchMesh(0, 0, 1, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 50000u);
    EXPECT_EQ(mesh->GetIndexCount(), 12500u * 6);
    // Below density 1 the fill stops at what the count sized.
    Mesh* lower = PatchMesh(1, 0, 1, 0.9f);
    ASSERT_NE(lower, nullptr);
    EXPECT_LE(lower->GetVertexCount(), 50000u);
}

TEST_F(DetailTest, MeshPrototypesRepeatTheirTemplateTintedAtEveryInstance)
{
    // Fans of several sizes, colours all different or all one: the copies of
    // colours, uvs and indices must keep every template element in place, and
    // the instance's own values must reach all its vertices.
    for (const int corners : {3, 5, 7, 24})
        for (const int mode : {DetailDatabase::kVertexLit, DetailDatabase::kWavingMeshes})
            for (const bool oneColour : {false, true})
            {
                std::vector<Vector3f> vertices;
                std::vector<Vector2f> uvs;
                std::vector<ColorRGBA32> colors;
                std::vector<UInt16> fan;
                for (int m = 0; m < corners; ++m)
                {
                    vertices.emplace_back(std::cos(float(m)), float(m % 2), std::sin(float(m)));
                    uvs.emplace_back(float(m) / float(corners), 0.5f);
                    const int c = oneColour ? 5 : m;
                    colors.emplace_back(UInt8(37 * c + 11), UInt8(255 - 9 * c), UInt8(101 * c),
                                        UInt8(200 + c));
                }
                for (int m = 1; m + 1 < corners; ++m)
                    fan.insert(fan.end(), {0, UInt16(m), UInt16(m + 1)});
                Mesh& mesh = *objects.Make<Mesh>();
                mesh.SetVertices(vertices.data(), vertices.size());
                mesh.SetUV(uvs.data(), uvs.size());
                mesh.SetColorsRGBA32(colors.data(), colors.size());
                mesh.SetIndicesUInt16(fan.data(), fan.size(), 0, false);
                GameObject& object = MeshObject(mesh);
                // Noise spread 0 gives every instance t = 0.46527308: from dry
                // black to healthy white, a tint of 119 in every channel.
                std::vector<DetailPrototype> prototypes(1);
                prototypes[0].prototype = &object;
                prototypes[0].usePrototypeMesh = 1;
                prototypes[0].renderMode = mode;
                prototypes[0].noiseSpread = 0.0f;
                prototypes[0].dryColor = ColorRGBAf(0, 0, 0, 0);
                prototypes[0].healthyColor = ColorRGBAf(1, 1, 1, 1);
                details().SetDetailPrototypes(prototypes);
                Fill(0, 2);
                const Mesh* patch = PatchMesh(1, 0, mode, 1.0f);
                ASSERT_NE(patch, nullptr) << corners;
                const DetailTemplate& geometry = details().GetTemplate(0);
                const std::size_t pv = geometry.vertices.size(), pi = geometry.triangles.size();
                ASSERT_EQ(patch->GetVertexCount(), 128 * pv) << corners;
                ASSERT_EQ(patch->GetIndexCount(), 128 * pi) << corners;
                for (std::size_t v = 0; v < patch->GetVertexCount(); ++v)
                {
                    const ColorRGBA32& from = geometry.colors[v % pv];
                    const ColorRGBA32 expected(UInt8(from.r * 119 / 255), UInt8(from.g * 119 / 255),
                                               UInt8(from.b * 119 / 255), UInt8(from.a * 119 / 255));
                    ASSERT_EQ(patch->m_Colors[v], expected)
                        << corners << " corners, mode " << mode << ", vertex " << v;
                    ASSERT_EQ(patch->m_UV[v], geometry.uvs[v % pv]) << corners << " corners, vertex " << v;
                    // The instance's place (u, v) in the patch, and in mode 2 the
                    // terrain's normal there.
                    const std::size_t first = v - v % pv;
                    const Vector2f& place = patch->m_UV1[first];
                    ASSERT_EQ(patch->m_UV1[v], place) << corners << " corners, vertex " << v;
                    ASSERT_GE(place.x, 0.25f);
                    ASSERT_LE(place.x, 0.5f);
                    ASSERT_LE(place.y, 0.25f);
                    if (mode == DetailDatabase::kWavingMeshes)
                    {
                        ASSERT_EQ(patch->m_Normals[v],
                                  terrain.GetHeightmap().GetInterpolatedNormal(place.x, place.y))
                            << corners << " corners, vertex " << v;
                    }
                }
                for (std::size_t e = 0; e < patch->GetIndexCount(); ++e)
                    ASSERT_EQ(patch->GetIndex(e), e / pi * pv + geometry.triangles[e % pi])
                        << corners << " corners, index " << e;
                // Each instance is the template turned about y and scaled by
                // 1 + t, every vertex in its place; the bounds are the box that
                // takes the vertices in order.
                const float scale = 1.46527308f;
                MinMaxBox box;
                for (std::size_t v = 0; v < patch->GetVertexCount(); ++v)
                {
                    const Vector3f moved = patch->m_Vertices[v] - patch->m_Vertices[v - v % pv];
                    const Vector3f from = geometry.vertices[v % pv] - geometry.vertices[0];
                    ASSERT_NEAR(moved.y, scale * from.y, 1e-4f) << corners << " corners, vertex " << v;
                    ASSERT_NEAR(std::hypot(moved.x, moved.z), scale * std::hypot(from.x, from.z), 1e-4f)
                        << corners << " corners, vertex " << v;
                    box.Encapsulate(patch->m_Vertices[v]);
                }
                const AABB bounds(box);
                EXPECT_EQ(std::memcmp(&patch->m_LocalAABB, &bounds, sizeof bounds), 0) << corners;
            }
}

TEST_F(DetailTest, RepeatedTemplatePositionsMoveAsDistinctOnesDo)
{
    // Eight corners, some at -0, each used three times, against the same
    // corners followed by points inside them: the first template moves its
    // corners once and copies them, the second moves every vertex. Their
    // instances are placed, turned and scaled alike, so the corners land on
    // the same bits, and the bounds are the box of the vertices in order.
    std::vector<Vector3f> corners;
    for (int c = 0; c < 8; ++c)
        corners.emplace_back(c & 1 ? 0.5f : -0.0f, c & 2 ? 1.0f : 0.0f, c & 4 ? 0.4f : -0.4f);
    const auto prototypeOf = [&](bool repeated)
    {
        std::vector<Vector3f> vertices;
        std::vector<Vector2f> uvs;
        std::vector<UInt16> fan;
        for (int m = 0; m < 24; ++m)
        {
            vertices.push_back(repeated || m < 8 ? corners[m % 8]
                                                 : Vector3f(0.1f + 0.01f * m, 0.5f, 0.01f * m - 0.1f));
            uvs.emplace_back(float(m) / 24.0f, 0.5f);
        }
        for (int m = 1; m + 1 < 24; ++m)
            fan.insert(fan.end(), {0, UInt16(m), UInt16(m + 1)});
        Mesh& mesh = *objects.Make<Mesh>();
        mesh.SetVertices(vertices.data(), vertices.size());
        mesh.SetUV(uvs.data(), uvs.size());
        mesh.SetIndicesUInt16(fan.data(), fan.size(), 0, false);
        std::vector<DetailPrototype> prototypes(1);
        prototypes[0].prototype = &MeshObject(mesh);
        prototypes[0].usePrototypeMesh = 1;
        return prototypes;
    };
    for (const int mode : {DetailDatabase::kVertexLit, DetailDatabase::kWavingMeshes})
    {
        const Mesh* patches[2];
        for (const bool repeated : {true, false})
        {
            std::vector<DetailPrototype> prototypes = prototypeOf(repeated);
            prototypes[0].renderMode = mode;
            details().SetDetailPrototypes(prototypes);
            EXPECT_EQ(details().GetTemplate(0).distinctVertices.size(), repeated ? 8u : 0u);
            Fill(0, 3);
            patches[repeated ? 0 : 1] = PatchMesh(1, 0, mode, 1.0f);
            ASSERT_NE(patches[repeated ? 0 : 1], nullptr);
        }
        const Mesh& copied = *patches[0];
        const Mesh& moved = *patches[1];
        ASSERT_EQ(copied.GetVertexCount(), moved.GetVertexCount()) << mode;
        MinMaxBox box;
        for (std::size_t v = 0; v < copied.GetVertexCount(); ++v)
        {
            const Vector3f& twin = moved.m_Vertices[v - v % 24 + v % 8];
            ASSERT_EQ(std::memcmp(&copied.m_Vertices[v], &twin, sizeof twin), 0) << mode << ", vertex " << v;
            box.Encapsulate(copied.m_Vertices[v]);
        }
        const AABB bounds(box);
        EXPECT_EQ(std::memcmp(&copied.m_LocalAABB, &bounds, sizeof bounds), 0) << mode;
    }
}

TEST_F(DetailTest, PrototypesShareOneAtlas)
{
    // Without prototypes the refresh still makes the small atlas.
    details().SetDetailPrototypes({});
    ASSERT_NE(details().GetAtlasTexture(), nullptr);
    EXPECT_EQ(details().GetAtlasTexture()->GetDataWidth(), 2);

    Texture2D& red = MakeTexture(8, {255, 0, 0, 255});
    Texture2D& blue = MakeTexture(16, {0, 0, 255, 255});
    std::vector<DetailPrototype> prototypes(4);
    prototypes[0].prototypeTexture = &red;
    prototypes[1].prototypeTexture = &blue;
    prototypes[2].prototypeTexture = &red;
    prototypes[3].usePrototypeMesh = 1;
    LogCapture log;
    details().SetDetailPrototypes(prototypes);
    EXPECT_FALSE(details().ArePrototypesChanged());
    EXPECT_EQ(details().GetTemplate(0).uvs, details().GetTemplate(2).uvs);
    EXPECT_NE(details().GetTemplate(0).uvs, details().GetTemplate(1).uvs);
    EXPECT_EQ(details().GetTemplate(0).vertices.size(), 4u);
    // A mesh prototype without its game object draws nothing.
    EXPECT_TRUE(details().GetTemplate(3).vertices.empty());
    EXPECT_TRUE(log.Contains("Missing prototype"));
    EXPECT_GT(details().GetTemplate(1).uvs[2].x, details().GetTemplate(1).uvs[0].x);

    // Packed ahead on a loading thread, the atlas is hidden from its making
    // on but only made known and uploaded by the first refresh, whose uvs
    // follow the packed places.
    TerrainData& loaded = *objects.Adopt(MakeTerrain(33, Vector3f(64, 10, 64)));
    DetailDatabase& ahead = loaded.GetDetailDatabase();
    ahead.SetPreloadTextureAtlasData({PPtr<Texture2D>(&red), PPtr<Texture2D>(&blue)});
    std::thread([&] { ahead.PackPreloadedAtlas(); }).join();
    ASSERT_NE(ahead.GetAtlasTexture(), nullptr);
    EXPECT_EQ(ahead.GetAtlasTexture()->GetHideFlags(), Object::kHideAndDontSave);
    EXPECT_EQ(ahead.GetAtlasTexture()->GetInstanceID(), 0);
    std::vector<DetailPrototype> two(prototypes.begin(), prototypes.begin() + 2);
    ahead.SetDetailPrototypes(two);
    EXPECT_EQ(ahead.GetAtlasTexture()->GetHideFlags(), Object::kHideAndDontSave);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(ahead.GetAtlasTexture()->GetInstanceID()), ahead.GetAtlasTexture());
    EXPECT_EQ(ahead.GetTemplate(0).uvs, details().GetTemplate(0).uvs);
    EXPECT_EQ(ahead.GetTemplate(1).uvs, details().GetTemplate(1).uvs);
}

TEST_F(DetailTest, MeshPatchesKeepTheirBytes)
{
    // A template with normals of its own, on the slope, with noise: the
    // checksums of both mesh modes, bounds included, stay as they were.
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uvs;
    std::vector<UInt16> triangles;
    for (int m = 0; m < 10; ++m)
    {
        const float a = float(m) * 0.7f;
        vertices.emplace_back(std::cos(a) * 0.4f, float(m % 3) * 0.5f - 0.25f, std::sin(a) * 0.3f);
        normals.push_back(Normalize(Vector3f(std::cos(a), 0.5f, std::sin(a))));
        uvs.emplace_back(float(m) / 10.0f, float(m % 2));
    }
    for (int m = 1; m + 1 < 10; ++m)
        triangles.insert(triangles.end(), {0, UInt16(m), UInt16(m + 1)});
    Mesh& mesh = *objects.Make<Mesh>();
    mesh.SetVertices(vertices.data(), vertices.size());
    mesh.SetNormals(normals.data(), normals.size());
    mesh.SetUV(uvs.data(), uvs.size());
    mesh.SetIndicesUInt16(triangles.data(), triangles.size(), 0, false);
    GameObject& object = MeshObject(mesh);
    const struct
    {
        int mode;
        std::uint32_t mesh, bounds;
    } cases[] = {{DetailDatabase::kVertexLit, 1652767836u, 3837385018u},
                 {DetailDatabase::kWavingMeshes, 2357272769u, 3837385018u}};
    for (const auto& c : cases)
    {
        std::vector<DetailPrototype> prototypes(1);
        prototypes[0].prototype = &object;
        prototypes[0].usePrototypeMesh = 1;
        prototypes[0].renderMode = c.mode;
        prototypes[0].noiseSpread = 0.3f;
        details().SetDetailPrototypes(prototypes);
        Fill(0, 6);
        const Mesh* patch = PatchMesh(1, 2, c.mode, 0.8f);
        ASSERT_NE(patch, nullptr);
        std::uint32_t bounds = 2166136261u;
        for (std::size_t i = 0; i < sizeof patch->m_LocalAABB; ++i)
            bounds = (bounds ^ reinterpret_cast<const std::uint8_t*>(&patch->m_LocalAABB)[i]) * 16777619u;
        EXPECT_EQ(Checksum(*patch), c.mesh) << c.mode;
        EXPECT_EQ(bounds, c.bounds) << c.mode;
    }
}
