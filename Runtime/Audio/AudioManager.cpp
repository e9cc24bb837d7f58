/*
 * Owns the kit's system and connects sources, listeners, reverb zones and clips to it.
 * InitializeAudio opens the output and builds the channel groups, CloseAudio releases what depends
 * on them, and ReinitializeAudio runs both and restores clips, filters and zones. Sources move
 * between intrusive lists: ScheduleSource queues them, Update starts them and puts them on the
 * playing list, and SetPause moves them to the paused list and back. Failed kit calls mostly end
 * in RecordFailure, which keeps the last result for later queries. GetAudioManager creates the
 * manager on first use.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Graphics/MoviePlayback.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(AudioManager)

namespace
{
// Passed to Init as the most channels that may be in use at once; a play beyond that fails.
constexpr int kMaxChannels = 100;
// How far each stream decodes ahead, in bytes of its samples.
constexpr unsigned kStreamBufferBytes = 64000;
constexpr int kProLogicSpeakerMode = 7;
constexpr int kRigidbodyClassID = 54;
constexpr TransferMetaFlags kVolumeMetaFlag = 0x800;

// Collects the objects before the first action runs. The pointers are not checked again, so an
// action must not destroy another object of the class.
template <class T, class Action> void ForEachLoaded(Action action)
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(T::kClassID, &objects);
    for (Object* object : objects)
        action(static_cast<T&>(*object));
}

// Runs the action on every member, taking each next node first: the action
// may move the member to another list.
template <class T, class Action> void ForEachMember(IntrusiveList& list, Action action)
{
    for (IntrusiveListNode* node = list.Head().next; node != &list.Head();)
    {
        // The walk goes on from this node, so the action may move its own member but must leave
        // the next one in place.
        IntrusiveListNode* next = node->next;
        action(*static_cast<ListNode<T>*>(node)->GetData());
        node = next;
    }
}

// Without a time manager the clock stands at 0.
double GameSeconds()
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
} // namespace

unsigned FloatToUInt32Clamped(float value)
{
    // Written as a negated test so that NaN gives 0 too.
    if (!(value > 0.0f))
        return 0;
    // The limit is 2 to the power 32; converting a float that large to unsigned is undefined in
    // C++.
    if (value >= 4294967296.0f)
        return 4294967295u;
    return unsigned(value);
}

unsigned MovieStreamLength(float duration, int frequency, int channels, int bitsPerSample)
{
    // A negative duration means the length is not known and gives the largest value.
    if (duration < 0.0f)
        return 4294967295u;
    // Twice the bytes the duration needs: 1.5 s at 44100 Hz in 16-bit stereo gives 2 * 1.5 * 44100
    // * 2 * 2 = 529200.
    return FloatToUInt32Clamped(2.0f * duration * float(frequency) * float(channels) *
                                float(bitsPerSample / 8));
}

template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The quoted names are keys of the stored data, some unlike their members; a changed key no
    // longer finds its saved value. m_ActiveVolume is not stored, so a volume set at run time is
    // not saved.
    transfer.Transfer(m_Volume, "m_Volume", kVolumeMetaFlag);
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.TransferWithTypeString(m_DefaultSpeakerMode, "Default Speaker Mode", "SInt32");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.TransferWithTypeString(m_IOSDSPBufferSize, "iOS DSP Buffer Size", "int");
}

AudioManager::AudioManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
}

AudioManager::~AudioManager()
{
    // Closing comes first because it releases kit objects while their system still exists. The
    // lists are emptied last, so that members outliving the manager do not stay linked to its list
    // heads.
    CloseAudio();
    m_System.reset();
    m_ScheduledSources.Clear();
    m_ReverbZones.Clear();
    m_Listeners.Clear();
    m_PausedSources.Clear();
    m_PlayingSources.Clear();
}

void AudioManager::RecordFailure(int result, const char* message, bool warning)
{
    {
        // Held only while storing. Logging happens after it is free, so code reached from the log
        // may ask for the last error without blocking on this mutex.
        std::lock_guard<std::mutex> lock(m_LastErrorMutex);
        m_LastErrorString = AudioKitErrorString(result);
        m_LastResult = result;
    }
    // Without a message the failure is recorded but not logged, as CreateKitSound and PlaySound
    // want it.
    if (message == nullptr)
        return;
    const std::string text = message + std::string(AudioKitErrorString(result));
    if (warning)
        WarningString(text);
    else
        ErrorString(text);
}

void AudioManager::AdoptKitSystem(std::unique_ptr<AudioKitSystem> system)
{
    // The old system is closed while m_System still points to it; the assignment then destroys it.
    // The new one must not be initialized yet, as InitializeAudio calls its Init. A null system
    // makes InitializeAudio create its own.
    CloseAudio();
    m_Capture.reset();
    m_System = std::move(system);
    InitializeAudio();
}

bool AudioManager::InitializeAudio()
{
    // CloseAudio keeps the system object, so a restart comes through here with it and skips this
    // block.
    if (m_System == nullptr)
    {
        m_System = std::make_unique<AudioKitSystem>();
        m_Capture = AudioOutputCapture::FromEnvironment();
        if (m_Capture != nullptr)
        {
            m_System->SetOutputLoopback(AudioOutputCapture::kRate);
            // Movies keep their pictures in step with their sound on the
            // clock the capture mixes by.
            SetMovieTimeSources(&GameSeconds, &GameSeconds);
        }
    }
    // From here on the first failure stops the setup and gives false, but m_System stays set.
    // Later code therefore checks the groups for null as well as the system.
    if (!InitializeOutput())
        return false;
    // 64000 bytes hold about 0.36 s of 16-bit stereo at 44100 Hz, which uses 176400 bytes a
    // second.
    if (const int result = m_System->SetStreamBufferSize(kStreamBufferBytes, kAudioKitTimeRawBytes);
        result != kAudioKitOK)
    {
        RecordFailure(result, "FMOD failed to initialize ... ");
        return false;
    }
    if (const int result = m_System->SetCallback(&AudioManager::SystemCallback); result != kAudioKitOK)
    {
        RecordFailure(result, "FMOD failed to setup system callbacks ... ");
        return false;
    }
    if (const int result = m_System->Set3DRolloffCallback(&AudioSource::RolloffCallback);
        result != kAudioKitOK)
    {
        RecordFailure(result, "FMOD failed to setup channel callbacks ... ");
        return false;
    }
    return CreateChannelGroups();
}

// Static, so it works on the system it is handed. With no driver left it answers OK and leaves the
// output as it is; otherwise it selects driver 0.
int AudioManager::SystemCallback(AudioKitSystem* system, int kind, void* /*data1*/, void* /*data2*/)
{
    if (kind != kAudioKitCallbackDeviceListChanged)
        return kAudioKitOK;
    int drivers = 0;
    if (const int result = system->GetNumDrivers(&drivers); result != kAudioKitOK || drivers == 0)
        return result;
    const int result = system->SetDriver(0);
    // Logged directly and not through RecordFailure, so the manager's last result does not change.
    if (result != kAudioKitOK)
        ReportLogMessageString(std::string("FMOD failed to initialize default device...(") +
                                   AudioKitErrorString(result) + ")",
                               0, "Runtime/Audio/AudioManager.Callbacks", __LINE__, kLogModeError, 0, 0);
    return result;
}

