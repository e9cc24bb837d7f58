#pragma once
// The instance IDs a walk has reached, for walks over lists that the calls
// made on the way may change. Adding is what every step pays, so it only
// appends; asking, which a walk does only after a list changed under it,
// indexes the IDs first when there are many.

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>
#include <vector>

class VisitedInstanceIDs
{
public:
    void Add(int instanceID)
    {
        if (m_InlineCount < kInline)
            m_Inline[m_InlineCount++] = instanceID;
        else
            m_Spill.push_back(instanceID);
    }
    bool Contains(int instanceID)
    {
        const auto end = m_Inline.begin() + m_InlineCount;
        if (std::find(m_Inline.begin(), end, instanceID) != end)
            return true;
        if (m_Spill.size() <= kInline)
            return std::find(m_Spill.begin(), m_Spill.end(), instanceID) != m_Spill.end();
        for (; m_Indexed < m_Spill.size(); ++m_Indexed)
            m_Index.insert(m_Spill[m_Indexed]);
        return m_Index.count(instanceID) != 0;
    }

private:
    static constexpr std::size_t kInline = 16;
    std::array<int, kInline> m_Inline;
    std::size_t m_InlineCount = 0;
    std::vector<int> m_Spill;
    std::unordered_set<int> m_Index;
    std::size_t m_Indexed = 0;
};
