#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitInternal.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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
    *count = int(ListDevices().size());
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

int AudioKitSystem::OpenDevice(const char* name, bool* missing)
{
    *missing = false;
    auto* device = alcOpenDevice(name);
    if (device == nullptr)
    {
        *missing = true;
        return kAudioKitErrOutputInit;
    }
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
    m_OutputLost = false;
    return kAudioKitOK;
}

void AudioKitSystem::CloseDevice()
{
    if (m_Context != nullptr)
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_Context));
        alcCloseDevice(static_cast<ALCdevice*>(m_Device));
    }
    m_Context = nullptr;
    m_Device = nullptr;
}

std::vector<std::string> AudioKitSystem::ListDevices()
{
    std::vector<std::string> names;
    const ALCchar* list = alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")
                              ? alcGetString(nullptr, ALC_DEVICE_SPECIFIER)
                              : nullptr;
    for (const ALCchar* name = list; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        names.emplace_back(name);
    return names;
}

int AudioKitSystem::SetDriver(int driver)
{
    // Stopping the mixer thread needs the lock free.
    if (m_Mutex.HeldByThisThread())
        return kAudioKitErrInvalidParam;
    {
        Lock lock(m_Mutex);
        if (!m_Initialized)
            return kAudioKitErrUninitialized;
        if (m_Loopback || m_NoSound)
            return kAudioKitOK;
    }
    const std::vector<std::string> devices = ListDevices();
    if (driver < 0 || std::size_t(driver) >= devices.size())
        return kAudioKitErrInvalidParam;
    // The default device is asked for by no name, so that the library's choice follows the machine.
    const char* name = driver == 0 ? nullptr : devices[std::size_t(driver)].c_str();
    StopThread();
    Lock lock(m_Mutex);
    int result = kAudioKitOK;
    auto* device = static_cast<ALCdevice*>(m_Device);
    using ReopenDevice = ALCboolean (*)(ALCdevice*, const ALCchar*, const ALCint*);
    const auto reopen = device != nullptr && alcIsExtensionPresent(device, "ALC_SOFT_reopen_device")
                            ? reinterpret_cast<ReopenDevice>(alcGetProcAddress(device, "alcReopenDeviceSOFT"))
                            : nullptr;
    if (reopen != nullptr && reopen(device, name, nullptr))
        m_OutputLost = false;
    else
    {
        CloseDevice();
        bool missing = false;
        result = OpenDevice(name, &missing);
        // Until one opens the mixer goes on without a device.
        m_OutputLost = result != kAudioKitOK;
    }
    StartMixerThread();
    return result;
}

int AudioKitSystem::RenderLoopback(float* stereo, unsigned frames)
{
    {
        Lock lock(m_Mutex);
        if (!m_Initialized || !m_Loopback)
            return kAudioKitErrUninitialized;
    }
    for (unsigned done = 0; done < frames;)
    {
        const unsigned count = std::min(frames - done, kBlockFrames);
        // The caller waits for its mix: the streams are filled for it first.
        PumpStreams();
        MixBlock(stereo + std::size_t(done) * 2, count);
        done += count;
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetOutputRate(int* rate)
{
    *rate = m_Rate;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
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
        MixBlock(mixed.data(), kBlockFrames);
        AudioKitToPCM16(mixed.data(), mixed.size(), pcm.data());
        alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * sizeof(std::int16_t)),
                     m_Rate);
        alSourceQueueBuffers(source, 1, &buffer);
    };
    auto* device = static_cast<ALCdevice*>(m_Device);
    const bool tellsLoss = alcIsExtensionPresent(device, "ALC_EXT_disconnect");
    for (ALuint buffer : buffers)
        fill(buffer);
    alSourcePlay(source);
    std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
    while (!m_StopMixer)
    {
        m_Wake.wait_for(lock, kOutputPoll);
        lock.unlock();
        ALCint connected = ALC_TRUE;
        if (tellsLoss)
            alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        if (connected == ALC_FALSE)
        {
            m_OutputLost = true;
            lock.lock();
            break;
        }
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
    // A lost device: the channels go on at its pace until one opens again.
    if (m_OutputLost)
        NoSoundLoop();
}

void AudioKitSystem::NoSoundLoop()
{
    std::vector<float> mixed(std::size_t(kBlockFrames) * 2);
    const auto block = std::chrono::microseconds(std::int64_t(kBlockFrames) * 1000000 / m_Rate);
    auto next = std::chrono::steady_clock::now();
    for (;;)
    {
        next += block;
        {
            std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
            if (m_Wake.wait_until(lock, next, [this] { return m_StopMixer; }))
                return;
        }
        MixBlock(mixed.data(), kBlockFrames);
    }
}
