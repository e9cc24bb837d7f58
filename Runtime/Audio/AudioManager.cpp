#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/MoviePlayback.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mutex>
#include <vector>

namespace
{
constexpr int kMaxChannels = 100;
constexpr int kProLogicSpeakerMode = 7;

// Taken down by the player's clean-up, never by the static destructors, which
// would run after the objects it looks through.
AudioManager* g_AudioManager = nullptr;

template <class Action> void ForEachLoadedClip(Action action)
{
    std::vector<Object*> clips;
    Object::FindLoadedObjectsOfClass(AudioClip::kClassID, &clips);
    for (Object* clip : clips)
        action(static_cast<AudioClip&>(*clip));
}
} // namespace

unsigned FloatToUInt32Clamped(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 4294967295u;
    return unsigned(value);
}

unsigned MovieStreamLength(float duration, int frequency, int channels, int bitsPerSample)
{
    if (duration < 0.0f)
        return 4294967295u;
    return FloatToUInt32Clamped(2.0f * duration * float(frequency) * float(channels) *
                                float(bitsPerSample / 8));
}

AudioManager::~AudioManager()
{
    CloseAudio();
}

void AudioManager::RecordFailure(int result, const char* message, bool warning)
{
    {
        std::lock_guard<std::mutex> lock(m_LastErrorMutex);
        m_LastErrorString = AudioKitErrorString(result);
        m_LastResult = result;
    }
    if (message == nullptr)
        return;
    const std::string text = message + std::string(AudioKitErrorString(result));
    if (warning)
        WarningString(text);
    else
        ErrorString(text);
}

bool AudioManager::InitializeAudio()
{
    if (m_System == nullptr)
        m_System = std::make_unique<AudioKitSystem>();
    return InitializeOutput();
}

bool AudioManager::InitializeOutput()
{
    int drivers = 0;
    m_System->GetNumDrivers(&drivers);
    if (drivers == 0)
    {
        if (const int result = m_System->SetOutputNoSound(); result != kAudioKitOK)
        {
            RecordFailure(result, "FMOD failed to initialize nosound device... ");
            return false;
        }
    }
    if (const int result = m_System->GetDriverSpeakerMode(&m_DriverSpeakerMode); result != kAudioKitOK)
    {
        RecordFailure(result, "FMOD failed to get driver capabilities ... ");
        return false;
    }
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != kProLogicSpeakerMode)
        m_DefaultSpeakerMode = m_DriverSpeakerMode;
    if (const int result = m_System->SetSpeakerMode(m_DefaultSpeakerMode); result != kAudioKitOK)
        RecordFailure(result, "FMOD failed to set speaker mode ... ", true);
    if (const int result = m_System->Init(kMaxChannels); result != kAudioKitOK)
    {
        RecordFailure(result, "FMOD failed to initialize ... ");
        return false;
    }
    return true;
}

void AudioManager::CloseAudio()
{
    if (m_System == nullptr)
        return;
    ForEachLoadedClip([](AudioClip& clip) { clip.ReleaseSound(); });
    m_System->Close();
}

void AudioManager::ReinitializeAudio()
{
    CloseAudio();
    InitializeAudio();
    ForEachLoadedClip([](AudioClip& clip) { clip.Reload(); });
}

AudioKitSound* AudioManager::CreateKitSound(const void* name, unsigned mode, const AudioKitSoundInfo& info)
{
    if (m_System == nullptr)
        return nullptr;
    AudioKitSound* sound = nullptr;
    if (const int result = m_System->CreateSound(name, mode, info, &sound); result != kAudioKitOK)
    {
        RecordFailure(result);
        return nullptr;
    }
    return sound;
}

AudioKitSound* AudioManager::CreateSound(const void* data, unsigned length, bool threeD, int suggestedType,
                                         int format, int frequency, int channels, bool stream)
{
    AudioKitSoundInfo info;
    info.length = length;
    info.channels = channels;
    info.defaultFrequency = frequency;
    info.format = format;
    info.suggestedType = suggestedType;
    unsigned mode = kAudioKitModeOpenMemory | (threeD ? kAudioKitMode3D : kAudioKitMode2D);
    if (stream)
        mode |= kAudioKitModeStream;
    if (suggestedType == kAudioKitTypeRaw)
        mode |= kAudioKitModeOpenRaw;
    return CreateKitSound(data, mode, info);
}

AudioKitSound* AudioManager::CreateMovieStream(AudioClip* clip, bool threeD)
{
    const MoviePlayback* movie = clip->GetMoviePlayback();
    AudioKitSoundInfo info;
    info.format = kAudioKitFormatPCM16;
    info.decodeBufferSize = 4096;
    info.defaultFrequency = clip->GetFrequency();
    info.channels = clip->GetChannels();
    info.userData = clip;
    info.pcmRead = &AudioClip::MoviePCMReadCallback;
    info.length = MovieStreamLength(movie != nullptr ? movie->GetDuration() : -1.0f, info.defaultFrequency,
                                    info.channels, clip->GetBitsPerSample());
    const unsigned mode =
        kAudioKitModeStream | kAudioKitModeOpenUser | (threeD ? kAudioKitMode3D : kAudioKitMode2D);
    return CreateKitSound(nullptr, mode, info);
}

AudioKitSound* AudioManager::CreateUserFileStream(const char* name, void* stream, bool threeD,
                                                  int suggestedType, int format, int frequency, int channels)
{
    AudioKitSoundInfo info;
    info.decodeBufferSize = 16384;
    info.format = format;
    info.defaultFrequency = frequency;
    info.channels = channels;
    info.suggestedType = suggestedType;
    // The download goes to the callbacks as user data, never posing as the name.
    info.userData = stream;
    info.fileOpen = &AudioClip::StreamFileOpen;
    info.fileClose = &AudioClip::StreamFileClose;
    info.fileRead = &AudioClip::StreamFileRead;
    info.fileSeek = &AudioClip::StreamFileSeek;
    // Raw PCM cannot be told from a download: the kit refuses that type here.
    const unsigned mode = kAudioKitModeStream | (threeD ? kAudioKitMode3D : kAudioKitMode2D);
    return CreateKitSound(name, mode, info);
}

AudioKitChannel* AudioManager::PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel* reuse)
{
    if (m_System == nullptr)
        return nullptr;
    AudioKitChannel* channel = reuse;
    if (const int result = m_System->PlaySound(sound, paused, &channel); result != kAudioKitOK)
    {
        RecordFailure(result);
        return nullptr;
    }
    return channel;
}

AudioManager& GetAudioManager()
{
    // A clip read on the loading thread may be the first to ask.
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (g_AudioManager == nullptr)
    {
        g_AudioManager = new AudioManager();
        g_AudioManager->InitializeAudio();
    }
    return *g_AudioManager;
}

std::string AudioManager::GetLastErrorString() const
{
    std::lock_guard<std::mutex> lock(m_LastErrorMutex);
    return m_LastErrorString;
}

int AudioManager::GetLastResult() const
{
    std::lock_guard<std::mutex> lock(m_LastErrorMutex);
    return m_LastResult;
}

AudioManager* GetAudioManagerPtr()
{
    return g_AudioManager;
}

void CleanupAudioManager()
{
    delete g_AudioManager;
    g_AudioManager = nullptr;
}
