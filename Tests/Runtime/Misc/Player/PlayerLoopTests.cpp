// The frame loop's order, checked with recording managers in the slots
// that the loop calls through.
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Tests/Runtime/Misc/Player/PlayerManagerClasses.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Named, since the classes' registration functions are not all used here.
namespace playerloop
{
using Trace = std::vector<std::string>;
// Shared by all the recording managers, in the order in which they were called. Frame clears it
// before each run and returns a copy.
Trace g_Trace;

void Record(const std::string& step)
{
    g_Trace.push_back(step);
}

// The user data is not an address but the call's mode, stored in the pointer, so mode 4 is
// recorded as "delayed 4".
void RecordDelayedCall(Object*, void* userData)
{
    Record("delayed " + std::to_string(reinterpret_cast<std::intptr_t>(userData)));
}

// Each pass queues a call for the delayed-call pass that should follow it.
void QueueDelayedCall(int mode)
{
    // With a time of 0 the call is due in the first delayed pass of its mode, so its place in the
    // trace shows where that pass ran. The mode goes in twice, to choose the pass and to name it.
    // The target is the manager itself, an object sure to be alive.
    GetDelayedCallManager()->AddDelayedCall(&RecordDelayedCall, PPtr<Object>(GetDelayedCallManager()), 0.0f,
                                            reinterpret_cast<void*>(static_cast<std::intptr_t>(mode)), 0.0f,
                                            nullptr, mode);
}

void NoClassCallback() {}

class RecordingTimeManager : public TimeManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingTimeManager, TimeManager, 190)
    RecordingTimeManager(BaseAllocator* allocator, ObjectCreationMode mode) : TimeManager(allocator, mode) {}

    // Replaces the clock's own update, so a frame moves no real time here; it only refills the
    // number of fixed steps.
    void Update() override
    {
        Record("time update");
        QueueDelayedCall(kDelayedCallFrameStart);
        m_StepsLeft = stepsPerFrame;
    }
    bool StepFixed() override
    {
        ++stepQueries;
        // Compares first and then counts down. With 2 steps the calls see 2, 1 and 0 and answer
        // true, true, false, so each frame asks once more than it steps. The next Update sets the
        // count again.
        return m_StepsLeft-- > 0;
    }

    int stepsPerFrame = 2;
    // Counts over all frames of a test; nothing resets it.
    int stepQueries = 0;

private:
    int m_StepsLeft = 0;
};

class RecordingInputManager : public InputManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingInputManager, InputManager, 191)
    RecordingInputManager(BaseAllocator* allocator, ObjectCreationMode mode) : InputManager(allocator, mode)
    {
    }

    void ProcessInput() override { Record("process input"); }
    void NextFrame() override { Record("next frame"); }
    void ResetInput() override { Record("reset input"); }
    // The loop learns of the focus only through this call, so a test can change it in mid-frame by
    // setting the flag.
    bool GetTextFieldInput() const override { return textFieldHasFocus; }

    bool textFieldHasFocus = false;
};

class RecordingRenderManager : public RenderManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingRenderManager, RenderManager, 194)
    RecordingRenderManager(BaseAllocator* allocator, ObjectCreationMode mode) : RenderManager(allocator, mode)
    {
    }

    void RenderOffscreenCameras() override { Record("render offscreen cameras"); }
    // Only this camera pass queues a call, so "delayed 32" shows a delayed pass after the cameras.
    void RenderCameras() override
    {
        Record("render cameras");
        QueueDelayedCall(kDelayedCallEndOfFrame);
    }
};

// Calls the frame loop from inside its pass when asked to.
bool g_ReenterFromUpdate = false;
// Gives a text field the focus during the pass.
RecordingInputManager* g_FocusFromUpdate = nullptr;

