/*
 * Passes text between callers and SDL's clipboard, testing on each call that the video subsystem
 * is up, and turns failures into empty text or a warning.
 */
#include "Runtime/Utilities/Clipboard.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

#include <SDL.h>
#include <cstring>

namespace
{
bool HasClipboard()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

std::string GetClipboardText()
{
    if (!HasClipboard())
        return std::string();
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return std::string();
    // Copied first, because SDL allocated the text and SDL_free must release it before the check
    // below can return.
    std::string result(text);
    SDL_free(text);
    if (!IsWellFormedUTF8(result.data(), result.size()))
    {
        WarningString("The clipboard text is not valid UTF-8 and was ignored");
        return std::string();
    }
    return result;
}

void SetClipboardText(const std::string& text)
{
    if (!HasClipboard())
        return;
    if (SDL_SetClipboardText(text.c_str()) != 0)
        WarningString(std::string("Setting the clipboard text failed: ") + SDL_GetError());
}
