/*
 * Updates the listed animations of the running step at the time manager's current time, or at time
 * 0 without a time manager. Components enter through AddAnimation, which places their node in the
 * fixed-step or the per-frame list.
 */
#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/GameCode/TimeManagerInterface.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(AnimationManager, kConcreteClass)

AnimationManager::AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

AnimationManager::~AnimationManager() = default;

void AnimationManager::AddAnimation(Animation& animation, bool fixedStep)
{
    (fixedStep ? m_FixedStepAnimations : m_FrameAnimations).PushBack(animation.GetManagerNode());
}

void AnimationManager::Update()
{
    const TimeManagerInterface* timeManager = GetTimeManagerInterface();
    const double time = timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
    const bool fixedStep = timeManager != nullptr && timeManager->IsUsingFixedTimeStep();
    IntrusiveList& animations = fixedStep ? m_FixedStepAnimations : m_FrameAnimations;
    // A detached walk: components may join or leave the lists while it runs.
    IntrusiveList pending;
    pending.AppendList(animations);
    while (!pending.IsEmpty())
    {
        auto& node = static_cast<ListNode<Animation>&>(*pending.begin());
        // The node goes back to its list before the update, so the component can leave or move
        // during its own update, and the shrinking pending list still ends the loop.
        animations.PushBack(node);
        node.GetData()->UpdateAnimation(time);
    }
    SetDirty();
}

AnimationManager* GetAnimationManager()
{
    return GetManagerOfClass<AnimationManager>(kAnimationManagerSlot);
}
