// A tearable interactive cloth hanging from a bar tears when a corner is
// yanked, and the vertices it splits off are written past the built ones.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

using namespace EndToEnd;

namespace
{
TEST(ClothTearing, AYankedCornerTearsTheCloth)
{
    GameFolder folder("ClothTearGame");
    const ChildProcessResult result = RunRenderingInAWindow(folder);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> expected = {
        "tearing room 800 torn False",
        "tearing hangs whole True 0",
        "tearing torn True split True",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"tearing "}), expected) << result.output;
}
} // namespace
