/*
 * Manages the process's GL contexts over two window systems, EGL and SDL, and remembers which one
 * is master, main and current. Switches end in MakeCurrentNow, which records the new context;
 * ActivateGraphicsContext adds a flush and the device hooks around it, while short internal
 * detours call it directly and then switch back. The master is made on first demand, and window
 * contexts are created while it is current so that they share its objects. The offscreen and
 * reference renderer choices therefore have to be set before anything asks for the master.
 */
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

#include "Runtime/GfxDevice/opengl/AntiAliasingSamples.h"
#include "Runtime/GfxDevice/opengl/EGLOffscreenContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/SDLWindowContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <SDL2/SDL_error.h>

#include <cstdlib>

// The flag picks which of the two members gets filled; the other keeps its defaults. It is also
// read when the context is released, so the handle must still exist at that point.
struct GraphicsContextHandle
{
    // An EGL pbuffer (the batch-mode master), else an SDL window's context.
    bool offscreen = false;
    EGLOffscreenContext egl;
    SDLWindowContext sdl;
};

namespace
{
const int kMasterPbufferWidth = 640;
const int kMasterPbufferHeight = 480;

GraphicsContextHandle* s_Master = nullptr;
GraphicsContextHandle* s_Main = nullptr;
// Assigned in MakeCurrentNow alone, so a context made current directly through SDL or EGL is not
// noticed here until the next call.
GraphicsContextHandle* s_Current = nullptr;
bool s_OffscreenMaster = false;
bool s_ForceReferenceRenderer = false;
int s_DisplayIndex = 0;
const GraphicsContextDeviceHooks* s_DeviceHooks = nullptr;
int (*s_AntiAliasingSetting)() = nullptr;

// Switches without touching the device; a failed switch is logged and
// counts as done.
void MakeCurrentNow(GraphicsContextHandle* context)
{
    // With nothing current there is no handle to read the window system from, and nothing to
    // release.
    if (context == nullptr && s_Current == nullptr)
        return;
    // Releasing goes to the window system of the context that is current.
    const bool offscreen = (context != nullptr ? context : s_Current)->offscreen;
    bool switched = true;
    if (offscreen)
        switched = MakeEGLOffscreenContextCurrent(context != nullptr ? &context->egl : nullptr);
    else
        switched = MakeSDLWindowContextCurrent(context != nullptr ? &context->sdl : nullptr);
    if (!switched && offscreen)
        ConsolePrintf("GLContext: eglMakeCurrent() failed: %s\n", GetLastEGLErrorString());
    else if (!switched)
        ConsolePrintf("GLContext: SDL_GL_MakeCurrent() failed: %s\n", SDL_GetError());
    s_Current = context;
}

// Acts on whichever context is current, so callers switch first. The pointer test covers calls
// made before the GL entry points are loaded.
void SetMultisampleNow(bool on)
{
    if (!gGraphicsCaps.hasMultiSample || gGL->Enable == nullptr)
        return;
    if (on)
        gGL->Enable(GL_MULTISAMPLE_ARB);
    else
        gGL->Disable(GL_MULTISAMPLE_ARB);
}

int ResolveDisplayIndex()
{
    // Index 0 skips the display query. With two displays, index 2 fails (2 >= 2) and is stored
    // back as 0, so later windows go to the main display as well; a failed query counts 0 displays
    // and has the same effect.
    if (s_DisplayIndex != 0 && s_DisplayIndex >= CountSDLVideoDisplays())
        s_DisplayIndex = 0;
    return s_DisplayIndex;
}

// Returns the new context current, or null with nothing kept, which lets GetMasterGraphicsContext
// try again on its next call. It does not store s_Master itself.
GraphicsContextHandle* CreateMasterGraphicsContext()
{
    auto* master = new GraphicsContextHandle();
    master->offscreen = s_OffscreenMaster;
    if (s_OffscreenMaster)
    {
        if (!CreateEGLOffscreenContext(kMasterPbufferWidth, kMasterPbufferHeight, s_ForceReferenceRenderer,
                                       master->egl))
        {
            delete master;
            return nullptr;
        }
    }
    else
    {
        // Apart from the display, the request's defaults apply: a hidden 64x64 window with 24
        // depth and 8 stencil bits, no multisampling and no sharing, as there is nothing yet to
        // share with.
        SDLWindowContextRequest request;
        request.displayIndex = ResolveDisplayIndex();
        std::string error;
        if (CreateSDLWindowContext(request, master->sdl, error) != kSDLWindowContextCreated)
        {
            ConsolePrintf("Failed creating master context pixel format!\n");
            ConsolePrintf("%s\n", error.c_str());
            delete master;
            return nullptr;
        }
    }
    MakeCurrentNow(master);
    return master;
}

// A context on a new window that shares with the master, left current, or
// null with the failure reported.
GraphicsContextHandle* CreateSharedWindowContext(SDLWindowContextRequest request)
{
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    if (master == nullptr || master->offscreen)
    {
        // An EGL pbuffer master cannot share with a window system's contexts.
        ErrorString("Unable to create OpenGL context.");
        ConsolePrintf("%s\n", master == nullptr ? "There is no master context"
                                                : "Window contexts need a windowed master context");
        return nullptr;
    }
    if (request.width <= 0 || request.height <= 0)
    {
        ErrorString("Unable to create OpenGL context format.");
        ConsolePrintf("Window size %dx%d\n", request.width, request.height);
        return nullptr;
    }
    request.displayIndex = ResolveDisplayIndex();
    request.shareWithCurrent = true;
    // Read after the master is ensured, because creating the master changes the current context.
    GraphicsContextHandle* previous = s_Current;
    // SDL shares with the context that is current at creation, so the master has to be current
    // before the window context is made.
    MakeCurrentNow(master);
    auto* context = new GraphicsContextHandle();
    std::string error;
    const SDLWindowContextResult result = CreateSDLWindowContext(request, context->sdl, error);
    if (result != kSDLWindowContextCreated)
    {
        ErrorString(result == kSDLWindowContextNoPixelFormat ? "Unable to create OpenGL context format."
                                                             : "Unable to create OpenGL context.");
        ConsolePrintf("%s\n", error.c_str());
        delete context;
        // The master was made current for sharing, so a failure has to undo that switch.
        MakeCurrentNow(previous);
        return nullptr;
    }
    // SDL_GL_CreateContext has already made the new context current, but s_Current still names the
    // master; this call brings the record back in step.
    MakeCurrentNow(context);
    SetMultisampleNow(request.samples > 0);
    return context;
}

// A request of 2 stays 2 and 0 stays 0; -1 becomes the callback's value, or 0 when no callback is
// set.
int SamplesOfRequest(int samples)
{
    if (samples >= 0)
        return samples;
    return s_AntiAliasingSetting != nullptr ? s_AntiAliasingSetting() : 0;
}

// Needs a non-null context and leaves s_Master and s_Main alone, so callers must clear or redirect
// those themselves. The release comes before the delete because MakeCurrentNow still reads the
// handle.
void DestroyContextOfWindowSystem(GraphicsContextHandle* context)
{
    if (context == s_Current)
        MakeCurrentNow(nullptr);
    if (context->offscreen)
        DestroyEGLOffscreenContext(context->egl);
    else
        DestroySDLWindowContext(context->sdl);
    delete context;
}
} // namespace

