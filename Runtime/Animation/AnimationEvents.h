#pragma once
// The dispatch of one animation event into the scripts of the animated game
// object, and the rule that keeps the firing state alive through it: while
// any animation updates, states that are deleted wait for the end of the
// outermost update, so a callback can never free the state that called it.

#include "Runtime/Animation/AnimationClip.h"

class Animation;
class AnimationState;

// Calls the event's method on every script of the animation's game object
// that has it. False when a callback destroyed the animation.
bool FireAnimationEvent(AnimationClip::AnimationEvent& event, AnimationState& state, Animation& owner);

// Where the states send each event they pass: FireAnimationEvent, unless a
// test records them instead (null restores it).
using AnimationEventDispatcher = bool (*)(AnimationClip::AnimationEvent& event, AnimationState& state,
                                          Animation& owner);
void SetAnimationEventDispatcher(AnimationEventDispatcher dispatcher);
bool DispatchAnimationEvent(AnimationClip::AnimationEvent& event, AnimationState& state, Animation& owner);

// Deletes the state, or keeps it until the running updates have ended.
void DisposeAnimationState(AnimationState* state);

class AnimationUpdateScope
{
public:
    AnimationUpdateScope();
    ~AnimationUpdateScope();
    AnimationUpdateScope(const AnimationUpdateScope&) = delete;
    AnimationUpdateScope& operator=(const AnimationUpdateScope&) = delete;
};
