#pragma once
// The base of the audio components that the audio manager drives instead of
// the behaviour update managers: each joins and leaves the manager's lists
// from its AddToManager and RemoveFromManager.

#include "Runtime/BaseClasses/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour, 180)

    AudioBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
};
