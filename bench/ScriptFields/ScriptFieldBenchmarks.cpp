// A script object holding a 100,000-element float array and a
// 100,000-element List<Vector3>, written, read and read tolerantly through
// the script field transfers, against an engine record holding a
// std::vector<float> and a std::vector<Vector3f> of the same size through the
// engine's own transfers (the baseline), read into the same record and into
// a new one. Stream reads store new managed arrays; the allocation of the two
// arrays alone is measured beside them.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptFieldArrays.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "bench/ScriptHostBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace
{
// Per object, the float elements alone take 100,000 * 4 = 400,000 bytes and the vectors, at three
// floats each, 1,200,000 bytes.
constexpr int kElements = 100000;

struct EngineRecord
{
    std::vector<float> floats;
    std::vector<Vector3f> vectors;

    // Visits the two fields in the same order and under the same names as TransferScriptFields, so
    // both sides do matching work.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(floats, "floats", 0x800);
        transfer.Transfer(vectors, "vectors", 0x800);
    }
};

// Element 3, for example, is 1.5 in the floats and (3, -3, 1) in the vectors.
EngineRecord MakeEngineRecord()
{
    EngineRecord record;
    for (int i = 0; i < kElements; ++i)
    {
        record.floats.push_back(i * 0.5f);
        record.vectors.push_back(Vector3f(static_cast<float>(i), static_cast<float>(-i), 1));
    }
    return record;
}

// The runtime with the engine library and the benchmark's script loaded.
MonoObject* LoadScriptObjectOnce()
{
    // Built once and shared by the script benchmarks, whichever of them runs first. The pinned
    // handle keeps this native pointer valid through the collections that the reads and
    // allocations bring about.
    static MonoObject* const script = []
    {
        benchhost::StartObjectModelForScripts();
        MonoManager& manager =
            benchhost::StartRuntimeWith(SCRIPT_FIELD_BENCHMARK_DLL, "ScriptFieldBenchmark.dll");

        MonoClass* klass = manager.FindScriptClass("ScriptFieldBenchmark", "MivraBench");
        MonoMethod* create = klass != nullptr ? mono_class_get_method_from_name(klass, "Create", 1) : nullptr;
        int count = kElements;
        // The runtime takes a value-type argument as a pointer to the value, so the count needs a
        // variable of its own; the constant's address would not convert to void*.
        void* arguments[] = {&count};
        MonoObject* exception = nullptr;
        MonoObject* object =
            create != nullptr ? mono_runtime_invoke(create, nullptr, arguments, &exception) : nullptr;
        if (object == nullptr || exception != nullptr)
            std::abort();
        // Kept for the whole run.
        mono_gchandle_new(object, true);
        return object;
    }();
    return script;
}

// What the field walk does for the two fields.
template <class TransferFunction> void TransferScriptFields(MonoObject* script, TransferFunction& transfer)
{
    MonoClass* klass = mono_object_get_class(script);
    for (const char* name : {"floats", "vectors"})
    {
        // The fields are looked up and classified again on every call, so this cost is part of
        // each timed pass. A field that is not classified as an array is passed over without an
        // error.
        MonoClassField* field = mono_class_get_field_from_name(klass, name);
        ScriptArrayField array;
        if (ClassifyArrayField(script, field, array))
            TransferScriptArray(array, ClassifyScriptArrayElement(array, GetMonoManager()), name, transfer);
    }
}

// The bytes together with the type tree that describes them. The stream read needs only the bytes,
// the tolerant read both.
struct Stored
{
    TypeTree tree;
    std::vector<UInt8> bytes;
};

// Runs the routine twice, first to record the type tree and then to write the bytes. Using one
// routine for both keeps the tree in step with the bytes, and it means the routine must accept
// different transfer types.
template <class Routine> Stored Store(Routine&& routine)
{
    Stored stored;
    TypeTreeTransfer treeTransfer(stored.tree, 0, nullptr, 0);
    treeTransfer.BeginTransfer("Base", "Script", nullptr, 0);
    routine(treeTransfer);
    treeTransfer.EndTransfer();
    if (!WriteToMemoryBuffer(stored.bytes, 0, routine))
        std::abort();
    return stored;
}

