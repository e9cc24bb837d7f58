#pragma once
// The engine's two start-up stages. The first registers every class and
// makes the engine-wide services that need no graphics; the second makes the
// graphics device and what depends on it. Main thread, once per process.

// Returns true.
bool InitializeEngine();
// False when no graphics device can be made; once it has succeeded, later
// calls do nothing and return true.
bool InitializeEngineGraphics(bool batchMode);
// Undoes the second stage's services at shut-down.
void CleanupEngineGraphics();
