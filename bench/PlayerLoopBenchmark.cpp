// The frame loop over an empty scene, against a bare loop that calls the
// same passes directly; and a frame's temporary allocations (1,000 blocks
// of 64 B, released by the end-of-frame reset), against malloc and free.
#include "Runtime/Allocator/TemporaryBlockList.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Tests/Runtime/Misc/Player/PlayerManagerClasses.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
// Measures two things: the cost of a frame with no scene content, and the cost of short-lived
// allocations. Both frame benchmarks run on one EmptyScene, built on first use and kept for the
// process, so they see the same managers. PlayerLoop is called as a whole, while the bare loop
// reaches the managers through the scene's pointers. The global temporary block list is reset by
// the bare loop and also used by the allocation benchmark.
constexpr int kFrames = 10000;
constexpr int kTemporaryBlocks = 1000;
constexpr std::size_t kTemporaryBlockSize = 64;

// Passed as a callback to StartObjectModelWith; the test classes are attached before the
// registration of all classes runs.
void RegisterClasses()
{
    AttachPlayerManagerTestClasses();
    RegisterAllClasses();
}

// Creates a manager and stores it in the given slot, returning the typed pointer. Nothing here
// checks that T belongs in that slot, so the caller must pair them correctly.
template <class T> T* Put(int slot)
{
    T* manager = NewObject<T>();
    SetManagerInSlot(slot, manager);
    return manager;
}

// The managers of an empty scene in their slots.
struct EmptyScene
{
    EmptyScene()
    {
        // The object model starts before Put creates objects, and the offscreen choice is made
        // before the graphics device is initialised.
        StartObjectModelWith(&RegisterClasses);
        SetUseOffscreenMasterContext(true);
        InitializeGfxDevice();
        device = GetGfxDevicePtr();
        time = Put<TimeManager>(kTimeManagerSlot);
        input = Put<InputManager>(kInputManagerSlot);
        // No pointer is kept because the bare loop doesn't call this manager directly.
        Put<RenderManager>(kRenderManagerSlot);
        delayedCalls = Put<DelayedCallManager>(kDelayedCallManagerSlot);
        behaviours = Put<BehaviourManager>(kBehaviourManagerSlot);
        fixedBehaviours = Put<FixedBehaviourManager>(kFixedBehaviourManagerSlot);
        lateBehaviours = Put<LateBehaviourManager>(kLateBehaviourManagerSlot);
        updates = Put<UpdateManager>(kUpdateManagerSlot);
        SetTimeManagerInterface(time);
    }

    GfxDevice* device;
    TimeManager* time;
    InputManager* input;
    DelayedCallManager* delayedCalls;
    BehaviourManager* behaviours;
    FixedBehaviourManager* fixedBehaviours;
    LateBehaviourManager* lateBehaviours;
    UpdateManager* updates;
};

// The function-local static runs the start-up once, whichever frame benchmark comes first or is
// run alone.
EmptyScene& GetEmptyScene()
{
    static EmptyScene scene;
    return scene;
}

void PlayerLoopEmptyScene(benchmark::State& state)
{
    // Called for its construction alone, ahead of the loop so start-up isn't timed.
    GetEmptyScene();
    for (auto _ : state)
        PlayerLoop(true, true);
    state.SetItemsProcessed(state.iterations());
}
// The fixed count gives this benchmark and its baseline the same number of frames.
BENCHMARK(PlayerLoopEmptyScene)->Iterations(kFrames);

void BarePassesBaseline(benchmark::State& state)
{
    EmptyScene& scene = GetEmptyScene();
    PreloadManager& preload = GetPreloadManager();
    for (auto _ : state)
    {
        scene.device->BeginFrame();
        scene.time->Update();
        preload.FrameUpdate();
        scene.input->ProcessInput();
        scene.delayedCalls->Update(kDelayedCallFrameStart);
        // Runs the fixed passes once for each true result from StepFixed, so a frame may have none
        // or several.
        while (scene.time->StepFixed())
        {
            scene.fixedBehaviours->Update();
            scene.delayedCalls->Update(kDelayedCallFixedStep);
        }
        scene.behaviours->Update();
        scene.delayedCalls->Update(kDelayedCallFrame);
        scene.lateBehaviours->Update();
        // The same delayed-call mode runs a second time, now after the late behaviours.
        scene.delayedCalls->Update(kDelayedCallFrame);
        scene.updates->Update();
        scene.device->EndFrame();
        scene.device->GetFrameStats().ResetFrame();
        scene.input->NextFrame();
        GetGlobalTemporaryBlockList().Reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BarePassesBaseline)->Iterations(kFrames);

void FrameTemporaryAllocations(benchmark::State& state)
{
    TemporaryBlockList& blocks = GetGlobalTemporaryBlockList();
    for (auto _ : state)
    {
        for (int i = 0; i < kTemporaryBlocks; ++i)
            benchmark::DoNotOptimize(blocks.Allocate(kTemporaryBlockSize));
        // Releases all 1,000 blocks (64,000 bytes requested) at once. It sits inside the timing,
        // as free does in the baseline.
        blocks.Reset();
    }
    // Counts blocks rather than passes, so the rate compares directly with MallocFreeBaseline.
    state.SetItemsProcessed(state.iterations() * kTemporaryBlocks);
}
BENCHMARK(FrameTemporaryAllocations);

void MallocFreeBaseline(benchmark::State& state)
{
    std::vector<void*> pointers(kTemporaryBlocks);
    for (auto _ : state)
    {
        for (void*& pointer : pointers)
            pointer = std::malloc(kTemporaryBlockSize);
        benchmark::DoNotOptimize(pointers.data());
        // Freeing in a separate loop keeps all 1,000 blocks live together, as in the block list;
        // freeing straight after each malloc could let the allocator hand back the same block.
        for (void* pointer : pointers)
            std::free(pointer);
    }
    state.SetItemsProcessed(state.iterations() * kTemporaryBlocks);
}
BENCHMARK(MallocFreeBaseline);
} // namespace
