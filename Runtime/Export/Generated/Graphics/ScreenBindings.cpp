/*
 * Connects the script class Screen to the single ScreenManager, which holds all the state; nothing
 * is kept here. Queries are answered at once, mostly through one template, while changes of size
 * and fullscreen mode are only handed in as requests. A script that reads the size right after
 * asking for a new one should therefore not count on seeing it yet.
 */
#include "Runtime/Export/Generated/Graphics/ScreenBindings.h"

#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"

#include <vector>

namespace
{
// GetResolutions fills the managed array straight from native memory, so both layouts must agree.
// With 12 bytes per entry the second starts at byte 12; one more field would shift every entry
// after the first.
static_assert(sizeof(ScreenResolution) == 12, "the script's Resolution is three ints");

MonoArray* GetResolutions()
{
    // Kept in a local so that data() stays valid until the managed array has been filled.
    const std::vector<ScreenResolution> list = GetScreenManager().GetResolutions(0);
    return CreateManagedArrayFromBuffer(list.data(), static_cast<int>(list.size()),
                                        GetMonoManager().GetCommonClass(kCommonResolution));
}

// Result is given explicitly, so the member function's answer is converted to the type the script
// expects, such as MonoBoolean for the cursor queries.
template <class Result, auto Query> Result AskScreen()
{
    return (GetScreenManager().*Query)();
}

// Applied at the end of the frame; the last request of a frame wins.
void SetResolution(int width, int height, MonoBoolean fullscreen, int preferredRefreshRate)
{
    GetScreenManager().RequestResolution(width, height, fullscreen, preferredRefreshRate);
}

void SetFullScreen(MonoBoolean fullscreen)
{
    GetScreenManager().RequestFullscreen(fullscreen);
}

void SetShowCursor(MonoBoolean visible)
{
    GetScreenManager().SetShowCursor(visible);
}

void SetLockCursor(MonoBoolean locked)
{
    GetScreenManager().SetLockCursor(locked);
}
} // namespace

void RegisterScreenBindings()
{
    RegisterInternalCall<&GetResolutions>("MivraEngine.Screen::get_resolutions");
    RegisterInternalCall<&AskScreen<ScreenResolution, &ScreenManager::GetCurrentResolution>>(
        "MivraEngine.Screen::get_currentResolution");
    RegisterInternalCall<&SetResolution>("MivraEngine.Screen::SetResolution");
    RegisterInternalCall<&AskScreen<MonoBoolean, &ScreenManager::GetCursorVisible>>(
        "MivraEngine.Screen::get_showCursor");
    RegisterInternalCall<&SetShowCursor>("MivraEngine.Screen::set_showCursor");
    RegisterInternalCall<&AskScreen<MonoBoolean, &ScreenManager::GetCursorLocked>>(
        "MivraEngine.Screen::get_lockCursor");
    RegisterInternalCall<&SetLockCursor>("MivraEngine.Screen::set_lockCursor");
    RegisterInternalCall<&AskScreen<int, &ScreenManager::GetWidth>>("MivraEngine.Screen::get_width");
    RegisterInternalCall<&AskScreen<int, &ScreenManager::GetHeight>>("MivraEngine.Screen::get_height");
    RegisterInternalCall<&AskScreen<MonoBoolean, &ScreenManager::IsFullscreen>>(
        "MivraEngine.Screen::get_fullScreen");
    RegisterInternalCall<&SetFullScreen>("MivraEngine.Screen::set_fullScreen");
}
