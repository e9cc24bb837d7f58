// One update pass over 10,000 behaviours with an empty Update, against a
// plain loop of virtual calls over the same behaviours; and a delayed-call
// run over 10,000 calls of which 100 are due, against 100 calls all due.
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kBehaviours = 10000;
constexpr int kDueCalls = 100;

class EmptyBehaviour : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(EmptyBehaviour, Behaviour, 199)
    EmptyBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

    __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
    void AddToManager() override { GetBehaviourManager()->AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { m_Node.Unlink(); }

    UpdateListNode m_Node{this};
};

MIVRA_IMPLEMENT_OBJECT_CLASS(EmptyBehaviour, kConcreteClass)

class FixedClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 100.0; }
    float GetDeltaTime() const override { return 0.02f; }
    int GetFrameCount() const override { return 1; }
};

void StartUp()
{
    StartObjectModel<GameObject, EmptyBehaviour, BehaviourManager, DelayedCallManager>();
    static FixedClock clock;
    SetTimeManagerInterface(&clock);
}

// The behaviours joined in creation order, one game object each, and the
// same behaviours in a vector.
struct BehaviourFixture
{
    BehaviourFixture()
    {
        StartUp();
        manager = NewObject<BehaviourManager>();
        SetManagerInSlot(kBehaviourManagerSlot, manager);
        for (int i = 0; i < kBehaviours; ++i)
        {
            GameObject* gameObject = NewObject<GameObject>();
            gameObject->Activate();
            Behaviour* behaviour = NewObject<EmptyBehaviour>();
            gameObject->AddComponentInternal(behaviour);
            behaviours.push_back(behaviour);
        }
        // Merges the pending lists once, outside the measurement.
        manager->Update();
    }

    BehaviourManager* manager;
    std::vector<Behaviour*> behaviours;
};

BehaviourFixture& Behaviours()
{
    static BehaviourFixture fixture;
    return fixture;
}

void BM_BehaviourManagerPass(benchmark::State& state)
{
    BehaviourManager* manager = Behaviours().manager;
    for (auto _ : state)
        manager->Update();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_BehaviourManagerPass);

void BM_VirtualCallLoopBaseline(benchmark::State& state)
{
    const std::vector<Behaviour*>& behaviours = Behaviours().behaviours;
    for (auto _ : state)
    {
        for (Behaviour* behaviour : behaviours)
            behaviour->Update();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_VirtualCallLoopBaseline);

void CountCall(Object*, void* userData)
{
    ++*static_cast<long*>(userData);
}

// The due calls repeat at a rate too small to move them, so each run finds
// them due again; the others are due far in the future.
void RunDelayedCalls(benchmark::State& state, int callCount)
{
    StartUp();
    DelayedCallManager* manager = NewObject<DelayedCallManager>();
    SetManagerInSlot(kDelayedCallManagerSlot, manager);
    GameObject* target = NewObject<GameObject>();
    long calls = 0;
    for (int i = 0; i < callCount; ++i)
    {
        const bool due = i % (callCount / kDueCalls) == 0;
        manager->AddDelayedCall(&CountCall, target, due ? 0.0f : 1000.0f + i, &calls, due ? 1e-9f : 0.0f,
                                nullptr, kDelayedCallFrame);
    }
    for (auto _ : state)
        manager->Update(kDelayedCallFrame);
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kDueCalls);
    DestroyObjectLocked(manager);
    DestroyObjectLocked(target);
}

void BM_DelayedCalls100DueOf10000(benchmark::State& state)
{
    RunDelayedCalls(state, kBehaviours);
}
BENCHMARK(BM_DelayedCalls100DueOf10000);

void BM_DelayedCalls100AllDueBaseline(benchmark::State& state)
{
    RunDelayedCalls(state, kDueCalls);
}
BENCHMARK(BM_DelayedCalls100AllDueBaseline);
} // namespace
