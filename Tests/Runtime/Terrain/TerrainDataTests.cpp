// The terrain asset: its height map's grid, queries and levels of detail,
// its users, its stored form in every transfer kind, and the repair of
// stored data that disagrees with itself.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Terrain/TerrainTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tools/GameBuilder/StoredDataRewriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace serializetest;

namespace
{
// Pins down how a terrain asset stores, answers, announces and repairs its data. Most tests build
// an asset through the fixture, change it through its height map or tree database, and compare
// samples, query results or the flags heard by a listening user with values worked out by hand.
// The storage tests write an asset to bytes, read these back in either byte order or against an
// altered type tree, and compare the bytes written again. The repair tests read or make
// inconsistent data first and then run the after-load calls, which do the repairs and log them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Assets belong to objects and listening users to the users list. The destructor's body destroys
// the users first, while the adopted assets still exist.
class TerrainTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartTerrainModel(); }

    // The asset stays owned by the fixture, so references into it, such as its height map, hold
    // until the test ends. Without a height function the samples are 0.
    TerrainData& Terrain(int resolution, const Vector3f& size,
                         const std::function<float(int, int)>& height = nullptr)
    {
        return *objects.Adopt(MakeTerrain(resolution, size, height));
    }
    GameObject& User(TerrainData& terrain)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("User", {"Transform", "TerrainListener"});
        users.push_back(gameObject);
        terrain.AddUser(gameObject);
        return *gameObject;
    }
    // Returns the listener's live list, not a copy: later changes append to it, and it must not be
    // read once the user is destroyed.
    static std::vector<int>& Heard(GameObject& user) { return user.QueryComponent<TerrainListener>()->heard; }

    ~TerrainTest() override
    {
        for (GameObject* user : users)
            DestroyObjectLocked(user);
    }

    TestObjects objects;
    std::vector<GameObject*> users;
};

// 129 x 129 samples, two world units apart, rising one unit per sample along x.
float Ramp(int x, int)
{
    // A column adds 100 stored steps, and with the height of 327.66 a step is 0.01 units, which
    // gives the one unit. Column 128 reaches 12800 of 32766, so nothing is clamped.
    return float(x) * 100.0f / 32766.0f;
}
const Vector3f kRampSize(256.0f, 327.66f, 256.0f);
} // namespace

TEST_F(TerrainTest, ResolutionsRoundToPatchGrids)
{
    // The sides are powers of two plus 1, held between 33 and 4097. The switch is not at the
    // halfway point: 288 still goes down to 257, while 289 goes up to 513, though halfway would be
    // 385.
    const std::pair<int, int> rounding[] = {{-4, 33},   {0, 33},    {1, 33},      {33, 33},       {50, 33},
                                            {51, 65},   {65, 65},   {257, 257},   {272, 257},     {288, 257},
                                            {289, 513}, {500, 513}, {1025, 1025}, {1 << 30, 4097}};
    for (const auto& [requested, side] : rounding)
        EXPECT_EQ(Heightmap::GetAdjustedSize(requested), side) << requested;

    TerrainData& terrain = Terrain(0, Vector3f(32, 10, 32));
    const Heightmap& heightmap = terrain.GetHeightmap();
    EXPECT_EQ(heightmap.GetWidth(), 33);
    EXPECT_EQ(heightmap.GetLevels(), 1);
    // A side of 33 has 2 by 2 patches at level 0 and one above them, 4 + 1 = 5. Five levels above
    // the first give 1024 + 256 + 64 + 16 + 4 + 1 = 1365.
    EXPECT_EQ(heightmap.GetPatchCount(), 5);
    EXPECT_EQ(Heightmap::PatchCountForLevels(5), 1365);
    EXPECT_EQ(heightmap.GetSize(), Vector3f(32, 10, 32));
}

TEST_F(TerrainTest, HeightsConvertToSamplesAndBack)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 32));
    Heightmap& heightmap = terrain.GetHeightmap();
    // 1.5 and -0.2 are clamped to the ends of the range, and a value that is not a number is
    // stored as 0. The middle one is 0.5 * 32766 = 16383.
    const float written[] = {1.0f, 1.5f, -0.2f, 0.5f, kNaN};
    const SInt16 stored[] = {32766, 32766, 0, 16383, 0};
    ASSERT_TRUE(heightmap.SetHeights(3, 4, 5, 1, written, false));
    float read[5];
    ASSERT_TRUE(heightmap.GetHeights(3, 4, 5, 1, read));
    for (int i = 0; i < 5; ++i)
    {
        // Samples lie column by column: z runs fastest, and the index is x * side + z. Code that
        // swaps the two would read another place without failing.
        EXPECT_EQ(heightmap.GetSamples()[(3 + i) * 33 + 4], stored[i]) << i;
        // Compared exactly, so reading has to multiply by the reciprocal as here.
        EXPECT_EQ(read[i], float(stored[i]) * (1.0f / 32766.0f)) << i;
    }
    EXPECT_EQ(read[3], 16383.0f / 32766.0f);
}

