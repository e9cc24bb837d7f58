/*
 * Runs the context layer's start-up and shutdown in order, with the master serving as main context
 * until another is set.
 */
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"

#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

bool StartGraphicsContexts(bool batchMode)
{
    SetUseOffscreenMasterContext(batchMode);
    return StartMasterGraphicsContext();
}

bool StartMasterGraphicsContext()
{
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetMainGraphicsContext(master);
    MakeGraphicsContextCurrent(master);
    // Entry points are loaded with the master current, and the capability probe comes after them
    // because it queries GL.
    LoadOpenGLExtensions(GetGraphicsContextProcLookup(master));
    InitGraphicsCapsGL(gGraphicsCaps);
    return true;
}

void ShutDownGraphicsContexts()
{
    DestroyMainGraphicsContext();
    if (IsMasterGraphicsContextValid())
        DestroyMasterGraphicsContext();
}