class RecordingBehaviourManager : public BehaviourManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingBehaviourManager, BehaviourManager, 195)
    RecordingBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
        : BehaviourManager(allocator, mode)
    {
    }

    void Update() override
    {
        Record("update");
        QueueDelayedCall(kDelayedCallFrame);
        // The flag stays up during the inner call. If that call were not refused, it would reach
        // this line again and never end.
        if (g_ReenterFromUpdate)
            PlayerLoop(true, true);
        // Runs in each frame while the pointer is set, but only the first time changes the flag.
        if (g_FocusFromUpdate != nullptr)
            g_FocusFromUpdate->textFieldHasFocus = true;
    }
};

class RecordingFixedBehaviourManager : public FixedBehaviourManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingFixedBehaviourManager, FixedBehaviourManager, 196)
    RecordingFixedBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
        : FixedBehaviourManager(allocator, mode)
    {
    }

    void Update() override
    {
        Record("fixed update");
        // Queued once per fixed step, so the trace shows whether delayed calls run after each step
        // or only after the last.
        QueueDelayedCall(kDelayedCallFixedStep);
    }
};

class RecordingLateBehaviourManager : public LateBehaviourManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingLateBehaviourManager, LateBehaviourManager, 197)
    RecordingLateBehaviourManager(BaseAllocator* allocator, ObjectCreationMode mode)
        : LateBehaviourManager(allocator, mode)
    {
    }

    void Update() override
    {
        Record("late update");
        // Uses the same mode as Update, so "delayed 2" has to appear twice a frame, once after
        // each pass.
        QueueDelayedCall(kDelayedCallFrame);
    }
};

class RecordingUpdateManager : public UpdateManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingUpdateManager, UpdateManager, 198)
    RecordingUpdateManager(BaseAllocator* allocator, ObjectCreationMode mode) : UpdateManager(allocator, mode)
    {
    }

    void Update() override { Record("update manager"); }
};

class RecordingVideoTexture : public BaseVideoTexture
{
    MIVRA_DECLARE_OBJECT_CLASS(RecordingVideoTexture, BaseVideoTexture, 193)
    RecordingVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode)
        : BaseVideoTexture(allocator, mode)
    {
    }

    // Not a manager in a slot: the loop has to find the playing textures by itself.
    void UpdateFrame() override { Record("video textures"); }
};

// The physics and network managers' hooks, under their engine classes.
class PhysicsManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, 55)
    PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}

    // Expected only while time stands still; the ordinary frame's trace does not contain it.
    void StepWithoutTime() override { Record("step without time"); }
    void BeforeFixedSteps() override { Record("before fixed steps"); }
    void FixedStep() override { Record("fixed step"); }
    void AfterFixedSteps() override { Record("after fixed steps"); }
    void AfterUpdate() override { Record("after update"); }
    void SyncAtFrameEnd() override { Record("sync at frame end"); }
};

class NetworkManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(NetworkManager, GlobalGameManager, 149)
    NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}

    void NetworkUpdate() override { Record("network manager"); }
};

class MasterServerInterface : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, 155)
    MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode)
        : GlobalGameManager(allocator, mode)
    {
    }

    void NetworkUpdate() override { Record("master server"); }
};

MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingTimeManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingInputManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingRenderManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingBehaviourManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingFixedBehaviourManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingLateBehaviourManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingUpdateManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(RecordingVideoTexture, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(PhysicsManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(NetworkManager, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MasterServerInterface, kConcreteClass)

void RegisterClasses()
{
    // The engine classes are attached before RegisterAllClasses, and the recording classes are
    // added once that has run.
    AttachPlayerManagerTestClasses();
    AttachClass<PhysicsManager>(&NoClassCallback, &NoClassCallback);
    AttachClass<NetworkManager>(&NoClassCallback, &NoClassCallback);
    AttachClass<MasterServerInterface>();
    AttachClass<Texture>();
    RegisterAllClasses();
    RecordingVideoTexture::AddClassCallbacks();
    RecordingTimeManager::AddClassCallbacks();
    RecordingInputManager::AddClassCallbacks();
    RecordingRenderManager::AddClassCallbacks();
    RecordingBehaviourManager::AddClassCallbacks();
    RecordingFixedBehaviourManager::AddClassCallbacks();
    RecordingLateBehaviourManager::AddClassCallbacks();
    RecordingUpdateManager::AddClassCallbacks();
}

class PlayerLoopOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModelWith(&RegisterClasses);
        // Only the time and input managers are remembered, since the tests steer the loop through
        // them; the others just record.
        time = Put<RecordingTimeManager>(kTimeManagerSlot);
        input = Put<RecordingInputManager>(kInputManagerSlot);
        Put<RecordingRenderManager>(kRenderManagerSlot);
        Put<DelayedCallManager>(kDelayedCallManagerSlot);
        Put<RecordingBehaviourManager>(kBehaviourManagerSlot);
        Put<RecordingFixedBehaviourManager>(kFixedBehaviourManagerSlot);
        Put<RecordingLateBehaviourManager>(kLateBehaviourManagerSlot);
        Put<RecordingUpdateManager>(kUpdateManagerSlot);
        Put<PhysicsManager>(kPhysicsManagerSlot);
        Put<NetworkManager>(kNetworkManagerSlot);
        Put<MasterServerInterface>(kMasterServerInterfaceSlot);
        // Makes this test's time manager the one the engine asks for the time.
        SetTimeManagerInterface(time);
        // Has to be chosen before the device is made, so that the tests need no window.
        SetUseOffscreenMasterContext(true);
        ASSERT_TRUE(InitializeGfxDevice());
        // Drops whatever the set-up itself recorded.
        g_Trace.clear();
    }

    void TearDown() override
    {
        // The managers go before the graphics device, which SetUp made last.
        for (GameManager* manager : m_Managers)
            DestroyObjectLocked(manager);
        DestroyGfxDevice();
        // These settings are global and outlive the fixture; a test that changed them would
        // otherwise alter the next one.
        SetWorldPlaying(true);
        g_ReenterFromUpdate = false;
        g_FocusFromUpdate = nullptr;
    }

    template <class T> T* Put(int slot)
    {
        T* manager = NewObject<T>();
        // An expectation, not an assertion, because an assertion of the test library can stand
        // only in a function that returns nothing.
        EXPECT_TRUE(SetManagerInSlot(slot, manager));
        m_Managers.push_back(manager);
        return manager;
    }

    static Trace Frame(bool batchMode)
    {
        g_Trace.clear();
        // The frame must report that it ran. The second argument lets it render, even in batch
        // mode, where no camera pass follows.
        EXPECT_TRUE(PlayerLoop(batchMode, true));
        return g_Trace;
    }

    RecordingTimeManager* time = nullptr;
    RecordingInputManager* input = nullptr;

private:
    std::vector<GameManager*> m_Managers;
};

// The number after "delayed" is the mode: 4 at the frame's start, 1 after a fixed step, 2 after
// update and late update. The two fixed steps come from the default of stepsPerFrame.
const Trace kPlayingBatchFrame = {
    "time update", "process input", "delayed 4",
    // Two fixed steps; the physics manager hears of the first only before it.
    "before fixed steps", "fixed update", "fixed step", "delayed 1", "fixed update", "fixed step",
    "delayed 1", "after fixed steps", "update", "delayed 2", "after update", "network manager",
    "master server", "late update", "delayed 2", "sync at frame end", "update manager", "next frame"};

TEST_F(PlayerLoopOrder, ABatchFrameRunsItsPassesInOrder)
{
    GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    stats.SetStatsEnabled(true);
    // Gives the count something to lose; without it, the check for 0 would pass even if nothing
    // were reset.
    stats.AddDrawCall(1, 3, 0);
    EXPECT_EQ(Frame(true), kPlayingBatchFrame);
    // A second, equal frame shows that no step or delayed call is left over from the first.
    EXPECT_EQ(Frame(true), kPlayingBatchFrame);
    // The frame's end zeroes the frame's statistics.
    EXPECT_EQ(stats.GetDrawCalls(), 0);
    stats.SetStatsEnabled(false);
}