TEST_F(TerrainTest, BlocksOutsideTheGridAreRefusedWithoutWriting)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 32));
    Heightmap& heightmap = terrain.GetHeightmap();
    const std::vector<float> ones(40 * 40, 1.0f);
    std::vector<float> read(40 * 40);
    // The third block ends at 32 + 2 = 34 and the last at 5 + 29 = 34, one past the side of 33. A
    // negative width is refused as well.
    const int blocks[][4] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {32, 0, 2, 1},
                             {0, 0, 34, 1}, {0, 0, -1, 1}, {5, 5, 1, 29}};
    for (const auto& b : blocks)
    {
        EXPECT_FALSE(heightmap.SetHeights(b[0], b[1], b[2], b[3], ones.data(), false)) << b[0] << "," << b[1];
        EXPECT_FALSE(heightmap.GetHeights(b[0], b[1], b[2], b[3], read.data())) << b[0] << "," << b[1];
    }
    // A refused block must leave no partial write, not even of the part that lies inside the grid.
    for (SInt16 sample : heightmap.GetSamples())
        ASSERT_EQ(sample, 0);
    // The last sample alone and the whole grid are the largest extents that still fit.
    EXPECT_TRUE(heightmap.SetHeights(32, 32, 1, 1, ones.data(), false));
    EXPECT_TRUE(heightmap.GetHeights(0, 0, 33, 33, read.data()));
}

TEST_F(TerrainTest, QueriesOfARampEqualTheirTable)
{
    const Heightmap& heightmap = Terrain(129, kRampSize, Ramp).GetHeightmap();
    // x and z of the scale are the spacing between samples, 256 / 128 = 2, while y is the full
    // height of the map.
    ASSERT_EQ(heightmap.GetScale(), Vector3f(2, 327.66f, 2));
    struct Sample
    {
        int x, z;
        float height;
    };
    // Sample coordinates outside the grid are clamped to the nearest edge: -5 reads column 0, and
    // 500 reads column 128.
    for (const Sample& s :
         {Sample{10, 3, 10}, Sample{-5, 200, 0}, Sample{500, 0, 128}, Sample{128, 128, 128}})
        EXPECT_FLOAT_EQ(heightmap.GetHeight(s.x, s.z), s.height) << s.x << "," << s.z;

    // Inside, the Sobel gradient is 8 per sample over 2 units: (-4, 5, 0).
    const float inside = std::acos(5.0f / std::sqrt(41.0f)) * 180.0f / 3.1415927f;
    // At the first column the clamped neighbour halves it: (-2, 5, 0).
    const float border = std::acos(5.0f / std::sqrt(29.0f)) * 180.0f / 3.1415927f;
    struct Query
    {
        float u, v, height, normalX, steepness;
    };
    // The second query lies a quarter of the way between columns 10 and 11 and so gives 10.25. The
    // normal is the gradient vector made unit length, so -4 is divided by sqrt(16 + 25). The
    // steepness is the angle between the normal and straight up, in degrees.
    const Query queries[] = {
        {0.5f, 0.5f, 64.0f, -4.0f / std::sqrt(41.0f), inside},
        {10.25f / 128.0f, 0.3f, 10.25f, -4.0f / std::sqrt(41.0f), inside},
        {1.0f, 1.0f, 128.0f, -2.0f / std::sqrt(29.0f), border},
        {0.0f, 0.0f, 0.0f, -2.0f / std::sqrt(29.0f), border},
    };
    for (const Query& q : queries)
    {
        EXPECT_NEAR(heightmap.GetInterpolatedHeight(q.u, q.v), q.height, 1e-4f) << q.u;
        const Vector3f normal = heightmap.GetInterpolatedNormal(q.u, q.v);
        EXPECT_NEAR(normal.x, q.normalX, 1e-5f) << q.u;
        EXPECT_NEAR(normal.z, 0.0f, 1e-6f) << q.u;
        EXPECT_NEAR(heightmap.GetSteepness(q.u, q.v), q.steepness, 1e-3f) << q.u;
    }
    // On flat ground the angle has to be exactly 0, with no rounding left over from the arc
    // cosine.
    EXPECT_EQ(Terrain(33, Vector3f(32, 10, 32)).GetHeightmap().GetSteepness(0.4f, 0.7f), 0.0f);
}

TEST_F(TerrainTest, InterpolationSplitsEachQuadFromItsFirstToItsLastCorner)
{
    // Only the corner (x + 1, z) of the quad at (16, 16) is raised.
    const Heightmap& heightmap =
        Terrain(33, Vector3f(32, 32766, 32), [](int x, int z) { return x == 17 && z == 16 ? 1.0f : 0.0f; })
            .GetHeightmap();
    // Turns sample positions into the 0 to 1 range of the queries; 33 samples span 32 quads.
    const auto at = [&](float x, float z) { return heightmap.GetInterpolatedHeight(x / 32.0f, z / 32.0f); };
    // Below the diagonal (tx > tz) the raised corner counts; above it, not.
    EXPECT_FLOAT_EQ(at(16.75f, 16.25f), 32766.0f * 0.5f);
    EXPECT_FLOAT_EQ(at(16.25f, 16.75f), 0.0f);
    EXPECT_FLOAT_EQ(at(16.5f, 16.5f), 0.0f);
}

