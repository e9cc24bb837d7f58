/*
 * Brings the engine up in two stages, largely by handing functions to libraries that cannot reach
 * the managers themselves. The first stage registers the classes and installs the hooks that need
 * no device; the second makes the device, installs what draws with it and ends with the built-in
 * resources. The hooks look their manager up when they are called and have an answer for a missing
 * one, so they can be installed before the managers are loaded. Clean-up removes the second
 * stage's services before it destroys the device.
 */
#include "Runtime/Misc/Player/EngineInitialization.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLoopRegistration.h"
#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Dynamics/DynamicsRegistration.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/FiltersRegistration.h"
#include "Runtime/Filters/Mesh/MeshRegistration.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GUI/GUIEventDispatcher.h"
#include "Runtime/GUI/GUIScriptHost.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Graphics/MovieAudio.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/opengl/GfxRenderSurfaceDevice.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Runtime/Input/InputRegistration.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Misc/Player/CameraRenderLoops.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Player/PrimitiveResources.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Misc/Player/ShaderDeviceStartUp.h"
#include "Runtime/Misc/PlayerManagerRegistration.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Preload/PreloadData.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShaderAssetsRegistration.h"
#include "Runtime/Terrain/TerrainRegistration.h"
#include "Runtime/Threads/JobScheduler.h"

#include <cmath>

namespace
{
// True between a completed second stage and its clean-up.
bool g_GraphicsInitialized = false;

// Handed to InitializeObjectModel as its callback. The modules attach their classes first and
// RegisterAllClasses then registers what was attached, so a new module's call belongs above that
// last line.
void RegisterPlayerClasses()
{
    AttachBaseClassesClasses();
    AttachGraphicsClasses();
    AttachMeshClasses();
    AttachCameraClasses();
    AttachGameCodeClasses();
    AttachInputClasses();
    AttachScriptHostClasses();
    AttachPlayerManagerClasses();
    AttachQualityAndRenderManagerClasses();
    AttachPreloadClasses();
    AttachAssetBundleClasses();
    AttachShaderAssetClasses();
    AttachRenderLoopClasses();
    AttachFilterClasses();
    AttachAnimationClasses();
    AttachAudioClasses();
    AttachNetworkClasses();
    AttachDynamicsClasses();
    AttachParticleClasses();
    AttachTerrainClasses();
    RegisterAllClasses();
}

CameraQuality GetCameraQuality()
{
    CameraQuality quality;
    // Without quality settings the default values of CameraQuality are returned.
    if (const QualitySettings* settings = GetQualitySettingsPtr())
    {
        quality.softParticles = settings->GetCurrent().softParticles;
        quality.antiAliasing = settings->GetCurrent().antiAliasing;
    }
    return quality;
}

// The render manager's window rectangle, mirrored within the screen; none
// before the first switch of the screen.
bool ScreenViewport(int viewport[4])
{
    const RenderManager* render = GetRenderManagerPtr();
    if (render == nullptr)
        return false;
    const Rectf& rect = render->GetWindowRect();
    // Written as a negated test so that a NaN side is refused as well.
    if (!(rect.width > 0.0f && rect.height > 0.0f))
        return false;
    viewport[0] = int(std::lround(rect.x));
    viewport[2] = int(std::lround(rect.width));
    viewport[3] = int(std::lround(rect.height));
    // Needs the height in viewport[3], so it is filled last. On a screen 600 high, a window at y
    // 50 with height 400 gets 600 - 50 - 400 = 150, its distance from the opposite edge.
    viewport[1] = GetScreenManager().GetHeight() - int(std::lround(rect.y)) - viewport[3];
    return true;
}
PhysicsTime GetPhysicsTime()
{
    PhysicsTime time;
    // Before the time manager is loaded, physics gets the default values of PhysicsTime.
    if (const TimeManager* manager = GetTimeManagerPtr())
    {
        time.frameTime = manager->GetCurTime();
        time.fixedTime = manager->GetFixedTime();
        time.fixedDeltaTime = manager->GetFixedDeltaTime();
    }
    return time;
}

// A movie's sound clip outlives level loads as the movie does.
int CreateKeptMovieAudioClip()
{
    // The clip is passed around as an instance ID; PPtr turns it into a reference for the call
    // that keeps the object.
    const int clip = CreateMovieAudioClip();
    DontDestroyOnLoadIfPlaying(PPtr<Object>(clip));
    return clip;
}
} // namespace

