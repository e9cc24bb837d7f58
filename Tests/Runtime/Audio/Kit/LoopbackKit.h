/*
 * Plays generated sound through the kit and hands the mixed samples back to the test. A test
 * builds bytes, for instance with MakePCMWave, turns them into a sound with MakeSound, starts it
 * with Play and pulls the mix out with Render, all on the one system that SetUp opens. Tone then
 * measures how strong a frequency is in what came out.
 */
#pragma once
// A kit system on a loopback output that mixes on demand, with sounds made
// from bytes in memory and channels that play them at once.

#include "Runtime/Audio/Kit/AudioKit.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kittest
{
constexpr int kRate = 48000;

// Writes the low bytes of value, lowest first, whatever the byte order of the machine running the
// test; higher bytes are dropped.
inline void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A 16-bit RIFF WAVE image of value(channel, frame), in -1..1; the header
// names the rate whatever it is.
template <class Value>
std::vector<std::uint8_t> MakePCMWave(std::uint32_t rate, int channels, std::uint32_t frames, Value value)
{
    const std::uint32_t frameBytes = 2 * std::uint32_t(channels);
    std::vector<std::uint8_t> out;
    const auto tag = [&out](const char* text)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(text[i]));
    };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: 4 bytes for WAVE, 24 for the format
    // chunk and 8 for the data header make 36, plus the samples. One second of mono at 48000 Hz
    // gives 96000 + 36.
    PutLittleEndian(out, frames * frameBytes + 36, 4);
    tag("WAVE");
    tag("fmt ");
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, std::uint32_t(channels), 2);
    PutLittleEndian(out, rate, 4);
    PutLittleEndian(out, rate * frameBytes, 4);
    PutLittleEndian(out, frameBytes, 2);
    PutLittleEndian(out, 16, 2);
    tag("data");
    PutLittleEndian(out, frames * frameBytes, 4);
    // Scaling by 32767 keeps both -1 and 1 within 16 bits: -1 becomes -32767, stored as 01 80.
    // Values outside -1..1 would wrap.
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            PutLittleEndian(out, std::uint16_t(std::int16_t(std::lrint(value(channel, frame) * 32767.0))), 2);
    return out;
}

struct Stereo
{
    std::vector<float> left, right;
};

class LoopbackKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_System.SetOutputLoopback(kRate), kAudioKitOK);
        ASSERT_EQ(m_System.Init(100), kAudioKitOK);
    }

    // Null when the kit refuses the data; its result lands in m_LastResult.
    AudioKitSound* MakeSound(const std::vector<std::uint8_t>& data, bool stream = false,
                             int type = kAudioKitTypeUnknown)
    {
        AudioKitSoundInfo info;
        info.length = unsigned(data.size());
        info.suggestedType = type;
        const unsigned mode = kAudioKitModeOpenMemory | (stream ? kAudioKitModeStream : 0u);
        AudioKitSound* sound = nullptr;
        m_LastResult = m_System.CreateSound(data.data(), mode, info, &sound);
        return sound;
    }

    AudioKitChannel* Play(AudioKitSound* sound, bool loop = false)
    {
        AudioKitChannel* channel = nullptr;
        // Started paused, so that the loop setting is in place before the first frame is mixed.
        EXPECT_EQ(m_System.PlaySound(sound, true, &channel), kAudioKitOK);
        if (channel == nullptr)
            return nullptr;
        channel->SetLoop(loop);
        channel->SetPaused(false);
        return channel;
    }

    Stereo Render(unsigned frames)
    {
        std::vector<float> stereo(std::size_t(frames) * 2);
        EXPECT_EQ(m_System.RenderLoopback(stereo.data(), frames), kAudioKitOK);
        Stereo out;
        // The mix arrives interleaved, left sample first, and is split by channel here.
        for (unsigned i = 0; i < frames; ++i)
        {
            out.left.push_back(stereo[std::size_t(i) * 2]);
            out.right.push_back(stereo[std::size_t(i) * 2 + 1]);
        }
        return out;
    }

    static float Tone(const std::vector<float>& samples, float hertz)
    {
        return ToneAmplitude(samples.data(), samples.size(), hertz, kRate);
    }

    AudioKitSystem m_System;
    int m_LastResult = kAudioKitOK;
};
} // namespace kittest
