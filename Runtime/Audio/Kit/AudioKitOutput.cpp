/*
 * Chooses where the mix goes and keeps it flowing: to an OpenAL device, to a caller that pulls it,
 * or nowhere. With a device, OutputLoop refills a queue of buffers through MixBlock, and hands
 * over to NoSoundLoop when the device is lost. In loopback the caller of RenderLoopback sets the
 * pace instead. SetDriver stops the mixer thread before it touches the device and starts it again
 * afterwards, since the loop uses the device and its context without the lock.
 */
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
    // The kind of output is settled before the system is initialized. This and the loopback each
    // clear the other's flag, so at most one is set.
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
    // The range is all that is checked: the mix is stereo whatever mode is asked for.
    if (mode < 0 || mode > 7)
        return kAudioKitErrInvalidParam;
    return kAudioKitOK;
}

int AudioKitSystem::GetSpeakerMode(int* mode)
{
    *mode = 2;
    return kAudioKitOK;
}

// Sets the members only once the device and its context both work, so a failure leaves them as
// they were. `missing` tells the two failures apart: true when the device did not open, false when
// its context failed.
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
        // Undone in reverse: a device cannot be closed while it still has a context.
        if (context != nullptr)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return kAudioKitErrOutputInit;
    }
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    // A rate under 8000, such as the 0 left by a failed query, becomes 48000. The mixer takes over
    // the device's rate, so that nothing has to be resampled after the mix.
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
        // A context must not be current when it is destroyed, and has to be gone before its device
        // closes. With no context there is nothing to undo, so a second call does no harm.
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
    // The list is one block of names, each ended by a zero, with an empty name at its end: "A",
    // "B", "" gives two. A null list gives none.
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
    // The lock taken above is free again by now.
    StopThread();
    Lock lock(m_Mutex);
    int result = kAudioKitOK;
    auto* device = static_cast<ALCdevice*>(m_Device);
    using ReopenDevice = ALCboolean (*)(ALCdevice*, const ALCchar*, const ALCint*);
    const auto reopen = device != nullptr && alcIsExtensionPresent(device, "ALC_SOFT_reopen_device")
                            ? reinterpret_cast<ReopenDevice>(alcGetProcAddress(device, "alcReopenDeviceSOFT"))
                            : nullptr;
    // Reopening moves the same device and context to the new output and leaves m_Rate alone.
    // Without the extension, or when it fails, both are closed and made anew, and the rate may
    // change.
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
    // Started even when no device opened: the caller gets the error, yet channels go on playing.
    StartMixerThread();
    return result;
}

