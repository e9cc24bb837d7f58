/*
 * Supports camera tests with a fixture, a camera manager that records calls, a message log, a box
 * to draw and a graphics device that can be started and stopped. SetUp registers the object
 * classes before installing the manager, because the game objects a test makes later are built
 * from class names. The device is separate from the fixture: a test that draws calls Start itself,
 * and Stop or the destructor undoes it.
 */
#include "Tests/Runtime/Camera/CameraTestSupport.h"

#include "External/shaderlang/Library/opengl/GLShaderDevice.h"
#include "External/shaderlang/Library/opengl/GfxPassDevice.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/opengl/GfxRenderSurfaceDevice.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>

namespace cameratest
{
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(CameraMessageLog, kConcreteClass,
                                            &CameraMessageLog::InitializeClass,
                                            &CameraMessageLog::CleanupClass)

void CameraMessageLog::InitializeClass()
{
    RegisterMessageHandler<&CameraMessageLog::OnPreCull>(kPreCull);
    RegisterMessageHandler<&CameraMessageLog::OnPreRender>(kPreRender);
    RegisterMessageHandler<&CameraMessageLog::OnPostRender>(kPostRender);
}

// The function-local static is built on first use and shared by all instances, so entries keep the
// order in which messages arrived across cameras. They outlive a single test until something
// clears them.
std::vector<std::string>& CameraMessageLog::Log()
{
    static std::vector<std::string> log;
    return log;
}

void CameraMessageLog::Heard(const char* message, const std::function<void()>& action)
{
    // Logged before the action runs, so the action already sees this entry and whatever it logs
    // lands after it. With label "A", OnPreCull adds "A OnPreCull".
    Log().push_back(label + " " + message);
    if (action)
        action();
}

void RecordingCameraManager::AddCamera(Camera& camera)
{
    cameras.push_back(&camera);
    ++additions;
}

void RecordingCameraManager::RemoveCamera(Camera& camera)
{
    // Erases one entry at most, so a camera added twice stays listed once. The removal is counted
    // even when the camera was not in the list.
    const auto found = std::find(cameras.begin(), cameras.end(), &camera);
    if (found != cameras.end())
        cameras.erase(found);
    // Dropped so that GetCurrentCamera does not return a camera that has left.
    if (current == &camera)
        current = nullptr;
    ++removals;
}

void BoxRenderer::Render(int, const ChannelAssigns&)
{
    const Vector3f min = m_Box.GetMin();
    const Vector3f max = m_Box.GetMax();
    const float low[3] = {min.x, min.y, min.z};
    const float high[3] = {max.x, max.y, max.z};
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads);
    // Each axis: the quads at its low and its high side, each wound to
    // face out of the box.
    constexpr std::pair<int, int> kCorners[2][4] = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}},
                                                    {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (int axis = 0; axis < 3; ++axis)
    {
        // u and v are the other two axes in cyclic order, so u cross v points along +axis. For
        // axis 1 they are 2 and 0. This lets one corner table serve all three axes.
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (const int highSide : {0, 1})
        {
            float normal[3] = {0, 0, 0};
            normal[axis] = highSide != 0 ? 1.0f : -1.0f;
            device.ImmediateNormal(normal[0], normal[1], normal[2]);
            for (const auto& corner : kCorners[highSide])
            {
                float point[3];
                // The face's own axis stays fixed while the corner picks low or high on u and v.
                // For axis 0, high side, corner {1, 0} gives (max.x, max.y, min.z).
                point[axis] = highSide != 0 ? high[axis] : low[axis];
                point[u] = corner.first != 0 ? high[u] : low[u];
                point[v] = corner.second != 0 ? high[v] : low[v];
                device.ImmediateVertex(point[0], point[1], point[2]);
            }
        }
    }
    device.ImmediateEnd();
}

TestGfxDevice::TestGfxDevice() = default;

TestGfxDevice::~TestGfxDevice()
{
    Stop();
}

GfxDevice* TestGfxDevice::Start()
{
    ConsoleCapture quiet;
    if (!InitializeGfxDevice())
        return nullptr;
    quiet.Finish();
    GfxDevice* device = GetGfxDevicePtr();
    // Set only once the device is up, so Stop can use this pointer to tell whether there is
    // anything to undo.
    m_PassDevice =
        std::make_unique<ShaderLang::GfxPassDevice>(*device, ShaderLang::GetTextureStageCaps(gGraphicsCaps));
    m_ShaderDevice = std::make_unique<ShaderLang::GLShaderDevice>(gGraphicsCaps, *m_PassDevice);
    SetShaderCompileDevice(m_ShaderDevice.get());
    SetShaderPassDevice(m_PassDevice.get());
    InstallGfxTextureDevice();
    InstallGfxRenderSurfaceDevice();
    return device;
}

void TestGfxDevice::Stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit Stop, and covers a
    // Start that failed.
    if (m_PassDevice == nullptr)
        return;
    // Render textures go first, while the surface and texture devices are still installed.
    RenderTexture::ReleaseAll();
    RemoveGfxRenderSurfaceDevice();
    RemoveGfxTextureDevice();
    SetShaderPassDevice(nullptr);
    SetShaderCompileDevice(nullptr);
    // The shader device was built on a reference to the pass device, so it is destroyed first.
    // Both go before the graphics device the pass device refers to.
    m_ShaderDevice.reset();
    m_PassDevice.reset();
    DestroyGfxDevice();
}

void CameraTest::SetUp()
{
    StartObjectModel<GameObject, Transform, Camera, Skybox, RenderSettings, Shader, Material, RenderTexture,
                     RenderManager, Mivra::Scene, CameraMessageLog, ScriptMapper, Texture2D, Cubemap,
                     Projector, OcclusionArea>();
    SetCameraManager(&manager);
}

void CameraTest::TearDown()
{
    // A test may have destroyed some itself.
    for (const int instanceID : m_Made)
    {
        // Looking up by ID rather than keeping pointers means an object the test already destroyed
        // comes back null and is skipped.
        if (Object* gameObject = Object::LookupInstanceIDLocked(instanceID))
            DestroyObjectLocked(gameObject);
    }
    // Uninstalled only after the objects are gone, so the manager is still in place while cameras
    // are destroyed.
    SetCameraManager(nullptr);
}

GameObject& CameraTest::MakeGameObject(std::initializer_list<const char*> components)
{
    // The transform is created with the object, so callers list only the extra components.
    GameObject* gameObject = CreateGameObjectWithComponents("Camera", {"Transform"});
    AddComponentsByClassName(*gameObject, components);
    m_Made.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

Camera& CameraTest::MakeCamera()
{
    return *MakeGameObject({"Camera"}).QueryComponent<Camera>();
}
} // namespace cameratest
