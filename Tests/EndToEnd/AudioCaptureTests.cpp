// What scripts make of sources, heard in the captured mix: a restart by a
// speaker-mode change, a delayed start, a pitch, a reverb preset, a one-shot
// at half volume, and setters that hold their values in range.
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace EndToEnd;

namespace
{
float RootMeanSquare(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / double(count)));
}
} // namespace

// Each sound starts in a frame after the one before it has ended: it is
// found by its onset and measured against the ones before it.
TEST(AudioCapture, ARestartADelayedStartAPitchAReverbPresetAndAOneShotShapeTheOutput)
{
    GameFolder folder("AudioCaptureGame");
    const fs::path wave = folder.Root() / "out.wav";
    const ChildProcessResult result = RunIntoWaveFile(folder, wave);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> checks = LinesStartingWith(result.output, {"capture check "});
    EXPECT_EQ(checks.size(), 25u) << result.output;
    for (const std::string& line : checks)
        EXPECT_TRUE(line.ends_with(" ok")) << line;
    ASSERT_NE(result.output.find("capture done"), std::string::npos) << result.output;

    int rate = 0;
    const std::vector<float> left = ReadWaveChannel(wave, 0, rate);
    const std::vector<float> right = ReadWaveChannel(wave, 1, rate);
    ASSERT_EQ(rate, 48000);
    const std::size_t window = std::size_t(rate / 10);

    // Played in the same frame, the right tone 44100 samples of the 48 kHz
    // output after the left one.
    const std::size_t now = FindOnset(left, 0, 0.02f);
    const std::size_t delayed = FindOnset(right, 0, 0.02f);
    ASSERT_LT(delayed, right.size());
    EXPECT_NEAR(double(delayed) - double(now), 44100.0, 2.0);
    EXPECT_NEAR(ToneAmplitude(right.data() + delayed + window, window, 440.0f, rate), 0.5f, 0.05f);

    // The first 10 ms step from `from` on whose amplitude of the frequency
    // the test accepts; the size when none does.
    const std::size_t step = std::size_t(rate / 100);
    const auto firstStep = [&](std::size_t from, float frequency, auto accepts)
    {
        for (std::size_t at = from; at + step <= left.size(); at += step)
            if (accepts(ToneAmplitude(left.data() + at, step, frequency, rate)))
                return at;
        return left.size();
    };

    // At pitch 2: an octave up, for half as long.
    const std::size_t pitched = FindOnset(left, now + std::size_t(rate / 2), 0.02f);
    ASSERT_LT(pitched + 4 * window, left.size());
    const std::size_t inside = pitched + window / 5;
    EXPECT_NEAR(ToneAmplitude(left.data() + inside, window, 880.0f, rate), 0.5f, 0.05f);
    EXPECT_LT(ToneAmplitude(left.data() + inside, window, 440.0f, rate), 0.05f);
    const std::size_t pitchedEnd =
        firstStep(pitched, 880.0f, [](float amplitude) { return amplitude < 0.25f; });
    EXPECT_NEAR(double(pitchedEnd - pitched) / rate, 0.2, 0.02);

    // The bathroom preset decays by 60 dB in 1.49 s after the 20 ms burst.
    const std::size_t burst =
        firstStep(pitchedEnd, 1000.0f, [](float amplitude) { return amplitude > 0.2f; });
    ASSERT_LT(burst + 2 * std::size_t(rate), left.size());
    // The room's loop, started before the restart, never sounds.
    EXPECT_NEAR(double(firstStep(0, 1000.0f, [](float amplitude) { return amplitude > 0.2f; })),
                double(burst), double(step));
    const float early = RootMeanSquare(left, burst + window, window);
    const float late = RootMeanSquare(left, burst + 6 * window, window);
    ASSERT_GT(early, 0.003f) << "no reverb tail";
    ASSERT_GT(late, 0.0f);
    const double decayTime = 60.0 * 0.5 / (20.0 * std::log10(double(early) / double(late)));
    EXPECT_NEAR(decayTime, 1.49, 0.45);

    // With the preset off, the burst has no tail.
    const std::size_t plain = firstStep(burst + std::size_t(rate * 7 / 5), 1000.0f,
                                        [](float amplitude) { return amplitude > 0.2f; });
    ASSERT_LT(plain + 2 * window, left.size()) << "no second burst";
    EXPECT_LT(RootMeanSquare(left, plain + window, window), 0.001f);

    // The one-shot at half volume of the left source, its two seconds whole
    // while a level loads beside it and decodes its minute-long clip, which
    // keeps no decoder under the mixer lock.
    const std::size_t oneShot = FindOnset(left, plain + window, 0.02f);
    ASSERT_LT(oneShot + 2 * std::size_t(rate), left.size()) << "no one-shot";
    for (std::size_t at = oneShot + step; at + 2 * step <= oneShot + 2 * std::size_t(rate); at += step)
        EXPECT_NEAR(ToneAmplitude(left.data() + at, step, 440.0f, rate), 0.25f, 0.03f)
            << double(at - oneShot) / rate << " s into the one-shot";
    EXPECT_LT(ToneAmplitude(right.data() + oneShot + window, window, 440.0f, rate), 0.01f);
    EXPECT_EQ(result.output.find("under the mixer lock"), std::string::npos) << result.output;

    // The setters that hold their values in range, heard after the
    // one-shot's two seconds: volume 2 plays at 1, the tone's own 0.5.
    const std::size_t loud = FindOnset(left, oneShot + 2 * std::size_t(rate) + step / 4, 0.02f);
    ASSERT_LT(loud + 4 * window, left.size()) << "no tone at volume 2";
    EXPECT_NEAR(ToneAmplitude(left.data() + loud + window, window, 440.0f, rate), 0.5f, 0.05f);
    // Each sound starts a frame or more after the one before has ended.
    // Volume -1 plays as silence for the tone's 0.4 s, then pan -2 puts the
    // right speaker's tone wholly on the left.
    const std::size_t panned = FindOnset(left, loud + 4 * window + window / 2, 0.02f);
    ASSERT_LT(panned + 4 * window, left.size()) << "no tone at pan -2";
    EXPECT_GT(double(panned - loud) / rate, 0.79);
    EXPECT_LT(RootMeanSquare(left, loud + 4 * window + window / 2, panned - loud - 4 * window - window),
              0.001f);
    EXPECT_NEAR(ToneAmplitude(left.data() + panned + window, window, 440.0f, rate), 0.5f, 0.05f);
    EXPECT_LT(ToneAmplitude(right.data() + panned + window, window, 440.0f, rate), 0.01f);
    // Pitch 5: 2200 Hz for a fifth of the tone's time.
    const std::size_t fast = FindOnset(left, panned + 4 * window + step / 4, 0.02f);
    ASSERT_LT(fast + window, left.size()) << "no tone at pitch 5";
    EXPECT_NEAR(ToneAmplitude(left.data() + fast + step, 5 * step, 2200.0f, rate), 0.5f, 0.05f);
    EXPECT_LT(RootMeanSquare(left, fast + window, window), 0.001f);
}
