/*
 * Turns a clip's source, which is stored bytes, a WWW download or a movie, into a sound and hands
 * out channels that play it. Loading fills the fields, converting older layouts on the way, and
 * CreateSound then builds the sound and reads the actual format back from it. Streamed clips keep
 * a list pairing sounds with channels, so that overlapping plays each get their own sound.
 * ReleaseSound empties that list and runs before every rebuild and on destruction.
 */
#include "Runtime/Audio/AudioClip.h"

#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/Audio/WaveHeader.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Graphics/MoviePlayback.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioClip, kConcreteClass)

AudioClip::AudioClip(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

AudioClip::~AudioClip()
{
    ReleaseSound();
    if (m_WWW != nullptr)
        m_WWW->Release();
    // The movie may have been given another clip since, so it is detached only if it still points
    // at this one.
    if (m_MoviePlayback != nullptr && m_MoviePlayback->GetClip() == this)
    {
        m_MoviePlayback->SetClip(nullptr);
        m_MoviePlayback->SetAudioChannel(nullptr);
    }
}

namespace
{
// What the old format numbers 0 to 5 stood for.
constexpr int kOldFormatCount = 6;
// Both tables are indexed by the old format number and must stay in step: number 2, for example,
// is raw data of 16-bit samples.
constexpr int kOldTypes[kOldFormatCount] = {kAudioKitTypeUnknown, kAudioKitTypeRaw, kAudioKitTypeRaw,
                                            kAudioKitTypeRaw,     kAudioKitTypeRaw, kAudioKitTypeOggVorbis};
constexpr int kOldFormats[kOldFormatCount] = {kAudioKitFormatNone,  kAudioKitFormatPCM8,
                                              kAudioKitFormatPCM16, kAudioKitFormatPCM8,
                                              kAudioKitFormatPCM16, kAudioKitFormatPCM16};
constexpr int kOldOggVorbis = 5;
} // namespace

// Checks for an Ogg page that begins a stream and holds a Vorbis identification header. The flag
// mask demands a first page that is neither continued nor last. Offset 28 is where the packet
// starts when the page has a single segment entry: 27 fixed bytes plus 1. The size test comes
// first so that short data fails before any byte is read.
bool StartsVorbisStream(const std::uint8_t* data, std::size_t size)
{
    return size >= kVorbisStreamStartBytes && std::memcmp(data, "OggS", 4) == 0 && data[4] == 0 &&
           (data[5] & 0x07) == 0x02 && data[28] == 1 && std::memcmp(data + 29, "vorbis", 6) == 0;
}

// Builds the header and samples in a separate image and only then replaces m_AudioData. From there
// on the clip is an ordinary wave file in memory. Any bit depth other than 8 is recorded as
// 16-bit.
void AudioClip::ConvertOldPCMToWAV(int frequency, std::uint32_t byteCount, int channels, int bitsPerSample,
                                   const std::uint8_t* data)
{
    std::vector<std::uint8_t> image = MakeWaveHeader(frequency, byteCount, channels, bitsPerSample);
    image.insert(image.end(), data, data + byteCount);
    m_AudioData.assign(image.begin(), image.end());
    m_Channels = channels;
    m_Format = bitsPerSample == 8 ? kAudioKitFormatPCM8 : kAudioKitFormatPCM16;
    m_Type = kAudioKitTypeWav;
    m_Frequency = frequency;
}

// Reads the whole old layout in its stored order before judging any of it, then brings the result
// to the current form: raw samples become a wave image, while Ogg Vorbis data is kept as it is.
void AudioClip::ReadOldVersion(SafeBinaryRead& transfer)
{
    SInt32 oldFormat = 0;
    transfer.Transfer(oldFormat, "m_Format");
    transfer.TransferWithTypeString(m_Frequency, transfer.IsVersionAtMost(1) ? "m_Freq" : "m_Frequency",
                                    "int");
    UInt32 size = 0;
    transfer.TransferWithTypeString(size, "m_Size", "unsigned int");
    SInt32 byteCount = 0;
    transfer.TransferTypelessDataHeader(byteCount, "audio data");
    // A negative stored count is taken as zero, since converting it to size_t would ask for an
    // enormous buffer.
    std::vector<std::uint8_t> data(std::size_t(std::max<SInt32>(byteCount, 0)));
    transfer.TransferTypelessData(SInt32(data.size()), data.data());
    bool decompressOnLoad = false;
    transfer.Transfer(decompressOnLoad, "m_DecompressOnLoad");
    // The old flag has the opposite sense: a clip not decompressed on load is streamed.
    m_Stream = !decompressOnLoad;
    std::string refusal;
    if (oldFormat < 0 || oldFormat >= kOldFormatCount)
        refusal = "The audio clip's stored format " + std::to_string(oldFormat) + " is unknown";
    else if (kOldTypes[oldFormat] == kAudioKitTypeRaw &&
             (m_Frequency < kAudioKitLowestSoundRate || m_Frequency > kAudioKitHighestSoundRate))
        refusal = "The audio clip's stored frequency " + std::to_string(m_Frequency) + " Hz lies outside " +
                  std::to_string(kAudioKitLowestSoundRate) + " to " +
                  std::to_string(kAudioKitHighestSoundRate) + " Hz";
    if (!refusal.empty())
    {
        ErrorStringWithInstanceID(refusal + "; it has no sound.", GetInstanceID());
        // Empty data with zero frequency and channels is the state CreateStoredSound accepts as
        // having no sound, so the refusal isn't followed by a second error.
        m_Type = kAudioKitTypeUnknown;
        m_Format = kAudioKitFormatNone;
        m_Frequency = 0;
        m_Channels = 0;
        m_AudioData.clear();
        return;
    }
    m_Type = kOldTypes[oldFormat];
    m_Format = kOldFormats[oldFormat];
    // The samples were read as plain bytes, so 16-bit ones still have the file's byte order: 12 34
    // becomes 34 12. Ogg Vorbis must be excluded by type because the format table lists it as
    // 16-bit too.
    if (transfer.ConvertEndianess() && m_Type != kAudioKitTypeOggVorbis && m_Format == kAudioKitFormatPCM16)
    {
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            std::swap(data[i], data[i + 1]);
    }
    // Numbers 1 and 2 are mono and the others stereo. For Ogg Vorbis that is only the fallback
    // when the stream's start isn't recognized.
    m_Channels = oldFormat == 1 || oldFormat == 2 ? 1 : 2;
    // The packet begins at byte 28 with 7 bytes of type and name and 4 of version, which puts the
    // channel count at 39.
    if (oldFormat == kOldOggVorbis && StartsVorbisStream(data.data(), data.size()))
        m_Channels = data[39];
    m_3D = m_Channels == 1;
    if (oldFormat == kOldOggVorbis)
    {
        m_AudioData.assign(data.begin(), data.end());
        return;
    }
    // Old 8-bit samples are signed; a wave's are unsigned.
    const int bits = m_Format == kAudioKitFormatPCM8 ? 8 : 16;
    if (bits == 8)
    {
        // Flipping the top bit shifts the range by 128: -128 (0x80) becomes 0x00, 0 becomes 0x80
        // and 127 (0x7F) becomes 0xFF.
        for (std::uint8_t& sample : data)
            sample ^= 0x80;
    }
    ConvertOldPCMToWAV(m_Frequency, std::uint32_t(data.size()), m_Channels, bits, data.data());
}

// Frequency and channel count are not part of the version 3 layout; CreateSound fills them in from
// the finished sound. Data of version 2 or lower goes entirely through ReadOldVersion, and the
// early return keeps the current fields from being read after it.
template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionAtMost(2))
            return ReadOldVersion(transfer);
    }
    transfer.Transfer(m_Format, "m_Format", kNotEditableMask);
    transfer.Transfer(m_Type, "m_Type", kNotEditableMask);
    transfer.Transfer(m_3D, "m_3D", kNotEditableMask);
    transfer.Transfer(m_UseHardware, "m_UseHardware", kNotEditableMask);
    transfer.Align();
    transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Transfer(m_Stream, "m_Stream", kNotEditableMask);
}

