/*
 * Adds the render settings, with their set-up and clean-up functions, and the scene to the class
 * table.
 */
#include "Runtime/Camera/RenderLoopRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"

void AttachRenderLoopClasses()
{
    AttachClass<RenderSettings>(&RenderSettings::InitializeClass, &RenderSettings::CleanupClass);
    AttachClass<Mivra::Scene>();
}