// Keeps the pointer, not a copy: the struct must stay alive while registered. Null turns the hooks
// off.
void SetGraphicsContextDeviceHooks(const GraphicsContextDeviceHooks* hooks)
{
    s_DeviceHooks = hooks;
}

void SetAntiAliasingSettingCallback(int (*callback)())
{
    s_AntiAliasingSetting = callback;
}

void SetUseOffscreenMasterContext(bool offscreen)
{
    s_OffscreenMaster = offscreen;
}

void SetForceReferenceRenderer(bool force)
{
    // The flag reaches the EGL master when it is created. Passing false later resets the flag but
    // leaves the environment variable set.
    s_ForceReferenceRenderer = force;
    // Mesa reads it when a display is opened: window contexts get the
    // software renderer too.
    if (force)
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

void SetContextDisplayID(int displayIndex)
{
    // Negative values become 0 here; the upper bound is checked by ResolveDisplayIndex when a
    // window is about to be made.
    s_DisplayIndex = displayIndex < 0 ? 0 : displayIndex;
}

// The order matters: unbinding and flushing must reach the outgoing context, so they come before
// the switch, and the state cache is invalidated after it because it described the old context.
// With both flags set (value 3) this is just MakeCurrentNow. The result is true even when the
// switch failed, which is only logged.
bool ActivateGraphicsContext(GraphicsContextHandle* context, int flags)
{
    const bool touchDevice = (flags & kActivateLeaveDevice) == 0 && s_DeviceHooks != nullptr;
    if (touchDevice)
        s_DeviceHooks->unbindTexturesAndShaders();
    // At start-up the master is activated before the entry points are loaded, so Flush can still
    // be null.
    if ((flags & kActivateNoFlush) == 0 && s_Current != nullptr && gGL->Flush != nullptr)
        gGL->Flush();
    MakeCurrentNow(context);
    if (touchDevice)
        s_DeviceHooks->invalidateState();
    return true;
}

bool MakeGraphicsContextCurrent(GraphicsContextHandle* context)
{
    return ActivateGraphicsContext(context, 0);
}

GraphicsContextHandle* GetCurrentGraphicsContext()
{
    return s_Current;
}

GraphicsContextHandle* GetMainGraphicsContext()
{
    return s_Main;
}

void SetMainGraphicsContext(GraphicsContextHandle* context)
{
    s_Main = context;
}

bool ActivateMainGraphicsContext()
{
    if (s_Main == nullptr)
        return false;
    return ActivateGraphicsContext(s_Main, 0);
}

GraphicsContextHandle* GetMasterGraphicsContext()
{
    if (s_Master == nullptr)
        s_Master = CreateMasterGraphicsContext();
    return s_Master;
}

void SetMasterGraphicsContext(GraphicsContextHandle* context)
{
    s_Master = context;
}

bool IsMasterGraphicsContextValid()
{
    return s_Master != nullptr;
}

void ActivateMasterGraphicsContext()
{
    if (s_Master == nullptr)
    {
        ErrorString("!ctx.IsValid()");
        return;
    }
    ActivateGraphicsContext(s_Master, 0);
}

GraphicsContextHandle* CreateGraphicsContext(int width, int height, bool fullScreen, bool doubleBuffered,
                                             bool pbuffer, int depthMode, int samples)
{
    SDLWindowContextRequest request;
    request.width = width;
    request.height = height;
    request.fullScreen = fullScreen;
    request.doubleBuffered = doubleBuffered;
    request.hidden = pbuffer;
    // Depth mode 2 gives 24 depth bits, 8 stencil bits and 4 bytes per pixel for the sample
    // choice; mode 1 gives 16, 0 and 2. Values outside the enum count as no depth buffer.
    request.depthBits = depthMode == kContextDepth16 ? 16 : depthMode == kContextDepth24Stencil8 ? 24 : 0;
    request.stencilBits = depthMode == kContextDepth24Stencil8 ? 8 : 0;
    const int depthBytes = depthMode == kContextDepth16 ? 2 : depthMode == kContextDepth24Stencil8 ? 4 : 0;
    request.samples = ChooseAntiAliasingSamples(width, height, 4, 4, depthBytes, SamplesOfRequest(samples));
    // Taken before CreateSharedWindowContext, which may create the master and leave it current.
    // The caller gets back the context it had, even if that was none.
    GraphicsContextHandle* previous = s_Current;
    GraphicsContextHandle* context = CreateSharedWindowContext(request);
    if (context != nullptr)
        MakeCurrentNow(previous);
    return context;
}

GraphicsContextHandle* CreateOffscreenWindowContext(int width, int height, int depthBits, int stencilBits)
{
    SDLWindowContextRequest request;
    request.width = width;
    request.height = height;
    request.depthBits = depthBits;
    request.stencilBits = stencilBits;
    request.samples = ChooseAntiAliasingSamples(width, height, 4, 4, depthBits / 8, SamplesOfRequest(-1));
    GraphicsContextHandle* context = CreateSharedWindowContext(request);
    if (context == nullptr)
        return nullptr;
    // The context is already current; going through the activation again runs the device hooks, so
    // cached state from the earlier context is dropped. Unlike CreateGraphicsContext, this leaves
    // the new context current.
    ActivateGraphicsContext(context, 0);
    if (gGL->Clear != nullptr)
        gGL->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return context;
}

void DestroyGraphicsContext(GraphicsContextHandle*& context)
{
    if (context == nullptr)
        return;
    if (context == s_Master)
    {
        ErrorString("GetMasterGraphicsContext () == contextHandle");
        // Nothing may keep pointing at the destroyed master.
        s_Master = nullptr;
    }
    // Runs after the master check, so if the master itself is being destroyed, the main context
    // becomes null rather than a dangling pointer.
    if (context == s_Main)
        s_Main = s_Master;
    DestroyContextOfWindowSystem(context);
    context = nullptr;
}

void DestroyMainGraphicsContext()
{
    if (s_Main == nullptr || s_Main == s_Master)
        return;
    if (gGL->Finish != nullptr)
        gGL->Finish();
    // Switching first means the main context is no longer current when it is destroyed, and the
    // master stays current afterwards.
    ActivateGraphicsContext(s_Master, 0);
    // A local copy is required: DestroyGraphicsContext takes a reference and reassigns s_Main
    // before destroying, so passing s_Main itself would make it destroy the master.
    GraphicsContextHandle* oldMain = s_Main;
    DestroyGraphicsContext(oldMain);
    s_Main = s_Master;
}

void DestroyMasterGraphicsContext()
{
    if (s_Master == nullptr)
        return;
    if (s_Current != nullptr && gGL->Flush != nullptr)
        gGL->Flush();
    // Releases whatever is current, master or not, while its handle still exists to tell the
    // window system.
    MakeCurrentNow(nullptr);
    if (s_Main == s_Master)
        s_Main = nullptr;
    DestroyContextOfWindowSystem(s_Master);
    s_Master = nullptr;
}

void PresentGraphicsContext(GraphicsContextHandle* context)
{
    if (context != nullptr && !context->offscreen)
        SDL_GL_SwapWindow(context->sdl.window);
}

void SetGraphicsContextSwapInterval(GraphicsContextHandle* context, bool verticalSync)
{
    // A pbuffer is never swapped.
    if (context == nullptr || context->offscreen)
        return;
    // The swap interval belongs to the current context, hence the detour. It bypasses the device
    // hooks because the previous context returns with its state unchanged.
    GraphicsContextHandle* previous = s_Current;
    MakeCurrentNow(context);
    SetSDLSwapInterval(verticalSync ? 1 : 0);
    MakeCurrentNow(previous);
}

void SetGraphicsContextMultisample(GraphicsContextHandle* context, bool on)
{
    if (context == nullptr)
        return;
    GraphicsContextHandle* previous = s_Current;
    MakeCurrentNow(context);
    SetMultisampleNow(on);
    MakeCurrentNow(previous);
}

SDL_Window* GetGraphicsContextWindow(const GraphicsContextHandle* context)
{
    // An offscreen handle never fills its SDL member, so its window is null without a separate
    // test.
    return context != nullptr ? context->sdl.window : nullptr;
}

GLProcLookup GetGraphicsContextProcLookup(const GraphicsContextHandle* context)
{
    // A null context gets the SDL loader.
    return context != nullptr && context->offscreen ? LookupEGLProcAddress : LookupSDLProcAddress;
}
