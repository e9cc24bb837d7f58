// The audio manager's frame pass over playing sources: 300 2D sources next
// to a bare walk of an intrusive list of as many; 100 scheduled sources
// started in one pass; and 200 3D sources with three distance curves of 8
// keys each next to 800 bare evaluations of such a curve.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kRate = 48000;

void PutLittleEndian(std::vector<std::uint8_t>& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A second of a constant as a mono 16-bit RIFF WAVE image.
std::vector<std::uint8_t> ConstantWave()
{
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    PutLittleEndian(out, kRate * 2 + 36, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(std::uint8_t(c));
    for (const auto& [value, bytes] : std::vector<std::pair<unsigned, int>>{
             {16, 4}, {1, 2}, {1, 2}, {unsigned(kRate), 4}, {unsigned(kRate) * 2, 4}, {2, 2}, {16, 2}})
        PutLittleEndian(out, value, bytes);
    for (char c : std::string("data"))
        out.push_back(std::uint8_t(c));
    PutLittleEndian(out, kRate * 2, 4);
    for (unsigned i = 0; i < unsigned(kRate); ++i)
        PutLittleEndian(out, 1000, 2);
    return out;
}

// The manager starts its kit with 100 channels; here every source plays on
// a channel of its own.
class KitWithChannels final : public AudioKitSystem
{
public:
    explicit KitWithChannels(int channels) : m_Channels(channels) {}
    int Init(int /*maxChannels*/) override { return AudioKitSystem::Init(m_Channels); }

private:
    int m_Channels;
};

// A manager on a loopback output with sources of a looping one-second clip.
class Scene
{
public:
    Scene(int sources, bool threeD)
    {
        static const bool started = []
        {
            StartObjectModelWith(
                []
                {
                    AttachGraphicsClasses();
                    AttachAudioClasses();
                    RegisterAllClasses();
                });
            return true;
        }();
        benchmark::DoNotOptimize(started);
        m_Manager = NewObject<AudioManager>();
        auto system = std::make_unique<KitWithChannels>(sources);
        system->SetOutputLoopback(kRate);
        m_Manager->AdoptKitSystem(std::move(system));
        m_Manager->OnAfterLoad(0);
        SetManagerInSlot(kAudioManagerSlot, m_Manager);
        const std::vector<std::uint8_t> wave = ConstantWave();
        m_Clip = NewObject<AudioClip>();
        m_Clip->SetAudioData(wave.data(), unsigned(wave.size()), threeD, false, false, false,
                             kAudioKitTypeWav, kAudioKitFormatPCM16);
        if (threeD)
            m_GameObjects.push_back(CreateGameObjectWithComponents("Ear", {"Transform", "AudioListener"}));
        for (int i = 0; i < sources; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Speaker", {"Transform", "AudioSource"});
            m_GameObjects.push_back(gameObject);
            gameObject->QueryComponent<Transform>()->SetLocalPosition(
                Vector3f(float(i % 20), 0, float(i / 20)));
            AudioSource& source = *gameObject->QueryComponent<AudioSource>();
            source.SetClip(m_Clip);
            source.SetLoop(true);
            m_Sources.push_back(&source);
        }
    }

    ~Scene()
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectLocked(gameObject);
        DestroyObjectLocked(m_Clip);
        SetManagerInSlot(kAudioManagerSlot, nullptr);
        DestroyObjectLocked(m_Manager);
    }

    void PlayAll(std::uint64_t delay)
    {
        for (AudioSource* source : m_Sources)
            source->Play(delay);
    }

    // Each source holds a channel: the pass does the work of every one.
    bool AllHaveChannels() const
    {
        return std::all_of(m_Sources.begin(), m_Sources.end(),
                           [](const AudioSource* source) { return source->GetMainChannel() != nullptr; });
    }

    AudioManager& Manager() { return *m_Manager; }
    const std::vector<AudioSource*>& Sources() const { return m_Sources; }

private:
    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<AudioSource*> m_Sources;
};

void ManagerUpdate300Sources(benchmark::State& state)
{
    Scene scene(300, false);
    scene.PlayAll(0);
    scene.Manager().Update();
    if (!scene.AllHaveChannels())
        state.SkipWithError("a source got no channel");
    for (auto _ : state)
        scene.Manager().Update();
    state.counters["allocations per pass"] =
        double(benchalloc::CountAllocationsOf([&] { scene.Manager().Update(); }));
}
BENCHMARK(ManagerUpdate300Sources)->Unit(benchmark::kMicrosecond);

void WalkListBaseline300(benchmark::State& state)
{
    Scene scene(300, false);
    IntrusiveList list;
    std::vector<std::unique_ptr<ListNode<AudioSource>>> nodes;
    for (AudioSource* source : scene.Sources())
    {
        nodes.push_back(std::make_unique<ListNode<AudioSource>>(source));
        list.PushBack(*nodes.back());
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (IntrusiveListNode& node : list)
            sum += static_cast<ListNode<AudioSource>&>(node).GetData()->GetVolume();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(WalkListBaseline300)->Unit(benchmark::kMicrosecond);

// The pass that starts 100 scheduled sources, which holds the mixer lock
// while it does; an upper bound of the time the lock is held.
void ManagerUpdateStarting100Scheduled(benchmark::State& state)
{
    Scene scene(100, false);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (AudioSource* source : scene.Sources())
            source->Stop();
        scene.PlayAll(4800);
        state.ResumeTiming();
        scene.Manager().Update();
    }
}
BENCHMARK(ManagerUpdateStarting100Scheduled)->Unit(benchmark::kMicrosecond);

// Eight keys over 0..100 with sloped segments.
AnimationCurve EightKeys(float scale)
{
    AnimationCurve curve;
    for (int i = 0; i < 8; ++i)
    {
        Keyframe key(float(i) * 100.0f / 7.0f, scale * float((i * 5) % 8) / 8.0f);
        key.inSlope = key.outSlope = 0.01f * float(i);
        curve.AddKey(key);
    }
    return curve;
}

void Update3DAttributes200Sources(benchmark::State& state)
{
    Scene scene(200, true);
    for (AudioSource* source : scene.Sources())
    {
        source->GetCustomRolloffCurve() = EightKeys(1.0f);
        source->GetPanLevelCustomCurve() = EightKeys(1.0f);
        source->GetSpreadCustomCurve() = EightKeys(0.5f);
        source->SetRolloffMode(2);
    }
    scene.PlayAll(0);
    scene.Manager().Update();
    if (!scene.AllHaveChannels())
        state.SkipWithError("a source got no channel");
    // The frame pass: each source's 3D update, then the kit's roll-off of every channel.
    for (auto _ : state)
        scene.Manager().Update();
}
BENCHMARK(Update3DAttributes200Sources)->Unit(benchmark::kMicrosecond);

void CurveEvaluateBaseline800(benchmark::State& state)
{
    std::vector<AnimationCurve> curves(800, EightKeys(1.0f));
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t i = 0; i < curves.size(); ++i)
            sum += curves[i].Evaluate(float(i % 100));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(CurveEvaluateBaseline800)->Unit(benchmark::kMicrosecond);
} // namespace
