/*
 * Checks that the processor count follows the process's affinity mask, by narrowing the mask to
 * one processor and then restoring it.
 */
#include "Runtime/Utilities/ProcessorCount.h"

#include <gtest/gtest.h>

#include <sched.h>

TEST(ProcessorCount, CountsOnlyTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(GetProcessorCount(), CPU_COUNT(&original));

    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    int narrowed = GetProcessorCount();
    // Restored before the count is checked, so a wrong count cannot leave later tests confined to
    // one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(narrowed, 1);
}