MIVRA_IMPLEMENT_SERIALIZE(AudioClip)

void AudioClip::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A clip read on the loading thread made its sound there.
    if (!(mode & kAfterLoadOnLoadingThread))
        CreateStoredSound();
}

void AudioClip::OnAfterLoadThreaded()
{
    CreateStoredSound();
}

// Reports a failed creation, except where having no sound is legitimate: an external stream may
// not have its source yet, and a clip with no data, frequency or channels has nothing to play.
void AudioClip::CreateStoredSound()
{
    if (CreateSound() || m_ExternalStream || (m_AudioData.empty() && m_Frequency == 0 && m_Channels == 0))
        return;
    ErrorStringWithInstanceID("The audio clip \"" + std::string(GetName()) +
                                  "\" makes no sound of its data: " + GetAudioManager().GetLastErrorString(),
                              GetInstanceID());
}

// An external stream prefers the WWW over the movie, and the clip's own bytes are used only when
// it is not external. Null means no sound can be made, or not yet.
AudioKitSound* AudioClip::CreateSoundFromSource()
{
    AudioManager& manager = GetAudioManager();
    if (m_ExternalStream && m_WWW != nullptr)
        return manager.CreateUserFileStream(m_WWW->GetUrl(), m_WWW, m_3D, m_Type, m_Format, m_Frequency,
                                            m_Channels);
    if (m_ExternalStream)
    {
        if (m_MoviePlayback == nullptr)
            return nullptr;
        // These are stored before the stream is requested, because CreateMovieStream is handed the
        // clip rather than the numbers. Until the movie reports both as positive, no stream is
        // made.
        m_Frequency = m_MoviePlayback->GetMovieAudioRate();
        m_Channels = m_MoviePlayback->GetMovieAudioChannelCount();
        return m_Frequency > 0 && m_Channels > 0 ? manager.CreateMovieStream(this, m_3D) : nullptr;
    }
    if (m_AudioData.empty() && m_Frequency == 0 && m_Channels == 0)
        return nullptr;
    return manager.CreateSound(m_AudioData.data(), unsigned(m_AudioData.size()), m_3D, m_Type, m_Format,
                               m_Frequency, m_Channels, m_Stream);
}

