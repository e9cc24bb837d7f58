/*
 * Gives scripts their view of the clock, the player's settings, the log and the machine. The
 * functions are thin adapters: they convert between managed and native values and ask the engine's
 * managers, which keep the state. Features this player lacks are bound to small shared stubs, so
 * changing a stub changes each property bound to it. Log text flows both ways: InternalLog sends
 * script messages into the engine's log, and ForwardLogMessageToScripts carries log entries back
 * once SetLogCallbackDefined has installed it. The two functions at the end bind script names to
 * the adapters and must run before a script makes these calls.
 */
#include "Runtime/Export/Generated/Application/ApplicationBindings.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Levels/LevelState.h"
#include "Runtime/Misc/Player/CaptureScreenshot.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/OpenURL.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/ProcessorCount.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/Utilities/Word.h"

#include <csignal>
#include <cstdlib>
#include <mono/metadata/threads.h>

namespace
{
// Quit and CancelQuit write the same flag on the input manager, so the last call before the flag
// is read decides. Without an input manager the request is dropped silently.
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
    // The name is converted here, so what is queued does not depend on the managed string, which
    // the collector may free.
    QueueScreenshot(ManagedStringToString(filename));
}

// Script log entries: the 0x4000 bit marks them as coming from scripts.
constexpr int kScriptLogMode = 0x4400;
// The script mark with another low bit: 0x4000 | 0x200, against 0x400 for plain entries and 0x100
// for errors.
constexpr int kScriptWarningMode = 0x4200;
constexpr int kScriptErrorMode = 0x4100;
// Lacks the 0x4000 bit, so an entry with this mode is not marked as a script's, even though a
// script call raises it.
constexpr int kFatalErrorMode = 0x8011;
// The platform number of a desktop standalone player.
constexpr int kStandalonePlatform = 1;

// Time

float GetTime()
{
    // Scripts get a float whatever the manager keeps, and a float grows coarser with its size:
    // from 131072 seconds, about 36 hours, neighbouring values lie 1/64 second apart. Scripts that
    // need a frame's length should read GetDeltaTime rather than subtract two readings.
    return static_cast<float>(GetTimeManager().GetCurTime());
}

float GetTimeSinceLevelLoad()
{
    return static_cast<float>(GetTimeManager().GetTimeSinceLevelLoad());
}

float GetDeltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

float GetFixedTime()
{
    return static_cast<float>(GetTimeManager().GetFixedTime());
}

float GetFixedDeltaTime()
{
    return GetTimeManager().GetFixedDeltaTime();
}

// The step goes on unchanged, as do the values of the other setters here: a limit on them belongs
// in the time manager, where native callers meet it too.
void SetFixedDeltaTime(float step)
{
    GetTimeManager().SetFixedDeltaTime(step);
}

float GetMaximumDeltaTime()
{
    return GetTimeManager().GetMaximumDeltaTime();
}

void SetMaximumDeltaTime(float maximum)
{
    GetTimeManager().SetMaximumDeltaTime(maximum);
}

float GetSmoothDeltaTime()
{
    return GetTimeManager().GetSmoothDeltaTime();
}

float GetTimeScale()
{
    return GetTimeManager().GetTimeScale();
}

void SetTimeScale(float scale)
{
    GetTimeManager().SetTimeScale(scale);
}

int GetFrameCount()
{
    return GetTimeManager().GetFrameCount();
}

int GetRenderedFrameCount()
{
    return GetTimeManager().GetRenderedFrameCount();
}

float GetRealtimeSinceStartup()
{
    return static_cast<float>(GetTimeManager().GetRealtime());
}

int GetCaptureFramerate()
{
    return GetTimeManager().GetCaptureFramerate();
}

void SetCaptureFramerate(int rate)
{
    GetTimeManager().SetCaptureFramerate(rate);
}

// Application

MonoBoolean CanStreamedLevelBeLoaded(int index)
{
    // With three levels, 0 to 2 can be loaded, while -1 and 3 cannot. The count is read anew on
    // each call.
    return index >= 0 && index < GetLevelCount();
}

