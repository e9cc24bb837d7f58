// One camera's frame: culling into its visible list, the target and shader
// globals, clears, the messages around drawing, the render loop hand-over,
// the after-scene work, and immediate renders with the state kept around.

#include "Runtime/Camera/CameraRendering.h"

#include "External/shaderlang/Library/GrabPass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
// The bridge to the render loop and other code this file calls without linking to it. Each hook is
// tested for null before its call, so with none installed a camera still culls, clears and sends
// its messages, but draws no scene.
CameraRenderingHooks s_Hooks;
constexpr const char* kCameraReportFile = "Runtime/Camera/Camera";

// The cube-map renders' reports carry the camera's own source lines, which
// games' logs quote.
void ReportCameraError(const char* message, int line, int instanceID)
{
    ReportLogMessage(message, 0, kCameraReportFile, line, kLogModeError, instanceID, 0);
}

// Raised while culling or rendering, in pairs.
class RenderingInProgress
{
public:
    // Being a scoped object, it also lowers the flag on early returns, such as the one in
    // CullWithMatrices for an inactive camera.
    RenderingInProgress() { SetRenderingInProgress(true); }
    ~RenderingInProgress() { SetRenderingInProgress(false); }
    RenderingInProgress(const RenderingInProgress&) = delete;
    RenderingInProgress& operator=(const RenderingInProgress&) = delete;
};

void SetBuiltinVector(float (&out)[4], float x, float y, float z, float w)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

CameraQuality GetQuality()
{
    // Without the hook a default-constructed CameraQuality stands in, so callers never need to
    // test for missing settings.
    return s_Hooks.getQuality != nullptr ? s_Hooks.getQuality() : CameraQuality();
}

// Null, or a texture that is no render texture, is the screen; the face
// counts for cube render textures only.
void SetActiveTexture(Texture* texture, int cubeFace, int flags = 0)
{
    RenderTexture* renderTexture = CastWithClassTest<RenderTexture>(texture);
    RenderTexture::SetActive(renderTexture,
                             renderTexture != nullptr && renderTexture->IsCubemap() ? cubeFace : -1, flags);
}

void SetDeviceViewport(const ViewportRect& rect)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetViewport(rect.x, rect.y, rect.width, rect.height);
}

// Terrains are culled by their script class; a game without it culls none.
void CullAllTerrains(UInt32 cullingMask)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* method = manager != nullptr ? manager->GetCommonMethod(kCommonCullAllTerrains) : nullptr;
    if (method == nullptr)
        return;
    // The script side takes a signed int, so a mask of 0xFFFFFFFF arrives as -1 with the same bits
    // set.
    int mask = static_cast<int>(cullingMask);
    // A managed call takes pointers to its value-type arguments, so mask has to stay alive until
    // the invoke returns.
    void* arguments[] = {&mask};
    InvokeManagedAndLogException(method, arguments);
}

void ResetNormalsAndBackface()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetNormalizationBackface(0, false);
}
} // namespace

void SetCameraRenderingHooks(const CameraRenderingHooks& hooks)
{
    // Copies the whole set, so the caller's struct may go away afterwards, and a hook left null in
    // it replaces one installed earlier.
    s_Hooks = hooks;
}

const CameraRenderingHooks& GetCameraRenderingHooks()
{
    return s_Hooks;
}

int GetClearBuffers(int clearFlags, bool skyboxAvailable)
{
    switch (clearFlags)
    {
    case kCameraClearSkybox:
        // With a skybox to come, the colour buffer is left alone because the sky will cover it.
        // Without one, nothing would overwrite the last picture, so the background colour is
        // cleared in as well.
        return skyboxAvailable ? kClearDepth | kClearStencil : kClearAll;
    case kCameraClearDepthOnly:
        return kClearDepth | kClearStencil;
    case kCameraClearNothing:
        return 0;
    default:
        // Takes in kCameraClearSolidColor and also values outside the enum, so an unexpected
        // setting gives a full clear.
        return kClearAll;
    }
}

