// The demo's courtyard and hall as a game: what its log tells of the gate,
// the sparks, the sounds and the titles, what its mix sounds like, and its
// pause menu under the input plug-in.
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace EndToEnd;

namespace
{
constexpr float kKnockHertz = 1760.0f;

float RootMeanSquare(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / double(count)));
}

// The amplitude of the strongest tone from `from` to `to` Hz, in steps of 10 Hz.
float StrongestTone(const float* samples, std::size_t count, float from, float to, int rate)
{
    float strongest = 0.0f;
    for (float hertz = from; hertz <= to; hertz += 10.0f)
        strongest = std::max(strongest, HannToneAmplitude(samples, count, hertz, rate));
    return strongest;
}

bool Logged(const std::string& log, const std::string& line)
{
    return log.find(line + "\n") != std::string::npos;
}
} // namespace

// The whole demo, batch mode, its mix captured at 48 kHz in step with its
// 60 frames a second. The music plays from the first frame; the lamp's hum
// falls off with distance along its own curve; the first knock on the boxes
// (frame 80) rings out over the music; the ball starts behind the glass,
// is kicked there with a knock at frame 40 and comes out at frame 54; the
// ball pushed left at frame 160 swings the gate open; sparks land; the
// title follows the level in the DejaVu serif; the hall echoes.
TEST(DemoCourtyard, TheMusicTheHumAndTheKnocksAreHeardAndTheLogTellsOfGateSparksAndTitles)
{
    GameFolder folder(DEMO_FOLDER);
    // As the demo's screenshot runs: the level load's operation outlives the
    // run in the leak checker's eyes.
    PinRendering(folder);
    PinFonts(folder);
    const fs::path wave = folder.Root() / "demo.wav";
    const ChildProcessResult result = RunIntoWaveFile(folder, wave);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& log = result.output;
    for (const char* line :
         {"GUI: the title reads \"The Courtyard\" in DejaVu Serif, width 207",
          "Sound: the ball is behind the glass at frame 0", "Sound: the ball is in the open at frame 54",
          "Sound: a knock on Box 4 at frame 80", "Sparks: a spark lands on Ground",
          "Sound: a knock on Gate at frame 192", "Gate: the gate swings open past 10 degrees",
          "Sparks: a spark lands on Gate", "GUI: the title reads \"The Hall\" in DejaVu Serif, width 122",
          "Demo: quitting after 900 frames"})
        EXPECT_TRUE(Logged(log, line)) << line << "\n" << log;
    EXPECT_EQ(LinesStartingWith(log, {"Sound: a knock on "}).size(), 6u) << log;

    int rate = 0;
    const std::vector<float> left = ReadWaveChannel(wave, 0, rate);
    ASSERT_EQ(rate, 48000);
    // A frame's share of samples for each of the 600 frames played, and for
    // the frames the level load took.
    EXPECT_GE(left.size(), 600u * 800u);
    const std::size_t window = std::size_t(rate / 20);
    const auto atFrame = [](int frame) { return std::size_t(frame) * 800u; };

    // The music: its first chord's bass note, A at 220 Hz, and a steady level.
    EXPECT_GT(ToneAmplitude(left.data() + atFrame(10), window, 220.0f, rate), 0.01f);
    for (int frame : {10, 40, 200, 350, 500})
        EXPECT_GT(RootMeanSquare(left, atFrame(frame), window), 0.01f) << "frame " << frame;

    // The lamp's hum (98 Hz) by its custom roll-off curve: 12.07 units away
    // at frame 0 its gain is 0.168, 14.41 away at frame 60 (the same place in
    // its one-second loop) 0.068, 2.47 times less; the logarithmic roll-off
    // would make it 1.19, none 1.
    const std::vector<float> right = ReadWaveChannel(wave, 1, rate);
    const auto hum = [&](int frame)
    {
        const std::size_t at = atFrame(frame), count = std::size_t(rate / 10);
        return std::hypot(ToneAmplitude(left.data() + at, count, 98.0f, rate),
                          ToneAmplitude(right.data() + at, count, 98.0f, rate));
    };
    EXPECT_NEAR(hum(0) / hum(60), 2.47, 0.5);

    // The knock's ring stands out of the music for a moment at its frame.
    const float before = ToneAmplitude(left.data() + atFrame(70), window, kKnockHertz, rate);
    const float knock = ToneAmplitude(left.data() + atFrame(80), window, kKnockHertz, rate);
    EXPECT_GT(knock, 0.005f);
    EXPECT_GT(knock, 10.0f * before);

    // Behind the glass the kick's knock is muffled: its ring (1760 Hz,
    // shifted a little as the ball flies) is low-passed at 900 Hz, its thud
    // (140 Hz) is not. The knocks in the open keep the clip's balance of
    // 0.55 to 0.35. (A frame's sound starts a frame's share earlier.)
    const auto balance = [&](int frame)
    {
        const float* at = left.data() + atFrame(frame - 1);
        return StrongestTone(at, window, 1660.0f, 1860.0f, rate) /
               StrongestTone(at, window, 120.0f, 160.0f, rate);
    };
    const float open = balance(80);
    EXPECT_NEAR(open, 0.55f / 0.35f, 0.3f);
    EXPECT_LT(balance(40), 0.5f * open);

    // The hall's reverb rings the music's notes on. The music loops every
    // 8 seconds from the first sample; its notes of 659 Hz end 0.75, 1.75,
    // 4.75 and 5.75 seconds into the loop, those of 587 Hz 6.75 and 7.75,
    // each followed by none of its pitch for a while. In the courtyard (the
    // first 5 seconds) nothing of a note is left 30 ms after its end; in the
    // hall (the next 5 seconds, after the level load) a tenth is.
    const std::size_t count = std::size_t(rate) * 3 / 20;
    const auto after = [&](double end, float hertz)
    {
        const float note =
            HannToneAmplitude(left.data() + std::size_t((end - 0.2) * rate), count, hertz, rate);
        return HannToneAmplitude(left.data() + std::size_t((end + 0.03) * rate), count, hertz, rate) / note;
    };
    const std::pair<double, float> noteEnds[] = {{0.75, 659.26f}, {1.75, 659.26f}, {4.75, 659.26f},
                                                 {5.75, 659.26f}, {6.75, 587.33f}, {7.75, 587.33f}};
    int ringing = 0;
    for (double loop = 0.0; (loop + 0.2) * rate < double(left.size()); loop += 8.0)
        for (const auto& [end, hertz] : noteEnds)
        {
            if ((loop + end + 0.2) * rate >= double(left.size()))
                break;
            const float share = after(loop + end, hertz);
            if (loop + end < 5.0)
                EXPECT_LT(share, 0.03f) << "the note ending at " << end << " s";
            else if (share > 0.06f)
                ++ringing;
        }
    EXPECT_GE(ringing, 2);
}

// P opens the menu, which stops the game's clock and its time; down moves
// the keyboard focus to the volume slider, left twice and right once leave
// the music at 0.5; up twice returns the focus to Resume, which Return
// presses. P opens the menu again and a click on Quit ends the game.
TEST(DemoCourtyard, ThePauseMenuFollowsTheKeyboardFocusAndTheMouse)
{
    GameFolder folder("DemoMenuGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"GUI: ", "menu keys: "}),
              (std::vector<std::string>{"GUI: paused", "GUI: music volume 0.5", "GUI: music volume 0.4",
                                        "menu keys: while paused the clock stands True, time scale 0",
                                        "GUI: music volume 0.5", "GUI: resumed",
                                        "menu keys: resumed, time scale 1, music volume 0.5", "GUI: paused",
                                        "GUI: quit from the menu", "menu keys: quit at frame 28"}))
        << result.output;
}
