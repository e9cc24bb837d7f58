#pragma once
// A GL context on an SDL window of its own: the window's pixel format is
// fixed when it is made, so a context and its window live and die together.

#include <SDL2/SDL_video.h>

#include <string>

struct SDLWindowContextRequest
{
    int width = 64;
    int height = 64;
    bool fullScreen = false;
    bool doubleBuffered = false;
    bool hidden = true;
    int depthBits = 24;
    int stencilBits = 8;
    int samples = 0;
    int displayIndex = 0;
    // Share objects with the SDL context current when the context is made.
    bool shareWithCurrent = false;
};

struct SDLWindowContext
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

enum SDLWindowContextResult
{
    kSDLWindowContextCreated,
    // No window of that pixel format.
    kSDLWindowContextNoPixelFormat,
    kSDLWindowContextNoContext,
};

// Colour is always RGBA8, and no profile is asked for (the compatibility
// profile). On failure the error holds SDL's reason.
SDLWindowContextResult CreateSDLWindowContext(const SDLWindowContextRequest& request,
                                              SDLWindowContext& result, std::string& error);
// Null releases the thread's current SDL context.
bool MakeSDLWindowContextCurrent(const SDLWindowContext* context);
void DestroySDLWindowContext(SDLWindowContext& context);
// Applies to the current context.
void SetSDLSwapInterval(int interval);
// The number of video displays, starting SDL's video subsystem for the query.
int CountSDLVideoDisplays();
void* LookupSDLProcAddress(const char* name);
