// Clips whose sound streams in while they play: a movie's sound and a
// download's, heard through OpenAL Soft's wave-file output.
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace EndToEnd;

// The game plays its movie (two seconds of a 440 Hz tone at amplitude 0.5
// beside its pictures) through an audio source, then a downloaded Ogg Vorbis
// file (one second of 440 Hz at 0.4) through the clip that streams from the
// download. The output runs in real time: the two sounds are found by their
// onsets and told apart by their levels.
TEST(AudioStream, AMoviesSoundAndADownloadedClipPlayThroughAnAudioSource)
{
    GameFolder folder("AudioStreamGame");
    const std::vector<std::uint8_t> ogg = MakeOggVorbis(2, 44100, 44100);
    std::ofstream(folder.Root() / "Data" / "tone.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
    const fs::path wave = folder.Root() / "out.wav";
    const ChildProcessResult result = RunIntoWaveFile(folder, wave);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> checks = LinesStartingWith(result.output, {"stream check "});
    EXPECT_EQ(checks.size(), 5u) << result.output;
    for (const std::string& line : checks)
        EXPECT_TRUE(line.ends_with(" ok")) << line;
    for (const char* step :
         {"movie sound started", "movie sound ended", "download sound started", "download sound ended"})
        EXPECT_NE(result.output.find(step), std::string::npos) << step << "\n" << result.output;

    int rate = 0;
    const std::vector<float> left = ReadWaveChannel(wave, 0, rate);
    const std::vector<float> right = ReadWaveChannel(wave, 1, rate);
    ASSERT_EQ(rate, 48000);
    const std::size_t window = std::size_t(rate / 10);
    const auto level = [&](const std::vector<float>& channel, std::size_t at)
    { return ToneAmplitude(channel.data() + at, window, 440.0f, rate); };

    // The movie's sound, without a gap, for most of its two seconds: its end
    // is cut where the movie's last picture ends it.
    const std::size_t movie = FindOnset(left, 0, 0.02f);
    ASSERT_LT(movie + std::size_t(rate * 3 / 2), left.size());
    std::size_t at = movie + window;
    for (; at + window < left.size() && level(left, at) > 0.45f; at += window)
        EXPECT_LT(level(left, at), 0.55f) << double(at - movie) / rate << " s into the movie";
    EXPECT_GE(at - movie, std::size_t(rate * 6 / 5)) << "the movie's sound broke off";
    EXPECT_NEAR(level(right, movie + window), 0.5f, 0.05f);

    // The download's sound follows, quieter.
    const std::size_t download = FindOnset(left, at + window, 0.02f);
    ASSERT_LT(download + std::size_t(rate * 9 / 10), left.size()) << "no sound after the movie's";
    for (std::size_t from = download + window; from + window < download + std::size_t(rate * 9 / 10);
         from += window)
    {
        EXPECT_NEAR(level(left, from), 0.4f, 0.04f)
            << double(from - download) / rate << " s into the download";
        EXPECT_NEAR(level(right, from), 0.4f, 0.04f);
    }
}
