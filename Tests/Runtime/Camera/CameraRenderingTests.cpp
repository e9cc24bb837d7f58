/*
 * Drives cameras through the render manager and checks the order of their messages, the pixels
 * they leave on a graphics device and the matrices and globals they hand to shaders. The fixtures
 * build on one another: the base one puts a render manager and a scene into their manager slots,
 * the next adds a device, a render loop hook and boxes to draw, and later ones add coloured cubes
 * or projectors. Cameras and layers write to one shared log, which the tests empty as they compare
 * it, so a comparison covers what happened since the previous one. The drawing is supplied through
 * a global hook table, and file-level vectors and flags carry results from those hooks back to the
 * tests. Set-up must install the hooks after the managers, and tear-down undoes things in roughly
 * the reverse order.
 */
#include "External/shaderlang/Library/GrabPass.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Math/MathTestUtilities.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/DestroyLikeAScript.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace cameratest;

namespace
{
::testing::AssertionResult Vector4Near(const Vector4f& actual, const Vector4f& expected,
                                       float tolerance = 1e-6f)
{
    const float a[4] = {actual.x, actual.y, actual.z, actual.w};
    const float e[4] = {expected.x, expected.y, expected.z, expected.w};
    for (int i = 0; i < 4; ++i)
    {
        // Written as a negated <= so that a NaN component fails: a comparison with NaN is false,
        // and the negation turns that into a failure. A plain > test would let NaN through.
        if (!(std::fabs(a[i] - e[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "component " << i << " is " << a[i] << ", expected " << e[i];
    }
    return ::testing::AssertionSuccess();
}

// Swaps the shared log with an empty vector, so the caller gets the messages gathered so far and
// the log starts afresh. Calling it without using the result simply discards what is there.
std::vector<std::string> TakeLog()
{
    std::vector<std::string> log;
    log.swap(CameraMessageLog::Log());
    return log;
}

// The cameras' messages around a cull and a render.
std::vector<std::string> Frame(std::initializer_list<const char*> rendered)
{
    // Builds three messages for one camera before moving to the next, because a camera is culled
    // and rendered completely before the following one is culled. Frame({"a", "b"}) is a's three
    // messages and then b's three, six entries in all.
    std::vector<std::string> log;
    for (const char* label : rendered)
    {
        for (const char* message : {"OnPreCull", "OnPreRender", "OnPostRender"})
            log.push_back(std::string(label) + " " + message);
    }
    return log;
}

// Gives each test a fresh render manager and scene in the global manager slots, with helpers to
// make cameras whose messages can be told apart by label.
class RenderManagerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        FillManagerClassIDs(GetManagerTable());
        // The log is shared by the whole program, so messages left by an earlier test are dropped
        // before this one starts.
        TakeLog();
        render = NewObject<RenderManager>();
        ASSERT_TRUE(SetManagerInSlot(kRenderManagerSlot, render));
        scene = NewObject<Mivra::Scene>();
        ASSERT_TRUE(SetManagerInSlot(kSceneSlot, scene));
    }
    void TearDown() override
    {
        // The culler is flushed and the base class torn down while both managers are still in
        // their slots. After that each slot is emptied before its object is destroyed, so that a
        // slot does not keep pointing at a freed manager.
        Culler::FlushAll();
        CameraTest::TearDown();
        SetManagerInSlot(kSceneSlot, nullptr);
        DestroyObjectLocked(scene);
        SetManagerInSlot(kRenderManagerSlot, nullptr);
        DestroyObjectLocked(render);
    }

    // Puts the camera and the log component on the same game object, which is how the camera's
    // messages come to be recorded under the given label.
    Camera& MakeLoggedCamera(const char* label, float depth)
    {
        GameObject& gameObject = MakeGameObject({"Camera", "CameraMessageLog"});
        gameObject.QueryComponent<CameraMessageLog>()->label = label;
        Camera& camera = *gameObject.QueryComponent<Camera>();
        camera.SetDepth(depth);
        return camera;
    }
    // Needs a camera made by MakeLoggedCamera, since the component is dereferenced without a
    // check.
    static CameraMessageLog& LogOf(Camera& camera) { return *camera.QueryComponent<CameraMessageLog>(); }

    // Turns cameras into the list type the render manager returns, keeping their order, so that
    // comparing two lists checks the sequence as well as the membership.
    RenderManager::CameraList IDs(std::initializer_list<Camera*> cameras)
    {
        RenderManager::CameraList ids;
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }

    void RenderFrame()
    {
        // Off-screen cameras go in a pass of their own before the on-screen ones, so their depth
        // does not compete with that of the cameras on the screen.
        render->RenderOffscreenCameras();
        render->RenderCameras();
    }

    RenderManager* render = nullptr;
    Mivra::Scene* scene = nullptr;
};

// Two cameras share depth 1 and must keep the order in which they were made. The off-screen one
// has the highest depth, 5, and still comes first in the frame because its target texture moves it
// to the other list.
TEST_F(RenderManagerTest, CamerasRenderByDepthWithTheOffscreenOnesFirst)
{
    Camera& first = MakeLoggedCamera("first", 1);
    Camera& back = MakeLoggedCamera("back", -1);
    Camera& second = MakeLoggedCamera("second", 1);
    Camera& offscreen = MakeLoggedCamera("offscreen", 5);
    RenderTexture* texture = NewObject<RenderTexture>();
    offscreen.SetTargetTexture(texture);

    EXPECT_EQ(render->GetOnscreenCameras(), IDs({&back, &first, &second}));
    EXPECT_EQ(render->GetOffscreenCameras(), IDs({&offscreen}));
    RenderFrame();
    EXPECT_EQ(TakeLog(), Frame({"offscreen", "back", "first", "second"}));
    // The last camera rendered stays current after the frame; later tests on built-in values and
    // grab passes rely on the same rule.
    EXPECT_EQ(render->GetCurrentCamera(), &second);

    // A camera that is not enabled is neither culled nor rendered.
    first.SetEnabled(false);
    RenderFrame();
    EXPECT_EQ(TakeLog(), Frame({"offscreen", "back", "second"}));
    DestroyObjectLocked(texture);
}

// Cameras change the list from inside their own callbacks. The loop goes on with the cameras and
// the order it started with, skips those that are disabled or destroyed by the time their turn
// comes, and applies additions and reordering afterwards.
TEST_F(RenderManagerTest, ChangesDuringTheLoopWaitForItsEnd)
{
    Camera& a = MakeLoggedCamera("a", 0);
    Camera& b = MakeLoggedCamera("b", 1);
    Camera& c = MakeLoggedCamera("c", 2);
    Camera& e = MakeLoggedCamera("e", 3);
    Camera* added = nullptr;
    LogOf(a).onPreCull = [&]
    {
        // Later in the list, and no longer enabled when its turn comes.
        c.SetEnabled(false);
        // The new camera has the same depth as a, so it is listed behind a once the loop has
        // ended. It takes no part in the running loop even though cameras of greater depth are
        // still to come.
        added = &MakeLoggedCamera("added", 0);
    };
    // Moved in front only after the loop.
    LogOf(a).onPreRender = [&] { e.SetDepth(-1); };
    // Culled but not rendered.
    LogOf(b).onPreCull = [&] { b.SetEnabled(false); };

    render->RenderCameras();
    // Traced: a renders fully and disables c, so c leaves no message at all. Then b disables
    // itself while being culled and stops after OnPreCull. Last comes e, still in its old place,
    // although its depth is already -1. The added camera is absent.
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"a OnPreCull", "a OnPreRender", "a OnPostRender", "b OnPreCull",
                                        "e OnPreCull", "e OnPreRender", "e OnPostRender"}));
    ASSERT_NE(added, nullptr);
    // Both b and c are disabled and so unlisted. The rest sort as e at -1, then a and the added
    // camera at 0 in the order they joined.
    EXPECT_EQ(render->GetOnscreenCameras(), IDs({&e, &a, added}));

    // A camera removed and added again during one loop stays listed.
    LogOf(a).onPreCull = [&]
    {
        a.SetEnabled(false);
        a.SetEnabled(true);
    };
    // Cleared so that e's depth is not set again in the loops below.
    LogOf(a).onPreRender = nullptr;
    render->RenderCameras();
    EXPECT_EQ(TakeLog(), Frame({"e", "a", "added"}));
    // Being enabled again counts as joining anew, so a now stands behind the added camera of equal
    // depth. The loop just run still used the old order, with a first.
    EXPECT_EQ(render->GetOnscreenCameras(), IDs({&e, added, &a}));

    // A camera destroyed during the loop leaves the list afterwards.
    LogOf(e).onPreCull = [&] { DestroyObjectLocked(added->GetGameObject()); };
    LogOf(a).onPreCull = nullptr;
    render->RenderCameras();
    // The added camera is second in the list here, but e destroys it during its own cull, before
    // its turn, so it sends nothing.
    EXPECT_EQ(TakeLog(), Frame({"e", "a"}));
    EXPECT_EQ(render->GetOnscreenCameras(), IDs({&e, &a}));
}

