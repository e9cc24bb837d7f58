#include "Runtime/GUI/IDList.h"

#include "Runtime/GUI/GUIGlobalState.h"

#include <limits>

std::int32_t IDList::CalculateNextFromHintList(std::int32_t hint)
{
    for (std::size_t i = static_cast<std::size_t>(position); i < entries.size(); ++i)
    {
        if (entries[i].hint != hint)
            continue;
        position = static_cast<std::int32_t>(i + 1);
        if (entries[i].controlID != 0)
            return entries[i].controlID;
        break;
    }
    std::int32_t& counter = GetGUIGlobalState().nextControlID;
    const std::int32_t controlID = counter;
    // Past the largest ID the count starts over at 1 rather than overflow;
    // 0 is never handed out: an entry holding it counts as unassigned.
    counter = counter == std::numeric_limits<std::int32_t>::max() ? 1 : counter + 1;
    entries.push_back({hint, controlID});
    position = static_cast<std::int32_t>(entries.size());
    return controlID;
}

void IDList::SkipToControlID(std::int32_t controlID)
{
    for (std::size_t i = static_cast<std::size_t>(position); i < entries.size(); ++i)
    {
        if (entries[i].controlID == controlID)
        {
            position = static_cast<std::int32_t>(i);
            return;
        }
    }
}
