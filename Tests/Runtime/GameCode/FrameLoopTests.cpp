// The update passes and the delayed-call runs at their points of a frame.
#include "GameCodeTestSupport.h"

using namespace gamecodetest;

namespace
{
using Log = std::vector<std::string>;

void LogMode(Object*, void* userData)
{
    CallLog().push_back(*static_cast<const std::string*>(userData));
}

class FrameLoopTest : public SceneTest
{
};
} // namespace

TEST_F(FrameLoopTest, PassesAndDelayedCallsRunAtTheirPointsOfTheFrame)
{
    MakeBehaviour("b", 0,
                  kJoinsBehaviourManager | kJoinsFixedBehaviourManager | kJoinsLateBehaviourManager |
                      kJoinsUpdateManager);
    GameObject* owner = MakeGameObject();
    const std::string names[] = {"start", "fixed", "frame", "coroutine", "endOfFrame", "afterLoad"};
    const int modes[] = {kDelayedCallFrameStart, kDelayedCallFixedStep,
                         kDelayedCallFrame,      kDelayedCallFrame | kDelayedCallNotThisFrame,
                         kDelayedCallEndOfFrame, kDelayedCallAfterLevelLoad};
    // Repeating at every chance it gets.
    for (int i = 0; i < 6; ++i)
        delayedCalls->AddDelayedCall(&LogMode, owner, 0.0f, const_cast<std::string*>(&names[i]), 1e-6f,
                                     nullptr, modes[i]);
    RunFrame(2);
    EXPECT_EQ(TakeLog(), (Log{"start", "b.FixedUpdate", "fixed", "b.FixedUpdate", "fixed", "b.Update",
                              "frame", "coroutine", "b.LateUpdate", "frame", "b.Update", "endOfFrame"}));
    // Each repeat goes behind the calls of the same due time, and "frame"
    // repeated once more than "coroutine".
    RunFrame(0);
    EXPECT_EQ(TakeLog(), (Log{"start", "b.Update", "coroutine", "frame", "b.LateUpdate", "frame", "b.Update",
                              "endOfFrame"}));
}
