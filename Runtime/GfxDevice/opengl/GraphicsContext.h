#pragma once
// GL contexts. The master context lives from device creation to process exit
// and owns the shared GL objects: every other context shares with it. The
// main context is the one frames are drawn into: a window's, or the master
// itself when there is no window (batch mode). In batch mode the master is
// an EGL pbuffer; otherwise it is a hidden SDL window's context, since only
// contexts made through one window system can share. Main thread only.

#include "Runtime/GfxDevice/opengl/GLDispatch.h"

struct SDL_Window;
struct GraphicsContextHandle;

enum ActivateGraphicsContextFlags
{
    // Leave the device's bindings and state cache alone.
    kActivateLeaveDevice = 1 << 0,
    // Do not flush the context that was current.
    kActivateNoFlush = 1 << 1,
};

enum GraphicsContextDepthMode
{
    kContextDepthNone = 0,
    kContextDepth16 = 1,
    kContextDepth24Stencil8 = 2,
};

// What a context switch does to the device while one exists; the device
// registers these when it is made and removes them when it goes.
struct GraphicsContextDeviceHooks
{
    void (*unbindTexturesAndShaders)();
    void (*invalidateState)();
};
void SetGraphicsContextDeviceHooks(const GraphicsContextDeviceHooks* hooks);

// The quality settings' anti-aliasing, for requests with a negative sample
// count; without one such requests get no samples.
void SetAntiAliasingSettingCallback(int (*callback)());

// Set before the master is made: an offscreen master (batch mode), and the
// software reference renderer ("-force-gl-ref"), which also puts Mesa into
// software mode for every later context of the process.
void SetUseOffscreenMasterContext(bool offscreen);
void SetForceReferenceRenderer(bool force);
// The display new windows are placed on; one that does not exist is reset
// to 0, the main display.
void SetContextDisplayID(int displayIndex);

bool ActivateGraphicsContext(GraphicsContextHandle* context, int flags);
bool MakeGraphicsContextCurrent(GraphicsContextHandle* context);

// The context last made current through this layer; null before any.
GraphicsContextHandle* GetCurrentGraphicsContext();
GraphicsContextHandle* GetMainGraphicsContext();
void SetMainGraphicsContext(GraphicsContextHandle* context);
// False when there is no main context.
bool ActivateMainGraphicsContext();

// Made on the first call (and tried again on later ones while that fails);
// null when it cannot be made. Its creation leaves it current.
GraphicsContextHandle* GetMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle* context);
bool IsMasterGraphicsContextValid();
void ActivateMasterGraphicsContext();

// A context on a new window of its own, sharing with the master. A pbuffer
// request gives a hidden window. A negative sample count takes the quality
// settings' anti-aliasing; samples are cut to what the video memory allows.
// Null, with the failure reported, when it cannot be made.
GraphicsContextHandle* CreateGraphicsContext(int width, int height, bool fullScreen, bool doubleBuffered,
                                             bool pbuffer, int depthMode, int samples);
// A context on a hidden window, sharing with the master, its buffers cleared.
GraphicsContextHandle* CreateOffscreenWindowContext(int width, int height, int depthBits, int stencilBits);
// Destroys the context and its window, and nulls the reference. The main
// context falls back to the master.
void DestroyGraphicsContext(GraphicsContextHandle*& context);
// Destroys the main context unless it is the master, which then becomes main.
void DestroyMainGraphicsContext();
void DestroyMasterGraphicsContext();

// Shows what was drawn into a window context; a pbuffer or null has nothing
// to show.
void PresentGraphicsContext(GraphicsContextHandle* context);

void SetGraphicsContextSwapInterval(GraphicsContextHandle* context, bool verticalSync);
// Leaves the current context and the device's cache as they were.
void SetGraphicsContextMultisample(GraphicsContextHandle* context, bool on);

// The window behind the context; null for the offscreen master.
SDL_Window* GetGraphicsContextWindow(const GraphicsContextHandle* context);
// The loader of the context's window system, for LoadOpenGLExtensions.
GLProcLookup GetGraphicsContextProcLookup(const GraphicsContextHandle* context);
