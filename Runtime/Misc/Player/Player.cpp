/*
 * Takes the player from process start to exit. Start-up finds the data folder, starts Mono, brings
 * up the engine without graphics and then with them, sets the screen and loads the first level; a
 * step that fails goes through FailStartup, which ends the process. The settings managers load
 * between the two engine stages, the global managers once the device exists. Shut-down first tells
 * the game objects, which may refuse a quit that is not forced, and then takes the services down.
 * The persistent manager is owned here and released last on both ways out.
 */
#include "Runtime/Misc/Player/Player.h"

#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GUI/GUIEventDispatcher.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GameCode/GameObjectLookups.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Levels/LevelLoading.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Misc/Levels/PreloadLevelOperation.h"
#include "Runtime/Misc/Player/EngineInitialization.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/ResolutionDialog.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/PlayerLogTerminal.h"
#include "Runtime/Utilities/PlayerPrefs.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kMainData = "mainData";
constexpr const char* kFirstFocusVersion = "2.6.1f3";

std::unique_ptr<PathNamePersistentManager> g_PersistentManager;
// Called between the engine's clean-up and Mono's, while the script runtime still exists; null
// when nothing was set.
void (*s_ScriptBindingsShutdown)() = nullptr;

std::string GetExecutableName()
{
    std::error_code error;
    // The error code keeps a failed read from throwing; the name is then empty and the second data
    // folder candidate ends in "_Data" alone.
    return std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
}

// Serves a full quit and a failed start alike, so it can run when just a part of the engine has
// been made.
void PlayerCleanupEngine()
{
    TextMeshGenerator2::ClearAll();
    // The objects are destroyed while audio, shaders and the graphics device still exist, since
    // those are taken down further below.
    DestroyAllObjects();
    CleanupAudioManager();
    FreeMessageIdentifierRegistrationList();
    Object::CallClassCleanupCallbacks();
    CleanupShaders();
    // A later engine start in the process begins with the built-in
    // keywords only.
    ReleaseShaderKeywordRegistry();
    CleanupRenderBufferManager();
    DestroyGUIEventDispatcher();
    // Also removes the job scheduler and deletes the device.
    CleanupEngineGraphics();
}

// What start-up reported, in order, for the terminal when it fails with the
// log in a file: the cause, not only the step that failed.
class StartupCauses
{
public:
    static void Record(const std::string& text, int, const char*, int, int mode, int, int)
    {
        const ConsolePrinter printer = ConsolePrinterForMode(mode);
        // Keeps errors and asserts, and of each just the first line: "Bad file\nat Load" is stored
        // as "Bad file" with a line break.
        if (printer == kConsolePrinterError || printer == kConsolePrinterAssert)
            Add(text.substr(0, text.find('\n')) + "\n");
    }
    static void Add(const std::string& text)
    {
        // The lock allows for messages that are logged on other threads.
        std::lock_guard<std::mutex> lock(s_Mutex);
        s_Texts.push_back(text);
    }
    static void PrintToTerminal()
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        for (const std::string& text : s_Texts)
            ::PrintToTerminal(text.c_str());
        s_Texts.clear();
    }

private:
    static inline std::mutex s_Mutex;
    static inline std::vector<std::string> s_Texts;
};

void PrintStartupStep(const std::string& text)
{
    ConsolePrintf("%s", text.c_str());
    // Added directly, because the listener keeps errors and asserts alone and would pass over a
    // plain step message.
    StartupCauses::Add(text);
}

// What start-up made is taken down before the process ends.
[[noreturn]] void FailStartup(const std::string& text)
{
    // The listener goes first, so that messages from the tear-down below do not join the causes of
    // the failure.
    SetLogListenerCallback(nullptr);
    StartupCauses::PrintToTerminal();
    ConsolePrintAlsoToTerminal(text.c_str());
    PlayerCleanupEngine();
    CleanupMono();
    g_PersistentManager.reset();
    std::exit(1);
}

void ApplyQualityLevel()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->OnAfterLoad(0);
}

void ApplyQualityAfterLevelLoad()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}

std::array<std::string, 2> DataFolderCandidates()
{
    const std::string& bundle = GetBundlePath();
    // For a bundle path "/opt/Game" and an executable "game", the candidates are "/opt/Game/Data"
    // and then "/opt/Game/game_Data".
    return {JoinPathNames(bundle, "Data"), JoinPathNames(bundle, GetExecutableName() + "_Data")};
}
} // namespace