// The no-sound choice and the speaker mode both have to be made before Init, which opens the
// output.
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
    // A setting beyond the driver is lowered to it: 6 on a driver of mode 2 becomes 2, while 7 is
    // kept. The setting itself is overwritten, so later comparisons use the lowered value.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != kProLogicSpeakerMode)
        m_DefaultSpeakerMode = m_DriverSpeakerMode;
    // Only a warning: Init still runs when the mode is refused.
    if (const int result = m_System->SetSpeakerMode(m_DefaultSpeakerMode); result != kAudioKitOK)
        RecordFailure(result, "FMOD failed to set speaker mode ... ", true);
    if (const int result = m_System->Init(kMaxChannels); result != kAudioKitOK)
    {
        RecordFailure(result, "FMOD failed to initialize ... ");
        return false;
    }
    return true;
}

bool AudioManager::CreateChannelGroups()
{
    int result = m_System->GetMasterChannelGroup(&m_MasterGroup);
    // One result runs through the calls, so after a failure no further group is created and the
    // first error is the one reported.
    for (AudioKitChannelGroup** group : {&m_IgnoreVolumeGroup, &m_WetGroup, &m_DryGroup})
    {
        if (result == kAudioKitOK)
            result = m_System->CreateChannelGroup(nullptr, group);
    }
    if (result != kAudioKitOK)
    {
        RecordFailure(result, "FMOD failed to setup channel groups ... ");
        return false;
    }
    // Both groups hang below the master, so its volume scales what plays through either.
    m_MasterGroup->AddGroup(m_DryGroup);
    m_MasterGroup->AddGroup(m_WetGroup);
    // Left outside the master group, so that the master volume leaves it alone.
    m_IgnoreVolumeGroup->SetVolume(1.0f);
    return true;
}

