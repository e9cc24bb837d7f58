/*
 * Hands the class table three animation classes in one call: the clip and the component each with
 * their own initialise and cleanup functions, the manager with neither.
 */
#include "Runtime/Animation/AnimationRegistration.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/ClassTable.h"

void AttachAnimationClasses()
{
    AttachClass<AnimationClip>(&AnimationClip::InitializeClass, &AnimationClip::CleanupClass);
    AttachClass<Animation>(&Animation::InitializeClass, &Animation::CleanupClass);
    AttachClass<AnimationManager>();
}