// Gives just two answers, 1 inside the level list and 0 outside it, so there is no partial
// progress to show.
float GetStreamProgressForLevel(int index)
{
    return CanStreamedLevelBeLoaded(index) ? 1.0f : 0.0f;
}

// Levels are never streamed into this player: every level is there.
float GetStreamProgressForLevelByName(MonoString*)
{
    return 1.0f;
}

// Answers for the streamed byte count, which stays zero because nothing is streamed.
int GetZero()
{
    return 0;
}

// One stub for five properties: the editor, web player and web security questions and the
// profiler's supported and enabled states. A property that gains a real answer needs its own
// function, or the other four change with it.
MonoBoolean GetFalse()
{
    return false;
}

MonoString* GetEmptyString()
{
    return StringToManagedString(std::string());
}

MonoBoolean IsPlaying()
{
    return IsWorldPlaying();
}

int GetPlatform()
{
    return kStandalonePlatform;
}

MonoBoolean GetRunInBackground()
{
    return GetPlayerRunInBackground();
}

void SetRunInBackground(MonoBoolean run)
{
    // MonoBoolean is a byte, so the comparison turns any non-zero value into a plain true.
    SetPlayerRunInBackground(run != 0);
}

MonoString* GetDataPath()
{
    return StringToManagedString(FindDataFolder());
}

MonoString* GetSrcValue()
{
    // The settings can be absent, and a script then gets an empty text instead of a crash.
    // GetAbsoluteURL follows the same rule.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return StringToManagedString(settings != nullptr ? settings->GetSrcValue() : std::string());
}

MonoString* GetAbsoluteURL()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return StringToManagedString(settings != nullptr ? settings->GetAbsoluteURL() : std::string());
}

MonoString* GetMivraVersion()
{
    // This text is fixed in the code, while GetBuildMivraVersion reads the build settings, so
    // changing one does not change the other.
    return CStringToManagedString("3.0.0f5");
}

int GetBuildMivraVersion()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // 0 means that there are no build settings to read, so callers should not take it for a
    // version.
    return settings != nullptr ? settings->GetNumericVersion() : 0;
}

int GetNumericMivraVersion(MonoString* version)
{
    return GetNumericVersion(ManagedStringToString(version));
}

