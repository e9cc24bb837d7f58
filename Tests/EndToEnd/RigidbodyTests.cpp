// Rigid bodies in the real player: fast bullets against a thin wall.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

TEST(RigidbodyGame, ContinuousBulletsStopAtAThinWallAndDiscreteOnesPassThrough)
{
    GameFolder folder("RigidbodyGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "ccd Plain mode 0 passed",
        "ccd Continuous mode 1 stopped",
        "ccd Scripted mode 2 stopped",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"ccd "}), expected) << result.output;
}