void AudioManager::OnAfterLoad(int /*mode*/)
{
    // Covers a manager that has no system yet, such as one just created by GetAudioManager.
    if (m_System == nullptr)
    {
        InitializeAudio();
        m_IsPaused = false;
        if (m_System == nullptr)
            return;
    }
    int mode = 0;
    m_System->GetSpeakerMode(&mode);
    // The output may have been opened before the settings were read. A different stored mode needs
    // a restart, as the mode is set before Init.
    if (mode != m_DefaultSpeakerMode)
    {
        ReinitializeAudio();
        if (m_System == nullptr)
            return;
    }
    // The stored volume replaces any set at run time. Settings are applied last because a restart
    // makes the groups anew.
    m_ActiveVolume = m_Volume;
    ApplySettings();
}

void AudioManager::ApplySettings()
{
    if (m_System == nullptr)
        return;
    if (m_MasterGroup != nullptr)
        m_MasterGroup->SetVolume(m_ActiveVolume);
    m_System->Set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::ReleaseChannelGroups()
{
    // Each pointer is cleared after its release, so a second call does nothing.
    for (AudioKitChannelGroup** group : {&m_IgnoreVolumeGroup, &m_DryGroup, &m_WetGroup})
    {
        if (*group != nullptr)
            (*group)->Release();
        *group = nullptr;
    }
    // The master group belongs to the kit.
    m_MasterGroup = nullptr;
}

void AudioManager::CloseAudio()
{
    if (m_System == nullptr)
        return;
    // Users go before what they use: sources and filters first, then the groups, zones and clips,
    // and the system last, because releasing these objects needs it open.
    ForEachLoaded<AudioSource>([](AudioSource& source) { source.CleanupAudio(); });
    // Every filter, also those beside neither a source nor the listener.
    ForEachLoaded<AudioFilter>([](AudioFilter& filter) { filter.ReleaseDSP(); });
    ReleaseChannelGroups();
    ForEachLoaded<AudioReverbZone>([](AudioReverbZone& zone) { zone.ReleaseReverb(); });
    ForEachLoaded<AudioClip>([](AudioClip& clip) { clip.ReleaseSound(); });
    m_System->Close();
}

// Everything restored here was released by CloseAudio. Clips, filters and zones come after
// InitializeAudio because they need the new system, and the filters its new wet group.
void AudioManager::ReinitializeAudio()
{
    CloseAudio();
    InitializeAudio();
    ForEachLoaded<AudioClip>([](AudioClip& clip) { clip.Reload(); });
    ForEachMember<AudioListener>(m_Listeners, [](AudioListener& listener) { listener.ApplyFilters(); });
    ForEachMember<AudioReverbZone>(m_ReverbZones, [](AudioReverbZone& zone) { zone.CreateReverb(); });
}

void AudioManager::SetSpeakerMode(int mode)
{
    // Stored first, because InitializeOutput reads it during the restart and may lower it.
    m_DefaultSpeakerMode = mode;
    ReinitializeAudio();
}

void AudioManager::SetVolume(float volume)
{
    // NaN is dropped here, before it can reach m_ActiveVolume and the master group.
    if (m_System == nullptr || std::isnan(volume))
        return;
    // m_Volume keeps the stored setting; only the volume in effect changes.
    m_ActiveVolume = volume;
    if (m_MasterGroup != nullptr)
        m_MasterGroup->SetVolume(volume);
}

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    // Holding the mixer keeps the clock still, so sources scheduled for the same delay start on
    // the same sample.
    m_System->LockMixer();
    std::uint64_t clock = 0;
    m_System->GetDSPClock(&clock);
    ForEachMember<AudioSource>(m_ScheduledSources,
                               [&](AudioSource& source)
                               {
                                   if (AudioKitChannel* channel = source.GetMainChannel())
                                   {
                                       // The delay counts from this pass's clock: 48000 plus a
                                       // delay of 24000 starts the channel at 72000. Zero means
                                       // start at once.
                                       if (source.GetStartDelay() != 0)
                                           channel->SetDelay(clock + source.GetStartDelay());
                                       // Unpaused only after the delay is set, or the sound could
                                       // be heard before its time. A source the user paused stays
                                       // paused.
                                       channel->SetPaused(source.IsPausedByUser());
                                   }
                                   AddPlayingSource(source);
                               });
    m_System->UnlockMixer();
    // Scheduling has a node of its own, so until this loop the sources are on the scheduled and
    // the playing list at once.
    ForEachMember<AudioSource>(m_ScheduledSources,
                               [](AudioSource& source) { source.GetScheduleNode().Unlink(); });
    // One hold of the mixer lock for the pass: every channel call in it then
    // only counts up the lock this thread owns, and one mix block sees the
    // whole pass's 3D state.
    m_System->LockMixer();
    // Listeners go first, so the sources are updated against this frame's listener.
    ForEachMember<AudioListener>(m_Listeners, [](AudioListener& listener) { listener.Update(); });
    // A moving zone takes its reverb along.
    ForEachMember<AudioReverbZone>(m_ReverbZones, [](AudioReverbZone& zone) { zone.Update(); });
    AudioSource::UpdateAll(m_PlayingSources, GetFirstListener());
    m_System->UnlockMixer();
    // Its device callback may open the output again, which needs the lock free.
    m_System->Update();
    // Runs last, so the captured sound includes this frame's changes, and goes up to the current
    // game time.
    if (m_Capture != nullptr)
        m_Capture->RenderUntil(*m_System, GameSeconds());
}

