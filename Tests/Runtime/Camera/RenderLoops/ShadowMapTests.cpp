// Shadow-map sizes, budgets, cascade splits and layouts, the light's screen
// rectangle, and the keyword sets, fade and blur reach around the maps.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/ShadowFadeParams.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Fixture on a GL device. Map sizes depend on the global graphics caps and on the viewport in the
// cull data, so both are set afresh before each test, and a test may lower them freely.
class ShadowMapTest : public GfxDeviceGL
{
protected:
    static void SetUpTestSuite() { GfxDeviceGL::SetUpTestSuite(); }

    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        StartObjectModel<GameObject, Transform, Light>();
        // Above the 480 megabyte threshold, so video memory does not reduce the sizes until a test
        // lowers it.
        gGraphicsCaps.videoMemoryMB = 512.0f;
        gGraphicsCaps.maxRenderTextureSize = 4096;
        gGraphicsCaps.maxCubeMapSize = 4096;
        data.viewportWidth = 1024;
        data.viewportHeight = 768;
    }
    // The lights are destroyed while the device fixture is still up; its own teardown comes last.
    void TearDown() override
    {
        for (GameObject* object : m_Made)
            DestroyObjectLocked(object);
        GfxDeviceGL::TearDown();
    }

    // The reference stays valid until TearDown, which destroys the owning game object through
    // m_Made. Tests must not destroy the light themselves.
    Light& MakeLight(int type, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity)
    {
        m_Made.push_back(CreateGameObjectWithComponents("Light", {"Transform", "Light"}));
        m_Made.back()->QueryComponent<Transform>()->SetWorldPositionAndRotation(position, rotation);
        Light& light = *m_Made.back()->QueryComponent<Light>();
        light.SetType(type);
        return light;
    }

    ShadowCullData data;

private:
    std::vector<GameObject*> m_Made;
};

// A camera at the origin looking down +z.
Matrix4x4f CameraWorldToClip()
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 1000.0f);
    Matrix4x4f view;
    // The projection looks down -z, so the view flips z: a point at z = 5 in the world lies at -5
    // for the projection.
    view.SetScale(Vector3f(1, 1, -1));
    return projection * view;
}

// Lists the names in the order of the array below, whatever order they were enabled in. Expected
// lists must follow it, for example SHADOWS_CUBE before SHADOWS_SOFT.
std::vector<std::string> EnabledShadowKeywords()
{
    std::vector<std::string> names;
    for (const char* name :
         {"SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_NATIVE"})
        if ((gShaderKeywords & (1u << GetShaderKeywordIndex(name))) != 0)
            names.emplace_back(name);
    return names;
}
} // namespace

