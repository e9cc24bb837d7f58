// What the kit's mixer makes of the sounds it plays: gains that ramp instead
// of stepping, samples played backwards, every frame of a sound mixed,
// resampling that leaves no audible images, and each channel's own record.
#include "Tests/Runtime/Audio/Kit/LoopbackKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace
{
using namespace kittest;

using AudioKitMixerTest = LoopbackKitTest;

// A mono sound of a sine at 0.5 of the rate's `hertz`.
std::vector<std::uint8_t> Sine(std::uint32_t rate, double hertz, std::uint32_t frames)
{
    return MakePCMWave(rate, 1, frames,
                       [=](int, std::uint32_t frame)
                       { return 0.5 * std::sin(2.0 * std::numbers::pi * hertz * frame / rate); });
}

float LargestStep(const std::vector<float>& samples)
{
    float largest = 0.0f;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::fabs(samples[i] - samples[i - 1]));
    return largest;
}

// A voice that stops, fades, moves or pans away at once makes a step the
// ear hears as a click: every change ramps, so the largest step across it
// stays near the tone's own largest step.
TEST_F(AudioKitMixerTest, ChangesOfGainStopsAndMovesRampInsteadOfStepping)
{
    constexpr double kHertz = 440.0;
    const float ownStep = float(0.5 * 2.0 * std::numbers::pi * kHertz / kRate);
    AudioKitChannelGroup* master = nullptr;
    ASSERT_EQ(m_System.GetMasterChannelGroup(&master), kAudioKitOK);
    struct Case
    {
        const char* name;
        std::function<void(AudioKitChannel&)> change;
        // The tone's level on the left once the change is done.
        float after;
    };
    const Case cases[] = {
        {"a stop", [](AudioKitChannel& channel) { channel.Stop(); }, 0.0f},
        {"a pause", [](AudioKitChannel& channel) { channel.SetPaused(true); }, 0.0f},
        {"a volume change", [](AudioKitChannel& channel) { channel.SetVolume(0.2f); }, 0.1f},
        {"a pan to the right", [](AudioKitChannel& channel) { channel.SetPan(1.0f); }, 0.0f},
        {"a mute", [](AudioKitChannel& channel) { channel.SetMute(true); }, 0.0f},
        // To a point where the tone is at the other side of its swing.
        {"a move", [](AudioKitChannel& channel) { channel.SetPosition(16000, kAudioKitTimePCM); }, 0.5f},
        {"a group volume change", [master](AudioKitChannel&) { master->SetVolume(0.2f); }, 0.1f},
    };
    AudioKitSound* sound = MakeSound(Sine(kRate, kHertz, kRate));
    ASSERT_NE(sound, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioKitChannel* channel = Play(sound, true);
        // The change comes where the tone stands at 0.43.
        std::vector<float> heard = Render(2000).left;
        c.change(*channel);
        const std::vector<float> after = Render(4800).left;
        heard.insert(heard.end(), after.begin(), after.end());
        EXPECT_LT(LargestStep(heard), 1.5f * ownStep);
        const std::vector<float> settled(after.end() - 2400, after.end());
        EXPECT_NEAR(Tone(settled, float(kHertz)), c.after, 2e-3f);
        channel->Stop();
        master->SetVolume(1.0f);
        Render(4800);
    }
    sound->Release();
}

