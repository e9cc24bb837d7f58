// The unused-asset pass over 100,000 loaded objects of which half are
// reachable (a chain from a kept asset) and half are freed, against a walk
// of the instance-ID table that calls one virtual no-op per object. The
// freed half is made again, untimed, before each pass. A last case walks a
// chain of a million references (a tenth in a smoke run), which a recursive
// marking could not.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/Levels/LevelLoading.h"
#include "Runtime/Misc/Levels/UnloadUnusedAssets.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>

#include <vector>

// Named, not anonymous: the class macros define callbacks these classes
// attach without.
namespace unloadbench
{
class ChainedAsset : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(ChainedAsset, NamedObject, 196)
    MIVRA_DECLARE_SERIALIZE()
    ChainedAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

    PPtr<Object> next;
};

template <class TransferFunction> void ChainedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(next, "next");
}

MIVRA_IMPLEMENT_OBJECT_CLASS(ChainedAsset, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(ChainedAsset)
} // namespace unloadbench

namespace
{
using unloadbench::ChainedAsset;

const int kReachable = FullOrSmoke(50000, 500);
const int kUnreached = FullOrSmoke(50000, 500);
const int kLongChain = FullOrSmoke(1000000, 100000);

void StartUp()
{
    // Each pass prints a line; it stays on the terminal beside the figures.
    RedirectStandardOutput(nullptr);
    StartObjectModelWith(
        []
        {
            AttachBaseClassesClasses();
            RegisterAllClasses();
            ChainedAsset::AddClassCallbacks();
        });
}

ChainedAsset* NewAsset(Object* next)
{
    auto* asset = static_cast<ChainedAsset*>(
        Object::CreateObjectByClassID(ChainedAsset::kClassID, 0, nullptr, kCreateObjectDefault));
    asset->next = next;
    return asset;
}

// A chain of the given length that the pass reaches from its kept head.
ChainedAsset* MakeKeptChain(int length)
{
    ChainedAsset* head = nullptr;
    for (int i = 0; i < length; ++i)
        head = NewAsset(head);
    head->SetHideFlags(kHideFlagKeepLoaded);
    return head;
}

void DestroyEverything()
{
    std::vector<int> left;
    Object::CollectLoadedObjectsOfClass(Object::kClassID, &left);
    for (const int instanceID : left)
        DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
}

void UnusedAssetPass(benchmark::State& state)
{
    StartUp();
    MakeKeptChain(kReachable);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kUnreached; ++i)
            NewAsset(nullptr);
        state.ResumeTiming();
        UnloadUnusedAssets();
    }
    DestroyEverything();
}

void VirtualNoOpWalk(benchmark::State& state)
{
    StartUp();
    MakeKeptChain(kReachable);
    for (int i = 0; i < kUnreached; ++i)
        NewAsset(nullptr);
    std::vector<Object*> objects;
    for (auto _ : state)
    {
        objects.clear();
        Object::FindLoadedObjectsOfClass(Object::kClassID, &objects);
        for (Object* object : objects)
            object->CheckConsistency();
        benchmark::DoNotOptimize(objects.data());
    }
    DestroyEverything();
}

void MillionLinkChain(benchmark::State& state)
{
    StartUp();
    MakeKeptChain(kLongChain);
    for (auto _ : state)
        UnloadUnusedAssets();
    DestroyEverything();
}
} // namespace

BENCHMARK(VirtualNoOpWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(UnusedAssetPass)->Unit(benchmark::kMillisecond);
BENCHMARK(MillionLinkChain)->Unit(benchmark::kMillisecond)->Iterations(1);
