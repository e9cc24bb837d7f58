/*
 * Pins the time arithmetic to whole nanoseconds: conversions hand back their argument, differences
 * stop at zero and quotients round down. Clock readings are checked for order and rough size, as
 * their values depend on the machine. One reading is taken during static initialisation and
 * compared later with readings made inside a test.
 */
#include "Runtime/Utilities/Timing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
TEST(Timing, ConversionsAreNanoseconds)
{
    for (std::uint64_t value : {std::uint64_t(0), std::uint64_t(1500000), UINT64_MAX})
    {
        EXPECT_EQ(AbsoluteTimeToNanoseconds(value), value);
        EXPECT_EQ(NanosecondsToAbsoluteTime(value), value);
    }
}

TEST(Timing, ElapsedAbsoluteTimeNeverWraps)
{
    EXPECT_EQ(ElapsedAbsoluteTime(10, 3), 7u);
    EXPECT_EQ(ElapsedAbsoluteTime(3, 3), 0u);
    // An end before the start gives 0, where plain unsigned subtraction would give 2^64 - 7.
    EXPECT_EQ(ElapsedAbsoluteTime(3, 10), 0u);
    EXPECT_EQ(ElapsedAbsoluteTime(UINT64_MAX, 0), UINT64_MAX);
}

TEST(Timing, DivideAbsoluteTime)
{
    EXPECT_EQ(DivideAbsoluteTime(1000, 3), 333u);
    EXPECT_EQ(DivideAbsoluteTime(UINT64_MAX, UINT32_MAX), UINT64_MAX / UINT32_MAX);
    EXPECT_EQ(DivideAbsoluteTime(5, 7), 0u);
    // A zero divisor yields 0 instead of trapping.
    EXPECT_EQ(DivideAbsoluteTime(1000, 0), 0u);
}

TEST(Timing, AbsoluteTimeIsMonotonic)
{
    AbsoluteTime first = GetAbsoluteTime();
    AbsoluteTime second = GetAbsoluteTime();
    EXPECT_GT(first, 0u);
    // Two readings may fall on the same tick, so equal values pass.
    EXPECT_GE(second, first);
}
// Read while the process starts, before any test runs: at most the time
// that start-up has taken, not the machine's time since boot or the epoch.
const double g_ReadingAtStart = GetTimeSinceStartup();

TEST(Timing, TimeSinceStartupStartsAtZeroAndNeverGoesBack)
{
    EXPECT_GE(g_ReadingAtStart, 0.0);
    EXPECT_LT(g_ReadingAtStart, 10.0);
    double previous = GetTimeSinceStartup();
    EXPECT_GE(previous, g_ReadingAtStart);
    for (int i = 0; i < 1000; ++i)
    {
        const double now = GetTimeSinceStartup();
        EXPECT_GE(now, previous);
        previous = now;
    }
}
} // namespace
