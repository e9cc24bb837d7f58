/*
 * Drops expired entries, then compares the table with each survivor and returns the equal one;
 * otherwise it stores the new table by a weak reference, which keeps nothing alive.
 */
#include "Runtime/Animation/CurveTable.h"

#include <algorithm>

std::shared_ptr<const CurveTable> CurveTableSet::Share(CurveTable table)
{
    std::erase_if(m_Tables, [](const std::weak_ptr<const CurveTable>& held) { return held.expired(); });
    for (const std::weak_ptr<const CurveTable>& held : m_Tables)
    {
        std::shared_ptr<const CurveTable> shared = held.lock();
        if (*shared == table)
            return shared;
    }
    auto shared = std::make_shared<const CurveTable>(std::move(table));
    m_Tables.push_back(shared);
    return shared;
}