bool AudioClip::PlaysAsStream() const
{
    return m_Stream || (m_Sound != nullptr && m_Sound->IsStream());
}

// The old sound is released first, so after a failure the clip has none at all. The load state
// turns ready only on success.
bool AudioClip::CreateSound()
{
    ReleaseSound();
    m_Sound = CreateSoundFromSource();
    if (m_Sound == nullptr)
        return false;
    m_LoadState = kReady;
    // The first instance starts without a channel; CreateStreamChannel supplies one on the first
    // play.
    if (PlaysAsStream() && !m_UseHardware)
        m_StreamInstances.push_back({m_Sound, nullptr});
    // What the sound reports replaces the clip's own values, so channels and frequency may change
    // here.
    m_Sound->GetFormat(&m_Channels, &m_BitsPerSample);
    float frequency = 0.0f;
    m_Sound->GetDefaultFrequency(&frequency);
    m_Frequency = int(frequency);
    return true;
}

// Stored data is fetched from disk again only if the bytes are gone and the clip is persistent;
// otherwise the sound is rebuilt from what the clip already holds.
bool AudioClip::Reload()
{
    if (m_AudioData.empty() && IsPersistent())
        GetPersistentManager()->ReloadFromDisk(*this);
    return CreateSound();
}

void AudioClip::ReleaseSound()
{
    // The entry CreateSound adds holds m_Sound itself, so releasing both m_Sound and the list
    // would release the same sound twice. Within the list, each channel is stopped before its
    // sound goes.
    if (m_StreamInstances.empty())
    {
        if (m_Sound != nullptr)
            m_Sound->Release();
    }
    for (const StreamInstance& instance : m_StreamInstances)
    {
        if (instance.channel != nullptr)
            instance.channel->Stop();
        if (instance.sound != nullptr)
            instance.sound->Release();
    }
    m_StreamInstances.clear();
    m_Sound = nullptr;
    m_MovieChannel.Attach(nullptr, nullptr);
}