// A hook to test crash handling.
void CommitSuicide(int mode)
{
    // Mode 0 raises a signal, mode 1 files a fatal report and mode 2 aborts. Any other mode falls
    // through the three tests and returns to the script.
    if (mode == 0)
    {
        // Printed first, because nothing after the signal is sure to run.
        ConsolePrintf("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        // Raising the signal is well defined, whereas a real null dereference is undefined
        // behaviour that a compiler may remove.
        std::raise(SIGSEGV);
        // Reached only when the signal is ignored or its handler returns; it keeps mode 0 from
        // returning to the script.
        std::abort();
    }
    if (mode == 1)
        MIVRA_REPORT("Intentionally caused fatal error", kFatalErrorMode, 0);
    if (mode == 2)
        std::abort();
}

int GetTargetFrameRateBinding()
{
    return GetTargetFrameRateSetting();
}

void SetTargetFrameRateBinding(int rate)
{
    SetTargetFrameRate(rate);
}

// The suffix matters: a function named GetSystemLanguage in this namespace would hide the
// engine's, and the call below would recurse into itself. GetProcessorCountBinding has it for the
// same reason.
int GetSystemLanguageBinding()
{
    return GetSystemLanguage();
}

// Hands each log entry to the scripts' log callback. A thread that the
// script runtime does not know yet (an engine worker's) joins it for the call.
void ForwardLogMessageToScripts(const std::string& message, const std::string& stackTrace, int logType)
{
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager or a callback method the entry is dropped for scripts; nothing is kept to
    // be delivered later.
    if (manager == nullptr)
        return;
    MonoMethod* callback = manager->GetCommonMethod(kCommonCallLogCallback);
    if (callback == nullptr)
        return;
    // Remembers whether this call did the attaching, so that a thread the runtime knew before
    // stays attached afterwards.
    MonoThread* attached = nullptr;
    // mono_domain_get gives null on a thread that was never attached, which is how an engine
    // worker is told from a script's own thread.
    if (!IsMainThread() && mono_domain_get() == nullptr)
        attached = mono_thread_attach(mono_get_root_domain());
    // Built only after the attach, since allocating managed strings needs a thread known to the
    // runtime. Mono takes reference arguments as the object itself and value types by address,
    // hence &logType.
    void* arguments[] = {StringToManagedString(message), StringToManagedString(stackTrace), &logType};
    InvokeManagedAndLogException(callback, arguments);
    if (attached != nullptr)
        mono_thread_detach(attached);
}

void SetLogCallbackDefined(MonoBoolean defined, MonoBoolean threaded)
{
    // A null handler takes the callback out again. Forwarding works on the main thread and on
    // others, so either value of the threaded flag can be used with it.
    SetLogEntryHandler(defined ? &ForwardLogMessageToScripts : nullptr, threaded != 0);
}

// The URL may come from anywhere a script read it: only web pages and mail
// are handed to the desktop, never files or custom handlers.
void OpenURLBinding(MonoString* managedURL)
{
    const std::string url = ManagedStringToString(managedURL);
    // Schemes ignore case, so the test runs on a lowered copy and an upper-case HTTPS passes. The
    // original text is what gets opened, because the path after the host may depend on case.
    const std::string lower = LowerCaseCopy(url);
    for (const char* scheme : {"http://", "https://", "mailto:"})
    {
        // The scheme must stand at the very start: a leading space, or a scheme further along in
        // the text, does not match.
        if (lower.starts_with(scheme))
        {
            OpenURL(url);
            return;
        }
    }
    // An empty URL ends here too, since it starts with none of the schemes.
    ErrorString("Application.OpenURL only opens http, https and mailto URLs.");
}

void ExternalCall(MonoString* script)
{
    // The script text is only written to the log; nothing runs it.
    LogString("External Call: " + ManagedStringToString(script));
}

// Debug and Profiler

void InternalLog(int level, MonoString* message, MonoObject* context)
{
    // Level 0 gives 0x4400 and level 1 gives 0x4200. Any other value, such as 2 or -1, counts as
    // an error and gives 0x4100.
    const int mode = level == 0 ? kScriptLogMode : level == 1 ? kScriptWarningMode : kScriptErrorMode;
    // An instance ID of 0 marks an entry without a context object.
    const int instanceID = context != nullptr ? GetScriptingInstanceIDUnchecked(context) : 0;
    MIVRA_REPORT(ManagedStringToString(message), mode, instanceID);
}

// Shared by Break, DebugBreak and EndSample, which take no arguments.
void DoNothing() {}

// Nothing is read through the pointers, so they stay untyped. Their number and order must still
// match the managed declaration, because the runtime calls this through a bare function pointer.
void DrawLine(void*, void*, void*, float) {}

MonoBoolean IsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->IsDebugBuild();
}

MonoObject* GetNullObject()
{
    return nullptr;
}

// Only the profiler's setters report. Its getters answer false or null quietly, so a script that
// asks get_supported first can avoid the error.
void ReportProfilerNotSupported()
{
    ErrorString("Profiler is not supported in this build");
}

void SetProfilerLogFile(MonoString*)
{
    ReportProfilerNotSupported();
}

// The value is not looked at, so switching the profiler off reports the error as well.
void SetProfilerEnabled(MonoBoolean)
{
    ReportProfilerNotSupported();
}

// Ignored without a report, because samples may be taken many times a frame and would flood the
// log.
void BeginSample(MonoString*) {}

void ReproductionCaptureScreenshot()
{
    // Raises an exception in the calling script, unlike the profiler setters, which log an error
    // and return.
    RaiseMivraException("This method only works with internal development builds.");
}

// SystemInfo

MonoString* GetOperatingSystem()
{
    return StringToManagedString(GetOSVersionString());
}

