// Loading 1,000 script objects of 50 int, float and string fields each
// through the field walk (from the class layouts), against 1,000
// engine records with the same 50 fields through their own transfer
// routine (the baseline): each object is stream-read from its stored bytes.
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptFieldWalk.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "bench/ScriptHostBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>
#include <string>
#include <vector>

namespace
{
// Both benchmarks use this count for their setup and for the items they report, so their items per
// second compare directly.
constexpr int kObjects = 1000;

// Field n takes its type from n % 3: 0 is an int, 1 a float, 2 a string. Numbers 0 to 49 therefore
// give 17 ints, 17 floats and 16 strings. The baseline only holds while this mix matches the
// fields of the script class FiftyFields.
struct EngineRecord
{
    SInt32 i0 = 1;
    float f1 = 0.5f;
    std::string s2 = "text";
    SInt32 i3 = 1;
    float f4 = 0.5f;
    std::string s5 = "text";
    SInt32 i6 = 1;
    float f7 = 0.5f;
    std::string s8 = "text";
    SInt32 i9 = 1;
    float f10 = 0.5f;
    std::string s11 = "text";
    SInt32 i12 = 1;
    float f13 = 0.5f;
    std::string s14 = "text";
    SInt32 i15 = 1;
    float f16 = 0.5f;
    std::string s17 = "text";
    SInt32 i18 = 1;
    float f19 = 0.5f;
    std::string s20 = "text";
    SInt32 i21 = 1;
    float f22 = 0.5f;
    std::string s23 = "text";
    SInt32 i24 = 1;
    float f25 = 0.5f;
    std::string s26 = "text";
    SInt32 i27 = 1;
    float f28 = 0.5f;
    std::string s29 = "text";
    SInt32 i30 = 1;
    float f31 = 0.5f;
    std::string s32 = "text";
    SInt32 i33 = 1;
    float f34 = 0.5f;
    std::string s35 = "text";
    SInt32 i36 = 1;
    float f37 = 0.5f;
    std::string s38 = "text";
    SInt32 i39 = 1;
    float f40 = 0.5f;
    std::string s41 = "text";
    SInt32 i42 = 1;
    float f43 = 0.5f;
    std::string s44 = "text";
    SInt32 i45 = 1;
    float f46 = 0.5f;
    std::string s47 = "text";
    SInt32 i48 = 1;
    float f49 = 0.5f;

    // One body serves both directions: with a StreamWriteTransfer it stores the fields, with a
    // StreamReadTransfer it fills them. Writing and reading thus visit the fields in the same
    // order, which has to stay so for the stored bytes to line up. A field added above needs its
    // own call here, or it is left out of the measured work.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(i0, "i0", 0x800);
        transfer.Transfer(f1, "f1", 0x800);
        transfer.Transfer(s2, "s2", 0x800);
        transfer.Transfer(i3, "i3", 0x800);
        transfer.Transfer(f4, "f4", 0x800);
        transfer.Transfer(s5, "s5", 0x800);
        transfer.Transfer(i6, "i6", 0x800);
        transfer.Transfer(f7, "f7", 0x800);
        transfer.Transfer(s8, "s8", 0x800);
        transfer.Transfer(i9, "i9", 0x800);
        transfer.Transfer(f10, "f10", 0x800);
        transfer.Transfer(s11, "s11", 0x800);
        transfer.Transfer(i12, "i12", 0x800);
        transfer.Transfer(f13, "f13", 0x800);
        transfer.Transfer(s14, "s14", 0x800);
        transfer.Transfer(i15, "i15", 0x800);
        transfer.Transfer(f16, "f16", 0x800);
        transfer.Transfer(s17, "s17", 0x800);
        transfer.Transfer(i18, "i18", 0x800);
        transfer.Transfer(f19, "f19", 0x800);
        transfer.Transfer(s20, "s20", 0x800);
        transfer.Transfer(i21, "i21", 0x800);
        transfer.Transfer(f22, "f22", 0x800);
        transfer.Transfer(s23, "s23", 0x800);
        transfer.Transfer(i24, "i24", 0x800);
        transfer.Transfer(f25, "f25", 0x800);
        transfer.Transfer(s26, "s26", 0x800);
        transfer.Transfer(i27, "i27", 0x800);
        transfer.Transfer(f28, "f28", 0x800);
        transfer.Transfer(s29, "s29", 0x800);
        transfer.Transfer(i30, "i30", 0x800);
        transfer.Transfer(f31, "f31", 0x800);
        transfer.Transfer(s32, "s32", 0x800);
        transfer.Transfer(i33, "i33", 0x800);
        transfer.Transfer(f34, "f34", 0x800);
        transfer.Transfer(s35, "s35", 0x800);
        transfer.Transfer(i36, "i36", 0x800);
        transfer.Transfer(f37, "f37", 0x800);
        transfer.Transfer(s38, "s38", 0x800);
        transfer.Transfer(i39, "i39", 0x800);
        transfer.Transfer(f40, "f40", 0x800);
        transfer.Transfer(s41, "s41", 0x800);
        transfer.Transfer(i42, "i42", 0x800);
        transfer.Transfer(f43, "f43", 0x800);
        transfer.Transfer(s44, "s44", 0x800);
        transfer.Transfer(i45, "i45", 0x800);
        transfer.Transfer(f46, "f46", 0x800);
        transfer.Transfer(s47, "s47", 0x800);
        transfer.Transfer(i48, "i48", 0x800);
        transfer.Transfer(f49, "f49", 0x800);
    }
};

