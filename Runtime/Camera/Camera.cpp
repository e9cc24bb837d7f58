/*
 * Keeps a camera's settings and derives from them its matrices, viewport rectangles, rendering
 * path and the conversions between world, screen and viewport points. Changes only mark cached
 * matrices dirty, and the getters rebuild them on demand. A matrix or aspect set by hand clears
 * its implicit flag and stays until the matching Reset call. Cameras register with one global
 * manager, which may be null, and register again when depth or target changes, since these decide
 * their place in its lists. Loading fills the members directly, so OnAfterLoad then dirties the
 * matrices, refreshes the aspect and converts old clear flags.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Viewport.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/Filters/Misc/StripDrawing.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Shaders/Assets/Material.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Camera, kConcreteClass, &Camera::InitializeClass,
                                            &Camera::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(Camera)

namespace
{
// Marks the settings an inspector shows first.
constexpr TransferMetaFlags kCameraSettingMetaFlag = 0x800;
constexpr int kRenderTextureClassID = 84;
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);

CameraManager* s_CameraManager = nullptr;

// "OpenGL major.minor [...]" as major * 10 + minor.
int GetGLVersionNumber(const GraphicsCaps& caps)
{
    // Text without the prefix gives 0, which the minimum of 20 in GetActualRenderingPath turns
    // down. "OpenGL 2.1" is parsed from the "2.1" on and gives 21.
    const std::string& text = caps.fixedVersionString;
    constexpr std::size_t kPrefixLength = 7;
    if (text.compare(0, kPrefixLength, "OpenGL ") != 0)
        return 0;
    int major = 0;
    int minor = 0;
    int number = 0;
    ParseGLVersion(text.c_str() + kPrefixLength, major, minor, number);
    return number;
}
} // namespace

// The pointer is only stored, and null is allowed: without a manager there is no current camera,
// and a camera with no target texture has a target size of zero.
void SetCameraManager(CameraManager* manager)
{
    s_CameraManager = manager;
}

CameraManager* GetCameraManager()
{
    return s_CameraManager;
}

Camera* FindCurrentCamera()
{
    return s_CameraManager != nullptr ? s_CameraManager->GetCurrentCamera() : nullptr;
}

namespace
{
// Line and trail renderers build their strips in the current camera's space.
const bool g_CurrentCameraMatrixLookupInstalled = []
{
    // Set while globals initialise; the constant exists only to make this call run. The camera is
    // looked up at each request, and with none current the matrix is left untouched.
    SetCurrentCameraMatrixLookup(
        [](Matrix4x4f& worldToCamera)
        {
            const Camera* camera = FindCurrentCamera();
            if (camera == nullptr)
                return false;
            worldToCamera = camera->GetWorldToCameraMatrix();
            return true;
        });
    return true;
}();
} // namespace

// The calls run in the order of the stored layout. Only SafeBinaryRead checks the version and can
// turn to the old layout, so every other transfer must be given data in the current one.
template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (!transfer.IsCurrentVersion())
        {
            TransferLegacyLayout(transfer);
            return;
        }
    }
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", kCameraSettingMetaFlag);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", kCameraSettingMetaFlag);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kCameraSettingMetaFlag);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    // The member can refer to a texture of another class although the layout names
    // PPtr<RenderTexture>; GetTargetTexture checks the class when the target is used.
    transfer.TransferWithTypeString(m_TargetTexture, "m_TargetTexture", "PPtr<RenderTexture>");
}

// The first layout kept the projection in a record of its own; the
// rendering path and the target came later and keep their values.
template <class TransferFunction> void Camera::TransferLegacyLayout(TransferFunction& transfer)
{
    Viewport viewport;
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(viewport, "m_Viewport");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    m_FarClip = viewport.farClip;
    m_NearClip = viewport.nearClip;
    m_FieldOfView = viewport.fov;
    m_OrthographicSize = viewport.orthographicSize;
    m_Orthographic = viewport.orthographic;
}

Camera::Camera(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
    m_VisibleNodes.reserve(200);
}

Camera::~Camera()
{
    if (s_CameraManager != nullptr)
        s_CameraManager->RemoveCamera(*this);
    ClearIntermediateRenderers(0);
}

void Camera::ClearIntermediateRenderers(std::size_t firstIndex)
{
    ::ClearIntermediateRenderers(m_IntermediateRenderers, firstIndex);
}

void Camera::InitializeClass()
{
    RegisterMessageHandler<&Camera::OnTransformChanged>(kTransformChanged);
    RegisterFieldRename(kClassName, "is ortho graphic", "orthographic");
}

// The aspect of 1 is a placeholder while it is implicit: AddToManager works it out from the
// viewport. The implicit flags and the target stay as they are.
void Camera::ResetToDefaults()
{
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = kRenderPathUsePlayerSettings;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 100.0f;
    m_FieldOfView = 60.0f;
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

// The near plane comes first because the far limit builds on it: a perspective camera with both
// planes at 0 ends with 0.01 and 0.02. An orthographic camera may keep a near plane of zero or
// below.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp<SInt32>(m_RenderingPath, kRenderPathUsePlayerSettings, kRenderPathPrePass);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The load may have changed depth and target, and both decide where the manager keeps the
    // camera.
    if ((mode & 1) == 0 && IsAddedToManager())
        ReRegister();
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    UpdateImplicitAspect();
    ConvertLegacyClearFlags();
}

// Values already in the current range are kept. For others, an enabled skybox component with a
// scene skybox on a perspective camera wins over the stored value; failing that, 0x100 becomes
// depth only, 0x4000 and 0x4100 solid colour, 0 nothing and the rest skybox.
void Camera::ConvertLegacyClearFlags()
{
    if (m_ClearFlags >= kCameraClearSkybox && m_ClearFlags <= kCameraClearNothing)
        return;
    const Skybox* skybox = QueryComponent<Skybox>();
    const RenderSettings* settings = GetRenderSettings();
    const bool sceneSkybox =
        settings != nullptr && CastWithClassTest<Material>(settings->GetSkyboxMaterial()) != nullptr;
    if (skybox != nullptr && skybox->GetEnabled() && sceneSkybox && !m_Orthographic)
        m_ClearFlags = kCameraClearSkybox;
    else if (m_ClearFlags == 0x100)
        m_ClearFlags = kCameraClearDepthOnly;
    else if (m_ClearFlags == 0x4100 || m_ClearFlags == 0x4000)
        m_ClearFlags = kCameraClearSolidColor;
    else if (m_ClearFlags == 0)
        m_ClearFlags = kCameraClearNothing;
    else
        m_ClearFlags = kCameraClearSkybox;
}

void Camera::AddToManager()
{
    if (s_CameraManager != nullptr)
        s_CameraManager->AddCamera(*this);
    // The window or target may have changed while the camera was out, so an implicit aspect is
    // worked out anew. Position and velocity start over, as for a camera at rest.
    UpdateImplicitAspect();
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f::zero;
}

void Camera::RemoveFromManager()
{
    if (m_Culler != nullptr)
        m_Culler->Flush();
    if (s_CameraManager != nullptr)
        s_CameraManager->RemoveCamera(*this);
}

// Leaving and joining again moves the camera to its new place in the manager's lists. It also
// zeroes the velocity and refreshes an implicit aspect.
void Camera::ReRegister()
{
    RemoveFromManager();
    AddToManager();
}

// Only the view depends on the transform, so the projection stays cached. With a view matrix set
// by hand, the first flag just waits for ResetWorldToCameraMatrix.
void Camera::OnTransformChanged()
{
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::DirtyProjection()
{
    m_DirtyProjectionMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::SetClearFlags(int flags)
{
    m_ClearFlags = static_cast<UInt32>(flags);
    SetDirty();
}

void Camera::SetBackgroundColor(const ColorRGBAf& color)
{
    m_BackGroundColor = color;
    SetDirty();
}

void Camera::SetFieldOfView(float degrees)
{
    m_FieldOfView = degrees;
    DirtyProjection();
    SetDirty();
}

void Camera::SetNearClipPlane(float distance)
{
    m_NearClip = distance;
    DirtyProjection();
    SetDirty();
}

void Camera::SetFarClipPlane(float distance)
{
    m_FarClip = distance;
    DirtyProjection();
    SetDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    DirtyProjection();
    SetDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    DirtyProjection();
    SetDirty();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    SetDirty();
    // The manager keeps its cameras sorted by depth.
    const GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
        ReRegister();
}

void Camera::SetCullingMask(UInt32 mask)
{
    m_CullingMask.m_Bits = mask;
    SetDirty();
}

void Camera::SetRenderingPath(int path)
{
    m_RenderingPath = path;
    SetDirty();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    SetDirty();
    UpdateImplicitAspect();
}

// Stores pixels as fractions of the target: 400 of 800 pixels becomes 0.5. With an empty target
// the rectangle becomes zero, which IsValid then rejects.
void Camera::SetScreenViewportRect(const Rectf& pixels)
{
    const Vector2f size = GetTargetSize();
    if (size.x > 0.0f && size.y > 0.0f)
        m_NormalizedViewPortRect =
            Rectf(pixels.x / size.x, pixels.y / size.y, pixels.width / size.x, pixels.height / size.y);
    else
        m_NormalizedViewPortRect = Rectf(0, 0, 0, 0);
    SetDirty();
    UpdateImplicitAspect();
}

Texture* Camera::GetTargetTexture() const
{
    Texture* texture = m_TargetTexture;
    if (texture == nullptr || !Object::IsDerivedFromClassID(texture->GetClassID(), kRenderTextureClassID))
        return nullptr;
    return texture;
}

void Camera::SetTargetTexture(Texture* texture)
{
    const PPtr<Texture> reference(texture);
    if (reference == m_TargetTexture)
        return;
    const bool hadTarget = m_TargetTexture.GetInstanceID() != 0;
    m_TargetTexture = reference;
    SetDirty();
    if (!IsAddedToManager())
        return;
    // Between the on-screen and the off-screen lists.
    const bool wasCurrent = s_CameraManager != nullptr && s_CameraManager->GetCurrentCamera() == this;
    ReRegister();
    // Registering again takes the camera out of the manager for a moment, which can cost it its
    // place as the current one. It is put back only when one texture replaces another, not on a
    // move to or from the screen.
    if (wasCurrent && hadTarget && texture != nullptr)
        s_CameraManager->SetCurrentCamera(this);
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    DirtyProjection();
}

void Camera::ResetAspect()
{
    // An empty target (no window yet) keeps the projection finite.
    const Rectf pixels = GetScreenViewportRect();
    // The left half of a 1920 by 1080 window is 960 by 1080 pixels and gives about 0.89.
    m_Aspect = pixels.height > 0.0f ? pixels.width / pixels.height : 1.0f;
    m_ImplicitAspect = true;
    DirtyProjection();
}

void Camera::UpdateImplicitAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

// GetProjectionMatrix rebuilds only an implicit matrix, so later changes of field of view or clip
// planes leave this one alone until ResetProjectionMatrix.
void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
    DirtyProjection();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

// Worked out from the settings even when a custom projection is set. The orthographic size is half
// the height: size 100 with aspect 1.5 spans -150 to 150 across and -100 to 100 up.
void Camera::GetProjectionMatrixWithNear(float nearPlane, Matrix4x4f& out) const
{
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                     m_OrthographicSize, nearPlane, m_FarClip);
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        GetProjectionMatrixWithNear(m_NearClip, m_ProjectionMatrix);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        // Camera space looks down -Z; the transform looks along +Z.
        Matrix4x4f flipZ;
        flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = GetTransform();
        // World to local comes first, then the flip: a point 5 units in front of the transform
        // ends at z -5. Without a transform the camera sits at the origin.
        m_WorldToCameraMatrix = transform != nullptr ? flipZ * transform->GetWorldToLocalTRMatrix() : flipZ;
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClipMatrix)
    {
        // Both getters refresh their own matrix first, so one flag is enough here, as long as
        // whatever makes either factor stale sets this flag too.
        MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClipMatrix);
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f result;
    Matrix4x4f::InvertGeneral(GetWorldToCameraMatrix(), result);
    return result;
}

bool Camera::GetClipToWorldMatrix(Matrix4x4f& out) const
{
    return Matrix4x4f::InvertGeneral(GetWorldToClipMatrix(), out);
}

Transform* Camera::GetTransform() const
{
    return QueryComponent<Transform>();
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = GetTransform();
    return transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero;
}

// Distances become offsets from the far plane: with that plane at 1000, a layer distance of 200
// gives -800. A distance of 0 means the layer has none of its own and gives 0.
void Camera::GetLayerCullDistanceOffsets(float out[kCameraLayerCount]) const
{
    for (int layer = 0; layer < kCameraLayerCount; ++layer)
        out[layer] = m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] - m_FarClip : 0.0f;
}

void Camera::SetLayerCullDistances(const float distances[kCameraLayerCount])
{
    std::copy(distances, distances + kCameraLayerCount, m_LayerCullDistances);
}

// Starts from the wanted path and steps down from pre-pass to forward to vertex until the hardware
// can run it. Pre-pass also needs a perspective camera. A path other than pre-pass and forward is
// handed back without a look at the hardware.
int Camera::GetActualRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == kRenderPathUsePlayerSettings)
    {
        int (*playerRenderingPath)() = GetCameraRenderingHooks().getPlayerRenderingPath;
        path = playerRenderingPath != nullptr ? playerRenderingPath() : kRenderPathForward;
    }
    if (path != kRenderPathForward && path != kRenderPathPrePass)
        return path;
    const GraphicsCaps& caps = gGraphicsCaps;
    if (path == kRenderPathPrePass && !m_Orthographic && caps.shaderCaps >= 30 && caps.hasRenderToTexture &&
        caps.supportsRenderTextureFormat[kRTFormatDepth] && caps.hasPackedDepthStencil &&
        GetGLVersionNumber(caps) >= 20)
        return kRenderPathPrePass;
    if (caps.shaderCaps >= 20 && caps.hasFragmentPrograms)
        return kRenderPathForward;
    return kRenderPathVertex;
}

// The rectangle may hang over the edges but must have some size and reach the target: x -0.5 with
// width 0.4 ends at -0.1 and fails. Only a perspective camera needs its near plane in front of it.
bool Camera::IsValid() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // Written so that NaN settings count as invalid.
    if (!(r.width > 0.00001f) || !(r.height > 0.00001f) || !(r.x <= 1.0f) || !(r.x + r.width >= 0.0f) ||
        !(r.y <= 1.0f) || !(r.y + r.height >= 0.0f) || !(m_NearClip < m_FarClip))
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 0.000001f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 0.000001f;
}

Vector2f Camera::GetTargetSize() const
{
    if (const Texture* target = GetTargetTexture())
        return Vector2f(static_cast<float>(target->GetDataWidth()),
                        static_cast<float>(target->GetDataHeight()));
    if (s_CameraManager == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Rectf window = s_CameraManager->GetWindowRect();
    return Vector2f(window.width, window.height);
}

namespace
{
// The normalised rectangle placed in a base rectangle and clipped to the clip one.
Rectf PlaceRect(const Rectf& normalized, const Rectf& base, const Rectf& clip)
{
    // With x 0.5 and width 1, a base 800 pixels wide gives a start at 400 and an end at 1200; a
    // clip of the same width cuts that back to 800.
    Rectf result(base.x + normalized.x * base.width, base.y + normalized.y * base.height,
                 normalized.width * base.width, normalized.height * base.height);
    result.Intersect(clip);
    return result;
}
} // namespace

Rectf Camera::GetScreenViewportRect() const
{
    const Vector2f size = GetTargetSize();
    const Rectf whole(0.0f, 0.0f, size.x, size.y);
    return PlaceRect(m_NormalizedViewPortRect, whole, whole);
}

Rectf Camera::GetWindowViewportRect() const
{
    const Vector2f size = GetTargetSize();
    const Rectf whole(0.0f, 0.0f, size.x, size.y);
    if (GetTargetTexture() != nullptr || s_CameraManager == nullptr)
        return PlaceRect(m_NormalizedViewPortRect, whole, whole);
    // On screen the rectangle is placed within the manager's viewport part of the window but
    // clipped to the window itself. GetScreenViewportRect places it in the full window instead.
    return PlaceRect(m_NormalizedViewPortRect, s_CameraManager->GetWindowViewportRect(), whole);
}

Rectf Camera::GetRenderRectangle() const
{
    // While drawing into a texture other than the camera's own target, the whole texture is
    // covered and the viewport rectangle is left aside.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture != GetTargetTexture())
        return Rectf(0.0f, 0.0f, static_cast<float>(m_CurrentTargetTexture->GetDataWidth()),
                     static_cast<float>(m_CurrentTargetTexture->GetDataHeight()));
    return GetWindowViewportRect();
}

// A viewport 400 pixels wide that starts at 400 puts x 0.25 at pixel 500. Depth passes through
// untouched here and in ScreenToViewportPoint, which does the reverse.
Vector3f Camera::ViewportToScreenPoint(const Vector3f& viewport) const
{
    const Rectf r = GetScreenViewportRect();
    return Vector3f(viewport.x * r.width + r.x, viewport.y * r.height + r.y, viewport.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    const Rectf r = GetScreenViewportRect();
    return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

// Projects into the same rounded viewport that UnprojectScreenPoint uses, so that the two
// directions agree. Whether the projection worked is reported only when the caller passes a
// pointer for it.
Vector3f Camera::WorldToScreenPoint(const Vector3f& world, bool* projected) const
{
    Vector3f screen;
    const bool ok = CameraProject(world, GetCameraToWorldMatrix(), GetWorldToClipMatrix(),
                                  RoundViewportRect(GetScreenViewportRect()), screen);
    if (projected != nullptr)
        *projected = ok;
    return screen;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(world));
}

bool Camera::UnprojectScreenPoint(const Vector3f& screen, Vector3f& world) const
{
    // Zeroed before the first return, since ScreenToWorldPoint ignores the result and hands this
    // value out.
    world = Vector3f::zero;
    Matrix4x4f clipToWorld;
    // A singular view has no way back from the screen.
    if (!GetClipToWorldMatrix(clipToWorld))
        return false;
    // The kind of projection is read from the matrix in use, not from the setting, so a custom
    // projection is undone by its own kind.
    return CameraUnProject(screen, GetCameraToWorldMatrix(), clipToWorld,
                           IsOrthographicProjection(GetProjectionMatrix()),
                           RoundViewportRect(GetScreenViewportRect()), world);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen) const
{
    Vector3f world;
    UnprojectScreenPoint(screen, world);
    return world;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(viewport));
}

// The direction comes from two unprojected points, one at the near distance and one a unit deeper,
// so perspective and orthographic views need no separate cases. If either fails, the ray starts at
// the camera and runs along world Z, whichever way the camera faces.
Ray Camera::ScreenPointToRay(const Vector2f& screen) const
{
    Vector3f nearPoint;
    Vector3f farther;
    if (UnprojectScreenPoint(Vector3f(screen.x, screen.y, m_NearClip), nearPoint) &&
        UnprojectScreenPoint(Vector3f(screen.x, screen.y, m_NearClip + 1.0f), farther))
        return Ray(nearPoint, Normalize(farther - nearPoint));
    return Ray(GetPosition(), Vector3f::zAxis);
}

Ray Camera::ViewportPointToRay(const Vector2f& viewport) const
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(viewport.x, viewport.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

// Measures between two viewport corners that share the same y and depth, so it follows the
// matrices in use, custom ones included.
float Camera::GetPlaneWidthInWorld(float distance) const
{
    const Rectf r = GetScreenViewportRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(r.x, r.y, distance));
    const Vector3f right = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, distance));
    return Magnitude(right - left);
}

float Camera::GetNearPlaneWidthInWorld() const
{
    return GetPlaneWidthInWorld(m_NearClip);
}

float Camera::GetFarPlaneWidthInWorld() const
{
    return GetPlaneWidthInWorld(m_FarClip);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport) const
{
    Matrix4x4f clipToCamera;
    Matrix4x4f::InvertGeneral(GetProjectionMatrix(), clipToCamera);
    const float clip[4] = {2.0f * viewport.x - 1.0f, 2.0f * viewport.y - 1.0f,
                           2.0f * (viewport.z - m_NearClip) / m_FarClip - 1.0f, 1.0f};
    float out[4];
    for (int row = 0; row < 4; ++row)
    {
        out[row] = 0.0f;
        for (int column = 0; column < 4; ++column)
            out[row] += clipToCamera.Get(row, column) * clip[column];
    }
    // Written so that NaN ends here too; dividing by a w near zero would give no usable point.
    if (!(std::fabs(out[3]) > 0.0000001f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(out[0] / out[3], out[1] / out[3], viewport.z);
}

void Camera::SetReplacementShader(int shaderInstanceID, const std::string& tag)
{
    m_ReplacementShader = shaderInstanceID;
    m_ReplacementTag = tag;
}

// The pointer is stored without ownership or a check for duplicates. A layer added twice has to be
// removed twice, since RemoveRenderLayer takes out only the first match, and it has to be gone
// from here before it is destroyed.
void Camera::AddRenderLayer(CameraRenderable* layer)
{
    m_RenderLayers.push_back(layer);
}

void Camera::RemoveRenderLayer(CameraRenderable* layer)
{
    const auto found = std::find(m_RenderLayers.begin(), m_RenderLayers.end(), layer);
    if (found != m_RenderLayers.end())
        m_RenderLayers.erase(found);
}

void Camera::CopyFrom(const Camera& other)
{
    Transform* transform = GetTransform();
    const Transform* otherTransform = other.GetTransform();
    if (transform != nullptr && otherTransform != nullptr)
    {
        // Scale is copied as a local value but position and rotation as world values, so cameras
        // under different parents still end at the same place. This goes before the matrices
        // because moving the transform can set dirty flags, which the copies below then replace.
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetWorldPosition(otherTransform->GetWorldPosition());
        transform->SetWorldRotation(otherTransform->GetWorldRotation());
    }
    GameObject* gameObject = GetGameObject();
    const GameObject* otherGameObject = other.GetGameObject();
    if (gameObject != nullptr && otherGameObject != nullptr)
        gameObject->SetLayer(otherGameObject->GetLayer());

    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_FieldOfView = other.m_FieldOfView;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_Aspect = other.m_Aspect;
    // The cached matrices travel with their dirty flags, so that one that was stale in the other
    // camera does not pass for fresh here.
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_DirtyWorldToCameraMatrix = other.m_DirtyWorldToCameraMatrix;
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_DirtyWorldToClipMatrix = other.m_DirtyWorldToClipMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_TargetTexture = other.m_TargetTexture;
    m_CurrentTargetTexture = other.m_CurrentTargetTexture;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_DepthTextureMode = other.m_DepthTextureMode;
    SetDirty();
}