MonoString* GetProcessorType()
{
    return StringToManagedString(GetProcessorBrandString());
}

int GetProcessorCountBinding()
{
    return GetProcessorCount();
}

int GetSystemMemorySize()
{
    return GetPhysicalMemoryMB();
}

int GetGraphicsMemorySize()
{
    // This and the graphics answers below are plain reads of the global caps record, so they are
    // only as current as that record.
    return static_cast<int>(gGraphicsCaps.videoMemoryMB);
}

MonoString* GetGraphicsDeviceName()
{
    return StringToManagedString(gGraphicsCaps.rendererString);
}

MonoString* GetGraphicsDeviceVendor()
{
    return StringToManagedString(gGraphicsCaps.vendorString);
}

MonoString* GetGraphicsDeviceVersion()
{
    return StringToManagedString(gGraphicsCaps.fixedVersionString);
}

int GetGraphicsDeviceID()
{
    return gGraphicsCaps.rendererID;
}

int GetGraphicsDeviceVendorID()
{
    return gGraphicsCaps.vendorID;
}

int GetGraphicsShaderLevel()
{
    return gGraphicsCaps.shaderCaps;
}

// This player knows no device's fill rate.
int GetGraphicsPixelFillrate()
{
    return -1;
}

MonoBoolean SupportsRenderTextures()
{
    return gGraphicsCaps.hasRenderToTexture;
}

MonoBoolean SupportsRenderTextureFormat(int format)
{
    // The format comes straight from a script, so both bounds are tested before it indexes the
    // table: -1 and kRenderTextureFormatCount are refused without a read.
    return SupportsRenderTextures() && format >= 0 && format < kRenderTextureFormatCount &&
           gGraphicsCaps.supportsRenderTextureFormat[format];
}

MonoBoolean SupportsShadows()
{
    // Asking through SupportsRenderTextureFormat makes render textures themselves a condition too,
    // besides fragment programs and the depth format.
    return gGraphicsCaps.hasFragmentPrograms && SupportsRenderTextureFormat(kRTFormatDepth);
}

MonoBoolean SupportsImageEffects()
{
    // npotTextures is a level, not a flag: any positive value is enough. A 1280 by 720 image, for
    // example, has no side that is a power of two.
    return SupportsRenderTextures() && gGraphicsCaps.npotTextures > 0;
}

MonoBoolean SupportsVertexPrograms()
{
    return gGraphicsCaps.hasVertexPrograms;
}

// Straight to the log: no line end is added and no report is made.
void WriteStringToMivraLog(MonoString* text)
{
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    ConsolePrintf("%s", ManagedStringToString(text).c_str());
}

// Each name must match the managed namespace, class and method exactly. The compiler checks the
// function but not the text, so a misspelt name shows only when a script makes the call.
void RegisterTimeBindings()
{
    RegisterInternalCall<&GetTime>("MivraEngine.Time::get_time");
    RegisterInternalCall<&GetTimeSinceLevelLoad>("MivraEngine.Time::get_timeSinceLevelLoad");
    RegisterInternalCall<&GetDeltaTime>("MivraEngine.Time::get_deltaTime");
    RegisterInternalCall<&GetFixedTime>("MivraEngine.Time::get_fixedTime");
    RegisterInternalCall<&GetFixedDeltaTime>("MivraEngine.Time::get_fixedDeltaTime");
    RegisterInternalCall<&SetFixedDeltaTime>("MivraEngine.Time::set_fixedDeltaTime");
    RegisterInternalCall<&GetMaximumDeltaTime>("MivraEngine.Time::get_maximumDeltaTime");
    RegisterInternalCall<&SetMaximumDeltaTime>("MivraEngine.Time::set_maximumDeltaTime");
    RegisterInternalCall<&GetSmoothDeltaTime>("MivraEngine.Time::get_smoothDeltaTime");
    RegisterInternalCall<&GetTimeScale>("MivraEngine.Time::get_timeScale");
    RegisterInternalCall<&SetTimeScale>("MivraEngine.Time::set_timeScale");
    RegisterInternalCall<&GetFrameCount>("MivraEngine.Time::get_frameCount");
    RegisterInternalCall<&GetRenderedFrameCount>("MivraEngine.Time::get_renderedFrameCount");
    RegisterInternalCall<&GetRealtimeSinceStartup>("MivraEngine.Time::get_realtimeSinceStartup");
    RegisterInternalCall<&GetCaptureFramerate>("MivraEngine.Time::get_captureFramerate");
    RegisterInternalCall<&SetCaptureFramerate>("MivraEngine.Time::set_captureFramerate");
}

