/*
 * Gives each camera its own render loop, made when the camera first renders and found again by
 * instance ID. Installing fills the camera library's hooks and the render loops' skybox and
 * renderables slots with the functions of this file. Removing empties the same slots first and
 * deletes the loops afterwards, so that no hook can ask for a loop that is gone.
 */
#include "Runtime/Misc/Player/CameraRenderLoops.h"

#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Renderer.h"

#include <iterator>
#include <unordered_map>

namespace
{
// Keyed by instance ID: a destroyed camera's address may be reused.
std::unordered_map<int, RenderLoop*> s_Loops;

// Loops of cameras that are gone, dropped whenever a new loop is made.
void DeleteLoopsOfDestroyedCameras()
{
    // erase returns the entry after the removed one, so the iterator is advanced by hand just for
    // the entries that stay.
    for (auto it = s_Loops.begin(); it != s_Loops.end();)
    {
        if (Object::LookupInstanceIDLocked(it->first) != nullptr)
        {
            ++it;
            continue;
        }
        DeleteRenderLoop(it->second);
        it = s_Loops.erase(it);
    }
}

RenderLoop& LoopOf(Camera& camera)
{
    auto found = s_Loops.find(camera.GetInstanceID());
    if (found != s_Loops.end())
        return *found->second;
    // The sweep runs on a miss alone; a camera that already has a loop pays for one lookup.
    DeleteLoopsOfDestroyedCameras();
    return *s_Loops.emplace(camera.GetInstanceID(), CreateRenderLoop()).first->second;
}

void RenderCameraLoop(Camera& camera, VisibleNodes& nodes)
{
    DoRenderLoop(camera, LoopOf(camera), camera.GetActualRenderingPath(), nodes);
}

// Without a shader nothing is drawn.
void RenderCameraWithShader(Camera&, VisibleNodes& nodes, Shader* shader, const std::string& tag)
{
    if (shader != nullptr)
        RenderWithReplacementShader(nodes, *shader, tag);
}

void ReleaseLoopTextures(Camera& camera)
{
    // Looks the loop up without LoopOf, so that releasing textures does not make a loop for a
    // camera that has none.
    auto found = s_Loops.find(camera.GetInstanceID());
    if (found != s_Loops.end())
        found->second->ReleaseTemporaryTextures();
}

void DrawSkybox(Camera& camera)
{
    camera.RenderSkybox();
}

// The render manager's renderables by index; they are few, and the walk
// reads the live list so that one removed while drawing is never touched.
class ManagerRenderables final : public RenderableSource
{
public:
    int GetRenderableCount() const override
    {
        const RenderManager* manager = GetRenderManagerPtr();
        return manager != nullptr ? int(manager->GetRenderables().size()) : 0;
    }
    int GetRenderableQueue(int index) const override { return At(index)->first; }
    void RenderRenderable(int index) override { At(index)->second->RenderRenderable(); }

private:
    static RenderManager::Renderables::const_iterator At(int index)
    {
        // The index must be below the count of the live list at this moment; there is no check
        // here.
        return std::next(GetRenderManagerPtr()->GetRenderables().begin(), index);
    }
};

ManagerRenderables s_Renderables;
} // namespace

void InstallCameraRenderLoops()
{
    // The current hooks are read, changed and written back, because the table also holds the
    // entries that InitializeEngine set, such as the quality source.
    CameraRenderingHooks hooks = GetCameraRenderingHooks();
    hooks.renderLoop = &RenderCameraLoop;
    hooks.renderWithShader = &RenderCameraWithShader;
    hooks.releaseTemporaryTextures = &ReleaseLoopTextures;
    hooks.updateQueuedRenderers = &UpdateQueuedRenderers;
    SetCameraRenderingHooks(hooks);
    SetRenderLoopSkyboxFunction(&DrawSkybox);
    SetRenderLoopRenderables(&s_Renderables);
}

void RemoveCameraRenderLoops()
{
    CameraRenderingHooks hooks = GetCameraRenderingHooks();
    hooks.renderLoop = nullptr;
    hooks.renderWithShader = nullptr;
    hooks.releaseTemporaryTextures = nullptr;
    hooks.updateQueuedRenderers = nullptr;
    SetCameraRenderingHooks(hooks);
    SetRenderLoopSkyboxFunction(nullptr);
    SetRenderLoopRenderables(nullptr);
    for (const auto& [id, loop] : s_Loops)
        DeleteRenderLoop(loop);
    s_Loops.clear();
}
