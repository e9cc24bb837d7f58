#include "Runtime/Camera/CameraRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/Skybox.h"

void AttachCameraClasses()
{
    AttachClass<Camera>(&Camera::InitializeClass, &Camera::CleanupClass);
    AttachClass<Skybox>();
    AttachClass<Light>(&Light::InitializeClass, &Light::CleanupClass);
    AttachClass<Projector>(&Projector::InitializeClass, &Projector::CleanupClass);
    AttachClass<OcclusionArea>(&OcclusionArea::InitializeClass, &OcclusionArea::CleanupClass);
}
