#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitDecoders.h"
#include "Runtime/Audio/Kit/AudioKitEffects.h"
#include "Runtime/Audio/Kit/AudioKitSpectrum.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Lock = AudioKitMixerLock;

// About 85 ms queued at 48 kHz: enough to ride out a busy machine without a gap.
constexpr int kOutputBufferCount = 8;
constexpr long kDecodeBlockFrames = 4096;
constexpr auto kOutputPoll = std::chrono::milliseconds(2);
constexpr float kMaxFrequency = 1.0e6f;
constexpr int kMaxSoundChannels = 8;

unsigned ClampToUInt32(std::uint64_t value)
{
    return unsigned(std::min<std::uint64_t>(value, std::numeric_limits<unsigned>::max()));
}

float Length(const AudioKitVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

AudioKitVector Difference(const AudioKitVector& a, const AudioKitVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const AudioKitVector& a, const AudioKitVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

AudioKitVector Cross(const AudioKitVector& a, const AudioKitVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Metres per second; the doppler shift's only use of it.
constexpr float kSpeedOfSound = 343.0f;

bool IsFinite(float value)
{
    return std::isfinite(value);
}
} // namespace

const char* AudioKitErrorString(int result)
{
    switch (result)
    {
    case kAudioKitOK:
        return "No errors.";
    case kAudioKitErrFileBad:
        return "The data does not hold the sound it declares.";
    case kAudioKitErrFormat:
        return "Unsupported file or audio format.";
    case kAudioKitErrFileCouldNotSeek:
        return "Couldn't perform seek operation.";
    case kAudioKitErrFileEOF:
        return "End of file unexpectedly reached while trying to read essential data (truncated data?).";
    case kAudioKitErrOutputInit:
        return "Error initializing output device.";
    case kAudioKitErrInvalidHandle:
        return "An invalid object handle was used.";
    case kAudioKitErrInvalidParam:
        return "An invalid parameter was passed to this function.";
    case kAudioKitErrNoFreeChannel:
        return "Every channel is in use.";
    case kAudioKitErrNotReady:
        return "The data is not ready yet.";
    case kAudioKitErrUninitialized:
        return "The sound system has not been initialized.";
    default:
        return "Unknown error.";
    }
}

void AudioKitToPCM16(const float* mixed, std::size_t samples, std::int16_t* pcm)
{
    for (std::size_t i = 0; i < samples; ++i)
        pcm[i] = std::int16_t(std::lrint(std::clamp(mixed[i], -1.0f, 1.0f) * 32767.0f));
}

// ---- System

AudioKitSystem::~AudioKitSystem()
{
    Close();
    // Sounds the owner never released.
    while (!m_Sounds.empty())
        (*m_Sounds.begin())->Release();
}

int AudioKitSystem::GetNumDrivers(int* count)
{
    *count = 0;
    if (m_NoSound)
        return kAudioKitOK;
    if (m_Loopback)
    {
        *count = 1;
        return kAudioKitOK;
    }
    const ALCchar* names = alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")
                               ? alcGetString(nullptr, ALC_DEVICE_SPECIFIER)
                               : nullptr;
    for (const ALCchar* name = names; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        ++*count;
    return kAudioKitOK;
}

int AudioKitSystem::SetOutputNoSound()
{
    Lock lock(m_Mutex);
    if (m_Initialized)
        return kAudioKitErrInvalidParam;
    m_NoSound = true;
    m_Loopback = false;
    return kAudioKitOK;
}

int AudioKitSystem::SetOutputLoopback(int rate)
{
    Lock lock(m_Mutex);
    if (m_Initialized || rate < 8000 || rate > 192000)
        return kAudioKitErrInvalidParam;
    m_Loopback = true;
    m_NoSound = false;
    m_Rate = rate;
    return kAudioKitOK;
}

int AudioKitSystem::GetDriverSpeakerMode(int* mode)
{
    *mode = 2;
    return kAudioKitOK;
}

int AudioKitSystem::SetSpeakerMode(int mode)
{
    if (mode < 0 || mode > 7)
        return kAudioKitErrInvalidParam;
    return kAudioKitOK;
}

int AudioKitSystem::GetSpeakerMode(int* mode)
{
    *mode = 2;
    return kAudioKitOK;
}

int AudioKitSystem::Init(int maxChannels)
{
    Lock lock(m_Mutex);
    if (m_Initialized || maxChannels <= 0)
        return kAudioKitErrInvalidParam;
    ALCdevice* device = m_NoSound || m_Loopback ? nullptr : alcOpenDevice(nullptr);
    // A listed device that cannot be opened leaves the machine without output.
    m_NoSound = !m_Loopback && device == nullptr;
    if (device != nullptr)
    {
        ALCcontext* context = alcCreateContext(device, nullptr);
        if (context == nullptr || !alcMakeContextCurrent(context))
        {
            if (context != nullptr)
                alcDestroyContext(context);
            alcCloseDevice(device);
            return kAudioKitErrOutputInit;
        }
        ALCint rate = 0;
        alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
        m_Rate = rate >= 8000 ? rate : 48000;
        m_Device = device;
        m_Context = context;
    }
    auto master = std::unique_ptr<AudioKitChannelGroup>(new AudioKitChannelGroup(*this, "master"));
    master->m_Volume = m_MasterVolume;
    m_Master = master.get();
    m_Groups.push_back(std::move(master));
    m_Clock = 0;
    m_WaveData.assign(std::size_t(kWaveDataFrames) * 2, 0.0f);
    m_WaveDataEnd = 0;
    m_MaxChannels = maxChannels;
    m_Initialized = true;
    m_StopMixer = false;
    if (m_Device != nullptr)
        m_Mixer = std::thread(&AudioKitSystem::OutputLoop, this);
    else if (m_NoSound)
        m_Mixer = std::thread(&AudioKitSystem::NoSoundLoop, this);
    return kAudioKitOK;
}

void AudioKitSystem::StopThread()
{
    {
        Lock lock(m_Mutex);
        m_StopMixer = true;
    }
    m_Wake.notify_all();
    if (m_Mixer.joinable())
        m_Mixer.join();
}

int AudioKitSystem::Close()
{
    StopThread();
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitOK;
    m_Channels.clear();
    m_DSPs.clear();
    m_Reverbs.clear();
    m_MasterVolume = m_Master->m_Volume;
    m_Groups.clear();
    m_Master = nullptr;
    if (m_Context != nullptr)
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_Context));
        alcCloseDevice(static_cast<ALCdevice*>(m_Device));
    }
    m_Context = nullptr;
    m_Device = nullptr;
    m_Initialized = false;
    return kAudioKitOK;
}

