// Textures without pixels, block-compressed textures whose sizes are not
// powers of two, and a movie with sound started long after start-up, in a
// game the real player runs.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EndToEnd;

// The game's clock follows the captured mix, so the script's fixed frame
// steps (a second a frame, then 50 frames a second) bring the movie's start
// to 30 s of game time at once. The movie has five pictures, 0.2 s apart,
// all stored ahead of its six channels of sound, each one of the generator's
// six bars (picture f shows bar (f + 3) % 6); the script reads every frame
// back from a render texture and saves the last one.
TEST(EdgeAssets, TexturesWithoutPixelsAreRefusedAndALateMovieShowsEveryPicture)
{
    GameFolder folder("EdgeAssetsGame");
    const ChildProcessResult result = RunIntoWaveFile(folder, folder.Root() / "out.wav");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> checks = LinesStartingWith(result.output, {"edge check "});
    EXPECT_EQ(checks.size(), 6u) << result.output;
    for (const std::string& line : checks)
        EXPECT_TRUE(line.ends_with(" ok")) << line;
    EXPECT_NE(result.output.find("movie started at 30 s with 6 channels"), std::string::npos)
        << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"movie pictures:"}),
              std::vector<std::string>{"movie pictures: 3 4 5 0 1"})
        << result.output;
    EXPECT_NE(result.output.find("movie picture count 5"), std::string::npos) << result.output;

    const Picture last = ReadPicture(folder.Root() / "last-picture.png");
    ASSERT_EQ(last.width, 16u);
    const unsigned char* middle = last.At(8, 8);
    // The last picture's bar: green.
    EXPECT_LE(middle[0], 10);
    EXPECT_GE(middle[1], 245);
    EXPECT_LE(middle[2], 10);
}
