#pragma once
// The internal calls of AnimationClip, AnimationCurve and AnimationEvent.

#include <mono/metadata/object.h>

class AnimationState;

void RegisterAnimationClipCalls();

// The state's script object, made on first demand; null for null.
MonoObject* WrapAnimationState(AnimationState* state);
