// Playing a 60 s Ogg Vorbis clip to its end as a stream read from a finished
// download through the clip's file callbacks, next to the same bytes played
// as a stream from memory. The heap allocations made inside the download's
// read callback are counted.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/Export/WWWCurl.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Web/LoopbackHttpServer.h"
#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Both benchmarks hand the same encoded clip to PlayToEnd, which asks a shared loopback system for
// one block after another until the channel stops. The download half reaches its bytes through
// four file callbacks with the download as user data. CountedRead wraps the read callback and adds
// to two file-level counters, which the benchmark zeroes before its loop and turns into figures
// after it. The clip and the audio system are function statics, made on first use and kept for
// later runs.
constexpr int kRate = 44100;
constexpr unsigned kBlockFrames = 4096;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitized build's short pass only checks that the halves run.
constexpr long kSeconds = 6;
#else
constexpr long kSeconds = 60;
#endif

const std::vector<std::uint8_t>& SixtySeconds()
{
    // Encoded on the first call, which both benchmarks make before their timed loop, so the
    // encoding is not measured.
    static const std::vector<std::uint8_t> ogg = MakeOggVorbis(2, kRate, kSeconds * kRate);
    return ogg;
}

long g_Reads = 0;
long g_ReadAllocations = 0;

int CountedRead(void* handle, void* buffer, unsigned wanted, unsigned* read, void* userData)
{
    // The counter is a running total, so a read's share is the difference across the call.
    const long before = benchalloc::g_Allocations.load();
    const int result = AudioClip::StreamFileRead(handle, buffer, wanted, read, userData);
    g_ReadAllocations += benchalloc::g_Allocations.load() - before;
    ++g_Reads;
    return result;
}

// Plays the sound once to its end; the frames rendered.
long PlayToEnd(AudioKitSystem& system, const void* name, unsigned mode, const AudioKitSoundInfo& info,
               std::vector<float>& output)
{
    AudioKitSound* sound = nullptr;
    AudioKitChannel* channel = nullptr;
    // A failure returns 0 frames and so shows up as 0 seconds played.
    if (system.CreateSound(name, mode, info, &sound) != kAudioKitOK ||
        system.PlaySound(sound, false, &channel) != kAudioKitOK)
        return 0;
    long frames = 0;
    // The block in which the channel stops is counted too: 60 s are 2,646,000 frames, so at least
    // 646 blocks or 2,646,016 frames.
    for (bool playing = true; playing; frames += kBlockFrames)
    {
        system.RenderLoopback(output.data(), kBlockFrames);
        channel->IsPlaying(&playing);
    }
    sound->Release();
    return frames;
}

AudioKitSystem& LoopbackSystem()
{
    static AudioKitSystem system;
    // The output is chosen before Init, and the static flag makes this happen once.
    static const bool started =
        system.SetOutputLoopback(kRate) == kAudioKitOK && system.Init(100) == kAudioKitOK;
    (void)started;
    return system;
}

void StreamFromFinishedDownload(benchmark::State& state)
{
    const auto body = std::make_shared<const std::string>(SixtySeconds().begin(), SixtySeconds().end());
    LoopbackHttpServer server(
        [&](const LoopbackHttpServer::Request&)
        {
            LoopbackHttpServer::Response response;
            response.sharedBody = body;
            return response;
        });
    auto* download = new WWWCurl(server.URL("/sixty.ogg").c_str(), nullptr, -1, {}, false, 0);
    download->Retain();
    // The whole download is awaited here, so the transfer stays out of the timed loop.
    while (!download->IsDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AudioKitSoundInfo info;
    info.suggestedType = kAudioKitTypeOggVorbis;
    info.decodeBufferSize = 16384;
    // The void pointer drops the type, so the conversion to the base class has to happen here.
    info.userData = static_cast<WWW*>(download);
    info.fileOpen = &AudioClip::StreamFileOpen;
    info.fileClose = &AudioClip::StreamFileClose;
    info.fileRead = &CountedRead;
    info.fileSeek = &AudioClip::StreamFileSeek;
    std::vector<float> output(std::size_t(kBlockFrames) * 2);
    // The library may call this function several times while it settles the iteration count, so
    // each call starts from zero.
    g_Reads = 0;
    g_ReadAllocations = 0;
    benchalloc::g_CountAllocations.store(true);
    long frames = 0;
    for (auto _ : state)
        frames = PlayToEnd(LoopbackSystem(), download->GetUrl(), kAudioKitModeStream, info, output);
    benchalloc::g_CountAllocations.store(false);
    download->Release();
    state.counters["seconds played"] = double(frames) / kRate;
    state.counters["reads"] = double(g_Reads) / double(state.iterations());
    // The value -1 marks a run without reads, which 0 would hide.
    state.counters["allocations per read"] = g_Reads > 0 ? double(g_ReadAllocations) / double(g_Reads) : -1.0;
}
BENCHMARK(StreamFromFinishedDownload)->Unit(benchmark::kMillisecond);

void StreamFromMemoryBaseline(benchmark::State& state)
{
    const std::vector<std::uint8_t>& ogg = SixtySeconds();
    AudioKitSoundInfo info;
    info.length = unsigned(ogg.size());
    info.suggestedType = kAudioKitTypeOggVorbis;
    std::vector<float> output(std::size_t(kBlockFrames) * 2);
    long frames = 0;
    for (auto _ : state)
        frames = PlayToEnd(LoopbackSystem(), ogg.data(), kAudioKitModeOpenMemory | kAudioKitModeStream, info,
                           output);
    state.counters["seconds played"] = double(frames) / kRate;
}
BENCHMARK(StreamFromMemoryBaseline)->Unit(benchmark::kMillisecond);
} // namespace
