/*
 * Creates, binds and destroys a GL context that renders to a pbuffer without a window. Creation
 * opens a display, initializes it, picks a config, then makes the surface and the context; each
 * failure is logged and undoes the steps before it. The handles are given to the caller only when
 * everything has succeeded. The caller then makes the context current, can load GL functions by
 * name, and finally destroys it, which empties the record.
 */
#include "Runtime/GfxDevice/opengl/EGLOffscreenContext.h"

#include "Runtime/GfxDevice/opengl/ExtensionString.h"
#include "Runtime/Utilities/PlayerLog.h"

// Has to come before the EGL headers: it keeps them from pulling in the X11 headers and their
// macros.
#define EGL_NO_X11 1
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace
{
// Returns string literals, so the result stays valid and must not be freed.
const char* EGLErrorName(EGLint error)
{
    switch (error)
    {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return "EGL_CONTEXT_LOST";
    default:
        return "unknown EGL error";
    }
}

// Call it right after the failing EGL call and before any cleanup, as a later EGL call replaces
// the thread's error.
void LogPixelFormatFailure()
{
    // Kept in a local because asking for the error also resets it; a second query for the name
    // would report success. The code is printed in decimal, so EGL_BAD_CONFIG (0x3005) appears as
    // 12293.
    const EGLint error = eglGetError();
    ConsolePrintf("Failed to choose pixel format: (%05u) %s\n", static_cast<unsigned>(error),
                  EGLErrorName(error));
}

// Mesa's software device, when the EGL in use can enumerate devices.
EGLDeviceEXT FindSoftwareDevice()
{
    // Asking without a display gives the client extensions, which can be read before any display
    // is opened. An EGL without such a list returns null, which ExtensionListHas takes as empty.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!ExtensionListHas(clientExtensions, "EGL_EXT_device_enumeration") ||
        !ExtensionListHas(clientExtensions, "EGL_EXT_platform_device"))
        return EGL_NO_DEVICE_EXT;
    // Extension functions are fetched at run time, so the program does not need an EGL library
    // that exports them. The pointers are tested before use below.
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    // Bounds the array and is passed to the query, so devices beyond the first 16 are not
    // considered.
    const EGLint kMaxDevices = 16;
    EGLDeviceEXT devices[kMaxDevices];
    EGLint count = 0;
    if (queryDevices == nullptr || queryString == nullptr || !queryDevices(kMaxDevices, devices, &count))
        return EGL_NO_DEVICE_EXT;
    for (EGLint i = 0; i < count; ++i)
    {
        // Each device has its own extension string, and the software one is recognised by the
        // marker there, not by its place in the list.
        if (ExtensionListHas(queryString(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software"))
            return devices[i];
    }
    return EGL_NO_DEVICE_EXT;
}

// Returns the display uninitialized; the caller must initialize it. A software request that finds
// no software device falls through to the surfaceless platform instead of failing.
EGLDisplay OpenDisplay(bool softwareRenderer)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return EGL_NO_DISPLAY;
    if (softwareRenderer)
    {
        // A hardware driver may come first on the surfaceless platform; the
        // software device is llvmpipe whatever else the machine has.
        if (EGLDeviceEXT device = FindSoftwareDevice(); device != EGL_NO_DEVICE_EXT)
            return getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}
} // namespace

// The new context is not made current here; that takes a separate call to
// MakeEGLOffscreenContextCurrent.
bool CreateEGLOffscreenContext(int width, int height, bool softwareRenderer, EGLOffscreenContext& result)
{
    // Emptied first so that every failure return leaves no handles. Handles the record held before
    // are forgotten, not released, so destroy an old context before reusing its record.
    result = EGLOffscreenContext();
    EGLDisplay display = OpenDisplay(softwareRenderer);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
    {
        LogPixelFormatFailure();
        return false;
    }
    // Attribute and value pairs ended by EGL_NONE. The colour, depth and stencil sizes are
    // minimums, so the chosen config may have more bits than asked for.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // The bound API is state of the thread and decides what eglCreateContext makes; without this
    // call EGL would default to OpenGL ES. The count is tested as well because eglChooseConfig
    // succeeds even when nothing matches.
    if (!eglBindAPI(EGL_OPENGL_API) ||
        !eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount == 0)
    {
        // Logged before eglTerminate, which would overwrite the error.
        LogPixelFormatFailure();
        eglTerminate(display);
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    // No profile attribute: asking for none gives the compatibility profile.
    EGLContext context = surface != EGL_NO_SURFACE
                             ? eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr)
                             : EGL_NO_CONTEXT;
    // Reached when either the surface or the context failed, since no context is tried without a
    // surface. The cleanup therefore has to check whether there is a surface to destroy.
    if (context == EGL_NO_CONTEXT)
    {
        const EGLint error = eglGetError();
        ConsolePrintf("Failed to create pbuffer: (%05u) %s\n", static_cast<unsigned>(error),
                      EGLErrorName(error));
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        eglTerminate(display);
        return false;
    }
    // Nothing can fail from here on, so the record is either complete or empty.
    result.display = display;
    result.surface = surface;
    result.context = context;
    return true;
}

// Acts on the calling thread only, as EGL keeps a current context for each thread.
bool MakeEGLOffscreenContextCurrent(const EGLOffscreenContext* context)
{
    if (context == nullptr)
    {
        EGLDisplay display = eglGetCurrentDisplay();
        // With no context current there is nothing to release, and that counts as success.
        return display == EGL_NO_DISPLAY ||
               eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    // The one pbuffer serves as both the draw and the read surface.
    return eglMakeCurrent(context->display, context->surface, context->surface, context->context) == EGL_TRUE;
}

void DestroyEGLOffscreenContext(EGLOffscreenContext& context)
{
    // An empty record returns here, so destroying a record twice, or one whose creation failed,
    // does nothing.
    if (context.display == nullptr)
        return;
    // EGL only marks a current context for deletion and keeps it alive until it is released, so it
    // is released first. A different current context is left in place.
    if (eglGetCurrentContext() == context.context)
        eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!eglDestroyContext(context.display, context.context))
        ConsolePrintf("eglDestroyContext failed: %s!\n", GetLastEGLErrorString());
    eglDestroySurface(context.display, context.surface);
    // The context and surface calls need an initialized display, so terminating it has to come
    // after them.
    eglTerminate(context.display);
    eglReleaseThread();
    context = EGLOffscreenContext();
}

// Has the signature of GLProcLookup, so it can be handed directly to LoadOpenGLExtensions.
void* LookupEGLProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Reading the error resets it, so call this once, straight after the failure; a second call names
// EGL_SUCCESS.
const char* GetLastEGLErrorString()
{
    return EGLErrorName(eglGetError());
}