// Builds the script objects on the first call and returns the same vector afterwards. The
// benchmark library may call a benchmark function several times while it settles the iteration
// count, and the runtime must not be started again each time.
std::vector<MonoObject*>& ScriptObjects()
{
    static std::vector<MonoObject*> objects = []
    {
        // The object model comes first, since the runtime start creates a MonoManager, itself an
        // engine object.
        benchhost::StartObjectModelForScripts();
        MonoManager& manager =
            benchhost::StartRuntimeWith(FIELD_WALK_BENCHMARK_DLL, "FieldWalkBenchmark.dll");
        MonoClass* klass = manager.FindScriptClass("FiftyFields", "MivraBench");
        // Create is looked up with no parameters and invoked below without an instance, so it has
        // to be a static method. A missing class and a missing method both end in the abort.
        MonoMethod* create = klass != nullptr ? mono_class_get_method_from_name(klass, "Create", 0) : nullptr;
        if (create == nullptr)
            std::abort();
        std::vector<MonoObject*> made;
        for (int i = 0; i < kObjects; ++i)
        {
            // Reset for each call: the runtime reports a script exception through this pointer
            // instead of throwing it into native code.
            MonoObject* exception = nullptr;
            MonoObject* object = mono_runtime_invoke(create, nullptr, nullptr, &exception);
            if (object == nullptr || exception != nullptr)
                std::abort();
            // Kept for the whole run.
            mono_gchandle_new(object, true);
            // The vector's storage is native memory the collector does not search for references.
            // The pinned handle made above is what keeps this raw pointer valid, as the object can
            // neither be collected nor moved.
            made.push_back(object);
        }
        return made;
    }();
    return objects;
}

// The class is taken from the object on every call, so that lookup is part of the measured time.
// Writing the stored bytes and reading them back both go through here.
template <class TransferFunction> void WalkScript(MonoObject* script, TransferFunction& transfer)
{
    TransferScriptInstance(script, mono_object_get_class(script), transfer);
}

void ScriptObjectsLoaded(benchmark::State& state)
{
    std::vector<MonoObject*>& objects = ScriptObjects();
    // One buffer per object, filled before the timed loop, so that only reading is measured.
    std::vector<std::vector<UInt8>> stored(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        WriteToMemoryBuffer(stored[i], 0,
                            [&](StreamWriteTransfer& transfer) { WalkScript(objects[i], transfer); });
    for (auto _ : state)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            // Each object is read back into itself, so no script object is created in the loop. A
            // failed read aborts, because a load that stopped early would report too short a time.
            if (!ReadFromMemoryBuffer<StreamReadTransfer>(
                    stored[i], 0, [&](StreamReadTransfer& transfer) { WalkScript(objects[i], transfer); }))
                std::abort();
        }
    }
    // One iteration loads all the objects: 20 iterations count as 20,000 items.
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(ScriptObjectsLoaded)->Unit(benchmark::kMillisecond);

void EngineRecordsLoaded(benchmark::State& state)
{
    // The records start with their default values, and those are what gets stored. Like the script
    // objects, they are reused as the targets of every read, so creating records stays out of the
    // time.
    std::vector<EngineRecord> records(kObjects);
    std::vector<std::vector<UInt8>> stored(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        WriteToMemoryBuffer(stored[i], 0,
                            [&](StreamWriteTransfer& transfer) { records[i].Transfer(transfer); });
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
        {
            // The same buffer reading as for the script objects; only the routine inside differs,
            // so the gap between the two results comes from the field walk and the managed
            // objects.
            if (!ReadFromMemoryBuffer<StreamReadTransfer>(
                    stored[i], 0, [&](StreamReadTransfer& transfer) { records[i].Transfer(transfer); }))
                std::abort();
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(EngineRecordsLoaded)->Unit(benchmark::kMillisecond);
} // namespace