TEST_F(TerrainTest, ACellCacheWalkedAnyWayGivesTheHeightsAndNormalsOfAFreshLookUp)
{
    const Heightmap& heightmap =
        Terrain(9, Vector3f(8, 4, 8), [](int x, int z) { return float((x * 7 + z * 3) % 5) / 4.0f; })
            .GetHeightmap();
    // Along x cell by cell to the clamped edge, twice into one cell, back
    // a cell, and on to the next row; points on either side of a cell's
    // diagonal and on it.
    const float steps[][2] = {{0.05f, 0.3f},  {0.2f, 0.3f},  {0.3f, 0.35f}, {0.45f, 0.3f}, {0.6f, 0.3f},
                              {0.7f, 0.3f},   {0.8f, 0.3f},  {0.95f, 0.3f}, {0.99f, 0.3f}, {0.8f, 0.3f},
                              {0.95f, 0.45f}, {0.05f, 0.9f}, {0.2f, 0.95f}, {0.1f, 0.95f}, {0.3f, 0.95f},
                              {0.3f, 0.3f},   {0.33f, 0.3f}, {0.3f, 0.33f}};
    // One cache serves the whole walk, so what a step leaves behind is there for the next; a cell
    // kept too long shows up as a difference from the fresh look-up. Heights and normals take
    // turns on it, so neither may spoil the other's state.
    HeightmapCellCache cache(heightmap);
    for (const auto& [u, v] : steps)
    {
        const float cachedHeight = cache.GetInterpolatedHeight(u, v);
        const float freshHeight = heightmap.GetInterpolatedHeight(u, v);
        // Comparing bytes is stricter than ==: 0 and -0 count as different, so the cached path
        // must give the same bits.
        EXPECT_EQ(std::memcmp(&cachedHeight, &freshHeight, sizeof cachedHeight), 0) << u << ", " << v;
        const Vector3f cached = cache.GetInterpolatedNormal(u, v);
        const Vector3f fresh = heightmap.GetInterpolatedNormal(u, v);
        EXPECT_EQ(std::memcmp(&cached, &fresh, sizeof cached), 0) << u << ", " << v;
    }
}

TEST_F(TerrainTest, PatchErrorsMeasureWhatCoarserLevelsMiss)
{
    Heightmap& flat = Terrain(129, kRampSize).GetHeightmap();
    // Level 0 counts as a level of its own, so the loop includes GetLevels(); level 3 is the
    // single patch over the whole map.
    for (int level = 0; level <= flat.GetLevels(); ++level)
        EXPECT_EQ(flat.GetPrecomputedError(0, 0, level), 0.0f) << level;

    // One sample at odd coordinates inside level-1 patch (1, 0): samples 32..64.
    Heightmap& bump =
        Terrain(129, kRampSize, [](int x, int z) { return x == 41 && z == 7 ? 0.5f : 0.0f; }).GetHeightmap();
    // The bump's height in world units: the stored sample 16383 times 0.01 units a step, about
    // 163.83.
    const float world = 16383.0f * 327.66f / 32766.0f;
    EXPECT_EQ(bump.GetPrecomputedError(2, 0, 0), 0.0f);
    // Level 1 uses every second sample and so skips (41, 7), missing the bump's full height. Level
    // 0 uses every sample and misses nothing.
    EXPECT_FLOAT_EQ(bump.GetPrecomputedError(1, 0, 1), world);
    EXPECT_EQ(bump.GetPrecomputedError(0, 0, 1), 0.0f);
    const AABB bounds = bump.GetPatchBounds(2, 0, 0);
    // Level-0 patch 2 covers samples 32 to 48. At 2 units apart that is x from 64 to 96, so the
    // centre is 80 and the extent 16; y runs from 0 to the bump's top.
    EXPECT_EQ(bounds.m_Center, Vector3f(80, world / 2, 16));
    EXPECT_EQ(bounds.m_Extent, Vector3f(16, world / 2, 16));
}

TEST_F(TerrainTest, DelayedHeightsLeaveTheTouchedPatchesPendingUntilComputed)
{
    struct Case
    {
        int x0, z0, w, h;
        std::vector<int> pending;
    };
    // Patch indices run level by level: 64 patches at level 0, then 16 from 64, 4 from 80 and one
    // at 84. Samples 40 and 41 lie in patch (2, 2), index 2 * 8 + 2 = 18, whose level-1 parent is
    // 64 + 4 + 1 = 69. The second block contains column 32, the border shared by patches 1 and 2,
    // so both are pending, as are 64 and 65 above them.
    const Case cases[] = {{40, 40, 2, 2, {18, 69, 80, 84}}, {31, 0, 2, 1, {1, 2, 64, 65, 80, 84}}};
    for (const Case& c : cases)
    {
        TerrainData& terrain = Terrain(129, kRampSize, Ramp);
        Heightmap& heightmap = terrain.GetHeightmap();
        GameObject& user = User(terrain);
        const std::vector<float> block(std::size_t(c.w) * c.h, 1.0f);
        const AABB rootBefore = heightmap.GetPatchBounds(0, 0, 3);
        ASSERT_TRUE(heightmap.SetHeights(c.x0, c.z0, c.w, c.h, block.data(), true));
        EXPECT_EQ(Heard(user), std::vector<int>{kHeightsChangedLodPending});
        std::vector<int> pending;
        for (int level = 0; level <= 3; ++level)
            for (int z = 0; z < (8 >> level); ++z)
                for (int x = 0; x < (8 >> level); ++x)
                    if (std::isinf(heightmap.GetPrecomputedError(x, z, level)))
                        pending.push_back(heightmap.GetPatchIndex(x, z, level));
        EXPECT_EQ(pending, c.pending);
        // The bounds stay as they were until the delayed computation runs, even though the samples
        // have already changed.
        EXPECT_EQ(heightmap.GetPatchBounds(0, 0, 3).m_Extent, rootBefore.m_Extent);

        // The leftover 99 shows that the call replaces the list's contents instead of appending to
        // them.
        std::vector<int> recomputed = {99};
        heightmap.ComputeDelayedLod(recomputed);
        EXPECT_EQ(recomputed, c.pending);
        // Computing the delayed errors sends the users no message; a caller learns what changed
        // from the returned list.
        EXPECT_EQ(Heard(user), std::vector<int>{kHeightsChangedLodPending});
        EXPECT_GT(heightmap.GetPrecomputedError(0, 0, 3), 0.0f);
        EXPECT_FALSE(std::isinf(heightmap.GetPrecomputedError(0, 0, 3)));
        // The block reaches the full height of 327.66, above the ramp's top of 128, so the root's
        // box must grow.
        EXPECT_GT(heightmap.GetPatchBounds(0, 0, 3).m_Extent.y, rootBefore.m_Extent.y);
        heightmap.ComputeDelayedLod(recomputed);
        EXPECT_TRUE(recomputed.empty());
    }
}

