#include "Runtime/Camera/RenderLoopRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Camera/RenderSettings.h"

void AttachRenderLoopClasses()
{
    AttachClass<RenderSettings>(&RenderSettings::InitializeClass, &RenderSettings::CleanupClass);
}