int AudioKitSystem::RenderLoopback(float* stereo, unsigned frames)
{
    {
        // Held for the check only; MixBlock takes the lock anew for each block.
        Lock lock(m_Mutex);
        if (!m_Initialized || !m_Loopback)
            return kAudioKitErrUninitialized;
    }
    for (unsigned done = 0; done < frames;)
    {
        // A request for two and a half blocks is mixed as two whole ones and a half.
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

namespace
{
// The OpenAL source the mixer thread keeps queued with its blocks: it opens
// primed and playing, and closes stopped with its buffers freed.
class OutputQueue
{
public:
    // Needs a current context, and calls `mix` once for each buffer before it returns.
    template <class Mix> OutputQueue(int rate, Mix mix) : m_Rate(rate)
    {
        alGenSources(1, &m_Source);
        alGenBuffers(kOutputBufferCount, m_Buffers);
        FillAll(mix);
    }

    ~OutputQueue()
    {
        // OpenAL refuses to delete a buffer that a source still holds, so the source is stopped,
        // emptied and deleted first.
        alSourceStop(m_Source);
        alSourcei(m_Source, AL_BUFFER, 0);
        alDeleteSources(1, &m_Source);
        alDeleteBuffers(kOutputBufferCount, m_Buffers);
    }

    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Mixes into the buffers the source has played.
    template <class Mix> void Refill(Mix mix)
    {
        ALint state = 0;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
        {
            // An underrun stopped the source: what it still holds has been
            // heard, and playing it again would sound it twice. It starts
            // again on new mixes only.
            alSourcei(m_Source, AL_BUFFER, 0);
            FillAll(mix);
            return;
        }
        ALint processed = 0;
        alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
        // With 3 of 8 buffers played, those 3 are taken off, filled anew and queued behind the 5
        // still waiting, so the order of the sound holds.
        for (; processed > 0; --processed)
        {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(m_Source, 1, &buffer);
            Fill(buffer, mix);
        }
    }

private:
    template <class Mix> void FillAll(Mix mix)
    {
        for (ALuint buffer : m_Buffers)
            Fill(buffer, mix);
        alSourcePlay(m_Source);
    }

    // The buffer must be off the queue: OpenAL does not let the data of a queued one be replaced.
    template <class Mix> void Fill(ALuint buffer, Mix mix)
    {
        mix(m_Mixed.data());
        AudioKitToPCM16(m_Mixed.data(), m_Mixed.size(), m_PCM.data());
        alBufferData(buffer, AL_FORMAT_STEREO16, m_PCM.data(), ALsizei(m_PCM.size() * sizeof(std::int16_t)),
                     m_Rate);
        alSourceQueueBuffers(m_Source, 1, &buffer);
    }

    int m_Rate;
    ALuint m_Source = 0;
    ALuint m_Buffers[kOutputBufferCount] = {};
    std::vector<float> m_Mixed = std::vector<float>(std::size_t(AudioKitSystem::kBlockFrames) * 2);
    // Takes its size from m_Mixed, which therefore has to be declared first.
    std::vector<std::int16_t> m_PCM = std::vector<std::int16_t>(m_Mixed.size());
};

// A device that cannot tell its loss counts as connected.
bool DeviceConnected(ALCdevice* device, bool tellsLoss)
{
    ALCint connected = ALC_TRUE;
    if (tellsLoss)
        alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}
} // namespace

void AudioKitSystem::OutputLoop()
{
    auto* device = static_cast<ALCdevice*>(m_Device);
    const bool tellsLoss = alcIsExtensionPresent(device, "ALC_EXT_disconnect");
    auto mix = [this](float* stereo) { MixBlock(stereo, kBlockFrames); };
    {
        // Made before the lock is taken, as filling it mixes several blocks and MixBlock locks for
        // each by itself.
        OutputQueue queue(m_Rate, mix);
        std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
        while (!m_StopMixer)
        {
            // A wake ends the wait early, so a stop is seen at once; otherwise the queue is looked
            // at every 2 ms.
            m_Wake.wait_for(lock, kOutputPoll);
            // Let go while the device is asked and the queue refilled, so that other threads get
            // in between blocks. It is taken again before m_StopMixer is read.
            lock.unlock();
            if (!DeviceConnected(device, tellsLoss))
            {
                m_OutputLost = true;
                break;
            }
            queue.Refill(mix);
            lock.lock();
        }
        // The lock lets go before the queue closes.
    }
    // A lost device: the channels go on at its pace until one opens again.
    if (m_OutputLost)
        NoSoundLoop();
}

void AudioKitSystem::NoSoundLoop()
{
    std::vector<float> mixed(std::size_t(kBlockFrames) * 2);
    // 512 frames at 48 kHz last 10666 microseconds, the fraction dropped.
    const auto block = std::chrono::microseconds(std::int64_t(kBlockFrames) * 1000000 / m_Rate);
    auto next = std::chrono::steady_clock::now();
    for (;;)
    {
        // Counted from the last deadline, not from now, so the time a mix takes does not slow the
        // pace. After a delay the late blocks follow at once until the clock is caught up.
        next += block;
        {
            std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
            // True only for a stop; when the deadline passes it is false and the next block is
            // due.
            if (m_Wake.wait_until(lock, next, [this] { return m_StopMixer; }))
                return;
        }
        // The samples are dropped, but mixing them moves the clock and the channels on.
        MixBlock(mixed.data(), kBlockFrames);
    }
}
