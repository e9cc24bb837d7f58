#pragma once
// Benchmarks of script loops: a static script method (target, count) that
// makes count calls on the target, invoked once per benchmark iteration.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

inline void RunScriptLoop(benchmark::State& state, MonoClass* klass, const char* loop, MonoObject* target,
                          int count)
{
    MonoMethod* method = mono_class_get_method_from_name(klass, loop, 2);
    void* arguments[] = {target, &count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* sum = mono_runtime_invoke(method, nullptr, arguments, &exception);
        if (exception != nullptr)
            std::abort();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