// A camera's game object destroyed the way a script does it, from each of
// the camera's messages: the camera renders to the end, the next one too,
// and it is gone and unlisted after the loop.
TEST_F(RenderManagerTest, ACameraThatDestroysItsGameObjectWhileItRendersGoesAfterItsTurn)
{
    // One round for each message. A round starts with two new cameras and ends with neither left,
    // so the rounds do not influence each other.
    for (const char* message : {"OnPreCull", "OnPreRender", "OnPostRender"})
    {
        SCOPED_TRACE(message);
        Camera& destroyer = MakeLoggedCamera("destroyer", 0);
        Camera& after = MakeLoggedCamera("after", 1);
        // The ID is taken before rendering, because the game object is gone when the lookup below
        // checks for it and the camera reference can no longer be used.
        const int gameObjectID = destroyer.GetGameObject()->GetInstanceID();
        const auto destroy = [gameObjectID] { DestroyLikeAScript(gameObjectID); };
        // The conditional that follows selects one of the three callbacks themselves, not a copy,
        // so the assignment stores the destroying function in that callback and leaves the other
        // two unset.
        CameraMessageLog& log = LogOf(destroyer);
        (std::string(message) == "OnPreCull"     ? log.onPreCull
         : std::string(message) == "OnPreRender" ? log.onPreRender
                                                 : log.onPostRender) = destroy;

        render->RenderCameras();
        EXPECT_EQ(TakeLog(), Frame({"destroyer", "after"}));
        EXPECT_EQ(Object::LookupInstanceIDNoLock(gameObjectID), nullptr);
        EXPECT_EQ(render->GetOnscreenCameras(), IDs({&after}));
        // Clears the second camera away so that the next round's list holds just its own cameras.
        DestroyObjectLocked(after.GetGameObject());
    }
}

TEST_F(RenderManagerTest, CurrentCameraWindowAndRenderables)
{
    Camera& a = MakeLoggedCamera("a", 0);
    Camera& b = MakeLoggedCamera("b", 1);
    // Disabling the current camera makes the manager pick another enabled one: with b off that is
    // a, and with a off as well there is none, so the result is null.
    render->SetCurrentCamera(&b);
    b.SetEnabled(false);
    EXPECT_EQ(render->GetCurrentCamera(), &a);
    a.SetEnabled(false);
    EXPECT_EQ(render->GetCurrentCamera(), nullptr);

    // On-screen cameras take the window's aspect; the viewport defaults to the window.
    a.SetEnabled(true);
    render->SetWindowRect(Rectf(0, 0, 200, 100));
    // The aspect is the window's width over its height, 200 / 100 = 2.
    EXPECT_FLOAT_EQ(a.GetAspect(), 2.0f);
    EXPECT_EQ(render->GetWindowViewportRect(), Rectf(0, 0, 200, 100));
    // The second rectangle is the viewport inside the window. Once given, it replaces the default
    // of using the window rectangle.
    render->SetWindowRect(Rectf(0, 0, 200, 100), Rectf(10, 0, 100, 100));
    EXPECT_EQ(render->GetWindowViewportRect(), Rectf(10, 0, 100, 100));

    // Stands in for something to be drawn. Its drawing does nothing, since just the registration
    // and its order are checked here.
    struct Named : Renderable
    {
        explicit Named(const char* n) : name(n) {}
        void RenderRenderable() override {}
        const char* name;
    } halo("halo"), projector("projector"), other("other");
    // Entries are kept by ascending queue, and within one queue by the order of adding, so halo
    // precedes other at 3000. The same object may be registered under several queues and then
    // appears once for each.
    render->AddRenderable(halo, 3000);
    render->AddRenderable(projector, 2501);
    render->AddRenderable(other, 3000);
    render->AddRenderable(halo, 4000);
    // Formats each entry as name@queue. The downcast holds because this test registers nothing but
    // Named objects.
    const auto names = [this]
    {
        std::vector<std::string> out;
        for (const auto& entry : render->GetRenderables())
            out.push_back(static_cast<Named*>(entry.second)->name + std::string("@") +
                          std::to_string(entry.first));
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"projector@2501", "halo@3000", "other@3000", "halo@4000"}));
    // Removal takes no queue and drops the object from all the queues it was added under, so both
    // halo@3000 and halo@4000 go.
    render->RemoveRenderable(halo);
    EXPECT_EQ(names(), (std::vector<std::string>{"projector@2501", "other@3000"}));
}

// Logs its preparation and its drawing.
class LoggedLayer : public CameraRenderable
{
public:
    explicit LoggedLayer(const char* name) : m_Name(name) {}
    // Writes to the same log as the cameras, so a test can compare where preparation and drawing
    // fall in relation to the camera messages.
    void PrepareForCamera(Camera&) override { CameraMessageLog::Log().push_back(m_Name + " prepare"); }
    void RenderForCamera(Camera&) override { CameraMessageLog::Log().push_back(m_Name + " draw"); }

private:
    std::string m_Name;
};

// Layers are prepared in the reverse of the order they were added and drawn in the order they were
// added: flares then halos were added, so the log shows halos prepared first and flares drawn
// first. Preparation comes before OnPreRender and drawing after OnPostRender. OnPreCull is absent
// when Render is called directly, because it belongs to the cull.
TEST_F(RenderManagerTest, RenderLayersAndMessagesWithAndWithoutReplacementShaders)
{
    Camera& camera = MakeLoggedCamera("camera", 0);
    LoggedLayer flares("flares"), halos("halos");
    camera.AddRenderLayer(&flares);
    camera.AddRenderLayer(&halos);
    Shader* shader = NewObject<Shader>();
    const std::string tag = "RenderType";

    camera.Render(kRenderFlagSetTarget, nullptr, std::string());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"halos prepare", "flares prepare", "camera OnPreRender",
                                                   "camera OnPostRender", "flares draw", "halos draw"}));
    // A shader passed in: no messages, no layers.
    camera.Render(kRenderFlagSetTarget, shader, tag);
    EXPECT_EQ(TakeLog(), std::vector<std::string>());
    // The camera's own replacement shader: messages, but no layers.
    camera.SetReplacementShader(shader->GetInstanceID(), tag);
    camera.Render(kRenderFlagSetTarget, nullptr, std::string());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"camera OnPreRender", "camera OnPostRender"}));
    // Without this the remaining renders would go on using the replacement shader and skip the
    // layers.
    camera.ResetReplacementShader();

    // Disabled, the camera draws its layers only when rendered on its own.
    camera.SetEnabled(false);
    camera.Render(kRenderFlagSetTarget, nullptr, std::string());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"halos prepare", "flares prepare", "camera OnPreRender",
                                                   "camera OnPostRender"}));
    // The renderers' queued changes come in before the immediate render culls.
    const CameraRenderingHooks hooks = GetCameraRenderingHooks();
    // A changed copy of the hooks is installed for a single call and the original put back
    // straight after, so the extra log entry cannot show up in later renders.
    CameraRenderingHooks updating = hooks;
    updating.updateQueuedRenderers = [] { CameraMessageLog::Log().push_back("queued renderers updated"); };
    SetCameraRenderingHooks(updating);
    camera.RenderImmediately(kRenderFlagSetTarget, nullptr, std::string());
    SetCameraRenderingHooks(hooks);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"queued renderers updated", "camera OnPreCull",
                                                   "halos prepare", "flares prepare", "camera OnPreRender",
                                                   "camera OnPostRender", "flares draw", "halos draw"}));
    // The layers are local variables while the camera lives until tear-down, so the camera must
    // let go of their addresses before this function returns.
    camera.RemoveRenderLayer(&flares);
    camera.RemoveRenderLayer(&halos);
    DestroyObjectLocked(shader);
}

TEST_F(RenderManagerTest, SoftParticlesAreOnWithAForwardCamerasDepthTexture)
{
    // The capabilities are global, so the whole structure is copied here and put back at the end.
    // The checks in between are EXPECTs, which do not return early, so a failed check still
    // reaches the restoring lines.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    gGraphicsCaps.shaderCaps = 30;
    CameraRenderingHooks hooks;
    // Reports soft particles as wanted by the quality settings. The keyword then depends on
    // whether the camera has a depth texture, which is what the three steps below vary.
    hooks.getQuality = []
    {
        CameraQuality quality;
        quality.softParticles = true;
        return quality;
    };
    SetCameraRenderingHooks(hooks);
    Camera& camera = MakeLoggedCamera("camera", 0);
    camera.SetRenderingPath(kRenderPathForward);
    // Keywords are bits in one global mask and the index is the bit's position: an index of 3
    // would give the mask 8.
    const std::uint32_t softParticles = 1u << GetShaderKeywordIndex("SOFTPARTICLES_ON");

    camera.SetDepthTextureMode(1);
    camera.RenderDepthTextures();
    EXPECT_NE(gShaderKeywords & softParticles, 0u);
    // The keyword must be actively cleared again. It was set by the step before, so merely leaving
    // it alone would fail this check.
    camera.SetDepthTextureMode(0);
    camera.RenderDepthTextures();
    EXPECT_EQ(gShaderKeywords & softParticles, 0u);
    // Without depth textures on the device there is none to read.
    camera.SetDepthTextureMode(1);
    // The mode still asks for a depth texture, but the device no longer offers the format, and the
    // request alone must not switch the keyword on.
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = false;
    camera.RenderDepthTextures();
    EXPECT_EQ(gShaderKeywords & softParticles, 0u);

    SetCameraRenderingHooks(CameraRenderingHooks());
    gGraphicsCaps = saved;
}

