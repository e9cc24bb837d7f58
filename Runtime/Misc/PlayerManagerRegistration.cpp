/*
 * Adds four manager classes to the class table; only PlayerSettings brings set-up and clean-up
 * functions, the set-up registering its renamed fields.
 */
#include "Runtime/Misc/PlayerManagerRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/TimeManager.h"

void AttachPlayerManagerClasses()
{
    AttachClass<TimeManager>();
    AttachClass<BuildSettings>();
    AttachClass<PlayerSettings>(&PlayerSettings::InitializeClass, &PlayerSettings::CleanupClass);
    AttachClass<ResourceManager>();
}
