/*
 * Runs the sound system around MixBlock: it opens an output, owns the channels and groups, keeps a
 * list of its sounds and feeds the streamed ones. Init starts one thread that mixes at the pace of
 * the OpenAL device, or of the clock without one, and a second that decodes for streams when
 * woken. In loopback neither runs, and RenderLoopback pumps and mixes in its caller's thread. The
 * mixer lock m_Mutex guards channels and the sound list; stream decoding runs under m_PumpMutex,
 * which is taken before it. CreateSound, PlaySound and Release follow Init, and Close drops the
 * channels but leaves the sounds.
 */
#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitDecoders.h"
#include "Runtime/Audio/Kit/AudioKitEffects.h"
#include "Runtime/Audio/Kit/AudioKitInternal.h"
#include "Runtime/Audio/Kit/AudioKitResampler.h"
#include "Runtime/Audio/Kit/AudioKitSpectrum.h"
#include "Runtime/Utilities/LogAssert.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

// ---- System

AudioKitSystem::AudioKitSystem()
    : m_ClockSource(
          []
          {
              // A steady clock does not jump when the wall time is set, so the difference of two
              // readings stays meaningful.
              return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
          })
{
}

AudioKitSystem::~AudioKitSystem()
{
    // Close joins the threads first, so no pump still decodes a sound released below. Release
    // erases the sound from m_Sounds, which is what ends the loop.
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
    *count = int(ListDevices().size());
    return kAudioKitOK;
}

int AudioKitSystem::SetOutputNoSound()
{
    Lock lock(m_Mutex);
    // The output is chosen before Init or after Close; a running mixer thread was picked for the
    // old one.
    if (m_Initialized)
        return kAudioKitErrInvalidParam;
    m_NoSound = true;
    m_Loopback = false;
    return kAudioKitOK;
}

int AudioKitSystem::SetOutputLoopback(int rate)
{
    Lock lock(m_Mutex);
    // The range also keeps m_Rate from being zero, as it serves as a divisor elsewhere.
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
    // Modes 0 to 7 are accepted but not stored: GetSpeakerMode answers 2 whatever was set.
    if (mode < 0 || mode > 7)
        return kAudioKitErrInvalidParam;
    return kAudioKitOK;
}

int AudioKitSystem::GetSpeakerMode(int* mode)
{
    *mode = 2;
    return kAudioKitOK;
}

// A null name asks for the default device. `missing` tells a device that would not open from one
// that opened but gave no usable context: Init goes on without sound after the first and fails
// after the second.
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
        // The context may exist and merely have failed to become current. It has to go before its
        // device is closed.
        if (context != nullptr)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return kAudioKitErrOutputInit;
    }
    ALCint rate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    // A query that fails leaves the 0 set above, and a rate below 8000 is not taken either; both
    // fall back to 48000, so NoSoundLoop can divide by it.
    m_Rate = rate >= 8000 ? rate : 48000;
    m_Device = device;
    m_Context = context;
    m_OutputLost = false;
    return kAudioKitOK;
}

// The context is made non-current before it is destroyed, and the device closes last, as OpenAL
// demands. The threads must be stopped by then, since OutputLoop works on this device. A second
// call finds null and does nothing.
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

// Called with the mixer lock held, so StreamLoop gets no further than its first line until the
// caller has finished. Loopback matches neither branch and therefore gets no stream thread either.
void AudioKitSystem::StartMixerThread()
{
    // Still set from the last StopThread; left so, the new threads would end at once.
    m_StopMixer = false;
    if (m_Device != nullptr)
        m_Mixer = std::thread(&AudioKitSystem::OutputLoop, this);
    else if (m_NoSound || m_OutputLost)
        m_Mixer = std::thread(&AudioKitSystem::NoSoundLoop, this);
    if (m_Mixer.joinable())
        m_Streamer = std::thread(&AudioKitSystem::StreamLoop, this);
}

void AudioKitSystem::StreamLoop()
{
    std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
    for (;;)
    {
        m_StreamWake.wait(lock, [this] { return m_StopMixer || m_StreamsDue; });
        if (m_StopMixer)
            return;
        // Cleared before the pump rather than after it, so that a request made while it decodes is
        // kept and brings another pump.
        m_StreamsDue = false;
        // PumpStreams takes m_PumpMutex and then the mixer lock. Entering it with the mixer lock
        // held would reverse that order, which can deadlock with Close, and would decode under the
        // lock.
        lock.unlock();
        PumpStreams();
        lock.lock();
    }
}

