// What the network fuzzer does not link: the physics and animation
// components a view may observe (the fuzzed scene has neither, and their
// classes are not registered, so none can be made). Each stub ends the run,
// should one ever be reached.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Dynamics/Rigidbody.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void NotLinked(const char* function)
{
    std::fprintf(stderr, "%s is not linked in the network fuzzer\n", function);
    std::abort();
}
} // namespace

Vector3f Rigidbody::GetVelocity() const
{
    NotLinked(__func__);
}

void Rigidbody::SetVelocity(const Vector3f&)
{
    NotLinked(__func__);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    NotLinked(__func__);
}

void Rigidbody::SetAngularVelocity(const Vector3f&)
{
    NotLinked(__func__);
}

Vector3f Rigidbody::GetPosition() const
{
    NotLinked(__func__);
}

void Rigidbody::SetPosition(const Vector3f&)
{
    NotLinked(__func__);
}

Quaternionf Rigidbody::GetRotation() const
{
    NotLinked(__func__);
}

void Rigidbody::SetRotation(const Quaternionf&)
{
    NotLinked(__func__);
}

void Animation::BuildAnimationStates()
{
    NotLinked(__func__);
}

int Animation::GetStateCount()
{
    NotLinked(__func__);
}

AnimationState* Animation::GetStateAtIndex(int)
{
    NotLinked(__func__);
}

void AnimationState::SetTime(float)
{
    NotLinked(__func__);
}

void AnimationState::SetEnabled(bool)
{
    NotLinked(__func__);
}