// A clock that stands still until a test assigns to time, which makes the time-based shader values
// exact.
class FixedTime : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
    float GetDeltaTime() const override { return 0.02f; }
    int GetFrameCount() const override { return 0; }
    double time = 0;
};

TEST_F(RenderManagerTest, CameraShaderGlobals)
{
    // The global sheet must exist before GetGlobalProperties is dereferenced below.
    ShaderLang::InitializeGlobalPropertySheet();
    FixedTime time;
    SetTimeManagerInterface(&time);
    Camera& camera = MakeLoggedCamera("camera", 0);
    Transform& transform = *camera.QueryComponent<Transform>();
    transform.SetWorldPosition(Vector3f(1, 2, 3));
    // A quarter turn about Y swings the camera's forward axis from +Z to +X, so a matrix that left
    // out the rotation would give a visibly different point.
    transform.SetWorldRotation(QuaternionFromEuler(Vector3f(0, kPI / 2, 0)));
    ShaderLang::PropertySheet& sheet = *ShaderLang::GetGlobalProperties();
    const auto value = [&sheet](const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return sheet.GetVector(property);
    };

    time.time = 10;
    camera.SetupShaderGlobals();
    // The components are t / 20, t, 2t and 3t, which for t = 10 gives 0.5, 10, 20 and 30.
    EXPECT_TRUE(Vector4Near(value("_Time"), Vector4f(0.5f, 10, 20, 30)));
    // The angles are t / 8, t / 4, t / 2 and t: 1.25, 2.5, 5 and 10 for t = 10. The cosines below
    // use the same four.
    EXPECT_TRUE(Vector4Near(value("_SinTime"),
                            Vector4f(std::sin(1.25f), std::sin(2.5f), std::sin(5.0f), std::sin(10.0f))));
    EXPECT_TRUE(Vector4Near(value("_CosTime"),
                            Vector4f(std::cos(1.25f), std::cos(2.5f), std::cos(5.0f), std::cos(10.0f))));
    time.time = 4;
    camera.SetupShaderGlobals();
    // The components are t, 2t, 3t and 4t, each reduced to the range from 0 to pi. For t = 4 the
    // last is 16, which holds pi five times and leaves about 0.292. Subtracting the multiples
    // costs some precision, hence the wider tolerance.
    EXPECT_TRUE(
        Vector4Near(value("_PiTime"), Vector4f(4 - kPI, 8 - 2 * kPI, 12 - 3 * kPI, 16 - 5 * kPI), 1e-5f));

    FastPropertyName cameraToWorld, worldToCamera, reflection;
    cameraToWorld.Init("_CameraToWorld");
    worldToCamera.Init("_WorldToCamera");
    reflection.Init("_Reflection");
    // One unit ahead in the camera's space becomes (1, 0, 0) after the rotation, and adding the
    // position (1, 2, 3) gives (2, 2, 3).
    const Vector3f ahead = sheet.GetMatrix(cameraToWorld)->MultiplyPoint3(Vector3f(0, 0, 1));
    EXPECT_TRUE(Vector3Near(ahead, Vector3f(2, 2, 3), 1e-5f)) << "the camera looks along +X";
    // The camera's own position must land on the origin of its space, which checks the translation
    // of the inverse matrix.
    EXPECT_TRUE(Vector3Near(sheet.GetMatrix(worldToCamera)->MultiplyPoint3(Vector3f(1, 2, 3)), Vector3f::zero,
                            1e-5f));
    // The reflection matrix is camera-to-world with the camera's Y turned round: one unit up comes
    // out below the camera, at (1, 1, 3) and not (1, 3, 3).
    EXPECT_TRUE(Vector3Near(sheet.GetMatrix(reflection)->MultiplyPoint3(Vector3f(0, 1, 0)), Vector3f(1, 1, 3),
                            1e-5f));
    // The clock is a local variable, so the global pointer to it is cleared before it goes out of
    // scope.
    SetTimeManagerInterface(nullptr);
}

TEST(ClearFlags, BuffersClearedByEachFlag)
{
    struct Case
    {
        int flags;
        bool skybox;
        int buffers;
    };
    // Clearing to a skybox leaves colour alone if there is a skybox, as it will cover the colour,
    // and falls back to clearing everything if there is none. The other settings give the same
    // buffers with or without a skybox, and depth and stencil are cleared together.
    const Case cases[] = {
        {kCameraClearSkybox, false, kClearAll},
        {kCameraClearSkybox, true, kClearDepth | kClearStencil},
        {kCameraClearSolidColor, true, kClearAll},
        {kCameraClearDepthOnly, false, kClearDepth | kClearStencil},
        {kCameraClearNothing, false, 0},
        // Older data not yet converted.
        {0, false, kClearAll},
        {0x4100, true, kClearAll},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetClearBuffers(c.flags, c.skybox), c.buffers) << c.flags << " " << c.skybox;
}

// Each visible node's materials, drawn with the pass that setPass applies
// for the material (none when it gives no channels).
template <class SetPass> void DrawEachMaterial(VisibleNodes& nodes, SetPass setPass)
{
    for (VisibleNode* node : nodes)
    {
        // Entries of the visible list can be null and are passed over.
        if (node == nullptr)
            continue;
        BaseRenderer& renderer = *node->sceneNode->renderer;
        // Set once for each node, before its materials, since all of its sub-meshes share one
        // transform.
        GetGfxDevice().SetWorldMatrix(node->worldMatrix);
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        {
            // An empty slot and a pass that gives no channels both end in a null pointer here, so
            // neither is drawn. The slot number is translated to a sub-mesh index separately, as
            // the two need not be equal.
            Material* material = renderer.GetMaterial(i);
            if (const ChannelAssigns* channels = material != nullptr ? setPass(*material) : nullptr)
                renderer.Render(renderer.GetSubsetIndex(i), *channels);
        }
    }
}

// Until the render loops exist: each visible node's materials with pass 0.
void DrawWithPassZero(Camera& camera, VisibleNodes& nodes)
{
    // The skybox goes in before the nodes, so that they are drawn over it.
    camera.RenderSkybox();
    DrawEachMaterial(nodes, [](Material& material) { return material.SetPass(0); });
}

// Width and height of the window, and of the area read back. With the orthographic view camera,
// which sees 2 units of height, one world unit covers 32 pixels, and the pixel positions in the
// tests follow from that.
constexpr int kImageSize = 64;

// Adds a started graphics device and a render loop to the managers, so that tests can read real
// pixels. It owns the boxes and assets made through its helpers and frees them in tear-down.
class CameraOnDevice : public RenderManagerTest
{
protected:
    // Runs once before the first test of a suite, hence before SetUp starts a device.
    static void SetUpTestSuite() { SetUseOffscreenMasterContext(true); }
    void SetUp() override
    {
        RenderManagerTest::SetUp();
        device = m_Device.Start();
        ASSERT_NE(device, nullptr);
        CameraRenderingHooks hooks;
        hooks.renderLoop = &DrawWithPassZero;
        SetCameraRenderingHooks(hooks);
        // The window is made the same size as the area read back, so window coordinates and pixel
        // coordinates agree.
        render->SetWindowRect(Rectf(0, 0, kImageSize, kImageSize));
    }
    void TearDown() override
    {
        // The order matters. Boxes leave the scene before they are deleted because the scene
        // refers to their nodes, materials and shaders go after the boxes that use them, the
        // device stops once the assets are gone, and the scene itself is destroyed last by the
        // base class.
        SetCameraRenderingHooks(CameraRenderingHooks());
        for (BoxRenderer* box : m_Boxes)
        {
            scene->RemoveRenderer(box->GetSceneNode());
            delete box;
        }
        for (Object* object : m_Assets)
            DestroyObjectLocked(object);
        m_Device.Stop();
        RenderManagerTest::TearDown();
    }

    // The colour is shader source text including its brackets, such as "(1, 0, 0, 1)". Culling is
    // off, so a face is drawn whichever way it is turned.
    Material* FlatMaterial(const char* color)
    {
        return TextMaterial(std::string("Shader \"Test/Flat\" { SubShader { Pass { Cull Off Color ") + color +
                            " } } }");
    }
    Material* TextMaterial(const std::string& text)
    {
        Shader* shader = NewObject<Shader>();
        shader->SetScriptText(text);
        Material* material = Material::CreateMaterialObject(0);
        material->SetShader(shader);
        // The material is listed before its shader so that tear-down destroys the user before what
        // it uses.
        m_Assets.push_back(material);
        m_Assets.push_back(shader);
        return material;
    }
    // The fixture keeps ownership of the box and the scene is just told of it, which is why
    // tear-down has to remove it and delete it separately.
    void AddBox(Material* material, const AABB& box, int layer = 0)
    {
        m_Boxes.push_back(new BoxRenderer(material, box, layer));
        scene->AddRenderer(*m_Boxes.back());
    }
    // A square at z = 5 as a thin box.
    void AddSquare(Material* material, const Rectf& rect, int layer)
    {
        // The bounds take a centre and half sizes. Rectf(-0.5, -0.5, 1, 1) becomes centre (0, 0,
        // 5) with half sizes (0.5, 0.5, 0.01), so the side facing the camera lies at z = 4.99, a
        // value the depth tests depend on.
        AddBox(material,
               AABB(Vector3f(rect.x + rect.width / 2, rect.y + rect.height / 2, 5),
                    Vector3f(rect.width / 2, rect.height / 2, 0.01f)),
               layer);
    }