// A voice that begins at full swing jumps there unless its start ramps: a
// start, a start at a lower volume and an un-pause all fade in.
TEST_F(AudioKitMixerTest, StartsAndUnpausesFadeInInsteadOfStepping)
{
    constexpr double kHertz = 440.0;
    const float ownStep = float(0.5 * 2.0 * std::numbers::pi * kHertz / kRate);
    // A tone at the top of its swing from its first frame.
    AudioKitSound* sound =
        MakeSound(MakePCMWave(kRate, 1, kRate,
                              [=](int, std::uint32_t frame)
                              { return 0.5 * std::cos(2.0 * std::numbers::pi * kHertz * frame / kRate); }));
    ASSERT_NE(sound, nullptr);
    struct Case
    {
        const char* name;
        float volume;
        bool pausedFirst;
    };
    const Case cases[] = {
        {"a start", 1.0f, false},
        {"a start at half volume", 0.5f, false},
        {"an un-pause after a pause", 1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioKitChannel* channel = nullptr;
        ASSERT_EQ(m_System.PlaySound(sound, true, &channel), kAudioKitOK);
        channel->SetVolume(c.volume);
        if (c.pausedFirst)
        {
            channel->SetPaused(false);
            Render(2000);
            channel->SetPaused(true);
            Render(480);
        }
        channel->SetPaused(false);
        const std::vector<float> heard = Render(4800).left;
        EXPECT_LT(std::fabs(heard.front()), 0.5f * ownStep);
        EXPECT_LT(LargestStep(heard), 1.5f * ownStep);
        const std::vector<float> settled(heard.end() - 2400, heard.end());
        EXPECT_NEAR(Tone(settled, float(kHertz)), 0.5f * c.volume, 2e-3f);
        channel->Stop();
        Render(4800);
    }
    sound->Release();
}

// A ramp of values, so that where each output frame came from shows.
std::vector<std::uint8_t> Ramp(std::uint32_t frames)
{
    return MakePCMWave(kRate, 1, frames,
                       [=](int, std::uint32_t frame) { return 0.5 * (frame + 1) / frames; });
}

float RampAt(std::int64_t frame, std::int64_t frames)
{
    return float(std::lrint(0.5 * double(frame + 1) / double(frames) * 32767.0)) / 32768.0f;
}

TEST_F(AudioKitMixerTest, ASampleAtANegativeRatePlaysBackwardsAndEndsAtItsStart)
{
    constexpr std::int64_t kFrames = 1000;
    AudioKitSound* sound = MakeSound(Ramp(kFrames));
    ASSERT_NE(sound, nullptr);
    struct Case
    {
        const char* name;
        bool loop;
        unsigned from;
        // Where output frame i comes from, by the case.
        std::function<std::int64_t(std::int64_t)> source;
    };
    const Case cases[] = {
        {"from its end", false, kFrames - 1, [](std::int64_t i) { return kFrames - 1 - i; }},
        {"looping over its start", true, 300,
         [](std::int64_t i) { return ((300 - i) % kFrames + kFrames) % kFrames; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioKitChannel* channel = nullptr;
        ASSERT_EQ(m_System.PlaySound(sound, true, &channel), kAudioKitOK);
        channel->SetLoop(c.loop);
        channel->SetFrequency(-float(kRate));
        channel->SetPosition(c.from, kAudioKitTimePCM);
        float frequency = 0.0f;
        channel->GetFrequency(&frequency);
        EXPECT_EQ(frequency, -float(kRate));
        channel->SetPaused(false);
        const std::vector<float> heard = Render(2 * kFrames).left;
        // After the fade a start away from the sound's beginning takes.
        for (std::int64_t i = 128; i < (c.loop ? 2 * kFrames : kFrames); ++i)
            ASSERT_EQ(heard[std::size_t(i)], RampAt(c.source(i), kFrames)) << i;
        bool playing = false;
        channel->IsPlaying(&playing);
        EXPECT_EQ(playing, c.loop);
        if (!c.loop)
        {
            EXPECT_EQ(*std::max_element(heard.begin() + kFrames, heard.end()), 0.0f);
        }
        channel->Stop();
        Render(AudioKitSystem::kBlockFrames);
    }
    // At half the rate, from the end: each frame twice as long, and done after twice the frames.
    AudioKitChannel* channel = nullptr;
    ASSERT_EQ(m_System.PlaySound(sound, true, &channel), kAudioKitOK);
    channel->SetFrequency(-float(kRate) / 2.0f);
    channel->SetPosition(kFrames - 1, kAudioKitTimePCM);
    channel->SetPaused(false);
    const std::vector<float> heard = Render(2 * kFrames - 100).left;
    EXPECT_NEAR(heard[1000], RampAt(kFrames - 1 - 500, kFrames), 1e-3f);
    bool playing = false;
    channel->IsPlaying(&playing);
    EXPECT_TRUE(playing);
    Render(200);
    channel->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    sound->Release();
}

// A sound's last frame is mixed, stored or streamed: a click at its very end is heard.
TEST_F(AudioKitMixerTest, TheLastFrameOfASoundIsMixed)
{
    constexpr std::uint32_t kFrames = 1000;
    const std::vector<std::uint8_t> data = MakePCMWave(
        kRate, 1, kFrames, [](int, std::uint32_t frame) { return frame + 1 == kFrames ? 0.5 : 0.0; });
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "streamed" : "stored");
        AudioKitSound* sound = MakeSound(data, stream);
        ASSERT_NE(sound, nullptr);
        AudioKitChannel* channel = Play(sound);
        const std::vector<float> heard = Render(kFrames + 100).left;
        EXPECT_NEAR(heard[kFrames - 1], 0.5f, 1e-4f);
        bool playing = true;
        channel->IsPlaying(&playing);
        EXPECT_FALSE(playing);
        sound->Release();
    }
}

// A tone resampled to the output's rate leaves images of itself above the
// source's band: they lie 50 dB and more below the tone, which keeps its level.
TEST_F(AudioKitMixerTest, AResampledToneLeavesItsImagesFarBelowIt)
{
    struct Case
    {
        std::uint32_t rate;
        double hertz;
        // Where the strongest image lands in the 48 kHz output.
        double image;
    };
    const Case cases[] = {
        {44100, 15000.0, 48000.0 - (44100.0 - 15000.0)},
        {22050, 8000.0, 22050.0 - 8000.0},
        {32000, 11000.0, 32000.0 - 11000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        AudioKitSound* sound = MakeSound(Sine(c.rate, c.hertz, c.rate));
        ASSERT_NE(sound, nullptr);
        Play(sound, true);
        Render(1000);
        // A window of whole cycles of the tone and of the image.
        const std::vector<float> heard = Render(9600).left;
        const float tone = Tone(heard, float(c.hertz));
        const float image = Tone(heard, float(c.image));
        EXPECT_NEAR(20.0f * std::log10(tone / 0.5f), 0.0f, 1.5f);
        EXPECT_LT(20.0f * std::log10(image / tone), -50.0f);
        sound->Release();
    }
}

TEST_F(AudioKitMixerTest, AChannelsWaveDataAndSpectrumAreWhatItPlayedBeforeItsPan)
{
    // 1500 Hz lies on bin 64 of a 1024-value spectrum at 48 kHz.
    AudioKitSound* sound = MakeSound(Sine(kRate, 1500.0, kRate));
    ASSERT_NE(sound, nullptr);
    AudioKitChannel* channel = Play(sound, true);
    channel->SetVolume(0.5f);
    channel->SetPan(1.0f);
    std::vector<float> wave(1024);
    std::vector<float> spectrum(1024);
    // The first ask starts the record.
    EXPECT_EQ(channel->GetWaveData(wave.data(), 1024, 0), kAudioKitErrNotReady);
    Render(1024);
    EXPECT_EQ(channel->GetSpectrum(spectrum.data(), 1024, 0, 3), kAudioKitErrNotReady);
    ASSERT_EQ(channel->GetWaveData(wave.data(), 1024, 0), kAudioKitOK);
    Render(1024);
    ASSERT_EQ(channel->GetSpectrum(spectrum.data(), 1024, 0, 3), kAudioKitOK);
    EXPECT_NEAR(Tone(wave, 1500.0f), 0.25f, 1e-3f);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 64);
    // The pan sent it all to the right.
    std::vector<float> output(1024);
    ASSERT_EQ(m_System.GetOutputWaveData(output.data(), 1024, 0), kAudioKitOK);
    EXPECT_EQ(*std::max_element(output.begin(), output.end()), 0.0f);
    struct Case
    {
        const char* name;
        int count, offset;
    };
    const Case refused[] = {
        {"no samples", 0, 0},
        {"more than the record holds", int(AudioKitSystem::kWaveDataFrames) + 1, 0},
        {"a second side of a mono sound", 1024, 1},
        {"a side before the first", 1024, -1},
    };
    for (const Case& c : refused)
        EXPECT_EQ(channel->GetWaveData(wave.data(), c.count, c.offset), kAudioKitErrInvalidParam) << c.name;
    EXPECT_EQ(channel->GetSpectrum(spectrum.data(), 1000, 0, 0), kAudioKitErrInvalidParam);
    channel->Stop();
    EXPECT_EQ(channel->GetWaveData(wave.data(), 1024, 0), kAudioKitErrInvalidHandle);
    sound->Release();
    // A stereo sound's second side is its own.
    sound = MakeSound(
        MakePCMWave(kRate, 2, 4096, [](int side, std::uint32_t) { return side == 0 ? 0.25 : -0.5; }));
    ASSERT_NE(sound, nullptr);
    channel = Play(sound);
    channel->GetWaveData(wave.data(), 1024, 1);
    Render(2048);
    ASSERT_EQ(channel->GetWaveData(wave.data(), 1024, 1), kAudioKitOK);
    EXPECT_NEAR(wave[500], -0.5f, 1e-4f);
    ASSERT_EQ(channel->GetWaveData(wave.data(), 1024, 0), kAudioKitOK);
    EXPECT_NEAR(wave[500], 0.25f, 1e-4f);
    sound->Release();
}
} // namespace
