// Character controllers and wheel colliders in the real player: a
// controller from the scene climbs a 0.3 step, one refuses a 60 degree ramp
// at its 45 degree limit, one walks into a wall and hears the hits; a car of
// four wheels rests on its springs, accelerates, brakes and steers.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

TEST(Character, ControllersClimbStepsRefuseSteepRampsAndACarDrives)
{
    GameFolder folder("CharacterGame");
    const ChildProcessResult result = folder.Run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "character loaded 0.4 2.0 45.0 0.3 grounded False",
        "character wheel 0.4 curve 1.0 20000.0 steer 0.0",
        "character car rests True on Ground carrying True",
        "character car accelerates True rpm True",
        "character car brakes True",
        "character steer 20.0",
        "character car steers True upright True",
        "character climber on the step True grounded True",
        "character ramp refused True flags Sides, Below",
        "character wall flags Sides, Below speed 0.0 hits True",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"character "}), expected) << result.output;
}
