// Physics queries and collision messages in the real player: a table of rays
// from a script, and a ball falling onto a ground box where each side's
// script sees the collision from its own side.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace EndToEnd;

TEST(PhysicsQuery, RaysAnswerTheTableAndEachSideSeesTheCollisionFromItsOwnSide)
{
    GameFolder folder("PhysicsQueryGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> rays = {
        "query ray infinite True Ball 6.50",
        "query ray short False",
        "query ray zero direction False",
        "query ray negative distance False",
        "query ray no layers False",
        "query ray from below True Ground 4.00",
        "query ray past the side False",
        "query ray not a number False",
        "query ray all 2 nearest Ball farthest Ground",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"query ray "}), rays) << result.output;
    // The ground's record is the ball's with the two sides swapped: the
    // other collider, the normal and the relative velocity turn round.
    std::vector<std::string> entered = LinesStartingWith(result.output, {"query enter "});
    std::sort(entered.begin(), entered.end());
    const std::vector<std::string> sides = {
        "query enter Ball sees Ground body False own Ball other Ground normal 1.00 approaching up",
        "query enter Ground sees Ball body True own Ground other Ball normal -1.00 approaching down",
    };
    EXPECT_EQ(entered, sides) << result.output;
}