    // Orthographic, looking along +Z from the origin over 2 units of height.
    Camera& MakeViewCamera(const char* label, float depth)
    {
        Camera& camera = MakeLoggedCamera(label, depth);
        camera.SetOrthographic(true);
        // The size is half the height, so y runs from -1 to 1. Over a square viewport x does too,
        // and x = -0.5 falls on pixel column 16.
        camera.SetOrthographicSize(1);
        return camera;
    }

    std::vector<unsigned char> ReadScreen()
    {
        // Four bytes a pixel, row by row. What is read is the target active at the time, so the
        // same helper serves for the window and for render textures.
        std::vector<unsigned char> pixels(kImageSize * kImageSize * 4);
        EXPECT_TRUE(device->ReadScreenPixels(0, 0, kImageSize, kImageSize, pixels.data()));
        return pixels;
    }
    static ::testing::AssertionResult PixelIs(const std::vector<unsigned char>& pixels, int x, int y,
                                              const unsigned char (&rgb)[3])
    {
        // For pixel (16, 32) the offset is (32 * 64 + 16) * 4 = 8256 bytes.
        const unsigned char* pixel = &pixels[(static_cast<size_t>(y) * kImageSize + x) * 4];
        for (int channel = 0; channel < 3; ++channel)
        {
            // Both bytes are widened to int before subtracting, so the difference can be negative.
            // Up to 2 steps of rounding are accepted, and alpha is not compared.
            if (std::abs(pixel[channel] - rgb[channel]) > 2)
                return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << int(pixel[0])
                                                     << ", " << int(pixel[1]) << ", " << int(pixel[2]);
        }
        return ::testing::AssertionSuccess();
    }

    GfxDevice* device = nullptr;
    // Destroyed after the test.
    std::vector<Object*> m_Assets;

private:
    TestGfxDevice m_Device;
    std::vector<BoxRenderer*> m_Boxes;
};

constexpr unsigned char kRed[3] = {255, 0, 0};
constexpr unsigned char kGreen[3] = {0, 255, 0};
constexpr unsigned char kBlue[3] = {0, 0, 255};
constexpr unsigned char kBlack[3] = {0, 0, 0};

// Every combination starts from red with depth 0. Colour clearing shows directly as green, while
// depth clearing is made visible by the probe, which can pass the depth test only where depth went
// from 0 to 1.
TEST_F(CameraOnDevice, EachClearFlagClearsWhatItsTableSays)
{
    // A blue square over the whole screen at depth 0.5 shows where depth was cleared to 1.
    Material* probe = FlatMaterial("(0, 0, 1, 1)");
    // With three identity matrices the probe's vertices are already clip coordinates: corners at
    // -1 and 1 cover the screen, and z = 0 becomes a depth of 0.5.
    device->SetWorldMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    const auto drawProbe = [&]
    {
        // A failed ASSERT leaves just this lambda, and the loop below carries on with the next
        // check.
        ASSERT_NE(probe->SetPass(0), nullptr);
        device->ImmediateBegin(kPrimitiveQuads);
        device->ImmediateVertex(-1, -1, 0);
        device->ImmediateVertex(1, -1, 0);
        device->ImmediateVertex(1, 1, 0);
        device->ImmediateVertex(-1, 1, 0);
        device->ImmediateEnd();
    };
    for (const int flags : {1, 2, 3, 4, 7})
    {
        for (const bool skybox : {false, true})
        {
            // Depth 0 is nearer than the probe's 0.5, so wherever the following clear leaves depth
            // alone the probe stays hidden.
            device->Clear(kClearAll, ColorRGBAf(1, 0, 0, 1), 0, 0);
            // The rectangle is the left half, columns 0 to 31. Column 16 therefore tests the clear
            // and column 48 tests that the rest was spared.
            ClearWithFlags(flags, ColorRGBAf(0, 1, 0, 1), 1, Rectf(0, 0, kImageSize / 2, kImageSize), skybox);
            // The scissor must be off again afterwards, or later drawing would be confined to the
            // cleared rectangle.
            EXPECT_FALSE(device->IsScissorEnabled());
            const int buffers = GetClearBuffers(flags, skybox);
            // GetClearBuffers supplies the expectation here; its own table is checked in the
            // ClearFlags test. What this test adds is that the device really does what the table
            // says.
            const auto& cleared = (buffers & kClearColor) != 0 ? kGreen : kRed;
            EXPECT_TRUE(PixelIs(ReadScreen(), 16, 32, cleared)) << flags << " " << skybox;
            drawProbe();
            const std::vector<unsigned char> pixels = ReadScreen();
            EXPECT_TRUE(PixelIs(pixels, 16, 32, (buffers & kClearDepth) != 0 ? kBlue : cleared))
                << flags << " " << skybox;
            // Outside the rectangle nothing is cleared.
            EXPECT_TRUE(PixelIs(pixels, 48, 32, kRed)) << flags << " " << skybox;
        }
    }
}

// Only while the frame statistics are gathered, and only for a clear that
// clears something; the end of the frame zeroes it.
TEST_F(CameraOnDevice, ClearingAddsItsTimeToTheFrameStatistics)
{
    GfxDeviceStats& stats = device->GetFrameStats();
    const Rectf rect(0, 0, kImageSize, kImageSize);
    ClearWithFlags(kCameraClearSolidColor, ColorRGBAf(0, 1, 0, 1), 1, rect, false);
    // Statistics have not been switched on yet, so the clear is not timed.
    EXPECT_EQ(stats.GetClearTime(), 0u);
    stats.SetStatsEnabled(true);
    ClearWithFlags(kCameraClearNothing, ColorRGBAf(0, 1, 0, 1), 1, rect, false);
    EXPECT_EQ(stats.GetClearTime(), 0u);
    ClearWithFlags(kCameraClearSolidColor, ColorRGBAf(0, 1, 0, 1), 1, rect, false);
    // The time accumulates within a frame. The first clear's total is kept so that the second can
    // be seen to add to it and not replace it.
    const AbsoluteTime once = stats.GetClearTime();
    EXPECT_GT(once, 0u);
    ClearWithFlags(kCameraClearDepthOnly, ColorRGBAf(0, 1, 0, 1), 1, rect, false);
    EXPECT_GT(stats.GetClearTime(), once);
    stats.ResetFrame();
    EXPECT_EQ(stats.GetClearTime(), 0u);
    stats.SetStatsEnabled(false);
}

TEST_F(CameraOnDevice, AFrameOfTwoCamerasOnTheScreen)
{
    AddSquare(FlatMaterial("(1, 0, 0, 1)"), Rectf(-0.5f, -0.5f, 1, 1), 0);
    // The right camera's viewport is 32 by 64 pixels, so it sees x from -0.5 to 0.5 across columns
    // 32 to 64. Its centre is column 48 and a quarter unit is 8 pixels, which puts this square at
    // columns 40 to 56.
    AddSquare(FlatMaterial("(0, 1, 0, 1)"), Rectf(-0.25f, -0.5f, 0.5f, 1), 1);
    // The whole window, blue behind layer 0.
    Camera& whole = MakeViewCamera("whole", 0);
    whole.SetClearFlags(kCameraClearSolidColor);
    whole.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    whole.SetCullingMask(1u << 0);
    // The right half, over it, clearing depth only and seeing layer 1.
    Camera& right = MakeViewCamera("right", 1);
    right.SetClearFlags(kCameraClearDepthOnly);
    right.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    right.SetCullingMask(1u << 1);

    RenderFrame();
    EXPECT_EQ(TakeLog(), Frame({"whole", "right"}));
    const std::vector<unsigned char> pixels = ReadScreen();
    // Columns: blue, the red square from 16 to 48, the right camera's green
    // from 40 to 56, blue again.
    for (int y : {20, 32, 44})
    {
        EXPECT_TRUE(PixelIs(pixels, 8, y, kBlue));
        EXPECT_TRUE(PixelIs(pixels, 24, y, kRed));
        // Column 36 belongs to the right camera's viewport but lies beside its green square. The
        // red of the first camera shows there because the second one clears depth and not colour.
        EXPECT_TRUE(PixelIs(pixels, 36, y, kRed));
        EXPECT_TRUE(PixelIs(pixels, 44, y, kGreen));
        EXPECT_TRUE(PixelIs(pixels, 52, y, kGreen));
        EXPECT_TRUE(PixelIs(pixels, 60, y, kBlue));
    }
    // Rows 8 and 56 are above and below the squares, which reach from row 16 to row 48, so blue
    // must run across both halves.
    for (int x : {8, 24, 44, 60})
    {
        EXPECT_TRUE(PixelIs(pixels, x, 8, kBlue));
        EXPECT_TRUE(PixelIs(pixels, x, 56, kBlue));
    }

    // The device's built-in values are the last camera's.
    auto& builtins = device->GetBuiltinVectors();
    // Taken from the right camera's viewport: width 0.5 * 64 = 32, and 1 + 1 / height with a
    // height of 64.
    EXPECT_FLOAT_EQ(builtins[kBuiltinVectorScreenParams][0], 32);
    EXPECT_FLOAT_EQ(builtins[kBuiltinVectorScreenParams][3], 1 + 1.0f / 64);
    EXPECT_FLOAT_EQ(builtins[kBuiltinVectorProjectionParams][2], right.GetFar());
    // The depth parameters hold 1 - far / near first and far / near second.
    const float ratio = right.GetFar() / right.GetNear();
    EXPECT_FLOAT_EQ(builtins[kBuiltinVectorZBufferParams][1], ratio);
    EXPECT_FLOAT_EQ(builtins[kBuiltinVectorZBufferParams][0], 1 - ratio);

    // Grab passes see the last camera: its half of the screen, its projection.
    ShaderLang::GrabCamera grab;
    // The grab camera is filled in from the manager's current camera, which after the frame is
    // still the right one. Its normalized rectangle (0.5, 0, 0.5, 1) becomes (32, 0, 32, 64) in
    // pixels.
    ASSERT_TRUE(GetCurrentGrabCamera(grab));
    EXPECT_EQ(grab.renderRect, Rectf(32, 0, 32, 64));
    EXPECT_FLOAT_EQ(grab.screenViewportWidth, 32);
    EXPECT_FLOAT_EQ(grab.screenViewportHeight, 64);
    EXPECT_TRUE(MatrixNear(grab.projection, right.GetProjectionMatrix(), 1e-6f));
    render->SetCurrentCamera(nullptr);
    // With no current camera there is nothing to describe, and the function reports that by
    // returning false.
    EXPECT_FALSE(GetCurrentGrabCamera(grab));
}

