// Messages to the components of a game object, against calling a virtual
// method on each component directly; and finding a component by class
// through the stored class IDs, against resolving every entry and asking it.
#include "Runtime/BaseClasses/GameObject.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
MessageIdentifier kBenchMessage("BenchMessage", 0, kMsgParamInt);

// The component that handles the message. Both methods do the same addition, so the difference in
// time is that between the message dispatch and a plain virtual call.
class Listener : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Listener, Component, 33)
    Listener(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    // Both kept out of line, so that each delivery is a real call.
    __attribute__((noinline)) void OnBenchMessage(int value) { sum += value; }
    // The baseline: the same work behind a virtual call.
    __attribute__((noinline)) virtual void Handle(int value) { sum += value; }

    // Given to the class macro below as the class's initialisation callback; this is what ties
    // kBenchMessage to OnBenchMessage.
    static void InitializeClass() { RegisterMessageHandler<&Listener::OnBenchMessage>(kBenchMessage); }

    long sum = 0;
};

// Derives from Listener, so a search for Listener's class ID has to accept a derived class and not
// just an equal ID.
class Bystander : public Listener
{
    MIVRA_DECLARE_OBJECT_CLASS(Bystander, Listener, 23)
    Bystander(BaseAllocator* allocator, ObjectCreationMode mode) : Listener(allocator, mode) {}
};

// No handler, and not derived from Listener.
class Silent : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Silent, Component, 25)
    Silent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Listener, kConcreteClass, &Listener::InitializeClass, nullptr)
MIVRA_IMPLEMENT_OBJECT_CLASS(Bystander, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(Silent, kConcreteClass)

void StartUp()
{
    StartObjectModel<GameObject, Listener, Bystander, Silent>();
}

// A game object with `count` components of class T, and then `last` if given.
template <class T> GameObject* MakeGameObject(int count, Component* last = nullptr)
{
    // Called for every object made, so the object model is started again and again in one process,
    // and StartObjectModel has to allow that.
    StartUp();
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->ResetToDefaults();
    gameObject->Activate();
    for (int i = 0; i < count; ++i)
        gameObject->AddComponentInternal(NewObject<T>());
    if (last != nullptr)
        gameObject->AddComponentInternal(last);
    return gameObject;
}

void DirectVirtualCalls(benchmark::State& state)
{
    GameObject* gameObject = MakeGameObject<Listener>(static_cast<int>(state.range(0)));
    std::vector<Listener*> listeners;
    // The pointers are collected before timing, so the loop holds nothing but the virtual calls.
    // The cast holds because MakeGameObject<Listener> without a last component adds only
    // Listeners.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        listeners.push_back(static_cast<Listener*>(gameObject->GetComponentAtIndex(i)));
    for (auto _ : state)
    {
        for (Listener* listener : listeners)
            listener->Handle(1);
        // Makes the compiler treat the sums as read, so that it cannot merge or drop the additions
        // of successive iterations.
        benchmark::ClobberMemory();
    }
    // Counts one item per component, so the rates for 1, 10 and 100 components compare directly:
    // 1,000 iterations over 10 components are 10,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DestroyObjectLocked(gameObject);
}

// The send is the same for each T; only the components' class differs. For Silent the items are
// components passed over, not messages delivered.
template <class T> void SendMessageTo(benchmark::State& state)
{
    GameObject* gameObject = MakeGameObject<T>(static_cast<int>(state.range(0)));
    const MessageData data(1);
    for (auto _ : state)
    {
        gameObject->SendMessage(kBenchMessage, data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DestroyObjectLocked(gameObject);
}

void SendMessageToHandlingClass(benchmark::State& state)
{
    SendMessageTo<Listener>(state);
}

void SendMessageToNonHandlingClass(benchmark::State& state)
{
    SendMessageTo<Silent>(state);
}

// Sends straight to a single object with no game object around it, which leaves out the walk over
// the components. OneVirtualCall is its baseline.
template <class T> void SendMessageToOneObject(benchmark::State& state)
{
    StartUp();
    T* object = NewObject<T>();
    const MessageData data(1);
    for (auto _ : state)
    {
        SendMessageToObject(*object, kBenchMessage, data);
        benchmark::ClobberMemory();
    }
    DestroyObjectLocked(object);
}

void OneVirtualCall(benchmark::State& state)
{
    StartUp();
    Listener* listener = NewObject<Listener>();
    // The pointer itself is volatile, so it is read anew in each iteration and the compiler cannot
    // work out the object's class and turn the virtual call into a direct one.
    Listener* volatile hidden = listener;
    for (auto _ : state)
    {
        hidden->Handle(1);
        benchmark::ClobberMemory();
    }
    DestroyObjectLocked(listener);
}

void SendMessageToOneHandlingObject(benchmark::State& state)
{
    SendMessageToOneObject<Listener>(state);
}

void SendMessageToOneNonHandlingObject(benchmark::State& state)
{
    SendMessageToOneObject<Silent>(state);
}

// Ten components, the match last.
GameObject* MakeTenWithBystanderLast()
{
    // Needed here although MakeGameObject starts the model too: the Bystander is an argument, and
    // so is created before that function's body runs.
    StartUp();
    return MakeGameObject<Silent>(9, NewObject<Bystander>());
}

// Asks for Listener while the only match is a Bystander in the tenth place, so the search has to
// get past nine Silents and then match through the base class.
void FindComponentOfClassLast(benchmark::State& state)
{
    GameObject* gameObject = MakeTenWithBystanderLast();
    for (auto _ : state)
        benchmark::DoNotOptimize(gameObject->FindComponentOfClass(Listener::kClassID));
    DestroyObjectLocked(gameObject);
}

void ResolveAndTestEachEntry(benchmark::State& state)
{
    GameObject* gameObject = MakeTenWithBystanderLast();
    for (auto _ : state)
    {
        Component* found = nullptr;
        // Stops at the first match, as a search would; with the match last, all ten entries are
        // still resolved and tested in each iteration.
        for (int i = 0; i < gameObject->GetComponentCount() && found == nullptr; ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (Object::IsDerivedFromClassID(component->GetClassID(), Listener::kClassID))
                found = component;
        }
        benchmark::DoNotOptimize(found);
    }
    DestroyObjectLocked(gameObject);
}
} // namespace

// The argument is the number of components, which the functions read as state.range(0). The
// benchmarks registered without one work on a single object or on the fixed ten components.
BENCHMARK(DirectVirtualCalls)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(SendMessageToHandlingClass)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(SendMessageToNonHandlingClass)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(OneVirtualCall);
BENCHMARK(SendMessageToOneHandlingObject);
BENCHMARK(SendMessageToOneNonHandlingObject);
BENCHMARK(ResolveAndTestEachEntry);
BENCHMARK(FindComponentOfClassLast);
