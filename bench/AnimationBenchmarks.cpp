// Animation: cached curve evaluation against binary search and Hermite on
// every call; reading a clip from a stream against copying its bytes; and
// one AnimationManager update of 200 cross-fading animations against
// evaluating the same curves into a flat array. Heap allocations of the
// measured loops are counted.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using benchalloc::g_Allocations;
using benchalloc::g_CountAllocations;

constexpr int kCurves = 10000;
constexpr int kKeys = 64;
constexpr float kFrameStep = 1.0f / 60.0f;

AnimationCurve MakeCurve(int seed, int keyCount)
{
    AnimationCurve curve;
    for (int k = 0; k < keyCount; ++k)
    {
        Keyframe key(k * 0.25f, static_cast<float>((seed * 31 + k * 17) % 23));
        key.inSlope = key.outSlope = static_cast<float>(k % 5) - 2.0f;
        curve.AddKey(key);
    }
    return curve;
}

// Built on the first call and then shared by the cached and the uncached benchmark, so both
// evaluate the same 640,000 keys.
std::vector<AnimationCurve>& Curves()
{
    static std::vector<AnimationCurve> curves = []
    {
        std::vector<AnimationCurve> made;
        made.reserve(kCurves);
        for (int i = 0; i < kCurves; ++i)
            made.push_back(MakeCurve(i, kKeys));
        return made;
    }();
    return curves;
}

// One frame's time per iteration; the curves' range is 16 s.
template <class Evaluate> void EvaluateFrames(benchmark::State& state, Evaluate evaluate)
{
    // Fetched before the loop, as the first call builds all the curves.
    std::vector<AnimationCurve>& curves = Curves();
    float time = 0.0f;
    float sum = 0.0f;
    long allocations = 0;
    for (auto _ : state)
    {
        time += kFrameStep;
        // 15.75 s is the time of the last key. Going back to zero there keeps the samples between
        // keys, and costs one backward jump in about 945 frames.
        if (time > 15.75f)
            time = 0.0f;
        // The counter covers the whole process, so it is switched on only around the evaluations;
        // what the benchmark library allocates between iterations stays out.
        g_Allocations.store(0);
        g_CountAllocations.store(true);
        for (AnimationCurve& curve : curves)
            sum += evaluate(curve, time);
        g_CountAllocations.store(false);
        allocations += g_Allocations.load();
    }
    // The sum has to be used somewhere, or the compiler could drop the evaluations as dead code.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kCurves);
    // This is the total over all iterations, not a figure per frame as in
    // BM_AnimationManagerUpdate.
    state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_EvaluateClampedCached(benchmark::State& state)
{
    EvaluateFrames(state, [](AnimationCurve& curve, float time) { return curve.EvaluateClamped(time); });
}
BENCHMARK(BM_EvaluateClampedCached)->Unit(benchmark::kMicrosecond);

// The baseline: the segment searched and the Hermite basis built every call.
void BM_EvaluateUncachedBaseline(benchmark::State& state)
{
    EvaluateFrames(state, [](AnimationCurve& curve, float time) { return curve.EvaluateUncached(time); });
}
BENCHMARK(BM_EvaluateUncachedBaseline)->Unit(benchmark::kMicrosecond);

// LargeClip and CrossFadeScene both call this before they make objects, in whichever order the
// benchmarks run. The body is the initializer of a function static, so it runs only on the first
// call.
void StartUp()
{
    static const bool started = []
    {
        StartObjectModel<GameObject, Transform, AnimationClip, Animation, AnimationManager>();
        FillManagerClassIDs(GetManagerTable());
        return true;
    }();
    benchmark::DoNotOptimize(started);
}

// A clip of 100 position curves of 300 keys each.
AnimationClip& LargeClip()
{
    // Made once for both clip benchmarks: 30,000 keys in all, the last of each curve at 299 / 30,
    // just under 10 s.
    static AnimationClip* clip = []
    {
        StartUp();
        AnimationClip* made = NewObject<AnimationClip>();
        for (int c = 0; c < 100; ++c)
        {
            AnimationClip::Vector3Curve record;
            record.path = "bone" + std::to_string(c);
            for (int k = 0; k < 300; ++k)
                record.curve.AddKey(KeyframeTpl<Vector3f>(k / 30.0f, Vector3f(float(k), float(c), 1.0f)));
            made->GetPositionCurves().push_back(record);
        }
        return made;
    }();
    return *clip;
}

void BM_ClipStreamRead(benchmark::State& state)
{
    AnimationClip& clip = LargeClip();
    std::vector<UInt8> buffer;
    // The clip is written once, outside the timed loop; only the reading is measured.
    WriteObjectToBuffer(clip, buffer, kNoTransferInstructionFlags);
    AnimationClip* target = NewObject<AnimationClip>();
    // The same target is read into each time, so from the second iteration on the read goes over a
    // clip that already holds these curves.
    for (auto _ : state)
        ReadObjectFromBuffer(*target, buffer, kNoTransferInstructionFlags);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(buffer.size()));
    DestroyObjectLocked(target);
}
BENCHMARK(BM_ClipStreamRead)->Unit(benchmark::kMicrosecond);

