/*
 * Runs a whole frame in a fixed order: time and input, the fixed steps, GUI events and script
 * updates, late updates, rendering, presenting, then clean-up for the next frame. PlayerLoop looks
 * its managers up by slot or pointer and skips the ones that are absent, so a partly started
 * engine can still run a frame. The remaining functions keep the pause state, the target frame
 * rate and the run-in-background setting, and pass a pause on to time, audio, cursor or input, and
 * game objects.
 */
#include "Runtime/Misc/Player/PlayerLoop.h"

#include "PlatformDependent/CommonWebPlugin/MivraWebStream.h"
#include "Runtime/Allocator/TemporaryBlockList.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GUI/GUIEventDispatcher.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectLookups.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/CaptureScreenshot.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Where the player's reports say they come from.
constexpr const char* kPlayerSourceFile = "Runtime/Misc/Player";

// True from the start of a frame to its end. An exit added to PlayerLoop after it is set must
// clear it, or every later frame is refused; the refused inner call leaves it alone because the
// outer frame still owns it.
bool g_InPlayerLoop = false;
int g_PlayerState = kPlayerRunning;
int g_TargetFrameRate = -1;
int g_GlobalFrameCount = 0;

// The pass is chosen by manager slot, so the fixed, normal, late and update-manager passes share
// this code; an empty slot is skipped.
void RunUpdatePass(int slot)
{
    if (auto* manager = GetManagerOfClass<BaseBehaviourManager>(slot))
        manager->Update();
}

// The manager picks the fixed-step or the per-frame animations itself.
void UpdateAnimations()
{
    if (AnimationManager* manager = GetAnimationManager())
        manager->Update();
}

void RunDelayedCalls(int mask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mask);
}

// Physics and networking hooks go to their managers only when the slots are
// filled.
void CallHook(int slot, void (GameManager::*hook)())
{
    if (GameManager* manager = GetManagerByIndex(slot))
        (manager->*hook)();
}

// For the cursor rule: the comparisons are false for a coordinate that is
// not a number, which counts as inside.
void UpdateMouseInsideView(const InputManager& input)
{
    ScreenManager& screen = GetScreenManager();
    const Vector2f& mouse = input.GetMousePosition();
    // The borders count as inside: with a width of 640, x = 640 is inside and x = 640.5 is
    // outside.
    const bool outside = mouse.x < 0.0f || mouse.x > float(screen.GetWidth()) || mouse.y < 0.0f ||
                         mouse.y > float(screen.GetHeight());
    screen.SetMouseInsideView(!outside);
    screen.SetShowCursor(screen.GetCursorVisible());
}

void SendMouseEvents()
{
    if (GetMonoManagerPtr() != nullptr)
        CallStaticScriptMethod("SendMouseEvents", "DoSendMouseEvents", nullptr);
}
} // namespace

