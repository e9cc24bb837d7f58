#pragma once
// The instance IDs a walk has reached, for walks over lists that the calls
// made on the way may change. Short walks keep them on the stack.

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>

class VisitedInstanceIDs
{
public:
    void Add(int instanceID)
    {
        if (m_InlineCount < kInline)
            m_Inline[m_InlineCount++] = instanceID;
        else
            m_Spill.insert(instanceID);
    }
    bool Contains(int instanceID) const
    {
        const auto end = m_Inline.begin() + m_InlineCount;
        return std::find(m_Inline.begin(), end, instanceID) != end || m_Spill.count(instanceID) != 0;
    }

private:
    static constexpr std::size_t kInline = 16;
    std::array<int, kInline> m_Inline;
    std::size_t m_InlineCount = 0;
    std::unordered_set<int> m_Spill;
};
