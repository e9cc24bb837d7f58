/*
 * Plays decoded samples through OpenAL sources. CreateSound either keeps the decoder for a stream
 * or decodes the whole sound into m_Samples, PlaySound binds a sound to a channel, and StreamLoop
 * refills the queues of streaming channels on its own thread. The system's recursive mutex guards
 * the channels and the set of sounds between that thread and the callers. A channel has ended
 * exactly when its m_Sound is null, and an ended channel is reused. Init must come before
 * CreateSound and PlaySound; Close destroys the channels but leaves the sounds, which can play
 * again after another Init.
 */
#include "Runtime/Audio/AudioKit.h"

#include "Runtime/Audio/AudioKitDecoders.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Three blocks of 8192 frames queue up to 24576 frames, about 0.56 s at 44100 Hz, so a late pass
// of the streaming thread does not interrupt the sound.
constexpr int kStreamBufferCount = 3;
constexpr long kStreamBlockFrames = 8192;
// Far shorter than the 0.19 s one block lasts at 44100 Hz, so several passes fall within each
// block.
constexpr auto kStreamInterval = std::chrono::milliseconds(20);

// Saturates instead of wrapping: 5000000000 frames become 4294967295, not 705032704.
unsigned ClampToUInt32(std::uint64_t value)
{
    return unsigned(std::min<std::uint64_t>(value, std::numeric_limits<unsigned>::max()));
}

// Mono and stereo are core formats; the wider layouts are extensions looked up by name, which
// gives 0 where the implementation lacks them. PlaySound takes 0, also the answer for 3 or 5
// channels, as unplayable.
ALenum BufferFormat(int channels)
{
    switch (channels)
    {
    case 1:
        return AL_FORMAT_MONO16;
    case 2:
        return AL_FORMAT_STEREO16;
    case 4:
        return alGetEnumValue("AL_FORMAT_QUAD16");
    case 6:
        return alGetEnumValue("AL_FORMAT_51CHN16");
    case 7:
        return alGetEnumValue("AL_FORMAT_61CHN16");
    case 8:
        return alGetEnumValue("AL_FORMAT_71CHN16");
    default:
        return 0;
    }
}
} // namespace

