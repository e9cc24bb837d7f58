// The audio kit's mixer: ten seconds of 64 looping voices (44.1 kHz mono,
// resampled to 48 kHz stereo float), half of them 2D through a tree of
// channel groups and half 3D, circling the listener and moved 60 times a
// second, next to the same voices as OpenAL Soft sources on a loopback
// device, once with its default linear resampler and once with its 12-tap
// sinc; each also reports the level of the image a 15 kHz tone leaves when
// resampled from 44.1 to 48 kHz. Then one voice through each kind of the
// kit's effect units next to OpenAL Soft's EFX effect of the kind, and the
// output's spectrum of 1024 values next to its wave data of 1024 samples.
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/Audio/Kit/AudioKitEffects.h"

#include "Tests/TestSupport/Audio/ToneAnalysis.h"
#include "bench/SmokeRun.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr int kVoices = 64;
constexpr int kSourceRate = 44100;
constexpr int kOutputRate = 48000;
// Ten seconds in ticks of a 60th; a smoke run mixes a tenth of a second.
const unsigned kTicks = FullOrSmoke(10u * 60u, 6u);
// The 3D voices move once per frame of a game at 60 frames a second.
constexpr unsigned kTickFrames = kOutputRate / 60;
constexpr float kToneHertz = 15000.0f;
// Where its image lands: 44.1 kHz - 15 kHz, folded about 24 kHz.
constexpr float kImageHertz = float(kOutputRate) - (float(kSourceRate) - kToneHertz);
// OpenAL Soft's own choice when a source names none.
constexpr const char* kOpenALDefaultResampler = "Linear";

std::vector<std::int16_t> Noise()
{
    std::mt19937 engine(1234);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::vector<std::int16_t> samples(kSourceRate);
    for (std::int16_t& s : samples)
        s = std::int16_t(sample(engine));
    return samples;
}

// A second of the tone at half of full scale: whole cycles, so that it loops seamlessly.
std::vector<std::int16_t> Tone()
{
    std::vector<std::int16_t> samples(kSourceRate);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(
            std::lrint(16384.0 * std::sin(2.0 * std::numbers::pi * kToneHertz * double(i) / kSourceRate)));
    return samples;
}

struct Motion
{
    float position[3];
    float velocity[3];
};

// Where a 3D voice is at a tick, and how fast it moves: on a circle of 2 to
// 6 m around the listener, a turn every 2 to 9 s.
Motion Orbit(int voice, unsigned tick)
{
    const float radius = 2.0f + float(voice % 5);
    const float speed = 2.0f * std::numbers::pi_v<float> / (2.0f + float(voice % 8));
    const float angle = float(voice) + speed * float(tick) / 60.0f;
    return {{radius * std::cos(angle), float(voice % 3) - 1.0f, radius * std::sin(angle)},
            {-radius * speed * std::sin(angle), 0.0f, radius * speed * std::cos(angle)}};
}

