#pragma once
// Stable IDs for immediate-mode controls, which script code re-creates on
// every GUI call: a list remembers, in request order, which hint (the kind of
// control) got which control ID, so that the same requests in the next GUI
// pass get the same IDs again. Main thread only.

#include <cstdint>
#include <vector>

struct IDList
{
    struct Entry
    {
        std::int32_t hint;
        std::int32_t controlID;
    };

    // The ID of the first entry with the hint at or after the position, which
    // the position then passes. Without one (or when its ID is 0), a new ID
    // from the global counter, appended as a new entry; the position then
    // passes the end.
    std::int32_t CalculateNextFromHintList(std::int32_t hint);
    // Moves the position to the first entry at or after it that holds the ID,
    // so that the next request with its hint matches it; without one nothing
    // changes.
    void SkipToControlID(std::int32_t controlID);
    // At the start of each GUI pass.
    void ResetIdx() { position = 0; }

    // The index of the next entry to match.
    std::int32_t position = 0;
    // In first-request order. Never removed: a control that goes away leaves
    // its entry, and the scans pass over it.
    std::vector<Entry> entries;
};
