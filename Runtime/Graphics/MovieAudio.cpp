/*
 * Keeps one process-wide copy of the hooks; setting replaces both pointers.
 */
#include "Runtime/Graphics/MovieAudio.h"

namespace
{
MovieAudioHooks s_Hooks;
}

void SetMovieAudioHooks(const MovieAudioHooks& hooks)
{
    s_Hooks = hooks;
}

const MovieAudioHooks& GetMovieAudioHooks()
{
    return s_Hooks;
}