TEST_F(CameraOnDevice, AnImmediateRenderRestoresTheRenderStateUnlessAskedNotTo)
{
    Camera& other = MakeViewCamera("other", 0);
    Camera& camera = MakeViewCamera("camera", 1);
    camera.SetEnabled(false);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f projection;
    projection.SetPerspective(30, 2, 1, 50);
    // Puts in a camera, viewport and matrices that the rendering camera would not set itself, so
    // that a restored state can be told from one left over. It runs before both renders to give
    // them the same start.
    const auto setState = [&]
    {
        render->SetCurrentCamera(&other);
        device->SetViewport(1, 2, 30, 40);
        device->SetViewMatrix(view);
        device->SetProjectionMatrix(projection);
    };
    setState();
    camera.RenderImmediately(kRenderFlagSetTarget, nullptr, std::string());
    // A disabled camera renders from a script all the same.
    EXPECT_EQ(TakeLog(), Frame({"camera"}));
    int viewport[4];
    device->GetViewport(viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(render->GetCurrentCamera(), &other);
    EXPECT_TRUE(MatrixNear(device->GetViewMatrix(), view, 1e-5f));
    EXPECT_TRUE(MatrixNear(device->GetProjectionMatrix(), projection, 1e-5f));

    setState();
    camera.RenderImmediately(kRenderFlagSetTarget | kRenderFlagDontRestore, nullptr, std::string());
    device->GetViewport(viewport);
    // The flag leaves the rendering camera's own state in place: its viewport over the full
    // window, its view matrix, and itself as the current camera.
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, kImageSize, kImageSize}));
    EXPECT_EQ(render->GetCurrentCamera(), &camera);
    EXPECT_TRUE(MatrixNear(device->GetViewMatrix(), camera.GetWorldToCameraMatrix(), 1e-5f));
}
// Indexed by cube face in the order +X, -X, +Y, -Y, +Z, -Z. Components are either 0 or 255, and
// none of the six is black, so a face's box cannot be mistaken for the background.
constexpr unsigned char kFaceColours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                              {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// A camera on black, with a box of its own colour along each axis.
class CubeScene : public CameraOnDevice
{
protected:
    Camera& MakeCubeCamera()
    {
        const Vector3f kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        // Away from the origin, so that a face view which left out the camera's position would
        // miss the boxes.
        const Vector3f position(10, 20, 30);
        for (int face = 0; face < 6; ++face)
        {
            const unsigned char* c = kFaceColours[face];
            // Integer division is enough because the components are 0 or 255 and so become exactly
            // 0 or 1.
            const std::string colour = "(" + std::to_string(c[0] / 255) + ", " + std::to_string(c[1] / 255) +
                                       ", " + std::to_string(c[2] / 255) + ", 1)";
            // Each box is centred 5 units from the camera with half size 1, so it spans 4 to 6
            // units along its axis. Its near side covers about a quarter of the way from the
            // centre of a 90 degree view to the edge, which is columns 24 to 40 of 64.
            AddBox(FlatMaterial(colour.c_str()), AABB(position + kAxes[face] * 5, Vector3f(1, 1, 1)));
        }
        Camera& camera = MakeLoggedCamera("cube", 0);
        camera.QueryComponent<Transform>()->SetWorldPosition(position);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        return camera;
    }
};

TEST_F(CubeScene, CubeFacesLookAlongTheirAxes)
{
    Camera& camera = MakeCubeCamera();
    // Kept for comparison, because drawing the faces gives the camera other matrices for a while
    // and must put these back.
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    device->SetViewport(0, 0, kImageSize, kImageSize);

    // Draws the faces in the mask to the screen and returns them in the order the callback saw
    // them. The callback runs after a face is drawn and before the next, so its pixels can still
    // be read.
    const auto renderFaces = [&](int mask)
    {
        std::vector<int> faces;
        camera.RenderCubeFaces(
            mask, nullptr, false,
            [&](int face)
            {
                faces.push_back(face);
                const std::vector<unsigned char> pixels = ReadScreen();
                EXPECT_TRUE(PixelIs(pixels, kImageSize / 2, kImageSize / 2, kFaceColours[face]))
                    << "face " << face;
                // Only the face's own box is in its view.
                EXPECT_TRUE(PixelIs(pixels, 4, 4, {0, 0, 0})) << "face " << face;
            });
        return faces;
    };
    EXPECT_EQ(renderFaces(63), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(renderFaces(0), std::vector<int>());
    // Bit n of the mask stands for face n: 4 is bit 2 and 32 is bit 5, so faces 2 and 5 are drawn.
    // In the same way 63 means all six and 0 none.
    EXPECT_EQ(renderFaces(4 | 32), (std::vector<int>{2, 5}));
    // The camera's own view and projection are back.
    EXPECT_TRUE(MatrixNear(camera.GetProjectionMatrix(), projection, 1e-5f));
    EXPECT_TRUE(MatrixNear(camera.GetWorldToCameraMatrix(), view, 1e-5f));
    EXPECT_EQ(render->GetCurrentCamera(), nullptr);

    // Into a render texture, as cubemap textures are drawn face by face.
    RenderTexture* square = NewObject<RenderTexture>();
    square->SetWidth(kImageSize);
    square->SetHeight(kImageSize);
    std::vector<int> faces;
    camera.RenderCubeFaces(
        63, square, false,
        [&](int face)
        {
            faces.push_back(face);
            // The texture must be active inside the callback, as ReadScreen would otherwise read
            // the window.
            EXPECT_EQ(RenderTexture::GetActive(), square);
            EXPECT_TRUE(PixelIs(ReadScreen(), kImageSize / 2, kImageSize / 2, kFaceColours[face]))
                << "face " << face;
        });
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    DestroyObjectLocked(square);

    // A cube render texture is drawn into; a plain one is refused.
    RenderTexture* cube = NewObject<RenderTexture>();
    cube->SetWidth(kImageSize);
    cube->SetHeight(kImageSize);
    cube->SetIsPowerOfTwo(true);
    cube->SetCubemap(true);
    // All six faces are drawn into the one texture, and the target active before, here none, has
    // to come back.
    EXPECT_TRUE(camera.RenderToCubemapRenderTexture(*cube, 63));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // Each face keeps what was drawn into it.
    for (int face = 0; face < 6; ++face)
    {
        // Making one face active lets ReadScreen fetch that face. Reading them after the whole
        // render shows that a later face did not overwrite an earlier one.
        RenderTexture::SetActive(cube, face);
        const std::vector<unsigned char> pixels = ReadScreen();
        EXPECT_TRUE(PixelIs(pixels, kImageSize / 2, kImageSize / 2, kFaceColours[face])) << "face " << face;
        EXPECT_TRUE(PixelIs(pixels, 4, 4, {0, 0, 0})) << "face " << face;
    }
    // The texture is taken off the device before it is destroyed below.
    RenderTexture::SetActive(nullptr);
    RenderTexture* plain = NewObject<RenderTexture>();
    {
        // The capture is limited to this block so that it collects just the message of the refused
        // call. Refusal means a false result and a single log entry with this exact text, file and
        // line.
        LogCapture capture;
        EXPECT_FALSE(camera.RenderToCubemapRenderTexture(*plain, 63));
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, "Render texture must be a cubemap");
        EXPECT_EQ(capture.Entries()[0].file, "Runtime/Camera/Camera");
        EXPECT_EQ(capture.Entries()[0].line, 914);
    }
    DestroyObjectLocked(plain);
    DestroyObjectLocked(cube);
}

TEST_F(CubeScene, ACubemapTextureGetsEachFaceThroughATemporaryTexture)
{
    // The temporary texture for the faces comes from this pool, so the pool must exist before a
    // cubemap texture is rendered.
    InitializeRenderBufferManager();
    Camera& camera = MakeCubeCamera();
    // A 32 by 32 cubemap with smaller levels and six images, handed to the fixture to be
    // destroyed.
    const auto makeCubemap = [&](int format)
    {
        Cubemap* cubemap = CreateCubemapObject(4);
        m_Assets.push_back(cubemap);
        EXPECT_TRUE(cubemap->InitTexture(32, 32, format, Texture2D::kMipMapFlag, 6));
        return cubemap;
    };
    // Pixels come back as floats from 0 to 1 and are scaled to bytes before comparing, within 3
    // steps.
    const auto pixelIs = [](const ColorRGBAf& pixel, const unsigned char(&rgb)[3])
    {
        return std::abs(pixel.r * 255 - rgb[0]) < 3 && std::abs(pixel.g * 255 - rgb[1]) < 3 &&
               std::abs(pixel.b * 255 - rgb[2]) < 3;
    };
    for (const int format : {kTexFormatARGB32, kTexFormatRGB24})
    {
        Cubemap* cubemap = makeCubemap(format);
        // The mask 1 | 2 | 16 picks faces 0, 1 and 4. The others keep their black contents, which
        // shows that unselected faces are not touched.
        EXPECT_TRUE(camera.RenderToCubemapTexture(cubemap, 1 | 2 | 16));
        for (int face = 0; face < 6; ++face)
        {
            const bool drawn = face == 0 || face == 1 || face == 4;
            const ColorRGBAf centre = cubemap->GetPixel(face, 16, 16);
            EXPECT_TRUE(pixelIs(centre, drawn ? kFaceColours[face] : kBlack))
                << format << " face " << face << ": " << centre.r << " " << centre.g << " " << centre.b;
            // Near the corner a drawn face shows the camera's black background, so black is
            // expected whether the face was drawn or not.
            EXPECT_TRUE(pixelIs(cubemap->GetPixel(face, 1, 1), kBlack)) << format << " face " << face;
        }
        // The smaller levels are rebuilt from the faces.
        ColorRGBAf level[1];
        // Level 5 of a 32 pixel texture is 32 / 2^5 = 1 pixel, the average of the face. Face 4 is
        // cyan on black, so a green value above 0 means the level was rebuilt after drawing.
        ASSERT_TRUE(cubemap->GetPixels(0, 0, 1, 1, 5, level, 4));
        EXPECT_GT(level[0].g, 0.0f);
    }
    // The camera, the target and the pool are as before.
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    // A count of 0 shows that the temporary texture was handed back to the pool.
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    EXPECT_EQ(render->GetCurrentCamera(), nullptr);

    // Inputs that must be refused before anything is drawn, with the message and line expected for
    // each.
    const struct
    {
        Cubemap* cubemap;
        const char* message;
        int line;
    } refused[] = {
        {nullptr, "Cubemap is null", 973},
        {makeCubemap(kTexFormatAlpha8), "Unsupported cubemap format - needs to be ARGB32 or RGB24", 978},
    };
    for (const auto& [cubemap, message, line] : refused)
    {
        LogCapture capture;
        EXPECT_FALSE(camera.RenderToCubemapTexture(cubemap, 63));
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, message);
        EXPECT_EQ(capture.Entries()[0].file, "Runtime/Camera/Camera");
        EXPECT_EQ(capture.Entries()[0].line, line);
    }
    // Pooled textures are released before the pool itself is taken down.
    GetRenderBufferManager().ReleaseAllTempBuffers();
    CleanupRenderBufferManager();
}
// What a replacement-shader draw was asked for, and where it drew.
struct ReplacementDraw
{
    Shader* shader;
    std::string tag;
    RenderTexture* target;
};
// Lives at file level so that the plain function used as the hook can reach it. It outlasts a
// test, so the test clears it before rendering.
std::vector<ReplacementDraw> s_ReplacementDraws;