int AudioKitSystem::RenderLoopback(float* stereo, unsigned frames)
{
    Lock lock(m_Mutex);
    if (!m_Initialized || !m_Loopback)
        return kAudioKitErrUninitialized;
    for (unsigned done = 0; done < frames;)
    {
        const unsigned count = std::min(frames - done, kBlockFrames);
        Mix(stereo + std::size_t(done) * 2, count);
        done += count;
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetOutputRate(int* rate)
{
    *rate = m_Rate;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

int AudioKitSystem::GetOutputWaveData(float* samples, int count, int channelOffset)
{
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    if (count <= 0 || unsigned(count) > kWaveDataFrames || channelOffset < 0 || channelOffset > 1)
        return kAudioKitErrInvalidParam;
    const unsigned first = (m_WaveDataEnd + kWaveDataFrames - unsigned(count)) % kWaveDataFrames;
    for (int i = 0; i < count; ++i)
        samples[i] =
            m_WaveData[std::size_t((first + unsigned(i)) % kWaveDataFrames) * 2 + std::size_t(channelOffset)];
    return kAudioKitOK;
}

int AudioKitSystem::GetOutputSpectrum(float* magnitudes, int count, int channelOffset, int window)
{
    if (count < 64 || count > 8192 || (count & (count - 1)) != 0)
        return kAudioKitErrInvalidParam;
    std::vector<float> samples(std::size_t(count) * 2);
    if (const int result = GetOutputWaveData(samples.data(), count * 2, channelOffset); result != kAudioKitOK)
        return result;
    ComputeSpectrum(samples.data(), count * 2, window, magnitudes);
    return kAudioKitOK;
}

void AudioKitSystem::OutputLoop()
{
    ALuint source = 0;
    ALuint buffers[kOutputBufferCount] = {};
    alGenSources(1, &source);
    alGenBuffers(kOutputBufferCount, buffers);
    std::vector<float> mixed(std::size_t(kBlockFrames) * 2);
    std::vector<std::int16_t> pcm(mixed.size());
    auto fill = [&](ALuint buffer)
    {
        {
            Lock lock(m_Mutex);
            Mix(mixed.data(), kBlockFrames);
        }
        AudioKitToPCM16(mixed.data(), mixed.size(), pcm.data());
        alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * sizeof(std::int16_t)),
                     m_Rate);
        alSourceQueueBuffers(source, 1, &buffer);
    };
    for (ALuint buffer : buffers)
        fill(buffer);
    alSourcePlay(source);
    std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
    while (!m_StopMixer)
    {
        m_Wake.wait_for(lock, kOutputPoll);
        lock.unlock();
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
        {
            // An underrun stopped the source: what it still holds has been
            // heard, and playing it again would sound it twice. It starts
            // again on new mixes only.
            alSourcei(source, AL_BUFFER, 0);
            for (ALuint buffer : buffers)
                fill(buffer);
            alSourcePlay(source);
        }
        else
        {
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            for (; processed > 0; --processed)
            {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(source, 1, &buffer);
                fill(buffer);
            }
        }
        lock.lock();
    }
    lock.unlock();
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(kOutputBufferCount, buffers);
}

void AudioKitSystem::NoSoundLoop()
{
    std::vector<float> mixed(std::size_t(kBlockFrames) * 2);
    const auto block = std::chrono::microseconds(std::int64_t(kBlockFrames) * 1000000 / m_Rate);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
    while (!m_StopMixer)
    {
        next += block;
        m_Wake.wait_until(lock, next);
        if (!m_StopMixer)
            Mix(mixed.data(), kBlockFrames);
    }
}

void AudioKitSystem::Mix(float* stereo, unsigned frames)
{
    for (const std::unique_ptr<AudioKitChannelGroup>& group : m_Groups)
        group->m_Buffer.assign(std::size_t(frames) * 2, 0.0f);
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
    {
        if (channel->Ended() || channel->m_Paused)
            continue;
        const std::uint64_t start = channel->m_StartClock;
        if (start >= m_Clock + frames)
            continue;
        const unsigned offset = start > m_Clock ? unsigned(start - m_Clock) : 0;
        AudioKitChannelGroup& group = channel->m_Group != nullptr ? *channel->m_Group : *m_Master;
        channel->MixInto(group.m_Buffer.data(), offset, frames);
    }
    std::fill(stereo, stereo + std::size_t(frames) * 2, 0.0f);
    for (const std::unique_ptr<AudioKitChannelGroup>& group : m_Groups)
    {
        if (group->m_Parent != nullptr)
            continue;
        FoldGroup(*group, frames);
        for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i)
            stereo[i] += group->m_Buffer[i];
    }
    AddReverbs(stereo, frames);
    for (unsigned i = 0; i < frames; ++i)
    {
        m_WaveData[std::size_t(m_WaveDataEnd) * 2] = stereo[std::size_t(i) * 2];
        m_WaveData[std::size_t(m_WaveDataEnd) * 2 + 1] = stereo[std::size_t(i) * 2 + 1];
        m_WaveDataEnd = (m_WaveDataEnd + 1) % kWaveDataFrames;
    }
    m_Clock += frames;
}