bool PlayerLoop(bool batchMode, bool performRendering)
{
    if (g_InPlayerLoop)
    {
        ReportLogMessage("PlayerLoop called recursively!", 0, kPlayerSourceFile, 1165, kLogModeError, 0, 0);
        return true;
    }
    g_InPlayerLoop = true;

    GfxDevice* device = GetGfxDevicePtr();
    TimeManager* time = GetTimeManagerPtr();
    InputManager* input = GetInputManager();
    AudioManager* audio = GetAudioManagerPtr();
    if (!batchMode && input != nullptr)
        UpdateMouseInsideView(*input);
    if (device != nullptr)
        device->BeginFrame();
    // Read once, so that the whole frame follows one answer even if a script changes the state
    // halfway.
    const bool playing = IsWorldPlaying();
    if (time != nullptr)
        time->Update();
    MivraWebStream::UpdateAllWebStreams();
    GetPreloadManager().FrameUpdate();
    if (time != nullptr)
    {
        // Nodes are expired against the index as it stood before this frame's increase, so the two
        // calls must keep their order. The index is cut to 16 bits here.
        if (Mivra::Scene* scene = GetScene())
            scene->ExpireVisibleNodes(static_cast<std::int16_t>(time->GetCullingFrameIndex()));
        time->IncreaseCullingFrameIndex();
    }
    if (RenderBufferManager* renderBuffers = GetRenderBufferManagerPtr())
        renderBuffers->GarbageCollectTempBuffers();
    if (playing && input != nullptr)
        input->ProcessInput();
    RunDelayedCalls(kDelayedCallFrameStart);

    // A time scale within a millionth of zero counts as stopped: 0 takes this path, 0.01 does not.
    if (time != nullptr && std::fabs(time->GetTimeScale()) < 1e-6f)
        CallHook(kPhysicsManagerSlot, &GameManager::StepWithoutTime);
    // Fixed time is consumed also while the world does not play.
    for (int step = 0; time != nullptr && time->StepFixed(); ++step)
    {
        if (!playing)
            continue;
        // The first step opens the physics sequence. A playing frame with three fixed steps gets
        // one BeforeFixedSteps, three FixedStep calls and one AfterFixedSteps; a frame with none
        // gets AfterFixedSteps alone.
        if (step == 0)
            CallHook(kPhysicsManagerSlot, &GameManager::BeforeFixedSteps);
        if (audio != nullptr)
            audio->FixedUpdate();
        // Behaviours and animations go before the physics step, so that it works on what they just
        // changed; the delayed calls after it see its result.
        RunUpdatePass(kFixedBehaviourManagerSlot);
        UpdateAnimations();
        CallHook(kPhysicsManagerSlot, &GameManager::FixedStep);
        RunDelayedCalls(kDelayedCallFixedStep);
    }
    if (playing)
        CallHook(kPhysicsManagerSlot, &GameManager::AfterFixedSteps);

    // Remembered before GUI events and scripts can move the focus, for the comparison at the end
    // of the frame.
    const bool hadTextFocus = input != nullptr && input->GetTextFieldInput();
    GUIEventDispatcher* gui = GetGUIEventDispatcher();
    if (gui != nullptr)
        gui->DispatchQueuedEvents();
    SendMouseEvents();
    RunUpdatePass(kBehaviourManagerSlot);
    RunDelayedCalls(kDelayedCallFrame);
    if (playing)
    {
        UpdateAnimations();
        CallHook(kPhysicsManagerSlot, &GameManager::AfterUpdate);
        CallHook(kNetworkManagerSlot, &GameManager::NetworkUpdate);
        CallHook(kMasterServerInterfaceSlot, &GameManager::NetworkUpdate);
    }
    WindZone::UpdateAll(GetWindZoneList());
    RunUpdatePass(kLateBehaviourManagerSlot);
    // Calls that became due during LateUpdate run in this frame too.
    RunDelayedCalls(kDelayedCallFrame);
    if (audio != nullptr)
        audio->Update();
    ParticleEmitter::UpdateAll();

    // Decided once for the frame. The physics sync, skinning, video textures and drawing all
    // depend on it, so they are skipped together when the device cannot render.
    const bool renderingAllowed = performRendering && device != nullptr && device->CanRenderFrame();
    if (playing && renderingAllowed)
        CallHook(kPhysicsManagerSlot, &GameManager::SyncAtFrameEnd);
    UpdateQueuedRenderers();
    // Batch mode too: a script's render culls skinned meshes by the bounds
    // this step keeps up.
    if (renderingAllowed)
        SkinnedMeshRenderer::UpdateAllSkinning();
    RunUpdatePass(kUpdateManagerSlot);
    if (renderingAllowed)
        BaseVideoTexture::UpdateVideoTextures();
    // Offscreen cameras render first so that the visible ones can use their results, and the GUI
    // is drawn over both. The end-of-frame delayed calls run only within this branch.
    if (!batchMode && renderingAllowed)
    {
        if (RenderManager* render = GetRenderManagerPtr())
        {
            render->RenderOffscreenCameras();
            render->RenderCameras();
        }
        if (gui != nullptr)
            gui->SendRepaintEvent();
        RunDelayedCalls(kDelayedCallEndOfFrame);
    }
    // Also in frames that draw nothing, so that they cannot pile up.
    if (Mivra::Scene* current = GetScene())
        current->ClearIntermediateRenderers();
    TextMeshGenerator2::GarbageCollect();

    // Must stay ahead of PresentFrame, since the back buffer's content cannot be relied on after a
    // swap.
    CaptureScreenshotIfRequested();
    if (device != nullptr)
    {
        device->EndFrame();
        if (!batchMode)
            device->PresentFrame();
        device->GetFrameStats().ResetFrame();
    }
    // Screen changes asked for during the frame wait until it has been presented, so the size does
    // not change in the middle of drawing.
    GetScreenManager().ApplyRequests();
    if (input != nullptr)
        input->NextFrame();
    ++g_GlobalFrameCount;
    // Only gaining focus resets the input: no focus at the start and focus now does, focus at both
    // ends does not.
    if (input != nullptr && input->GetTextFieldInput() && !hadTextFocus)
        input->ResetInput();
    GetGlobalTemporaryBlockList().Reset();

    g_InPlayerLoop = false;
    return true;
}

int GetPlayerPause()
{
    return g_PlayerState;
}

void SetPlayerPause(int state)
{
    // Repeating the current state does nothing, so game objects are told once per change.
    if (state == g_PlayerState || GetBuildSettingsPtr() == nullptr)
        return;
    // Any value other than kPlayerPaused counts as running.
    const bool pause = state == kPlayerPaused;
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(pause);
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->SetPause(pause);
    if (pause)
        GetScreenManager().ReleaseCursor();
    else
        ResetPlatformInput();
    // Stored before the message goes out, so a handler that asks for the state gets the new one,
    // and one that sets the same state again returns at once instead of recursing.
    g_PlayerState = state;
    SendMessageToAllGameObjects(kApplicationPause, MessageData(pause));
}

void SetPlayerStateDirectly(int state)
{
    // Time and audio keep their own pause state here, and a later SetPlayerPause with this same
    // value returns early.
    g_PlayerState = state;
}

void SetTargetFrameRate(int rate)
{
    g_TargetFrameRate = rate;
}

int GetTargetFrameRateSetting()
{
    return g_TargetFrameRate;
}

int GetTargetFrameRate()
{
    // For example, -1 gives 1000, 60 gives 60, 5000 gives 1000, and 0 stays 0.
    return g_TargetFrameRate < 0 ? 1000 : std::min(g_TargetFrameRate, 1000);
}

bool GetPlayerRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetRunInBackground();
}

void SetPlayerRunInBackground(bool run)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->GetRunInBackground() == run)
        return;
    // Stored before resuming. Turning the setting on also ends a pause; turning it off does not
    // start one.
    settings->SetRunInBackground(run);
    if (run)
        SetPlayerPause(kPlayerRunning);
}

int GetGlobalFrameCount()
{
    return g_GlobalFrameCount;
}
