// Sound as the player mixes it for the game's clock: a clip played faster
// than the output's rate and 48 streams started in one frame. (That no
// stream's decoding holds the mixer thread is the kit's own test: a
// real-time output would hear the machine's load as well.)
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace EndToEnd;

namespace
{
float Decibels(float level, float reference)
{
    return 20.0f * std::log10(std::max(level, 1e-9f) / reference);
}
} // namespace

// The clip's 4 kHz and 15 kHz play at 8 kHz and 30 kHz: the second lies
// above the output's band and, folded, would sound at 18 kHz. The streams'
// 468.75 Hz at 22.05 kHz leaves its image at 21.58 kHz. Each lies more than
// 50 dB below its tone, and in no two blocks of the capture do the clip or
// the streams fall silent.
TEST(AudioPitchAndStreams, AClipAtPitchTwoAndStreamsStartedAtOnceHaveNoImageAndNoGap)
{
    GameFolder folder("AudioPitchAndStreamsGame");
    const fs::path wave = folder.Root() / "out.wav";
    const ChildProcessResult result = RunIntoWaveFile(folder, wave);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> checks = LinesStartingWith(result.output, {"pitch and streams check "});
    EXPECT_EQ(checks.size(), 2u) << result.output;
    for (const std::string& line : checks)
        EXPECT_TRUE(line.ends_with(" ok")) << line;
    ASSERT_NE(result.output.find("pitch and streams done"), std::string::npos) << result.output;

    int rate = 0;
    const std::vector<float> left = ReadWaveChannel(wave, 0, rate);
    ASSERT_EQ(rate, 48000);
    // Two mix blocks, in which the streams' tone runs whole cycles.
    constexpr std::size_t kWindow = 1024;
    const auto level = [&](std::size_t at, float hertz)
    { return HannToneAmplitude(left.data() + at, kWindow, hertz, rate); };
    constexpr float kClipLevel = 0.25f;
    constexpr float kStreamsLevel = 48 * 0.5f / 96;
    constexpr float kStreamHertz = 468.75f;

    const std::size_t clip = FindOnset(left, 0, 0.02f);
    std::size_t streams = clip;
    while (streams + kWindow <= left.size() && level(streams, kStreamHertz) < 0.02f)
        streams += kWindow / 4;
    // The streams start a second into the clip and play for two; all of them
    // within a fifth of a second of the first.
    const std::size_t allStreams = streams + std::size_t(rate) / 5;
    const std::size_t end = streams + std::size_t(rate) * 19 / 10;
    ASSERT_LT(end, left.size()) << "no streams";
    EXPECT_NEAR(double(streams - clip) / rate, 1.0, 0.2);
    for (std::size_t at = clip + kWindow; at < end; at += kWindow)
    {
        SCOPED_TRACE(testing::Message() << double(at - clip) / rate << " s into the clip");
        ASSERT_GT(level(at, 8000.0f), 0.9f * kClipLevel) << "a gap";
        EXPECT_LT(Decibels(level(at, 18000.0f), kClipLevel), -50.0f);
        if (at < streams)
            continue;
        EXPECT_LT(Decibels(level(at, 22050.0f - kStreamHertz), kStreamsLevel), -50.0f);
        if (at >= allStreams)
        {
            ASSERT_NEAR(level(at, kStreamHertz), kStreamsLevel, 0.1f * kStreamsLevel) << "a gap";
        }
    }
}
