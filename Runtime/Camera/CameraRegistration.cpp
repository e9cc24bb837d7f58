/*
 * Hands the camera library's component classes, one AttachClass call each, to the all-classes
 * table. It holds no state and creates no objects, so it has to run before the step that registers
 * what the table holds.
 */
#include "Runtime/Camera/CameraRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/Skybox.h"

void AttachCameraClasses()
{
    AttachClass<Camera>(&Camera::InitializeClass, &Camera::CleanupClass);
    // A class attached without arguments passes no static set-up or clean-up along. One that gains
    // an InitializeClass or CleanupClass needs its pointers added here.
    AttachClass<Skybox>();
    AttachClass<Light>(&Light::InitializeClass, &Light::CleanupClass);
    AttachClass<RenderLayer>();
    AttachClass<GUILayer>();
    AttachClass<GUIElement>();
    AttachClass<GUIText>();
    AttachClass<GUITexture>(&GUITexture::InitializeClass, &GUITexture::CleanupClass);
    AttachClass<Flare>();
    AttachClass<Halo>(&Halo::InitializeClass, &Halo::CleanupClass);
    AttachClass<LensFlare>(&LensFlare::InitializeClass, &LensFlare::CleanupClass);
    AttachClass<FlareLayer>();
    AttachClass<HaloLayer>();
    AttachClass<HaloManager>();
    AttachClass<Projector>(&Projector::InitializeClass, &Projector::CleanupClass);
    AttachClass<OcclusionArea>(&OcclusionArea::InitializeClass, &OcclusionArea::CleanupClass);
}
