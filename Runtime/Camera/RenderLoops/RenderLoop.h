#pragma once
// A camera's scene drawing: every visible renderer becomes one render object
// per material slot, split at queue 2500 into an opaque and a transparent
// list; the path's loop draws the opaque list, then the skybox, then the
// transparent list. The loop also holds the temporary textures a camera's
// render makes until the camera is done with them.

#include "Runtime/Camera/Culler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class BaseRenderer;
class Camera;
class Material;
class RenderTexture;
class Shader;
struct ForwardRenderLoop;
struct PrePassRenderLoop;
struct PrePassResults;
struct VertexLitRenderLoop;

struct RenderObject
{
    Material* material;
    std::int16_t queue;
    std::int16_t subsetIndex;
    std::int32_t materialIndex;
    std::int32_t staticBatchIndex;
    // Larger is nearer the camera.
    float sortDistance;
    float viewDepth;
    VisibleNode* node;
    Shader* shader;
    // The node's, kept here so that the draws reach it in one step.
    BaseRenderer* renderer;
};

using RenderObjects = std::vector<RenderObject>;

// The renderables drawn with a camera's scene, in ascending queue order.
class RenderableSource
{
public:
    virtual int GetRenderableCount() const = 0;
    virtual int GetRenderableQueue(int index) const = 0;
    virtual void RenderRenderable(int index) = 0;

protected:
    ~RenderableSource() = default;
};

// Null (the start) means there are none.
void SetRenderLoopRenderables(RenderableSource* source);
// Draws the camera's skybox between the two lists; null draws none.
void SetRenderLoopSkyboxFunction(void (*draw)(Camera& camera));

struct RenderLoopContext
{
    Camera* camera = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Vector3f cameraPosition = Vector3f::zero;
    bool orthographic = false;
    int queueStart = 0;
    int queueEnd = 0;
};

// A material's queue and shader, looked up once per run: each is a lookup
// through the object table, and most slots share a few materials.
struct RenderLoopMaterial
{
    Material* material = nullptr;
    Shader* shader = nullptr;
    int queue = 0;
};

struct RenderLoop : RenderLoopContext
{
    static constexpr int kMaxTemporaryTextures = 8;
    static constexpr int kMaterialCacheSize = 64;

    RenderLoopMaterial materialCache[kMaterialCacheSize];
    RenderObjects opaque;
    RenderObjects transparent;
    PrePassRenderLoop* prePass = nullptr;
    ForwardRenderLoop* forward = nullptr;
    VertexLitRenderLoop* vertexLit = nullptr;
    RenderTexture* temporaryTextures[kMaxTemporaryTextures] = {};
    int temporaryCount = 0;

    void PrepareForCamera(Camera& camera);
    // Reported and refused past the eighth.
    void AddTemporaryTexture(RenderTexture& texture);
    void ReleaseTemporaryTextures();
};

RenderLoop* CreateRenderLoop();
void DeleteRenderLoop(RenderLoop* loop);
// The path is a camera's RenderingPath.
void DoRenderLoop(Camera& camera, RenderLoop& loop, int renderingPath, const VisibleNodes& nodes);
// After a forward pass of the deferred path: the objects join the camera's
// depth and depth-normals textures.
void AddForwardObjectsToDepthTextures(Camera& camera, const PrePassResults& results,
                                      const RenderObjects& objects, bool afterOpaque);

// Walks the renderables of the source once per loop pass.
class RenderableWalk
{
public:
    explicit RenderableWalk(const RenderLoopContext& loop);
    // Every one not yet invoked whose queue is at most this one.
    void InvokeUpTo(int queue);
    // The rest of the queue range, skipping those below its start.
    void Finish();

private:
    void Invoke(int index, int queue);

    const RenderLoopContext& m_Loop;
    int m_Next = 0;
};
