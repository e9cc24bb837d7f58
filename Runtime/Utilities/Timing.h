#pragma once
// The high-resolution absolute time: nanoseconds of the monotonic clock, so
// the conversions to and from nanoseconds are the identity.

#include <cstdint>

using AbsoluteTime = std::uint64_t;

AbsoluteTime GetAbsoluteTime();
std::uint64_t AbsoluteTimeToNanoseconds(AbsoluteTime time);
AbsoluteTime NanosecondsToAbsoluteTime(std::uint64_t nanoseconds);
// later - earlier; 0 when later is the smaller one.
AbsoluteTime ElapsedAbsoluteTime(AbsoluteTime later, AbsoluteTime earlier);
// The duration divided by the divisor; 0 for a divisor of 0.
AbsoluteTime DivideAbsoluteTime(AbsoluteTime duration, std::uint32_t divisor);

// The player's real-time clock: seconds since its first call, from the
// monotonic clock; safe to read from any thread.
double GetTimeSinceStartup();
