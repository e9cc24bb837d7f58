// A character runs about with a cape that is a skinned cloth: every frame
// the simulated cape stays within each vertex's maxDistance of the skinned
// cape, yet moves; scripts read and set the cloth, and fade it out.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace
{
TEST(SkinnedCloth, ACapeStaysWithinReachOfItsSkinnedPose)
{
    GameFolder folder("SkinnedClothGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "cape coefficients 30 vertices 30 collar 0.00 hem 0.15",
        "cape scales 0.25 1.00 kept 30",
        "cape within reach True moved True",
        "cape faded out True",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"cape "}), expected) << result.output;
    EXPECT_NE(result.output.find("Number of coefficients must match number of vertices!"), std::string::npos)
        << result.output;
}
} // namespace
