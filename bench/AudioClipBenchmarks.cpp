// Decompressing a 30 s Ogg Vorbis clip whole when its sound is made, next to
// a bare ov_read loop over the same bytes into a buffer allocated beforehand.
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kRate = 44100;

const std::vector<std::uint8_t>& ThirtySeconds()
{
    static const std::vector<std::uint8_t> ogg = MakeOggVorbis(2, kRate, 30L * kRate);
    return ogg;
}

void CreateSoundDecompressesOgg(benchmark::State& state)
{
    const std::vector<std::uint8_t>& ogg = ThirtySeconds();
    AudioKitSystem system;
    system.SetOutputLoopback(48000);
    system.Init(100);
    AudioKitSoundInfo info;
    info.length = unsigned(ogg.size());
    info.suggestedType = kAudioKitTypeOggVorbis;
    for (auto _ : state)
    {
        AudioKitSound* sound = nullptr;
        system.CreateSound(ogg.data(), kAudioKitModeOpenMemory, info, &sound);
        benchmark::DoNotOptimize(sound);
        state.PauseTiming();
        sound->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(CreateSoundDecompressesOgg)->Unit(benchmark::kMillisecond);

void OvReadBaseline(benchmark::State& state)
{
    const std::vector<std::uint8_t>& ogg = ThirtySeconds();
    std::vector<char> pcm(std::size_t(31) * kRate * 2 * 2);
    for (auto _ : state)
    {
        OggMemoryCursor cursor{&ogg};
        OggVorbis_File file;
        ov_open_callbacks(&cursor, &file, nullptr, 0, {&ReadOggMemory, nullptr, nullptr, nullptr});
        std::size_t done = 0;
        int section = 0;
        long read = 0;
        while ((read = ov_read(&file, pcm.data() + done, int(std::min<std::size_t>(4096, pcm.size() - done)),
                               0, 2, 1, &section)) > 0)
            done += std::size_t(read);
        benchmark::DoNotOptimize(done);
        ov_clear(&file);
    }
}
BENCHMARK(OvReadBaseline)->Unit(benchmark::kMillisecond);
} // namespace