TEST_F(TerrainTest, UsersHearEveryChangeAndDestructionFirst)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 32));
    // Updating an asset without users must simply do nothing.
    terrain.UpdateUsers(kHeightsChanged);
    GameObject& user = User(terrain);
    // Adding the same user again does not enter it twice, so a change is heard once.
    terrain.AddUser(&user);
    EXPECT_EQ(terrain.GetUsers().size(), 1u);
    for (int flags : {kHeightsChanged, kTreeInstancesChanged, kHeightsChangedLodPending, kPrototypesChanged,
                      kDetailDensitiesChanged})
        terrain.UpdateUsers(flags);
    EXPECT_EQ(Heard(user), (std::vector<int>{1, 2, 4, 8, 16}));
    const float height = 0.5f;
    terrain.GetHeightmap().SetHeights(1, 1, 1, 1, &height, false);
    terrain.GetHeightmap().SetSize(Vector3f(64, 10, 64));
    terrain.GetHeightmap().SetResolution(65);
    // The three height map calls each announce one kHeightsChanged.
    EXPECT_EQ(Heard(user), (std::vector<int>{1, 2, 4, 8, 16, 1, 1, 1}));

    EXPECT_FALSE(terrain.HasUser(nullptr));
    terrain.AddUser(nullptr);
    EXPECT_TRUE(terrain.HasUser(nullptr));
    terrain.RemoveUser(nullptr);
    terrain.RemoveUser(&user);
    EXPECT_FALSE(terrain.HasUser(&user));

    // A destroyed user is skipped and stays registered.
    GameObject& gone = User(terrain);
    // Taken before the destruction, because the object cannot be asked afterwards.
    const int goneID = gone.GetInstanceID();
    DestroyObjectLocked(&gone);
    // Taken off the list so that the fixture does not destroy the object again.
    users.pop_back();
    terrain.UpdateUsers(kHeightsChanged);
    EXPECT_EQ(terrain.GetUsers().count(goneID), 1u);

    // A receiver may drop users while the walk runs; those after it still hear.
    TerrainData& shared = Terrain(33, Vector3f(32, 10, 32));
    GameObject& first = User(shared);
    GameObject& second = User(shared);
    // This listener empties the asset's user list from inside its own message, so the walk must
    // not depend on the live list. Both users are still expected to hear the change.
    first.QueryComponent<TerrainListener>()->clearUsersOf = &shared;
    shared.UpdateUsers(kTreeInstancesChanged);
    EXPECT_TRUE(shared.GetUsers().empty());
    EXPECT_EQ(Heard(first), std::vector<int>{kTreeInstancesChanged});
    EXPECT_EQ(Heard(second), std::vector<int>{kTreeInstancesChanged});

    // Not adopted, since its destruction is what the test observes.
    TerrainData* doomed = MakeTerrain(33, Vector3f(32, 10, 32));
    GameObject& last = User(*doomed);
    DestroyObjectLocked(doomed);
    EXPECT_EQ(Heard(last), std::vector<int>{kTerrainRemoved});
}