// The image's level below the tone, in dB, in a tenth of a second of the left output.
double AliasLevel(const std::vector<float>& stereo)
{
    std::vector<float> left(stereo.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[i * 2];
    const float tone = ToneAmplitude(left.data(), left.size(), kToneHertz, kOutputRate);
    const float image = ToneAmplitude(left.data(), left.size(), kImageHertz, kOutputRate);
    return 20.0 * std::log10(double(image) / double(tone));
}

// Starts the system on a loopback output and makes a sound of the samples.
AudioKitSound* StartWith(AudioKitSystem& system, const std::vector<std::int16_t>& samples)
{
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
    return sound;
}

AudioKitSound* StartWithNoise(AudioKitSystem& system)
{
    return StartWith(system, Noise());
}

// A tenth of a second of the kit's output of the tone, after a warm-up.
double KitAliasLevel()
{
    AudioKitSystem system;
    AudioKitSound* sound = StartWith(system, Tone());
    AudioKitChannel* channel = nullptr;
    system.PlaySound(sound, true, &channel);
    channel->SetLoop(true);
    channel->SetPaused(false);
    std::vector<float> stereo(std::size_t(kOutputRate / 10) * 2);
    system.RenderLoopback(stereo.data(), kOutputRate / 10);
    system.RenderLoopback(stereo.data(), kOutputRate / 10);
    sound->Release();
    return AliasLevel(stereo);
}

void KitMix(benchmark::State& state)
{
    AudioKitSystem system;
    AudioKitSound* sound = StartWithNoise(system);
    AudioKitChannelGroup* master = nullptr;
    system.GetMasterChannelGroup(&master);
    std::vector<AudioKitChannelGroup*> groups(4);
    for (AudioKitChannelGroup*& group : groups)
    {
        system.CreateChannelGroup("voices", &group);
        master->AddGroup(group);
        group->SetVolume(0.5f);
    }
    std::vector<AudioKitChannel*> moving;
    for (int i = 0; i < kVoices; ++i)
    {
        AudioKitChannel* channel = nullptr;
        system.PlaySound(sound, true, &channel);
        channel->SetLoop(true);
        channel->SetChannelGroup(groups[std::size_t(i) % groups.size()]);
        if (i % 2 == 0)
            channel->SetPan(float(i % 3) - 1.0f);
        else
        {
            channel->SetMode3D(true);
            moving.push_back(channel);
        }
        channel->SetPaused(false);
    }
    std::vector<float> out(std::size_t(kTickFrames) * 2);
    for (auto _ : state)
    {
        for (unsigned tick = 0; tick < kTicks; ++tick)
        {
            for (std::size_t v = 0; v < moving.size(); ++v)
            {
                const Motion motion = Orbit(int(v), tick);
                const float* p = motion.position;
                const float* u = motion.velocity;
                moving[v]->Set3DAttributes({p[0], p[1], p[2]}, {u[0], u[1], u[2]});
            }
            system.Update();
            system.RenderLoopback(out.data(), kTickFrames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["alias_dB"] = KitAliasLevel();
    sound->Release();
}
BENCHMARK(KitMix)->Unit(benchmark::kMillisecond);

// An OpenAL Soft loopback device at the output rate, rendering float stereo,
// whose sources resample with the resampler of the name given.
class OpenALLoopback
{
public:
    explicit OpenALLoopback(const char* resampler)
    {
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_Render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        m_Device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
        if (m_Device == nullptr || m_Render == nullptr)
            return;
        const ALCint attributes[] = {ALC_FREQUENCY,
                                     kOutputRate,
                                     ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     0};
        m_Context = alcCreateContext(m_Device, attributes);
        alcMakeContextCurrent(m_Context);
        m_Resampler = FindResampler(resampler);
    }

    // The sound the sources play; once.
    void Load(const std::vector<std::int16_t>& samples)
    {
        alGenBuffers(1, &m_Buffer);
        alBufferData(m_Buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), kSourceRate);
    }

    ~OpenALLoopback()
    {
        if (m_Context == nullptr)
            return;
        alDeleteSources(ALsizei(m_Sources.size()), m_Sources.data());
        alDeleteBuffers(1, &m_Buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_Context);
        alcCloseDevice(m_Device);
    }

    bool IsOpen() const { return m_Context != nullptr && m_Resampler >= 0; }

    // A looping source of the sound, started: beside the listener, or in
    // the world when `placed`.
    ALuint AddSource(float x, float gain, bool placed = false)
    {
        ALuint source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, ALint(m_Buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcei(source, AL_SOURCE_RELATIVE, placed ? AL_FALSE : AL_TRUE);
        alSource3f(source, AL_POSITION, x, 0.0f, 0.0f);
        alSourcef(source, AL_GAIN, gain);
        alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, m_Resampler);
        alSourcePlay(source);
        m_Sources.push_back(source);
        return source;
    }

    // Ten seconds of the output a tick at a time, each after `tick(number)`.
    template <class Tick> void Render(benchmark::State& state, Tick tick)
    {
        std::vector<float> out(std::size_t(kTickFrames) * 2);
        for (auto _ : state)
        {
            for (unsigned number = 0; number < kTicks; ++number)
            {
                tick(number);
                m_Render(m_Device, out.data(), ALCsizei(kTickFrames));
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    void Render(benchmark::State& state)
    {
        Render(state, [](unsigned) {});
    }

    void RenderOnce(std::vector<float>& stereo)
    {
        m_Render(m_Device, stereo.data(), ALCsizei(stereo.size() / 2));
    }

private:
    // Its index, or -1 when this OpenAL Soft has none of the name.
    static ALint FindResampler(const char* name)
    {
        auto resamplerName = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        if (!alIsExtensionPresent("AL_SOFT_source_resampler") || resamplerName == nullptr)
            return -1;
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; i < count; ++i)
            if (std::strcmp(resamplerName(AL_RESAMPLER_NAME_SOFT, i), name) == 0)
                return i;
        return -1;
    }

    LPALCRENDERSAMPLESSOFT m_Render = nullptr;
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    ALuint m_Buffer = 0;
    std::vector<ALuint> m_Sources;
    ALint m_Resampler = -1;
};

// The resampler's image of the tone, measured as the kit's is.
double OpenALAliasLevel(const char* resampler)
{
    OpenALLoopback loopback(resampler);
    loopback.Load(Tone());
    loopback.AddSource(0.0f, 1.0f);
    std::vector<float> stereo(std::size_t(kOutputRate / 10) * 2);
    loopback.RenderOnce(stereo);
    loopback.RenderOnce(stereo);
    return AliasLevel(stereo);
}

void OpenALLoopbackBaseline(benchmark::State& state, const char* resampler)
{
    double alias = 0.0;
    {
        OpenALLoopback probe(resampler);
        if (!probe.IsOpen())
            return state.SkipWithError("OpenAL Soft has no loopback device or no such resampler");
    }
    alias = OpenALAliasLevel(resampler);
    OpenALLoopback loopback(resampler);
    loopback.Load(Noise());
    std::vector<ALuint> moving;
    for (int i = 0; i < kVoices; ++i)
    {
        if (i % 2 == 0)
            loopback.AddSource(float(i % 3) - 1.0f, 0.5f);
        else
            moving.push_back(loopback.AddSource(0.0f, 0.5f, true));
    }
    loopback.Render(state,
                    [&](unsigned tick)
                    {
                        for (std::size_t v = 0; v < moving.size(); ++v)
                        {
                            const Motion motion = Orbit(int(v), tick);
                            alSourcefv(moving[v], AL_POSITION, motion.position);
                            alSourcefv(moving[v], AL_VELOCITY, motion.velocity);
                        }
                    });
    state.counters["alias_dB"] = alias;
}
// Its default resampler, and its windowed sinc of 12 taps, as good as the kit's.
BENCHMARK_CAPTURE(OpenALLoopbackBaseline, Linear, kOpenALDefaultResampler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenALLoopbackBaseline, Sinc12, "11th order Sinc")->Unit(benchmark::kMillisecond);

// Ten seconds of one voice through a unit of the kind on the master group.
void KitEffect(benchmark::State& state)
{
    AudioKitSystem system;
    AudioKitSound* sound = StartWithNoise(system);
    AudioKitChannel* channel = nullptr;
    system.PlaySound(sound, false, &channel);
    channel->SetLoop(true);
    AudioKitChannelGroup* master = nullptr;
    system.GetMasterChannelGroup(&master);
    AudioKitDSP* dsp = nullptr;
    system.CreateDSPByType(int(state.range(0)), &dsp);
    master->AddDSP(dsp);
    std::vector<float> out(std::size_t(AudioKitSystem::kBlockFrames) * 2);
    for (auto _ : state)
    {
        for (unsigned done = 0; done < kTicks * kTickFrames; done += AudioKitSystem::kBlockFrames)
            system.RenderLoopback(out.data(), AudioKitSystem::kBlockFrames);
        benchmark::DoNotOptimize(out.data());
    }
    sound->Release();
}
BENCHMARK(KitEffect)
    ->ArgName("kind")
    ->Arg(kAudioKitDSPLowPass)
    ->Arg(kAudioKitDSPHighPass)
    ->Arg(kAudioKitDSPEcho)
    ->Arg(kAudioKitDSPDistortion)
    ->Arg(kAudioKitDSPChorus)
    ->Arg(kAudioKitDSPReverb)
    ->Unit(benchmark::kMillisecond);

template <class Function> Function ALFunction(const char* name)
{
    return reinterpret_cast<Function>(alGetProcAddress(name));
}

// The same voice through OpenAL Soft's EFX: a filter on its direct path for
// the two filter kinds, else an effect on an auxiliary send.
void OpenALEffectBaseline(benchmark::State& state)
{
    OpenALLoopback loopback(kOpenALDefaultResampler);
    if (!loopback.IsOpen() ||
        !alcIsExtensionPresent(alcGetContextsDevice(alcGetCurrentContext()), "ALC_EXT_EFX"))
        return state.SkipWithError("OpenAL Soft has no loopback device with EFX");
    loopback.Load(Noise());
    const ALuint source = loopback.AddSource(0.0f, 1.0f);
    const int kind = int(state.range(0));
    if (kind == kAudioKitDSPLowPass || kind == kAudioKitDSPHighPass)
    {
        ALuint filter = 0;
        ALFunction<LPALGENFILTERS>("alGenFilters")(1, &filter);
        const bool lowPass = kind == kAudioKitDSPLowPass;
        ALFunction<LPALFILTERI>("alFilteri")(filter, AL_FILTER_TYPE,
                                             lowPass ? AL_FILTER_LOWPASS : AL_FILTER_HIGHPASS);
        // At full gain the filter would pass the signal untouched.
        ALFunction<LPALFILTERF>("alFilterf")(filter, lowPass ? AL_LOWPASS_GAINHF : AL_HIGHPASS_GAINLF, 0.25f);
        alSourcei(source, AL_DIRECT_FILTER, ALint(filter));
    }
    else
    {
        const ALint type = kind == kAudioKitDSPEcho         ? AL_EFFECT_ECHO
                           : kind == kAudioKitDSPDistortion ? AL_EFFECT_DISTORTION
                           : kind == kAudioKitDSPChorus     ? AL_EFFECT_CHORUS
                                                            : AL_EFFECT_REVERB;
        ALuint effect = 0;
        ALuint slot = 0;
        ALFunction<LPALGENEFFECTS>("alGenEffects")(1, &effect);
        ALFunction<LPALEFFECTI>("alEffecti")(effect, AL_EFFECT_TYPE, type);
        ALFunction<LPALGENAUXILIARYEFFECTSLOTS>("alGenAuxiliaryEffectSlots")(1, &slot);
        ALFunction<LPALAUXILIARYEFFECTSLOTI>("alAuxiliaryEffectSloti")(slot, AL_EFFECTSLOT_EFFECT,
                                                                       ALint(effect));
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
    }
    loopback.Render(state);
}
BENCHMARK(OpenALEffectBaseline)
    ->ArgName("kind")
    ->Arg(kAudioKitDSPLowPass)
    ->Arg(kAudioKitDSPHighPass)
    ->Arg(kAudioKitDSPEcho)
    ->Arg(kAudioKitDSPDistortion)
    ->Arg(kAudioKitDSPChorus)
    ->Arg(kAudioKitDSPReverb)
    ->Unit(benchmark::kMillisecond);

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
