#pragma once
// The curves one state plays, by bound curve of its animation, and the set
// of such tables that one clip keeps so that equal tables exist once.

#include <cstdint>
#include <memory>
#include <vector>

struct CurveTable
{
    // Per bound curve of the owning animation, the state's curve for it or
    // null. The pointers point into the clip's curve records; the curve type
    // follows the binding's kind.
    std::vector<void*> curves;
    // Per bound curve, the index of its record among the clip's records of
    // its kind: its row in the clip's shared key segments.
    std::vector<std::uint32_t> records;

    bool operator==(const CurveTable&) const = default;
};

// The tables of the states that play one clip, each kept once: animations
// bound alike share one table, which a frame then reads once for all of
// them. A table is never changed once shared; a rebinding builds a new one.
class CurveTableSet
{
public:
    // The table already shared with these entries, or this one from now on.
    std::shared_ptr<const CurveTable> Share(CurveTable table);

private:
    // Tables no state holds any more are dropped on the next Share.
    std::vector<std::weak_ptr<const CurveTable>> m_Tables;
};
