// Cloning a hierarchy of game objects, each with a transform and one more
// component, per object: against building the same hierarchy by hand, and
// against writing every object into a memory buffer and reading it into a
// fresh object of its class without gathering, remapping or waking; and
// cloning chains, whose cost per object shows how waking grows with depth.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Tests/Runtime/Misc/HierarchyTestSupport.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>

namespace
{
// The extra component: a reference and a few values, as small components have.
class Marker : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Marker, Component, 33)
    MIVRA_DECLARE_SERIALIZE()
    Marker(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    PPtr<Object> m_Target;
    Vector3f m_Offset = Vector3f::one;
    float m_Weight = 1;
};

template <class TransferFunction> void Marker::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Weight, "m_Weight");
}

MIVRA_IMPLEMENT_OBJECT_CLASS(Marker, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(Marker)

void StartUp()
{
    StartObjectModel<GameObject, Transform, Marker>();
}

// A tree of `count` game objects, four children to a node, breadth first.
GameObject* BuildHierarchy(int count)
{
    std::vector<Transform*> transforms;
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = NewTransformOnGameObject("Node");
        GameObject* gameObject = transform->GetGameObject();
        gameObject->AddComponentInternal(NewObject<Marker>());
        gameObject->Activate();
        transform->SetLocalPosition(Vector3f(static_cast<float>(i), 0, 0));
        if (i > 0)
            transform->SetParent(transforms[(i - 1) / 4], false);
        transforms.push_back(transform);
    }
    return transforms.front()->GetGameObject();
}

// A chain of `depth` game objects, each the child of the one before.
GameObject* BuildChain(int depth)
{
    Transform* root = nullptr;
    Transform* last = nullptr;
    for (int i = 0; i < depth; ++i)
    {
        Transform* transform = NewTransformOnGameObject("Link");
        transform->GetGameObject()->Activate();
        if (last != nullptr)
            transform->SetParent(last, false);
        else
            root = transform;
        last = transform;
    }
    return root->GetGameObject();
}

void ReportPerObject(benchmark::State& state, int objects)
{
    state.SetItemsProcessed(state.iterations() * objects);
    state.counters["objects"] = objects;
}

// Clones the built source once an iteration, freeing each copy untimed.
void TimeClones(benchmark::State& state, GameObject* source, int objects)
{
    for (auto _ : state)
    {
        Object* copy = DuplicateObject(*source);
        state.PauseTiming();
        DestroyObjectLocked(copy);
        state.ResumeTiming();
    }
    ReportPerObject(state, objects);
    DestroyObjectLocked(source);
}

void BM_CloneHierarchy(benchmark::State& state)
{
    StartUp();
    const int count = static_cast<int>(state.range(0));
    TimeClones(state, BuildHierarchy(count), 3 * count);
}

void BM_CloneChain(benchmark::State& state)
{
    StartUp();
    const int depth = static_cast<int>(state.range(0));
    TimeClones(state, BuildChain(depth), 2 * depth);
}

void BM_BuildHierarchyByHand(benchmark::State& state)
{
    StartUp();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        GameObject* built = BuildHierarchy(count);
        state.PauseTiming();
        DestroyObjectLocked(built);
        state.ResumeTiming();
    }
    ReportPerObject(state, 3 * count);
}

void BM_WriteAndReadThroughMemoryBuffer(benchmark::State& state)
{
    StartUp();
    const int count = static_cast<int>(state.range(0));
    GameObject* source = BuildHierarchy(count);
    const std::vector<Object*> objects = HierarchyObjects(*source);
    std::vector<Object*> copies;
    copies.reserve(objects.size());
    std::vector<UInt8> buffer;
    for (auto _ : state)
    {
        for (Object* object : objects)
        {
            Object* copy =
                Object::CreateObjectByClassID(object->GetClassID(), 0, nullptr, kCreateObjectDefault);
            WriteObjectToBuffer(*object, buffer, kNoTransferInstructionFlags);
            ReadObjectFromBuffer(*copy, buffer, kNoTransferInstructionFlags);
            copies.push_back(copy);
        }
        state.PauseTiming();
        // The copies name the source's objects: they are freed without
        // following their references.
        for (Object* copy : copies)
            copy->ClearFlagsAndReferences();
        for (Object* copy : copies)
            DestroyObjectLocked(copy);
        copies.clear();
        state.ResumeTiming();
    }
    ReportPerObject(state, static_cast<int>(objects.size()));
    DestroyObjectLocked(source);
}
} // namespace

BENCHMARK(BM_CloneHierarchy)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
// The deep chain only outside the sanitizers' brief run, where its
// quadratic wake would take minutes.
BENCHMARK(BM_CloneChain)
    ->Apply(
        [](benchmark::internal::Benchmark* bench)
        {
            bench->Arg(1000);
            if (!IsBenchSmokeRun())
                bench->Arg(10000);
        })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHierarchyByHand)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteAndReadThroughMemoryBuffer)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
