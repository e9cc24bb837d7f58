#pragma once
// What a camera's frame needs of higher libraries and of later parts of the
// renderer, installed at start-up: the render loop that draws the visible
// list (it draws the skybox through Camera::RenderSkybox), replacement-shader
// drawing, the GUI layer, the quality level and the player settings'
// rendering path.
// Without a hook its step draws nothing and the quality level has no soft
// particles.
// Also the render layers drawn after a camera's scene, and the render state
// that immediate renders save around themselves.

#include "Runtime/Camera/Camera.h"

namespace ShaderLang
{
struct GrabCamera;
}

// Drawn by a camera after its scene (lens flares, halos).
class CameraRenderable
{
public:
    // Called for every layer, last to first, before the scene.
    virtual void PrepareForCamera(Camera& camera) = 0;
    virtual void RenderForCamera(Camera& camera) = 0;

protected:
    ~CameraRenderable() = default;
};

struct CameraQuality
{
    bool softParticles = false;
    // Samples per pixel of the screen; above 1 it is anti-aliased.
    int antiAliasing = 0;
};

struct CameraRenderingHooks
{
    // The render loop of the camera's rendering path.
    void (*renderLoop)(Camera& camera, VisibleNodes& nodes) = nullptr;
    // Draws the list with a replacement shader and tag.
    CameraDrawFunction renderWithShader = nullptr;
    // The camera's GUILayer.
    void (*renderGUILayer)(Camera& camera) = nullptr;
    CameraQuality (*getQuality)() = nullptr;
    // The player settings' rendering path, for cameras that follow them;
    // forward without a hook.
    int (*getPlayerRenderingPath)() = nullptr;
    // Gives back the temporary textures the camera's render loop held.
    void (*releaseTemporaryTextures)(Camera& camera) = nullptr;
    // Brings the renderers' queued changes in before an immediate or
    // cube-map render culls.
    void (*updateQueuedRenderers)() = nullptr;
};

void SetCameraRenderingHooks(const CameraRenderingHooks& hooks);
const CameraRenderingHooks& GetCameraRenderingHooks();

// The device's viewport and matrices, the active texture and the current
// camera, as an immediate render finds them.
class CameraRenderState
{
public:
    void Save();
    void Restore() const;

private:
    int m_Viewport[4] = {};
    int m_CurrentCamera = 0;
    int m_ActiveTexture = 0;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
};

// The view from the position into cube face 0 (+X) to 5 (-Z).
Matrix4x4f GetCubeFaceViewMatrix(int face, const Vector3f& position);

// The built-in shaders of the depth textures, when this device supports them.
Shader* GetCameraDepthTextureShader();
Shader* GetCameraDepthNormalsTextureShader();

// The render manager's current camera as grab passes need it; false when
// there is none.
bool GetCurrentGrabCamera(ShaderLang::GrabCamera& camera);

// Clears the rectangle as the clear flags say; the skybox flag says whether
// a skybox will be drawn.
void ClearWithFlags(int clearFlags, const ColorRGBAf& color, float depth, const Rectf& rect,
                    bool skyboxAvailable);
// The buffers a clear flag clears (device clear bits).
int GetClearBuffers(int clearFlags, bool skyboxAvailable);
