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

std::vector<std::string>& CameraMessageLog::Log()
{
    static std::vector<std::string> log;
    return log;
}

void CameraMessageLog::Heard(const char* message, const std::function<void()>& action)
{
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
    const auto found = std::find(cameras.begin(), cameras.end(), &camera);
    if (found != cameras.end())
        cameras.erase(found);
    if (current == &camera)
        current = nullptr;
    ++removals;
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
    if (m_PassDevice == nullptr)
        return;
    RenderTexture::ReleaseAll();
    RemoveGfxRenderSurfaceDevice();
    RemoveGfxTextureDevice();
    SetShaderPassDevice(nullptr);
    SetShaderCompileDevice(nullptr);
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
        if (Object* gameObject = Object::LookupInstanceIDLocked(instanceID))
            DestroyObjectLocked(gameObject);
    }
    SetCameraManager(nullptr);
}

GameObject& CameraTest::MakeGameObject(std::initializer_list<const char*> components)
{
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
