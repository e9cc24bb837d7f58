/*
 * Connects the names scripts call to native functions, in two stages. InstallPlayerInternalCalls
 * hands the script runtime one registrar per binding slot; the calls themselves are registered
 * when such a registrar is run. The base-class and graphics registrars fan out to the Register
 * functions of many other files. The quit, cancel and screenshot calls defined here carry nothing
 * out themselves: they leave a request that the frame loop or the quit path picks up later.
 */
#include "Runtime/Misc/Player/PlayerBindings.h"
#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Audio/AudioClipBindings.h"

#include "Runtime/Export/Generated/Graphics/GraphicsBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/ApplicationBindings.h"
#include "Runtime/Misc/Player/CameraBindings.h"
#include "Runtime/Misc/Player/CaptureScreenshot.h"
#include "Runtime/Misc/Player/GeometryUtilityBindings.h"
#include "Runtime/Misc/Player/ImmediateDrawingBindings.h"
#include "Runtime/Misc/Player/InputBindings.h"
#include "Runtime/Misc/Player/LensFlareBindings.h"
#include "Runtime/Misc/Player/LevelBindings.h"
#include "Runtime/Misc/Player/LightBindings.h"
#include "Runtime/Misc/Player/LightmapSettingsBindings.h"
#include "Runtime/Misc/Player/MaterialBindings.h"
#include "Runtime/Misc/Player/MeshDrawingBindings.h"
#include "Runtime/Misc/Player/BlitBindings.h"
#include "Runtime/Misc/Player/MeshFilterBindings.h"
#include "Runtime/Misc/Player/QualityBindings.h"
#include "Runtime/Misc/Player/RenderSettingsBindings.h"
#include "Runtime/Misc/Player/RendererBindings.h"
#include "Runtime/Misc/Player/ResourceBindings.h"
#include "Runtime/Misc/Player/ScreenBindings.h"
#include "Runtime/Misc/Player/SkinnedMeshRendererBindings.h"
#include "Runtime/Misc/Player/StripAndProjectorBindings.h"
#include "Runtime/Misc/Player/WebBindings.h"
#include "Runtime/Mono/GUIStateBindings.h"
#include "Runtime/Mono/GameObjectBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/ScriptObjectBindings.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/TransformBindings.h"
#include "Runtime/Mono/UtilityBindings.h"

namespace
{
// Both quit calls end here and share one flag in the input manager, so the last call before the
// flag is read wins. Without an input manager the request is dropped silently.
void SetQuitFlag(bool quit)
{
    if (InputManager* input = GetInputManager())
        input->SetQuitRequested(quit);
}

// The frame loop quits once the frame ends.
void Quit()
{
    SetQuitFlag(true);
}

// Effective while "OnApplicationQuit" runs.
void CancelQuit()
{
    SetQuitFlag(false);
}

void CaptureScreenshot(MonoString* filename)
{
    // The managed string is converted before it is queued. PlayerLoop takes the shot late in a
    // frame, after the cameras and the GUI repaint and before the frame is presented.
    QueueScreenshot(ManagedStringToString(filename));
}

void RegisterBaseClassBindings()
{
    RegisterScriptObjectBindings();
    RegisterGameObjectBindings();
    RegisterTransformBindings();
    RegisterMonoBehaviourBindings();
    RegisterInputBindings();
    RegisterRandomBindings();
    RegisterPlayerPrefsBindings();
    // The text has the form Namespace.Class::Method and must match the script side exactly,
    // because the runtime finds the native function by that name. Renaming the C++ function alone
    // changes nothing for scripts.
    RegisterInternalCall<&Quit>("MivraEngine.Application::Quit");
    RegisterInternalCall<&CancelQuit>("MivraEngine.Application::CancelQuit");
    RegisterInternalCall<&CaptureScreenshot>("MivraEngine.Application::CaptureScreenshot");
    RegisterLevelBindings();
    RegisterResourceBindings();
    RegisterApplicationServiceBindings();
    RegisterImmediateDrawingBindings();
    RegisterMeshDrawingBindings();
    RegisterBlitBindings();
    RegisterMeshFilterBindings();
    RegisterGeometryUtilityBindings();
    RegisterQualityBindings();
    RegisterLightBindings();
    RegisterLightmapSettingsBindings();
    RegisterRenderSettingsBindings();
    RegisterScreenBindings();
    RegisterAudioClipBindings();
}

// Textures and meshes, then cameras, materials and renderers.
void RegisterGraphicsSlotBindings()
{
    RegisterGraphicsBindings();
    RegisterCameraBindings();
    RegisterMaterialBindings();
    RegisterRendererBindings();
    RegisterLensFlareBindings();
    RegisterSkinnedMeshRendererBindings();
    RegisterStripAndProjectorBindings();
}
} // namespace

void InstallPlayerInternalCalls()
{
    SetInternalCallRegistrar(kBaseClassBindings, &RegisterBaseClassBindings);
    SetInternalCallRegistrar(kGraphicsBindings, &RegisterGraphicsSlotBindings);
    SetInternalCallRegistrar(kGUIUtilityBindings, &RegisterGUIStateBindings);
    SetInternalCallRegistrar(kMathBindings, &RegisterMathBindings);
    SetInternalCallRegistrar(kTextAssetBindings, &RegisterTextAssetBindings);
    // The slot names only roughly describe their contents: the web calls sit in this one, while
    // the random number and player preference calls are registered with the base classes.
    SetInternalCallRegistrar(kUtilsBindings, &RegisterWebBindings);
    SetInternalCallRegistrar(kAnimationsBindings, &RegisterAnimationBindings);
}
