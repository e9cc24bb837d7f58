#include "bench/SmokeRun.h"

#include <cstdlib>

bool IsBenchSmokeRun()
{
    // Read once: cases are registered, and sized, before main.
    static const bool smoke = std::getenv("MIVRA_BENCH_SMOKE") != nullptr;
    return smoke;
}
