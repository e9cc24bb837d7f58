#pragma once
// The script calls of the application's services: the clock, the
// application's settings and answers, logging, the profiler that this player
// lacks, and the description of the machine and its graphics device.

void RegisterApplicationServiceBindings();
// Application.Quit, CancelQuit and CaptureScreenshot: the frame loop quits
// once the frame ends; a cancel is effective while "OnApplicationQuit" runs.
void RegisterApplicationQuitBindings();