void RegisterApplicationBindings()
{
    // Only the lookup by index is bound here; CanStreamedLevelBeLoadedByName belongs to
    // RegisterLevelBindings.
    RegisterInternalCall<&CanStreamedLevelBeLoaded>("MivraEngine.Application::CanStreamedLevelBeLoaded");
    RegisterInternalCall<&GetStreamProgressForLevel>("MivraEngine.Application::GetStreamProgressForLevel");
    RegisterInternalCall<&GetStreamProgressForLevelByName>(
        "MivraEngine.Application::GetStreamProgressForLevelByName");
    RegisterInternalCall<&GetZero>("MivraEngine.Application::get_streamedBytes");
    RegisterInternalCall<&IsPlaying>("MivraEngine.Application::get_isPlaying");
    RegisterInternalCall<&GetFalse>("MivraEngine.Application::get_isEditor");
    RegisterInternalCall<&GetFalse>("MivraEngine.Application::get_isWebPlayer");
    RegisterInternalCall<&GetPlatform>("MivraEngine.Application::get_platform");
    RegisterInternalCall<&GetRunInBackground>("MivraEngine.Application::get_runInBackground");
    RegisterInternalCall<&SetRunInBackground>("MivraEngine.Application::set_runInBackground");
    RegisterInternalCall<&GetDataPath>("MivraEngine.Application::get_dataPath");
    RegisterInternalCall<&GetSrcValue>("MivraEngine.Application::get_srcValue");
    RegisterInternalCall<&GetAbsoluteURL>("MivraEngine.Application::get_absoluteURL");
    RegisterInternalCall<&GetMivraVersion>("MivraEngine.Application::get_mivraVersion");
    RegisterInternalCall<&GetBuildMivraVersion>("MivraEngine.Application::GetBuildMivraVersion");
    RegisterInternalCall<&GetNumericMivraVersion>("MivraEngine.Application::GetNumericMivraVersion");
    RegisterInternalCall<&GetFalse>("MivraEngine.Application::get_webSecurityEnabled");
    RegisterInternalCall<&GetEmptyString>("MivraEngine.Application::get_webSecurityHostUrl");
    RegisterInternalCall<&CommitSuicide>("MivraEngine.Application::CommitSuicide");
    RegisterInternalCall<&GetTargetFrameRateBinding>("MivraEngine.Application::get_targetFrameRate");
    RegisterInternalCall<&SetTargetFrameRateBinding>("MivraEngine.Application::set_targetFrameRate");
    RegisterInternalCall<&GetSystemLanguageBinding>("MivraEngine.Application::get_systemLanguage");
    RegisterInternalCall<&SetLogCallbackDefined>("MivraEngine.Application::SetLogCallbackDefined");
    RegisterInternalCall<&OpenURLBinding>("MivraEngine.Application::OpenURL");
    RegisterInternalCall<&ExternalCall>("MivraEngine.Application::Internal_ExternalCall");
}