namespace
{
// The stream of an asset with every list empty but the heights.
std::vector<UInt8> EmptyTerrainBytes(bool swapped, int side, int levels, const Vector3f& scale)
{
    // Spells out the stored fields in order, as an independent check on the writer. The samples
    // follow side and the patch arrays follow levels, so a caller can pass two that disagree to
    // get broken data.
    StreamBytes bytes(swapped);
    bytes.String("");
    bytes.S32(0).S32(0).S32(512).S32(512);
    bytes.S32(0).S32(0).S32(0).S32(16).S32(0);
    bytes.F32(0.7f).F32(0.6f).F32(0.5f).F32(0.0f).F32(0.5f).F32(0.5f).F32(0.5f);
    bytes.S32(0).S32(0).S32(0);
    const int samples = side * side;
    bytes.S32(samples);
    for (int i = 0; i < samples; ++i)
        bytes.Value(SInt16(0));
    // An odd number of two-byte samples ends off a four-byte boundary: 1089 samples take 2178
    // bytes and need 2 more before the next count.
    bytes.Align();
    const int patches = Heightmap::PatchCountForLevels(levels);
    bytes.S32(patches);
    for (int i = 0; i < patches; ++i)
        bytes.F32(0.0f);
    bytes.S32(2 * patches);
    for (int i = 0; i < 2 * patches; ++i)
        bytes.F32(0.0f);
    bytes.Reference(0);
    bytes.S32(side).S32(side).S32(levels).F32(scale.x).F32(scale.y).F32(scale.z);
    return bytes.Bytes();
}

// Two layers, one weight texture, a detail patch of three layers at eight
// samples a side, one detail kind, two trees and one tree kind, set by
// their stored names as the game builder sets them.
void Populate(TerrainData& terrain)
{
    // The packed colours are chosen so that their four bytes are 1 to 4 and 5 to 8, which makes a
    // changed byte order visible. The reference ids 11 to 16 differ, so that a test can tell which
    // field an id came from.
    const nlohmann::json fields = nlohmann::json::parse(R"({
      "m_Name": "Hills",
      "m_SplatDatabase": {
        "m_Splats": [{"texture": {"id": 11}, "tileSize": {"x": 4, "y": 5}, "tileOffset": {"x": 1, "y": 2}},
                     {"texture": {"id": 12}, "tileSize": {"x": 15, "y": 15}}],
        "m_AlphaTextures": [{"id": 13}]},
      "m_DetailDatabase": {
        "m_Patches": [{"bounds": {"m_Center": {"x": 1, "y": 2, "z": 3}, "m_Extent": {"x": 4, "y": 5, "z": 6}},
                       "layerIndices": [0, 0, 0], "numberOfObjects": []}],
        "m_DetailPrototypes": [{"prototype": {"id": 14}, "prototypeTexture": {"id": 15}, "minWidth": 1,
                                "maxWidth": 2, "renderMode": 0}],
        "m_PatchCount": 1, "m_PatchSamples": 8,
        "m_TreeInstances": [
          {"position": {"x": 0.25, "y": 0.5, "z": 0.75}, "widthScale": 2, "heightScale": 1,
           "color": {"rgba": 67305985}, "lightmapColor": {"rgba": 134678021}, "index": 0},
          {"position": {"x": 0.5, "y": 0.5, "z": 0.5}, "widthScale": 1, "heightScale": 1, "index": 0}],
        "m_TreePrototypes": [{"prefab": {"id": 16}, "bendFactor": 0.5}]}
    })");
    nlohmann::json densities = nlohmann::json::array();
    // Three layers of 8 * 8 counts make 192. Each count equals its own index, so a moved count
    // tells where it came from; the repair test relies on this.
    for (int i = 0; i < 192; ++i)
        densities.push_back(i);
    nlohmann::json all = fields;
    all["m_DetailDatabase"]["m_Patches"][0]["numberOfObjects"] = densities;
    // The asset is written out, the named fields are replaced in its bytes, and the result is read
    // back into the same asset, so existing heights are kept.
    const std::vector<UInt8> bytes =
        ApplyFieldValues(GenerateTypeTree(terrain), WriteObject(terrain), all,
                         [](const nlohmann::json& r) { return r.at("id").get<SInt32>(); });
    // A failing ASSERT leaves this helper but not the calling test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(terrain, bytes));
}

// Uses EXPECT because ASSERT cannot return from a function with a result. The object belongs to
// the passed objects.
template <class Reader> TerrainData& ReadBack(TestObjects& objects, const std::vector<UInt8>& bytes)
{
    TerrainData& read = *objects.Make<TerrainData>();
    EXPECT_TRUE(ReadObject<Reader>(read, bytes));
    return read;
}
} // namespace

TEST_F(TerrainTest, StoredFormOfASmallMapIsItsSamplesPaddingErrorsAndRanges)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 64));
    const std::vector<UInt8> written = WriteObject(terrain);
    // The spacing stored at the end is the size divided by 32 quads: 32 / 32 = 1 and 64 / 32 = 2.
    EXPECT_EQ(written, EmptyTerrainBytes(false, 33, 1, Vector3f(1, 10, 2)));
    // The height map's part: 1089 samples (2178 bytes) and 2 of padding, 5
    // errors and 10 range values, each list after its count.
    EXPECT_EQ(written.size(), 4u + 16 + 60 + (4 + 2178 + 2) + (4 + 5 * 4) + (4 + 10 * 4) + 8 + 24);

    TerrainData& swapped =
        ReadBack<StreamReadSwappedTransfer>(objects, EmptyTerrainBytes(true, 33, 1, Vector3f(1, 10, 2)));
    EXPECT_EQ(swapped.GetHeightmap().GetWidth(), 33);
    EXPECT_EQ(swapped.GetHeightmap().GetScale(), Vector3f(1, 10, 2));
    // Data read in the other byte order is written in the native one, so equal bytes show that
    // every stored value was swapped correctly.
    EXPECT_EQ(WriteObject(swapped), written);
}

