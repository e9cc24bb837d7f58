// Clips whose sound streams in while they play: a movie's sound and a
// download's, heard in the captured mix.
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace EndToEnd;

// The game plays its movie (two seconds of a 440 Hz tone at amplitude 0.5
// beside its pictures) through an audio source, then a downloaded Ogg Vorbis
// file (one second of 440 Hz at 0.4) through the clip that streams from the
// download.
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
    ASSERT_EQ(left.size(), right.size());

    // The output is cut into tenths of a second from the first sound on, and
    // each is told by its level of the tone: the movie's (0.5), the
    // download's (0.4), or neither (silence, or a tenth across a change).
    const std::size_t window = std::size_t(rate / 10);
    const std::size_t start = FindOnset(left, 0, 0.02f);
    std::vector<char> kinds;
    for (std::size_t at = start; at + window <= left.size(); at += window)
    {
        const float level = ToneAmplitude(left.data() + at, window, 440.0f, rate);
        EXPECT_NEAR(ToneAmplitude(right.data() + at, window, 440.0f, rate), level, 0.01f)
            << "both sides alike";
        EXPECT_LT(level, 0.55f) << double(at - start) / rate << " s in";
        kinds.push_back(level > 0.45f ? 'm' : level > 0.36f && level < 0.44f ? 'd' : '-');
    }
    const std::string heard(kinds.begin(), kinds.end());
    // Two seconds of the movie's sound, its end cut where its last picture
    // ends the movie; then the download's second.
    EXPECT_GE(std::count(heard.begin(), heard.end(), 'm'), 12) << heard;
    EXPECT_GE(std::count(heard.begin(), heard.end(), 'd'), 7) << heard;
    EXPECT_LT(heard.rfind('m'), heard.find('d')) << heard;
    EXPECT_EQ(heard.front(), 'm') << heard;
}

// A download whose setup header is damaged past the page checks opens, but
// its moves fail: the stream ends there with one report, and the game plays
// on instead of dying on the output thread.
TEST(AudioStream, ADamagedDownloadedClipMovedWhileItLoopsEndsWithAReport)
{
    GameFolder folder("DamagedStreamGame");
    const std::vector<std::uint8_t> ogg = WithByteDamaged(MakeOggVorbis(2, 44100, 44100), 600, 0xFF);
    std::ofstream(folder.Root() / "Data" / "damaged.ogg", std::ios::binary)
        .write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    for (const char* line : {"damaged stream started", "played on"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    EXPECT_NE(result.output.find("A streamed sound could not be decoded on"), std::string::npos)
        << result.output;
}
