/*
 * Runs an AudioManager on a scripted kit that records its calls and fails the ones it is told to,
 * then compares call order, log entries and the manager's state. A test prepares the kit's drivers
 * and failures first, because adopting the kit runs the whole start-up at once. Later steps change
 * the kit through the reference StartOn returns and clear its records before the action under
 * test. The device callback is also tried on a bare kit, without the manager.
 */
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Audio/AudioSourceFixture.h"
#include "Tests/TestSupport/Audio/ScriptedAudioKit.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The full record of a start-up with a device present, in order: the master group is asked for and
// three more are created. Tests compare the entire list, so a step added to the start-up or moved
// within it has to be changed here too.
const std::vector<std::string> kStartUpCalls = {
    "GetNumDrivers",       "GetDriverSpeakerMode", "SetSpeakerMode",       "Init",
    "SetStreamBufferSize", "SetCallback",          "Set3DRolloffCallback", "GetMasterChannelGroup",
    "CreateChannelGroup",  "CreateChannelGroup",   "CreateChannelGroup"};

class AudioManagerStartUpTest : public ::testing::Test
{
protected:
    // Needed once for the suite, before the first NewObject.
    static void SetUpTestSuite() { audiotest::StartAudioObjectModel(); }

    void SetUp() override { m_Manager = NewObject<AudioManager>(); }
    void TearDown() override { DestroyObjectLocked(m_Manager); }

    // Starts the manager on a scripted kit that renders on demand; the
    // manager owns the kit.
    ScriptedAudioKit& StartOn(std::unique_ptr<ScriptedAudioKit> kit)
    {
        // Taken before the move, which leaves the pointer empty. The reference is good only as
        // long as the manager keeps the kit.
        ScriptedAudioKit& scripted = *kit;
        // Has to precede the adoption, which initializes the kit. This call does not appear in the
        // kit's records, so the expected lists leave it out.
        EXPECT_EQ(scripted.SetOutputLoopback(48000), kAudioKitOK);
        m_Manager->AdoptKitSystem(std::move(kit));
        return scripted;
    }

    ScriptedAudioKit& StartOn() { return StartOn(std::make_unique<ScriptedAudioKit>()); }

    AudioManager* m_Manager = nullptr;
};

TEST_F(AudioManagerStartUpTest, AStartUpRunsItsStepsInOrderAndMakesTheGroupsSilently)
{
    // Created before the start-up so that its messages are caught; the same order matters in the
    // tests below.
    LogCapture log;
    ScriptedAudioKit& kit = StartOn();
    EXPECT_EQ(kit.calls, kStartUpCalls);
    EXPECT_EQ(kit.speakerModesSet, std::vector<int>{2});
    EXPECT_EQ(kit.streamBufferSize, 64000u);
    EXPECT_EQ(kit.streamBufferUnit, kAudioKitTimeRawBytes);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_NE(m_Manager->GetMasterGroup(), nullptr);
    EXPECT_NE(m_Manager->GetWetGroup(), nullptr);
    EXPECT_NE(m_Manager->GetDryGroup(), nullptr);
    EXPECT_NE(m_Manager->GetIgnoreVolumeGroup(), nullptr);
}