void ClearWithFlags(int clearFlags, const ColorRGBAf& color, float depth, const Rectf& rect,
                    bool skyboxAvailable)
{
    const int buffers = GetClearBuffers(clearFlags, skyboxAvailable);
    GfxDevice* device = GetGfxDevicePtr();
    // Don't-clear gives 0 buffers and leaves here, before the scissor state is touched.
    if (buffers == 0 || device == nullptr)
        return;
    GfxDeviceStats& stats = device->GetFrameStats();
    // The clock is read only while statistics are on; the 0 is never used otherwise, because the
    // same test guards the sum at the end.
    const AbsoluteTime start = stats.IsStatsEnabled() ? GetAbsoluteTime() : 0;
    const ViewportRect scissor = RoundViewportRect(rect);
    // A GL clear ignores the viewport but obeys the scissor, so the scissor is what keeps a camera
    // with a partial rectangle from wiping its neighbours' pixels. It is left disabled afterwards,
    // not put back to what it was.
    device->SetScissorEnabled(true);
    device->SetScissorRect(scissor.x, scissor.y, scissor.width, scissor.height);
    device->Clear(buffers, color, depth, 0);
    device->SetScissorEnabled(false);
    if (stats.IsStatsEnabled())
        stats.AddClearTime(ElapsedAbsoluteTime(GetAbsoluteTime(), start));
}

void CameraRenderState::Save()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    device->GetViewport(m_Viewport);
    const RenderTexture* active = RenderTexture::GetActive();
    // The texture and the camera are kept as instance IDs, not pointers. Scripts run during the
    // render may destroy either one, and Restore's lookup then yields null in place of a dangling
    // pointer. 0 stands for none.
    m_ActiveTexture = active != nullptr ? active->GetInstanceID() : 0;
    const Camera* current = FindCurrentCamera();
    m_CurrentCamera = current != nullptr ? current->GetInstanceID() : 0;
    m_ViewMatrix = device->GetViewMatrix();
    m_WorldMatrix = device->GetWorldMatrix();
    m_ProjectionMatrix = device->GetProjectionMatrix();
}

void CameraRenderState::Restore() const
{
    Camera* camera = CastWithClassTest<Camera>(Object::LookupInstanceIDLocked(m_CurrentCamera));
    // Runs for a null camera too, so that the camera just rendered doesn't stay current when there
    // was none before or the earlier one is gone.
    if (CameraManager* manager = GetCameraManager())
        manager->SetCurrentCamera(camera);
    // Brings back the earlier camera's pixel rectangle, shader globals and current target. It also
    // loads that camera's own matrices into the device, which is why the saved matrices are
    // written after it. Flags of 0 leave the active texture and the viewport to the lines below.
    if (camera != nullptr)
        camera->PrepareForRendering(0);
    SetActiveTexture(CastWithClassTest<Texture>(Object::LookupInstanceIDLocked(m_ActiveTexture)), -1);
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // Comes after the texture is made active, so the saved viewport has the last word whatever the
    // activation did to it.
    device->SetViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
    device->SetViewMatrix(m_ViewMatrix);
    device->SetWorldMatrix(m_WorldMatrix);
    device->SetProjectionMatrix(m_ProjectionMatrix);
}

Matrix4x4f GetCubeFaceViewMatrix(int face, const Vector3f& position)
{
    // Rows are the view's right, up and backward axes in world space, for +X, -X, +Y, -Y, +Z and
    // -Z in turn. For face 0 a point one unit along +X, (1, 0, 0), becomes (0, 0, -1), straight
    // ahead for a view that looks down -Z. On the four side faces world up maps to view -Y, so
    // their pictures stand upside down. The face indexes the table directly and must be 0 to 5.
    static constexpr float kRows[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    Matrix4x4f basis = Matrix4x4f::identity;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            basis.Get(row, column) = kRows[face][row][column];
    }
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    // The translation applies first: the world is moved so that the position is the origin, then
    // turned. The other order would turn the offset as well.
    return basis * translation;
}

namespace
{
Shader* FindSupportedShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperIfExists();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    // A missing mapper, an unknown name and a shader the hardware can't run all give null, on
    // which RenderDepthTexture skips its texture.
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}
} // namespace

Shader* GetCameraDepthTextureShader()
{
    return FindSupportedShader("Hidden/Camera-DepthTexture");
}

Shader* GetCameraDepthNormalsTextureShader()
{
    return FindSupportedShader("Hidden/Camera-DepthNormalTexture");
}

bool GetCurrentGrabCamera(ShaderLang::GrabCamera& grab)
{
    const Camera* camera = FindCurrentCamera();
    // On false the caller's struct is left untouched.
    if (camera == nullptr)
        return false;
    grab.renderRect = camera->GetRenderRectangle();
    const Rectf screen = camera->GetScreenViewportRect();
    grab.screenViewportWidth = screen.width;
    grab.screenViewportHeight = screen.height;
    grab.projection = camera->GetProjectionMatrix();
    return true;
}

