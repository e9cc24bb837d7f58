/*
 * Sends each URL through one replaceable function pointer, which is never null because a null
 * replacement selects SDL's opener.
 */
#include "Runtime/Utilities/OpenURL.h"

#include <SDL.h>

namespace
{
void LaunchWithDesktop(const char* url)
{
    SDL_OpenURL(url);
}

URLLauncher g_Launcher = LaunchWithDesktop;
} // namespace

void SetURLLauncher(URLLauncher launcher)
{
    g_Launcher = launcher ? launcher : LaunchWithDesktop;
}

void OpenURL(const std::string& url)
{
    g_Launcher(url.c_str());
}