TEST_F(AudioManagerStartUpTest, EachFailingStepReportsItsMessageWithTheKitsTextAndKeepsIt)
{
    struct Case
    {
        const char* call;
        int result;
        const char* message;
        int logType;
        // The start-up goes on past a failed speaker mode.
        bool startsUp;
        // One device unless a row says otherwise.
        int drivers = 1;
    };
    // One row per step that can fail. The no-sound output is asked for only when there is no
    // device, hence the 0 drivers in its row. Several steps share a message, so the call name and
    // result code tell their rows apart.
    const Case cases[] = {
        {"SetOutputNoSound", kAudioKitErrOutputInit, "FMOD failed to initialize nosound device... ",
         kLogTypeError, false, 0},
        {"GetDriverSpeakerMode", kAudioKitErrOutputInit, "FMOD failed to get driver capabilities ... ",
         kLogTypeError, false},
        {"SetSpeakerMode", kAudioKitErrInvalidParam, "FMOD failed to set speaker mode ... ", kLogTypeWarning,
         true},
        {"Init", kAudioKitErrOutputInit, "FMOD failed to initialize ... ", kLogTypeError, false},
        {"SetStreamBufferSize", kAudioKitErrInvalidParam, "FMOD failed to initialize ... ", kLogTypeError,
         false},
        {"SetCallback", kAudioKitErrInvalidParam, "FMOD failed to setup system callbacks ... ", kLogTypeError,
         false},
        {"Set3DRolloffCallback", kAudioKitErrInvalidParam, "FMOD failed to setup channel callbacks ... ",
         kLogTypeError, false},
        {"GetMasterChannelGroup", kAudioKitErrUninitialized, "FMOD failed to setup channel groups ... ",
         kLogTypeError, false},
        {"CreateChannelGroup", kAudioKitErrInvalidParam, "FMOD failed to setup channel groups ... ",
         kLogTypeError, false},
        // A code without a text in the kit's table.
        {"Init", 12345, "FMOD failed to initialize ... ", kLogTypeError, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.call << " answering " << c.result);
        // Each row needs a manager that has not started yet. The new one takes the fixture's
        // place, so TearDown destroys the last of them.
        DestroyObjectLocked(m_Manager);
        m_Manager = NewObject<AudioManager>();
        auto made = std::make_unique<ScriptedAudioKit>();
        made->drivers = c.drivers;
        // Has to be set before StartOn, since the start-up is over when that returns.
        made->failures[c.call] = c.result;
        LogCapture log;
        ScriptedAudioKit& kit = StartOn(std::move(made));
        const std::string text = AudioKitErrorString(c.result);
        ASSERT_EQ(log.Count(), 1u);
        const LogCapture::Entry entry = log.Entries()[0];
        EXPECT_EQ(entry.message, c.message + text);
        EXPECT_EQ(entry.logType, c.logType);
        EXPECT_NE(entry.file.find("Runtime/Audio/AudioManager"), std::string::npos) << entry.file;
        // After the failed speaker mode the later steps succeed, yet the manager still holds the
        // failure: a success does not overwrite it.
        EXPECT_EQ(m_Manager->GetLastResult(), c.result);
        EXPECT_EQ(m_Manager->GetLastErrorString(), text);
        // The dry group stands for a start-up that reached its end.
        EXPECT_EQ(m_Manager->GetDryGroup() != nullptr, c.startsUp);
        // Nothing runs after a step that ends the start-up.
        EXPECT_EQ(kit.calls.back() == c.call, !c.startsUp);
    }
    EXPECT_EQ(std::string(AudioKitErrorString(12345)), "Unknown error.");
}

TEST_F(AudioManagerStartUpTest, WithoutAnyDeviceTheKitRunsOnItsNoSoundOutput)
{
    auto made = std::make_unique<ScriptedAudioKit>();
    made->drivers = 0;
    LogCapture log;
    ScriptedAudioKit& kit = StartOn(std::move(made));
    std::vector<std::string> expected = kStartUpCalls;
    // Directly after the driver count, which is what leads to this output.
    expected.insert(expected.begin() + 1, "SetOutputNoSound");
    EXPECT_EQ(kit.calls, expected);
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_NE(m_Manager->GetDryGroup(), nullptr);
    // The no-sound output mixes on its own thread: the loopback asked for
    // before start-up is gone, and its clock moves without being rendered.
    float stereo[2];
    EXPECT_EQ(kit.RenderLoopback(stereo, 1), kAudioKitErrUninitialized);
    std::uint64_t clock = 0;
    // Waits for the kit's own thread for at most about 5 s, 500 rounds of 10 ms, and leaves as
    // soon as the clock has moved.
    for (int i = 0; i < 500 && clock == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kit.GetDSPClock(&clock);
    }
    EXPECT_GT(clock, 0u);
}

