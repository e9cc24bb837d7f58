#include "Tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>

namespace cameratest
{
MIVRA_IMPLEMENT_OBJECT_CLASS(RenderTexture, kConcreteClass)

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

void CameraTest::SetUp()
{
    StartObjectModel<GameObject, Transform, Camera, Skybox, RenderSettings, Shader, Material,
                     RenderTexture>();
    SetCameraManager(&manager);
}

void CameraTest::TearDown()
{
    for (GameObject* gameObject : m_Made)
        DestroyObjectLocked(gameObject);
    SetCameraManager(nullptr);
}

GameObject& CameraTest::MakeGameObject(std::initializer_list<const char*> components)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Camera", {"Transform"});
    AddComponentsByClassName(*gameObject, components);
    m_Made.push_back(gameObject);
    return *gameObject;
}

Camera& CameraTest::MakeCamera()
{
    return *MakeGameObject({"Camera"}).QueryComponent<Camera>();
}
} // namespace cameratest
