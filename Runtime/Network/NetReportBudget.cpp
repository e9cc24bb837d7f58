/*
 * Decides whether a peer's report is made: a token bucket for each sender and kind pays for it,
 * and refused reports are counted until the next allowed one carries their total.
 */
#include "Runtime/Network/NetReportBudget.h"

NetReportBudget::Decision NetReportBudget::Spend(const NetAddress& sender, std::uint64_t kind,
                                                 std::uint64_t nowMs)
{
    const auto key = std::make_pair(sender, kind);
    auto entry = m_Accounts.find(key);
    if (entry == m_Accounts.end())
    {
        // Accounts with a count still to tell are kept, so that number is not lost.
        if (m_Accounts.size() >= kKeptAccounts)
            std::erase_if(m_Accounts, [](const auto& account) { return account.second.leftOut == 0; });
        // Every account left something out: so does this one, silently.
        if (m_Accounts.size() >= kKeptAccounts)
            return Decision{};
        entry = m_Accounts.emplace(key, Account{TokenBucket(kPerSecond, kBurst, nowMs), 0}).first;
    }
    Account& account = entry->second;
    Decision decision;
    if (account.bucket.Take(1.0, nowMs))
    {
        decision.allowed = true;
        decision.leftOut = account.leftOut;
        account.leftOut = 0;
    }
    else
        decision.startsLeavingOut = account.leftOut++ == 0;
    return decision;
}
