/*
 * Checks that a thread-specific value starts as null in each thread and that neither another
 * thread nor another instance changes it.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ThreadSpecificValue, EachThreadSeesItsOwnValueAndStartsWithNull)
{
    ThreadSpecificValue value;
    EXPECT_EQ(value.GetValue(), nullptr);

    int mainValue = 0;
    value.SetValue(&mainValue);

    int otherValue = 0;
    // Starts as non-null, so the null expected below must come from GetValue.
    void* seenBeforeSet = &otherValue;
    void* seenAfterSet = nullptr;
    std::thread(
        [&]
        {
            seenBeforeSet = value.GetValue();
            value.SetValue(&otherValue);
            seenAfterSet = value.GetValue();
        })
        .join();

    EXPECT_EQ(seenBeforeSet, nullptr);
    EXPECT_EQ(seenAfterSet, &otherValue);
    // The other thread's SetValue must not have replaced this thread's pointer.
    EXPECT_EQ(value.GetValue(), &mainValue);
}

TEST(ThreadSpecificValue, SeparateValuesDoNotShareSlots)
{
    ThreadSpecificValue first;
    ThreadSpecificValue second;
    int a = 0;
    first.SetValue(&a);
    EXPECT_EQ(first.GetValue(), &a);
    EXPECT_EQ(second.GetValue(), nullptr);
}