TEST_F(TerrainTest, EveryRecordRoundTripsThroughTheStreamKinds)
{
    // The heights run from 0 at one corner to 64 / 64 = 1 at the opposite one, so the samples and
    // patch arrays differ from their defaults.
    TerrainData& terrain =
        Terrain(33, Vector3f(32, 10, 32), [](int x, int z) { return float(x + z) / 64.0f; });
    Populate(terrain);
    const std::vector<UInt8> written = WriteObject(terrain);
    TerrainData& native = ReadBack<StreamReadTransfer>(objects, written);
    EXPECT_EQ(WriteObject(native), written);
    EXPECT_EQ(native.GetDetailDatabase().GetPatches()[0].numberOfObjects.size(), 192u);
    EXPECT_EQ(native.GetTreeDatabase().GetInstances()[0].lightmapColor, ColorRGBA32(5, 6, 7, 8));
    EXPECT_EQ(native.GetTreeDatabase().GetInstances()[0].color, ColorRGBA32(1, 2, 3, 4));

    const TypeTree tree = GenerateTypeTree(terrain);
    std::vector<UInt8> other = ConvertStoredData(tree, written, true, true);
    // The converter reverses every word; the trees' packed colours keep
    // their bytes in stream order in files of either byte order.
    const std::size_t firstColor = 468;
    for (std::size_t color : {firstColor, firstColor + 4, firstColor + 32, firstColor + 36})
        std::reverse(other.begin() + color, other.begin() + color + 4);
    TerrainData& swapped = ReadBack<StreamReadSwappedTransfer>(objects, other);
    EXPECT_EQ(WriteObject(swapped), written);

    TerrainData& tolerant = *objects.Make<TerrainData>();
    ASSERT_TRUE(ReadObjectTolerantly(tolerant, tree, written));
    EXPECT_EQ(WriteObject(tolerant), written);
    TerrainData& tolerantSwapped = *objects.Make<TerrainData>();
    ASSERT_TRUE(ReadObjectTolerantly(tolerantSwapped, tree, other, kSwapEndianess));
    EXPECT_EQ(WriteObject(tolerantSwapped), written);
}

namespace
{
// Follows the first child that bears each name and returns null when a name is missing. The result
// points into the tree and can be lost when a list of children above it grows.
TypeTree* FindNode(TypeTree& node, const std::vector<std::string>& path, std::size_t depth = 0)
{
    if (depth == path.size())
        return &node;
    for (TypeTree& child : node.m_Children)
        if (child.m_Name == path[depth])
            return FindNode(child, path, depth + 1);
    return nullptr;
}
} // namespace

TEST_F(TerrainTest, TheTolerantReaderTakesOlderFieldTypes)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 32));
    Populate(terrain);
    TypeTree tree = GenerateTypeTree(terrain);
    std::vector<UInt8> bytes = WriteObject(terrain);
    // The first layer's tile size stored as a "Vector3f" (z 9), its texture
    // as a "PPtr<FileTexture>".
    TypeTree* element = FindNode(tree, {"m_SplatDatabase", "m_Splats", "Array", "data"});
    ASSERT_NE(element, nullptr);
    TypeTree* tileSize = FindNode(*element, {"tileSize"});
    tileSize->m_Type = "Vector3f";
    tileSize->m_ByteSize = 12;
    const TypeTree& x = tileSize->m_Children.front();
    // Copied before AddChild, because x refers into the list of children that the call extends.
    const TransferMetaFlags flags = x.m_MetaFlag;
    TypeTree& z = tileSize->AddChild();
    z.m_Name = "z";
    z.m_Type = "float";
    z.m_ByteSize = 4;
    z.m_MetaFlag = flags;
    // The record's size must match its fields: 24 bytes plus the added float make 28.
    element->m_ByteSize = 28;
    FindNode(*element, {"texture"})->m_Type = "PPtr<FileTexture>";
    const std::size_t nameBytes = 12; // "Hills": count and 5 characters, padded
    // The later layer goes first, so that its insertion does not shift the place worked out for
    // the earlier one.
    for (std::size_t layer : {1u, 0u})
    {
        // Skips the name, the layer count, and the layer's 8 bytes of reference and 8 of x and y:
        // 12 + 4 + 24 + 16 = 56 for layer 1, and 32 for layer 0.
        const std::size_t at = nameBytes + 4 + layer * 24 + 16;
        const float nine = 9.0f;
        bytes.insert(bytes.begin() + at, reinterpret_cast<const UInt8*>(&nine),
                     reinterpret_cast<const UInt8*>(&nine) + 4);
    }
    TerrainData& read = *objects.Make<TerrainData>();
    ASSERT_TRUE(ReadObjectTolerantly(read, tree, bytes));
    const std::vector<SplatPrototype>& splats = read.GetSplatDatabase().GetSplatPrototypes();
    ASSERT_EQ(splats.size(), 2u);
    // The stored z has no field to go to and is dropped. That tileOffset and the height map after
    // it are still right shows that exactly its 4 bytes were skipped.
    EXPECT_EQ(splats[0].tileSize, Vector2f(4, 5));
    EXPECT_EQ(splats[0].tileOffset, Vector2f(1, 2));
    EXPECT_EQ(splats[0].texture.GetInstanceID(), 11);
    EXPECT_EQ(splats[1].texture.GetInstanceID(), 12);
    EXPECT_EQ(read.GetHeightmap().GetWidth(), 33);
}

