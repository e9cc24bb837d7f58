#pragma once
// The internal calls of the immediate-mode GUI's script classes: "GUI"
// (colours, enabled, depth, the clip texture, the materials), and
// "GUIUtility", "GUISettings", "GUIStyle", "GUIClip", "Gizmos" and "Event" (the
// dispatcher's keyboard and mouse state, text input, style records with
// their measuring and drawing, the clip stack, event records). Scripts pass
// events as their managed Event and styles as the native record's address.

// The GUI registrar.
void RegisterGUIBindings();
// The GUI utility registrar, the control-ID lists' calls included.
void RegisterGUIUtilityBindings();
// The registrar of the gizmo calls, which draw nothing in the player, and of
// the event records' calls.
void RegisterGizmosAndEventBindings();
