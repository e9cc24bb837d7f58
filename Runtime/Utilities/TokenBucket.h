#pragma once
// A budget that refills at a steady rate up to a ceiling: what one peer or
// one source of reports may spend per second, with room for a short burst.
// Time is in milliseconds of a monotonic clock, handed in by the caller.

#include <algorithm>
#include <cstdint>

class TokenBucket
{
public:
    TokenBucket(double perSecond, double ceiling, std::uint64_t nowMs)
        : m_PerSecond(perSecond), m_Ceiling(ceiling), m_Tokens(ceiling), m_RefilledAt(nowMs)
    {
    }

    // False, taking nothing, when the budget does not hold the amount.
    bool Take(double amount, std::uint64_t nowMs)
    {
        if (nowMs > m_RefilledAt)
        {
            m_Tokens = std::min(m_Ceiling, m_Tokens + double(nowMs - m_RefilledAt) * m_PerSecond / 1000.0);
            m_RefilledAt = nowMs;
        }
        if (amount > m_Tokens)
            return false;
        m_Tokens -= amount;
        return true;
    }

private:
    double m_PerSecond;
    double m_Ceiling;
    double m_Tokens;
    std::uint64_t m_RefilledAt;
};
