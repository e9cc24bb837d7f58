#pragma once
// Puts one clip at one time onto a game object hierarchy, without any
// animation state: every curve is bound on the spot, evaluated and written.

#include "Runtime/Serialize/SerializeTypes.h"

#include <utility>

class AnimationClip;
class GameObject;

// The time at which a clip playing with the wrap mode is sampled: 2 loops,
// 4 ping-pongs, 1 and 8 clamp to the range, anything else leaves the time.
float WrapAnimationTime(float time, std::pair<float, float> range, SInt32 wrapMode);

void SampleAnimationClip(GameObject& root, AnimationClip& clip, float time, SInt32 wrapMode);
