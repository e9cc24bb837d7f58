#pragma once
// The process-wide immediate-mode GUI state: the counter that hands out
// control IDs to every list, and the control-ID list the in-game windows
// share. Main thread only.

#include "Runtime/BaseClasses/ScriptingHooks.h"
#include "Runtime/GUI/IDList.h"

#include <cstdint>

struct GUIGlobalState
{
    // The ID of the next new entry of any list. Never reset, so that IDs are
    // unique over the process.
    std::int32_t nextControlID = 1;
    IDList inGameWindowsIDList;
    // The strong handle of the managed IDList over inGameWindowsIDList, set
    // by the script host at every assembly load; 0 for none. Not freed at
    // exit: the script runtime is gone by then.
    ScriptingHandle inGameWindowsIDListHandle = 0;
};

// Set up before main; the list's entries go at exit.
GUIGlobalState& GetGUIGlobalState();