// The texts are literals, so a caller may keep the pointer.
const char* AudioKitErrorString(int result)
{
    switch (result)
    {
    case kAudioKitOK:
        return "No errors.";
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

AudioKitSystem::~AudioKitSystem()
{
    // Joins the streaming thread and drops the OpenAL buffers first. Each Release below then
    // erases its sound from m_Sounds, which is what ends the loop.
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
    // The list is a run of zero-terminated names closed by an empty one: "A\0B\0\0" counts 2.
    // Without the extension the pointer stays null and the count 0.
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
    // Init reads the flag once, so the choice is refused while the system is initialized.
    if (m_Initialized)
        return kAudioKitErrInvalidParam;
    m_NoSound = true;
    return kAudioKitOK;
}

int AudioKitSystem::GetDriverSpeakerMode(int* mode)
{
    *mode = 2;
    return kAudioKitOK;
}

int AudioKitSystem::SetSpeakerMode(int mode)
{
    // Takes 0 to 7, both included, and stores nothing.
    if (mode < 0 || mode > 7)
        return kAudioKitErrInvalidParam;
    return kAudioKitOK;
}

// A missing device is no error: the system then runs without a context or a streaming thread and
// still answers OK. A device whose context fails is an error and leaves m_Initialized false.
int AudioKitSystem::Init(int maxChannels)
{
    Lock lock(m_Mutex);
    if (m_Initialized || maxChannels <= 0)
        return kAudioKitErrInvalidParam;
    ALCdevice* device = m_NoSound ? nullptr : alcOpenDevice(nullptr);
    // A listed device that cannot be opened leaves the machine without output.
    m_NoSound = device == nullptr;
    if (device != nullptr)
    {
        ALCcontext* context = alcCreateContext(device, nullptr);
        if (context == nullptr || !alcMakeContextCurrent(context))
        {
            // The context goes before its device, as OpenAL will not close a device that still has
            // one.
            if (context != nullptr)
                alcDestroyContext(context);
            alcCloseDevice(device);
            return kAudioKitErrOutputInit;
        }
        m_Device = device;
        m_Context = context;
        // An earlier Close left this true; it must be false before the new thread first tests it.
        m_StopStreamer = false;
        // The thread's first act is to take m_Mutex, so it waits until Init has finished.
        m_Streamer = std::thread(&AudioKitSystem::StreamLoop, this);
    }
    m_MaxChannels = maxChannels;
    m_Initialized = true;
    return kAudioKitOK;
}

int AudioKitSystem::Close()
{
    {
        Lock lock(m_Mutex);
        if (!m_Initialized)
            return kAudioKitOK;
        // Set under the lock, which must then be free for the join: StreamLoop needs the mutex
        // back from its wait before it can see the flag.
        m_StopStreamer = true;
    }
    m_Wake.notify_all();
    if (m_Streamer.joinable())
        m_Streamer.join();
    Lock lock(m_Mutex);
    // Channels go before the buffers, since OpenAL refuses to delete a buffer still attached to a
    // source. The context goes last because both steps make OpenAL calls. Channel pointers held by
    // callers are dead from here on.
    m_Channels.clear();
    for (AudioKitSound* sound : m_Sounds)
        sound->DropBuffer();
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
    // A stream keeps its decoder for Feed; any other sound is decoded to the end here and the
    // decoder is dropped on return.
    if (made->m_Stream)
        made->m_Decoder = std::move(decoder);
    else
    {
        std::vector<std::int16_t> block(std::size_t(kStreamBlockFrames) * std::size_t(made->m_Channels));
        // Read counts frames, not samples: 100 stereo frames append 200 values. Zero or a negative
        // answer ends the loop.
        for (long got; (got = decoder->Read(block.data(), kStreamBlockFrames)) > 0;)
            made->m_Samples.insert(made->m_Samples.end(), block.begin(),
                                   block.begin() + got * made->m_Channels);
        // The length comes from what was really decoded and replaces the decoder's figure.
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
    // The pointer is only looked up in the set, not followed, so a sound already released is
    // refused.
    if (sound == nullptr || m_Sounds.count(sound) == 0)
        return kAudioKitErrInvalidHandle;
    // Checked only with a context: the no-sound output makes no buffers and needs no format.
    if (m_Context != nullptr && BufferFormat(sound->m_Channels) == 0)
        return kAudioKitErrFormat;
    AudioKitChannel* chosen = nullptr;
    for (const std::unique_ptr<AudioKitChannel>& owned : m_Channels)
    {
        // The caller's channel is compared with the owned ones and not dereferenced, so a stale or
        // null pointer merely fails to match.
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
        // Ended channels were tried first, so the limit counts channels still in use. The list
        // shrinks only in Close, which keeps channel addresses stable until then.
        if (int(m_Channels.size()) >= m_MaxChannels)
            return kAudioKitErrNoFreeChannel;
        m_Channels.push_back(std::unique_ptr<AudioKitChannel>(new AudioKitChannel(*this)));
        chosen = m_Channels.back().get();
    }
    chosen->Start(*sound, paused);
    *channel = chosen;
    return kAudioKitOK;
}

// The caller holds m_Mutex, as Release does.
void AudioKitSystem::EndChannelsOf(AudioKitSound* sound)
{
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
    {
        if (channel->m_Sound == sound)
            channel->End();
    }
}

void AudioKitSystem::StreamLoop()
{
    // The wait gives up one level of the recursive mutex, so the loop must hold exactly one for
    // callers to get in during it.
    std::unique_lock<std::recursive_mutex> lock(m_Mutex);
    while (!m_StopStreamer)
    {
        m_Wake.wait_for(lock, kStreamInterval);
        for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
        {
            // Feed follows m_Sound without a test, so ended channels have to be skipped here.
            if (!channel->Ended())
                channel->Feed();
        }
    }
}

// ---- Sound

AudioKitSound::AudioKitSound(AudioKitSystem& system, unsigned mode, void* userData)
    : m_System(system), m_UserData(userData), m_3D((mode & kAudioKitMode3D) != 0),
      m_Stream((mode & (kAudioKitModeStream | kAudioKitModeOpenUser)) != 0 ||
               !(mode & kAudioKitModeOpenMemory))
{
}

// Defined here because the unique_ptr needs the full AudioDecoder, which the header only declares.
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
    // The sources must let go of the buffer before DropBuffer deletes it. The lock stays valid
    // past `delete this` because its mutex belongs to the system.
    m_System.EndChannelsOf(this);
    DropBuffer();
    m_System.m_Sounds.erase(this);
    delete this;
    return kAudioKitOK;
}

unsigned AudioKitSound::SampleBuffer()
{
    if (m_Buffer == 0)
    {
        alGenBuffers(1, &m_Buffer);
        // OpenAL copies the samples, yet m_Samples is kept: after a Close and a new Init the
        // buffer is made again from it.
        alBufferData(m_Buffer, BufferFormat(m_Channels), m_Samples.data(),
                     ALsizei(m_Samples.size() * sizeof(std::int16_t)), m_Frequency);
    }
    return m_Buffer;
}

void AudioKitSound::DropBuffer()
{
    if (m_Buffer != 0)
        alDeleteBuffers(1, &m_Buffer);
    m_Buffer = 0;
}

// ---- Channel

AudioKitChannel::~AudioKitChannel()
{
    // Stops the source and detaches its buffers, without which the deletions below would fail.
    End();
    if (m_Source != 0)
        alDeleteSources(1, &m_Source);
    if (!m_AllBuffers.empty())
        alDeleteBuffers(ALsizei(m_AllBuffers.size()), m_AllBuffers.data());
}

// Called by PlaySound with the mutex held and on an ended channel, so nothing else is bound to it.
void AudioKitChannel::Start(AudioKitSound& sound, bool paused)
{
    if (sound.m_Stream)
    {
        // A stream plays on one channel: a second play takes it over.
        if (sound.m_StreamChannel != nullptr)
            sound.m_StreamChannel->End();
        // The first play finds the decoder at its start; only later ones need the rewind.
        if (sound.m_StreamUsed)
            sound.m_Decoder->Rewind();
        sound.m_StreamUsed = true;
        sound.m_StreamChannel = this;
    }
    m_Sound = &sound;
    m_Paused = paused;
    m_3D = sound.m_3D;
    m_DecoderEnded = false;
    // Without a context m_Source stays 0, which the other methods take as the sign to make no
    // OpenAL calls.
    if (m_System.m_Context == nullptr)
        return;
    if (m_Source == 0)
        alGenSources(1, &m_Source);
    // A source cannot mix a static buffer with queued ones, so a reused source is emptied before
    // it takes the new sound.
    alSourcei(m_Source, AL_BUFFER, 0);
    if (sound.m_Stream)
    {
        if (m_AllBuffers.empty())
        {
            m_AllBuffers.resize(kStreamBufferCount);
            alGenBuffers(kStreamBufferCount, m_AllBuffers.data());
        }
        // The queue was just emptied, so all the buffers this channel owns are free again.
        m_FreeBuffers = m_AllBuffers;
        // Queues the first blocks now, so that playing need not wait for the streaming thread.
        Feed();
    }
    else
        alSourcei(m_Source, AL_BUFFER, ALint(sound.SampleBuffer()));
    ApplyMode();
    if (!paused)
        alSourcePlay(m_Source);
}

void AudioKitChannel::End()
{
    if (m_Sound == nullptr)
        return;
    // Frees the stream for its next channel, unless another has already taken it.
    if (m_Sound->m_StreamChannel == this)
        m_Sound->m_StreamChannel = nullptr;
    m_Sound = nullptr;
    if (m_Source != 0)
    {
        alSourceStop(m_Source);
        alSourcei(m_Source, AL_BUFFER, 0);
    }
}

void AudioKitChannel::Feed()
{
    if (m_Source == 0 || !m_Sound->m_Stream)
        return;
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    // Only buffers already played may leave the queue; they come back for refilling.
    for (; processed > 0; --processed)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_Source, 1, &buffer);
        m_FreeBuffers.push_back(buffer);
    }
    const int channels = m_Sound->m_Channels;
    std::vector<std::int16_t> block(std::size_t(kStreamBlockFrames) * std::size_t(channels));
    while (!m_DecoderEnded && !m_FreeBuffers.empty())
    {
        const long got = m_Sound->m_Decoder->Read(block.data(), kStreamBlockFrames);
        // A negative answer leaves m_DecoderEnded false and the buffer free, so the next pass asks
        // again.
        if (got < 0)
            break;
        if (got == 0)
        {
            m_DecoderEnded = true;
            break;
        }
        const ALuint buffer = m_FreeBuffers.back();
        m_FreeBuffers.pop_back();
        // A full stereo block is 8192 * 2 * 2 = 32768 bytes. OpenAL copies it, so `block` can be
        // reused at once.
        alBufferData(buffer, BufferFormat(channels), block.data(), ALsizei(got * channels * 2),
                     m_Sound->m_Frequency);
        alSourceQueueBuffers(m_Source, 1, &buffer);
    }
    ALint state = 0;
    ALint queued = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
    // A paused source is left alone, and one in the initial state is started by Start or
    // SetPaused.
    if (m_Paused || state == AL_PLAYING || state == AL_INITIAL)
        return;
    // The source stopped because its queue ran dry. With new blocks queued it starts again; with
    // none left and the decoder at its end, the channel is over.
    if (queued > 0)
        alSourcePlay(m_Source);
    else if (m_DecoderEnded)
        End();
}

