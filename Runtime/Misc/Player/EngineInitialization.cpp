#include "Runtime/Misc/Player/EngineInitialization.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/GUI/GUIEventDispatcher.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Input/InputRegistration.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/PlayerManagerRegistration.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Threads/JobScheduler.h"

namespace
{
bool g_GraphicsInitialized = false;

void RegisterPlayerClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachGameCodeClasses();
    AttachInputClasses();
    AttachScriptHostClasses();
    AttachPlayerManagerClasses();
    AttachQualityAndRenderManagerClasses();
    RegisterAllClasses();
}
} // namespace

bool InitializeEngine()
{
    // The object model's start-up also runs the classes' initialise
    // callbacks and builds the message tables, which need no graphics.
    InitializeObjectModel(&RegisterPlayerClasses);
    CreateGUIEventDispatcher();
    PlatformInputInit();
    return true;
}

bool InitializeEngineGraphics(bool batchMode)
{
    if (g_GraphicsInitialized)
        return true;
    // Without a window the device draws into an offscreen master context.
    SetUseOffscreenMasterContext(batchMode);
    if (!InitializeGfxDevice())
        return false;
    CreateJobScheduler();
    g_GraphicsInitialized = true;
    return true;
}

void CleanupEngineGraphics()
{
    DestroyJobScheduler();
    DestroyGfxDevice();
    ShutDownGraphicsContexts();
    g_GraphicsInitialized = false;
}