void RecordReplacementDraw(Camera&, VisibleNodes&, Shader* shader, const std::string& tag)
{
    // The active target is noted during the draw, since it has changed back by the time the test
    // looks.
    s_ReplacementDraws.push_back({shader, tag, RenderTexture::GetActive()});
}

TEST_F(CameraOnDevice, TheDepthTextureIsDrawnWithTheBuiltInShader)
{
    ShaderLang::InitializeGlobalPropertySheet();
    InitializeRenderBufferManager();
    // The camera gets its depth shader from the script mapper, so a mapper holding a shader of the
    // expected hidden name is put in place first.
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    ASSERT_TRUE(SetManagerInSlot(kScriptMapperSlot, mapper));
    Shader* depthShader = NewObject<Shader>();
    depthShader->SetScriptText(
        R"(Shader "Hidden/Camera-DepthTexture" { SubShader { Tags { "RenderType"="Opaque" } Pass { } } })");
    mapper->AddShader(*depthShader);
    ASSERT_EQ(GetCameraDepthTextureShader(), depthShader);
    // Starts from the installed hooks and not from empty ones, so the fixture's render loop stays
    // and still draws the frame itself.
    CameraRenderingHooks hooks = GetCameraRenderingHooks();
    hooks.renderWithShader = &RecordReplacementDraw;
    SetCameraRenderingHooks(hooks);
    s_ReplacementDraws.clear();

    Camera& camera = MakeViewCamera("depth", 0);
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetDepthTextureMode(1);
    camera.RenderImmediately(kRenderFlagSetTarget, nullptr, std::string());
    ASSERT_EQ(s_ReplacementDraws.size(), 1u);
    const ReplacementDraw& draw = s_ReplacementDraws[0];
    EXPECT_EQ(draw.shader, depthShader);
    EXPECT_EQ(draw.tag, "RenderType");
    ASSERT_NE(draw.target, nullptr);
    // The texture has gone back to the pool but has not been destroyed, so it can still be
    // inspected until the pool's buffers are released below.
    EXPECT_EQ(draw.target->GetColorFormat(), kRTFormatDepth);
    EXPECT_EQ(draw.target->GetWidth(), kImageSize);
    EXPECT_EQ(draw.target->GetHeight(), kImageSize);
    FastPropertyName name;
    name.Init("_CameraDepthTexture");
    const ShaderLang::TexEnv* global = ShaderLang::GetGlobalProperties()->GetTexEnv(name);
    ASSERT_NE(global, nullptr);
    // The global shader property must refer to the very texture that was drawn into, so that later
    // shaders sample this depth.
    EXPECT_EQ(global->GetAssignedTextureID(), draw.target->GetTextureID());
    // The frame is drawn on the screen, and the pool has its texture back.
    EXPECT_EQ(TakeLog(), Frame({"depth"}));
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);

    // Without a depth-texture mode none is drawn.
    camera.SetDepthTextureMode(0);
    camera.RenderImmediately(kRenderFlagSetTarget, nullptr, std::string());
    // Still 1, the draw from the first render, so the second one added nothing.
    EXPECT_EQ(s_ReplacementDraws.size(), 1u);

    GetRenderBufferManager().ReleaseAllTempBuffers();
    CleanupRenderBufferManager();
    // The slot is emptied before the mapper in it is destroyed.
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    DestroyObjectLocked(mapper);
    DestroyObjectLocked(depthShader);
}

// Replacement drawing as the render loops will do it: each node's material
// with the replacement sub-shader whose tag matches the material's, pass 0.
// What the active target holds afterwards, at the two probe pixels, is kept.
struct DrawnTarget
{
    // The target's format, which also tells which of the two arrays below was filled; the other
    // stays zero.
    int format;
    // Depth (depth textures) or colours (others) at (16, 32) and (48, 32).
    float depth[2];
    unsigned char colour[2][4];
};
std::vector<DrawnTarget> s_DrawnTargets;

void DrawWithReplacementPassZero(Camera&, VisibleNodes& nodes, Shader* shader, const std::string& tag)
{
    const int tagID = ShaderLang::GetShaderTagID(tag);
    DrawEachMaterial(nodes,
                     [&](Material& material) -> const ChannelAssigns*
                     {
                         // Matches by tag value. A material tagged RenderType Opaque gets the
                         // replacement sub-shader tagged Opaque; if no sub-shader matches, the
                         // index is negative, no channels are returned and the material is not
                         // drawn.
                         const int subShader = shader->GetRuntimeShader()->FindSubShaderWithTag(
                             tagID, ShaderLang::GetShaderTagID(material.GetTag(tag, false, std::string())));
                         return subShader >= 0 ? material.SetPassWithShader(0, *shader, subShader) : nullptr;
                     });
    // Needs an active render texture, which holds because the camera draws its depth textures into
    // one.
    DrawnTarget drawn = {RenderTexture::GetActive()->GetColorFormat(), {}, {}};
    const int xs[2] = {16, 48};
    for (int probe = 0; probe < 2; ++probe)
    {
        // A depth texture has no colours to read, so it is read as a float depth. Other formats
        // are read as four bytes.
        if (drawn.format == kRTFormatDepth)
            gGL->ReadPixels(xs[probe], 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &drawn.depth[probe]);
        else
            gGL->ReadPixels(xs[probe], 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, drawn.colour[probe]);
    }
    s_DrawnTargets.push_back(drawn);
}