TEST_F(TerrainTest, RemappingVisitsEveryReferenceInOrderWithTheMemberFlag)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 32));
    Populate(terrain);
    struct Recorder : GenerateIDFunctor
    {
        SInt32 GenerateInstanceID(SInt32 id, TransferMetaFlags flags) override
        {
            visited.push_back(id);
            allFlagged &= (flags & 1) != 0;
            // Adding 100 makes a replaced id recognisable: 16 becomes 116.
            return id + 100;
        }
        std::vector<SInt32> visited;
        bool allFlagged = true;
    } recorder;
    IDRemapTransfer transfer(true);
    transfer.SetGenerateIDFunctor(&recorder);
    terrain.DoIDRemapTransfer(transfer);
    // The height map's empty material reference is visited too, last and with id 0, so it ends up
    // as 100.
    EXPECT_EQ(recorder.visited, (std::vector<SInt32>{11, 12, 13, 14, 15, 16, 0}));
    EXPECT_TRUE(recorder.allFlagged);
    EXPECT_EQ(terrain.GetTreeDatabase().GetTreePrototypes()[0].prefab.GetInstanceID(), 116);
    EXPECT_EQ(terrain.GetHeightmap().GetDefaultPhysicMaterial().GetInstanceID(), 100);
}

TEST_F(TerrainTest, StoredDataOutOfStepWithItselfIsRepairedWithOneError)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 32), [](int x, int) { return x == 5 ? 1.0f : 0.0f; });
    Populate(terrain);
    TerrainData& read = *objects.Make<TerrainData>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(read, WriteObject(terrain)));
    // Fewer samples than the grid, a patch count above the grid, a tree kind
    // out of range, a detail layer out of range.
    Heightmap& heightmap = read.GetHeightmap();
    // The const is cast away to damage the loaded data between reading and the after-load calls,
    // which have to find the mismatch. 100 samples remain of 1089.
    const_cast<Heightmap::Samples&>(heightmap.GetSamples()).resize(100);
    const_cast<DetailPatch&>(read.GetDetailDatabase().GetPatches()[0]).layerIndices[1] = 7;
    read.GetTreeDatabase().GetInstances()[0].index = 5;
    read.GetTreeDatabase().GetInstances()[1].position = Vector3f(kNaN, 2, -1);
    LogCapture log;
    read.OnAfterLoadThreaded();
    read.OnAfterLoad(3);
    // Besides the tree kinds' refresh, which finds their prefab missing.
    std::vector<LogCapture::Entry> errors = log.Entries();
    // Keeps errors alone, so that other messages do not disturb the count.
    std::erase_if(errors, [](const LogCapture::Entry& entry) { return (entry.mode & kLogModeError) == 0; });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(
        errors[0].message,
        "Terrain data 'Hills' was repaired: the height map holds the wrong number of samples; detail patches "
        "name layers that do not exist;");
    EXPECT_EQ(heightmap.GetSamples().size(), 33u * 33u);
    // Sample (5, 0) lies at 5 * 33 = 165, beyond the 100 that were left, so it reads 0 instead of
    // its original full height.
    EXPECT_EQ(heightmap.GetHeight(5, 0), 0.0f);
    const DetailPatch& patch = read.GetDetailDatabase().GetPatches()[0];
    EXPECT_EQ(patch.layerIndices, (std::vector<UInt8>{0, 0}));
    EXPECT_EQ(patch.numberOfObjects.size(), 128u);
    // Dropping the middle layer takes its 64 counts along, 192 - 64 = 128, and the third layer's
    // counts move up: the one now at 64 was at 128.
    EXPECT_EQ(patch.numberOfObjects[64], 128);
    EXPECT_EQ(read.GetTreeDatabase().GetInstances()[0].index, 0);
    // The tree's place is brought into range as well, NaN to 0, 2 to 1 and -1 to 0, but the report
    // above does not mention the trees.
    EXPECT_EQ(read.GetTreeDatabase().GetInstances()[1].position, Vector3f(0, 1, 0));

    // A grid whose side does not follow from its levels is dropped.
    TerrainData& wrong = *objects.Make<TerrainData>();
    // Three levels call for a side of 8 * 16 + 1 = 129, not 33. With no way to tell which number
    // is right, the height map ends up empty.
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(wrong, EmptyTerrainBytes(false, 33, 3, Vector3f(1, 1, 1))));
    wrong.OnAfterLoad(1);
    EXPECT_EQ(wrong.GetHeightmap().GetWidth(), 0);
    EXPECT_EQ(wrong.GetHeightmap().GetSamples().size(), 0u);
    EXPECT_EQ(wrong.GetHeightmap().GetKitHeightField(), nullptr);
    errors = log.Entries();
    std::erase_if(errors, [](const LogCapture::Entry& entry) { return (entry.mode & kLogModeError) == 0; });
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].message, "Terrain data '' was repaired: the height map's size does not match its "
                                 "levels; the height map holds the wrong number of samples; the patch "
                                 "arrays do not match the height map;");
}

TEST_F(TerrainTest, AStoredSampleSpacingOf0IsRepairedSoThatNormalsStayFinite)
{
    // The negative zero has to be caught too; it compares equal to 0 although its bits differ.
    for (const Vector3f& scale : {Vector3f(0, 10, 2), Vector3f(1, 10, -0.0f)})
    {
        SCOPED_TRACE(testing::Message() << scale.x << " " << scale.z);
        TerrainData& read = *objects.Make<TerrainData>();
        ASSERT_TRUE(ReadObject<StreamReadTransfer>(read, EmptyTerrainBytes(false, 33, 1, scale)));
        LogCapture log;
        read.OnAfterLoad(1);
        EXPECT_TRUE(log.Contains("Terrain data '' was repaired: the height map's sample spacing is 0;"));
        const Heightmap& heightmap = read.GetHeightmap();
        // Only a spacing of 0 is replaced, by 1; the other axis and the height keep their stored
        // values.
        EXPECT_EQ(heightmap.GetScale(), Vector3f(scale.x == 0 ? 1 : scale.x, 10, scale.z == 0 ? 1 : scale.z));
        EXPECT_EQ(heightmap.GetSampleNormal(4, 4), Vector3f(0, 1, 0));
        EXPECT_EQ(heightmap.GetInterpolatedNormal(0.3f, 0.6f), Vector3f(0, 1, 0));
    }
}

