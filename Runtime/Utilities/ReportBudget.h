#pragma once
// What one source may report: a burst, then a steady rate. Past it the
// source's reports are left out and counted, so that no input (a hostile
// peer's, a script's) can grow the log without bound. A source is any key
// the caller chooses: a place in the code, or who sent the input and the
// kind of its fault.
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

    struct Source
    {
        Source(std::uint64_t what, std::uint64_t who = 0) : what(what), who(who) {}
        bool operator==(const Source&) const = default;

        std::uint64_t what;
        std::uint64_t who;
    };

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
    Decision Spend(Source source, double cost = 1);
    // Forgets every source.
    void Clear();

private:
    struct Account
    {
        TokenBucket bucket;
        std::uint64_t leftOut = 0;
    };
    struct SourceHash
    {
        std::size_t operator()(const Source& source) const
        {
            return std::hash<std::uint64_t>()(source.what * 0x9E3779B97F4A7C15u ^ source.who);
        }
    };
    // Sources that are not leaving reports out are forgotten past this many;
    // when every kept one is, a new source's reports are left out unsaid.
    static constexpr std::size_t kKeptSources = 4096;

    double m_Burst;
    double m_PerSecond;
    Clock m_Clock;
    std::mutex m_Mutex;
    std::unordered_map<Source, Account, SourceHash> m_Accounts;
};
