// Physics behaviour in the real player, from scenes a script builds: static
// against dynamic friction, anisotropic friction, queries that meet wheels
// and joint limits.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <optional>

using namespace EndToEnd;

namespace
{
// One run of the game serves every test.
class PhysicsBehaviour : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GameFolder folder("PhysicsBehaviourGame");
        run = folder.Run();
    }
    static void TearDownTestSuite() { run.reset(); }

    void SetUp() override { ASSERT_EQ(run->exitCode, 0) << run->output; }

    static std::optional<ChildProcessResult> run;
};
std::optional<ChildProcessResult> PhysicsBehaviour::run;
} // namespace

// A box stays on a slope its static friction holds and slides down a steeper
// one; a sled pushed at 45 degrees to its runners keeps only the speed along them.
TEST_F(PhysicsBehaviour, FrictionIsStaticUntilTheSurfacesSlipAndAnisotropicAlongTheRunners)
{
    const std::vector<std::string> expected = {
        "behaviour friction resting moved 0.00",
        "behaviour friction sliding moved more than 3 True",
        "behaviour friction sled x 0.00 z 2.00",
    };
    EXPECT_EQ(LinesStartingWith(run->output, {"behaviour friction "}), expected) << run->output;
}

// A ray along a parked car's front axle meets the near wheel 0.4 short of its
// centre, and the far wheel too; a sweep and an overlap meet the wheel as well.
TEST_F(PhysicsBehaviour, RaysSweepsAndOverlapsMeetTheWheels)
{
    const std::vector<std::string> expected = {
        "behaviour wheel ray True Wheel FL 9.60",
        "behaviour wheel ray all 2",
        "behaviour wheel sweep True Wheel FL 9.50",
        "behaviour wheel overlap 1 Wheel FL",
    };
    EXPECT_EQ(LinesStartingWith(run->output, {"behaviour wheel "}), expected) << run->output;
}

// Pushed across for two seconds, a ball on a configurable joint stops at its
// 30 degree swing cone, one on a linear limit at its 0.5 sphere and one on a
// character joint at its 40 degree cone; a ball put off a projecting joint is
// back after one step; a stiff drive holds its ball 0.5 along the joint's axis.
TEST_F(PhysicsBehaviour, JointsHoldTheirConesAndSpheresAndProject)
{
    const std::vector<std::string> expected = {
        "behaviour joint projected back True",
        "behaviour joint cone at 30 True",
        "behaviour joint sphere 0.50",
        "behaviour joint character cone at 40 True",
        "behaviour joint driven 0.50",
    };
    EXPECT_EQ(LinesStartingWith(run->output, {"behaviour joint "}), expected) << run->output;
}