// The buffer lives outside the loop and serves every iteration; its size after the last write
// gives the bytes per iteration.
template <class Routine> void Write(benchmark::State& state, Routine&& routine)
{
    std::vector<UInt8> buffer;
    for (auto _ : state)
    {
        WriteToMemoryBuffer(buffer, 0, routine);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

// Storing happens before the loop and is not timed. The routine that wrote the bytes also reads
// them, into the same target each time.
template <class Routine> void Read(benchmark::State& state, Routine&& routine)
{
    const Stored stored = Store(routine);
    for (auto _ : state)
    {
        if (!ReadFromMemoryBuffer<StreamReadTransfer>(stored.bytes, 0, routine))
            std::abort();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.bytes.size()));
}

template <class Routine> void ReadTolerantly(benchmark::State& state, Routine&& routine)
{
    const Stored stored = Store(routine);
    const SInt64 size = static_cast<SInt64>(stored.bytes.size());
    for (auto _ : state)
    {
        // The cache and the reader are set up anew in each iteration, so their cost is measured
        // too. The cache is declared first and so outlives the reader whose cursor uses it.
        MemoryCacherRead cache(stored.bytes.data(), size);
        SafeBinaryRead reader;
        reader.Init(&stored.tree, 0, size, 0);
        reader.GetCursor().InitRead(cache, 0, size);
        // Opens the same root, "Base" of type "Script", that Store wrote into the tree, before the
        // routine asks for the fields below it.
        reader.BeginTransfer("Base", "Script", nullptr);
        routine(reader);
        reader.EndTransfer();
        if (reader.HasFailed())
            std::abort();
        reader.GetCursor().CompleteWriting();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The routine holds a reference, so the record must outlive it. Its generic parameter lets the one
// routine take the tree, write, read and tolerant transfers.
auto EngineRoutine(EngineRecord& record)
{
    return [&record](auto& transfer) { record.Transfer(transfer); };
}

auto ScriptRoutine()
{
    MonoObject* script = LoadScriptObjectOnce();
    return [script](auto& transfer) { TransferScriptFields(script, transfer); };
}

void BM_WriteEngineVectors(benchmark::State& state)
{
    EngineRecord record = MakeEngineRecord();
    Write(state, EngineRoutine(record));
}

void BM_WriteScriptArrays(benchmark::State& state)
{
    Write(state, ScriptRoutine());
}

void BM_ReadEngineVectors(benchmark::State& state)
{
    // The vectors already hold all their elements when the reads begin, unlike in the benchmark
    // with a new record.
    EngineRecord record = MakeEngineRecord();
    Read(state, EngineRoutine(record));
}

void BM_ReadScriptArrays(benchmark::State& state)
{
    Read(state, ScriptRoutine());
}

void BM_ReadEngineVectorsIntoNewRecord(benchmark::State& state)
{
    EngineRecord record = MakeEngineRecord();
    const Stored stored = Store(EngineRoutine(record));
    for (auto _ : state)
    {
        // Made inside the loop so that every read starts from empty vectors, which is why Read
        // cannot be used here. Allocating and releasing their memory counts towards the time,
        // closer to what the script side pays for new arrays.
        EngineRecord fresh;
        if (!ReadFromMemoryBuffer<StreamReadTransfer>(stored.bytes, 0, EngineRoutine(fresh)))
            std::abort();
        benchmark::DoNotOptimize(fresh.vectors.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.bytes.size()));
}

void BM_AllocateScriptArrays(benchmark::State& state)
{
    // Called for its start-up: without it, running this benchmark alone would find no runtime and
    // no manager.
    MonoObject* script = LoadScriptObjectOnce();
    MonoClass* floatClass = mono_get_single_class();
    MonoClass* vectorClass = GetMonoManager().GetCommonClass(kCommonVector3);
    for (auto _ : state)
    {
        // The arrays are dropped at once, so collections they trigger inside the loop count as
        // part of the allocation cost.
        benchmark::DoNotOptimize(mono_array_new(mono_domain_get(), floatClass, kElements));
        benchmark::DoNotOptimize(mono_array_new(mono_domain_get(), vectorClass, kElements));
    }
    benchmark::DoNotOptimize(script);
}

void BM_ReadTolerantlyEngineVectors(benchmark::State& state)
{
    EngineRecord record = MakeEngineRecord();
    ReadTolerantly(state, EngineRoutine(record));
}

void BM_ReadTolerantlyScriptArrays(benchmark::State& state)
{
    ReadTolerantly(state, ScriptRoutine());
}
} // namespace

BENCHMARK(BM_WriteEngineVectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteScriptArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadEngineVectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadScriptArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadEngineVectorsIntoNewRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocateScriptArrays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTolerantlyEngineVectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTolerantlyScriptArrays)->Unit(benchmark::kMicrosecond);