TEST_F(AudioManagerStartUpTest, ASpeakerModeAboveTheDriversIsLoweredToItButProLogicIsKept)
{
    struct Case
    {
        int asked;
        int driver;
        int kept;
    };
    // A script may ask for any mode: one below 0 is not lowered, and the
    // kit refuses it with a warning while the start-up goes on.
    const Case cases[] = {
        {2, 1, 1}, {5, 2, 2}, {6, 5, 5}, {7, 2, 7}, {7, 1, 7}, {1, 2, 1}, {3, 3, 3}, {9, 2, 2}, {-1, 2, -1},
    };
    LogCapture log;
    // One kit serves all the rows: each call to SetSpeakerMode starts it again with the driver
    // mode just set, and the groups have to exist afterwards.
    ScriptedAudioKit& kit = StartOn();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.asked << " on a driver of mode " << c.driver);
        kit.driverSpeakerMode = c.driver;
        kit.speakerModesSet.clear();
        m_Manager->SetSpeakerMode(c.asked);
        EXPECT_EQ(m_Manager->GetSpeakerMode(), c.kept);
        EXPECT_EQ(m_Manager->GetDriverSpeakerMode(), c.driver);
        EXPECT_EQ(kit.speakerModesSet, std::vector<int>{c.kept});
        EXPECT_NE(m_Manager->GetDryGroup(), nullptr);
    }
    // The single entry for the whole table comes from the row asking for -1; lowering a mode is
    // not logged.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "FMOD failed to set speaker mode ... " +
                                            std::string(AudioKitErrorString(kAudioKitErrInvalidParam)));
    EXPECT_EQ(log.Entries()[0].logType, kLogTypeWarning);
}

TEST_F(AudioManagerStartUpTest, ALoadRestartsTheKitOnlyWhenItsSpeakerModeDiffersFromTheSetting)
{
    ScriptedAudioKit& kit = StartOn();
    // Clears the start-up's own calls, so that an empty list proves the load made none.
    kit.calls.clear();
    m_Manager->OnAfterLoad(0);
    EXPECT_TRUE(kit.calls.empty());
    // The kit answers a mode the setting does not hold: a restart sets it again.
    kit.SetSpeakerMode(1);
    kit.calls.clear();
    kit.speakerModesSet.clear();
    m_Manager->OnAfterLoad(0);
    EXPECT_EQ(kit.calls, kStartUpCalls);
    EXPECT_EQ(kit.speakerModesSet, std::vector<int>{2});
    EXPECT_EQ(kit.streamBufferSize, 64000u);
    EXPECT_EQ(kit.streamBufferUnit, kAudioKitTimeRawBytes);
}