bool InitializeEngine()
{
    // The object model's start-up also runs the classes' initialise
    // callbacks and builds the message tables, which need no graphics.
    InitializeObjectModel(&RegisterPlayerClasses);
    // Before the quality settings load: loading applies their texture limits.
    static constexpr QualityTextureSettingsHooks kTextureHooks = {&Texture::SetAnisotropicFiltering,
                                                                  &Texture::SetMasterTextureLimit};
    // The hooks are passed by address, so the table is static and outlives this function.
    SetQualityTextureSettingsHooks(&kTextureHooks);
    // Changes three entries and leaves the others as they are; InstallCameraRenderLoops later adds
    // its own to the same table.
    CameraRenderingHooks cameraHooks = GetCameraRenderingHooks();
    cameraHooks.getQuality = &GetCameraQuality;
    cameraHooks.renderGUILayer = &RenderCameraGUILayer;
    cameraHooks.getPlayerRenderingPath = []
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        // Forward rendering is the answer while no player settings are loaded.
        return settings != nullptr ? settings->GetRenderingPath() : int(kRenderPathForward);
    };
    SetCameraRenderingHooks(cameraHooks);
    InitializeRenderBufferManager();
    SetScreenViewportProvider(&ScreenViewport);
    SetPhysicsTimeSource(&GetPhysicsTime);
    SetMovieAudioHooks({&FindMovieAudioClip, &CreateKeptMovieAudioClip});
    InstallGUIScriptHost();
    FontTextureListeners fontListeners;
    fontListeners.clearTextLayouts = &TextMeshGenerator2::ClearAll;
    fontListeners.rebuildTextMeshes = &RebuildAllTextMeshes;
    SetFontTextureListeners(fontListeners);
    CreateGUIEventDispatcher(GetGUIScriptCalls());
    PlatformInputInit();
    return true;
}

bool InitializeEngineGraphics(bool batchMode)
{
    if (g_GraphicsInitialized)
        return true;
    // Without a window the device draws into an offscreen master context.
    SetUseOffscreenMasterContext(batchMode);
    // The offscreen choice above must be made before this call creates the device. A failure
    // returns before any later service of this stage is installed.
    if (!InitializeGfxDevice())
        return false;
    InstallGfxTextureDevice();
    InstallGfxRenderSurfaceDevice();
    // This and the next two functions read the quality settings at the time of the call, so a
    // change of level needs no new installation. Without settings, soft vegetation is off.
    SetSoftVegetationFunction(
        []
        {
            const QualitySettings* quality = GetQualitySettingsPtr();
            return quality != nullptr && quality->GetSoftVegetation();
        });
    // Without quality settings no pixel lights are allowed.
    SetPixelLightCountFunction(
        []
        {
            const QualitySettings* quality = GetQualitySettingsPtr();
            return quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
        });
    SetShadowQualityFunction(
        []
        {
            const QualitySettings* quality = GetQualitySettingsPtr();
            if (quality == nullptr)
                return ShadowQuality();
            const auto& current = quality->GetCurrent();
            // The values are matched by position, so they must stay in the order of
            // ShadowQuality's fields.
            return ShadowQuality{current.shadows, current.shadowResolution, current.shadowCascades,
                                 current.shadowDistance};
        });
    MeshRenderer::SetDynamicBatchingFunction(
        []
        {
            const BuildSettings* settings = GetBuildSettingsPtr();
            // Missing build settings count as a yes here, unlike the soft vegetation switch above,
            // which falls back to off.
            return settings == nullptr || settings->GetEnableDynamicBatching();
        });
    SkinnedMeshRenderer::SetQualityBlendWeightsFunction(
        []
        {
            const QualitySettings* quality = GetQualitySettingsPtr();
            // The fallback is 1, not 0.
            return quality != nullptr ? quality->GetCurrent().blendWeights : 1;
        });
    InstallCameraRenderLoops();
    CreateJobScheduler();
    ShaderLang::InitializeGlobalPropertySheet();
    RenderSettings::InitializeClassGraphics();
    InstallShaderDevices();
    // Here rather than at the first shader: shaders read on the loading
    // thread would otherwise run the parser and the device there.
    Shader::CreateErrorShader();
    InitializeBuiltinResources();
    Shader::GetDefault();
    InstallPrimitiveResources();
    // Set last: a call that failed earlier leaves the flag false, so the stage can be tried again.
    g_GraphicsInitialized = true;
    return true;
}

void CleanupEngineGraphics()
{
    // The order matters: the scheduler stops first, and the texture, surface, render loop and
    // shader services are removed while the device still exists.
    DestroyJobScheduler();
    RemoveGfxRenderSurfaceDevice();
    RemoveGfxTextureDevice();
    SetSoftVegetationFunction(nullptr);
    RemoveCameraRenderLoops();
    RemoveShaderDevices();
    RemovePrimitiveResources();
    DestroyGfxDevice();
    // The contexts go after the device that draws into them.
    ShutDownGraphicsContexts();
    // Lets a later InitializeEngineGraphics run the whole stage again instead of returning at
    // once.
    g_GraphicsInitialized = false;
}