void Camera::Cull(bool force)
{
    CullWithMatrices(force, GetPosition(), GetWorldToClipMatrix(), true);
}

void Camera::CullWithMatrices(bool force, const Vector3f& position, const Matrix4x4f& worldToClip,
                              bool occlusion)
{
    // Emptied before any of the early returns, so that an invalid or inactive camera ends up with
    // nothing to draw, not with the list of its last cull.
    m_VisibleNodes.clear();
    if (!IsValid())
        return;
    // Its OnPreCull may destroy the camera's game object.
    const ObjectInUseScope inUse(*this);
    RenderingInProgress rendering;
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessage(kPreCull);
    if (m_CullingMask.m_Bits != 0)
        CullAllTerrains(m_CullingMask.m_Bits);
    // Fetched again because the OnPreCull message and the terrain script may have removed or
    // deactivated the object. The active and enabled test comes after them for the same reason;
    // force skips it, which lets immediate renders use a disabled camera.
    const GameObject* gameObject = GetGameObject();
    if (!force && !(gameObject != nullptr && gameObject->IsActive() && GetEnabled()))
        return;
    float offsets[kCameraLayerCount];
    GetLayerCullDistanceOffsets(offsets);
    // Made at the first cull that gets this far and then reused, so a camera that never culls
    // costs no culler.
    if (m_Culler == nullptr)
        m_Culler = std::make_unique<Culler>();
    const TimeManagerInterface* time = GetTimeManagerInterface();
    m_Culler->Cull(position, worldToClip, m_CullingMask.m_Bits, offsets, &m_IntermediateRenderers,
                   m_VisibleNodes, occlusion, time != nullptr ? time->GetCullingFrameIndex() : 0);
}

void Camera::Render(int flags, Shader* shader, const std::string& tag)
{
    if (!IsValid())
        return;
    // Its OnPreRender and OnPostRender may destroy the camera's game object.
    const ObjectInUseScope inUse(*this);
    // Remembered before shader may be replaced below, because the two cases differ. A shader
    // passed in suppresses the render messages, the image filters and the GUI layer. The camera's
    // own replacement shader keeps those, but like a passed one it skips the render layers and the
    // render-object callbacks.
    const bool shaderPassed = shader != nullptr;
    std::string replacementTag = tag;
    if (!shaderPassed)
    {
        shader = CastWithClassTest<Shader>(Object::GetOrLoadObjectByInstanceID(m_ReplacementShader));
        replacementTag = m_ReplacementTag;
    }
    {
        RenderingInProgress rendering;
        const Vector3f position = GetPosition();
        const TimeManagerInterface* time = GetTimeManagerInterface();
        // Distance since the last render times the inverse frame time: 0.5 units at 60 per second
        // gives 30 units per second. Without a time manager the velocity is zero. The last
        // position is updated after this, never before.
        m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
        m_LastPosition = position;
        if (CameraManager* manager = GetCameraManager())
            manager->SetCurrentCamera(this);
        // Has to come before PrepareForRendering, since it calls that itself with flags 0 and so
        // resets the current target and the globals. The scene's own preparation then overrides
        // them, and the scene's shaders can sample the finished depth textures.
        RenderDepthTextures();
        PrepareForRendering(shaderPassed ? flags : flags | kRenderFlagPrepareImageFilters);
        if (shader == nullptr)
        {
            // Last layer first here, whereas InvokeRenderObjectCallbacks draws them first to last.
            for (auto layer = m_RenderLayers.rbegin(); layer != m_RenderLayers.rend(); ++layer)
                (*layer)->PrepareForCamera(*this);
        }
        RenderScene(nullptr, shaderPassed, shader, replacementTag);
        // Read after the scene, so a script that disables the camera while it renders also stops
        // the work after it, unless the standalone flag is given.
        const bool afterScene = (flags & kRenderFlagStandalone) != 0 || GetEnabled();
        if (afterScene && shader == nullptr)
            InvokeRenderObjectCallbacks();
        if (afterScene && !shaderPassed && m_ImageFilterTarget != nullptr)
        {
            // Must precede RunFilters: when the scene was drawn on the screen, the first filter
            // texture holds none of it until this copy.
            GrabScreenForImageFilters();
            m_ImageFilters.RunFilters(dynamic_cast<RenderTexture*>(GetTargetTexture()), m_ForceIntermediate,
                                      RoundViewportRect(GetWindowViewportRect()));
        }
        // The texture belongs to the image filters, which release it below, so the pointer is
        // dropped first. A null here also keeps the next frame's depth pass from picking up a
        // stale target.
        m_ImageFilterTarget = nullptr;
        // The filters have now written their result to the camera's real target, and the GUI layer
        // must draw there, on top of it, not into the filter texture.
        m_CurrentTargetTexture = GetTargetTexture();
        if (afterScene && !shaderPassed && s_Hooks.renderGUILayer != nullptr)
            s_Hooks.renderGUILayer(*this);
    }
    // The queued renderers serve one render; index 0 drops them all. This and the releases below
    // wait until the scene, filters and GUI are done with them.
    ClearIntermediateRenderers(0);
    if (s_Hooks.releaseTemporaryTextures != nullptr)
        s_Hooks.releaseTemporaryTextures(*this);
    m_ImageFilters.ReleaseTemporaryTextures();
    ReleaseDepthTextures();
}

