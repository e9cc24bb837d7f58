/*
 * Reads the monotonic clock as one 64-bit count of nanoseconds and does arithmetic on such counts
 * that yields 0 instead of wrapping or dividing by zero. Seconds since startup are measured
 * separately, against a reference of their own.
 */
#include "Runtime/Utilities/Timing.h"

#include <chrono>
#include <ctime>

AbsoluteTime GetAbsoluteTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<AbsoluteTime>(now.tv_sec) * 1000000000u + static_cast<AbsoluteTime>(now.tv_nsec);
}

std::uint64_t AbsoluteTimeToNanoseconds(AbsoluteTime time)
{
    return time;
}

AbsoluteTime NanosecondsToAbsoluteTime(std::uint64_t nanoseconds)
{
    return nanoseconds;
}

AbsoluteTime ElapsedAbsoluteTime(AbsoluteTime later, AbsoluteTime earlier)
{
    return later < earlier ? 0 : later - earlier;
}

AbsoluteTime DivideAbsoluteTime(AbsoluteTime duration, std::uint32_t divisor)
{
    if (divisor == 0)
        return 0;
    return NanosecondsToAbsoluteTime(AbsoluteTimeToNanoseconds(duration) / divisor);
}

double GetTimeSinceStartup()
{
    // Set once by the first call, which therefore returns nearly 0; the language makes this
    // initialisation thread-safe.
    static const std::chrono::steady_clock::time_point reference = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - reference).count();
}
