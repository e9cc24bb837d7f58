#include "Runtime/GUI/GUIGlobalState.h"

namespace
{
// Constant-initialised, so that code run before main finds it ready.
constinit GUIGlobalState g_GUIGlobalState;
} // namespace

GUIGlobalState& GetGUIGlobalState()
{
    return g_GUIGlobalState;
}