void Camera::InvokeRenderObjectCallbacks()
{
    // A layer may remove itself while it draws.
    const std::vector<CameraRenderable*> layers = m_RenderLayers;
    // Walks the copy, so a removal from m_RenderLayers can't invalidate the loop.
    for (CameraRenderable* layer : layers)
        layer->RenderForCamera(*this);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeOnRenderObjectCallbacks();
}

void Camera::PrepareForRendering(int flags)
{
    Texture* target = GetTargetTexture();
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
    {
        // The deferred path shares its target's depth, which the screen has none of.
        m_ForceIntermediate = target == nullptr && GetActualRenderingPath() == kRenderPathPrePass;
        // Null for the screen as well as for a target that isn't a render texture.
        RenderTexture* finalTarget = dynamic_cast<RenderTexture*>(target);
        m_ImageFilters.PrepareRenderTarget(finalTarget, m_ForceIntermediate);
        // With no filter steps the target is null, and the scene goes straight to the camera's own
        // target.
        m_ImageFilterTarget = m_ImageFilters.GetStepCount(finalTarget, m_ForceIntermediate) > 0
                                  ? m_ImageFilters.GetTarget(0, finalTarget, m_ForceIntermediate)
                                  : nullptr;
    }
    // The scene goes into the image filters' first texture while they run.
    m_CurrentTargetTexture =
        m_ImageFilterTarget != nullptr && !DrawsSceneOnScreen() ? m_ImageFilterTarget : target;
    RenderManager* manager = GetRenderManagerPtr();
    const ViewportRect pixels = RoundViewportRect(GetWindowViewportRect());
    if (manager != nullptr)
    {
        // Stored even when no target is bound, because SetupShaderGlobals reads it back for the
        // screen parameters.
        const int rect[4] = {pixels.x, pixels.y, pixels.width, pixels.height};
        manager->SetCameraPixelRect(rect);
    }
    // Without this flag the caller's active texture and viewport stay. The depth pass and the cube
    // faces rely on that, having bound their own surface beforehand.
    if ((flags & kRenderFlagSetTarget) != 0)
    {
        SetActiveTexture(m_CurrentTargetTexture, m_CurrentCubeFace);
        SetDeviceViewport(m_CurrentTargetTexture != nullptr ? RoundViewportRect(GetRenderRectangle())
                                                            : pixels);
    }
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        device->SetProjectionMatrix(GetProjectionMatrix());
        device->SetViewMatrix(GetWorldToCameraMatrix());
    }
    // Last, since it reads the pixel rectangle stored above and asks the device whether the
    // projection is inverted.
    SetupShaderGlobals();
}

bool Camera::DrawsSceneOnScreen() const
{
    // A target texture or the deferred path rules it out whatever the other settings are, so the
    // scene then goes into the filter texture.
    if (GetTargetTexture() != nullptr || GetActualRenderingPath() == kRenderPathPrePass)
        return false;
    const bool antiAliased = GetQuality().antiAliasing > 1 && gGraphicsCaps.hasMultiSample;
    const int clearFlags = GetClearFlags();
    // Without a target on the forward path, a skybox camera with antiAliasing 4 and multisampling
    // gives true, and with antiAliasing 1 gives false. A depth-only camera gives true either way,
    // because it needs the pixels already on the screen beneath it.
    return antiAliased || (clearFlags != kCameraClearSkybox && clearFlags != kCameraClearSolidColor);
}