int AudioKitSystem::Init(int maxChannels)
{
    Lock lock(m_Mutex);
    if (m_Initialized || maxChannels <= 0)
        return kAudioKitErrInvalidParam;
    if (!m_NoSound && !m_Loopback)
    {
        // A listed device that cannot be opened leaves the machine without output.
        bool missing = false;
        if (const int result = OpenDevice(nullptr, &missing); result != kAudioKitOK && !missing)
            return result;
        m_NoSound = missing;
    }
    auto master = std::unique_ptr<AudioKitChannelGroup>(new AudioKitChannelGroup(*this, "master"));
    // Close keeps the master volume in m_MasterVolume, so it survives closing and a new Init.
    master->m_Volume = m_MasterVolume;
    master->m_AppliedVolume = m_MasterVolume;
    // m_Groups owns the group; the plain pointer is taken before the move empties `master` and is
    // valid until Close clears the groups.
    m_Master = master.get();
    m_Groups.push_back(std::move(master));
    m_Clock = 0;
    m_WaveData.assign(std::size_t(kWaveDataFrames) * 2, 0.0f);
    m_WaveDataEnd = 0;
    for (int side = 0; side < 2; ++side)
    {
        // Room for the source frames of a whole block at the greatest step, kMostStep source
        // frames for each output frame, with the padding on top.
        m_Window[side].assign(std::size_t(kBlockFrames) * kMostStep + kWindowPadding, 0.0f);
        m_Resampled[side].assign(kBlockFrames, 0.0f);
    }
    m_MaxChannels = maxChannels;
    // Set before the threads start, because PumpStreams gives up on a system that is not
    // initialized.
    m_Initialized = true;
    StartMixerThread();
    return kAudioKitOK;
}

// Must be called without the mixer lock, since both threads need it to see the flag and leave.
// Without threads, as in loopback or before Init, it only sets the flag.
void AudioKitSystem::StopThread()
{
    {
        // The flag changes under the lock, so a thread cannot test it, miss the change and then
        // sleep through the notification.
        Lock lock(m_Mutex);
        m_StopMixer = true;
    }
    m_Wake.notify_all();
    m_StreamWake.notify_all();
    if (m_Mixer.joinable())
        m_Mixer.join();
    if (m_Streamer.joinable())
        m_Streamer.join();
}

int AudioKitSystem::Close()
{
    // Joined before either lock is taken: the threads take both themselves and could not finish
    // otherwise.
    StopThread();
    // No pump may hold a channel or a sound of the ones that go.
    std::lock_guard<std::mutex> pump(m_PumpMutex);
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitOK;
    m_Channels.clear();
    m_DSPs.clear();
    m_Reverbs.clear();
    // Read before the groups go, as m_Master points into them.
    m_MasterVolume = m_Master->m_Volume;
    m_Groups.clear();
    m_Master = nullptr;
    CloseDevice();
    m_OutputLost = false;
    m_Initialized = false;
    return kAudioKitOK;
}

// Takes a size in bytes only. It counts for sounds created later: CreateSound turns it into frames
// once for each sound.
int AudioKitSystem::SetStreamBufferSize(unsigned size, AudioKitTimeUnit unit)
{
    if (size == 0 || unit != kAudioKitTimeRawBytes)
        return kAudioKitErrInvalidParam;
    Lock lock(m_Mutex);
    m_StreamBufferBytes = size;
    return kAudioKitOK;
}

int AudioKitSystem::SetCallback(AudioKitSystemCallback callback)
{
    Lock lock(m_Mutex);
    m_Callback = callback;
    return kAudioKitOK;
}