// A 1024 wide screen gives a 2048 square map for one or four cascades and half the height for two.
// Each resolution shift halves both sides: 2048, 1024, 512. The last case shows a lower bound:
// scaled like the others, a viewport of 8 with shift 2 would give only 4, yet the map is 32.
TEST_F(ShadowMapTest, DirectionalMapsFollowTheScreenCascadesAndResolution)
{
    Light& light = MakeLight(kLightDirectional, Vector3f::zero);
    struct Case
    {
        int cascades;
        int shift;
        float viewport;
        int width, height;
    };
    for (const Case& c :
         {Case{1, 0, 1024, 2048, 2048}, Case{2, 0, 1024, 2048, 1024}, Case{4, 0, 1024, 2048, 2048},
          Case{1, 1, 1024, 1024, 1024}, Case{1, 2, 1024, 512, 512}, Case{1, 2, 8, 32, 32}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.cascades << " cascades, shift " << c.shift << ", " << c.viewport);
        data.viewportWidth = c.viewport;
        data.viewportHeight = c.viewport * 0.75f;
        data.resolutionShift = c.shift;
        const ShadowMapSize size = CalculateShadowMapSize(data, light, c.cascades);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
    // Below 480 megabytes, and under the device's limit.
    data.resolutionShift = 0;
    // The checks build on each other, so their order matters. With 512 megabytes the side is 4096;
    // lowering only the memory to 256 gives 2048; lowering the device limit as well gives 1024.
    data.viewportWidth = 4000;
    EXPECT_EQ(CalculateShadowMapSize(data, light, 1).width, 4096);
    gGraphicsCaps.videoMemoryMB = 256.0f;
    EXPECT_EQ(CalculateShadowMapSize(data, light, 1).width, 2048);
    gGraphicsCaps.maxRenderTextureSize = 1024;
    EXPECT_EQ(CalculateShadowMapSize(data, light, 1).width, 1024);
}

TEST_F(ShadowMapTest, TheMemoryBudgetHalvesTheMapUntilItFits)
{
    // Taking 16 as megabytes and 49152 as bytes, 16384 - 48 = 16336 kB remain. Three tenths of
    // that is 4900.8, cut to 4900.
    const int budget = CalculateShadowMemoryBudgetKB(16.0f, 49152, 0);
    EXPECT_EQ(budget, 4900);
    // 2048 x 2048 texels at 2 bytes each make 8192 kB.
    EXPECT_EQ(EstimateShadowMapKB(2048, 2048, false), 8192);
    // Six faces of 512 x 512 at 4 bytes make 6144 kB; the remaining 512 kB equal one such square
    // at 2 bytes a texel.
    EXPECT_EQ(EstimateShadowMapKB(512, 512, true), 6656);
    ShadowMapSize size{2048, 2048};
    // 8192 kB is over the budget of 4900. One halving of both sides quarters the cost to 2048 kB,
    // which fits, so the loop stops at 1024.
    EXPECT_TRUE(FitShadowMapToBudget(size, false, budget));
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 1024);
    // A cube map of 6656 kB goes down to 256 (1664 kB).
    ShadowMapSize cube{512, 512};
    EXPECT_TRUE(FitShadowMapToBudget(cube, true, budget));
    EXPECT_EQ(cube.width, 256);
    // Nothing fits a budget this small: at 4 texels the map is refused.
    ShadowMapSize tiny{64, 64};
    EXPECT_FALSE(FitShadowMapToBudget(tiny, false, 0));
    // More in use than there is gives a negative budget, not an overflow.
    EXPECT_LT(CalculateShadowMemoryBudgetKB(1.0f, 0x7FFFFFFF, 0x7FFFFFFF), 0);
}

