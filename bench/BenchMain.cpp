// The benchmarks' main: the engine's main-thread checks need to know which
// thread is the main one, as in the player.
#include "Runtime/Utilities/MainThread.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    RecordMainThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