TEST_F(PlayerLoopOrder, AWindowedFrameRendersCamerasBeforeItsEnd)
{
    Trace expected = kPlayingBatchFrame;
    // The end minus one is the place before "next frame", so the cameras and their delayed call
    // come after the update manager and before the input moves on.
    expected.insert(expected.end() - 1, {"render offscreen cameras", "render cameras", "delayed 32"});
    EXPECT_EQ(Frame(false), expected);
}

TEST_F(PlayerLoopOrder, WhileTheWorldDoesNotPlayFixedTimeIsConsumedWithoutFixedWork)
{
    SetWorldPlaying(false);
    // Input processing, physics, network and fixed passes are missing, while update, late update
    // and their delayed calls still run.
    const Trace expected = {"time update", "delayed 4", "update",         "delayed 2",
                            "late update", "delayed 2", "update manager", "next frame"};
    EXPECT_EQ(Frame(true), expected);
    // Both steps were granted and taken, then the third query refused.
    EXPECT_EQ(time->stepQueries, 3);
}

TEST_F(PlayerLoopOrder, StoppedTimeStepsPhysicsWithoutTimeOncePerFrame)
{
    time->SetTimeScale(0.0f);
    // The recording clock hands out steps whatever the time scale is, so they have to be switched
    // off separately.
    time->stepsPerFrame = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        const Trace trace = Frame(true);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "step without time"), 1);
        // Entries 0 to 2 are the time update, the input and the first delayed call; the physics
        // step stands where the fixed steps would have begun.
        EXPECT_EQ(trace[3], "step without time");
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "fixed update"), 0);
    }
    // A slowed clock is not a stopped one.
    time->SetTimeScale(0.001f);
    // There are still no fixed steps in this frame, so the difference comes from the time scale
    // alone and not from the lack of steps.
    const Trace trace = Frame(true);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "step without time"), 0);
}

TEST_F(PlayerLoopOrder, AFrameCalledFromInsideAFrameIsRefused)
{
    LogCapture capture;
    g_ReenterFromUpdate = true;
    const int frames = GetGlobalFrameCount();
    // The refused call adds nothing to the trace: the frame goes on after it as if it had not been
    // made.
    EXPECT_EQ(Frame(true), kPlayingBatchFrame);
    // Only the outer frame is counted.
    EXPECT_EQ(GetGlobalFrameCount(), frames + 1);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "PlayerLoop called recursively!");
    EXPECT_EQ(capture.Entries()[0].file, "Runtime/Misc/Player");
    EXPECT_EQ(capture.Entries()[0].line, 1165);
    // The guard is down again once the frame is over.
    g_ReenterFromUpdate = false;
    EXPECT_EQ(Frame(true), kPlayingBatchFrame);
    EXPECT_EQ(capture.Count(), 1u);
}

TEST_F(PlayerLoopOrder, ATextFieldThatGainsFocusResetsInputOnceAtTheFrameEnd)
{
    g_FocusFromUpdate = input;
    Trace expected = kPlayingBatchFrame;
    // The reset comes after "next frame", at the very end, although the focus was gained during
    // update.
    expected.push_back("reset input");
    EXPECT_EQ(Frame(true), expected);
    // It keeps the focus: no further resets.
    EXPECT_EQ(Frame(true), kPlayingBatchFrame);
}

// A frame that may not render leaves the video textures where they are.
TEST_F(PlayerLoopOrder, VideoTexturesAdvanceOnlyInFramesThatMayRender)
{
    // Made outside the slots, so the fixture does not know of it and the test has to destroy it.
    RecordingVideoTexture* video = NewObject<RecordingVideoTexture>();
    video->Play();
    for (const bool rendering : {true, false})
    {
        g_Trace.clear();
        // Calls the loop directly, since Frame always allows rendering.
        PlayerLoop(true, rendering);
        EXPECT_EQ(std::count(g_Trace.begin(), g_Trace.end(), "video textures"), rendering ? 1 : 0)
            << rendering;
    }
    DestroyObjectLocked(video);
}