TEST_F(ShadowMapTest, CascadeSplitsDivideTheShadowDistance)
{
    // Four cascades have five borders, the near and far ends included, so n cascades fill n + 1
    // entries.
    float distances[5];
    float fractions[5];
    CalculateShadowCascadeSplits(0.3f, 150.0f, 4, distances, fractions);
    // Each cascade is twice as deep as the one before, so four share the 149.7 units in the ratio
    // 1:2:4:8. The first border is 0.3 + 149.7 / 15 = 10.28, the second 0.3 + 149.7 * 3 / 15 =
    // 30.24. The fractions are the same shares: 1/15 and 7/15.
    const float four[5] = {0.3f, 10.28f, 30.24f, 70.16f, 150.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(distances[i], four[i], 1e-4f) << i;
    EXPECT_FLOAT_EQ(fractions[1], 0.06666667f);
    EXPECT_FLOAT_EQ(fractions[3], 0.46666667f);
    CalculateShadowCascadeSplits(0.3f, 150.0f, 2, distances, fractions);
    // Two cascades divide 1:2, so the border is 0.3 + 149.7 / 3 = 50.2.
    EXPECT_NEAR(distances[1], 50.2f, 1e-4f);
    EXPECT_FLOAT_EQ(fractions[1], 0.33333334f);
    EXPECT_FLOAT_EQ(distances[2], 150.0f);
    CalculateShadowCascadeSplits(0.3f, 150.0f, 1, distances, fractions);
    EXPECT_FLOAT_EQ(distances[0], 0.3f);
    EXPECT_FLOAT_EQ(distances[1], 150.0f);
    EXPECT_FLOAT_EQ(fractions[1], 1.0f);
}

TEST_F(ShadowMapTest, SpotAndPointMapsFollowTheLightsScreenCoverage)
{
    data.worldToClip = CameraWorldToClip();
    data.resolutionShift = 0;
    // A spot light wholly behind the camera covers nothing: the minimum.
    Light& behind = MakeLight(kLightSpot, Vector3f(0, 0, -20), Quaternionf::identity);
    // From z = -20 the light reaches no further than z = -15, still behind the camera at the
    // origin.
    behind.SetRange(5);
    const Rectf none = CalculateLightScreenRect(data.worldToClip, behind);
    // Written as a negated comparison so that a zero, negative or NaN width all count as nothing
    // covered.
    EXPECT_FALSE(none.width > 0.00001f);
    EXPECT_EQ(CalculateShadowMapSize(data, behind, 1).width, 16);

    // A point light filling the view: the whole screen, capped at 512 (a
    // video memory under 480 MB would give the same cap from the other side).
    Light& point = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    // With range 50 at distance 5 the camera is inside the light's sphere, so the rectangle must
    // be the full screen and not a projected outline.
    point.SetRange(50);
    const Rectf whole = CalculateLightScreenRect(data.worldToClip, point);
    EXPECT_FLOAT_EQ(whole.x, 0.0f);
    EXPECT_FLOAT_EQ(whole.width, 1.0f);
    EXPECT_FLOAT_EQ(whole.height, 1.0f);
    EXPECT_EQ(CalculateShadowMapSize(data, point, 1).width, 512);

    // A small point light far ahead covers a little square in the centre.
    Light& far = MakeLight(kLightPoint, Vector3f(0, 0, 100));
    // At distance 100 the view is about 77 units wide to each side, so a radius of 1 covers
    // roughly 1/77 = 0.013 of the width. On 1024 pixels that is some 13, and the map gets the
    // minimum of 16.
    far.SetRange(1);
    const Rectf small = CalculateLightScreenRect(data.worldToClip, far);
    EXPECT_NEAR(small.x + small.width * 0.5f, 0.5f, 1e-4f);
    EXPECT_GT(small.width, 0.0f);
    EXPECT_LT(small.width, 0.05f);
    EXPECT_EQ(CalculateShadowMapSize(data, far, 1).width, 16);

    // A directional light covers the whole screen.
    const Rectf all =
        CalculateLightScreenRect(data.worldToClip, MakeLight(kLightDirectional, Vector3f::zero));
    EXPECT_EQ(all.width, 1.0f);
    EXPECT_EQ(all.height, 1.0f);
}

// The polygon clipping itself is the math module's; here the caps it leaves
// on the slice, without which a box inside the slice would keep nothing.
TEST_F(ShadowMapTest, ClippingASliceToABoxKeepsTheBoxsPart)
{
    // A unit slice cut by a box around its centre keeps the box's part.
    Vector3f slice[8];
    const Matrix4x4f identity = Matrix4x4f::identity;
    // With an identity matrix the corners are those of the cube from -1 to 1, so the first box
    // lies inside it and the box from 5 to 6 misses it entirely.
    CalculateFrustumCorners(identity, slice);
    const std::vector<Vector3f> points =
        ClipFrustumSliceToBox(slice, MinMaxBox(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)));
    ASSERT_FALSE(points.empty());
    for (const Vector3f& p : points)
        EXPECT_LE(std::fabs(p.x), 0.5f + 1e-5f);
    EXPECT_TRUE(ClipFrustumSliceToBox(slice, MinMaxBox(Vector3f(5, 5, 5), Vector3f(6, 6, 6))).empty());

    Vector3f half[8];
    // Corners 0 to 3 are the near end and 4 to 7 the far end. Going from z = -1 to 1, a quarter of
    // the way is -0.5 and half of it is 0.
    InterpolateFrustumSlice(slice, 0.25f, 0.5f, half);
    EXPECT_FLOAT_EQ(half[0].z, -0.5f);
    EXPECT_FLOAT_EQ(half[4].z, 0.0f);
}

