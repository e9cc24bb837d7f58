#pragma once
// The component through which the scene is seen: its serialized settings,
// the world-to-camera, projection and world-to-clip matrices it derives from
// them and from its transform (cached, each with a dirty flag; a matrix or
// aspect set by a script stays until its reset), its rectangles and the
// conversions between world, screen and viewport coordinates. Drawing a
// frame is camera rendering's; this is the state it draws with. Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CameraRenderable;
class Cubemap;
class Material;
class RenderTexture;
class Shader;
class Transform;

enum CameraClearFlags
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepthOnly = 3,
    kCameraClearNothing = 4,
};

enum RenderingPath
{
    kRenderPathUsePlayerSettings = -1,
    kRenderPathVertex = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
};

constexpr int kCameraLayerCount = 32;

// Flags of a camera's render.
enum CameraRenderFlags
{
    // The after-scene work even for a disabled camera component.
    kRenderFlagStandalone = 1,
    // Make the target active and set the viewport.
    kRenderFlagSetTarget = 2,
    kRenderFlagPrepareImageFilters = 4,
    // Immediate renders: leave the render state as the render left it.
    kRenderFlagDontRestore = 8,
};

class Camera;
// Draws the visible list instead of the render loop.
using CameraDrawFunction = void (*)(Camera& camera, VisibleNodes& nodes, Shader* shader,
                                    const std::string& tag);

