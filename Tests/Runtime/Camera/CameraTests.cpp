/*
 * Checks how cameras, projectors and occlusion areas behave: defaults, rectangles, matrices, point
 * conversions, the choice of rendering path, copying, and the reading of current and older stored
 * layouts. The camera tests run against the fixture's manager, whose window, viewport, camera list
 * and counters are both the input a test sets and the evidence it reads. The storage tests turn an
 * object, or a small struct with an older layout, into a type tree plus bytes, then read both into
 * a fresh object with the tolerant reader. Table tests reuse one camera across rows where they
 * can, so a row has to set whatever the previous one changed. Global state such as the graphics
 * capabilities and the render settings slot is put back before a test ends.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Viewport.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Math/MathTestUtilities.h"
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace cameratest;

namespace
{
// Used to check that validity tests reject values for which every ordered comparison is false, so
// that a check written as "reject if too small" would let them through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult RectEq(const Rectf& actual, const Rectf& expected)
{
    // The tolerance is absolute, 1e-4 in whatever unit the rectangle has, normalized or pixels. A
    // NaN in either rectangle makes a comparison false, so it is reported as a mismatch and does
    // not pass.
    if (std::fabs(actual.x - expected.x) < 1e-4f && std::fabs(actual.y - expected.y) < 1e-4f &&
        std::fabs(actual.width - expected.width) < 1e-4f &&
        std::fabs(actual.height - expected.height) < 1e-4f)
        return ::testing::AssertionSuccess();
    // The failure text carries both rectangles, because an assertion on a bare bool would only say
    // that it was false.
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.width << ", " << actual.height
           << ") instead of (" << expected.x << ", " << expected.y << ", " << expected.width << ", "
           << expected.height << ")";
}

// Applies the full 4 x 4 matrix and divides by the fourth component, which a projection needs. The
// point must not map to a fourth component of 0. With an orthographic matrix that component is 1
// and the division changes nothing.
Vector3f Transform3(const Matrix4x4f& m, const Vector3f& p)
{
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}
} // namespace

TEST_F(CameraTest, ANewCameraHasTheDefaultSettingsAndJoinsTheManager)
{
    Camera& camera = MakeCamera();
    EXPECT_EQ(camera.GetClearFlags(), kCameraClearSkybox);
    const ColorRGBAf background = camera.GetBackgroundColor();
    // The expected values are byte colours divided by 255: 49, 77, 121 and 5, so 49 / 255 =
    // 0.192157. The tolerance covers the six printed digits.
    EXPECT_NEAR(background.r, 0.192157f, 1e-6f);
    EXPECT_NEAR(background.g, 0.301961f, 1e-6f);
    EXPECT_NEAR(background.b, 0.474510f, 1e-6f);
    EXPECT_NEAR(background.a, 0.019608f, 1e-6f);
    EXPECT_TRUE(RectEq(camera.GetNormalizedViewportRect(), Rectf(0, 0, 1, 1)));
    EXPECT_FLOAT_EQ(camera.GetNear(), 0.3f);
    EXPECT_FLOAT_EQ(camera.GetFar(), 1000.0f);
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 60.0f);
    EXPECT_FLOAT_EQ(camera.GetOrthographicSize(), 100.0f);
    EXPECT_FALSE(camera.GetOrthographic());
    EXPECT_FLOAT_EQ(camera.GetDepth(), 0.0f);
    // -1 is not a path of its own. It asks for the player's path, which GetActualRenderingPath
    // resolves, so the stored value stays -1 here.
    EXPECT_EQ(camera.GetRenderingPath(), -1);
    EXPECT_EQ(camera.GetCullingMask(), 0xFFFFFFFFu);
    for (int layer = 0; layer < kCameraLayerCount; ++layer)
        EXPECT_EQ(camera.GetLayerCullDistances()[layer], 0.0f);
    EXPECT_TRUE(camera.IsValid());
    // The aspect follows the 800 x 600 window.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 800.0f / 600.0f);
    // Asserted and not just expected, because the next line indexes the list.
    ASSERT_EQ(manager.cameras.size(), 1u);
    EXPECT_EQ(manager.cameras[0], &camera);

    // A depth change re-sorts; disabling leaves.
    const int removals = manager.removals;
    // The counters are compared with a snapshot, since making the camera has already moved them.
    // One removal and one addition per depth change leave the list at one entry.
    const int additions = manager.additions;
    camera.SetDepth(3);
    EXPECT_EQ(manager.removals, removals + 1);
    EXPECT_EQ(manager.additions, additions + 1);
    EXPECT_EQ(manager.cameras.size(), 1u);
    camera.SetEnabled(false);
    EXPECT_TRUE(manager.cameras.empty());

    // Made as a load makes it, without the reset: it still covers its target.
    Camera* unreset = NewObject<Camera>();
    EXPECT_TRUE(RectEq(unreset->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1)));
    // This camera was made on its own and not through MakeCamera, so the test destroys it itself.
    DestroyObjectLocked(unreset);
}

// Covers three rectangles derived from one normalized rectangle: pixels of the whole window,
// pixels inside the window's viewport, and the area rendered to, which equals the second while
// there is no target texture.
TEST_F(CameraTest, RectanglesOnAnEightHundredBySixHundredWindow)
{
    struct Case
    {
        Rectf normalized;
        Rectf pixels;
        Rectf inWindowViewport;
    };
    // The window's viewport sits at (100, 50) in an 800 x 600 window.
    manager.windowViewport = Rectf(100, 50, 400, 300);
    // Clipping is against the window, not against the viewport inside it. In the second row the
    // viewport rectangle runs from 100 + 0.5 * 400 = 300 to 700, past the viewport's right edge at
    // 500, and keeps its width of 400. In the fourth it runs from -100 to 300 and is cut at 0,
    // leaving 300. In the last the start stays at 1600 or 900 and only the width becomes 0.
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 800, 600}, {100, 50, 400, 300}},
        {{0.5f, 0.5f, 1, 1}, {400, 300, 400, 300}, {300, 200, 400, 300}},
        {{0.25f, 0, 0.5f, 0.5f}, {200, 0, 400, 300}, {200, 50, 200, 150}},
        {{-0.5f, 0, 1, 1}, {0, 0, 400, 600}, {0, 50, 300, 300}},
        {{2, 0, 1, 1}, {1600, 0, 0, 600}, {900, 50, 0, 300}},
    };
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.normalized);
        EXPECT_TRUE(RectEq(camera.GetScreenViewportRect(), c.pixels));
        EXPECT_TRUE(RectEq(camera.GetWindowViewportRect(), c.inWindowViewport));
        EXPECT_TRUE(RectEq(camera.GetRenderRectangle(), c.inWindowViewport));
        // Guards the division by the height. The last row still has a height of 600, so there the
        // expected aspect is 0 / 600 = 0.
        if (c.pixels.height > 0)
        {
            EXPECT_FLOAT_EQ(camera.GetAspect(), c.pixels.width / c.pixels.height);
        }
    }

    // The inverse direction divides by the window size: 200 / 800 = 0.25, 150 / 600 = 0.25, 400 /
    // 800 = 0.5. The viewport offset of (100, 50) set above plays no part.
    camera.SetScreenViewportRect(Rectf(200, 150, 400, 300));
    EXPECT_TRUE(RectEq(camera.GetNormalizedViewportRect(), Rectf(0.25f, 0.25f, 0.5f, 0.5f)));
    // Without a window the rectangle collapses and the camera stops rendering.
    manager.window = Rectf(0, 0, 0, 0);
    camera.SetScreenViewportRect(Rectf(200, 150, 400, 300));
    EXPECT_TRUE(RectEq(camera.GetNormalizedViewportRect(), Rectf(0, 0, 0, 0)));
    EXPECT_FALSE(camera.IsValid());
    // With a height of 0 a plain width / height would give NaN or infinity, which would then
    // spread into the projection matrix.
    EXPECT_TRUE(std::isfinite(camera.GetAspect()));
}

TEST_F(CameraTest, ViewportAndScreenPointsMapThroughThePixelRectangle)
{
    Camera& camera = MakeCamera();
    // The pixel rectangle is (400, 300, 400, 300), so the viewport point maps to x = 400 + 0.25 *
    // 400 = 500 and y = 300 + 0.75 * 300 = 525. The depth of 7 passes through unchanged both ways.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    const Vector3f viewport(0.25f, 0.75f, 7.0f);
    const Vector3f screen = camera.ViewportToScreenPoint(viewport);
    EXPECT_TRUE(Vector3Near(screen, Vector3f(500, 525, 7), 1e-4f));
    EXPECT_TRUE(Vector3Near(camera.ScreenToViewportPoint(screen), viewport, 1e-6f));

    // The centre of the view at distance d lies d along camera-space -Z.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // This conversion hands back the depth as a positive z of 5, with x and y at 0 in the middle
    // of the view.
    EXPECT_TRUE(
        Vector3Near(camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 5.0f)), Vector3f(0, 0, 5), 1e-3f));
}

// The steps build on each other: the field of view, transform, window and aspect left by one block
// are the input of the next, so blocks cannot be reordered without new expected numbers.
TEST_F(CameraTest, MatricesFollowTheTransformAndSettingsUntilAScriptOverridesThem)
{
    Camera& camera = MakeCamera();
    Transform& transform = *camera.GetGameObject()->QueryComponent<Transform>();
    transform.SetWorldPosition(Vector3f(1, 2, 3));
    // The camera looks along its transform's +Z, camera space down -Z.
    const Vector3f ahead = camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1, 2, 13));
    // The point is 13 - 3 = 10 units in front of the camera, and the change of handedness makes
    // that z = -10.
    EXPECT_TRUE(Vector3Near(ahead, Vector3f(0, 0, -10), 1e-5f));
    // A quarter turn about Y swings +Z onto +X, so the point 10 units ahead is now (1 + 10, 2, 3).
    transform.SetWorldRotation(QuaternionFromEuler(Vector3f(0, kPI / 2, 0)));
    EXPECT_TRUE(Vector3Near(camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(11, 2, 3)),
                            Vector3f(0, 0, -10), 1e-5f));
    EXPECT_TRUE(Vector3Near(camera.GetCameraToWorldMatrix().MultiplyPoint3(Vector3f(0, 0, -10)),
                            Vector3f(11, 2, 3), 1e-4f));

    // Element (1, 1) of a perspective matrix depends on the vertical field of view alone: 1 /
    // tan(30 degrees), about 1.732 at 60 degrees. It is compared exactly, so the camera must reach
    // the same float as SetPerspective.
    Matrix4x4f expected;
    expected.SetPerspective(60, 800.0f / 600.0f, 0.3f, 1000);
    EXPECT_EQ(camera.GetProjectionMatrix().Get(1, 1), expected.Get(1, 1));

    // The 0.5 in row 0, column 3 is a marker: a symmetric perspective matrix has 0 there, so that
    // element tells which matrix is in use.
    Matrix4x4f scripted = Matrix4x4f::identity;
    scripted.Get(0, 3) = 0.5f;
    camera.SetProjectionMatrix(scripted);
    // The override wins over the new field of view, but the setting is still stored. It shows up
    // after the reset, where 90 and not 60 is expected.
    camera.SetFieldOfView(90);
    EXPECT_EQ(camera.GetProjectionMatrix().Get(0, 3), 0.5f);
    // The combined matrix must be rebuilt from the override, with the projection on the left of
    // the view matrix. The reverse order would give another translation.
    EXPECT_EQ(camera.GetWorldToClipMatrix().Get(0, 3),
              (scripted * camera.GetWorldToCameraMatrix()).Get(0, 3));
    camera.ResetProjectionMatrix();
    expected.SetPerspective(90, 800.0f / 600.0f, 0.3f, 1000);
    EXPECT_EQ(camera.GetProjectionMatrix().Get(1, 1), expected.Get(1, 1));
    EXPECT_EQ(camera.GetProjectionMatrix().Get(0, 3), 0.0f);

    camera.SetWorldToCameraMatrix(scripted);
    // Moving the transform must not disturb an overridden view matrix. After the reset the
    // camera's own position maps to the origin whatever its rotation, which shows that the move
    // was picked up then.
    transform.SetWorldPosition(Vector3f(9, 9, 9));
    EXPECT_EQ(camera.GetWorldToCameraMatrix().Get(0, 3), 0.5f);
    camera.ResetWorldToCameraMatrix();
    EXPECT_TRUE(Vector3Near(camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(9, 9, 9)), Vector3f::zero,
                            1e-5f));

    // An explicit aspect holds through window changes until reset.
    camera.SetAspect(2);
    // The new window has an aspect of 1, so a camera that followed it would no longer report 2.
    // The refresh is called by hand because assigning the window field notifies nobody.
    manager.window = Rectf(0, 0, 100, 100);
    camera.UpdateImplicitAspect();
    EXPECT_EQ(camera.GetAspect(), 2.0f);
    camera.ResetAspect();
    EXPECT_EQ(camera.GetAspect(), 1.0f);

    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5);
    // The square window left from above gives an aspect of 1, so half the width and half the
    // height are both 5. The point (5, -5) on the near plane at 0.3 is thus the corner (1, -1),
    // and the near plane maps to -1.
    EXPECT_TRUE(Vector3Near(Transform3(camera.GetProjectionMatrix(), Vector3f(5, -5, -0.3f)),
                            Vector3f(1, -1, -1), 1e-5f));
}

// Checks which settings make a camera unfit to render, then how CheckConsistency pulls bad values
// back into range.
TEST_F(CameraTest, ValidityOfSettings)
{
    struct Case
    {
        const char* what;
        Rectf rect;
        float nearPlane, farPlane, fov, size;
        bool orthographic;
        bool valid;
    };
    // Rows change one thing at a time from the defaults, except where a setting matters only in
    // one projection. The rectangle limits are inclusive: starting at exactly 1 is valid, 1.01 is
    // not, and a start of -1.5 with width 1 ends at -0.5, left of the target. A width of 0.00001
    // already counts as none.
    const Case cases[] = {
        {"defaults", {0, 0, 1, 1}, 0.3f, 1000, 60, 100, false, true},
        {"no width", {0, 0, 0.00001f, 1}, 0.3f, 1000, 60, 100, false, false},
        {"no height", {0, 0, 1, 0}, 0.3f, 1000, 60, 100, false, false},
        {"right of the target", {1.01f, 0, 1, 1}, 0.3f, 1000, 60, 100, false, false},
        {"left of the target", {-1.5f, 0, 1, 1}, 0.3f, 1000, 60, 100, false, false},
        {"above the target", {0, 1.01f, 1, 1}, 0.3f, 1000, 60, 100, false, false},
        {"below the target", {0, -2, 1, 1}, 0.3f, 1000, 60, 100, false, false},
        {"touching the edge", {1, 1, 1, 1}, 0.3f, 1000, 60, 100, false, true},
        {"near at far", {0, 0, 1, 1}, 5, 5, 60, 100, false, false},
        {"near 0 in perspective", {0, 0, 1, 1}, 0, 1000, 60, 100, false, false},
        {"near 0 in orthographic", {0, 0, 1, 1}, 0, 1000, 60, 100, true, true},
        {"no field of view", {0, 0, 1, 1}, 0.3f, 1000, 0, 100, false, false},
        {"no orthographic size", {0, 0, 1, 1}, 0.3f, 1000, 60, 0, true, false},
        {"NaN near", {0, 0, 1, 1}, kNaN, 1000, 60, 100, false, false},
        {"NaN far", {0, 0, 1, 1}, 0.3f, kNaN, 60, 100, false, false},
        {"NaN field of view", {0, 0, 1, 1}, 0.3f, 1000, kNaN, 100, false, false},
        {"NaN size", {0, 0, 1, 1}, 0.3f, 1000, 60, kNaN, true, false},
        {"NaN rectangle", {kNaN, 0, 1, 1}, 0.3f, 1000, 60, 100, false, false},
    };
    Camera& camera = MakeCamera();
    // Every setting named in a row is written on each pass, so nothing of a rejected row, such as
    // its NaN, carries over to the next.
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.rect);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        camera.SetFieldOfView(c.fov);
        camera.SetOrthographicSize(c.size);
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.IsValid(), c.valid) << c.what;
    }

    // The last row left the camera orthographic, where a near plane of 0 is allowed, so
    // perspective has to be restored before the near plane correction can be seen.
    camera.SetOrthographic(false);
    camera.SetNearClipPlane(0);
    camera.SetFarClipPlane(0);
    camera.SetRenderingPath(7);
    camera.CheckConsistency();
    // The near plane is raised to 0.01 first and the far plane is then placed 0.01 beyond it.
    // Correcting them in the other order could leave far at or before near.
    EXPECT_FLOAT_EQ(camera.GetNear(), 0.01f);
    EXPECT_FLOAT_EQ(camera.GetFar(), 0.02f);
    // An out-of-range path is clamped to the nearer end of -1 to 2: 7 becomes 2 here, and -5
    // becomes -1 below.
    EXPECT_EQ(camera.GetRenderingPath(), 2);
    camera.SetRenderingPath(-5);
    camera.CheckConsistency();
    EXPECT_EQ(camera.GetRenderingPath(), -1);
}

// Checks the step down from the requested path to one the device can run: 2 falls to 1, and 1
// falls to 0.
TEST_F(CameraTest, RenderingPathFollowsTheDeviceCapabilities)
{
    struct Case
    {
        const char* what;
        int path;
        bool orthographic;
        int shaderLevel;
        bool fragmentPrograms;
        bool depthTextures;
        const char* version;
        int actual;
    };
    // Deferred needs a perspective camera, level 30, depth textures and an OpenGL version above
    // 1.5; a row that misses one of them gives 1. The row without fragment programs also has level
    // 10, so it drops on to 0. A path outside the known ones, such as 5, is passed through, and -1
    // is replaced by the player's path, which is forward here.
    const Case cases[] = {
        {"deferred on a full device", 2, false, 30, true, true, "OpenGL 2.1 [x]", 2},
        {"deferred on an orthographic camera", 2, true, 30, true, true, "OpenGL 2.1 [x]", 1},
        {"deferred below level 30", 2, false, 20, true, true, "OpenGL 2.1 [x]", 1},
        {"deferred without depth textures", 2, false, 30, true, false, "OpenGL 2.1 [x]", 1},
        {"deferred on OpenGL 1.5", 2, false, 30, true, true, "OpenGL 1.5 [x]", 1},
        {"deferred without fragment programs", 2, false, 10, false, true, "OpenGL 2.1 [x]", 0},
        {"forward below level 20", 1, false, 10, true, true, "OpenGL 2.1 [x]", 0},
        {"vertex-lit stays", 0, false, 30, true, true, "OpenGL 2.1 [x]", 0},
        {"an unknown path stays", 5, false, 30, true, true, "OpenGL 2.1 [x]", 5},
        {"the player's forward path", -1, false, 30, true, true, "OpenGL 2.1 [x]", 1},
    };
    // The capabilities are one global object shared with other tests, so a full copy is taken here
    // and written back after the loop. The checks in the loop are EXPECT and do not return early,
    // so a failed row still reaches the restore.
    const GraphicsCaps saved = gGraphicsCaps;
    Camera& camera = MakeCamera();
    for (const Case& c : cases)
    {
        gGraphicsCaps.shaderCaps = c.shaderLevel;
        gGraphicsCaps.hasFragmentPrograms = c.fragmentPrograms;
        // These two are held on for every row so that the depth format flag below is the only
        // depth texture condition that varies.
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasPackedDepthStencil = true;
        gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = c.depthTextures;
        gGraphicsCaps.fixedVersionString = c.version;
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.GetActualRenderingPath(), c.actual) << c.what;
    }
    gGraphicsCaps = saved;
}

// Checks that OnAfterLoad turns stored bit patterns from older files into the current small
// numbers, and that one of them depends on the camera's surroundings.
TEST_F(CameraTest, OldClearFlagsAreConvertedAfterLoad)
{
    struct Case
    {
        UInt32 stored;
        bool skybox;
        bool sceneSkybox;
        bool orthographic;
        int converted;
    };
    // 0x100 becomes 1 only when the camera has a Skybox component, the scene has a skybox material
    // and the view is perspective; the last four rows drop one of these at a time, starting from
    // the full set, and get 3. An unknown pattern such as 0x1234 falls back to 1, and a 3 that is
    // already current stays 3.
    const Case cases[] = {
        {0x4100, false, false, false, 2}, {0x4000, false, false, false, 2}, {0x100, false, false, false, 3},
        {0, false, false, false, 4},      {0x1234, false, false, false, 1}, {3, true, true, false, 3},
        {0x100, true, true, false, 1},    {0x100, true, false, false, 3},   {0x100, true, true, true, 3},
        {0x100, false, true, false, 3},
    };
    RenderSettings* settings = NewObject<RenderSettings>();
    // The settings object has to sit in its manager slot before any camera is converted, since
    // that is where the scene's skybox is registered for this test.
    ASSERT_TRUE(SetManagerInSlot(kRenderSettingsSlot, settings));
    Material* material = NewObject<Material>();
    for (const Case& c : cases)
    {
        // A new game object per row, because whether a Skybox component is present is part of the
        // input.
        GameObject& gameObject = c.skybox ? MakeGameObject({"Camera", "Skybox"}) : MakeGameObject({"Camera"});
        Camera& camera = *gameObject.QueryComponent<Camera>();
        // Instance ID 0 refers to no object, which gives the rows without a scene skybox.
        settings->SetSkyboxMaterial(PPtr<Object>(c.sceneSkybox ? material->GetInstanceID() : 0));
        camera.SetOrthographic(c.orthographic);
        // The raw pattern goes in through the setter unchanged and is converted only by
        // OnAfterLoad, so the pair stands in for a load.
        camera.SetClearFlags(static_cast<int>(c.stored));
        camera.OnAfterLoad(0);
        EXPECT_EQ(camera.GetClearFlags(), c.converted) << std::hex << c.stored;
    }
    // A scene skybox reference to something other than a material counts as none.
    settings->SetSkyboxMaterial(PPtr<Object>(settings->GetInstanceID()));
    // With a Skybox component and a perspective view, the wrong type of the referenced object is
    // the one thing that keeps the result at 3 instead of 1.
    Camera& camera = *MakeGameObject({"Camera", "Skybox"}).QueryComponent<Camera>();
    camera.SetClearFlags(0x100);
    camera.OnAfterLoad(0);
    EXPECT_EQ(camera.GetClearFlags(), 3);
    // The slot is emptied before the settings are destroyed, so that it does not keep pointing at
    // a deleted object.
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DestroyObjectLocked(settings);
    DestroyObjectLocked(material);
}

// Checks what CopyFrom takes over, including position and layer of the game object, and what stays
// with the receiving camera. The source then serves for the checks on queued renderers and cull
// distance offsets.
TEST_F(CameraTest, CopyFromTakesTheViewButNotThePathOrCullDistances)
{
    Camera& source = MakeCamera();
    Camera& copy = MakeCamera();
    source.GetGameObject()->QueryComponent<Transform>()->SetWorldPosition(Vector3f(4, 5, 6));
    source.GetGameObject()->SetLayer(9);
    source.SetFieldOfView(33);
    source.SetDepth(2);
    source.SetClearFlags(2);
    // The source has path 0 and the copy path 2, so a path that was copied by mistake would show.
    // The cull distance of 50 on layer 3 does the same for the distances.
    source.SetRenderingPath(0);
    float distances[kCameraLayerCount] = {};
    distances[3] = 50;
    source.SetLayerCullDistances(distances);
    copy.SetRenderingPath(2);

    copy.CopyFrom(source);
    EXPECT_TRUE(Vector3Near(copy.GetPosition(), Vector3f(4, 5, 6), 1e-6f));
    EXPECT_EQ(copy.GetGameObject()->GetLayer(), 9u);
    EXPECT_EQ(copy.GetFieldOfView(), 33.0f);
    EXPECT_EQ(copy.GetDepth(), 2.0f);
    EXPECT_EQ(copy.GetClearFlags(), 2);
    EXPECT_EQ(copy.GetRenderingPath(), 2);
    EXPECT_EQ(copy.GetLayerCullDistances()[3], 0.0f);
    // The renderers queued for a camera go with the clear, or with the camera.
    for (int layer = 0; layer < 3; ++layer)
        source.GetIntermediateRenderers().push_back(
            new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, layer, true, true, 0));
    // The argument is the number of renderers to keep from the front. Three were queued with
    // layers 0, 1 and 2 as labels, so the one left must have layer 0.
    source.ClearIntermediateRenderers(1);
    ASSERT_EQ(source.GetIntermediateRenderers().size(), 1u);
    EXPECT_EQ(source.GetIntermediateRenderers()[0]->GetLayer(), 0);
    // The queue belongs to a camera and is not shared by copying.
    EXPECT_TRUE(copy.GetIntermediateRenderers().empty());
    float offsets[kCameraLayerCount];
    source.GetLayerCullDistanceOffsets(offsets);
    // An offset is the layer's distance less the far plane, 50 - 1000 = -950. A layer with
    // distance 0 has no limit of its own and gets 0, not -1000.
    EXPECT_EQ(offsets[3], 50.0f - 1000.0f);
    EXPECT_EQ(offsets[4], 0.0f);
}

namespace
{
// A version 1 mask that carries the type name BitField, so that the reader takes it for an older
// form of the real mask and converts it. Only bit 5 is set.
struct FirstLayoutMask
{
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits");
    }
    UInt32 m_Bits = 1u << 5;
};

// The first camera layout: the projection in a record of its own.
struct FirstCameraLayout
{
    // The type name has to be that of the real class, since this struct stands in for a stored
    // camera.
    static const char* GetTypeString() { return "Camera"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(clearFlags, "m_ClearFlags");
        transfer.Transfer(rect, "m_NormalizedViewPortRect");
        transfer.Transfer(background, "m_BackGroundColor");
        // Skipping the field removes it from the generated tree and from the written bytes alike.
        // The flag must therefore not change between making the tree and writing the data, or the
        // two would no longer fit together.
        if (withViewport)
            transfer.Transfer(viewport, "m_Viewport");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(cullingMask, "m_CullingMask");
    }

    // The values that follow differ from a new camera's defaults, for instance depth 4 against 0,
    // so a field that was not read is noticed.
    bool withViewport = true;
    UInt32 clearFlags = 2;
    Rectf rect{0.25f, 0, 0.5f, 1};
    ColorRGBAf background{1, 0, 0, 1};
    Viewport viewport;
    float depth = 4;
    FirstLayoutMask cullingMask;
};

// Writes the source to a buffer, reads it into the target with the source's own type tree and
// compares settings. The target should hold other values beforehand, or an unread field could
// pass. A failed read returns from this helper only, and the calling test goes on.
void ExpectRoundTrip(Camera& source, Camera& target)
{
    std::vector<UInt8> data;
    WriteToMemoryBuffer(data, 0,
                        [&](StreamWriteTransfer& transfer) { source.DoStreamWriteTransfer(transfer); });
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(target, ObjectTypeTree(source), data));
    EXPECT_EQ(target.GetFieldOfView(), source.GetFieldOfView());
    EXPECT_EQ(target.GetOrthographicSize(), source.GetOrthographicSize());
    EXPECT_EQ(target.GetOrthographic(), source.GetOrthographic());
    EXPECT_EQ(target.GetRenderingPath(), source.GetRenderingPath());
    EXPECT_EQ(target.GetCullingMask(), source.GetCullingMask());
    EXPECT_EQ(target.GetDepth(), source.GetDepth());
}
} // namespace

TEST_F(CameraTest, StoredLayoutsCurrentAndFirst)
{
    // The conversions between stored types have to be registered before a read meets an older
    // layout, such as the version 1 mask below.
    EnsureSafeBinaryReadConversions();
    Camera& source = MakeCamera();
    // These values all differ from what MakeCamera gives the target, so equality after the read
    // can only come from the stored data.
    source.SetFieldOfView(75);
    source.SetOrthographic(true);
    source.SetOrthographicSize(12);
    source.SetRenderingPath(1);
    source.SetCullingMask(0x0F0F);
    source.SetDepth(-2);
    Camera& target = MakeCamera();
    ExpectRoundTrip(source, target);

    const TypeTree tree = ObjectTypeTree(source);
    EXPECT_EQ(tree.m_Version, 2);
    std::vector<std::string> flagged;
    for (const TypeTree& child : tree.m_Children)
    {
        // The names are gathered in tree order and compared as a list, so both an extra flagged
        // field and a changed order fail.
        if ((child.m_MetaFlag & 0x800) != 0)
            flagged.push_back(child.m_Name);
        if (child.m_Name == "m_TargetTexture")
        {
            EXPECT_EQ(child.m_Type, "PPtr<RenderTexture>");
        }
    }
    EXPECT_EQ(flagged, (std::vector<std::string>{"m_ClearFlags", "m_BackGroundColor", "field of view"}));

    // Version 1 takes the projection from its record and ignores its aspect.
    FirstCameraLayout first;
    // The projection values differ from the camera's defaults and from the record's own, which are
    // checked further down with the record left out.
    first.viewport.nearClip = 2;
    first.viewport.farClip = 300;
    first.viewport.fov = 20;
    first.viewport.aspect = 9;
    first.viewport.orthographic = true;
    first.viewport.orthographicSize = 7;
    Camera& old = MakeCamera();
    // The first layout has no rendering path. Setting 0 in place of the default -1 shows that a
    // field absent from the data keeps the value the object had before the read.
    old.SetRenderingPath(0);
    // Taken before the read and compared after it. The stored 9 must not replace it, and neither
    // does the stored rectangle, although that is half as wide.
    const float aspect = old.GetAspect();
    ASSERT_TRUE(
        serializetest::ReadObjectTolerantly(old, GenerateTestTypeTree(first), WriteTestObject(first)));
    EXPECT_EQ(old.GetNear(), 2.0f);
    EXPECT_EQ(old.GetFar(), 300.0f);
    EXPECT_EQ(old.GetFieldOfView(), 20.0f);
    EXPECT_TRUE(old.GetOrthographic());
    EXPECT_EQ(old.GetOrthographicSize(), 7.0f);
    EXPECT_EQ(old.GetAspect(), aspect);
    EXPECT_EQ(old.GetClearFlags(), 2);
    EXPECT_EQ(old.GetDepth(), 4.0f);
    EXPECT_TRUE(RectEq(old.GetNormalizedViewportRect(), Rectf(0.25f, 0, 0.5f, 1)));
    EXPECT_EQ(old.GetRenderingPath(), 0);
    // A first-layout mask with layer 5 stands for the upper half too.
    EXPECT_EQ(old.GetCullingMask(), 0xFFFF0020u);

    // Without the record: its defaults.
    first.withViewport = false;
    // A fresh camera, so that nothing from the previous read remains.
    Camera& bare = MakeCamera();
    ASSERT_TRUE(
        serializetest::ReadObjectTolerantly(bare, GenerateTestTypeTree(first), WriteTestObject(first)));
    // 0.1 and 47 are not a new camera's 0.3 and 60, which shows that the values come from a
    // default record and were not simply left untouched.
    EXPECT_EQ(bare.GetNear(), 0.1f);
    EXPECT_EQ(bare.GetFar(), 1000.0f);
    EXPECT_EQ(bare.GetFieldOfView(), 47.0f);
    EXPECT_EQ(bare.GetOrthographicSize(), 100.0f);
    EXPECT_FALSE(bare.GetOrthographic());
}

// Takes points from world to screen or viewport and back, and checks that a ray through the same
// pixel passes through the point.
TEST_F(CameraTest, WorldAndScreenPointsRoundTrip)
{
    struct Case
    {
        const char* what;
        bool orthographic;
        Rectf rect;
        Vector3f position;
        Vector3f eulerRadians;
    };
    const Case cases[] = {
        {"perspective along +Z", false, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}},
        {"perspective, moved and turned", false, {0, 0, 1, 1}, {3, -2, 8}, {0.4f, -1.2f, 0.3f}},
        {"perspective in a corner", false, {0.5f, 0.25f, 0.5f, 0.5f}, {-1, 4, 2}, {0, 2.5f, 0}},
        {"orthographic", true, {0, 0, 1, 1}, {1, 1, 1}, {0.2f, 0.7f, 0}},
        {"orthographic in a corner", true, {0, 0.5f, 0.5f, 0.5f}, {0, 0, -5}, {0, 0, 1}},
    };
    // The points are given in the camera's local space with z from 0.5 to 90, beyond the near
    // plane at 0.3. They need not fall inside the view, as the conversions do not clip.
    const Vector3f localPoints[] = {{0, 0, 5}, {1.5f, -0.75f, 10}, {-20, 12, 90}, {0.1f, 0.2f, 0.5f}};
    Camera& camera = MakeCamera();
    Transform& transform = *camera.GetGameObject()->QueryComponent<Transform>();
    // Set once for all rows, since the perspective rows do not use it.
    camera.SetOrthographicSize(30);
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetNormalizedViewportRect(c.rect);
        transform.SetWorldPosition(c.position);
        transform.SetWorldRotation(QuaternionFromEuler(c.eulerRadians));
        for (const Vector3f& local : localPoints)
        {
            // Going through the transform gives a world point whose distance along the view is
            // known to be local.z, whatever the row's position and rotation.
            const Vector3f world = transform.TransformPoint(local);
            bool projected = false;
            const Vector3f screen = camera.WorldToScreenPoint(world, &projected);
            EXPECT_TRUE(projected) << c.what;
            // z is the distance along the view.
            EXPECT_NEAR(screen.z, local.z, 1e-4f) << c.what;
            // The tolerance grows with the distance from the camera. For (-20, 12, 90), about 93
            // units away, it is 0.0094, while for the point at 0.5 it stays near 1.5e-4.
            EXPECT_TRUE(Vector3Near(camera.ScreenToWorldPoint(screen), world, 1e-4f * (1 + Magnitude(local))))
                << c.what;
            const Vector3f viewport = camera.WorldToViewportPoint(world);
            EXPECT_TRUE(
                Vector3Near(camera.ViewportToWorldPoint(viewport), world, 1e-4f * (1 + Magnitude(local))))
                << c.what;

            // The ray through the point's pixel starts on the near plane and meets the point.
            const Ray ray = camera.ScreenPointToRay(Vector2f(screen.x, screen.y));
            EXPECT_NEAR(Magnitude(ray.direction), 1.0f, 1e-5f);
            // The offset from the camera to the ray's origin, projected on the view direction, is
            // the depth of the origin. It must be the near distance even for pixels off the
            // centre, where the origin is further from the camera than that.
            EXPECT_NEAR(Dot(ray.origin - transform.GetWorldPosition(),
                            transform.RotateVectorToWorld(Vector3f::zAxis)),
                        camera.GetNear(), 1e-4f)
                << c.what;
            // The projection of this offset on the unit direction gives the point of the ray
            // nearest to the target. If that is the target itself, the ray passes through it.
            const Vector3f toPoint = world - ray.origin;
            EXPECT_TRUE(Vector3Near(ray.origin + ray.direction * Dot(toPoint, ray.direction), world,
                                    1e-3f * (1 + Magnitude(local))))
                << c.what;
        }
    }

    // The centre of the view looks straight ahead.
    camera.SetOrthographic(false);
    // The camera keeps the position and rotation of the last row, so the expected direction is
    // taken from the transform and not written as +Z.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    const Ray centre = camera.ViewportPointToRay(Vector2f(0.5f, 0.5f));
    EXPECT_TRUE(Vector3Near(centre.direction, transform.RotateVectorToWorld(Vector3f::zAxis), 1e-5f));
    // 60 degrees vertically on 800 x 600: tan(30) * 4/3 * 2 at distance 1 across.
    camera.SetNearClipPlane(1);
    // With the near plane at 1 this comes to 2 * 0.57735 * 1.33333, about 1.5396.
    EXPECT_NEAR(camera.GetNearPlaneWidthInWorld(), 2.0f * std::tan(kPI / 6) * 800.0f / 600.0f, 1e-4f);
}

TEST_F(CameraTest, OrthographicScreenPointsMeetHandComputedWorldPoints)
{
    // An unturned camera at (1, -2, 3) looks along +Z over 800 x 600: the
    // screen spans size * 4/3 to each side and size up and down, whatever the
    // planes.
    struct Case
    {
        float size;
        float nearPlane;
        float farPlane;
    };
    // The planes vary along with the sizes, because they must have no influence on x and y. In the
    // row with near plane 3 the depth of 1 used below lies in front of the near plane and still
    // has to convert.
    const Case cases[] = {{2, 0.3f, 100},   {2, 0.3f, 1000}, {5, 0.01f, 50},    {0.5f, 1, 100},
                          {30, 0.3f, 1000}, {7, 3, 20},      {100, 0.3f, 5000}, {1, 0.1f, 30}};
    Camera& camera = MakeCamera();
    Transform& transform = *camera.GetGameObject()->QueryComponent<Transform>();
    transform.SetWorldPosition(Vector3f(1, -2, 3));
    camera.SetOrthographic(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "size " << c.size << " near " << c.nearPlane << " far " << c.farPlane);
        camera.SetOrthographicSize(c.size);
        camera.SetNearClipPlane(c.nearPlane);
        camera.SetFarClipPlane(c.farPlane);
        // For size 2 this is 2.667, so the lower left pixel of the first row lies at x = 1 - 2.667
        // = -1.667 and y = -2 - 2 = -4.
        const float halfWidth = c.size * 800.0f / 600.0f;
        const float tolerance = 1e-4f * (1 + c.size);
        // Depth is measured from the camera and not from the near plane, hence 3 + depth in each
        // expected point.
        for (float depth : {c.nearPlane, 1.0f, c.farPlane})
        {
            EXPECT_TRUE(Vector3Near(camera.ScreenToWorldPoint(Vector3f(0, 0, depth)),
                                    Vector3f(1 - halfWidth, -2 - c.size, 3 + depth), tolerance));
            EXPECT_TRUE(Vector3Near(camera.ScreenToWorldPoint(Vector3f(800, 600, depth)),
                                    Vector3f(1 + halfWidth, -2 + c.size, 3 + depth), tolerance));
            // Pixel (200, 450) is a quarter of the way across and three quarters up, which is half
            // of the half width to the left and half of the size above the centre.
            EXPECT_TRUE(Vector3Near(camera.ScreenToWorldPoint(Vector3f(200, 450, depth)),
                                    Vector3f(1 - halfWidth / 2, -2 + c.size / 2, 3 + depth), tolerance));
            EXPECT_TRUE(Vector3Near(camera.ViewportToWorldPoint(Vector3f(0.75f, 0.25f, depth)),
                                    Vector3f(1 + halfWidth / 2, -2 - c.size / 2, 3 + depth), tolerance));
        }
        // Rays of an orthographic camera are parallel to its axis.
        const Ray ray = camera.ScreenPointToRay(Vector2f(0, 600));
        // The upper left pixel has its ray start on the near plane, at 3 + near, and not at the
        // camera's position as a shared starting point would suggest.
        EXPECT_TRUE(
            Vector3Near(ray.origin, Vector3f(1 - halfWidth, -2 + c.size, 3 + c.nearPlane), tolerance));
        EXPECT_TRUE(Vector3Near(ray.direction, Vector3f::zAxis, 1e-5f));
        // Nothing narrows towards the camera in an orthographic view, so both planes have the full
        // width of twice the half width.
        EXPECT_NEAR(camera.GetFarPlaneWidthInWorld(), 2 * halfWidth, tolerance);
        EXPECT_NEAR(camera.GetNearPlaneWidthInWorld(), 2 * halfWidth, tolerance);
    }
}

// Checks the answers given when a conversion has no solution, because the point lies on the camera
// plane or the projection cannot be inverted.
TEST_F(CameraTest, ConversionsOfASingularViewFallBack)
{
    Camera& camera = MakeCamera();
    Transform& transform = *camera.GetGameObject()->QueryComponent<Transform>();
    transform.SetWorldPosition(Vector3f(1, 2, 3));
    transform.SetWorldRotation(QuaternionFromEuler(Vector3f(0, 1, 0)));
    // Starts as true, so the false expected below has to be written by the call.
    bool projected = true;
    // A point on the camera plane has no screen position.
    camera.WorldToScreenPoint(transform.TransformPoint(Vector3f(1, 0, 0)), &projected);
    EXPECT_FALSE(projected);

    // An all-zero projection has no inverse, which makes it the simplest case in which screen
    // points cannot be taken back to the world.
    Matrix4x4f zero;
    for (float& e : zero.m_Data)
        e = 0;
    camera.SetProjectionMatrix(zero);
    // The tolerance of 0 asks for exactly the origin, not for a small result of a failed
    // inversion.
    EXPECT_TRUE(Vector3Near(camera.ScreenToWorldPoint(Vector3f(400, 300, 5)), Vector3f::zero, 0));
    const Ray ray = camera.ScreenPointToRay(Vector2f(400, 300));
    EXPECT_TRUE(Vector3Near(ray.origin, Vector3f(1, 2, 3), 1e-6f));
    // The fallback ray starts at the camera but points along the world's +Z. The camera is turned
    // by one radian about Y, so its own forward direction would fail here.
    EXPECT_TRUE(Vector3Near(ray.direction, Vector3f::zAxis, 0));
}

// Loads real level files through a persistent manager and checks the camera after conversion,
// waking and registration. Both files hold the same scene, so one set of expected values serves
// for both.
TEST_F(CameraTest, CamerasLoadFromBuiltLevelsInEitherByteOrder)
{
    // The level names below are relative and are looked up under this directory.
    SetBaseDirectory(std::string(MIVRA_CAMERA_LEVELS_FOLDER) + "/Data");
    for (const char* path : {"level0", "level1"})
    {
        SCOPED_TRACE(path);
        // Created before the manager, so that messages from opening and loading are counted and
        // the capture outlives the manager at the end of the pass.
        LogCapture capture;
        // A new manager for each file keeps the mapping of one level from being reused for the
        // next.
        auto persistent = std::make_unique<PathNamePersistentManager>(2);
        // The path and local ID give an instance ID, and turning the reference into a pointer
        // brings in the object. The pointer is checked before use, as a missing object yields
        // null.
        GameObject* gameObject = PPtr<GameObject>(persistent->PathAndLocalIDToInstanceID(path, 1));
        ASSERT_NE(gameObject, nullptr);
        Camera* camera = PPtr<Camera>(persistent->PathAndLocalIDToInstanceID(path, 3));
        Skybox* skybox = PPtr<Skybox>(persistent->PathAndLocalIDToInstanceID(path, 4));
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(skybox, nullptr);

        // The old clear flags became a solid colour: the scene has no skybox material.
        EXPECT_EQ(camera->GetClearFlags(), kCameraClearSolidColor);
        EXPECT_EQ(camera->GetBackgroundColor().g, 0.5f);
        EXPECT_TRUE(RectEq(camera->GetNormalizedViewportRect(), Rectf(0.5f, 0, 0.5f, 0.5f)));
        EXPECT_EQ(camera->GetNear(), 0.5f);
        EXPECT_EQ(camera->GetFar(), 250.0f);
        EXPECT_EQ(camera->GetFieldOfView(), 35.0f);
        EXPECT_EQ(camera->GetOrthographicSize(), 8.0f);
        EXPECT_EQ(camera->GetDepth(), -1.0f);
        EXPECT_EQ(camera->GetCullingMask(), 255u);
        EXPECT_EQ(camera->GetRenderingPath(), 0);
        EXPECT_EQ(camera->GetTargetTexture(), nullptr);
        EXPECT_TRUE(Vector3Near(camera->GetPosition(), Vector3f(1, 2, 3), 0));
        // Woken on an active game object: registered, with the window's aspect.
        EXPECT_NE(std::find(manager.cameras.begin(), manager.cameras.end(), camera), manager.cameras.end());
        // The normalized rectangle (0.5, 0, 0.5, 0.5) on 800 x 600 gives (400, 0, 400, 300), and
        // so an aspect of 4/3.
        EXPECT_TRUE(RectEq(camera->GetScreenViewportRect(), Rectf(400, 0, 400, 300)));
        EXPECT_FLOAT_EQ(camera->GetAspect(), 400.0f / 300.0f);
        // Its material is not in the file.
        EXPECT_EQ(skybox->GetMaterial(), nullptr);
        // The unresolved material reference must not be reported either, so the count covers the
        // accesses above as well as the load.
        EXPECT_EQ(capture.Count(), 0u);

        // The loaded object is removed before the next pass, while its manager still exists.
        DestroyObjectLocked(gameObject);
    }
    SetBaseDirectory("");
}

// Follows one camera from the window to a texture, on to a second texture and back, checking
// rectangles, the manager's lists and its current camera at each step.
TEST_F(CameraTest, ATargetTextureGivesTheRectanglesAndMovesTheCameraBetweenLists)
{
    Camera& camera = MakeCamera();
    RenderTexture* target = NewObject<RenderTexture>();
    // Both textures have an aspect of 2, so the rectangles, not the aspect, tell which one is in
    // use.
    target->SetWidth(256);
    target->SetHeight(128);
    RenderTexture* other = NewObject<RenderTexture>();
    other->SetWidth(64);
    other->SetHeight(32);

    // Without a target before, the camera is not made current again.
    manager.current = &camera;
    int removals = manager.removals;
    camera.SetTargetTexture(target);
    EXPECT_EQ(camera.GetTargetTexture(), target);
    // Registration depends on the target, so the camera is taken out of the manager and added
    // again, and the removal also clears it as the current camera.
    EXPECT_EQ(manager.removals, removals + 1);
    EXPECT_EQ(manager.current, nullptr);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
    // The same target again changes nothing.
    removals = manager.removals;
    camera.SetTargetTexture(target);
    EXPECT_EQ(manager.removals, removals);

    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    // On 256 x 128 the rectangle starts at (128, 64), and its full-size extent is cut to the
    // remaining 128 x 64. The window's viewport does not enter into it, so the next two checks
    // expect the same.
    EXPECT_TRUE(RectEq(camera.GetScreenViewportRect(), Rectf(128, 64, 128, 64)));
    EXPECT_TRUE(RectEq(camera.GetWindowViewportRect(), Rectf(128, 64, 128, 64)));
    EXPECT_TRUE(RectEq(camera.GetRenderRectangle(), Rectf(128, 64, 128, 64)));
    // An intermediate texture of the image filters is drawn whole.
    camera.SetCurrentTargetTexture(other);
    // The current target differs from the camera's own target here, and so the normalized
    // rectangle is ignored. Setting the current target back to the camera's own brings the
    // rectangle back.
    EXPECT_TRUE(RectEq(camera.GetRenderRectangle(), Rectf(0, 0, 64, 32)));
    camera.SetCurrentTargetTexture(target);
    EXPECT_TRUE(RectEq(camera.GetRenderRectangle(), Rectf(128, 64, 128, 64)));

    // From one target to another the current camera stays current.
    manager.current = &camera;
    camera.SetTargetTexture(other);
    EXPECT_EQ(manager.current, &camera);
    // The same normalized rectangle on 64 x 32 starts at (32, 16) and leaves 32 x 16.
    EXPECT_TRUE(RectEq(camera.GetScreenViewportRect(), Rectf(32, 16, 32, 16)));
    camera.SetTargetTexture(nullptr);
    EXPECT_EQ(manager.current, nullptr);
    EXPECT_TRUE(RectEq(camera.GetScreenViewportRect(), Rectf(400, 300, 400, 300)));

    // A target that is gone counts as none.
    camera.SetTargetTexture(other);
    // The current target is cleared first, so that only the camera's own target reference is left
    // to deal with the destroyed texture.
    camera.SetCurrentTargetTexture(nullptr);
    DestroyObjectLocked(other);
    // The reference has to resolve to null once the texture is gone, after which the rectangles
    // come from the window again.
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_TRUE(RectEq(camera.GetScreenViewportRect(), Rectf(400, 300, 400, 300)));
    DestroyObjectLocked(target);
}

namespace
{
// The first projector layout: the projection in a record that holds only
// some of its fields.
struct PartialViewport
{
    // Named like the full record, so the reader matches the two by field name and fills in what is
    // missing here, such as the far plane.
    static const char* GetTypeString() { return "Viewport"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Fields are matched by these strings, spaces included, so they have to stay exactly as
        // stored.
        transfer.Transfer(nearClip, "nearClip");
        transfer.Transfer(fov, "fov");
        transfer.Transfer(orthographic, "is ortho graphic");
    }
    float nearClip = 0.5f;
    float fov = 30.0f;
    bool orthographic = true;
};

struct FirstProjectorLayout
{
    // Read into a real Projector, and therefore stored under its type name.
    static const char* GetTypeString() { return "Projector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version selects the path that reads the projection from the record instead of from
        // separate fields.
        transfer.SetVersion(1);
        transfer.Transfer(viewport, "m_Viewport");
        transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    }
    PartialViewport viewport;
    BitField ignoreLayers{0x100};
};

// The stored tree and stream bytes of an object as its class lays it out.
StoredObject StoreNative(Object& object, std::size_t size)
{
    // Both halves come from the object's own transfer code: first the tree that describes the
    // fields, then the bytes in the same order. The size must be that of the concrete class, as it
    // cannot be found from an Object reference.
    StoredObject stored;
    TypeTreeTransfer transfer(stored.tree, 0, &object, size);
    object.DoTypeTreeTransfer(transfer);
    WriteToMemoryBuffer(stored.data, 0,
                        [&](StreamWriteTransfer& write) { object.DoStreamWriteTransfer(write); });
    return stored;
}

// Changes the label of direct children only and leaves the bytes alone, which is how data with an
// older field name looks to the reader. A name that is not found changes nothing, so the caller
// must spell it exactly.
void RenameChild(TypeTree& tree, const char* from, const char* to)
{
    for (TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == from)
            child.m_Name = to;
    }
}
} // namespace

// Checks a projector's defaults, the exact order and size of its stored form, and reading from the
// current layout, from one with an older field name and from the first layout.
TEST_F(CameraTest, ProjectorsStoreTheirSettingsAndReadOlderLayouts)
{
    EnsureSafeBinaryReadConversions();
    Projector& source = *MakeGameObject({"Projector"}).QueryComponent<Projector>();
    EXPECT_EQ(source.GetNearClipPlane(), 0.1f);
    EXPECT_EQ(source.GetFarClipPlane(), 100.0f);
    EXPECT_EQ(source.GetFieldOfView(), 60.0f);
    EXPECT_EQ(source.GetOrthographicSize(), 10.0f);
    EXPECT_FALSE(source.GetOrthographic());
    EXPECT_TRUE(source.GetEnabled());
    // All four values differ from the defaults, so a target that shows them must have read them.
    source.SetOrthographic(true);
    source.SetOrthographicSize(4);
    source.SetAspectRatio(2);
    source.SetIgnoreLayers(0x30);
    const StoredObject stored = StoreNative(source, sizeof(Projector));
    EXPECT_EQ(stored.tree.m_Version, 2);
    std::vector<std::string> names;
    for (const TypeTree& child : stored.tree.m_Children)
        names.push_back(child.m_Name);
    // The order matters as well as the names, because the bytes follow the order of the tree.
    EXPECT_EQ(names,
              (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_NearClipPlane", "m_FarClipPlane",
                                        "m_FieldOfView", "m_AspectRatio", "m_Orthographic",
                                        "m_OrthographicSize", "m_Material", "m_IgnoreLayers"}));
    // Behaviour part, five floats, the flag padded to four bytes, the
    // material reference and the mask.
    EXPECT_EQ(stored.data.size(), 8u + 4u + 5u * 4u + 4u + 8u + 4u);

    // The current layout, once under the old name of the flag.
    for (bool oldName : {false, true})
    {
        SCOPED_TRACE(oldName);
        // Renaming works on a copy, so the stored original stays intact for other passes.
        StoredObject renamed = stored;
        if (oldName)
            RenameChild(renamed.tree, "m_Orthographic", "m_IsOrthoGraphic");
        Projector& target = *MakeGameObject({"Projector"}).QueryComponent<Projector>();
        ASSERT_TRUE(serializetest::ReadObjectTolerantly(target, renamed.tree, renamed.data));
        // A new projector is not orthographic, so if the old name were not recognised this would
        // be false.
        EXPECT_TRUE(target.GetOrthographic());
        EXPECT_EQ(target.GetOrthographicSize(), 4.0f);
        EXPECT_EQ(target.GetAspectRatio(), 2.0f);
        EXPECT_EQ(target.GetIgnoreLayers(), 0x30u);
    }

    // The first layout: what its record lacks takes the record's defaults.
    FirstProjectorLayout first;
    Projector& old = *MakeGameObject({"Projector"}).QueryComponent<Projector>();
    ASSERT_TRUE(
        serializetest::ReadObjectTolerantly(old, GenerateTestTypeTree(first), WriteTestObject(first)));
    EXPECT_EQ(old.GetNearClipPlane(), 0.5f);
    // The far plane of 1000 and the size of 100 come from the record's defaults. The projector's
    // own would be 100 and 10, so the two sources cannot be confused.
    EXPECT_EQ(old.GetFarClipPlane(), 1000.0f);
    EXPECT_EQ(old.GetFieldOfView(), 30.0f);
    EXPECT_EQ(old.GetAspectRatio(), 1.0f);
    EXPECT_TRUE(old.GetOrthographic());
    EXPECT_EQ(old.GetOrthographicSize(), 100.0f);
    EXPECT_EQ(old.GetIgnoreLayers(), 0x100u);
}

// Checks an occlusion area's defaults and its stored bytes, and that its resolution is also read
// under the older name.
TEST_F(CameraTest, OcclusionAreasLoadTheirBoxIncludingTheOldResolutionName)
{
    EnsureSafeBinaryReadConversions();
    OcclusionArea& source = *MakeGameObject({"OcclusionArea"}).QueryComponent<OcclusionArea>();
    EXPECT_EQ(source.m_Size, Vector3f(1, 1, 1));
    EXPECT_EQ(source.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(source.m_TargetResolution, 0);
    EXPECT_TRUE(source.m_IsViewVolume);
    EXPECT_TRUE(source.m_IsTargetVolume);
    source.m_Size = Vector3f(2, 3, 4);
    source.m_Center = Vector3f(-1, 0, 1);
    // The flags are given different values, so that swapping them, in the bytes or on reading,
    // would be seen.
    source.m_IsViewVolume = false;
    source.m_TargetResolution = 77;
    const StoredObject stored = StoreNative(source, sizeof(OcclusionArea));
    EXPECT_EQ(stored.tree.m_Version, 2);
    // The component's reference, two vectors, two flags padded to four bytes
    // and the resolution.
    ASSERT_EQ(stored.data.size(), 8u + 24u + 4u + 4u);
    // The flags follow the 8-byte reference and the 24 bytes of two vectors, at offsets 32 and 33.
    // The size asserted just before keeps these indices in range.
    EXPECT_EQ(stored.data[8 + 24], 0);
    EXPECT_EQ(stored.data[8 + 25], 1);
    for (bool oldName : {false, true})
    {
        SCOPED_TRACE(oldName);
        StoredObject renamed = stored;
        if (oldName)
            RenameChild(renamed.tree, "m_TargetResolution", "m_Resolution");
        OcclusionArea& target = *MakeGameObject({"OcclusionArea"}).QueryComponent<OcclusionArea>();
        ASSERT_TRUE(serializetest::ReadObjectTolerantly(target, renamed.tree, renamed.data));
        // The default is 0, so 77 shows that the renamed field was found. The checks after it show
        // that the renaming did not shift the fields around it.
        EXPECT_EQ(target.m_TargetResolution, 77);
        EXPECT_EQ(target.m_Size, Vector3f(2, 3, 4));
        EXPECT_EQ(target.m_Center, Vector3f(-1, 0, 1));
        EXPECT_FALSE(target.m_IsViewVolume);
        EXPECT_TRUE(target.m_IsTargetVolume);
    }
}
