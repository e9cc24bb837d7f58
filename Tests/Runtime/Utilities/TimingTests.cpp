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
    EXPECT_EQ(ElapsedAbsoluteTime(3, 10), 0u);
    EXPECT_EQ(ElapsedAbsoluteTime(UINT64_MAX, 0), UINT64_MAX);
}

TEST(Timing, DivideAbsoluteTime)
{
    EXPECT_EQ(DivideAbsoluteTime(1000, 3), 333u);
    EXPECT_EQ(DivideAbsoluteTime(UINT64_MAX, UINT32_MAX), UINT64_MAX / UINT32_MAX);
    EXPECT_EQ(DivideAbsoluteTime(5, 7), 0u);
    EXPECT_EQ(DivideAbsoluteTime(1000, 0), 0u);
}

TEST(Timing, AbsoluteTimeIsMonotonic)
{
    AbsoluteTime first = GetAbsoluteTime();
    AbsoluteTime second = GetAbsoluteTime();
    EXPECT_GT(first, 0u);
    EXPECT_GE(second, first);
}
TEST(Timing, TimeSinceStartupStartsAtZeroAndNeverGoesBack)
{
    double previous = GetTimeSinceStartup();
    EXPECT_GE(previous, 0.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double now = GetTimeSinceStartup();
        EXPECT_GE(now, previous);
        previous = now;
    }
}
} // namespace