// The soft keyword needs both the soft flag and shadowType 2: the third and last cases ask for
// soft with shadowType 1 and get none. Light type 1 uses the screen keyword only when screenSpace
// is set, and the depth one otherwise.
TEST(ShadowKeywords, EachSituationEnablesItsSet)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        int lightType, shadowType;
        bool screenSpace, soft;
        Names enabled;
    };
    for (const Case& c :
         {Case{1, 2, true, false, {"SHADOWS_SCREEN"}},
          Case{1, 2, true, true, {"SHADOWS_SCREEN", "SHADOWS_SOFT"}},
          Case{2, 1, false, true, {"SHADOWS_CUBE"}},
          Case{2, 2, false, true, {"SHADOWS_CUBE", "SHADOWS_SOFT"}},
          Case{0, 2, false, false, {"SHADOWS_DEPTH"}}, Case{1, 1, false, true, {"SHADOWS_DEPTH"}}})
    {
        SCOPED_TRACE(testing::Message()
                     << c.lightType << " " << c.shadowType << " " << c.screenSpace << " " << c.soft);
        // Whatever was on before.
        gShaderKeywords = ~0u;
        // All bits are on beforehand, so the call must also clear the shadow keywords outside its
        // set, SHADOWS_NATIVE among them.
        SetShadowKeywords(c.lightType, c.shadowType, c.screenSpace, c.soft);
        EXPECT_EQ(EnabledShadowKeywords(), c.enabled);
        SetNoShadowKeywords();
        EXPECT_EQ(EnabledShadowKeywords(), Names{"SHADOWS_OFF"});
    }
    // Other keywords are left as they were.
    gShaderKeywords = 1u << GetShaderKeywordIndex("LIGHTMAP_ON");
    SetShadowKeywords(1, 1, true, false);
    EXPECT_NE(gShaderKeywords & (1u << GetShaderKeywordIndex("LIGHTMAP_ON")), 0u);
    // The mask is global, so it is cleared for the tests that run afterwards.
    gShaderKeywords = 0;
}

TEST(ShadowFade, FadesOverTheLastFifthOfTheShadowDistance)
{
    // x is 1 - 0.75 and y is 3 / 100. The fade is distance * z + w: with z = 1 / 20 and w = -80 /
    // 20 it is 0 at distance 80 and 1 at 100.
    const Vector4f fade = CalculateShadowFadeParams(3.0f, 100.0f, 0.75f);
    EXPECT_FLOAT_EQ(fade.x, 0.25f);
    EXPECT_FLOAT_EQ(fade.y, 0.03f);
    EXPECT_NEAR(fade.z, 0.05f, 1e-6f);
    EXPECT_NEAR(fade.w, -4.0f, 1e-5f);
    EXPECT_NEAR(80.0f * fade.z + fade.w, 0.0f, 1e-5f);
    // A shadow distance of zero makes y a division by zero, which gives infinity. z = 0 and w = 1
    // keep the fade at 1 for every distance.
    const Vector4f off = CalculateShadowFadeParams(1.0f, 0.0f, 1.0f);
    EXPECT_EQ(off.x, 0.0f);
    EXPECT_TRUE(std::isinf(off.y));
    EXPECT_EQ(off.z, 0.0f);
    EXPECT_EQ(off.w, 1.0f);
}

// The scale is 4 times the screen area over that of 640 x 480, held between 4 and 8. For 800 x 600
// the ratio is 1.5625, giving 6.25; for 1024 x 768 it is 2.56, held at 2, giving 8.
TEST(ShadowBlur, TapsWidenWithTheScreenUpToTwiceTheReferenceArea)
{
    struct Case
    {
        float width, height, scale;
    };
    for (const Case& c :
         {Case{640, 480, 4.0f}, Case{320, 240, 4.0f}, Case{1024, 768, 8.0f}, Case{800, 600, 6.25f}})
        EXPECT_NEAR(CalculateShadowBlurTapScale(c.width, c.height), c.scale, 1e-5f) << c.width;
}
