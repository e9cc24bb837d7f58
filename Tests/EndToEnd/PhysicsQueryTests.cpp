// Physics queries and collision and trigger messages in the real player: a
// table of rays, a density and sweeps from a script, a ball falling onto a
// ground box where each side's script sees the collision from its own side,
// and a body falling through a trigger gate.
#include "Tests/EndToEnd/GameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace EndToEnd;

namespace
{
// One run of the game serves every test.
class PhysicsQuery : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GameFolder folder("PhysicsQueryGame");
        run = folder.Run();
    }
    static void TearDownTestSuite() { run.reset(); }

    void SetUp() override { ASSERT_EQ(run->exitCode, 0) << run->output; }

    static std::optional<ChildProcessResult> run;
};
std::optional<ChildProcessResult> PhysicsQuery::run;
} // namespace

TEST_F(PhysicsQuery, RaysAnswerTheTableAndEachSideSeesTheCollisionFromItsOwnSide)
{
    const ChildProcessResult& result = *run;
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
    EXPECT_EQ(LinesStartingWith(result.output, {"query density "}),
              std::vector<std::string>{"query density 6.00"})
        << result.output;
    EXPECT_EQ(LinesStartingWith(result.output, {"query sweep "}),
              std::vector<std::string>{"query sweep True Ground 2.50 all 1 short False"})
        << result.output;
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

// The gate's script hears of the collider that went through it, the body's
// script of the gate, each message first at the gate; the child that carries
// the body's collider hears nothing.
TEST_F(PhysicsQuery, TriggerMessagesReachTheTriggerAndTheBodyOfTheEnteringCollider)
{
    const ChildProcessResult& result = *run;
    const std::vector<std::string> expected = {
        "query trigger Gate enter DiverShell body True", "query trigger Diver enter Gate body False",
        "query trigger Gate stay DiverShell body True",  "query trigger Diver stay Gate body False",
        "query trigger Gate exit DiverShell body True",  "query trigger Diver exit Gate body False",
    };
    EXPECT_EQ(LinesStartingWith(result.output, {"query trigger "}), expected) << result.output;
}