std::vector<std::string> AudioKitSystem::ListDevices()
{
    std::vector<std::string> names;
    const ALCchar* list = alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")
                              ? alcGetString(nullptr, ALC_DEVICE_SPECIFIER)
                              : nullptr;
    // The list holds names that each end in a null character, with an empty name as its end:
    // "A\0B\0\0" gives A and B. Without the extension the pointer is null and the result empty.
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
        // There is no device to switch here, so any driver number succeeds without effect.
        if (m_Loopback || m_NoSound)
            return kAudioKitOK;
    }
    const std::vector<std::string> devices = ListDevices();
    // The number is an index into a fresh listing, so with no devices listed every number is
    // refused.
    if (driver < 0 || std::size_t(driver) >= devices.size())
        return kAudioKitErrInvalidParam;
    // The default device is asked for by no name, so that the library's choice follows the machine.
    const char* name = driver == 0 ? nullptr : devices[std::size_t(driver)].c_str();
    // OutputLoop uses the device and its own source on it, so the device may be changed only once
    // that thread has ended.
    StopThread();
    Lock lock(m_Mutex);
    int result = kAudioKitOK;
    auto* device = static_cast<ALCdevice*>(m_Device);
    using ReopenDevice = ALCboolean (*)(ALCdevice*, const ALCchar*, const ALCint*);
    // The extension moves the open device to another output while its context lives on. Its
    // function is not exported by name and has to be looked up and cast.
    const auto reopen = device != nullptr && alcIsExtensionPresent(device, "ALC_SOFT_reopen_device")
                            ? reinterpret_cast<ReopenDevice>(alcGetProcAddress(device, "alcReopenDeviceSOFT"))
                            : nullptr;
    // After a reopen m_Rate stays as it was and the library converts to the new output. When
    // reopening fails or is not offered, the device is closed and opened anew, which reads the
    // rate again.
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
    // Started after a failure too: with no device and m_OutputLost set, NoSoundLoop keeps the
    // channels moving.
    StartMixerThread();
    return result;
}

