// The kit on OpenAL Soft's wave-file writer, whose file is made to go bad:
// the lost device is noticed and the mixer goes on without it, the system
// callback is asked at most once a second, and the default device opens again.
#include "Runtime/Audio/Kit/AudioKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;

std::uint64_t g_Now = 0;
std::uint64_t Now()
{
    return g_Now;
}

int g_Calls = 0;
int Count(AudioKitSystem*, int kind, void*, void*)
{
    EXPECT_EQ(kind, kAudioKitCallbackDeviceListChanged);
    ++g_Calls;
    return kAudioKitOK;
}

int Reopen(AudioKitSystem* system, int, void*, void*)
{
    ++g_Calls;
    return system->SetDriver(0);
}

// Waits for the condition, which a background thread makes true, for at most a minute.
template <class Condition> bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(AudioKitDevice, ALostDeviceIsAskedAboutOnceASecondAndOpensAgain)
{
    const fs::path folder = fs::temp_directory_path() / ("mivra-audio-device-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path output = folder / "output.wav";
    const fs::path written = folder / "written.wav";
    // The writer's file is a device that is always full.
    fs::create_symlink("/dev/full", output);
    const fs::path config = folder / "openal.conf";
    std::ofstream(config) << "[general]\ndrivers = wave\n[wave]\nfile = " << output.string() << "\n";
    // Read at OpenAL Soft's first call, which comes after this.
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    AudioKitSystem system;
    system.SetClock(&Now);
    int drivers = 0;
    ASSERT_EQ(system.GetNumDrivers(&drivers), kAudioKitOK);
    ASSERT_GE(drivers, 1);
    ASSERT_EQ(system.Init(8), kAudioKitOK);
    ASSERT_EQ(system.SetCallback(&Count), kAudioKitOK);
    ASSERT_TRUE(Eventually([&] { return system.IsOutputLost(); }));
    // The mixer goes on at the device's pace.
    std::uint64_t lostAt = 0;
    system.GetDSPClock(&lostAt);
    ASSERT_TRUE(Eventually(
        [&]
        {
            std::uint64_t clock = 0;
            system.GetDSPClock(&clock);
            return clock > lostAt + AudioKitSystem::kBlockFrames;
        }));
    g_Now = 5000000000;
    for (const auto& [now, calls] :
         {std::pair<std::uint64_t, int>{5000000000, 1}, {5900000000, 1}, {6000000000, 2}})
    {
        g_Now = now;
        ASSERT_EQ(system.Update(), kAudioKitOK);
        EXPECT_EQ(g_Calls, calls) << now;
    }
    // A device that works again: the callback opens it.
    fs::remove(output);
    fs::create_symlink(written, output);
    ASSERT_EQ(system.SetCallback(&Reopen), kAudioKitOK);
    g_Now = 7000000000;
    ASSERT_EQ(system.Update(), kAudioKitOK);
    EXPECT_EQ(g_Calls, 3);
    EXPECT_FALSE(system.IsOutputLost());
    ASSERT_TRUE(Eventually([&] { return fs::exists(written) && fs::file_size(written) > 44 + 4 * 4096; }));
    // Without a loss the callback is not asked.
    g_Now = 9000000000;
    ASSERT_EQ(system.Update(), kAudioKitOK);
    EXPECT_EQ(g_Calls, 3);
    system.Close();
    fs::remove_all(folder);
}
} // namespace