void AudioKitSystem::FoldGroup(AudioKitChannelGroup& group, unsigned frames)
{
    std::vector<float>& buffer = group.m_Buffer;
    for (AudioKitChannelGroup* child : group.m_Children)
    {
        FoldGroup(*child, frames);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] += child->m_Buffer[i];
    }
    for (AudioKitDSP* dsp : group.m_DSPs)
    {
        if (!dsp->m_Bypass)
            dsp->Process(buffer.data(), frames, m_Rate);
    }
    for (float& sample : buffer)
        sample *= group.m_Volume;
}

int AudioKitSystem::GetDSPClock(std::uint64_t* clock)
{
    Lock lock(m_Mutex);
    *clock = m_Clock;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

int AudioKitSystem::GetMasterChannelGroup(AudioKitChannelGroup** group)
{
    Lock lock(m_Mutex);
    *group = m_Master;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

int AudioKitSystem::CreateChannelGroup(const char* name, AudioKitChannelGroup** group)
{
    Lock lock(m_Mutex);
    *group = nullptr;
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    m_Groups.push_back(
        std::unique_ptr<AudioKitChannelGroup>(new AudioKitChannelGroup(*this, name != nullptr ? name : "")));
    // Without a parent it mixes straight into the output.
    *group = m_Groups.back().get();
    return kAudioKitOK;
}

void AudioKitSystem::ReleaseGroup(AudioKitChannelGroup* group)
{
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
    {
        if (channel->m_Group == group)
            channel->m_Group = nullptr;
    }
    while (!group->m_Children.empty())
        m_Master->AddGroup(group->m_Children.back());
    for (AudioKitDSP* dsp : group->m_DSPs)
        dsp->m_Group = nullptr;
    if (group->m_Parent != nullptr)
        std::erase(group->m_Parent->m_Children, group);
    std::erase_if(m_Groups, [group](const auto& owned) { return owned.get() == group; });
}

int AudioKitSystem::AddDSP(std::unique_ptr<AudioKitDSP> unit, AudioKitDSP** dsp)
{
    Lock lock(m_Mutex);
    *dsp = nullptr;
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    if (unit == nullptr)
        return kAudioKitErrInvalidParam;
    unit->m_System = this;
    *dsp = unit.get();
    m_DSPs.push_back(std::move(unit));
    return kAudioKitOK;
}

int AudioKitSystem::CreateDSPByType(int type, AudioKitDSP** dsp)
{
    std::unique_ptr<AudioKitDSP> unit = MakeAudioKitDSP(type);
    if (unit == nullptr)
    {
        *dsp = nullptr;
        return kAudioKitErrInvalidParam;
    }
    return AddDSP(std::move(unit), dsp);
}

int AudioKitSystem::CreateReverb(AudioKitReverb3D** reverb)
{
    Lock lock(m_Mutex);
    *reverb = nullptr;
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    std::unique_ptr<AudioKitDSP> room = MakeAudioKitDSP(kAudioKitDSPReverb);
    room->m_System = this;
    // The room alone: the dry mix passes beside it.
    room->StoreParameter(0, -10000.0f);
    m_Reverbs.push_back(std::unique_ptr<AudioKitReverb3D>(new AudioKitReverb3D(*this, std::move(room))));
    *reverb = m_Reverbs.back().get();
    return kAudioKitOK;
}

void AudioKitSystem::AddReverbs(float* stereo, unsigned frames)
{
    const std::size_t samples = std::size_t(frames) * 2;
    for (const std::unique_ptr<AudioKitReverb3D>& reverb : m_Reverbs)
    {
        if (!reverb->m_Active)
            continue;
        // The room runs even out of reach, so that its tail stays whole.
        reverb->m_Buffer.assign(stereo, stereo + samples);
        reverb->m_Room->Process(reverb->m_Buffer.data(), frames, m_Rate);
        const float weight = reverb->Weight(m_ListenerPosition);
        for (std::size_t i = 0; i < samples; ++i)
            stereo[i] += weight * reverb->m_Buffer[i];
    }
}

AudioKitReverb3D::AudioKitReverb3D(AudioKitSystem& system, std::unique_ptr<AudioKitDSP> room)
    : m_System(system), m_Room(std::move(room))
{
}

int AudioKitReverb3D::Set3DAttributes(const AudioKitVector& position, float minDistance, float maxDistance)
{
    Lock lock(m_System.m_Mutex);
    if (!IsFinite(position.x) || !IsFinite(position.y) || !IsFinite(position.z) || !IsFinite(minDistance) ||
        !IsFinite(maxDistance) || minDistance < 0.0f || maxDistance < minDistance)
        return kAudioKitErrInvalidParam;
    m_Position = position;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    return kAudioKitOK;
}

int AudioKitReverb3D::SetProperties(const AudioKitReverbProperties& properties)
{
    // In the reverb unit's parameter order, after its dry level.
    const float parameters[] = {
        float(properties.room),      float(properties.roomHF), properties.roomRolloffFactor,
        properties.decayTime,        properties.decayHFRatio,  float(properties.reflections),
        properties.reflectionsDelay, float(properties.reverb), properties.reverbDelay,
        properties.diffusion,        properties.density,       properties.hfReference,
        float(properties.roomLF),    properties.lfReference};
    Lock lock(m_System.m_Mutex);
    int result = kAudioKitOK;
    for (int i = 0; i < int(std::size(parameters)); ++i)
        if (!IsFinite(parameters[i]) || !m_Room->StoreParameter(i + 1, parameters[i]))
            result = kAudioKitErrInvalidParam;
    return result;
}

int AudioKitReverb3D::SetActive(bool active)
{
    Lock lock(m_System.m_Mutex);
    m_Active = active;
    return kAudioKitOK;
}

int AudioKitReverb3D::Release()
{
    AudioKitSystem& system = m_System;
    Lock lock(system.m_Mutex);
    std::erase_if(system.m_Reverbs, [this](const auto& owned) { return owned.get() == this; });
    return kAudioKitOK;
}

float AudioKitReverb3D::Weight(const AudioKitVector& listener) const
{
    const float dx = listener.x - m_Position.x, dy = listener.y - m_Position.y,
                dz = listener.z - m_Position.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= m_MinDistance)
        return 1.0f;
    if (distance >= m_MaxDistance)
        return 0.0f;
    return (m_MaxDistance - distance) / (m_MaxDistance - m_MinDistance);
}

void AudioKitSystem::ReleaseDSP(AudioKitDSP* dsp)
{
    if (dsp->m_Group != nullptr)
        std::erase(dsp->m_Group->m_DSPs, dsp);
    std::erase_if(m_DSPs, [dsp](const auto& owned) { return owned.get() == dsp; });
}

int AudioKitSystem::Set3DSettings(float dopplerScale, float /*distanceFactor*/, float rolloffScale)
{
    Lock lock(m_Mutex);
    if (!IsFinite(rolloffScale) || rolloffScale < 0.0f || !IsFinite(dopplerScale) || dopplerScale < 0.0f)
        return kAudioKitErrInvalidParam;
    m_RolloffScale = rolloffScale;
    m_DopplerScale = dopplerScale;
    Next3DGeneration();
    return kAudioKitOK;
}

int AudioKitSystem::Set3DListenerAttributes(const AudioKitVector& position, const AudioKitVector& velocity,
                                            const AudioKitVector& forward, const AudioKitVector& up)
{
    Lock lock(m_Mutex);
    m_ListenerPosition = position;
    m_ListenerVelocity = velocity;
    m_ListenerForward = forward;
    m_ListenerUp = up;
    m_ListenerAtRest = AudioKitChannel::IsZero(velocity);
    Next3DGeneration();
    return kAudioKitOK;
}

int AudioKitSystem::Set3DRolloffCallback(AudioKitRolloffCallback callback)
{
    Lock lock(m_Mutex);
    m_Rolloff = callback;
    Next3DGeneration();
    return kAudioKitOK;
}

int AudioKitSystem::Update()
{
    Lock lock(m_Mutex);
    // A 2D channel's gains stay 1 from its start or its switch to 2D on: a
    // system whose live 3D channels are all fresh, as after a frame pass that
    // moved each, walks none.
    if (m_Fresh3DChannels != m_Live3DChannels)
    {
        for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
        {
            if (channel->IsLive3D() && channel->m_Refreshed3DGeneration != m_3DGeneration)
                channel->Refresh3D();
        }
    }
    Next3DGeneration();
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

int AudioKitSystem::CreateSound(const void* name, unsigned mode, const AudioKitSoundInfo& info,
                                AudioKitSound** sound)
{
    *sound = nullptr;
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    // A PCM reader is handed its sound: the sound exists before its decoder.
    auto* made = new AudioKitSound(*this, mode, info.userData);
    std::unique_ptr<AudioDecoder> decoder;
    const int result = OpenAudioDecoder(name, mode, info, made, &decoder);
    if (result != kAudioKitOK)
    {
        delete made;
        return result;
    }
    made->m_Channels = decoder->channels;
    made->m_Frequency = decoder->frequency;
    made->m_Bits = decoder->bitsPerSample;
    made->m_Frames = decoder->frames;
    if (made->m_Stream)
        made->m_Decoder = std::move(decoder);
    else
    {
        std::vector<std::int16_t> block(std::size_t(kDecodeBlockFrames) * std::size_t(made->m_Channels));
        for (long got; (got = decoder->Read(block.data(), kDecodeBlockFrames)) > 0;)
            made->m_Samples.insert(made->m_Samples.end(), block.begin(),
                                   block.begin() + got * made->m_Channels);
        made->m_Frames = made->m_Samples.size() / std::size_t(made->m_Channels);
    }
    m_Sounds.insert(made);
    *sound = made;
    return kAudioKitOK;
}

int AudioKitSystem::PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel** channel)
{
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    if (sound == nullptr || m_Sounds.count(sound) == 0)
        return kAudioKitErrInvalidHandle;
    if (sound->m_Channels > kMaxSoundChannels)
        return kAudioKitErrFormat;
    AudioKitChannel* chosen = nullptr;
    for (const std::unique_ptr<AudioKitChannel>& owned : m_Channels)
    {
        if (owned.get() == *channel && owned->Ended())
            chosen = owned.get();
    }
    for (auto it = m_Channels.begin(); chosen == nullptr && it != m_Channels.end(); ++it)
    {
        if ((*it)->Ended())
            chosen = it->get();
    }
    if (chosen == nullptr)
    {
        if (int(m_Channels.size()) >= m_MaxChannels)
            return kAudioKitErrNoFreeChannel;
        m_Channels.push_back(std::unique_ptr<AudioKitChannel>(new AudioKitChannel(*this)));
        chosen = m_Channels.back().get();
    }
    chosen->Start(*sound, paused);
    *channel = chosen;
    return kAudioKitOK;
}

void AudioKitSystem::EndChannelsOf(AudioKitSound* sound)
{
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
    {
        if (channel->m_Sound == sound)
            channel->End();
    }
}

// ---- Sound

AudioKitSound::AudioKitSound(AudioKitSystem& system, unsigned mode, void* userData)
    : m_System(system), m_UserData(userData), m_3D((mode & kAudioKitMode3D) != 0),
      m_Stream((mode & (kAudioKitModeStream | kAudioKitModeOpenUser)) != 0 ||
               !(mode & kAudioKitModeOpenMemory))
{
}

AudioKitSound::~AudioKitSound() = default;

int AudioKitSound::GetLengthMilliseconds(unsigned* length)
{
    *length = m_Frequency > 0 ? ClampToUInt32(m_Frames * 1000 / std::uint64_t(m_Frequency)) : 0;
    return kAudioKitOK;
}

int AudioKitSound::GetLengthPCM(unsigned* length)
{
    *length = ClampToUInt32(m_Frames);
    return kAudioKitOK;
}

int AudioKitSound::GetFormat(int* channels, int* bitsPerSample)
{
    *channels = m_Channels;
    *bitsPerSample = m_Bits;
    return kAudioKitOK;
}

int AudioKitSound::GetDefaultFrequency(float* frequency)
{
    *frequency = float(m_Frequency);
    return kAudioKitOK;
}

int AudioKitSound::Release()
{
    Lock lock(m_System.m_Mutex);
    m_System.EndChannelsOf(this);
    m_System.m_Sounds.erase(this);
    delete this;
    return kAudioKitOK;
}

// ---- Effect units

int AudioKitDSP::SetBypass(bool bypass)
{
    Lock lock(m_System->m_Mutex);
    m_Bypass = bypass;
    return kAudioKitOK;
}

int AudioKitDSP::GetBypass(bool* bypass)
{
    Lock lock(m_System->m_Mutex);
    *bypass = m_Bypass;
    return kAudioKitOK;
}

int AudioKitDSP::SetParameter(int index, float value)
{
    Lock lock(m_System->m_Mutex);
    return IsFinite(value) && StoreParameter(index, value) ? kAudioKitOK : kAudioKitErrInvalidParam;
}

int AudioKitDSP::GetParameter(int index, float* value)
{
    Lock lock(m_System->m_Mutex);
    return LoadParameter(index, value) ? kAudioKitOK : kAudioKitErrInvalidParam;
}

int AudioKitDSP::Remove()
{
    Lock lock(m_System->m_Mutex);
    if (m_Group != nullptr)
        std::erase(m_Group->m_DSPs, this);
    m_Group = nullptr;
    return kAudioKitOK;
}

int AudioKitDSP::Release()
{
    AudioKitSystem& system = *m_System;
    Lock lock(system.m_Mutex);
    system.ReleaseDSP(this);
    return kAudioKitOK;
}

void AudioKitGainDSP::Process(float* stereo, unsigned frames, int /*rate*/)
{
    for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i)
        stereo[i] *= m_Gain;
}

