/*
 * Meters reports with one token bucket per source, all accounts sharing one mutex.
 */
#include "Runtime/Utilities/ReportBudget.h"

#include "Runtime/Utilities/Timing.h"

#include <algorithm>

std::uint64_t ReportBudget::MonotonicMilliseconds()
{
    return AbsoluteTimeToNanoseconds(GetAbsoluteTime()) / 1000000;
}

ReportBudget::ReportBudget(double burst, double perSecond, Clock clock)
    : m_Burst(burst), m_PerSecond(perSecond), m_Clock(std::move(clock))
{
}

ReportBudget::Decision ReportBudget::Spend(std::uint64_t source, double cost)
{
    const std::uint64_t now = m_Clock();
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Accounts.find(source);
    if (found == m_Accounts.end())
    {
        // Accounts with a pending count stay, so their next allowed report can still tell it. The
        // sweep runs before the insertion, since a new account has a count of 0 and would be
        // erased too.
        if (m_Accounts.size() >= kKeptSources)
            std::erase_if(m_Accounts, [](const auto& entry) { return entry.second.leftOut == 0; });
        found = m_Accounts.emplace(source, Account{TokenBucket(m_PerSecond, m_Burst, now)}).first;
    }
    Account& account = found->second;
    Decision decision;
    // The bucket holds at most the burst, so a larger cost could never be paid without this cap.
    if (account.bucket.Take(std::min(cost, m_Burst), now))
    {
        decision.allowed = true;
        decision.leftOut = account.leftOut;
        account.leftOut = 0;
    }
    else
        decision.startsLeavingOut = account.leftOut++ == 0;
    return decision;
}
