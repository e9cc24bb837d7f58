#include "Runtime/Animation/AnimationRegistration.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassTable.h"

void AttachAnimationClasses()
{
    AttachClass<AnimationClip>(&AnimationClip::InitializeClass, &AnimationClip::CleanupClass);
}
