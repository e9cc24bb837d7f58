/*
 * Gives the quality settings their own class set-up and clean-up functions; the render manager is
 * attached without any.
 */
#include "Runtime/Misc/Player/PlayerManagerStubs.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/Player/QualitySettings.h"

void AttachQualityAndRenderManagerClasses()
{
    AttachClass<QualitySettings>(&QualitySettings::InitializeClass, &QualitySettings::CleanupClass);
    AttachClass<RenderManager>();
}
