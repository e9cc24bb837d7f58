#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Export/WWW.h"
#include "Runtime/Graphics/MoviePlayback.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioClip, kConcreteClass)

AudioClip::AudioClip(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

AudioClip::~AudioClip()
{
    ReleaseSound();
    if (m_WWW != nullptr)
        m_WWW->Release();
    if (m_MoviePlayback != nullptr && m_MoviePlayback->GetClip() == this)
        m_MoviePlayback->SetClip(nullptr);
}

template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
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
        CreateSound();
}

void AudioClip::OnAfterLoadThreaded()
{
    CreateSound();
}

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
        m_Frequency = m_MoviePlayback->GetMovieAudioRate();
        m_Channels = m_MoviePlayback->GetMovieAudioChannelCount();
        return m_Frequency > 0 && m_Channels > 0 ? manager.CreateMovieStream(this, m_3D) : nullptr;
    }
    if (m_AudioData.empty() && m_Frequency == 0 && m_Channels == 0)
        return nullptr;
    return manager.CreateSound(m_AudioData.data(), unsigned(m_AudioData.size()), m_3D, m_Type, m_Format,
                               m_Frequency, m_Channels, m_Stream);
}

bool AudioClip::CreateSound()
{
    ReleaseSound();
    m_Sound = CreateSoundFromSource();
    if (m_Sound == nullptr)
        return false;
    m_LoadState = kReady;
    if (m_Stream && !m_UseHardware)
        m_StreamInstances.push_back({m_Sound, nullptr});
    m_Sound->GetFormat(&m_Channels, &m_BitsPerSample);
    float frequency = 0.0f;
    m_Sound->GetDefaultFrequency(&frequency);
    m_Frequency = int(frequency);
    return true;
}

bool AudioClip::Reload()
{
    if (m_AudioData.empty() && IsPersistent())
        GetPersistentManager()->ReloadFromDisk(*this);
    return CreateSound();
}

void AudioClip::ReleaseSound()
{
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
}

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
    AudioKitChannel* channel = m_Stream ? CreateStreamChannel() : GetAudioManager().PlaySound(m_Sound, true);
    if (channel != nullptr)
        channel->SetMode3D(m_3D);
    return channel;
}

bool AudioClip::IsReadyToPlay()
{
    if ((m_WWW == nullptr && m_MoviePlayback == nullptr) || m_LoadState == kReady)
        return true;
    if (CreateSound())
        return true;
    m_LoadState = kNotReady;
    return false;
}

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
        return duration < 0.0f ? 0 : FloatToUInt32Clamped(float(m_Frequency) * duration * float(m_Channels));
    }
    unsigned frames = 0;
    if (m_Sound == nullptr || m_Sound->GetLengthPCM(&frames) != kAudioKitOK)
        return 0;
    return frames;
}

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

void AttachAudioClasses()
{
    AttachClass<AudioClip>(&AudioClip::InitializeClass, &AudioClip::CleanupClass);
}