// The baseline: copying the same number of bytes.
void BM_ClipBytesCopyBaseline(benchmark::State& state)
{
    std::vector<UInt8> buffer;
    // Same clip and same flags as in BM_ClipStreamRead, so the byte counts match and the two
    // throughputs compare directly.
    WriteObjectToBuffer(LargeClip(), buffer, kNoTransferInstructionFlags);
    std::vector<UInt8> copy(buffer.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), buffer.data(), buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long>(buffer.size()));
}
BENCHMARK(BM_ClipBytesCopyBaseline)->Unit(benchmark::kMicrosecond);

// A clock moved by hand: the benchmark adds kFrameStep to `time` before each update, the same step
// that GetDeltaTime reports. Animation time therefore does not depend on how fast the machine
// runs. The frame count stays 0.
class BenchClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
    float GetDeltaTime() const override { return kFrameStep; }
    int GetFrameCount() const override { return 0; }
    double time = 1.0;
};

constexpr int kAnimations = 200;
constexpr int kBones = 30;

// 200 animations of 30 bones, each cross-fading between two looping clips
// that rotate and move every bone.
struct CrossFadeScene
{
    CrossFadeScene()
    {
        StartUp();
        manager = NewObject<AnimationManager>();
        SetManagerInSlot(kAnimationManagerSlot, manager);
        // The interface gets the address of a member, and BM_AnimationManagerUpdate later changes
        // the time through that member. The scene must therefore stay where it is; Scene() keeps
        // it in a static.
        SetTimeManagerInterface(&clock);
        for (const char* name : {"walk", "run"})
        {
            AnimationClip* clip = NewObject<AnimationClip>();
            clip->SetName(name);
            clip->SetWrapMode(kWrapLoop);
            for (int b = 0; b < kBones; ++b)
            {
                AnimationClip::Vector3Curve position;
                position.path = "bone" + std::to_string(b);
                AnimationClip::QuaternionCurve rotation;
                rotation.path = position.path;
                // Nine keys an eighth of a second apart, so each clip spans exactly one second.
                // BM_FlatCurveEvaluationBaseline relies on that length when it wraps its time.
                for (int k = 0; k <= 8; ++k)
                {
                    position.curve.AddKey(KeyframeTpl<Vector3f>(k * 0.125f, Vector3f(float(k), float(b), 0)));
                    // The raw quaternion is not of unit length. For k = 8 it is (0.8, 0, 0, 1)
                    // with length 1.28, which normalizes to about (0.62, 0, 0, 0.78).
                    rotation.curve.AddKey(
                        KeyframeTpl<Quaternionf>(k * 0.125f, Normalize(Quaternionf(0.1f * k, 0, 0, 1))));
                }
                clip->GetPositionCurves().push_back(position);
                clip->GetRotationCurves().push_back(rotation);
            }
            clip->OnAfterLoad(0);
            clips.push_back(clip);
        }
        for (int a = 0; a < kAnimations; ++a)
        {
            GameObject* root = CreateGameObjectWithComponents("Root", {"Transform", "Animation"});
            for (int b = 0; b < kBones; ++b)
            {
                // The names repeat the paths of the clips' curves, "bone0" to "bone29", and each
                // bone is a direct child of the root. Change both together.
                GameObject* bone =
                    CreateGameObjectWithComponents(("bone" + std::to_string(b)).c_str(), {"Transform"});
                bone->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
            }
            Animation* animation = root->QueryComponent<Animation>();
            for (AnimationClip* clip : clips)
                animation->AddClip(*clip, clip->GetName(), std::numeric_limits<SInt32>::min(),
                                   std::numeric_limits<SInt32>::max(), false);
            animation->Play("walk", kPlayStopSameLayer);
            // At a 60th of a second per update, a fade of 1000 s lasts 60,000 updates. Both clips
            // stay in the blend for that long; with a short fade the loop would soon be measuring
            // one clip alone.
            animation->CrossFade("run", 1000.0f, kPlayStopSameLayer);
        }
    }

