#pragma once
// The CPU time of the whole process, every thread included, from the
// construction on: with both ends of a loopback in one process it counts
// the sender, the receiver and the service threads alike, whether the
// benchmark's timing was paused or not.

#include <ctime>

class WholeProcessCPU
{
public:
    WholeProcessCPU() : m_Start(Now()) {}
    double Nanoseconds() const { return Now() - m_Start; }

private:
    static double Now()
    {
        timespec time{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
        return double(time.tv_sec) * 1e9 + double(time.tv_nsec);
    }

    double m_Start;
};
