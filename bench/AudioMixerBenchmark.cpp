// The audio kit's mixer: ten seconds of 64 looping voices (44.1 kHz mono,
// resampled to 48 kHz stereo float) through a tree of channel groups, next
// to the same voices as OpenAL Soft sources on a loopback device; and the
// output's spectrum of 1024 values next to its wave data of 1024 samples.
#include "Runtime/Audio/Kit/AudioKit.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kVoices = 64;
constexpr int kSourceRate = 44100;
constexpr int kOutputRate = 48000;
constexpr unsigned kSeconds = 10;

std::vector<std::int16_t> Noise()
{
    std::mt19937 engine(1234);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::vector<std::int16_t> samples(kSourceRate);
    for (std::int16_t& s : samples)
        s = std::int16_t(sample(engine));
    return samples;
}

void KitMix(benchmark::State& state)
{
    const std::vector<std::int16_t> samples = Noise();
    AudioKitSystem system;
    system.SetOutputLoopback(kOutputRate);
    system.Init(100);
    AudioKitSoundInfo info;
    info.length = unsigned(samples.size() * 2);
    info.channels = 1;
    info.defaultFrequency = kSourceRate;
    info.format = kAudioKitFormatPCM16;
    info.suggestedType = kAudioKitTypeRaw;
    AudioKitSound* sound = nullptr;
    system.CreateSound(samples.data(), kAudioKitModeOpenMemory | kAudioKitModeOpenRaw, info, &sound);
    AudioKitChannelGroup* master = nullptr;
    system.GetMasterChannelGroup(&master);
    std::vector<AudioKitChannelGroup*> groups(4);
    for (AudioKitChannelGroup*& group : groups)
    {
        system.CreateChannelGroup("voices", &group);
        master->AddGroup(group);
        group->SetVolume(0.5f);
    }
    for (int i = 0; i < kVoices; ++i)
    {
        AudioKitChannel* channel = nullptr;
        system.PlaySound(sound, true, &channel);
        channel->SetLoop(true);
        channel->SetPan(float(i % 3) - 1.0f);
        channel->SetChannelGroup(groups[std::size_t(i) % groups.size()]);
        channel->SetPaused(false);
    }
    std::vector<float> out(std::size_t(AudioKitSystem::kBlockFrames) * 2);
    for (auto _ : state)
    {
        for (unsigned done = 0; done < kSeconds * kOutputRate; done += AudioKitSystem::kBlockFrames)
            system.RenderLoopback(out.data(), AudioKitSystem::kBlockFrames);
        benchmark::DoNotOptimize(out.data());
    }
    sound->Release();
}
BENCHMARK(KitMix)->Unit(benchmark::kMillisecond);

void OpenALLoopbackBaseline(benchmark::State& state)
{
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
    if (device == nullptr || render == nullptr)
    {
        state.SkipWithError("OpenAL Soft has no loopback device");
        return;
    }
    const ALCint attributes[] = {ALC_FREQUENCY,
                                 kOutputRate,
                                 ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    const std::vector<std::int16_t> samples = Noise();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), kSourceRate);
    std::vector<ALuint> sources(kVoices);
    alGenSources(kVoices, sources.data());
    for (int i = 0; i < kVoices; ++i)
    {
        alSourcei(sources[std::size_t(i)], AL_BUFFER, ALint(buffer));
        alSourcei(sources[std::size_t(i)], AL_LOOPING, AL_TRUE);
        alSourcei(sources[std::size_t(i)], AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(sources[std::size_t(i)], AL_POSITION, float(i % 3) - 1.0f, 0.0f, 0.0f);
        alSourcef(sources[std::size_t(i)], AL_GAIN, 0.5f);
        alSourcePlay(sources[std::size_t(i)]);
    }
    std::vector<float> out(std::size_t(AudioKitSystem::kBlockFrames) * 2);
    for (auto _ : state)
    {
        for (unsigned done = 0; done < kSeconds * kOutputRate; done += AudioKitSystem::kBlockFrames)
            render(device, out.data(), ALCsizei(AudioKitSystem::kBlockFrames));
        benchmark::DoNotOptimize(out.data());
    }
    alDeleteSources(kVoices, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(OpenALLoopbackBaseline)->Unit(benchmark::kMillisecond);
template <bool Spectrum> void OutputQuery(benchmark::State& state)
{
    AudioKitSystem system;
    system.SetOutputLoopback(kOutputRate);
    system.Init(100);
    std::vector<float> mixed(std::size_t(AudioKitSystem::kWaveDataFrames) * 2);
    system.RenderLoopback(mixed.data(), AudioKitSystem::kWaveDataFrames);
    std::vector<float> values(1024);
    for (auto _ : state)
    {
        if (Spectrum)
            system.GetOutputSpectrum(values.data(), 1024, 0, 3);
        else
            system.GetOutputWaveData(values.data(), 1024, 0);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(OutputQuery<true>)->Name("OutputSpectrum1024");
BENCHMARK(OutputQuery<false>)->Name("OutputWaveDataBaseline1024");
} // namespace