int g_PlatformResets = 0;
double g_Now = 0.0;

// Pausing pauses the clock (its next frame takes the default step, not the
// real time that passed) and gives the cursor back; resuming re-reads the
// platform's input. A state already held, or a player whose engine has not
// started, changes nothing.
TEST_F(PlayerLoopOrder, PausingStopsTheClockAndReleasesTheCursorAndResumingReReadsInput)
{
    g_PlatformResets = 0;
    // Only the third hook is filled; it counts how often the platform's input is read again.
    SetPlatformInputHooks({nullptr, nullptr, [] { ++g_PlatformResets; }, nullptr});
    ScreenManager& screen = GetScreenManager();
    screen.SetCursorLockAllowed(true);
    screen.SetLockCursor(true);
    // No build settings are in their slot yet, so the player counts as not started: the state
    // stays running and the cursor stays locked.
    SetPlayerPause(kPlayerPaused);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(screen.GetCursorLocked());

    Put<BuildSettings>(kBuildSettingsSlot);
    time->SetRealClock([] { return g_Now; });
    g_Now = 10.0;
    SetPlayerPause(kPlayerPaused);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_FALSE(screen.GetCursorLocked());
    // A lock asked for during the pause must not take hold either.
    screen.SetLockCursor(true);
    EXPECT_FALSE(screen.GetCursorLocked());
    EXPECT_EQ(g_PlatformResets, 0);
    // The qualified call skips the recording override and runs the real clock. It reads 10
    // seconds, yet the step must be 0.02.
    time->TimeManager::Update();
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);

    // The second pause and the second resume change nothing, so the four calls since the start
    // lead to a single reset.
    SetPlayerPause(kPlayerPaused);
    SetPlayerPause(kPlayerRunning);
    SetPlayerPause(kPlayerRunning);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(g_PlatformResets, 1);
    SetPlatformInputHooks({});
    // The variable is a reference, so this puts a fresh state into the shared screen manager for
    // later tests.
    screen = ScreenManager();
}

// Allowing the background resumes a paused player at once and marks the
// settings changed; forbidding it pauses nothing.
TEST_F(PlayerLoopOrder, RunInBackgroundResumesAPausedPlayer)
{
    // Needed for the pause below to take effect, as a player that has not started refuses it.
    Put<BuildSettings>(kBuildSettingsSlot);
    PlayerSettings* settings = Put<PlayerSettings>(kPlayerSettingsSlot);
    SetPlayerPause(kPlayerPaused);
    // Clears the mark first, so that it can only come from the call that follows.
    settings->ClearDirty();
    SetPlayerRunInBackground(true);
    EXPECT_TRUE(GetPlayerRunInBackground());
    EXPECT_TRUE(settings->IsDirty());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);

    SetPlayerRunInBackground(false);
    EXPECT_FALSE(GetPlayerRunInBackground());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    settings->ClearDirty();
    // The value is already false, and setting the same value again must not mark the settings as
    // changed.
    SetPlayerRunInBackground(false);
    EXPECT_FALSE(settings->IsDirty());
}

TEST(PlayerLoopSettings, TheTargetFrameRateIsCappedAndNegativeMeansTheCap)
{
    // Pairs of what is set and what is used: -1 and 5000 both give 1000, 1001 is the first value
    // cut, and 0 passes through unchanged.
    const std::pair<int, int> cases[] = {{-1, 1000},   {5000, 1000}, {1001, 1000},
                                         {1000, 1000}, {60, 60},     {0, 0}};
    for (const auto& [setting, rate] : cases)
    {
        SetTargetFrameRate(setting);
        // The setting is returned as it was given; the cap applies only to the rate worked out
        // from it.
        EXPECT_EQ(GetTargetFrameRateSetting(), setting);
        EXPECT_EQ(GetTargetFrameRate(), rate) << setting;
    }
    SetTargetFrameRate(-1);
}
} // namespace playerloop
