// 100,000 messages logged by engine code outside any script, with the
// script stack-trace hook installed against none (the baseline), on a
// running script runtime. The console goes to /dev/null while they run.
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Utilities/LogAssert.h"
#include "bench/QuietConsole.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace
{
constexpr int kMessages = 100000;

void StartRuntimeOnce()
{
    static const bool started = []
    {
        char pattern[] = "/tmp/mivra-bench-XXXXXX";
        const std::string root = mkdtemp(pattern);
        const std::string managed = root + "/Managed";
        std::filesystem::create_directories(managed);
        const bool running = InitializeMonoFromMain({managed}, kMonoSystemConfigFolder, 0, nullptr);
        // No game assembly is ever loaded from it.
        std::filesystem::remove_all(root);
        return running;
    }();
    if (!started)
        std::abort();
}

void LogMessages(benchmark::State& state, LogPreprocessCallback hook)
{
    StartRuntimeOnce();
    SetLogPreprocessCallback(hook);
    // The console, and with it this program's own output, goes away meanwhile.
    {
        QuietConsole quiet;
        for (auto _ : state)
        {
            for (int i = 0; i < kMessages; ++i)
                LogString("A message from engine code");
        }
    }
    SetLogPreprocessCallback(nullptr);
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_LogWithoutHook(benchmark::State& state)
{
    LogMessages(state, nullptr);
}

void BM_LogWithScriptTraceHook(benchmark::State& state)
{
    LogMessages(state, ScriptStackTraceLogHook);
}
} // namespace

BENCHMARK(BM_LogWithoutHook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogWithScriptTraceHook)->Unit(benchmark::kMillisecond);