int AudioManager::GetMemoryAllocated() const
{
    std::size_t bytes = 0;
    if (m_System == nullptr || m_System->GetMemoryUsed(&bytes) != kAudioKitOK)
        return 0;
    // Capped at the largest int, so a large total does not turn negative.
    return int(std::min<std::size_t>(bytes, std::numeric_limits<int>::max()));
}

float AudioManager::GetCPUUsage() const
{
    float usage = 0.0f;
    if (m_System == nullptr || m_System->GetCPUUsage(&usage) != kAudioKitOK)
        return 0.0f;
    return usage;
}

void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    // Update walks the same listeners once per frame; each listener's velocity mode decides which
    // of the two calls takes effect.
    ForEachMember<AudioListener>(m_Listeners, [](AudioListener& listener) { listener.FixedUpdate(); });
    ForEachMember<AudioSource>(m_PlayingSources, [](AudioSource& source) { source.FixedUpdate(); });
}

void AudioManager::SetPause(bool pause)
{
    m_IsPaused = pause;
    if (pause)
    {
        // Adding a source to the paused list takes it off the list being walked, which
        // ForEachMember allows. Sources that are not playing stay where they are, so resuming does
        // not start them.
        ForEachMember<AudioSource>(m_PlayingSources,
                                   [this](AudioSource& source)
                                   {
                                       if (!source.IsPlaying())
                                           return;
                                       source.Pause();
                                       AddPausedSource(source);
                                   });
    }
    else
        ForEachMember<AudioSource>(m_PausedSources, [](AudioSource& source) { source.Play(0); });
}