// Fills `frames` interleaved stereo frames, so the buffer needs twice as many floats. Zero frames
// succeed without a pump or a mix.
int AudioKitSystem::RenderLoopback(float* stereo, unsigned frames)
{
    {
        Lock lock(m_Mutex);
        if (!m_Initialized || !m_Loopback)
            return kAudioKitErrUninitialized;
    }
    for (unsigned done = 0; done < frames;)
    {
        // Mixed in pieces of at most kBlockFrames, the size the mixer's work buffers are made for,
        // with a pump before each so that streams keep up over a long request.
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
    // Only for a buffer that is not queued, as OpenAL refuses new data for a queued one.
    // alBufferData copies the samples, so one `pcm` serves all buffers.
    auto fill = [&](ALuint buffer)
    {
        MixBlock(mixed.data(), kBlockFrames);
        AudioKitToPCM16(mixed.data(), mixed.size(), pcm.data());
        alBufferData(buffer, AL_FORMAT_STEREO16, pcm.data(), ALsizei(pcm.size() * sizeof(std::int16_t)),
                     m_Rate);
        alSourceQueueBuffers(source, 1, &buffer);
    };
    auto* device = static_cast<ALCdevice*>(m_Device);
    // Without the extension a lost device cannot be told from a live one, and `connected` stays
    // true.
    const bool tellsLoss = alcIsExtensionPresent(device, "ALC_EXT_disconnect");
    // Every buffer is filled before playing starts, so the source has kOutputBufferCount blocks in
    // hand while the loop sleeps.
    for (ALuint buffer : buffers)
        fill(buffer);
    alSourcePlay(source);
    std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
    while (!m_StopMixer)
    {
        // Waits without a condition: a timeout, a notification and a spurious wakeup all lead to
        // the same check of device and queue.
        m_Wake.wait_for(lock, kOutputPoll);
        lock.unlock();
        ALCint connected = ALC_TRUE;
        if (tellsLoss)
            alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
        if (connected == ALC_FALSE)
        {
            m_OutputLost = true;
            // The loop is left with the lock held here as well, because the unlock after it throws
            // on a lock that is not owned.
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
            // Played buffers are at the front of the queue; each is taken off, filled with the
            // next block and put at the back, so the order of the sound is kept.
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
    // A playing source does not let go of its buffers, and a buffer still attached cannot be
    // deleted: hence stop, detach, then delete.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(kOutputBufferCount, buffers);
    // A lost device: the channels go on at its pace until one opens again.
    if (m_OutputLost)
        NoSoundLoop();
}

// Mixes into a buffer nobody hears, so that channels advance and end in real time. It may also run
// as the tail of OutputLoop on the same thread, where StopThread's join covers it.
void AudioKitSystem::NoSoundLoop()
{
    std::vector<float> mixed(std::size_t(kBlockFrames) * 2);
    // The length of a block in time: 1024 frames at 48000 Hz, for instance, would be 21333
    // microseconds.
    const auto block = std::chrono::microseconds(std::int64_t(kBlockFrames) * 1000000 / m_Rate);
    auto next = std::chrono::steady_clock::now();
    for (;;)
    {
        // Counted from the last deadline, not from now, so the time spent mixing does not add up
        // to drift. After a delay the waits return at once until the clock is caught up.
        next += block;
        {
            std::unique_lock<AudioKitMixerMutex> lock(m_Mutex);
            if (m_Wake.wait_until(lock, next, [this] { return m_StopMixer; }))
                return;
        }
        MixBlock(mixed.data(), kBlockFrames);
    }
}

int AudioKitSystem::Set3DSettings(float dopplerScale, float /*distanceFactor*/, float rolloffScale)
{
    Lock lock(m_Mutex);
    // NaN passes a comparison with zero, so finiteness is tested separately. The distance factor
    // is ignored.
    if (!IsFinite(rolloffScale) || rolloffScale < 0.0f || !IsFinite(dopplerScale) || dopplerScale < 0.0f)
        return kAudioKitErrInvalidParam;
    m_RolloffScale = rolloffScale;
    m_DopplerScale = dopplerScale;
    // What live 3D channels worked out under the old settings now counts as stale, and Update
    // refreshes them.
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
    {
        Lock lock(m_Mutex);
        // A 2D channel's gains stay 1 from its start or its switch to 2D on: a
        // system whose live 3D channels are all fresh, as after a frame pass that
        // moved each, walks none.
        if (m_Fresh3DChannels != m_Live3DChannels)
        {
            for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
            {
                // Channels already refreshed in this generation, by a frame pass for instance, are
                // not computed twice.
                if (channel->IsLive3D() && channel->m_Refreshed3DGeneration != m_3DGeneration)
                    channel->Refresh3D();
            }
        }
        // Begins the next generation only after the walk, so what was refreshed for this update is
        // due again at the next one.
        Next3DGeneration();
        if (!m_Initialized)
            return kAudioKitErrUninitialized;
    }
    // The callback may open the device again, which needs the lock free.
    if (m_OutputLost && m_Callback != nullptr && !m_Mutex.HeldByThisThread())
    {
        const std::uint64_t now = Now();
        // Zero stands for no attempt yet, so the first one comes at once and later ones keep their
        // distance in time.
        if (m_LastDeviceRetry == 0 || now - m_LastDeviceRetry >= kDeviceRetryNanoseconds)
        {
            // A clock that reads 0 is stored as 1, or it would be taken for no attempt.
            m_LastDeviceRetry = std::max<std::uint64_t>(now, 1);
            m_Callback(this, kAudioKitCallbackDeviceListChanged, nullptr, nullptr);
        }
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetMemoryUsed(std::size_t* bytes)
{
    Lock lock(m_Mutex);
    // Sums capacities rather than sizes, since that is the memory the buffers occupy. Memory
    // inside the decoders is not counted.
    std::size_t total = (m_WaveData.capacity() + m_Window[0].capacity() + m_Window[1].capacity() +
                         m_Resampled[0].capacity() + m_Resampled[1].capacity()) *
                        sizeof(float);
    for (const AudioKitSound* sound : m_Sounds)
        total += sound->m_Samples.capacity() * sizeof(std::int16_t);
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
        total += channel->m_StreamSamples.capacity() * sizeof(std::int16_t) +
                 (channel->m_History[0].capacity() + channel->m_History[1].capacity()) * sizeof(float);
    for (const std::unique_ptr<AudioKitChannelGroup>& group : m_Groups)
        total += (group->m_Buffer.capacity() + group->m_Pending.capacity()) * sizeof(float);
    *bytes = total;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

int AudioKitSystem::GetCPUUsage(float* total)
{
    Lock lock(m_Mutex);
    *total = m_CPUUsage;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

// Passes the decoder's answer through: a positive count of frames, 0 at the end of the data, or a
// code such as kNotReady or kFailed. Calls made under the mixer lock are counted, as they hold up
// the mix.
long AudioKitSystem::Decode(AudioDecoder& decoder, std::int16_t* out, long frames)
{
    if (m_Mutex.HeldByThisThread())
        ++m_DecoderCallsUnderLock;
    const long got = decoder.Read(out, frames);
    if (got > 0)
        m_DecodedFrames += std::uint64_t(got);
    return got;
}

bool AudioKitSystem::Seek(AudioDecoder& decoder, std::uint64_t frame)
{
    if (m_Mutex.HeldByThisThread())
        ++m_DecoderCallsUnderLock;
    return decoder.Seek(frame);
}

// Decodes all of a sound into memory, or turns it into a stream when it would pass
// kMostDecodedBytes. The decoder is kept for a stream and dropped otherwise.
int AudioKitSystem::DecodeWhole(AudioKitSound& sound)
{
    AudioDecoder& decoder = *sound.m_Decoder;
    const std::size_t channels = std::size_t(sound.m_Channels);
    const std::uint64_t most = kMostDecodedBytes / (channels * sizeof(std::int16_t));
    const auto stream = [&]
    {
        sound.m_Samples = {};
        sound.m_Stream = true;
        return kAudioKitOK;
    };
    // Nothing has been read yet, so the decoder still stands at the start and needs no seek.
    if (decoder.frames > most)
        return stream();
    std::vector<std::int16_t>& samples = sound.m_Samples;
    samples.reserve(std::size_t(decoder.frames) * channels);
    long got = 0;
    do
    {
        const std::size_t at = samples.size();
        // A length the decoder did not know, or told short: past the bound
        // the sound streams from its start.
        if (at / channels >= most)
            return Seek(decoder, 0) ? stream() : kAudioKitErrFileBad;
        // Grown by a full block to read into, then cut back to the frames that came.
        samples.resize(at + std::size_t(kDecodeBlockFrames) * channels);
        got = Decode(decoder, samples.data() + at, kDecodeBlockFrames);
        samples.resize(at + std::size_t(std::max(got, 0L)) * channels);
    } while (got > 0);
    // Data cut short or damaged plays what came before the damage.
    if (samples.empty() && got == AudioDecoder::kFailed)
        return kAudioKitErrFileBad;
    // Shrinking copies the samples, so it is done only for more than a quarter of slack: 1,000,000
    // samples keep a capacity of 1,200,000 but not one of 1,300,000.
    if (samples.capacity() > samples.size() + samples.size() / 4)
        samples.shrink_to_fit();
    // The count really decoded replaces the declared one, so the length is right for data that was
    // cut short.
    sound.m_Frames = samples.size() / channels;
    sound.m_Decoder.reset();
    return kAudioKitOK;
}

int AudioKitSystem::CreateSound(const void* name, unsigned mode, const AudioKitSoundInfo& info,
                                AudioKitSound** sound)
{
    *sound = nullptr;
    {
        Lock lock(m_Mutex);
        if (!m_Initialized)
            return kAudioKitErrUninitialized;
    }
    // Opened and decoded without the mixer lock, which only publishes it:
    // a long sound would keep every playing one waiting.
    auto* made = new AudioKitSound(*this, mode, info.userData);
    // The sound is not in m_Sounds yet, so deleting it is enough, and the caller's pointer stays
    // null.
    const auto refuse = [made](int result)
    {
        delete made;
        return result;
    };
    if (const int result = OpenAudioDecoder(name, mode, info, made, &made->m_Decoder); result != kAudioKitOK)
        return refuse(result);
    const AudioDecoder& decoder = *made->m_Decoder;
    made->m_Channels = decoder.channels;
    made->m_Frequency = decoder.frequency;
    made->m_Bits = decoder.bitsPerSample;
    made->m_Frames = decoder.frames;
    if (!made->m_Stream)
    {
        if (const int result = DecodeWhole(*made); result != kAudioKitOK)
            return refuse(result);
    }
    // The lock was free while decoding, and the system may have been closed in that time, so this
    // is asked again.
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return refuse(kAudioKitErrUninitialized);
    // At least one byte a sample, also for a format that declares fewer than 8 bits, which avoids
    // a division by zero. 16-bit stereo has 4 bytes a frame, so a buffer of 65536 bytes reads
    // 16384 frames ahead.
    const unsigned frameBytes = unsigned(made->m_Channels) * unsigned(std::max(made->m_Bits / 8, 1));
    // A PCM reader's owner counts what was read as played (a movie stops
    // its sound once it has handed all of it over): such a stream reads
    // ahead only its decode buffer.
    const bool reader = (mode & kAudioKitModeOpenUser) != 0 && info.decodeBufferSize != 0;
    made->m_ReadAheadFrames = (reader ? info.decodeBufferSize : m_StreamBufferBytes) / frameBytes;
    m_Sounds.insert(made);
    *sound = made;
    return kAudioKitOK;
}

// `*channel` is read as well as written: it holds the caller's last channel, or null. A new
// channel is made only when none has ended, and one still playing is not taken away.
int AudioKitSystem::PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel** channel)
{
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    // Looked up by address without reading the sound, so a handle that is not listed is refused
    // rather than followed.
    if (sound == nullptr || m_Sounds.count(sound) == 0)
        return kAudioKitErrInvalidHandle;
    if (sound->m_Channels > kMaxSoundChannels)
        return kAudioKitErrFormat;
    AudioKitChannel* chosen = nullptr;
    // The caller's own channel is preferred if it has ended. Comparing addresses only keeps an
    // outdated pointer harmless.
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
        // Ended channels stay in the list for reuse, and each is allocated on its own, so channel
        // pointers hold until Close although the vector grows.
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
        if (channel->m_Sound != sound)
            continue;
        // The tail is rendered while the channel still has its sound, whose data Release frees
        // right after.
        channel->RenderTail();
        channel->End();
    }
}

// Under the mixer lock, copies into the job what decoding needs to know of the channel, so that
// DecodeStreamJob can work without the lock. Returns false when there is nothing to do.
bool AudioKitSystem::PlanStreamJob(AudioKitChannel& channel, bool readAhead, StreamJob& job) const
{
    AudioKitSound& sound = *channel.m_Sound;
    const std::size_t channels = std::size_t(sound.m_Channels);
    // One past the last buffered frame, counted from the start of the play: 2000 stereo samples
    // from frame 1000 on end at 2000.
    const std::uint64_t end = channel.m_StreamFirst + channel.m_StreamSamples.size() / channels;
    job.channel = &channel;
    job.sound = &sound;
    job.generation = channel.m_StreamGeneration;
    job.seeks = channel.m_StreamSeek != AudioKitChannel::kNoStreamSeek;
    job.seek = channel.m_StreamSeek;
    job.skip = channel.m_StreamSkip;
    job.loops = channel.m_Loop;
    // The data had ended, and the channel loops since.
    job.resumes = channel.m_StreamEnd != AudioKitChannel::kNoStreamEnd && channel.m_Loop &&
                  !sound.m_DecoderFailed && end == channel.m_StreamEnd;
    if (sound.m_DecoderFailed || (channel.m_StreamEnd != AudioKitChannel::kNoStreamEnd && !job.resumes))
        return false;
    // What the next blocks take, at least, and the read-ahead beyond it.
    bool backwards = false;
    // The step is fixed point with 32 fraction bits, source frames for each output frame. At
    // double speed it is 2 << 32, and 1024 output frames need 2048 source frames.
    const std::uint64_t step = channel.Step(backwards);
    const std::uint64_t at = std::uint64_t(std::max<std::int64_t>(channel.m_Cursor.frame, 0));
    // What the next kFirstRoundBlocks blocks consume, and beyond it the frames the resampler reads
    // ahead of its position.
    const std::uint64_t needed = at + ((std::uint64_t(kBlockFrames) * kFirstRoundBlocks * step) >> 32) +
                                 AudioKitResampler::kMostTaps + 2;
    const std::uint64_t target = readAhead ? std::max(needed, at + sound.m_ReadAheadFrames) : needed;
    // A round of the read-ahead takes one decode block of it.
    job.wanted =
        target > end ? std::min<std::uint64_t>(target - end, readAhead ? kDecodeBlockFrames : UINT64_MAX) : 0;
    return job.wanted > 0 || job.seeks || job.skip > 0;
}

// Runs without taking the mixer lock and leaves the channel alone, since it may end or start
// another play meanwhile. The frames gather in the job until ApplyStreamJob hands them over.
void AudioKitSystem::DecodeStreamJob(StreamJob& job)
{
    AudioKitSound& sound = *job.sound;
    AudioDecoder& decoder = *sound.m_Decoder;
    const std::size_t channels = std::size_t(sound.m_Channels);
    job.samples.clear();
    job.wraps.clear();
    job.ended = false;
    job.failed = false;
    job.empty = false;
    const auto startOver = [&]
    {
        sound.m_PassFrames = 0;
        sound.m_PassStart = 0;
        return Seek(decoder, 0);
    };
    if (job.seeks)
    {
        // The pass now starts at the seek target; the test for an empty sound below depends on
        // knowing that.
        sound.m_PassFrames = 0;
        sound.m_PassStart = job.seek;
        // A decoder that cannot seek there starts over and drops frames up to it.
        if (!Seek(decoder, job.seek))
        {
            job.failed = !startOver();
            job.skip = job.seek;
        }
    }
    else if (job.resumes)
    {
        job.failed = !startOver();
        // The frames of the new pass begin with the first one of this job.
        job.wraps.push_back(0);
    }
    std::uint64_t decoded = 0;
    // Bounded in blocks, so a long skip does not hold up the other streams; what is left of it
    // stays in job.skip for a later round. With 500 wanted and 300 to skip, 800 frames are read,
    // 300 dropped, and `decoded` reaches 500.
    for (unsigned blocks = 0; !job.failed && decoded < job.wanted + job.skip && blocks < kMostPumpBlocks;
         ++blocks)
    {
        // No more than is wanted: a stream's first blocks wait for no more.
        const auto frames =
            long(std::min<std::uint64_t>(kDecodeBlockFrames, job.wanted + job.skip - decoded));
        const std::size_t at = job.samples.size();
        job.samples.resize(at + std::size_t(frames) * channels);
        const long got = Decode(decoder, job.samples.data() + at, frames);
        job.samples.resize(at + std::size_t(std::max(got, 0L)) * channels);
        // Not an end: the job keeps what it has, and a later plan asks for the rest.
        if (got == AudioDecoder::kNotReady)
            break;
        if (got == AudioDecoder::kFailed)
        {
            job.failed = true;
            break;
        }
        if (got == 0)
        {
            // A whole pass that gave nothing would start over for ever.
            job.empty = job.loops && sound.m_PassFrames == 0 && sound.m_PassStart == 0;
            if (!job.loops || job.empty)
            {
                job.ended = true;
                break;
            }
            job.failed = !startOver();
            // Noted relative to this job's frames, as ApplyStreamJob knows where they will lie in
            // the play.
            job.wraps.push_back(job.samples.size() / channels);
            continue;
        }
        sound.m_PassFrames += std::uint64_t(got);
        const std::uint64_t dropped = std::min<std::uint64_t>(job.skip, std::uint64_t(got));
        // Only the front of the block just read goes; frames from earlier blocks are wanted ones.
        job.samples.erase(job.samples.begin() + std::ptrdiff_t(at),
                          job.samples.begin() + std::ptrdiff_t(at + dropped * channels));
        job.skip -= dropped;
        decoded += std::uint64_t(got) - dropped;
    }
}

// Called under the mixer lock. Returns true only when this job is the first to find the decoder
// failed, so each sound is reported once.
bool AudioKitSystem::ApplyStreamJob(StreamJob& job)
{
    AudioKitSound& sound = *job.sound;
    // Cleared before the early return below, because Release waits for it whatever became of the
    // play.
    sound.m_Pumping = false;
    const bool failedNow = job.failed && !sound.m_DecoderFailed;
    // An empty looping sound is marked as well, which stops further planning, but it is not
    // reported as a failure.
    sound.m_DecoderFailed = sound.m_DecoderFailed || job.failed || job.empty;
    AudioKitChannel& channel = *job.channel;
    // Frames of a play that has since ended, moved or started over are dropped.
    if (channel.m_Sound != &sound || channel.m_StreamGeneration != job.generation)
        return failedNow;
    const std::size_t channels = std::size_t(sound.m_Channels);
    // Worked out afresh, since the channel's buffer may have changed since the job was planned.
    const std::uint64_t end = channel.m_StreamFirst + channel.m_StreamSamples.size() / channels;
    channel.m_StreamSeek = AudioKitChannel::kNoStreamSeek;
    channel.m_StreamSkip = job.skip;
    if (job.resumes)
        channel.m_StreamEnd = AudioKitChannel::kNoStreamEnd;
    // From job to play positions: with `end` at 5000 a wrap at 200 becomes 5200.
    for (const std::uint64_t wrap : job.wraps)
        channel.m_StreamWraps.push_back(end + wrap);
    channel.m_StreamSamples.insert(channel.m_StreamSamples.end(), job.samples.begin(), job.samples.end());
    // After a failure the frames decoded before it are still played, and the stream ends behind
    // them.
    if (job.ended || job.failed)
        channel.m_StreamEnd = end + job.samples.size() / channels;
    return failedNow;
}

void AudioKitSystem::PumpStreams()
{
    // One pump at a time, whether from the stream thread or a loopback caller: they share
    // m_StreamJobs and the decoders.
    std::lock_guard<std::mutex> pumping(m_PumpMutex);
    int failures = 0;
    // Rounds over every stream: the first gives each what its next blocks
    // need, each later one a decode block more of its read-ahead, so that no
    // stream waits while others fill all of theirs. They end when a round of
    // the read-ahead decodes nothing.
    for (int round = 0;; ++round)
    {
        const bool readAhead = round > 0;
        std::size_t jobs = 0;
        {
            Lock lock(m_Mutex);
            if (!m_Initialized)
                break;
            for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
            {
                if (channel->Ended() || !channel->m_Sound->m_Stream)
                    continue;
                // The slots stay between pumps, so their sample buffers keep their memory.
                if (m_StreamJobs.size() <= jobs)
                    m_StreamJobs.emplace_back();
                // The slot is not counted, so the next channel writes over it.
                if (!PlanStreamJob(*channel, readAhead, m_StreamJobs[jobs]))
                    continue;
                channel->m_Sound->m_Pumping = true;
                ++jobs;
            }
        }
        std::size_t decoded = 0;
        for (std::size_t i = 0; i < jobs; ++i)
        {
            DecodeStreamJob(m_StreamJobs[i]);
            decoded += m_StreamJobs[i].samples.size();
            {
                // Taken anew for each job, so that the mixer waits for one copy at most and a
                // stream has its frames before the others are decoded.
                Lock lock(m_Mutex);
                failures += int(ApplyStreamJob(m_StreamJobs[i]));
            }
            m_PumpDone.notify_all();
        }
        // An empty first round does not end the pump: the next blocks may be covered while the
        // read-ahead is not.
        if (readAhead && decoded == 0)
            break;
    }
    for (; failures > 0; --failures)
        ErrorString("A streamed sound could not be decoded on; it ends where its data did.");
}

// ---- Sound

AudioKitSound::AudioKitSound(AudioKitSystem& system, unsigned mode, void* userData)
    : m_System(system), m_UserData(userData), m_3D((mode & kAudioKitMode3D) != 0),
      m_Stream((mode & (kAudioKitModeStream | kAudioKitModeOpenUser)) != 0 ||
               !(mode & kAudioKitModeOpenMemory))
{
}

AudioKitSound::~AudioKitSound() = default;

// 66150 frames at 44100 Hz give 1500. The product is taken in 64 bits and the result clamped to
// 32; an unknown frequency gives 0.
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
    AudioKitSystem& system = m_System;
    {
        Lock lock(system.m_Mutex);
        // The callbacks a pump decodes through may read what the owner frees next.
        system.m_Mutex.Wait(system.m_PumpDone, [this] { return !m_Pumping; });
        // Channels end while the sound still exists, and the sound leaves the list before the lock
        // does, so PlaySound cannot start it again.
        system.EndChannelsOf(this);
        system.m_Sounds.erase(this);
    }
    // Deletes the sound itself, after the lock is let go; the caller's pointer is dead from here
    // on.
    delete this;
    return kAudioKitOK;
}