void AudioKitChannel::CheckEnded()
{
    // Streams are left out because a stopped one may only have run dry, which Feed decides. A
    // channel without a source has no state to ask for and lasts until something ends it.
    if (m_Sound == nullptr || m_Source == 0 || m_Paused || m_Sound->m_Stream)
        return;
    ALint state = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED)
        End();
}

void AudioKitChannel::ApplyMode()
{
    if (m_Source == 0)
        return;
    // A 2D channel sits on the listener.
    alSourcei(m_Source, AL_SOURCE_RELATIVE, m_3D ? AL_FALSE : AL_TRUE);
    if (!m_3D)
        alSource3f(m_Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
}

int AudioKitChannel::Stop()
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    End();
    return kAudioKitOK;
}

int AudioKitChannel::SetPaused(bool paused)
{
    Lock lock(m_System.m_Mutex);
    CheckEnded();
    if (Ended())
        return kAudioKitErrInvalidHandle;
    // Stored as well as sent to OpenAL, because Feed reads it to tell a pause from a stream that
    // ran dry.
    m_Paused = paused;
    if (m_Source != 0)
    {
        if (paused)
            alSourcePause(m_Source);
        else
            alSourcePlay(m_Source);
    }
    return kAudioKitOK;
}

int AudioKitChannel::GetPaused(bool* paused)
{
    Lock lock(m_System.m_Mutex);
    CheckEnded();
    *paused = false;
    if (Ended())
        return kAudioKitErrInvalidHandle;
    *paused = m_Paused;
    return kAudioKitOK;
}

int AudioKitChannel::IsPlaying(bool* playing)
{
    Lock lock(m_System.m_Mutex);
    CheckEnded();
    *playing = !Ended();
    // An ended channel gives both false and the invalid-handle code.
    return Ended() ? kAudioKitErrInvalidHandle : kAudioKitOK;
}

int AudioKitChannel::SetMode3D(bool threeD)
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    // Holds for the current play only: Start takes the sound's own setting again.
    m_3D = threeD;
    ApplyMode();
    return kAudioKitOK;
}