    BenchClock clock;
    AnimationManager* manager = nullptr;
    std::vector<AnimationClip*> clips;
};

// Shared by the manager benchmark and its baseline, and built on first use. The clock is not
// reset, so a later run carries on from where the last one stopped.
CrossFadeScene& Scene()
{
    static CrossFadeScene scene;
    return scene;
}

void BM_AnimationManagerUpdate(benchmark::State& state)
{
    CrossFadeScene& scene = Scene();
    // One update before timing starts, so that work done only on the first update shows up neither
    // in the time nor in the allocation count.
    scene.manager->Update();
    long allocations = 0;
    for (auto _ : state)
    {
        // Moved before the update, so each one evaluates the curves at a new time.
        scene.clock.time += kFrameStep;
        g_Allocations.store(0);
        g_CountAllocations.store(true);
        scene.manager->Update();
        g_CountAllocations.store(false);
        allocations += g_Allocations.load();
    }
    state.SetItemsProcessed(state.iterations() * kAnimations);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimationManagerUpdate)->Unit(benchmark::kMicrosecond);

// The baseline: the same curves of both clips, once per animation, into a
// flat array.
void BM_FlatCurveEvaluationBaseline(benchmark::State& state)
{
    CrossFadeScene& scene = Scene();
    // One slot per bone and clip, 60 in all; the results of the two clips are kept side by side
    // and not blended.
    std::vector<Vector3f> positions(static_cast<size_t>(kBones) * 2);
    std::vector<Quaternionf> rotations(positions.size());
    float time = 0.0f;
    for (auto _ : state)
    {
        time += kFrameStep;
        // Keeps the fractional part, which loops the one-second clips: 2.25 s samples them at 0.25
        // s.
        const float t = time - static_cast<float>(static_cast<int>(time));
        for (int a = 0; a < kAnimations; ++a)
        {
            size_t slot = 0;
            for (AnimationClip* clip : scene.clips)
            {
                for (int b = 0; b < kBones; ++b, ++slot)
                {
                    positions[slot] = clip->GetPositionCurves()[b].curve.EvaluateClamped(t);
                    rotations[slot] = clip->GetRotationCurves()[b].curve.EvaluateClamped(t);
                }
            }
            // Inside the loop over animations on purpose: every pass computes the same values, and
            // without this the compiler would be free to merge the 200 passes.
            benchmark::DoNotOptimize(positions.data());
            benchmark::DoNotOptimize(rotations.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnimations);
}
BENCHMARK(BM_FlatCurveEvaluationBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