bool AudioKitGainDSP::StoreParameter(int index, float value)
{
    if (index != 0)
        return false;
    m_Gain = value;
    return true;
}

bool AudioKitGainDSP::LoadParameter(int index, float* value) const
{
    if (index != 0)
        return false;
    *value = m_Gain;
    return true;
}

// ---- Channel groups

int AudioKitChannelGroup::SetVolume(float volume)
{
    Lock lock(m_System.m_Mutex);
    if (!IsFinite(volume))
        return kAudioKitErrInvalidParam;
    m_Volume = volume;
    return kAudioKitOK;
}

int AudioKitChannelGroup::GetVolume(float* volume)
{
    Lock lock(m_System.m_Mutex);
    *volume = m_Volume;
    return kAudioKitOK;
}

int AudioKitChannelGroup::AddGroup(AudioKitChannelGroup* child)
{
    Lock lock(m_System.m_Mutex);
    if (child == nullptr || &child->m_System != &m_System)
        return kAudioKitErrInvalidHandle;
    // A group under itself would mix forever.
    for (AudioKitChannelGroup* above = this; above != nullptr; above = above->m_Parent)
    {
        if (above == child)
            return kAudioKitErrInvalidParam;
    }
    if (child->m_Parent != nullptr)
        std::erase(child->m_Parent->m_Children, child);
    child->m_Parent = this;
    m_Children.push_back(child);
    return kAudioKitOK;
}

