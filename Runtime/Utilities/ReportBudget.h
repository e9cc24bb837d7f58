#pragma once
// What one source may report: a burst, then a steady rate. Past it the
// source's reports are left out and counted, so that no input (a hostile
// peer's, a script's) can grow the log without bound. A source is any key
// the caller chooses: a peer and the kind of its fault, a place in the code.
//
//   ReportBudget budget(10, 10); // ten at once, then ten per second
//   ReportBudget::Decision decision = budget.Spend(source);
//   if (decision.allowed) ...report, saying first how many were left out;
//   else if (decision.startsLeavingOut) ...say once that they are left out.

#include "Runtime/Utilities/TokenBucket.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

class ReportBudget
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::uint64_t()>;
    static std::uint64_t MonotonicMilliseconds();

    ReportBudget(double burst, double perSecond, Clock clock = MonotonicMilliseconds);

    struct Decision
    {
        // Make the report.
        bool allowed = false;
        // With an allowed report: how many of the source's reports were left
        // out since its last allowed one.
        std::uint64_t leftOut = 0;
        // The first report left out since the source's last allowed one.
        bool startsLeavingOut = false;
    };
    // Takes the cost (1 per report, or its size) from the source's budget; a
    // cost above the burst counts as the whole burst. Safe from any thread.
    Decision Spend(std::uint64_t source, double cost = 1);

private:
    struct Account
    {
        TokenBucket bucket;
        std::uint64_t leftOut = 0;
    };
    // Sources that are not leaving reports out are forgotten past this many.
    static constexpr std::size_t kKeptSources = 4096;

    double m_Burst;
    double m_PerSecond;
    Clock m_Clock;
    std::mutex m_Mutex;
    std::unordered_map<std::uint64_t, Account> m_Accounts;
};
