/*
 * Creates and destroys pairs of an SDL window and its GL context, and wraps the SDL calls that
 * work on them. Each live pair holds one reference on SDL's counted video subsystem, taken at
 * creation and given back on destruction or on a failed creation. Making a context current is left
 * to the caller, apart from what SDL does itself while creating one.
 */
#include "Runtime/GfxDevice/opengl/SDLWindowContext.h"

#include <SDL2/SDL.h>

namespace
{
// SDL's GL attributes are process-wide and sticky: every one that matters is
// set for each new context.
void SetPixelFormatAttributes(const SDLWindowContextRequest& request)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffered ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, request.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, request.samples > 0 ? request.samples : 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, request.shareWithCurrent ? 1 : 0);
}
} // namespace

SDLWindowContextResult CreateSDLWindowContext(const SDLWindowContextRequest& request,
                                              SDLWindowContext& result, std::string& error)
{
    // Cleared first, so after a failure the result holds nulls and destroying it does nothing.
    result = SDLWindowContext();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = SDL_GetError();
        // A video subsystem that will not start is reported like a window that cannot be made.
        return kSDLWindowContextNoPixelFormat;
    }
    // Must come before SDL_CreateWindow, since the window's pixel format is chosen from these
    // attributes.
    SetPixelFormatAttributes(request);
    Uint32 flags = SDL_WINDOW_OPENGL | (request.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (request.fullScreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    const int position = SDL_WINDOWPOS_UNDEFINED_DISPLAY(request.displayIndex);
    SDL_Window* window = SDL_CreateWindow("", position, position, request.width, request.height, flags);
    if (window == nullptr)
    {
        // The message is copied before the clean-up, whose own SDL calls could replace it.
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return kSDLWindowContextNoPixelFormat;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr)
    {
        error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return kSDLWindowContextNoContext;
    }
    result.window = window;
    result.context = context;
    return kSDLWindowContextCreated;
}

bool MakeSDLWindowContextCurrent(const SDLWindowContext* context)
{
    if (context == nullptr)
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    return SDL_GL_MakeCurrent(context->window, context->context) == 0;
}

void DestroySDLWindowContext(SDLWindowContext& context)
{
    if (context.window == nullptr)
        return;
    // Released first so that the context is not deleted while current on this thread.
    if (SDL_GL_GetCurrentContext() == context.context)
        SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context.context);
    SDL_DestroyWindow(context.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Nulls the window, so a second call returns early and does not drop another subsystem
    // reference.
    context = SDLWindowContext();
}

void SetSDLSwapInterval(int interval)
{
    SDL_GL_SetSwapInterval(interval);
}

int CountSDLVideoDisplays()
{
    // The init and quit are paired, so the query leaves the subsystem's reference count as it was.
    // Failure and negative counts both come back as 0.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 0;
    const int count = SDL_GetNumVideoDisplays();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return count > 0 ? count : 0;
}

void* LookupSDLProcAddress(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}
