/*
 * Keeps the due time of a repeating timer: Schedule sets it one interval ahead, and TakeDue moves
 * it on when it fires.
 */
#include "PlatformDependent/Linux/FrameTimer.h"

void FrameTimer::Schedule(int rate, Clock::time_point now)
{
    const float seconds = float(1.0 / double(rate));
    m_Interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(seconds));
    m_Due = now + m_Interval;
    m_Scheduled = true;
}

bool FrameTimer::TakeDue(Clock::time_point now)
{
    if (!m_Scheduled || now < m_Due)
        return false;
    m_Due += m_Interval;
    // With a 10 ms interval due at 10, a call at 35 gives 45, not 20.
    if (m_Due <= now)
        m_Due = now + m_Interval;
    return true;
}

FrameTimer::Clock::duration FrameTimer::TimeUntilDue(Clock::time_point now) const
{
    return now < m_Due ? m_Due - now : Clock::duration::zero();
}
