#pragma once
// Drives every playing Animation: those that animate physics once per fixed
// step, the others once per frame. A component is listed only while it has
// states and may run, so the others cost nothing per frame.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Animation;

class AnimationManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(AnimationManager, GlobalGameManager, 71)

    AnimationManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationManager() override;

    // Moves the animation to the end of one list.
    void AddAnimation(Animation& animation, bool fixedStep);
    // Updates the list of the running step: the fixed-step list while the
    // time manager runs fixed steps, the per-frame list otherwise.
    void Update();

private:
    IntrusiveList m_FrameAnimations;
    IntrusiveList m_FixedStepAnimations;
};

// Null while no manager exists.
AnimationManager* GetAnimationManager();
