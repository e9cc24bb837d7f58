#pragma once
// SIGINT and SIGTERM in both modes: the first one takes the normal quit path
// (the window system's quit event, which the frame loops handle); a second
// one ends the process at once, in case that path hangs or a script cancels.

// Call after the window system's event layer has installed its handlers: a
// signal is handed on to them, then both signals get their default action.
void InstallQuitSignals();
