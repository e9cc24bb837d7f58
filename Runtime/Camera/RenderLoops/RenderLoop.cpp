/*
 * Turns a camera's visible nodes into sorted-by-queue work and runs it through the loop chosen by
 * the rendering path. DoRenderLoop first resets the per-camera state, then fills the two object
 * lists through the material cache, and narrows queueStart and queueEnd before each pass so that a
 * RenderableWalk invokes just the renderables of that pass. The deferred path can hand opaque
 * objects back, which are then drawn forward and added to the camera's depth textures. The
 * renderable source, skybox function and recorder are file-wide pointers shared by every loop, and
 * null switches each one off.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Inclusive: queue 2500 is still opaque and 2501 is the first transparent one.
constexpr int kOpaqueQueueLast = 2500;
constexpr int kQueueEnd = 5000;

// Borrowed pointers: nothing here deletes them, so whoever sets one must keep it alive until it is
// replaced or set to null.
RenderableSource* s_Renderables = nullptr;
void (*s_DrawSkybox)(Camera&) = nullptr;
RenderLoopRecorder* s_Recorder = nullptr;

// A direct-mapped cache: two materials that hash to the same slot evict each other, which costs a
// fresh lookup but never gives a wrong result. The returned reference is good only until the next
// lookup, which may overwrite the slot.
const RenderLoopMaterial& LookUpMaterial(RenderLoop& loop, Material& material)
{
    // The shift by 58 keeps the top 6 of 64 bits, giving 0 to 63; another cache size needs another
    // shift.
    static_assert(RenderLoop::kMaterialCacheSize == 64);
    const std::uint64_t hash = reinterpret_cast<std::uintptr_t>(&material) * 0x9E3779B97F4A7C15ull;
    RenderLoopMaterial& entry = loop.materialCache[hash >> 58];
    if (entry.material != &material)
    {
        // A script may set any queue; the stored 16 bits must sort like the value.
        const int queue = std::clamp(material.GetRenderQueue(), -32768, 32767);
        entry = RenderLoopMaterial{&material, material.GetShader(), queue};
    }
    return entry;
}

// Needs PrepareForCamera to have run, for the view matrix and an emptied cache. The objects keep
// the node's address, so the nodes must outlive the lists' use.
void AddRenderObjects(RenderLoop& loop, VisibleNode& node)
{
    BaseRenderer& renderer = *node.sceneNode->renderer;
    const Vector3f centre = node.sceneNode->worldAABB.m_Center;
    const Matrix4x4f& view = loop.worldToCamera;
    const float viewZ =
        view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
    // Both forms grow towards the camera. Centres 5 and 10 units straight ahead give -5 and -10
    // when orthographic, and -25 and -100 in perspective, where the squared length saves a root.
    const float sortDistance = loop.orthographic ? viewZ : -SqrMagnitude(centre - loop.cameraPosition);
    const int staticBatchIndex = renderer.GetStaticBatchIndex();
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        // An empty slot is still drawn, with the fallback material.
        Material* material = renderer.GetMaterial(i);
        if (material == nullptr)
            material = GetRenderLoopMaterial();
        const RenderLoopMaterial& looked = LookUpMaterial(loop, *material);
        RenderObject object{material,
                            static_cast<std::int16_t>(looked.queue),
                            static_cast<std::int16_t>(renderer.GetSubsetIndex(i)),
                            i,
                            staticBatchIndex,
                            sortDistance,
                            -viewZ,
                            &node,
                            looked.shader,
                            &renderer};
        (looked.queue > kOpaqueQueueLast ? loop.transparent : loop.opaque).push_back(object);
    }
}
} // namespace

void SetRenderLoopRenderables(RenderableSource* source)
{
    s_Renderables = source;
}

void SetRenderLoopSkyboxFunction(void (*draw)(Camera& camera))
{
    s_DrawSkybox = draw;
}

void SetRenderLoopRecorder(RenderLoopRecorder* recorder)
{
    s_Recorder = recorder;
}

RenderLoopRecorder* GetRenderLoopRecorder()
{
    return s_Recorder;
}

void RecordRenderLoopDraw(const BaseRenderer& renderer, int subsetIndex)
{
    if (s_Recorder != nullptr)
        s_Recorder->Drawn(renderer, subsetIndex);
}

void RenderLoop::PrepareForCamera(Camera& drawnCamera)
{
    camera = &drawnCamera;
    worldToCamera = drawnCamera.GetWorldToCameraMatrix();
    cameraPosition = drawnCamera.GetPosition();
    orthographic = drawnCamera.GetOrthographic();
    // Emptied for each camera because a material's queue or shader may have changed since the last
    // run.
    std::fill(std::begin(materialCache), std::end(materialCache), RenderLoopMaterial{});
    opaque.clear();
    transparent.clear();
    // Only forgets the entries, so ReleaseTemporaryTextures has to come before the next camera is
    // prepared.
    temporaryCount = 0;
}

void RenderLoop::AddTemporaryTexture(RenderTexture& texture)
{
    if (temporaryCount == kMaxTemporaryTextures)
    {
        ErrorString("A camera holds at most 8 temporary render textures");
        return;
    }
    temporaryTextures[temporaryCount++] = &texture;
}

// Clearing the count makes a second call do nothing.
void RenderLoop::ReleaseTemporaryTextures()
{
    for (int i = 0; i < temporaryCount; ++i)
    {
        GetRenderBufferManager().ReleaseTempBuffer(temporaryTextures[i]);
        temporaryTextures[i] = nullptr;
    }
    temporaryCount = 0;
}

RenderLoop* CreateRenderLoop()
{
    RenderLoop* loop = new RenderLoop();
    loop->prePass = CreatePrePassRenderLoop();
    loop->forward = CreateForwardRenderLoop();
    loop->vertexLit = CreateVertexLitRenderLoop();
    return loop;
}

// Frees the three path loops made by CreateRenderLoop along with the loop itself; null is
// accepted.
void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    DeletePrePassRenderLoop(loop->prePass);
    DeleteForwardRenderLoop(loop->forward);
    DeleteVertexLitRenderLoop(loop->vertexLit);
    delete loop;
}

void DoRenderLoop(Camera& camera, RenderLoop& loop, int renderingPath, const VisibleNodes& nodes)
{
    loop.PrepareForCamera(camera);
    for (VisibleNode* node : nodes)
        if (node != nullptr && node->sceneNode != nullptr && node->sceneNode->renderer != nullptr)
            AddRenderObjects(loop, *node);

    const bool vertexLit = renderingPath == kRenderPathVertex;
    // The range is half open: 0 to 2500 for this pass, then 2501 to 4999 for the transparent one.
    loop.queueStart = 0;
    loop.queueEnd = kOpaqueQueueLast + 1;
    // Stays all null on the other paths, which makes the last call of this function return at
    // once.
    PrePassResults deferred;
    if (renderingPath == kRenderPathPrePass)
    {
        RenderObjects handedBack;
        DoPrePassRenderLoop(*loop.prePass, loop, loop.opaque, handedBack, deferred);
        if (!handedBack.empty())
        {
            DoForwardRenderLoop(*loop.forward, loop, handedBack, true, deferred.shadowTexture);
            AddForwardObjectsToDepthTextures(camera, deferred, handedBack, true);
        }
    }
    else if (vertexLit)
        DoVertexLitRenderLoop(*loop.vertexLit, loop, loop.opaque, true);
    else
        DoForwardRenderLoop(*loop.forward, loop, loop.opaque, true, nullptr);

    // Told even when no skybox function is set.
    if (s_Recorder != nullptr)
        s_Recorder->SkyboxDrawn();
    if (s_DrawSkybox != nullptr)
        s_DrawSkybox(camera);

    loop.queueStart = kOpaqueQueueLast + 1;
    loop.queueEnd = kQueueEnd;
    if (vertexLit)
        DoVertexLitRenderLoop(*loop.vertexLit, loop, loop.transparent, false);
    else
        DoForwardRenderLoop(*loop.forward, loop, loop.transparent, false, nullptr);
    AddForwardObjectsToDepthTextures(camera, deferred, loop.transparent, false);
}

// Does nothing unless the deferred path left a depth target and the camera draws into a
// RenderTexture. Bit 1 of the mode asks for depth and bit 2 for depth-normals; opaque objects skip
// the separate depth draw and join only the normals.
void AddForwardObjectsToDepthTextures(Camera& camera, const PrePassResults& results,
                                      const RenderObjects& objects, bool afterOpaque)
{
    RenderTexture* depthTarget = results.depthTarget;
    RenderTexture* target = dynamic_cast<RenderTexture*>(camera.GetCurrentTargetTexture());
    if (depthTarget == nullptr || objects.empty() || target == nullptr)
        return;
    const int mode = camera.GetDepthTextureMode();
    Shader* depthShader = GetCameraDepthTextureShader();
    if (!afterOpaque && results.depthDrawnSeparately && (mode & 1) != 0 && depthShader != nullptr)
    {
        RenderTexture::SetActive(depthTarget);
        RenderObjectsWithReplacementShader(objects, *depthShader, "RenderType");
        // The replacement draw changed the active target, so the camera's own is set again for
        // whatever follows.
        camera.PrepareForRendering(kRenderFlagSetTarget);
    }
    Shader* normalsShader = GetCameraDepthNormalsTextureShader();
    if (results.depthNormals != nullptr && (mode & 2) != 0 && normalsShader != nullptr)
    {
        // Pairs the normals' colour surface with the camera target's depth, so the objects are
        // drawn against the scene's existing depth.
        RenderTexture::ActivateSurfaces(results.depthNormals->GetColorSurface(), target->GetDepthSurface(),
                                        results.depthNormals, target->GetWidth(), target->GetHeight(), -1, 0);
        RenderObjectsWithReplacementShader(objects, *normalsShader, "RenderType");
        camera.PrepareForRendering(kRenderFlagSetTarget);
    }
}

RenderableWalk::RenderableWalk(const RenderLoopContext& loop) : m_Loop(loop) {}

void RenderableWalk::Invoke(int index, int queue)
{
    if (s_Recorder != nullptr)
        s_Recorder->RenderableInvoked(queue);
    s_Renderables->RenderRenderable(index);
}

// Relies on the source's ascending order: it stops at the first larger queue and m_Next resumes
// there. With queues 1000, 2500 and 3000, the opaque pass invokes the first two; the transparent
// pass's new walk steps over them and invokes the third.
void RenderableWalk::InvokeUpTo(int queue)
{
    // Those below the range start were the opaque pass's.
    for (; s_Renderables != nullptr && m_Next < s_Renderables->GetRenderableCount(); ++m_Next)
    {
        const int at = s_Renderables->GetRenderableQueue(m_Next);
        if (at > queue)
            break;
        if (at >= m_Loop.queueStart)
            Invoke(m_Next, at);
    }
}

void RenderableWalk::Finish()
{
    // queueEnd is exclusive, hence the minus one.
    InvokeUpTo(m_Loop.queueEnd - 1);
}
