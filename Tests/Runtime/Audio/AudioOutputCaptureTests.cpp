#include "Runtime/Audio/AudioOutputCapture.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// The game clock advances by 1/16 s, starts over at 1/32 s (a level load)
// and advances by 3/32 s: the file holds exactly those frames of the mix,
// whole after every step.
TEST(AudioOutputCapture, WritesTheMixOfTheTimeTheGameClockAdvancedBy)
{
    const fs::path path = fs::temp_directory_path() / ("capture-" + std::to_string(getpid()) + ".wav");
    setenv("MIVRA_AUDIO_CAPTURE", path.c_str(), 1);
    std::unique_ptr<AudioOutputCapture> capture = AudioOutputCapture::FromEnvironment();
    unsetenv("MIVRA_AUDIO_CAPTURE");
    ASSERT_NE(capture, nullptr);

    AudioKitSystem system;
    ASSERT_EQ(system.SetOutputLoopback(AudioOutputCapture::kRate), kAudioKitOK);
    ASSERT_EQ(system.Init(4), kAudioKitOK);
    // A quarter of full scale held for 0.1 s.
    const std::vector<std::int16_t> level(4800, 8192);
    AudioKitSoundInfo info;
    info.length = unsigned(level.size() * sizeof(std::int16_t));
    info.channels = 1;
    info.defaultFrequency = AudioOutputCapture::kRate;
    info.format = kAudioKitFormatPCM16;
    AudioKitSound* sound = nullptr;
    ASSERT_EQ(system.CreateSound(level.data(), kAudioKitModeOpenMemory | kAudioKitModeOpenRaw, info, &sound),
              kAudioKitOK);
    AudioKitChannel* channel = nullptr;
    ASSERT_EQ(system.PlaySound(sound, false, &channel), kAudioKitOK);

    int rate = 0;
    capture->RenderUntil(system, 0.0625);
    EXPECT_EQ(ReadWaveChannel(path, 0, rate).size(), 3000u);
    capture->RenderUntil(system, 0.03125);
    capture->RenderUntil(system, 0.125);
    for (int side : {0, 1})
    {
        const std::vector<float> samples = ReadWaveChannel(path, side, rate);
        EXPECT_EQ(rate, AudioOutputCapture::kRate);
        ASSERT_EQ(samples.size(), 7500u);
        EXPECT_NEAR(samples[0], 0.25f, 1e-3f);
        EXPECT_NEAR(samples[4799], 0.25f, 1e-3f);
        EXPECT_EQ(samples[4800], 0.0f);
        EXPECT_EQ(samples[7499], 0.0f);
    }
    capture.reset();
    fs::remove(path);
}
