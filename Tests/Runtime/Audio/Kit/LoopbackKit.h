#pragma once
// A kit system on a loopback output that mixes on demand, with sounds made
// from bytes in memory and channels that play them at once.

#include "Runtime/Audio/Kit/AudioKit.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kittest
{
constexpr int kRate = 48000;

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