void AudioManager::AddListener(AudioListener& listener)
{
    m_Listeners.PushBack(listener.GetListNode());
}

void AudioManager::RemoveListener(AudioListener& listener)
{
    listener.GetListNode().Unlink();
}

void AudioManager::AddReverbZone(AudioReverbZone& zone)
{
    m_ReverbZones.PushBack(zone.GetListNode());
}

void AudioManager::RemoveReverbZone(AudioReverbZone& zone)
{
    zone.GetListNode().Unlink();
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity,
                                         const Vector3f& up, const Vector3f& forward)
{
    // The kit takes forward before up, the reverse of this method's parameters.
    if (m_System != nullptr)
        m_System->Set3DListenerAttributes(ToKitVector(position), ToKitVector(velocity), ToKitVector(forward),
                                          ToKitVector(up));
}

void AudioManager::AddPlayingSource(AudioSource& source)
{
    // The playing and paused lists share one node per source, so a source is on at most one of
    // them.
    m_PlayingSources.PushBack(source.GetListNode());
}

void AudioManager::AddPausedSource(AudioSource& source)
{
    m_PausedSources.PushBack(source.GetListNode());
}

void AudioManager::ScheduleSource(AudioSource& source, std::uint64_t delay)
{
    // Leaves the playing or paused list at once; the next Update puts the source on the playing
    // list when it starts it.
    source.GetListNode().Unlink();
    source.SetStartDelay(delay);
    m_ScheduledSources.PushBack(source.GetScheduleNode());
}

void AudioManager::UnscheduleSource(AudioSource& source)
{
    // Cancels a waiting start but leaves the source on a playing or paused list.
    source.GetScheduleNode().Unlink();
}

void AudioManager::RemoveSource(AudioSource& source)
{
    // A source has two nodes, and both must be unlinked before it goes away, or a list would still
    // lead to it.
    source.GetScheduleNode().Unlink();
    source.GetListNode().Unlink();
}

void AudioManager::StopSources()
{
    // A source may unlink itself while it stops, since the walk has already read the next node.
    ForEachMember<AudioSource>(m_PlayingSources, [](AudioSource& source) { source.Stop(); });
    ForEachMember<AudioSource>(m_PausedSources, [](AudioSource& source) { source.Stop(); });
}

// Answers 1 for the fixed step and 2 for the frame, the same numbers as the listener's velocity
// modes. It never gives 0, so an automatic mode is settled by one call.
int AudioManager::IsMovedByPhysics(GameObject& gameObject)
{
    if (gameObject.FindComponentOfClass(kRigidbodyClassID) != nullptr)
        return 1;
    Transform* transform = gameObject.QueryComponent<Transform>();
    // A rigidbody on any ancestor moves the object as well, so the search climbs to the root.
    // Without a transform only the object itself counts.
    for (Transform* father = transform != nullptr ? transform->GetParent() : nullptr; father != nullptr;
         father = father->GetParent())
    {
        GameObject* above = father->GetGameObject();
        if (above != nullptr && above->FindComponentOfClass(kRigidbodyClassID) != nullptr)
            return 1;
    }
    return 2;
}

