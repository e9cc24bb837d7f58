#pragma once
// The global manager that renders every active camera once a frame: the
// cameras with a target texture first, then those drawing to the screen,
// each group in ascending depth. It keeps the current camera, the window
// rectangles on-screen cameras measure themselves against, the renderables
// drawn with a camera's scene by render queue, and the behaviours that get
// OnRenderObject. Changes made while a camera loop runs wait for its end.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <map>
#include <vector>

// Drawn for the current camera at its render queue.
class Renderable
{
public:
    virtual void RenderRenderable() = 0;

protected:
    ~Renderable() = default;
};

class RenderManager : public GlobalGameManager, public CameraManager, public ScriptRenderHooks
{
    MIVRA_DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, 30)
    MIVRA_DECLARE_SERIALIZE()

    // The newest one serves the cameras and the script behaviours until it goes.
    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderManager() override;

    void AddCamera(Camera& camera) override;
    void RemoveCamera(Camera& camera) override;

    // Virtual so that the frame loop's calls can be recorded.
    virtual void RenderOffscreenCameras();
    virtual void RenderCameras();

    // Without a viewport the whole window is drawn to.
    void SetWindowRect(const Rectf& window);
    void SetWindowRect(const Rectf& window, const Rectf& viewport);
    Rectf GetWindowRect() const override { return m_WindowRect; }
    Rectf GetWindowViewportRect() const override { return m_WindowViewportRect; }

    Camera* GetCurrentCamera() const override { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) override { m_CurrentCamera = camera; }

    using CameraList = std::vector<int>;
    const CameraList& GetOnscreenCameras() const { return m_Cameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }

    // x, y, width, height of the camera being prepared.
    const int* GetCameraPixelRect() const { return m_CameraPixelRect; }
    void SetCameraPixelRect(const int rect[4]);

    using Renderables = std::multimap<int, Renderable*>;
    // After every entry of a queue at most this one.
    void AddRenderable(Renderable& renderable, int queue);
    // Every entry of it.
    void RemoveRenderable(Renderable& renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    // The behaviour leaves the list by unlinking its node.
    void AddRenderObjectBehaviour(ScriptBehaviourListNode& link) override
    {
        m_OnRenderObjects.PushBack(link);
    }
    // Cameras keep no image filters until the image-effect chain exists.
    void AddImageFilter(Component& camera, ImageFilter& filter) override;
    void RemoveImageFilter(Component& camera, ImageFilter& filter) override;
    // OnRenderObject of each listed behaviour once; one added during the pass
    // waits for the next, one removed before its turn is skipped.
    void InvokeOnRenderObjectCallbacks();

private:
    void RenderCameraList(const CameraList& cameras);
    void ApplyPendingCameraChanges();
    static void Erase(CameraList& list, int instanceID);

    Camera* m_CurrentCamera = nullptr;
    CameraList m_Cameras;
    CameraList m_OffscreenCameras;
    CameraList m_PendingAdditions;
    CameraList m_PendingRemovals;
    bool m_InsideCameraLoop = false;
    Rectf m_WindowRect{0, 0, 128, 128};
    Rectf m_WindowViewportRect{0, 0, 128, 128};
    int m_CameraPixelRect[4] = {0, 0, 128, 128};
    Renderables m_Renderables;
    IntrusiveList m_OnRenderObjects;
};

// Null while the slot is empty.
RenderManager* GetRenderManagerPtr();
