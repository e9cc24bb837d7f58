#include "Runtime/Camera/CameraRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Skybox.h"

void AttachCameraClasses()
{
    AttachClass<Camera>(&Camera::InitializeClass, &Camera::CleanupClass);
    AttachClass<Skybox>();
    AttachClass<Light>(&Light::InitializeClass, &Light::CleanupClass);
}
