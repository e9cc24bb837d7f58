#pragma once
// The script calls of the application's services: the clock, the
// application's settings and answers, logging, the profiler that this player
// lacks, and the description of the machine and its graphics device.

void RegisterApplicationServiceBindings();
