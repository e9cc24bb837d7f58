#pragma once
// What a peer may have reported of its bad input: a few reports of each
// kind at once, then a few a second. Past that its reports of the kind are
// counted and left out, so that no peer can grow the log without bound,
// however its messages vary. Time is in the kit's milliseconds.

#include "Runtime/Network/NetPeer.h"
#include "Runtime/Utilities/TokenBucket.h"

#include <cstdint>
#include <map>
#include <utility>

class NetReportBudget
{
public:
    static constexpr double kBurst = 10.0;
    static constexpr double kPerSecond = 5.0;

    struct Decision
    {
        // Make the report.
        bool allowed = false;
        // With an allowed report: how many of the kind the peer had left out before it.
        std::uint64_t leftOut = 0;
        // The first report left out since the last allowed one: say so once.
        bool startsLeavingOut = false;
    };
    // A kind is any key that stands for one sort of report.
    Decision Spend(const NetAddress& sender, std::uint64_t kind, std::uint64_t nowMs);
    void Clear() { m_Accounts.clear(); }

private:
    struct Account
    {
        TokenBucket bucket;
        std::uint64_t leftOut = 0;
    };
    // Accounts that leave nothing out are forgotten past this many.
    static constexpr std::size_t kKeptAccounts = 1024;

    std::map<std::pair<NetAddress, std::uint64_t>, Account> m_Accounts;
};
