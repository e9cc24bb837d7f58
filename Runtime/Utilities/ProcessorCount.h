#pragma once
// The number of processors the system has online; at least 1.

int GetProcessorCount();