int AudioKitChannelGroup::AddDSP(AudioKitDSP* dsp)
{
    Lock lock(m_System.m_Mutex);
    if (dsp == nullptr || dsp->m_System != &m_System)
        return kAudioKitErrInvalidHandle;
    dsp->Remove();
    dsp->m_Group = this;
    m_DSPs.push_back(dsp);
    return kAudioKitOK;
}

int AudioKitChannelGroup::Release()
{
    AudioKitSystem& system = m_System;
    Lock lock(system.m_Mutex);
    if (this == system.m_Master)
        return kAudioKitErrInvalidParam;
    system.ReleaseGroup(this);
    return kAudioKitOK;
}

// ---- Channel

AudioKitChannel::~AudioKitChannel()
{
    End();
}

void AudioKitChannel::Start(AudioKitSound& sound, bool paused)
{
    if (sound.m_Stream)
    {
        // A stream plays on one channel: a second play takes it over.
        if (sound.m_StreamChannel != nullptr)
            sound.m_StreamChannel->End();
        if (sound.m_StreamUsed)
            sound.m_Decoder->Rewind();
        sound.m_StreamUsed = true;
        sound.m_StreamChannel = this;
    }
    const bool wasLive3D = IsLive3D();
    m_Sound = &sound;
    m_Group = nullptr;
    m_UserData = nullptr;
    m_Paused = paused;
    m_3D = sound.m_3D;
    Recount3D(wasLive3D);
    m_Loop = false;
    m_Mute = false;
    m_Volume = 1.0f;
    m_Frequency = float(sound.m_Frequency);
    m_Pan = 0.0f;
    m_Priority = 128;
    m_Position = 0.0;
    m_StartClock = 0;
    m_Position3D = {};
    m_Velocity3D = {};
    m_MinDistance = 1.0f;
    m_MaxDistance = 10000.0f;
    m_PanLevel = 1.0f;
    m_Spread = 0.0f;
    m_DopplerLevel = 1.0f;
    m_RolloffGain = 1.0f;
    m_DopplerPitch = 1.0f;
    m_StreamSamples.clear();
    m_StreamFirst = 0;
    m_DecoderEnded = false;
}

