#include "Runtime/Misc/Player/PlayerBindings.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/LevelBindings.h"
#include "Runtime/Misc/Player/ResourceBindings.h"
#include "Runtime/Mono/GUIStateBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/ScriptObjectBindings.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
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

void RegisterBaseClassBindings()
{
    RegisterScriptObjectBindings();
    RegisterMonoBehaviourBindings();
}

void RegisterApplicationBindings()
{
    RegisterInternalCall<&Quit>("MivraEngine.Application::Quit");
    RegisterInternalCall<&CancelQuit>("MivraEngine.Application::CancelQuit");
    RegisterLevelBindings();
    RegisterResourceBindings();
}
} // namespace

void InstallPlayerInternalCalls()
{
    SetInternalCallRegistrar(kBaseClassBindings, &RegisterBaseClassBindings);
    SetInternalCallRegistrar(kGUIUtilityBindings, &RegisterGUIStateBindings);
    SetInternalCallRegistrar(kTextAssetBindings, &RegisterTextAssetBindings);
    SetInternalCallRegistrar(kUtilsBindings, &RegisterApplicationBindings);
}