// A script's size that is not a number, or of no width or length, would give
// non-finite vertices and normals: it is refused with a report and the size
// stays.
TEST_F(TerrainTest, ASizeWithoutWidthOrThatIsNotANumberIsRefusedWithAReport)
{
    TerrainData& terrain = Terrain(33, Vector3f(64, 10, 64), Ramp);
    Heightmap& heightmap = terrain.GetHeightmap();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vector3f& size : {Vector3f(0, 10, 64), Vector3f(64, 10, 0), Vector3f(kNaN, 10, 64),
                                 Vector3f(64, kNaN, 64), Vector3f(64, 10, inf), Vector3f(0, 0, 0)})
    {
        SCOPED_TRACE(testing::Message() << size.x << " " << size.y << " " << size.z);
        LogCapture log;
        heightmap.SetSize(size);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("is refused"));
        // The size is refused as a whole: valid components of a bad size are not taken over
        // either.
        EXPECT_EQ(heightmap.GetSize(), Vector3f(64, 10, 64));
        const Vector3f normal = heightmap.GetInterpolatedNormal(0.3f, 0.6f);
        EXPECT_TRUE(std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z));
    }
}

TEST_F(TerrainTest, TreesAreValidatedPlacedAndRemovedByPlaceAndKind)
{
    TerrainData& terrain = Terrain(33, Vector3f(32, 10, 32), [](int x, int) { return float(x) / 64.0f; });
    TreeDatabase& trees = terrain.GetTreeDatabase();
    GameObject& user = User(terrain);
    const auto tree = [](float x, float y, float z, int index)
    {
        TreeInstance t;
        t.position = Vector3f(x, y, z);
        t.index = index;
        return t;
    };
    trees.GetTreePrototypes().resize(3);
    // Places are clamped to 0 to 1, with NaN becoming 0, and kinds to the existing 0 to 2, so 7
    // becomes 2 and -4 becomes 0.
    trees.GetInstances() = {tree(1.3f, kNaN, 0.5f, 0), tree(0.5f, 0.9f, -2.0f, 7),
                            tree(0.25f, 0.9f, 0.25f, -4)};
    // Validates the list and tells the users once. It keeps a tree's own y, as the 0.9 expected
    // below shows; AddTree sets y from the ground.
    trees.SetTreeInstances();
    const Vector3f expectedPositions[] = {{1, 0, 0.5f}, {0.5f, 0.9f, 0}, {0.25f, 0.9f, 0.25f}};
    const int expectedIndices[] = {0, 2, 0};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(trees.GetInstances()[i].position, expectedPositions[i]) << i;
        EXPECT_EQ(trees.GetInstances()[i].index, expectedIndices[i]) << i;
    }
    EXPECT_EQ(Heard(user), std::vector<int>{kTreeInstancesChanged});

    // Placed on the slope: half-way across is a quarter of the height.
    trees.AddTree(tree(0.5f, 0.9f, 0.5f, 1));
    // Column 16 holds 16 / 64 = 0.25 of the range, 0.25 * 32766 = 8191.5, which is stored rounded
    // up as 8192.
    EXPECT_FLOAT_EQ(trees.GetInstances()[3].position.y, 8192.0f / 32766.0f);

    struct Removal
    {
        float px, pz, r;
        int kind, removed;
        std::size_t left;
    };
    // Kind -1 matches every kind, and a tree exactly at the radius counts, as radius 0 shows. In
    // the last case the farthest tree is at (1, 0.5), sqrt(0.25 + 0.0625) = 0.56 away and so
    // inside 0.6. The cases build on one another, since removed trees stay removed.
    const Removal removals[] = {
        {0.9f, 0.9f, 0.01f, -1, 0, 4}, // nothing there
        {0.25f, 0.25f, 0.0f, 1, 0, 4}, // there, but of kind 0
        {0.25f, 0.25f, 0.0f, 0, 1, 3}, // exactly at its place
        {0.5f, 0.25f, 0.6f, -1, 3, 0}, // every kind within reach
    };
    for (const Removal& r : removals)
    {
        const std::size_t heard = Heard(user).size();
        EXPECT_EQ(trees.RemoveTrees(r.px, r.pz, r.r, r.kind), r.removed) << r.px << "," << r.kind;
        EXPECT_EQ(trees.GetInstances().size(), r.left);
        // Users hear one message however many trees go, and none when nothing was removed.
        EXPECT_EQ(Heard(user).size(), heard + (r.removed > 0 ? 1 : 0));
    }

    trees.GetTreePrototypes().clear();
    trees.GetInstances() = {tree(0.5f, 0.5f, 0.5f, 2), tree(0.5f, 0.5f, 0.5f, -1)};
    trees.ValidateTrees();
    // With no kinds left there is no valid index to clamp to, so the trees get -1.
    EXPECT_EQ(trees.GetInstances()[0].index, -1);
    EXPECT_EQ(trees.GetInstances()[1].index, -1);
}
