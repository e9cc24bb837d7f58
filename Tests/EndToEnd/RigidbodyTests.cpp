// Rigid bodies in the real player: fast bullets against a thin wall, and a
// body's own settings from a script.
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

// A script sets a body's own limits and thresholds: the spin stays within
// its maximum, a negative maximum is reported, and sleep comes and goes.
TEST(RigidbodyGame, ScriptsSetABodysOwnLimitsAndPutItToSleep)
{
    GameFolder folder("RigidbodyGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "body spin 2.00 max 2.00 iterations 12 sleep 0.40 0.30 collisions False cone True inertia 0.71",
        "body asleep True then False",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"body "}), expected) << result.output;
    EXPECT_NE(result.output.find("value must be greater than or equal to 0"), std::string::npos)
        << result.output;
}