// Reads the whole file into a string. A file that cannot be opened yields an empty string and no
// error of its own.
std::string BuiltinShaderText(const char* fileName)
{
    std::ifstream file(std::string(MIVRA_BUILTIN_SHADERS_FOLDER) + "/" + fileName);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(CameraOnDevice, TheBuiltInDepthShadersDrawDepthAndViewNormals)
{
    ShaderLang::InitializeGlobalPropertySheet();
    InitializeRenderBufferManager();
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    ASSERT_TRUE(SetManagerInSlot(kScriptMapperSlot, mapper));
    for (const char* file : {"Camera-DepthTexture.shader", "Camera-DepthNormalTexture.shader"})
    {
        Shader* shader = NewObject<Shader>();
        shader->SetScriptText(BuiltinShaderText(file));
        mapper->AddShader(*shader);
        // Left to the fixture to destroy, whereas the mapper is destroyed at the end of the test
        // itself.
        m_Assets.push_back(shader);
    }
    ASSERT_NE(GetCameraDepthTextureShader(), nullptr);
    ASSERT_NE(GetCameraDepthNormalsTextureShader(), nullptr);
    CameraRenderingHooks hooks = GetCameraRenderingHooks();
    hooks.renderWithShader = &DrawWithReplacementPassZero;
    SetCameraRenderingHooks(hooks);
    s_DrawnTargets.clear();

    // An opaque square over the left half at z = 5; a square of no render
    // type over the right half is left out.
    Shader* opaque = NewObject<Shader>();
    opaque->SetScriptText(
        R"(Shader "Test/Opaque" { SubShader { Tags { "RenderType"="Opaque" } Pass { } } })");
    Material* material = Material::CreateMaterialObject(0);
    material->SetShader(opaque);
    m_Assets.push_back(material);
    m_Assets.push_back(opaque);
    // The two squares cover columns 0 to 32 and 32 to 64, so the probe columns 16 and 48 each sit
    // in the middle of one.
    AddSquare(material, Rectf(-1, -1, 1, 2), 0);
    AddSquare(FlatMaterial("(1, 0, 0, 1)"), Rectf(0, -1, 1, 2), 0);
    Camera& camera = MakeViewCamera("depth", 0);
    camera.SetNearClipPlane(1);
    camera.SetFarClipPlane(10);
    camera.SetRenderingPath(kRenderPathForward);
    // Bit 1 asks for the depth texture and bit 2 for the one with normals. Both together cause two
    // replacement draws, depth first.
    camera.SetDepthTextureMode(1 | 2);
    camera.RenderImmediately(kRenderFlagSetTarget, nullptr, std::string());

    ASSERT_EQ(s_DrawnTargets.size(), 2u);
    // Orthographic depth is linear from near to far; outside the square the
    // clear's 1 stays.
    const DrawnTarget& depth = s_DrawnTargets[0];
    EXPECT_EQ(depth.format, kRTFormatDepth);
    // The near side of the square is at 4.99, with near at 1 and far at 10: (4.99 - 1) / 9 is
    // about 0.443.
    EXPECT_NEAR(depth.depth[0], (4.99f - 1) / 9, 1e-3f);
    EXPECT_FLOAT_EQ(depth.depth[1], 1);
    // The square faces the camera: normal (0, 0, 1), depth 4.99 / far.
    const DrawnTarget& normals = s_DrawnTargets[1];
    EXPECT_EQ(normals.format, kRTFormatARGB32);
    const unsigned char* square = normals.colour[0];
    // A normal pointing straight at the camera has no sideways part, and zero is stored as the
    // middle of the byte range, 128.
    EXPECT_NEAR(square[0], 128, 1);
    EXPECT_NEAR(square[1], 128, 1);
    // Depth is split over two bytes, the coarse part in blue and the remainder in alpha. For 0.499
    // the blue is 127, about 0.498, and the alpha near 62 adds the missing 0.001.
    EXPECT_NEAR(square[2] / 255.0f + square[3] / (255.0f * 255.0f), 0.499f, 2e-3f);
    const unsigned char cleared[4] = {128, 128, 255, 255};
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(normals.colour[1][channel], cleared[channel], 1) << channel;

    // A cube face, drawn without setting its target, still goes into the
    // face's texture after the depth textures: the +Z face shows both squares.
    Cubemap* cubemap = CreateCubemapObject(4);
    m_Assets.push_back(cubemap);
    ASSERT_TRUE(cubemap->InitTexture(32, 32, kTexFormatARGB32, 0, 6));
    // Emptied so that the size check below counts the cube face's draw alone.
    s_DrawnTargets.clear();
    camera.SetDepthTextureMode(1);
    // The mask 16 is face 4, the one looking along +Z towards the squares.
    EXPECT_TRUE(camera.RenderToCubemapTexture(cubemap, 16));
    EXPECT_EQ(s_DrawnTargets.size(), 1u);
    // Columns 14 and 17 lie on either side of the centre of the 32 pixel face, where the two
    // squares meet.
    const ColorRGBAf sides[2] = {cubemap->GetPixel(4, 14, 16), cubemap->GetPixel(4, 17, 16)};
    // The flat square is red, the opaque one black; neither is the background.
    const auto isRed = [](const ColorRGBAf& c) { return c.r > 0.99f && c.g < 0.01f && c.b < 0.01f; };
    const ColorRGBAf background = camera.GetBackgroundColor();
    for (const ColorRGBAf& side : sides)
        EXPECT_GT(std::abs(side.b - background.b), 0.1f) << side.r << " " << side.g << " " << side.b;
    // One side must be red and the other not. Which is which is left open, so the check does not
    // depend on whether the face is stored mirrored.
    EXPECT_NE(isRed(sides[0]), isRed(sides[1]));

    GetRenderBufferManager().ReleaseAllTempBuffers();
    CleanupRenderBufferManager();
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    DestroyObjectLocked(mapper);
}
} // namespace

namespace
{
// True only while the projector draws. It lets the boxes tell the projector's draws from those of
// the ordinary pass that comes before.
bool s_Projecting = false;

// A box with material slots that records which sub-meshes a projector asks
// it to draw.
class SlottedBox : public BoxRenderer
{
public:
    // The first slot is read for the base class before the vector is moved into the member,
    // because bases are initialised before members. An empty list gives the base a null material.
    SlottedBox(std::vector<Material*> slots, const AABB& box, int layer)
        : BoxRenderer(slots.empty() ? nullptr : slots[0], box, layer), m_Slots(std::move(slots))
    {
    }
    // Draws as usual after recording, so projecting really reaches the device.
    void Render(int subset, const ChannelAssigns& channels) override
    {
        if (s_Projecting)
            drawn.push_back(subset);
        BoxRenderer::Render(subset, channels);
    }
    int GetMaterialCount() const override { return static_cast<int>(m_Slots.size()); }
    // May return a null material for an empty slot, which the projector test uses on purpose. The
    // index must be below GetMaterialCount.
    PPtr<Material> GetMaterial(int index) const override { return PPtr<Material>(m_Slots[index]); }

    std::vector<int> drawn;

private:
    std::vector<Material*> m_Slots;
};

// Names the projector that the hook should draw, without owning it. With null the hook draws the
// scene alone.
Projector* s_DrawnProjector = nullptr;

// The scene with pass zero, then the projector as the render loop draws renderables.
void DrawThenProject(Camera& camera, VisibleNodes& nodes)
{
    DrawWithPassZero(camera, nodes);
    if (s_DrawnProjector == nullptr)
        return;
    s_Projecting = true;
    s_DrawnProjector->RenderRenderable();
    s_Projecting = false;
}
// Swaps the render loop for one that also runs a projector, and owns the slotted boxes made for
// it.
class ProjectorOnDevice : public CameraOnDevice
{
protected:
    void SetUp() override
    {
        // Must come first, because the base set-up installs its own render loop, which would
        // otherwise overwrite the one set here.
        CameraOnDevice::SetUp();
        CameraRenderingHooks hooks;
        hooks.renderLoop = &DrawThenProject;
        SetCameraRenderingHooks(hooks);
    }
    void TearDown() override
    {
        // The projector is forgotten before the objects are destroyed, and the boxes leave the
        // scene before the base tear-down destroys it.
        s_DrawnProjector = nullptr;
        for (SlottedBox* box : m_Slotted)
        {
            scene->RemoveRenderer(box->GetSceneNode());
            delete box;
        }
        CameraOnDevice::TearDown();
    }