void AudioKitChannel::End()
{
    if (m_Sound == nullptr)
        return;
    if (m_Sound->m_StreamChannel == this)
        m_Sound->m_StreamChannel = nullptr;
    const bool wasLive3D = IsLive3D();
    m_Sound = nullptr;
    Recount3D(wasLive3D);
    m_StreamSamples.clear();
}

bool AudioKitChannel::EnsureStreamFrames(std::uint64_t frame)
{
    const std::size_t channels = std::size_t(m_Sound->m_Channels);
    // Frames before the one mixed now are not needed again.
    const std::uint64_t keepFrom = frame > 1 ? frame - 1 : 0;
    if (keepFrom > m_StreamFirst)
    {
        const std::uint64_t drop =
            std::min<std::uint64_t>(keepFrom - m_StreamFirst, m_StreamSamples.size() / channels);
        m_StreamSamples.erase(m_StreamSamples.begin(),
                              m_StreamSamples.begin() + std::ptrdiff_t(drop * channels));
        m_StreamFirst += drop;
    }
    std::int16_t block[kDecodeBlockFrames * 8];
    const long blockFrames = long(std::size(block) / channels);
    while (m_StreamFirst + m_StreamSamples.size() / channels <= frame)
    {
        if (m_DecoderEnded)
            return false;
        const long got = m_Sound->m_Decoder->Read(block, blockFrames);
        if (got < 0)
            return false;
        if (got == 0)
        {
            // A looping stream goes on from its start; the frame count runs on.
            if (m_Loop && m_Sound->m_Decoder->Rewind())
            {
                const long again = m_Sound->m_Decoder->Read(block, blockFrames);
                if (again > 0)
                {
                    m_StreamSamples.insert(m_StreamSamples.end(), block,
                                           block + std::size_t(again) * channels);
                    continue;
                }
            }
            m_DecoderEnded = true;
            return false;
        }
        m_StreamSamples.insert(m_StreamSamples.end(), block, block + std::size_t(got) * channels);
    }
    return true;
}

void AudioKitChannel::FrameAt(std::uint64_t frame, float& left, float& right) const
{
    const std::size_t channels = std::size_t(m_Sound->m_Channels);
    const std::int16_t* samples = m_StreamSamples.data() + std::size_t(frame - m_StreamFirst) * channels;
    left = float(samples[0]) / 32768.0f;
    right = channels > 1 ? float(samples[1]) / 32768.0f : left;
}

void AudioKitChannel::Refresh3D()
{
    Refresh3DAt(Length(Difference(m_Position3D, m_System.m_ListenerPosition)),
                [this](AudioKitRolloffCallback callback, float distance)
                { return callback(this, distance); });
}

void AudioKitChannel::RefreshDoppler(float distance, float scale)
{
    const AudioKitSystem& system = m_System;
    // Velocities along the line from the listener to the channel, kept
    // below the speed of sound so that the shift stays finite.
    const AudioKitVector toSource = Difference(m_Position3D, system.m_ListenerPosition);
    const float limit = 0.9f * kSpeedOfSound;
    const float listener =
        std::clamp(scale * Dot(system.m_ListenerVelocity, toSource) / distance, -limit, limit);
    const float source = std::clamp(scale * Dot(m_Velocity3D, toSource) / distance, -limit, limit);
    const float pitch = (kSpeedOfSound + listener) / (kSpeedOfSound + source);
    m_DopplerPitch = IsFinite(pitch) ? pitch : 1.0f;
}

