#pragma once
// The identity of the main thread, recorded once by engine start-up.

void RecordMainThread();
// True on the recorded main thread; before anything was recorded, no thread is.
bool IsMainThread();
