#pragma once
// An offscreen GL context on EGL: a pbuffer surface on Mesa's surfaceless
// platform, or on its software device when the reference renderer is asked
// for. Holds the EGL handles as plain pointers so that users need no EGL
// (and X11) headers.

struct EGLOffscreenContext
{
    void* display = nullptr;
    void* surface = nullptr;
    void* context = nullptr;
};

// A colour RGBA8, depth 24, stencil 8 pbuffer of the size with a context of
// the full (compatibility) GL API, sharing nothing. Logs the failure and
// leaves the result empty when that is not to be had.
bool CreateEGLOffscreenContext(int width, int height, bool softwareRenderer, EGLOffscreenContext& result);
// Null releases whatever EGL context the thread has current.
bool MakeEGLOffscreenContextCurrent(const EGLOffscreenContext* context);
void DestroyEGLOffscreenContext(EGLOffscreenContext& context);
void* LookupEGLProcAddress(const char* name);
// The name of the thread's last EGL error ("EGL_BAD_MATCH").
const char* GetLastEGLErrorString();
