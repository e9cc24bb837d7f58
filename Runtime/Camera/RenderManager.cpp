/*
 * Keeps two depth-ordered lists of camera instance IDs, one for cameras with a target texture and
 * one for the rest, and renders a list by culling and then drawing its enabled cameras in turn.
 * IDs are resolved at each use, so a camera that is gone shows up as null and not as a dangling
 * pointer. While a list is being rendered, additions and removals are queued, and they are applied
 * once the loop has ended. The constructor registers the manager with the camera and script hook
 * interfaces, through which cameras and behaviours reach it.
 */
#include "Runtime/Camera/RenderManager.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS(RenderManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(RenderManager)

namespace
{
// The temporary pool's "camera size": the current camera's pixels.
bool CurrentCameraPixelRect(Rectf& pixels)
{
    const Camera* camera = FindCurrentCamera();
    if (camera == nullptr)
        return false;
    pixels = camera->GetScreenViewportRect();
    return true;
}

// Meshes drawn at once are placed relative to the current camera.
bool CurrentCameraWorldToCamera(Matrix4x4f& worldToCamera)
{
    const Camera* camera = FindCurrentCamera();
    if (camera == nullptr)
        return false;
    worldToCamera = camera->GetWorldToCameraMatrix();
    return true;
}

// Loads the camera when it is not in memory; null when the ID is no camera.
Camera* ResolveCamera(int instanceID)
{
    return CastWithClassTest<Camera>(Object::GetOrLoadObjectByInstanceID(instanceID));
}
} // namespace

// No fields of its own.
template <class TransferFunction> void RenderManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    SetCameraManager(this);
    SetScriptRenderHooks(this);
    SetCurrentCameraRectProvider(&CurrentCameraPixelRect);
    SetCurrentCameraViewFunction(&CurrentCameraWorldToCamera);
}

RenderManager::~RenderManager()
{
    // A newer manager may have registered itself since, and its registration must outlast this
    // one.
    if (GetCameraManager() == this)
        SetCameraManager(nullptr);
    if (GetScriptRenderHooks() == this)
        SetScriptRenderHooks(nullptr);
}

void RenderManager::AddImageFilter(Component& camera, ImageFilter& filter)
{
    // A component that is not a camera gives null here and is ignored.
    if (Camera* owner = dynamic_cast<Camera*>(&camera))
        owner->GetImageFilters().AddFilter(filter);
}

void RenderManager::RemoveImageFilter(Component& camera, ImageFilter& filter)
{
    if (Camera* owner = dynamic_cast<Camera*>(&camera))
        owner->GetImageFilters().RemoveFilter(filter);
}

void RenderManager::Erase(CameraList& list, int instanceID)
{
    list.erase(std::remove(list.begin(), list.end(), instanceID), list.end());
}

void RenderManager::AddCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    // An ID is in at most one pending list, so the latest call wins: adding and then removing a
    // camera during a loop leaves only the removal.
    Erase(m_PendingAdditions, id);
    Erase(m_PendingRemovals, id);
    if (m_InsideCameraLoop)
    {
        // Only the ID is queued. Depth and target texture are read when the addition is applied,
        // so changes made to them in the meantime count.
        m_PendingAdditions.push_back(id);
        return;
    }
    // Adding a listed camera again moves it to the place its present depth asks for. Both lists
    // are cleared of it, as its target texture may have come or gone since.
    Erase(m_Cameras, id);
    Erase(m_OffscreenCameras, id);
    CameraList& list = camera.GetTargetTexture() != nullptr ? m_OffscreenCameras : m_Cameras;
    // After every camera of equal depth already there.
    const auto place = std::find_if(list.begin(), list.end(),
                                    [&camera](int other)
                                    {
                                        // With depths 0, 1, 1, 2 in the list, a new camera of
                                        // depth 1 stops at the 2 and goes in before it. An ID that
                                        // no longer resolves is passed over.
                                        const Camera* placed = ResolveCamera(other);
                                        return placed != nullptr && placed->GetDepth() > camera.GetDepth();
                                    });
    list.insert(place, id);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    Erase(m_PendingAdditions, id);
    Erase(m_PendingRemovals, id);
    if (m_InsideCameraLoop)
    {
        m_PendingRemovals.push_back(id);
    }
    else
    {
        Erase(m_Cameras, id);
        Erase(m_OffscreenCameras, id);
    }
    // Without any on-screen camera the current camera becomes null.
    if (m_CurrentCamera == &camera)
        m_CurrentCamera = m_Cameras.empty() ? nullptr : ResolveCamera(m_Cameras.front());
}