void RegisterDebugBindings()
{
    RegisterInternalCall<&InternalLog>("MivraEngine.Debug::Internal_Log");
    RegisterInternalCall<&DrawLine>("MivraEngine.Debug::INTERNAL_CALL_DrawLine");
    RegisterInternalCall<&DoNothing>("MivraEngine.Debug::Break");
    RegisterInternalCall<&DoNothing>("MivraEngine.Debug::DebugBreak");
    RegisterInternalCall<&IsDebugBuild>("MivraEngine.Debug::get_isDebugBuild");
    RegisterInternalCall<&GetFalse>("MivraEngine.Profiler::get_supported");
    RegisterInternalCall<&GetNullObject>("MivraEngine.Profiler::get_logFile");
    RegisterInternalCall<&SetProfilerLogFile>("MivraEngine.Profiler::set_logFile");
    RegisterInternalCall<&GetFalse>("MivraEngine.Profiler::get_enabled");
    RegisterInternalCall<&SetProfilerEnabled>("MivraEngine.Profiler::set_enabled");
    RegisterInternalCall<&BeginSample>("MivraEngine.Profiler::BeginSample");
    RegisterInternalCall<&DoNothing>("MivraEngine.Profiler::EndSample");
    RegisterInternalCall<&ReproductionCaptureScreenshot>(
        "MivraEngineInternal.Reproduction::CaptureScreenshot");
    RegisterInternalCall<&WriteStringToMivraLog>("MivraEngine.MivraLogWriter::WriteStringToMivraLog");
}

void RegisterSystemInfoBindings()
{
    RegisterInternalCall<&GetOperatingSystem>("MivraEngine.SystemInfo::get_operatingSystem");
    RegisterInternalCall<&GetProcessorType>("MivraEngine.SystemInfo::get_processorType");
    RegisterInternalCall<&GetProcessorCountBinding>("MivraEngine.SystemInfo::get_processorCount");
    RegisterInternalCall<&GetSystemMemorySize>("MivraEngine.SystemInfo::get_systemMemorySize");
    RegisterInternalCall<&GetGraphicsMemorySize>("MivraEngine.SystemInfo::get_graphicsMemorySize");
    RegisterInternalCall<&GetGraphicsDeviceName>("MivraEngine.SystemInfo::get_graphicsDeviceName");
    RegisterInternalCall<&GetGraphicsDeviceVendor>("MivraEngine.SystemInfo::get_graphicsDeviceVendor");
    RegisterInternalCall<&GetGraphicsDeviceVersion>("MivraEngine.SystemInfo::get_graphicsDeviceVersion");
    RegisterInternalCall<&GetGraphicsDeviceID>("MivraEngine.SystemInfo::get_graphicsDeviceID");
    RegisterInternalCall<&GetGraphicsDeviceVendorID>("MivraEngine.SystemInfo::get_graphicsDeviceVendorID");
    RegisterInternalCall<&GetGraphicsShaderLevel>("MivraEngine.SystemInfo::get_graphicsShaderLevel");
    RegisterInternalCall<&GetGraphicsPixelFillrate>("MivraEngine.SystemInfo::get_graphicsPixelFillrate");
    RegisterInternalCall<&SupportsShadows>("MivraEngine.SystemInfo::get_supportsShadows");
    RegisterInternalCall<&SupportsRenderTextures>("MivraEngine.SystemInfo::get_supportsRenderTextures");
    RegisterInternalCall<&SupportsImageEffects>("MivraEngine.SystemInfo::get_supportsImageEffects");
    RegisterInternalCall<&SupportsVertexPrograms>("MivraEngine.SystemInfo::get_supportsVertexPrograms");
    RegisterInternalCall<&SupportsRenderTextureFormat>("MivraEngine.SystemInfo::SupportsRenderTextureFormat");
}
} // namespace

// The groups bind different names, so their order does not matter.
void RegisterApplicationServiceBindings()
{
    RegisterTimeBindings();
    RegisterApplicationBindings();
    RegisterDebugBindings();
    RegisterSystemInfoBindings();
}

// Not included in RegisterApplicationServiceBindings, so start-up has to call both for the whole
// Application class to work.
void RegisterApplicationQuitBindings()
{
    RegisterInternalCall<&Quit>("MivraEngine.Application::Quit");
    RegisterInternalCall<&CancelQuit>("MivraEngine.Application::CancelQuit");
    RegisterInternalCall<&CaptureScreenshot>("MivraEngine.Application::CaptureScreenshot");
}