// Looks for the first instance that is free and builds a new sound only when all are busy: with
// two instances playing, a third call adds a third. Paused channels count as busy, so a paused
// play isn't taken over. m_Sound follows along and ends up as the sound of the returned channel.
AudioKitChannel* AudioClip::CreateStreamChannel()
{
    AudioManager& manager = GetAudioManager();
    for (StreamInstance& instance : m_StreamInstances)
    {
        m_Sound = instance.sound;
        if (instance.channel == nullptr)
        {
            instance.channel = manager.PlaySound(instance.sound, true);
            return instance.channel;
        }
        bool playing = false;
        bool paused = false;
        instance.channel->IsPlaying(&playing);
        // If the paused state can't be queried, the channel is no longer usable, so the sound is
        // played anew with the old channel passed along.
        if (instance.channel->GetPaused(&paused) != kAudioKitOK)
        {
            instance.channel = manager.PlaySound(instance.sound, true, instance.channel);
            return instance.channel;
        }
        if (!playing && !paused)
            return instance.channel;
    }
    m_Sound = manager.CreateSound(m_AudioData.data(), unsigned(m_AudioData.size()), m_3D, m_Type, m_Format,
                                  m_Frequency, m_Channels, true);
    if (m_Sound == nullptr)
        return nullptr;
    AudioKitChannel* channel = manager.PlaySound(m_Sound, true);
    if (channel == nullptr)
        return nullptr;
    m_StreamInstances.push_back({m_Sound, channel});
    return channel;
}

AudioKitChannel* AudioClip::CreateChannel()
{
    AudioKitChannel* channel =
        PlaysAsStream() ? CreateStreamChannel() : GetAudioManager().PlaySound(m_Sound, true);
    // Set on each request, so a reused channel also follows the clip's current m_3D.
    if (channel != nullptr)
        channel->SetMode3D(m_3D);
    return channel;
}

// A clip fed by a WWW or a movie tries to create its sound on each call until one succeeds, after
// which the ready state answers at once. Other clips always count as ready, whether or not they
// have a sound.
bool AudioClip::IsReadyToPlay()
{
    if ((m_WWW == nullptr && m_MoviePlayback == nullptr) || m_LoadState == kReady)
        return true;
    if (CreateSound())
        return true;
    m_LoadState = kNotReady;
    return false;
}

// The result is in seconds: a sound of 1500 milliseconds gives 1.5, and a clip without a sound
// gives 0.
float AudioClip::GetLength() const
{
    if (IsMovieFed())
        return m_MoviePlayback->GetDuration();
    unsigned milliseconds = 0;
    if (m_Sound == nullptr || m_Sound->GetLengthMilliseconds(&milliseconds) != kAudioKitOK)
        return 0.0f;
    return float(milliseconds) / 1000.0f;
}

unsigned AudioClip::GetSampleCount() const
{
    if (IsMovieFed())
    {
        const float duration = m_MoviePlayback->GetDuration();
        // At 48000 Hz, 2 seconds of stereo give 192000; a negative duration gives 0.
        return duration < 0.0f ? 0 : FloatToUInt32Clamped(float(m_Frequency) * duration * float(m_Channels));
    }
    unsigned frames = 0;
    if (m_Sound == nullptr || m_Sound->GetLengthPCM(&frames) != kAudioKitOK)
        return 0;
    return frames;
}

// Copies the bytes, so the caller's buffer is not needed afterwards. The fields are set before
// CreateSound because it builds the sound from them; its result tells whether a sound was made.
bool AudioClip::SetAudioData(const std::uint8_t* data, unsigned size, bool threeD, bool hardware, bool stream,
                             bool externalStream, int type, int format)
{
    m_ExternalStream = externalStream;
    m_Stream = stream;
    m_3D = threeD;
    m_UseHardware = hardware;
    m_Type = type;
    m_Format = format;
    m_AudioData.assign(data, data + size);
    return CreateSound();
}

// Four of the classes pass hooks for class-wide setup and cleanup; the rest attach without any.
void AttachAudioClasses()
{
    AttachClass<AudioManager>(&AudioManager::InitializeClass, &AudioManager::CleanupClass);
    AttachClass<AudioBehaviour>();
    AttachClass<AudioListener>(&AudioListener::InitializeClass, &AudioListener::CleanupClass);
    AttachClass<AudioSource>(&AudioSource::InitializeClass, &AudioSource::CleanupClass);
    AttachClass<AudioClip>(&AudioClip::InitializeClass, &AudioClip::CleanupClass);
    AttachClass<AudioFilter>();
    AttachClass<AudioLowPassFilter>();
    AttachClass<AudioHighPassFilter>();
    AttachClass<AudioEchoFilter>();
    AttachClass<AudioChorusFilter>();
    AttachClass<AudioDistortionFilter>();
    AttachClass<AudioReverbFilter>();
    AttachClass<AudioReverbZone>();
}
