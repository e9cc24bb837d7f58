/*
 * Hands six manager classes, the behaviour managers, UpdateManager and DelayedCallManager among
 * them, to AttachClass one after another in a fixed order.
 */
#include "Runtime/GameCode/GameCodeRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"

void AttachGameCodeClasses()
{
    AttachClass<BehaviourManager>();
    AttachClass<BaseBehaviourManager>();
    AttachClass<LateBehaviourManager>();
    AttachClass<FixedBehaviourManager>();
    AttachClass<UpdateManager>();
    AttachClass<DelayedCallManager>();
}
