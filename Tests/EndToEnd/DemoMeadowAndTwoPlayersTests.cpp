// The demo's third level, the meadow on a terrain, drawn as its committed
// references show it, and two real demo players in one courtyard over
// loopback.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <future>
#include <string>

namespace
{
using namespace EndToEnd;

void ExpectInOrder(const std::string& log, std::initializer_list<std::string> lines)
{
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const std::size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << log;
        if (found != std::string::npos)
            at = found + line.size();
    }
}

// The three coordinates the log line starting with the text gives after it.
std::array<float, 3> PlaceAfter(const std::string& log, const std::string& text)
{
    std::array<float, 3> place{NAN, NAN, NAN};
    const std::size_t found = log.find(text);
    if (found != std::string::npos)
        std::sscanf(log.c_str() + found + text.size(), " %f, %f, %f", &place[0], &place[1], &place[2]);
    return place;
}

void ExpectNear(const std::array<float, 3>& seen, const std::array<float, 3>& owned, float tolerance)
{
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(seen[axis], owned[axis], tolerance) << "axis " << axis;
}

// Played through the first two levels into the meadow in a window, 640 by
// 480: the ball rolls down the hill's path on the terrain's collider among
// grass and wind-bent trees, then the demo switches to the walker, whose
// character controller stands on the terrain.
TEST(DemoMeadow, TheBallRollsOnTheTerrainAndTheWalkerStandsOnItAsTheReferencesShow)
{
    GameFolder folder(DEMO_FOLDER);
    PinRendering(folder);
    PinFonts(folder);
    const ChildProcessResult result =
        folder.Run({"-logfile", "-frames", "881", "-screenshots", "720,880"}, "SDL_VIDEODRIVER=offscreen");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ExpectInOrder(result.output, {"Demo: loading level 3", "Demo: level 3 loaded, the director kept",
                                  "Demo: you roll the ball; it is at 67, 8, 0.0 above the ground",
                                  "Demo: the walker stands on the terrain, its feet 0.1 above the ground",
                                  "Demo: you walk; the ball lies at 66, 19, 0.0 above the ground",
                                  "Demo: quitting after 881 frames"});
    // The splat layers, trees and their shaders are all there.
    for (const char* failure : {"Terrain splat", "The tree", "could not be loaded", "Exception"})
        EXPECT_EQ(result.output.find(failure), std::string::npos) << failure << "\n" << result.output;
    for (const char* name : {"demo-720.png", "demo-880.png"})
    {
        SCOPED_TRACE(name);
        const std::string reference = (fs::path(DEMO_REFERENCES) / name).string();
        ExpectLikeReferenceImage(ReadPicture(folder.Root() / "Data" / name), reference.c_str());
    }
}

// The switch key, pressed through the input plug-in, hands the arrow keys
// from the ball to the walker: held up, the arrow walks the walker's
// character controller forward over a flat terrain and leaves the ball
// where it lay; pressed again, the key hands them back.
TEST(DemoMeadow, TheSwitchKeyHandsTheArrowKeysFromTheBallToTheWalkerAndBack)
{
    GameFolder folder("DemoWalkKeysGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(
        LinesStartingWith(result.output, {"Demo: you", "Demo: the walker", "walk keys: "}),
        (std::vector<std::string>{"Demo: you roll the ball; it is at 20, 20, 0.0 above the ground",
                                  "Demo: you walk; the ball lies at 20, 20, 0.0 above the ground",
                                  // It starts 0.3 above the ground.
                                  "Demo: the walker stands on the terrain, its feet 0.1 above the ground",
                                  // 18 frames of up, from the frame after the press to the
                                  // release, at 4 units a second.
                                  "walk keys: the walker went 1.2 forward and 0.0 aside, the ball 0.0",
                                  "Demo: you roll the ball; it is at 20, 20, 0.0 above the ground"}));
}

// A server and a visitor, both the demo in batch mode: the visitor's ball,
// pushed at its start, reaches the pickup the server made for it; the server
// sees it there and destroys the pickup on both sides; each hears the
// other's chat line; and as the visitor leaves, each side's copy of the
// other's ball is where its owner has it.
TEST(DemoTwoPlayers, ServerAndVisitorSeeEachOthersBallsChatAndSeeThePickupComeAndGo)
{
    GameFolder server(DEMO_FOLDER);
    GameFolder visitor(DEMO_FOLDER);
    const std::string port = std::to_string(FreeUdpPort());
    const fs::path serverLog = server.Root() / "server.log";
    const fs::path visitorLog = visitor.Root() / "visitor.log";
    auto serverRun =
        std::async(std::launch::async,
                   [&] {
                       return server.Run({"-batchmode", "-logfile", serverLog.string(), "-server", port});
                   });
    // The visitor would give up on a server still starting.
    const bool serving = AwaitLogLine(serverLog, "Demo: serving two players on port", serverRun);
    ASSERT_TRUE(serving) << serverRun.get().output;
    const ChildProcessResult visitorResult =
        visitor.Run({"-batchmode", "-logfile", visitorLog.string(), "-connect", "127.0.0.1:" + port});
    const ChildProcessResult serverResult = serverRun.get();
    const std::string serverText = ReadFile(serverLog);
    const std::string visitorText = ReadFile(visitorLog);
    ASSERT_EQ(serverResult.exitCode, 0) << serverResult.output << serverText;
    ASSERT_EQ(visitorResult.exitCode, 0) << visitorResult.output << visitorText;

    ExpectInOrder(serverText, {"Demo: serving two players on port " + port, "Demo: player 1 joins",
                               "Demo: a pickup appears at 2.00, 0.75, -7.00",
                               "Demo: the other player's ball takes the pickup at 2.00, 0.75, -7.00",
                               "Demo: the pickup is gone", "Demo: player 1 leaves"});
    ExpectInOrder(serverText, {"Demo: the other player's ball arrives at 7.00, 0.75, -7.00",
                               "Demo: the other player's ball takes the pickup"});
    EXPECT_NE(serverText.find("Demo: player 1 says \"Hello from the visitor!\""), std::string::npos)
        << serverText;
    ExpectInOrder(visitorText, {"Demo: joining 127.0.0.1:" + port, "Demo: joined as player 1",
                                "Demo: a pickup appears at 2.00, 0.75, -7.00", "Demo: the pickup is gone",
                                "Demo: leaving"});
    EXPECT_NE(visitorText.find("Demo: player 0 says \"Welcome to the courtyard!\""), std::string::npos)
        << visitorText;

    // Both balls stood still once the pickup was gone, a second before the
    // visitor left, so each side's copy holds the other's last place.
    const std::array<float, 3> visitorBall = PlaceAfter(visitorText, "Demo: leaving; my ball is at");
    ExpectNear(PlaceAfter(serverText, "Demo: the other player's ball was last at"), visitorBall, 0.01f);
    // It rolled from its start at x = 7 to the pickup at x = 2 or past it.
    EXPECT_LT(visitorBall[0], 3.0f);
    ExpectNear(PlaceAfter(visitorText, "Demo: the other player's ball is at"),
               PlaceAfter(serverText, "leaves; my ball is at"), 0.01f);
    for (const std::string* text : {&serverText, &visitorText})
    {
        for (const char* failure : {"within 60 seconds", "cannot", "Exception", "failed", "refused"})
            EXPECT_EQ(text->find(failure), std::string::npos) << failure << "\n" << *text;
    }
}
} // namespace