void AudioKitChannel::Gains(float& left, float& right) const
{
    float gain = m_Mute ? 0.0f : m_Volume;
    float pan = m_Pan;
    const AudioKitSystem& system = m_System;
    if (m_3D)
    {
        gain *= m_RolloffGain;
        const AudioKitVector toSource = Difference(m_Position3D, system.m_ListenerPosition);
        const float distance = Length(toSource);
        // The listener's right in this left-handed space is up x forward.
        const AudioKitVector rightAxis = Cross(system.m_ListenerUp, system.m_ListenerForward);
        const float rightLength = Length(rightAxis);
        const float direction = distance > 1e-5f && rightLength > 1e-5f
                                    ? Dot(toSource, rightAxis) / (distance * rightLength)
                                    : 0.0f;
        // A full spread plays the channel from every side: no direction.
        const float spread = 1.0f - std::clamp(m_Spread, 0.0f, 360.0f) / 360.0f;
        pan = pan * (1.0f - m_PanLevel) + direction * spread * m_PanLevel;
    }
    pan = std::clamp(pan, -1.0f, 1.0f);
    left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
}

void AudioKitChannel::MixInto(float* stereo, unsigned offset, unsigned frames)
{
    const AudioKitSound& sound = *m_Sound;
    if (sound.m_Channels <= 0 || (!sound.m_Stream && sound.m_Frames == 0))
    {
        End();
        return;
    }
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    Gains(leftGain, rightGain);
    const double step = double(m_Frequency) * (m_3D ? m_DopplerPitch : 1.0f) / double(m_System.m_Rate);
    if (sound.m_Stream)
        MixStream(stereo, offset, frames, leftGain, rightGain, step);
    else
        MixSample(stereo, offset, frames, leftGain, rightGain, step);
}

void AudioKitChannel::MixSample(float* stereo, unsigned offset, unsigned frames, float leftGain,
                                float rightGain, double step)
{
    // Positions in 32.32 fixed point: the inner loops only add and shift.
    constexpr double kOne = 4294967296.0;
    constexpr float kFraction = 1.0f / 4294967296.0f;
    const std::int16_t* data = m_Sound->m_Samples.data();
    const std::size_t channels = std::size_t(m_Sound->m_Channels);
    const std::size_t right = channels > 1 ? 1 : 0;
    const std::uint64_t length = m_Sound->m_Frames << 32;
    // Below this a frame's successor lies inside the sound.
    const std::uint64_t lastFrame = (m_Sound->m_Frames - 1) << 32;
    const std::uint64_t increment = std::uint64_t(step * kOne);
    const float left16 = leftGain / 32768.0f;
    const float right16 = rightGain / 32768.0f;
    std::uint64_t position = std::uint64_t(m_Position * kOne);
    unsigned i = offset;
    while (i < frames)
    {
        if (position >= length)
        {
            if (!m_Loop)
            {
                End();
                return;
            }
            position %= length;
            continue;
        }
        if (position >= lastFrame)
        {
            // The last frame leads to the first when looping, else holds.
            const std::size_t frame = std::size_t(position >> 32);
            const std::size_t next = m_Loop ? 0 : frame;
            const float fraction = float(std::uint32_t(position)) * kFraction;
            const std::int16_t* a = data + frame * channels;
            const std::int16_t* b = data + next * channels;
            stereo[std::size_t(i) * 2] += (float(a[0]) + float(b[0] - a[0]) * fraction) * left16;
            stereo[std::size_t(i) * 2 + 1] +=
                (float(a[right]) + float(b[right] - a[right]) * fraction) * right16;
            position += increment;
            ++i;
            continue;
        }
        const std::uint64_t fit = increment == 0 ? frames : (lastFrame - position - 1) / increment + 1;
        const unsigned end = unsigned(std::min<std::uint64_t>(frames, i + fit));
        if (channels == 1)
        {
            for (; i < end; ++i, position += increment)
            {
                const std::int16_t* a = data + (position >> 32);
                const float fraction = float(std::uint32_t(position)) * kFraction;
                const float sample = float(a[0]) + float(a[1] - a[0]) * fraction;
                stereo[std::size_t(i) * 2] += sample * left16;
                stereo[std::size_t(i) * 2 + 1] += sample * right16;
            }
        }
        else
        {
            for (; i < end; ++i, position += increment)
            {
                const std::int16_t* a = data + (position >> 32) * channels;
                const std::int16_t* b = a + channels;
                const float fraction = float(std::uint32_t(position)) * kFraction;
                stereo[std::size_t(i) * 2] += (float(a[0]) + float(b[0] - a[0]) * fraction) * left16;
                stereo[std::size_t(i) * 2 + 1] += (float(a[1]) + float(b[1] - a[1]) * fraction) * right16;
            }
        }
    }
    m_Position = double(position) / kOne;
}

void AudioKitChannel::MixStream(float* stereo, unsigned offset, unsigned frames, float leftGain,
                                float rightGain, double step)
{
    for (unsigned i = offset; i < frames; ++i)
    {
        const std::uint64_t frame = std::uint64_t(m_Position);
        const float fraction = float(m_Position - double(frame));
        if (!EnsureStreamFrames(frame + 1))
        {
            // Not arrived yet: silence, and the position waits for the data.
            if (m_DecoderEnded)
                End();
            return;
        }
        float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;
        FrameAt(frame, l0, r0);
        FrameAt(frame + 1, l1, r1);
        stereo[std::size_t(i) * 2] += (l0 + (l1 - l0) * fraction) * leftGain;
        stereo[std::size_t(i) * 2 + 1] += (r0 + (r1 - r0) * fraction) * rightGain;
        m_Position += step;
    }
}

int AudioKitChannel::Stop()
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    End();
    return kAudioKitOK;
}

template <class Body> int AudioKitChannel::Live(Body body)
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    body();
    return kAudioKitOK;
}