const std::string& FindDataFolder()
{
    // The search runs once per process and its result is kept, even an empty one; a folder that
    // appears later is not found.
    static const std::string s_DataFolder = []
    {
        for (const std::string& candidate : DataFolderCandidates())
        {
            if (FileExistsAtPath(JoinPathNames(candidate, kMainData)))
                return candidate;
        }
        return std::string();
    }();
    return s_DataFolder;
}

void SetScriptBindingsShutdown(void (*shutdown)())
{
    s_ScriptBindingsShutdown = shutdown;
}

void PlayerStartup(bool batchMode, int argumentCount, const char* const* arguments)
{
    // Records from the first step until the screen is set up; after that no step of the start
    // leads to FailStartup.
    SetLogListenerCallback(&StartupCauses::Record);
    // A failure here is logged and the start goes on.
    if (chdir(GetBundleParentDirectory().c_str()) != 0)
        ConsolePrintf("Could not change the working folder to %s\n", GetBundleParentDirectory().c_str());
    const std::string& dataFolder = FindDataFolder();
    if (dataFolder.empty())
    {
        const std::array<std::string, 2> tried = DataFolderCandidates();
        FailStartup("Failed to locate data folder\nNo mainData in " + tried[0] + " nor in " + tried[1] +
                    "\n");
    }

    InitializeMonoFromMain({JoinPathNames(dataFolder, "Managed")}, kMonoSystemConfigFolder, argumentCount,
                           arguments);
    // The data folder holds what the bundle's contents folder would.
    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
        FailStartup("Failed to initialize engine\n");
    // Placed between the stages: the settings managers are loaded by now, and the screen has not
    // been switched yet.
    if (!batchMode)
        ShowResolutionDialog();
    if (!PlayerInitEngineGraphics(batchMode))
        FailStartup("Failed to initialize engine graphics\n");
    // Without the engine's own assembly no script can run, and every frame
    // would report the engine's calls into it.
    const MonoManager* scripts = GetMonoManagerPtr();
    if (scripts == nullptr || scripts->GetEngineImage() == nullptr)
        FailStartup("Failed to load the engine's script assembly MivraEngine.dll\n");
    if (batchMode)
    {
        // PlayerRestoreResolution applies the quality level itself, so the batch branch has to do
        // it here.
        ApplyQualityLevel();
        GetScreenManager().SetupBatchModeScreen();
    }
    else if (!PlayerRestoreResolution())
        FailStartup("Mivra could switch resolutions\n");
    GetScreenManager().SetCursorLockAllowed(true);
    SetLogListenerCallback(nullptr);
    PlayerLoadFirstLevel();
    // Sent after the first level has loaded, so that its objects receive the messages.
    PlayerSendPauseAndFocusMessages();
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& contentsFolder)
{
    RecordMainThread();
    if (!FileExistsAtPath(JoinPathNames(dataFolder, kMainData)))
    {
        PrintStartupStep("No mainData file was found, quitting player!\n");
        return false;
    }
    // Must exist before the managers are read from mainData, a relative name that depends on the
    // base directory set next.
    g_PersistentManager = std::make_unique<PathNamePersistentManager>(2);
    SetBaseDirectory(dataFolder);
    g_PersistentManager->SetPathRemap(kBuiltinResourcesPath,
                                      JoinPathNames(contentsFolder, "Resources/mivra default resources"));
    if (!InitializeEngine())
    {
        PrintStartupStep("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // The loader answers with the error's text; an empty text means success.
    const std::string error = PlayerLoadSettingsManagers(kMainData);
    if (!error.empty())
    {
        PrintStartupStep("PlayerInitEngineNoGraphics settings: " + error + "\n");
        return false;
    }
    return true;
}

bool PlayerRestoreResolution()
{
    ApplyQualityLevel();
    // With nothing saved, the player starts fullscreen at 640 by 480.
    const bool fullscreen = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 1) != 0;
    const int height = PlayerPrefs::GetInt("Screenmanager Resolution Height", 480);
    const int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", 640);
    ScreenManager& screen = GetScreenManager();
    bool switched = screen.SetResolution(width, height, fullscreen, 0);
    // A saved window size that no window can have would end every start
    // until the preferences were edited: the game's default size serves.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The second attempt is for a window of a size that is not allowed; any other failure goes
    // back to the caller, which ends the start.
    if (!switched && !fullscreen && !ScreenManager::IsWindowSizeAllowed(width, height) && settings != nullptr)
        switched = screen.SetResolution(settings->GetDefaultScreenWidth(), settings->GetDefaultScreenHeight(),
                                        false, 0);
    screen.SetShowCursor(true);
    return switched;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        PrintStartupStep("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const std::string error = PlayerLoadGlobalManagers(kMainData);
    if (!error.empty())
    {
        PrintStartupStep("PlayerInitEngineGraphics: " + error + "\n");
        return false;
    }
    // The delayed calls read game time from here on.
    SetTimeManagerInterface(GetTimeManagerPtr());
    return true;
}

void PlayerLoadFirstLevel()
{
    // Set before the load below, so that the first level gets the quality settings applied too.
    SetApplyQualityAfterLoad(&ApplyQualityAfterLevelLoad);
    // The first scene's Awake already reads its level's index and name.
    ClearKeptAcrossLoads();
    SetLoadedLevel(0);
    FillManagerTable({});
    // The reference is given back at once, because the wait that follows is on the whole queue and
    // not on this operation.
    PreloadLevelOperation::LoadLevel(kMainData, "sharedassets0.assets", 0, kLoadFirstLevel, true)->Release();
    GetPreloadManager().WaitForAllOperations();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime();
}

void PlayerSendPauseAndFocusMessages()
{
    SendMessageToAllGameObjects(kApplicationPause, MessageData(GetPlayerPause() == kPlayerPaused));
    SendFocusMessage(GetScreenManager().GetHasFocus());
}

void SendFocusMessage(bool focused)
{
    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (buildSettings == nullptr)
        return;
    // Worked out once, on the first call that finds build settings; an earlier call returns above
    // and fixes nothing. The comparison is strict, so a game built with 2.6.1f3 itself gets no
    // focus messages.
    static const bool s_SendsFocus =
        buildSettings->GetNumericVersion() > GetNumericVersion(kFirstFocusVersion);
    if (s_SendsFocus)
        SendMessageToAllGameObjects(kApplicationFocus, MessageData(focused));
}

bool QuitPlayerApplication()
{
    // Asks for a full clean-up without force. A refusal returns false and the game goes on;
    // otherwise this function ends the process and does not return.
    if (!PlayerShutdown(true, false))
        return false;
    GetScreenManager().ReleaseWindow();
    std::exit(0);
}

bool PlayerShutdown(bool fullCleanup, bool forced)
{
    // The frame handler does nothing while the quit runs.
    SetPlayerStateDirectly(kPlayerPaused);
    if (!PlayerPrepareQuit(forced))
    {
        // The quit was refused, so the frame handler is set going again.
        SetPlayerStateDirectly(kPlayerRunning);
        return false;
    }
    // Download threads use statics that end with the process.
    WWW::ShutDownDownloads();
    // The manager was stopped at the end of PlayerPrepareQuit and is deleted here, before the
    // objects and the persistent manager go.
    DeletePreloadManager();
    // What the game stored in its preferences outlives the process.
    PlayerPrefs::Sync();
    // Without the full clean-up, the objects, the graphics and Mono are left to the end of the
    // process, while input and the persistent manager are still released.
    if (fullCleanup)
    {
        PlayerCleanupEngine();
        if (s_ScriptBindingsShutdown != nullptr)
            s_ScriptBindingsShutdown();
        CleanupMono();
    }
    PlatformInputShutdown();
    g_PersistentManager.reset();
    return true;
}

bool PlayerPrepareQuit(bool forced)
{
    // Without player settings the quit is granted at once and no message is sent.
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    InputManager* input = GetInputManager();
    if (input != nullptr)
        input->SetQuitRequested(true);
    SendMessageToAllGameObjects(kApplicationQuit);
    // Force overrides a refusal, and without an input manager there is no flag to clear, so the
    // quit goes ahead.
    if (!forced && input != nullptr && !input->IsQuitRequested())
        return false;
    BaseVideoTexture::StopVideoTextures();
    for (const int slot : {kNetworkManagerSlot, kMasterServerInterfaceSlot})
    {
        // Either slot may be empty, and is then skipped.
        if (GameManager* network = GetManagerByIndex(slot))
            network->NetworkReset();
    }
    // The cursor is given back shown and free.
    GetScreenManager().SetShowCursor(true);
    GetScreenManager().ReleaseCursor();
    StopPreloadManager();
    return true;
}
