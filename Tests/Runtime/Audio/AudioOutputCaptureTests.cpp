#include "Runtime/Audio/AudioOutputCapture.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A capture into a file of its own, of a kit system on the loopback output.
class AudioOutputCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MIVRA_AUDIO_CAPTURE", m_Path.c_str(), 1);
        m_Capture = AudioOutputCapture::FromEnvironment();
        unsetenv("MIVRA_AUDIO_CAPTURE");
        ASSERT_NE(m_Capture, nullptr);
        ASSERT_EQ(m_System.SetOutputLoopback(AudioOutputCapture::kRate), kAudioKitOK);
        ASSERT_EQ(m_System.Init(4), kAudioKitOK);
    }
    void TearDown() override
    {
        m_Capture.reset();
        fs::remove(m_Path);
    }

    // A raw mono sound of the samples at the capture's rate.
    AudioKitSound* MakeSound(const std::vector<std::int16_t>& samples)
    {
        AudioKitSoundInfo info;
        info.length = unsigned(samples.size() * sizeof(std::int16_t));
        info.channels = 1;
        info.defaultFrequency = AudioOutputCapture::kRate;
        info.format = kAudioKitFormatPCM16;
        AudioKitSound* sound = nullptr;
        m_System.CreateSound(samples.data(), kAudioKitModeOpenMemory | kAudioKitModeOpenRaw, info, &sound);
        return sound;
    }

    const fs::path m_Path = fs::temp_directory_path() / ("capture-" + std::to_string(getpid()) + ".wav");
    std::unique_ptr<AudioOutputCapture> m_Capture;
    AudioKitSystem m_System;
};

// The game clock advances by 1/16 s, starts over at 1/32 s (a level load)
// and advances by 3/32 s: the file holds exactly those frames of the mix,
// whole after every step.
TEST_F(AudioOutputCaptureTest, WritesTheMixOfTheTimeTheGameClockAdvancedBy)
{
    // A quarter of full scale held for 0.1 s.
    AudioKitSound* sound = MakeSound(std::vector<std::int16_t>(4800, 8192));
    ASSERT_NE(sound, nullptr);
    AudioKitChannel* channel = nullptr;
    ASSERT_EQ(m_System.PlaySound(sound, false, &channel), kAudioKitOK);

    int rate = 0;
    m_Capture->RenderUntil(m_System, 0.0625);
    EXPECT_EQ(ReadWaveChannel(m_Path, 0, rate).size(), 3000u);
    m_Capture->RenderUntil(m_System, 0.03125);
    m_Capture->RenderUntil(m_System, 0.125);
    for (int side : {0, 1})
    {
        const std::vector<float> samples = ReadWaveChannel(m_Path, side, rate);
        EXPECT_EQ(rate, AudioOutputCapture::kRate);
        ASSERT_EQ(samples.size(), 7500u);
        // The start fades in over a few milliseconds.
        EXPECT_GT(samples[0], 0.0f);
        EXPECT_NEAR(samples[100], 0.25f, 1e-3f);
        EXPECT_NEAR(samples[4799], 0.25f, 1e-3f);
        EXPECT_EQ(samples[4800], 0.0f);
        EXPECT_EQ(samples[7499], 0.0f);
    }
}

// Mixed on the game's clock, a capture has no gap where a decoder kept the
// mixer waiting: it reports the decoder calls made under the mixer lock
// once, when it next mixes.
TEST_F(AudioOutputCaptureTest, ReportsDecoderWorkDoneUnderTheMixerLock)
{
    LogCapture log;
    ASSERT_NE(MakeSound(std::vector<std::int16_t>(4800, 0)), nullptr);
    m_Capture->RenderUntil(m_System, 0.01);
    EXPECT_EQ(log.Count(), 0u);
    // Made by a caller that holds the lock: its decoding holds it too.
    m_System.LockMixer();
    ASSERT_NE(MakeSound(std::vector<std::int16_t>(4800, 0)), nullptr);
    m_System.UnlockMixer();
    m_Capture->RenderUntil(m_System, 0.02);
    m_Capture->RenderUntil(m_System, 0.03);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("The audio capture found decoders run ")) << log.Entries()[0].message;
    EXPECT_TRUE(log.Contains(" under the mixer lock."));
}
} // namespace