int AudioKitChannel::SetPaused(bool paused)
{
    return Live([&] { m_Paused = paused; });
}

int AudioKitChannel::SetMode3D(bool threeD)
{
    return Live(
        [&]
        {
            const bool wasLive3D = IsLive3D();
            m_3D = threeD;
            Recount3D(wasLive3D);
            Refresh3D();
        });
}

void AudioKitChannel::Recount3D(bool wasLive3D)
{
    const bool live3D = IsLive3D();
    m_System.m_Live3DChannels += int(live3D) - int(wasLive3D);
    // One that leaves fresh may not have been counted: the count then falls short.
    if (wasLive3D && !live3D && m_Refreshed3DGeneration == m_System.m_3DGeneration)
        --m_System.m_Fresh3DChannels;
}

int AudioKitChannel::SetLoop(bool loop)
{
    return Live([&] { m_Loop = loop; });
}

int AudioKitChannel::SetVolume(float volume)
{
    return Live([&] { m_Volume = IsFinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : m_Volume; });
}

int AudioKitChannel::GetVolume(float* volume)
{
    return Live([&] { *volume = m_Volume; });
}

int AudioKitChannel::SetFrequency(float frequency)
{
    // The mixer plays forwards only.
    return Live(
        [&]
        { m_Frequency = IsFinite(frequency) ? std::clamp(frequency, 0.0f, kMaxFrequency) : m_Frequency; });
}

int AudioKitChannel::GetFrequency(float* frequency)
{
    return Live([&] { *frequency = m_Frequency; });
}

int AudioKitChannel::SetPan(float pan)
{
    return Live([&] { m_Pan = IsFinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : m_Pan; });
}

int AudioKitChannel::GetPan(float* pan)
{
    return Live([&] { *pan = m_Pan; });
}

int AudioKitChannel::SetMute(bool mute)
{
    return Live([&] { m_Mute = mute; });
}

int AudioKitChannel::GetMute(bool* mute)
{
    return Live([&] { *mute = m_Mute; });
}

int AudioKitChannel::SetPriority(int priority)
{
    return Live([&] { m_Priority = std::clamp(priority, 0, 255); });
}

int AudioKitChannel::GetPriority(int* priority)
{
    return Live([&] { *priority = m_Priority; });
}

int AudioKitChannel::SetPosition(unsigned position, AudioKitTimeUnit unit)
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    const double frames =
        unit == kAudioKitTimePCM ? double(position) : double(position) * m_Sound->m_Frequency / 1000.0;
    if (!m_Sound->m_Stream)
    {
        m_Position = frames;
        return kAudioKitOK;
    }
    // A stream starts over from its beginning and skips to the frame.
    if (!m_Sound->m_Decoder->Rewind())
        return kAudioKitErrFileCouldNotSeek;
    m_StreamSamples.clear();
    m_StreamFirst = 0;
    m_DecoderEnded = false;
    m_Position = frames;
    return kAudioKitOK;
}

int AudioKitChannel::GetPosition(unsigned* position, AudioKitTimeUnit unit)
{
    Lock lock(m_System.m_Mutex);
    *position = 0;
    if (Ended())
        return kAudioKitErrInvalidHandle;
    std::uint64_t frames = std::uint64_t(m_Position);
    if (m_Sound->m_Frames > 0)
        frames %= m_Sound->m_Frames;
    *position = unit == kAudioKitTimePCM
                    ? ClampToUInt32(frames)
                    : ClampToUInt32(frames * 1000 / std::uint64_t(std::max(m_Sound->m_Frequency, 1)));
    return kAudioKitOK;
}

int AudioKitChannel::SetDelay(std::uint64_t startClock)
{
    return Live([&] { m_StartClock = startClock; });
}

int AudioKitChannel::SetChannelGroup(AudioKitChannelGroup* group)
{
    if (group != nullptr && &group->m_System != &m_System)
        return kAudioKitErrInvalidHandle;
    return Live([&] { m_Group = group; });
}

int AudioKitChannel::SetUserData(void* userData)
{
    return Live([&] { m_UserData = userData; });
}

int AudioKitChannel::GetCurrentSound(AudioKitSound** sound)
{
    *sound = nullptr;
    return Live([&] { *sound = m_Sound; });
}

int AudioKitChannel::Set3DMinMaxDistance(float minDistance, float maxDistance)
{
    if (!IsFinite(minDistance) || !IsFinite(maxDistance) || minDistance < 0.0f || maxDistance < minDistance)
        return kAudioKitErrInvalidParam;
    return Live(
        [&]
        {
            m_MinDistance = minDistance;
            m_MaxDistance = maxDistance;
            Refresh3D();
        });
}

int AudioKitChannel::Get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    return Live(
        [&]
        {
            *minDistance = m_MinDistance;
            *maxDistance = m_MaxDistance;
        });
}

int AudioKitChannel::Get3DPanLevel(float* level)
{
    return Live([&] { *level = m_PanLevel; });
}

int AudioKitChannel::Get3DSpread(float* degrees)
{
    return Live([&] { *degrees = m_Spread; });
}

int AudioKitChannel::Set3DDopplerLevel(float level)
{
    return Live(
        [&]
        {
            m_DopplerLevel = IsFinite(level) ? std::clamp(level, 0.0f, 5.0f) : m_DopplerLevel;
            Refresh3D();
        });
}

int AudioKitChannel::Get3DDopplerLevel(float* level)
{
    return Live([&] { *level = m_DopplerLevel; });
}
