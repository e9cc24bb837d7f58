// Decompressing a 30 s Ogg Vorbis clip whole when its sound is made, next to
// a bare ov_read loop over the same bytes into a buffer allocated beforehand;
// and a 300 s stream moved to 290 s and played for a tenth of a second, next
// to vorbisfile's own seek and read of the same: the time, the frames
// decoded and the kit's memory.
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kRate = 44100;

// Encoded once and shared by the kit's benchmark and the baseline, so both decode identical bytes
// and the encoding is not timed.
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
    // The length is in bytes of the encoded data, not in frames: in this mode the kit is handed a
    // bare pointer.
    info.length = unsigned(ogg.size());
    info.suggestedType = kAudioKitTypeOggVorbis;
    for (auto _ : state)
    {
        AudioKitSound* sound = nullptr;
        system.CreateSound(ogg.data(), kAudioKitModeOpenMemory, info, &sound);
        benchmark::DoNotOptimize(sound);
        // Only CreateSound is timed. The release still has to happen in every iteration, or the
        // decoded clips would pile up.
        state.PauseTiming();
        sound->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(CreateSoundDecompressesOgg)->Unit(benchmark::kMillisecond);

void OvReadBaseline(benchmark::State& state)
{
    const std::vector<std::uint8_t>& ogg = ThirtySeconds();
    // 31 s of 16-bit stereo is 5,468,400 bytes, a second more than the clip's 5,292,000, so the
    // loop below ends at the end of the stream and not for want of room.
    std::vector<char> pcm(std::size_t(31) * kRate * 2 * 2);
    for (auto _ : state)
    {
        OggMemoryCursor cursor{&ogg};
        OggVorbis_File file;
        // Without a seek callback vorbisfile reads the data as a plain forward stream, and without
        // a close callback the bytes remain ours. The cursor is new in each iteration, so every
        // decode starts at the first byte.
        ov_open_callbacks(&cursor, &file, nullptr, 0, {&ReadOggMemory, nullptr, nullptr, nullptr});
        std::size_t done = 0;
        int section = 0;
        long read = 0;
        // ov_read may return fewer bytes than asked for, hence the loop. It gives 0 at the end and
        // a negative value on an error, and both stop it. The arguments 0, 2, 1 ask for
        // little-endian, 16-bit, signed samples.
        while ((read = ov_read(&file, pcm.data() + done, int(std::min<std::size_t>(4096, pcm.size() - done)),
                               0, 2, 1, &section)) > 0)
            done += std::size_t(read);
        benchmark::DoNotOptimize(done);
        ov_clear(&file);
    }
}
BENCHMARK(OvReadBaseline)->Unit(benchmark::kMillisecond);

// Frame 12,789,000, ten seconds before the end of the stream; the tenth of a second played from
// there is 4,410 frames.
constexpr long kSeekFrame = 290L * kRate;
constexpr long kTenth = kRate / 10;

const std::vector<std::uint8_t>& FiveMinutes()
{
    static const std::vector<std::uint8_t> ogg = MakeLongOggVorbis(2, kRate, 300L * kRate);
    return ogg;
}

void StreamSeeksFar(benchmark::State& state)
{
    const std::vector<std::uint8_t>& ogg = FiveMinutes();
    AudioKitSystem system;
    system.SetOutputLoopback(kRate);
    system.Init(100);
    AudioKitSoundInfo info;
    info.length = unsigned(ogg.size());
    info.suggestedType = kAudioKitTypeOggVorbis;
    AudioKitSound* sound = nullptr;
    system.CreateSound(ogg.data(), kAudioKitModeOpenMemory | kAudioKitModeStream, info, &sound);
    AudioKitChannel* channel = nullptr;
    system.PlaySound(sound, false, &channel);
    std::vector<float> stereo(std::size_t(kTenth) * 2);
    // Plays the start of the stream once before timing, so that the loop measures seeks on a
    // channel already running.
    system.RenderLoopback(stereo.data(), unsigned(kTenth));
    std::uint64_t decoded = 0;
    for (auto _ : state)
    {
        // The kit's count is a running total, so the difference around the seek and the render
        // gives the frames this iteration decoded, including any decoded merely to reach the
        // target.
        const std::uint64_t before = system.GetDecodedFrames();
        channel->SetPosition(unsigned(kSeekFrame), kAudioKitTimePCM);
        system.RenderLoopback(stereo.data(), unsigned(kTenth));
        decoded += system.GetDecodedFrames() - before;
    }
    std::size_t bytes = 0;
    system.GetMemoryUsed(&bytes);
    state.counters["frames decoded per seek"] = double(decoded) / double(state.iterations());
    state.counters["kit MB"] = double(bytes) / (1 << 20);
    sound->Release();
}
BENCHMARK(StreamSeeksFar)->Unit(benchmark::kMillisecond);

// The seek callback for vorbisfile: returns 0 on success and -1 for a target outside the data,
// leaving the cursor where it was. The position just past the last byte is allowed, as vorbisfile
// seeks to the end to learn the length. Any `whence` other than SEEK_SET and SEEK_CUR counts from
// the end.
int SeekOggMemory(void* source, ogg_int64_t offset, int whence)
{
    OggMemoryCursor& cursor = *static_cast<OggMemoryCursor*>(source);
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? std::int64_t(cursor.position)
                                                   : std::int64_t(cursor.bytes->size());
    if (base + offset < 0 || std::size_t(base + offset) > cursor.bytes->size())
        return -1;
    cursor.position = std::size_t(base + offset);
    return 0;
}

long TellOggMemory(void* source)
{
    return long(static_cast<OggMemoryCursor*>(source)->position);
}

void OvPcmSeekBaseline(benchmark::State& state)
{
    const std::vector<std::uint8_t>& ogg = FiveMinutes();
    OggMemoryCursor cursor{&ogg};
    OggVorbis_File file;
    // With both seek and tell given, vorbisfile opens the data as seekable, which ov_pcm_seek
    // requires. Opening happens once, outside the timing, like the kit's CreateSound in
    // StreamSeeksFar.
    ov_open_callbacks(&cursor, &file, nullptr, 0, {&ReadOggMemory, &SeekOggMemory, nullptr, &TellOggMemory});
    std::vector<char> pcm(std::size_t(kTenth) * 2 * 2);
    for (auto _ : state)
    {
        ov_pcm_seek(&file, kSeekFrame);
        std::size_t done = 0;
        int section = 0;
        long read = 0;
        // Stops when the 17,640 bytes of the tenth are filled, asking each time only for what is
        // still missing; an end of stream or an error ends it early.
        while (done < pcm.size() &&
               (read = ov_read(&file, pcm.data() + done, int(pcm.size() - done), 0, 2, 1, &section)) > 0)
            done += std::size_t(read);
        benchmark::DoNotOptimize(done);
    }
    ov_clear(&file);
}
BENCHMARK(OvPcmSeekBaseline)->Unit(benchmark::kMillisecond);
} // namespace
