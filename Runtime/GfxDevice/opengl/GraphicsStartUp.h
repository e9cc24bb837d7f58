#pragma once
// The GL set-up that comes before the device and the tear-down after it.

// Makes the master context (offscreen in batch mode), sets it as the main
// context and makes it current, loads the entry points and probes the
// capabilities into gGraphicsCaps, logging the summary. False when no master
// context can be made.
bool StartGraphicsContexts(bool batchMode);
// The same with the master kind chosen before by SetUseOffscreenMasterContext.
bool StartMasterGraphicsContext();
// The quit path: the main context, then the master.
void ShutDownGraphicsContexts();