void RenderManager::RenderOffscreenCameras()
{
    RenderCameraList(m_OffscreenCameras);
}

void RenderManager::RenderCameras()
{
    RenderCameraList(m_Cameras);
}

void RenderManager::RenderCameraList(const CameraList& cameras)
{
    m_InsideCameraLoop = true;
    // Changes wait until the loop ends, so the list stays as it is.
    for (const int id : cameras)
    {
        Camera* camera = ResolveCamera(id);
        // Set before the test below, so a disabled camera also becomes current for its turn, and
        // an ID that does not resolve makes it null.
        m_CurrentCamera = camera;
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        // A script called on the way may destroy the camera's game object;
        // that waits until the camera is done.
        const ObjectInUseScope inUse(*camera);
        camera->Cull(false);
        // Its OnPreCull may have disabled it.
        if (camera->GetEnabled())
            camera->Render(kRenderFlagSetTarget, nullptr, std::string());
    }
    // Must be cleared first: AddCamera and RemoveCamera would otherwise queue the pending changes
    // again and not carry them out.
    m_InsideCameraLoop = false;
    ApplyPendingCameraChanges();
}

void RenderManager::ApplyPendingCameraChanges()
{
    // A camera gone since is dropped without being touched, and its ID with it.
    CameraList removals;
    // Taken out by swapping, because RemoveCamera erases from m_PendingRemovals and would
    // invalidate a loop running over it. The additions below are swapped out for the same reason.
    removals.swap(m_PendingRemovals);
    for (const int id : removals)
    {
        if (Camera* camera = ResolveCamera(id))
        {
            RemoveCamera(*camera);
            continue;
        }
        Erase(m_Cameras, id);
        Erase(m_OffscreenCameras, id);
    }
    CameraList additions;
    additions.swap(m_PendingAdditions);
    for (const int id : additions)
    {
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
    }
}

void RenderManager::SetWindowRect(const Rectf& window)
{
    SetWindowRect(window, window);
}

void RenderManager::SetWindowRect(const Rectf& window, const Rectf& viewport)
{
    // Both rectangles are stored before the cameras are told, so a camera that asks for them while
    // updating its aspect gets the new values.
    m_WindowRect = window;
    m_WindowViewportRect = viewport;
    // A copy is walked, so the loop holds even if loading or updating a camera changes m_Cameras.
    const CameraList cameras = m_Cameras;
    for (const int id : cameras)
    {
        if (Camera* camera = ResolveCamera(id))
            camera->UpdateImplicitAspect();
    }
}

void RenderManager::SetCameraPixelRect(const int rect[4])
{
    std::copy(rect, rect + 4, m_CameraPixelRect);
}

void RenderManager::AddRenderable(Renderable& renderable, int queue)
{
    m_Renderables.emplace(queue, &renderable);
}

void RenderManager::RemoveRenderable(Renderable& renderable)
{
    // The caller does not name a queue, so the whole map is searched by address.
    std::erase_if(m_Renderables, [&renderable](const auto& entry) { return entry.second == &renderable; });
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (m_OnRenderObjects.IsEmpty())
        return;
    // All nodes move to a local list, and each goes back before its callback runs. A behaviour may
    // therefore unlink itself in the callback, and one added meanwhile lands in m_OnRenderObjects,
    // which this pass does not read. The order of the behaviours is kept.
    IntrusiveList pending;
    pending.AppendList(m_OnRenderObjects);
    while (!pending.IsEmpty())
    {
        auto& link = static_cast<ScriptBehaviourListNode&>(*pending.begin());
        m_OnRenderObjects.PushBack(link);
        link.GetData()->RenderObject();
    }
}

RenderManager* GetRenderManagerPtr()
{
    return GetManagerOfClass<RenderManager>(kRenderManagerSlot);
}
