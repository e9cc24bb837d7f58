#pragma once
// The number of processors this process may run on (its CPU affinity, as
// narrowed by a container or taskset); at least 1.

int GetProcessorCount();
