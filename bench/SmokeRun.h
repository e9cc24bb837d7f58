#pragma once
// CTest's pass over each benchmark, under the sanitizers, only checks that
// every case starts, runs and ends. It sets MIVRA_BENCH_SMOKE, and the
// benchmarks then take small inputs and run each case once; measuring runs
// leave it unset.

bool IsBenchSmokeRun();

// `full` in a measuring run, `smoke` in a smoke run.
template <class T> T FullOrSmoke(T full, T smoke)
{
    return IsBenchSmokeRun() ? smoke : full;
}
