#include "Runtime/Utilities/ProcessorCount.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ProcessorCount, MatchesTheProcessorsOnline)
{
    unsigned online = std::thread::hardware_concurrency();
    EXPECT_GE(GetProcessorCount(), 1);
    if (online > 0)
    {
        EXPECT_EQ(GetProcessorCount(), static_cast<int>(online));
    }
}