class Camera : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Camera, Behaviour, 20)
    MIVRA_DECLARE_SERIALIZE()

    Camera(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Camera() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void ResetToDefaults() override;
    // Keeps the rendering path in -1..2 and the clip planes apart.
    void CheckConsistency() override;
    void OnAfterLoad(int mode) override;

    // Setters of serialized fields mark the object changed.
    void SetClearFlags(int flags);
    void SetBackgroundColor(const ColorRGBAf& color);
    void SetFieldOfView(float degrees);
    void SetNearClipPlane(float distance);
    void SetFarClipPlane(float distance);
    void SetOrthographicSize(float size);
    void SetOrthographic(bool orthographic);
    void SetDepth(float depth);
    void SetCullingMask(UInt32 mask);
    void SetRenderingPath(int path);
    // Values are kept as given, without clamping.
    void SetNormalizedViewportRect(const Rectf& rect);
    // From a rectangle in pixels of the target.
    void SetScreenViewportRect(const Rectf& pixels);
    // A null texture draws to the screen again.
    void SetTargetTexture(Texture* texture);

    int GetClearFlags() const { return static_cast<int>(m_ClearFlags); }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetDepth() const { return m_Depth; }
    UInt32 GetCullingMask() const { return m_CullingMask.m_Bits; }
    int GetRenderingPath() const { return m_RenderingPath; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    // Null when the reference does not resolve to a texture.
    Texture* GetTargetTexture() const;

    // An explicit aspect holds until ResetAspect.
    void SetAspect(float aspect);
    void ResetAspect();
    float GetAspect() const { return m_Aspect; }
    // Recomputes an implicit aspect; the window or the target changed.
    void UpdateImplicitAspect();

    // Script-set matrices hold until their reset.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    // False when the world-to-clip matrix is singular.
    bool GetClipToWorldMatrix(Matrix4x4f& out) const;
    // The camera's projection with another near plane; the cache is untouched.
    void GetProjectionMatrixWithNear(float nearPlane, Matrix4x4f& out) const;

    Vector3f GetPosition() const;
    const Vector3f& GetVelocity() const { return m_Velocity; }
    // Per layer, its cull distance minus the far plane; 0 for distance 0.
    void GetLayerCullDistanceOffsets(float out[kCameraLayerCount]) const;
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kCameraLayerCount]);

    int GetActualRenderingPath() const;
    // Whether the settings allow rendering at all.
    bool IsValid() const;

    // Pixels of the target (a render texture or the window).
    Rectf GetScreenViewportRect() const;
    // The same placed in the window's viewport.
    Rectf GetWindowViewportRect() const;
    // Where this frame draws: a whole intermediate texture, else the window
    // viewport rectangle.
    Rectf GetRenderRectangle() const;

    // Screen points are pixels from the target's bottom left; viewport points
    // run 0..1 across the pixel rectangle; z is a distance along the view.
    Vector3f ViewportToScreenPoint(const Vector3f& viewport) const;
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    // The flag, when given, says whether the point projects (it does not on
    // the camera plane).
    Vector3f WorldToScreenPoint(const Vector3f& world, bool* projected = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& world) const;
    // (0, 0, 0) when the point cannot be unprojected.
    Vector3f ScreenToWorldPoint(const Vector3f& screen) const;
    Vector3f ViewportToWorldPoint(const Vector3f& viewport) const;
    // From the near plane through the point; when that cannot be worked out,
    // from the camera's position along world +Z.
    Ray ScreenPointToRay(const Vector2f& screen) const;
    Ray ViewportPointToRay(const Vector2f& viewport) const;
    Vector3f ViewportToCameraPoint(const Vector3f& viewport) const;
    // The width of the pixel rectangle at the near and far plane, in world units.
    float GetNearPlaneWidthInWorld() const;
    float GetFarPlaneWidthInWorld() const;

    void SetReplacementShader(int shaderInstanceID, const std::string& tag);
    void ResetReplacementShader() { SetReplacementShader(0, std::string()); }
    int GetReplacementShader() const { return m_ReplacementShader; }
    const std::string& GetReplacementTag() const { return m_ReplacementTag; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }

    void AddRenderLayer(CameraRenderable* layer);
    void RemoveRenderLayer(CameraRenderable* layer);
    const std::vector<CameraRenderable*>& GetRenderLayers() const { return m_RenderLayers; }

    // Renderers queued for this camera alone; the camera owns them.
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers(std::size_t firstIndex);

    // The scripts' image effects, run after the scene.
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

    // Camera rendering's: where this frame draws (null the screen).
    Texture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(Texture* texture) { m_CurrentTargetTexture = texture; }
    int GetCurrentCubeFace() const { return m_CurrentCubeFace; }
    void SetCurrentCubeFace(int face) { m_CurrentCubeFace = face; }

    // Culling fills the visible list with the renderers this frame sees.
    void Cull(bool force);
    void CullWithMatrices(bool force, const Vector3f& position, const Matrix4x4f& worldToClip,
                          bool occlusion);
    VisibleNodes& GetVisibleNodes() { return m_VisibleNodes; }

    // Draws the frame from the visible list. Without a shader the camera's
    // own replacement shader, if any, draws it.
    void Render(int flags, Shader* shader, const std::string& tag);
    // Binds the target, sets viewport, matrices and shader globals.
    void PrepareForRendering(int flags);
    void MakeCurrent();
    // Culls and renders now, outside the frame's camera loop.
    void RenderImmediately(int flags, Shader* shader, const std::string& tag);
    // Clears and draws the visible list once.
    void RenderScene(CameraDrawFunction draw, bool suppressMessages, Shader* shader, const std::string& tag);
    void SetupShaderGlobals();
    // The camera's enabled Skybox's material, else the scene's; null for none.
    Material* GetSkyboxMaterial() const;
    // The render loop calls it where the skybox belongs.
    void RenderSkybox();
    // As a frame would clear, and the skybox.
    void Clear();
    void ClearWithSkybox(bool clearDepth);
    // Where the render loop draws the depth textures into.
    void RenderDepthTextures();
    // The faces the mask picks (bit i for face i), each seen with a 90-degree
    // square view from the camera's position into the target (null the
    // screen); the callback takes each face as it is drawn. The camera's own
    // matrices are implicit again afterwards.
    void RenderCubeFaces(int faceMask, Texture* target, bool cubeTarget,
                         const std::function<void(int face)>& drawn);
    // Into the faces of a cube render texture; false, reported, when it is
    // none, and false on a device that cannot draw into cube maps.
    bool RenderToCubemapRenderTexture(RenderTexture& target, int faceMask);
    // Into the faces of a cube map through a square temporary texture, then
    // its mip levels rebuilt and uploaded; false, reported, for null or a
    // format other than ARGB32 and RGB24, and false on a device that cannot.
    bool RenderToCubemapTexture(Cubemap* cubemap, int faceMask);

    // The other camera's pose, layer and view settings; not the rendering
    // path, the layer cull distances or the lists.
    void CopyFrom(const Camera& other);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void OnTransformChanged();
    void DirtyProjection();
    // Moves the camera to its place in the manager's lists again.
    void ReRegister();
    // The target's size: the target texture's, else the window's.
    Vector2f GetTargetSize() const;
    void ConvertLegacyClearFlags();
    bool UnprojectScreenPoint(const Vector3f& screen, Vector3f& world) const;
    float GetPlaneWidthInWorld(float distance) const;
    template <class TransferFunction> void TransferLegacyLayout(TransferFunction& transfer);
    Transform* GetTransform() const;

    UInt32 m_ClearFlags = kCameraClearSkybox;
    ColorRGBAf m_BackGroundColor{0, 0, 0, 0};
    // The reset value: a camera loaded without a rectangle covers its target.
    Rectf m_NormalizedViewPortRect{0, 0, 1, 1};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_FieldOfView = 60.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 100.0f;
    float m_Depth = 0.0f;
    BitField m_CullingMask{0xFFFFFFFFu};
    SInt32 m_RenderingPath = kRenderPathUsePlayerSettings;
    // A render texture, stored under that type.
    PPtr<Texture> m_TargetTexture;

    void InvokeRenderObjectCallbacks();
    // An overlay (depth-only or don't-clear) or anti-aliased camera without
    // a target draws over what the screen holds, not into a filter texture.
    bool DrawsSceneOnScreen() const;
    // Its filters start from the screen's picture.
    void GrabScreenForImageFilters();
    // Draws the visible list with the shader into a temporary texture of the
    // format, kept in the slot and set as the global texture of the name.
    void RenderDepthTexture(RenderTexture*& slot, int format, Shader* shader, const ColorRGBAf& clearColor,
                            const char* globalName);
    void ReleaseDepthTextures();

    std::unique_ptr<Culler> m_Culler;
    VisibleNodes m_VisibleNodes;
    std::vector<CameraRenderable*> m_RenderLayers;
    IntermediateRenderers m_IntermediateRenderers;
    Vector3f m_Velocity = Vector3f::zero;
    Vector3f m_LastPosition = Vector3f::zero;
    float m_LayerCullDistances[kCameraLayerCount] = {};
    float m_Aspect = 1.0f;

    mutable Matrix4x4f m_WorldToCameraMatrix = Matrix4x4f::identity;
    mutable Matrix4x4f m_ProjectionMatrix = Matrix4x4f::identity;
    mutable Matrix4x4f m_WorldToClipMatrix = Matrix4x4f::identity;
    mutable bool m_DirtyWorldToCameraMatrix = true;
    mutable bool m_DirtyProjectionMatrix = true;
    mutable bool m_DirtyWorldToClipMatrix = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitAspect = true;

    Texture* m_CurrentTargetTexture = nullptr;
    ImageFilters m_ImageFilters;
    // Where the image filters have this frame's scene drawn, null without.
    RenderTexture* m_ImageFilterTarget = nullptr;
    bool m_ForceIntermediate = false;
    // Taken from the temporary pool for one render.
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    int m_CurrentCubeFace = -1;
    int m_ReplacementShader = 0;
    std::string m_ReplacementTag;
    int m_DepthTextureMode = 0;
};