AudioKitSound* AudioManager::CreateKitSound(const void* name, unsigned mode, const AudioKitSoundInfo& info)
{
    if (m_System == nullptr)
        return nullptr;
    AudioKitSound* sound = nullptr;
    if (const int result = m_System->CreateSound(name, mode, info, &sound); result != kAudioKitOK)
    {
        // Recorded without a log line; the caller gets null and can read the reason through
        // GetLastErrorString or GetLastResult.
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
    // Raw data has no header, so the flag makes the kit use the channels, frequency and format
    // given in the info.
    if (suggestedType == kAudioKitTypeRaw)
        mode |= kAudioKitModeOpenRaw;
    return CreateKitSound(data, mode, info);
}

AudioKitSound* AudioManager::CreateMovieStream(AudioClip* clip, bool threeD)
{
    const MoviePlayback* movie = clip->GetMoviePlayback();
    AudioKitSoundInfo info;
    info.format = kAudioKitFormatPCM16;
    // 4096 bytes are 1024 frames of 16-bit stereo.
    info.decodeBufferSize = 4096;
    info.defaultFrequency = clip->GetFrequency();
    info.channels = clip->GetChannels();
    // The PCM callback receives only the sound, so the clip travels as the sound's user data.
    info.userData = clip;
    info.pcmRead = &AudioClip::MoviePCMReadCallback;
    // A clip without a movie counts as a duration of -1, which gives the largest length.
    info.length = MovieStreamLength(movie != nullptr ? movie->GetDuration() : -1.0f, info.defaultFrequency,
                                    info.channels, clip->GetBitsPerSample());
    const unsigned mode =
        kAudioKitModeStream | kAudioKitModeOpenUser | (threeD ? kAudioKitMode3D : kAudioKitMode2D);
    return CreateKitSound(nullptr, mode, info);
}

AudioKitSound* AudioManager::CreateUserFileStream(const char* name, void* stream, bool threeD,
                                                  int suggestedType, int format, int frequency, int channels)
{
    // The length stays 0: the open callback has its own parameter to report the file size.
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
    // Goes in as the channel to reuse and comes back as the one chosen, which may be another if
    // `reuse` is still in use.
    AudioKitChannel* channel = reuse;
    if (const int result = m_System->PlaySound(sound, paused, &channel); result != kAudioKitOK)
    {
        RecordFailure(result);
        return nullptr;
    }
    return channel;
}

std::string AudioManager::GetLastErrorString() const
{
    // The copy is made under the lock, so the caller's string cannot change with a later failure.
    std::lock_guard<std::mutex> lock(m_LastErrorMutex);
    return m_LastErrorString;
}

int AudioManager::GetLastResult() const
{
    std::lock_guard<std::mutex> lock(m_LastErrorMutex);
    return m_LastResult;
}

AudioManager& GetAudioManager()
{
    // A clip read on the loading thread may be the first to ask.
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (AudioManager* manager = GetAudioManagerPtr())
        return *manager;
    auto* made = static_cast<AudioManager*>(
        Object::CreateObjectByClassID(AudioManager::kClassID, 0, nullptr, kCreateObjectDefault));
    // The slot is filled only after this call, so others do not see a half-made manager.
    // `creation` is still held and is not recursive: code reached from here must not call
    // GetAudioManager.
    made->OnAfterLoad(0);
    SetManagerInSlot(kAudioManagerSlot, made);
    return *made;
}

AudioManager* GetAudioManagerPtr()
{
    // The slot takes nothing but an audio manager, which has no subclasses:
    // the sources' frame pass asks for it without a class test.
    return static_cast<AudioManager*>(GetManagerByIndex(kAudioManagerSlot));
}

void CleanupAudioManager()
{
    // Asks by pointer, because GetAudioManager would create a manager just to destroy it.
    if (AudioManager* manager = GetAudioManagerPtr())
        DestroyObjectLocked(manager);
}