    Projector& MakeProjector(Material* material)
    {
        GameObject& gameObject = MakeGameObject({"Projector"});
        Projector& projector = *gameObject.QueryComponent<Projector>();
        projector.SetMaterial(material);
        // Registered again with the material.
        projector.SetEnabled(false);
        projector.SetEnabled(true);
        return projector;
    }
    // The returned reference stays valid as more boxes are added, since the vector holds pointers
    // and the boxes themselves do not move.
    SlottedBox& AddSlotted(std::vector<Material*> slots, const AABB& box, int layer = 0)
    {
        m_Slotted.push_back(new SlottedBox(std::move(slots), box, layer));
        scene->AddRenderer(*m_Slotted.back());
        return *m_Slotted.back();
    }
    // Searches the registered renderables and gives -1 for a projector that is not among them,
    // such as a disabled one.
    int QueueOf(const Projector& projector) const
    {
        for (const auto& [queue, renderable] : render->GetRenderables())
        {
            if (renderable == &projector)
                return queue;
        }
        return -1;
    }

private:
    std::vector<SlottedBox*> m_Slotted;
};

// Carries out the division by w that MultiplyPoint3 leaves undone; w is the bottom row of the
// matrix applied to the point. The point must not lie where w is 0. For an orthographic projection
// w is 1 and the division changes nothing.
Vector3f Projected(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return m.MultiplyPoint3(p) / w;
}
} // namespace

TEST_F(ProjectorOnDevice, ProjectorsJoinTheRenderablesUnderTheirMaterialsQueue)
{
    Projector& bare = MakeProjector(nullptr);
    EXPECT_EQ(QueueOf(bare), Projector::kDefaultProjectorQueue);
    Material* opaque = FlatMaterial("(1, 0, 0, 1)");
    ASSERT_EQ(opaque->GetRenderQueue(), 2000);
    Projector& atDefault = MakeProjector(opaque);
    // A material queue of 2000 does not pull the projector forward: it keeps the default, so it
    // still draws after opaque geometry. A later queue such as 3000 is taken over as it is.
    EXPECT_EQ(QueueOf(atDefault), Projector::kDefaultProjectorQueue);
    Material* late = FlatMaterial("(1, 0, 0, 1)");
    late->SetCustomRenderQueue(3000);
    Projector& transparent = MakeProjector(late);
    EXPECT_EQ(QueueOf(transparent), 3000);
    EXPECT_EQ(render->GetRenderables().size(), 3u);

    // A material set while enabled waits for the next registration.
    bare.SetMaterial(late);
    // The queue is read when the projector registers, so it changes after a disable and enable and
    // not with SetMaterial. The total stays 3, so the old entry does not linger.
    EXPECT_EQ(QueueOf(bare), Projector::kDefaultProjectorQueue);
    bare.SetEnabled(false);
    EXPECT_EQ(QueueOf(bare), -1);
    bare.SetEnabled(true);
    EXPECT_EQ(QueueOf(bare), 3000);
    EXPECT_EQ(render->GetRenderables().size(), 3u);
}

TEST_F(ProjectorOnDevice, TheMatricesMapTheProjectorsBoxOntoTheUnitSquareAndItsDepthOntoX)
{
    Projector& projector = MakeProjector(nullptr);
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(10);
    projector.SetAspectRatio(2);
    projector.SetNearClipPlane(2);
    projector.SetFarClipPlane(50);
    const Vector3f origin(1, 2, 3);
    projector.QueryComponent<Transform>()->SetLocalPosition(origin);
    Matrix4x4f projection, distance, clip;
    projector.GetProjectorMatrices(projection, distance, clip);
    struct Case
    {
        Vector3f local;
        float u, v;
    };
    // The box is 40 wide and 20 high.
    const Case cases[] = {{Vector3f(-20, -10, 10), 0, 0},
                          {Vector3f(20, 10, 10), 1, 1},
                          {Vector3f(0, 0, 30), 0.5f, 0.5f},
                          {Vector3f(10, -5, 40), 0.75f, 0.25f}};
    // A half height of 10 and an aspect of 2 give a half width of 20, so u = x / 40 + 0.5 and v =
    // y / 20 + 0.5. The local point (10, -5) becomes 0.75 and 0.25, whatever its depth.
    for (const Case& c : cases)
    {
        const Vector3f p = Projected(projection, origin + c.local);
        EXPECT_NEAR(p.x, c.u, 1e-5f);
        EXPECT_NEAR(p.y, c.v, 1e-5f);
    }
    for (float d : {2.0f, 10.0f, 50.0f})
    {
        // The first matrix gives distance over far and the second the position between near and
        // far. At a distance of 10 these are 10 / 50 = 0.2 and (10 - 2) / 48, about 0.167.
        EXPECT_NEAR(distance.MultiplyPoint3(origin + Vector3f(0, 0, d)).x, d / 50, 1e-6f);
        EXPECT_NEAR(clip.MultiplyPoint3(origin + Vector3f(0, 0, d)).x, (d - 2) / 48, 1e-6f);
    }
    // The frustum matrix puts the box into the unit cube.
    const Vector3f corner = Projected(projector.GetWorldToClipMatrix(), origin + Vector3f(20, -10, 50));
    // The lower right corner at the far plane must come out as (1, -1, 1).
    EXPECT_NEAR(corner.x, 1, 1e-5f);
    EXPECT_NEAR(corner.y, -1, 1e-5f);
    EXPECT_NEAR(corner.z, 1, 1e-5f);
}

TEST_F(ProjectorOnDevice, TouchedRenderersDrawPassByPassSkippingIgnoredSlotsLayersAndWhatTheCameraMisses)
{
    // Two passes, so a renderer that receives the projection is drawn twice for each slot taking
    // part.
    Material* projected = TextMaterial("Shader \"Test/TwoPasses\" { SubShader { Pass { Color (1, 0, 0, 1) "
                                       "} Pass { Color (0, 1, 0, 1) } } }");
    Material* ignoring =
        TextMaterial("Shader \"Test/Ignoring\" { SubShader { Tags { \"IgnoreProjector\"=\"True\" } "
                     "Pass { Color (0, 0, 1, 1) } } }");
    Material* plain = FlatMaterial("(1, 1, 1, 1)");
    Projector& projector = MakeProjector(projected);
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(0.5f);
    // Bit 8 of the mask, the layer of the ignoredLayer box below.
    projector.SetIgnoreLayers(0x100);
    s_DrawnProjector = &projector;
    Camera& camera = MakeViewCamera("view", 0);
    camera.SetFarClipPlane(50);
    float distances[kCameraLayerCount] = {};
    // Objects of layer 3 are culled beyond 10 units. The other entries stay 0, which leaves those
    // layers to the far plane, as the layer 0 box at 20 units shows.
    distances[3] = 10;
    camera.SetLayerCullDistances(distances);

    const AABB inside(Vector3f(0, 0, 5), Vector3f(0.2f, 0.2f, 0.01f));
    // Slot 0 takes the projection, slot 1 has a shader that opts out through its tag, and slot 2
    // is empty.
    SlottedBox& slots = AddSlotted({plain, ignoring, nullptr}, inside);
    SlottedBox& ignoredLayer = AddSlotted({plain}, inside, 8);
    // Inside the projector's box, past the camera's far plane.
    SlottedBox& unseen = AddSlotted({plain}, AABB(Vector3f(0, 0, 60), Vector3f(0.2f, 0.2f, 0.01f)));
    // Seen, but beside the projector's box.
    SlottedBox& beside = AddSlotted({plain}, AABB(Vector3f(0.9f, 0, 5), Vector3f(0.05f, 0.05f, 0.01f)));
    // At 20: past the cull distance of layer 3, not of layer 0.
    const AABB middle(Vector3f(0, 0, 20), Vector3f(0.2f, 0.2f, 0.01f));
    SlottedBox& culledLayer = AddSlotted({plain}, middle, 3);
    SlottedBox& defaultLayer = AddSlotted({plain}, middle);

    RenderFrame();
    // Pass-major over the first and the empty slot; the ignoring one never.
    EXPECT_EQ(slots.drawn, (std::vector<int>{0, 2, 0, 2}));
    EXPECT_TRUE(ignoredLayer.drawn.empty());
    EXPECT_TRUE(unseen.drawn.empty());
    EXPECT_TRUE(beside.drawn.empty());
    EXPECT_TRUE(culledLayer.drawn.empty());
    // One slot drawn once in each of the two passes. The box culled by its layer distance stands
    // at the same place, so distance per layer is the sole difference.
    EXPECT_EQ(defaultLayer.drawn, (std::vector<int>{0, 0}));
    // The material got the matrices of the renderer drawn (at the identity).
    Matrix4x4f expected, distance, clip;
    projector.GetProjectorMatrices(expected, distance, clip);
    // The matrix remains on the material after drawing. It equals the projector's own matrix
    // because the boxes have no transform of their own to fold in.
    const Matrix4x4f given = projected->GetMatrix(MakePropertyName("_Projector"));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(given.m_Data[i], expected.m_Data[i]);

    // Every layer once the mask is clear.
    projector.SetIgnoreLayers(0);
    // The record grows over frames, so it is emptied before the next one is counted.
    slots.drawn.clear();
    RenderFrame();
    EXPECT_EQ(ignoredLayer.drawn, (std::vector<int>{0, 0}));
    // Two slots times two passes, as before; changing the layer mask does not affect the slots.
    EXPECT_EQ(slots.drawn.size(), 4u);

    // A camera that does not see the projector's layer gets no projection.
    projector.GetGameObject()->SetLayer(5);
    camera.SetCullingMask(~(1u << 5));
    slots.drawn.clear();
    RenderFrame();
    EXPECT_TRUE(slots.drawn.empty());
    (void)TakeLog();
}
