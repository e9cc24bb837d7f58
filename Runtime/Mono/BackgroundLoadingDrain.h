#pragma once
// Asset loading, a higher library, reads objects on a loading thread of its
// own. Before the assemblies reload, that work must be finished and the
// thread stopped, so that no object is read or woken while script classes
// change. Asset loading installs the function that does it.

using BackgroundLoadingDrain = void (*)();

// Null removes it. Main thread.
void SetBackgroundLoadingDrain(BackgroundLoadingDrain drain);
// Runs the installed function; without one there is nothing to drain.
void DrainBackgroundLoading();
