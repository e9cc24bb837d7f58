#include "Runtime/Utilities/ReportBudget.h"

#include <gtest/gtest.h>

// Two reports at once, then one per second, for each source alone.
TEST(ReportBudget, EachSourceHasABurstThenASteadyRateAndCountsWhatItLeavesOut)
{
    std::uint64_t now = 0;
    ReportBudget budget(2, 1, [&now] { return now; });
    struct Step
    {
        std::uint64_t ms;
        std::uint64_t source;
        bool allowed;
        std::uint64_t leftOut;
        bool startsLeavingOut;
    };
    const Step steps[] = {
        {0, 1, true, 0, false},
        {0, 1, true, 0, false},
        {0, 1, false, 0, true},
        {10, 1, false, 0, false},
        // Another source has a budget of its own.
        {10, 2, true, 0, false},
        {500, 1, false, 0, false},
        // One second refills one report, which says how many were left out.
        {1000, 1, true, 3, false},
        {1000, 1, false, 0, true},
        // A long quiet refills the burst, no more.
        {60000, 1, true, 1, false},
        {60000, 1, true, 0, false},
        {60000, 1, false, 0, true},
    };
    for (const Step& step : steps)
    {
        now = step.ms;
        const ReportBudget::Decision decision = budget.Spend(step.source);
        EXPECT_EQ(decision.allowed, step.allowed) << step.ms << " ms, source " << step.source;
        EXPECT_EQ(decision.leftOut, step.leftOut) << step.ms << " ms, source " << step.source;
        EXPECT_EQ(decision.startsLeavingOut, step.startsLeavingOut)
            << step.ms << " ms, source " << step.source;
    }
}

TEST(ReportBudget, ACostAboveTheBurstTakesTheWholeBurst)
{
    std::uint64_t now = 0;
    ReportBudget budget(100, 100, [&now] { return now; });
    EXPECT_TRUE(budget.Spend(7, 5000).allowed);
    EXPECT_FALSE(budget.Spend(7, 1).allowed);
    now = 1000;
    EXPECT_TRUE(budget.Spend(7, 5000).allowed);
}