void Camera::GrabScreenForImageFilters()
{
    if (m_ImageFilters.IsEmpty() || !DrawsSceneOnScreen() || m_ImageFilterTarget == nullptr)
        return;
    // The screen and render textures share one orientation here, so the
    // grabbed picture needs no flip.
    const ViewportRect frame = RoundViewportRect(GetWindowViewportRect());
    m_ImageFilterTarget->GrabPixels(frame.x, frame.y, frame.width, frame.height);
}

void Camera::MakeCurrent()
{
    if (CameraManager* manager = GetCameraManager())
        manager->SetCurrentCamera(this);
    // Binds the camera's own target; image filters are not prepared, so no filter texture is set
    // up by this call.
    PrepareForRendering(kRenderFlagStandalone | kRenderFlagSetTarget);
}

void Camera::SetupShaderGlobals()
{
    const Transform* transform = GetTransform();
    const Vector3f position = GetPosition();
    const Quaternionf rotation = transform != nullptr ? transform->GetWorldRotation() : Quaternionf::identity;
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
    {
        Matrix4x4f worldToCamera;
        // Built from the transform's position and rotation alone: its scale and a matrix set by a
        // script through SetWorldToCameraMatrix don't show in these globals.
        worldToCamera.SetTRInverse(position, rotation);
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTR(position, rotation);
        Matrix4x4f reflection = cameraToWorld;
        // Negates the camera's local Y axis, which mirrors the pose top to bottom.
        reflection.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        // Static, so each name is looked up once and not in every frame.
        static const FastPropertyName worldToCameraName = MakePropertyName("_WorldToCamera");
        static const FastPropertyName cameraToWorldName = MakePropertyName("_CameraToWorld");
        static const FastPropertyName reflectionName = MakePropertyName("_Reflection");
        sheet->SetMatrix(worldToCameraName, worldToCamera);
        sheet->SetMatrix(cameraToWorldName, cameraToWorld);
        sheet->SetMatrix(reflectionName, reflection);

        const TimeManagerInterface* time = GetTimeManagerInterface();
        const float t = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
        constexpr float kPi = 3.1415927f;
        static const FastPropertyName timeName = MakePropertyName("_Time");
        static const FastPropertyName sinTimeName = MakePropertyName("_SinTime");
        static const FastPropertyName cosTimeName = MakePropertyName("_CosTime");
        static const FastPropertyName piTimeName = MakePropertyName("_PiTime");
        // At t = 10 seconds this is (0.5, 10, 20, 30).
        sheet->SetVector(timeName, Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f));
        sheet->SetVector(sinTimeName,
                         Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
        sheet->SetVector(cosTimeName,
                         Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
        // Wrapping keeps the values in 0 to pi however long the game runs: at t = 4 the first
        // component is about 0.858.
        sheet->SetVector(piTimeName, Vector4f(std::fmod(t, kPi), std::fmod(t * 2.0f, kPi),
                                              std::fmod(t * 3.0f, kPi), std::fmod(t * 4.0f, kPi)));
    }
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    auto& builtins = device->GetBuiltinVectors();
    SetBuiltinVector(builtins[kBuiltinVectorWorldSpaceCameraPos], position.x, position.y, position.z, 0.0f);
    // x is the sign a shader multiplies by to undo an inverted projection; near, far and 1/far
    // follow.
    SetBuiltinVector(builtins[kBuiltinVectorProjectionParams],
                     device->GetInvertProjectionMatrix() ? -1.0f : 1.0f, m_NearClip, m_FarClip,
                     1.0f / m_FarClip);
    int pixels[4] = {0, 0, 0, 0};
    if (const RenderManager* manager = GetRenderManagerPtr())
        std::copy(manager->GetCameraPixelRect(), manager->GetCameraPixelRect() + 4, pixels);
    const float width = static_cast<float>(pixels[2]);
    const float height = static_cast<float>(pixels[3]);
    // For 800 by 600 pixels this is (800, 600, 1.00125, 1.001667): the last two are one plus the
    // size of a pixel.
    SetBuiltinVector(builtins[kBuiltinVectorScreenParams], width, height, 1.0f + 1.0f / width,
                     1.0f + 1.0f / height);
    const double ratio = static_cast<double>(m_FarClip / m_NearClip);
    const double far = m_FarClip;
    // Lets a shader turn a depth-buffer value d into a distance. With near 0.3 and far 1000 the
    // ratio is about 3333.33. 1 / (x * d + y) then runs from 0.0003 at d = 0 to 1 at d = 1, as a
    // fraction of far, and 1 / (z * d + w) runs from 0.3 to 1000 in world units.
    SetBuiltinVector(builtins[kBuiltinVectorZBufferParams], static_cast<float>(1.0 - ratio),
                     static_cast<float>(ratio), static_cast<float>((1.0 - ratio) / far),
                     static_cast<float>(ratio / far));
}

void Camera::RenderScene(CameraDrawFunction draw, bool suppressMessages, Shader* shader,
                         const std::string& tag)
{
    if (!IsValid())
        return;
    GameObject* gameObject = GetGameObject();
    // Sent before the clear, so a script may still change the background colour or clear flags for
    // this frame.
    if (!suppressMessages && gameObject != nullptr)
        gameObject->SendMessage(kPreRender);
    // A render with a shader draws no skybox, so it counts as none and the clear fills the colour
    // buffer too.
    const bool skyboxAvailable = shader == nullptr && GetSkyboxMaterial() != nullptr;
    ClearWithFlags(GetClearFlags(), m_BackGroundColor, 1.0f, GetRenderRectangle(), skyboxAvailable);
    // A given draw function wins; otherwise a shader goes to the shader hook and its absence to
    // the render loop. A shader without its hook draws nothing and doesn't fall back to the loop.
    if (draw != nullptr)
        draw(*this, m_VisibleNodes, shader, tag);
    else if (shader != nullptr && s_Hooks.renderWithShader != nullptr)
        s_Hooks.renderWithShader(*this, m_VisibleNodes, shader, tag);
    else if (shader == nullptr && s_Hooks.renderLoop != nullptr)
        s_Hooks.renderLoop(*this, m_VisibleNodes);
    ResetNormalsAndBackface();
    // The messages may have destroyed the game object.
    gameObject = GetGameObject();
    if (!suppressMessages && gameObject != nullptr)
        gameObject->SendMessage(kPostRender);
}

Material* Camera::GetSkyboxMaterial() const
{
    const Skybox* skybox = QueryComponent<Skybox>();
    if (skybox != nullptr && skybox->GetEnabled())
    {
        // An enabled Skybox with no material falls through to the scene's, just like a disabled
        // one.
        if (Material* material = skybox->GetMaterial())
            return material;
    }
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? CastWithClassTest<Material>(settings->GetSkyboxMaterial()) : nullptr;
}

void Camera::RenderSkybox()
{
    // Tested here because the render loop and Clear call this for every kind of camera.
    if (GetClearFlags() != kCameraClearSkybox)
        return;
    // The leading :: picks the free function; inside this class the plain name means the member.
    if (Material* material = GetSkyboxMaterial())
        ::RenderSkybox(material, *this);
}

void Camera::Clear()
{
    const bool skyboxAvailable = GetSkyboxMaterial() != nullptr;
    ClearWithFlags(GetClearFlags(), m_BackGroundColor, 1.0f, GetRenderRectangle(), skyboxAvailable);
    RenderSkybox();
}

void Camera::ClearWithSkybox(bool clearDepth)
{
    Material* material = GetSkyboxMaterial();
    GfxDevice* device = GetGfxDevicePtr();
    if (material == nullptr || device == nullptr)
        return;
    // Loaded here because the device may hold another view's matrices, and the sky is drawn with
    // whatever is set.
    device->SetProjectionMatrix(GetProjectionMatrix());
    device->SetViewMatrix(GetWorldToCameraMatrix());
    if (clearDepth)
        device->Clear(kClearDepth | kClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    ::RenderSkybox(material, *this);
}

void Camera::RenderDepthTextures()
{
    static const int softParticles = GetShaderKeywordIndex("SOFTPARTICLES_ON");
    // The keyword mask is global, so the bit left by the previous camera is dropped before this
    // one decides. A return below then leaves soft particles off, except on the deferred path.
    gShaderKeywords &= ~(1u << softParticles);
    const bool soft = GetQuality().softParticles;
    int mode = m_DepthTextureMode;
    const bool deferred = GetActualRenderingPath() == kRenderPathPrePass;
    const bool depthReadable = gGraphicsCaps.hasRenderTargetDepth;
    if (soft && deferred)
        gShaderKeywords |= 1u << softParticles;
    // Bit 1 asks for the depth texture, bit 2 for depth with normals. The deferred path needs the
    // separate depth pass only where the target's depth can't be read.
    if (deferred)
        mode = depthReadable ? mode & ~1 : mode | 1;
    // Deferred never draws the depth-normals texture here. A mode of 3 gives both textures on the
    // forward path, none on deferred with readable depth, and just the depth texture on deferred
    // without it.
    const int mode2 = deferred ? mode & ~2 : mode;
    if (mode2 == 0 || !gGraphicsCaps.hasRenderToTexture || gGraphicsCaps.shaderCaps < 20 ||
        !gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth])
        return;
    // Off the deferred path soft particles need the depth texture, so the keyword goes on only
    // when that was asked for and the checks above have passed.
    if (soft && (mode & 1) != 0)
        gShaderKeywords |= 1u << softParticles;
    if (!IsValid())
        return;
    if ((mode & 1) != 0)
        RenderDepthTexture(m_DepthTexture, kRTFormatDepth, GetCameraDepthTextureShader(),
                           ColorRGBAf(1, 1, 1, 1), "_CameraDepthTexture");
    if ((mode2 & 2) != 0)
        RenderDepthTexture(m_DepthNormalsTexture, kRTFormatARGB32, GetCameraDepthNormalsTextureShader(),
                           ColorRGBAf(0.5f, 0.5f, 1, 1), "_CameraDepthNormalsTexture");
}

void Camera::RenderDepthTexture(RenderTexture*& slot, int format, Shader* shader,
                                const ColorRGBAf& clearColor, const char* globalName)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (shader == nullptr || pool == nullptr)
        return;
    // Gives back a texture still held in the slot, so that overwriting the pointer can't leak it.
    pool->ReleaseTempBuffer(slot);
    slot = pool->GetTempBuffer(-1, -1, kDepthFormat16, format, false, false);
    if (slot == nullptr)
        return;
    // The frame goes on into the target it had: a render that does not set
    // its target (a cube face) would otherwise draw into the depth texture.
    RenderTexture* target = RenderTexture::GetActive();
    GfxDevice* device = GetGfxDevicePtr();
    int viewport[4] = {};
    if (device != nullptr)
        device->GetViewport(viewport);
    RenderTexture::SetActive(slot);
    if (device != nullptr)
        device->Clear(kClearAll, clearColor, 1.0f, 0);
    // Flags of 0 load the camera's matrices and globals but keep the slot's texture active, where
    // the flag for setting the target would rebind the scene's.
    PrepareForRendering(0);
    {
        RenderingInProgress rendering;
        if (s_Hooks.renderWithShader != nullptr)
            s_Hooks.renderWithShader(*this, m_VisibleNodes, shader, "RenderType");
    }
    ResetNormalsAndBackface();
    // The name varies from call to call, so it can't be cached in a static as the other globals
    // are.
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
        sheet->SetTexture(MakePropertyName(globalName), slot);
    // Puts back the earlier target with its cube face; the viewport was saved separately and
    // follows.
    SetActiveTexture(target, m_CurrentCubeFace, RenderTexture::kKeepViewport);
    if (device != nullptr)
        device->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Camera::ReleaseDepthTextures()
{
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
    {
        pool->ReleaseTempBuffer(m_DepthTexture);
        pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    }
    // Cleared so that the next render's release of the slot doesn't hand the same texture back
    // twice.
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
}

void Camera::RenderImmediately(int flags, Shader* shader, const std::string& tag)
{
    // The caller asked for this render, so the filters and the GUI run even if the component is
    // disabled.
    flags |= kRenderFlagStandalone;
    const ObjectInUseScope inUse(*this);
    const bool restore = (flags & kRenderFlagDontRestore) == 0;
    CameraRenderState state;
    if (restore)
        state.Save();
    if (CameraManager* manager = GetCameraManager())
        manager->SetCurrentCamera(this);
    // The world-to-clip matrix used for culling depends on the aspect, so it is brought up to date
    // first. The queued renderers are also updated before the cull, or they would be missing from
    // the visible list.
    UpdateImplicitAspect();
    if (s_Hooks.updateQueuedRenderers != nullptr)
        s_Hooks.updateQueuedRenderers();
    CullWithMatrices(true, GetPosition(), GetWorldToClipMatrix(), true);
    Render(flags, shader, tag);
    if (restore)
        state.Restore();
}

void Camera::RenderCubeFaces(int faceMask, Texture* target, bool cubeTarget,
                             const std::function<void(int face)>& drawn)
{
    const ObjectInUseScope inUse(*this);
    CameraRenderState state;
    state.Save();
    if (CameraManager* manager = GetCameraManager())
        manager->SetCurrentCamera(this);
    // The target is swapped in the member itself because Render and PrepareForRendering ask
    // GetTargetTexture for it; the original goes back after the loop.
    const PPtr<Texture> ownTarget = m_TargetTexture;
    m_TargetTexture = PPtr<Texture>(target);
    Matrix4x4f projection;
    // 90 degrees at aspect 1 makes each face cover exactly a sixth of the surroundings, so
    // neighbouring faces meet without gap or overlap.
    projection.SetPerspective(90, 1, m_NearClip, m_FarClip);
    SetProjectionMatrix(projection);
    // Read once, so that all faces share one centre even if a script moves the camera between
    // them.
    const Vector3f position = GetPosition();
    // A flat target is bound once for all faces. Each face overwrites the one before, so the
    // callback must take the picture before it returns.
    if (!cubeTarget)
        SetActiveTexture(target, -1);
    GfxDevice* device = GetGfxDevicePtr();
    if (s_Hooks.updateQueuedRenderers != nullptr)
        s_Hooks.updateQueuedRenderers();
    for (int face = 0; face < 6; ++face)
    {
        // A mask of 5 renders faces 0 and 2; bits above bit 5 are ignored.
        if ((faceMask & (1 << face)) == 0)
            continue;
        if (cubeTarget)
        {
            m_CurrentCubeFace = face;
            SetActiveTexture(target, face);
        }
        // The faces look at the cube from inside.
        if (device != nullptr)
            device->SetUserBackfaceMode(true);
        SetWorldToCameraMatrix(GetCubeFaceViewMatrix(face, position));
        CullWithMatrices(true, position, GetWorldToClipMatrix(), true);
        // The flag for setting the target is left out, so the face bound above stays the surface
        // that is drawn into.
        Render(kRenderFlagStandalone, nullptr, std::string());
        if (drawn)
            drawn(face);
    }
    // The matrices and the target go back before state.Restore, which prepares the earlier current
    // camera again. If that is this very camera, it would otherwise load the last face's view.
    ResetWorldToCameraMatrix();
    ResetProjectionMatrix();
    m_TargetTexture = ownTarget;
    state.Restore();
    if (device != nullptr)
        device->SetUserBackfaceMode(false);
}

bool Camera::RenderToCubemapRenderTexture(RenderTexture& target, int faceMask)
{
    if (!target.IsCubemap())
    {
        ReportCameraError("Render texture must be a cubemap", 914, GetInstanceID());
        return false;
    }
    // Not reported, unlike the wrong kind of texture: here the device is the limit, not the call.
    if (!gGraphicsCaps.hasCubeMaps || !RenderTexture::IsRenderTextureSupported() ||
        !gGraphicsCaps.hasRenderToCubemap)
        return false;
    RenderCubeFaces(faceMask, &target, true, nullptr);
    return true;
}

bool Camera::RenderToCubemapTexture(Cubemap* cubemap, int faceMask)
{
    if (cubemap == nullptr)
    {
        ReportCameraError("Cubemap is null", 973, GetInstanceID());
        return false;
    }
    const int format = cubemap->GetTextureFormat();
    if (format != kTexFormatARGB32 && format != kTexFormatRGB24)
    {
        ReportCameraError("Unsupported cubemap format - needs to be ARGB32 or RGB24", 978, GetInstanceID());
        return false;
    }
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Drawing into cube faces isn't required here, as the faces pass through a flat texture; cube
    // maps and render textures are.
    if (!gGraphicsCaps.hasCubeMaps || !RenderTexture::IsRenderTextureSupported() || pool == nullptr)
        return false;
    // The temporary texture has the cube map's own size, so each pixel is copied one to one.
    const int size = cubemap->GetDataWidth();
    RenderTexture* square = pool->GetTempBuffer(size, size, kDepthFormat16, kRTFormatARGB32, false, true);
    if (square == nullptr)
    {
        ReportCameraError("Error while rendering to cubemap - failed to get temporary render texture", 994,
                          GetInstanceID());
        return false;
    }
    RenderCubeFaces(faceMask, square, false,
                    [&](int face)
                    {
                        GfxDevice* device = GetGfxDevicePtr();
                        const bool flip = device != nullptr && device->GetInvertProjectionMatrix();
                        cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, flip, false);
                    });
    // RenderCubeFaces has restored the earlier active texture by now, so the square one is no
    // longer in use as the target.
    pool->ReleaseTempBuffer(square);
    // Done once after all faces, since the mip levels derive from the pixels just read.
    cubemap->ApplyRebuildingMipMaps();
    return true;
}
