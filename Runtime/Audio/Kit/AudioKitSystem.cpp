/*
 * Runs the system object that owns the channels, groups and open sounds, from opening the output
 * to tearing it down. Init sets up the master group and the scratch buffers the channels render
 * through, then starts the threads; Close joins them before it clears anything they might use. The
 * setters store values under m_Mutex, and those that alter 3D state also move a generation number
 * on. Update compares that number with each live 3D channel's own to find stale gains, and asks
 * the owner to reopen a lost output.
 */
#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitInternal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Takes an int rather than the enum, so a code from elsewhere falls to the default text. The
// strings are literals: callers may keep the pointer and must not free it.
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

AudioKitSystem::AudioKitSystem()
    : m_ClockSource(
          []
          {
              return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
          })
{
}

AudioKitSystem::~AudioKitSystem()
{
    // Close comes first: it joins the threads and ends the channels, so no channel still plays a
    // sound when the loop below releases it.
    Close();
    // Sounds the owner never released.
    while (!m_Sounds.empty())
        (*m_Sounds.begin())->Release();
}

// A system with a device gets the output loop, and one without sound or with its output lost gets
// the silent loop. In any other case no mixer starts, and then no streamer either, since that
// depends on the mixer being joinable.
void AudioKitSystem::StartMixerThread()
{
    // StopThread leaves this flag set, so it has to be cleared before a new thread can read it.
    m_StopMixer = false;
    if (m_Device != nullptr)
        m_Mixer = std::thread(&AudioKitSystem::OutputLoop, this);
    else if (m_NoSound || m_OutputLost)
        m_Mixer = std::thread(&AudioKitSystem::NoSoundLoop, this);
    if (m_Mixer.joinable())
        m_Streamer = std::thread(&AudioKitSystem::StreamLoop, this);
}

int AudioKitSystem::Init(int maxChannels)
{
    Lock lock(m_Mutex);
    // A second Init without a Close between is refused here, before it could add another master
    // group.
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
    // Close saved this volume, so it outlasts a Close and a new Init. Setting the applied volume
    // to the same value leaves no difference between the two at the start.
    master->m_Volume = m_MasterVolume;
    master->m_AppliedVolume = m_MasterVolume;
    m_Master = master.get();
    m_Groups.push_back(std::move(master));
    m_Clock = 0;
    m_WaveData.assign(std::size_t(kWaveDataFrames) * 2, 0.0f);
    m_WaveDataEnd = 0;
    for (int side = 0; side < 2; ++side)
    {
        // Sized for the worst case of one block: kMostStep source frames for each output frame,
        // plus room for the resampler's taps. AudioKitChannel::Step caps the step at kMostStep;
        // raising one without the other would overrun the window.
        m_Window[side].assign(std::size_t(kBlockFrames) * kMostStep + kWindowPadding, 0.0f);
        m_Resampled[side].assign(kBlockFrames, 0.0f);
    }
    m_MaxChannels = maxChannels;
    m_Initialized = true;
    StartMixerThread();
    return kAudioKitOK;
}

void AudioKitSystem::StopThread()
{
    {
        // Setting the flag under the lock keeps a thread from testing it, missing the notification
        // and then sleeping on. The lock is given up before the joins, because a loop that needs
        // it to get out would never end.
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

// Closing a system that is not initialized answers OK. Sounds are left in m_Sounds, as their
// owners may still hold them.
int AudioKitSystem::Close()
{
    StopThread();
    // No pump may hold a channel or a sound of the ones that go.
    std::lock_guard<std::mutex> pump(m_PumpMutex);
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitOK;
    // Channels go before the groups they point into. Ending a channel also writes to its sound,
    // which must still exist.
    m_Channels.clear();
    m_DSPs.clear();
    m_Reverbs.clear();
    // Read before m_Groups is cleared, which destroys the group m_Master points to.
    m_MasterVolume = m_Master->m_Volume;
    m_Groups.clear();
    m_Master = nullptr;
    CloseDevice();
    m_OutputLost = false;
    m_Initialized = false;
    return kAudioKitOK;
}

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

int AudioKitSystem::Set3DSettings(float dopplerScale, float /*distanceFactor*/, float rolloffScale)
{
    Lock lock(m_Mutex);
    // The finite test is needed beside the sign test: a NaN compares false with 0 and would
    // otherwise pass into every gain.
    if (!IsFinite(rolloffScale) || rolloffScale < 0.0f || !IsFinite(dopplerScale) || dopplerScale < 0.0f)
        return kAudioKitErrInvalidParam;
    m_RolloffScale = rolloffScale;
    m_DopplerScale = dopplerScale;
    // Makes the gains computed with the old scales stale, so the next Update works them out again.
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
                if (channel->IsLive3D() && channel->m_Refreshed3DGeneration != m_3DGeneration)
                    channel->Refresh3D();
            }
        }
        // Moved on after the refresh: a channel that nothing refreshes before the next Update is
        // stale by then and gets recomputed there. Listener marks taken earlier stop holding too.
        Next3DGeneration();
        if (!m_Initialized)
            return kAudioKitErrUninitialized;
    }
    // The callback may open the device again, which needs the lock free.
    if (m_OutputLost && m_Callback != nullptr && !m_Mutex.HeldByThisThread())
    {
        // While the output stays lost, the callback runs at most once per kDeviceRetryNanoseconds;
        // a stored time of 0 lets the first call through at once.
        const std::uint64_t now = Now();
        if (m_LastDeviceRetry == 0 || now - m_LastDeviceRetry >= kDeviceRetryNanoseconds)
        {
            // A clock reading of 0 is stored as 1, because 0 stands for no retry so far.
            m_LastDeviceRetry = std::max<std::uint64_t>(now, 1);
            m_Callback(this, kAudioKitCallbackDeviceListChanged, nullptr, nullptr);
        }
    }
    return kAudioKitOK;
}

int AudioKitSystem::GetMemoryUsed(std::size_t* bytes)
{
    Lock lock(m_Mutex);
    // Counts sample buffers by capacity, so reserved but unused room is included, while the
    // objects themselves are not. The total is written even when the result is an error.
    std::size_t total = (m_WaveData.capacity() + m_Window[0].capacity() + m_Window[1].capacity() +
                         m_Resampled[0].capacity() + m_Resampled[1].capacity()) *
                        sizeof(float);
    for (const AudioKitSound* sound : m_Sounds)
        total += sound->m_Samples.capacity() * sizeof(std::int16_t);
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
        total += channel->m_Stream.samples.capacity() * sizeof(std::int16_t) +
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