// The speaker mode's restart leaves the volume and the 3D settings as the
// kit kept them.
TEST_F(AudioManagerStartUpTest, ARestartForTheSpeakerModeAppliesNoSettingsAndKeepsTheVolume)
{
    ScriptedAudioKit& kit = StartOn();
    m_Manager->OnAfterLoad(0);
    m_Manager->SetVolume(0.25f);
    // Counted after the load, so that settings applied by the load are part of the baseline.
    const int applied = kit.settingsApplied;
    m_Manager->SetSpeakerMode(2);
    EXPECT_EQ(kit.settingsApplied, applied);
    float volume = 0.0f;
    ASSERT_NE(m_Manager->GetMasterGroup(), nullptr);
    // Reads the master group as it is after the restart. The start value of 0 keeps a read that
    // failed from passing, and 0.25 is exact in a float, so plain equality will do.
    m_Manager->GetMasterGroup()->GetVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(m_Manager->GetVolume(), 0.25f);
}
TEST_F(AudioManagerStartUpTest, TheDeviceCallbackSelectsTheDefaultDeviceAgainAndReportsAFailure)
{
    struct Case
    {
        const char* name;
        int kind, drivers;
        std::map<std::string, int> failures;
        int result;
        std::vector<std::string> calls;
        const char* report;
    };
    // Only a changed device list leads to any call. A failed count ends the callback with the
    // kit's code and no log entry, while a device that does not open is also reported as an error.
    const Case cases[] = {
        {"another kind", 1, 1, {}, kAudioKitOK, {}, nullptr},
        {"no device", kAudioKitCallbackDeviceListChanged, 0, {}, kAudioKitOK, {"GetNumDrivers"}, nullptr},
        {"a device",
         kAudioKitCallbackDeviceListChanged,
         2,
         {},
         kAudioKitOK,
         {"GetNumDrivers", "SetDriver"},
         nullptr},
        {"no count",
         kAudioKitCallbackDeviceListChanged,
         1,
         {{"GetNumDrivers", kAudioKitErrUninitialized}},
         kAudioKitErrUninitialized,
         {"GetNumDrivers"},
         nullptr},
        {"a device that does not open",
         kAudioKitCallbackDeviceListChanged,
         1,
         {{"SetDriver", kAudioKitErrOutputInit}},
         kAudioKitErrOutputInit,
         {"GetNumDrivers", "SetDriver"},
         "FMOD failed to initialize default device...(Error initializing output device.)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedAudioKit kit;
        kit.drivers = c.drivers;
        kit.failures = c.failures;
        LogCapture log;
        EXPECT_EQ(AudioManager::SystemCallback(&kit, c.kind, nullptr, nullptr), c.result);
        EXPECT_EQ(kit.calls, c.calls);
        // The rows with two calls are those that got as far as choosing a driver, and the choice
        // has to be driver 0, the default.
        if (c.calls.size() == 2)
        {
            EXPECT_EQ(kit.driversSet, std::vector<int>{0});
        }
        ASSERT_EQ(log.Count(), c.report != nullptr ? 1u : 0u);
        if (c.report != nullptr)
        {
            EXPECT_EQ(log.Entries()[0].message, c.report);
            EXPECT_EQ(log.Entries()[0].logType, kLogTypeError);
            EXPECT_EQ(log.Entries()[0].file, "Runtime/Audio/AudioManager.Callbacks");
        }
    }
    // The manager's own last error is not the callback's.
    StartOn();
    EXPECT_EQ(m_Manager->GetLastResult(), kAudioKitOK);
}

// Time for the test below, moved on by 1000000 at each reading. Two readings around a block
// therefore lie exactly one step apart, however long the mixing really takes.
std::uint64_t g_Now = 0;
std::uint64_t Ticking()
{
    return g_Now += 1000000;
}

TEST_F(AudioManagerStartUpTest, MemoryAndCPUFiguresAreTheKitsAndZeroWithoutIt)
{
    // No kit has been adopted yet, so both figures have to be 0.
    EXPECT_EQ(m_Manager->GetMemoryAllocated(), 0);
    EXPECT_EQ(m_Manager->GetCPUUsage(), 0.0f);
    ScriptedAudioKit& kit = StartOn();
    kit.SetClock(&Ticking);
    // The kit uses memory of its own even when idle, so the sound is measured as growth over this
    // figure.
    const int idle = m_Manager->GetMemoryAllocated();
    EXPECT_GT(idle, 0);
    const std::vector<std::uint8_t> wave = audiotest::MakeWave(48000, [](unsigned) { return 0.5f; });
    AudioKitSound* sound = m_Manager->CreateSound(wave.data(), unsigned(wave.size()), false, kAudioKitTypeWav,
                                                  kAudioKitFormatPCM16, 0, 0, false);
    ASSERT_NE(sound, nullptr);
    // The wave holds 48000 samples of 16 bits, which is 96000 bytes. The bound is a lower one
    // because the sound's own bookkeeping may add to it.
    EXPECT_GE(m_Manager->GetMemoryAllocated() - idle, 96000);
    sound->Release();
    // Ten blocks of 100 ms of output, each a millisecond by the clock.
    std::vector<float> stereo(4800 * 2);
    ASSERT_EQ(kit.RenderLoopback(stereo.data(), 4800), kAudioKitOK);
    // 4800 frames at 48000 a second last 100 ms, and ten blocks of one millisecond take 10 ms of
    // that: 10 percent.
    EXPECT_FLOAT_EQ(m_Manager->GetCPUUsage(), 10.0f);
}
} // namespace
