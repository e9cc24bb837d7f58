#pragma once
// The shell's repeating frame timer on the steady clock: it fires once per
// interval and, like a repeating system timer, skips the firings it missed
// instead of catching up with a burst of frames.

#include <chrono>

class FrameTimer
{
public:
    using Clock = std::chrono::steady_clock;

    // The interval is 1 / rate seconds, taken in single precision.
    void Schedule(int rate, Clock::time_point now);
    void Cancel() { m_Scheduled = false; }
    bool IsScheduled() const { return m_Scheduled; }
    // True when a firing is due; the next one is then one interval later.
    bool TakeDue(Clock::time_point now);
    // Zero when due; only meaningful while scheduled.
    Clock::duration TimeUntilDue(Clock::time_point now) const;

private:
    Clock::duration m_Interval{};
    Clock::time_point m_Due{};
    bool m_Scheduled = false;
};
