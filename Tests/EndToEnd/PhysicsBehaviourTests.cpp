// Physics behaviour in the real player, from scenes a script builds: static
// against dynamic friction and anisotropic friction.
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
