#include "Runtime/Math/Random.h"

#include <ctime>

// Seeded on first use, with the time of day in whole seconds.
Rand& GetScriptingRand()
{
    static Rand rand(static_cast<std::uint32_t>(std::time(nullptr)));
    return rand;
}
