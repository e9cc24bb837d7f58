// The clip's outside sources: a download read in place through the kit's
// file callbacks, and a movie's PCM queue that the kit pulls from.

#include "Runtime/Audio/AudioClip.h"

#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/MoviePlayback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// One open stream of a download.
struct WebStreamHandle
{
    // Not retained by this handle: closing deletes the handle and leaves the download's reference
    // count alone.
    WWW* download;
    // Offset of the next byte to read. A seek may put it beyond the bytes received so far.
    unsigned position;
    // The size worked out when the stream was opened. It is not refreshed as more data arrives,
    // and it only limits seeks.
    unsigned size;
};

// Estimates the full size from the part received: 50000 bytes at a progress of 0.25 give 200000.
// The largest unsigned value stands for an unknown size.
unsigned ExpectedDownloadSize(std::size_t received, float progress)
{
    // No progress yet gives an infinite size, and so does a progress that is
    // no number: the size is not known.
    const double size = double(received) / double(progress);
    // Zero bytes at zero progress divide to NaN, which would fail the comparison below and come
    // out as size 0, so it is caught first.
    if (std::isnan(size))
        return 4294967295u;
    if (!(size > 0.0))
        return 0;
    // Converting a double outside the unsigned range is undefined, so large and infinite results
    // are capped before the cast.
    return size >= 4294967295.0 ? 4294967295u : unsigned(size);
}
} // namespace

// Each source is stored before its CreateSound call, which builds from the clip's current fields.
// When both are given the sound is made twice, and the stored download keeps IsMovieFed false.
void AudioClip::SetStreamSources(WWW* download, MoviePlayback* playback)
{
    m_WWW = download;
    if (download != nullptr)
    {
        download->Retain();
        m_ExternalStream = true;
        {
            // The inner scope drops the lock before CreateSound, so a kit callback on another
            // thread can still take the queue meanwhile. The reserve covers kStreamQueueLimit, so
            // appends up to the limit need no reallocation.
            std::lock_guard<std::recursive_mutex> lock(m_StreamDataMutex);
            m_StreamData.reserve(65536);
        }
        CreateSound();
    }
    m_MoviePlayback = playback;
    if (playback != nullptr)
    {
        m_ExternalStream = true;
        CreateSound();
    }
}

// Makes the clip movie-fed without making a sound: it takes the channel count and rate from the
// movie, fixes the format to raw 16-bit PCM and marks the clip not ready. A null playback only
// clears the pointer, which is enough to make IsMovieFed false.
void AudioClip::SetMoviePlayback(MoviePlayback* playback)
{
    m_MoviePlayback = playback;
    if (playback == nullptr)
        return;
    m_ExternalStream = true;
    // The clip gives back its reference here. The pointer must also become null, because
    // IsMovieFed requires that there is no download.
    if (m_WWW != nullptr)
        m_WWW->Release();
    m_WWW = nullptr;
    m_Channels = playback->GetMovieAudioChannelCount();
    m_Frequency = playback->GetMovieAudioRate();
    m_Format = kAudioKitFormatPCM16;
    m_Type = kAudioKitTypeRaw;
    m_BitsPerSample = 16;
    m_LoadState = kNotReady;
}

bool AudioClip::AppendStreamData(const std::uint8_t* bytes, int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_StreamDataMutex);
    // All or nothing: with 60000 bytes queued, a block of 5535 still fits, while one of 6000 is
    // refused whole and leaves the queue unchanged. Testing for a negative count first keeps the
    // cast from turning it into a huge size.
    if (count < 0 || m_StreamData.size() + std::size_t(count) > kStreamQueueLimit)
        return false;
    m_StreamData.insert(m_StreamData.end(), bytes, bytes + count);
    return true;
}

// Takes exactly count bytes from the front of the queue or none at all. On false the destination
// is untouched and the shorter remainder stays queued for a later call.
bool AudioClip::ReadStreamData(std::uint8_t* destination, unsigned count)
{
    std::lock_guard<std::recursive_mutex> lock(m_StreamDataMutex);
    if (m_StreamData.size() < count)
        return false;
    std::copy_n(m_StreamData.begin(), count, destination);
    m_StreamData.erase(m_StreamData.begin(), m_StreamData.begin() + count);
    return true;
}

void AudioClip::ClearStreamBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(m_StreamDataMutex);
    // Clearing a vector keeps its capacity, so the next appends reuse the same memory.
    m_StreamData.clear();
}

int AudioClip::MoviePCMReadCallback(AudioKitSound* sound, void* destination, unsigned bytes)
{
    // The sound's user data must have been set from an AudioClip pointer. The class has two bases,
    // so a void pointer made from a MovieAudioClip pointer could not be cast back this way.
    auto* clip = static_cast<AudioClip*>(sound->GetUserData());
    return clip->ReadStreamData(static_cast<std::uint8_t*>(destination), bytes) ? kAudioKitOK
                                                                                : kAudioKitErrNotReady;
}

// On entry the user data is the download; on success it is replaced by a new WebStreamHandle,
// which the other callbacks expect and StreamFileClose deletes. On failure it stays the download
// and nothing is allocated.
int AudioClip::StreamFileOpen(const char*, int, unsigned* fileSize, void** handle, void** userData)
{
    // The download comes as user data; the name is only its URL.
    WWW* download = static_cast<WWW*>(*userData);
    if (download == nullptr)
        return kAudioKitErrInvalidParam;
    // Held over the header check and the size estimate so that both see the same received bytes.
    // Each way out after this point must unlock.
    download->LockPartialData();
    const std::size_t received = download->GetPartialSize();
    if (!StartsVorbisStream(download->GetPartialData(), received))
    {
        download->UnlockPartialData();
        return kAudioKitErrNotReady;
    }
    *fileSize = ExpectedDownloadSize(received, download->GetProgress());
    *userData = new WebStreamHandle{download, 0, *fileSize};
    *handle = download;
    download->UnlockPartialData();
    return kAudioKitOK;
}

// Copies what has arrived at the stream's position. With 1000 bytes received, position 900 and 400
// wanted, it copies 100 and answers end of file if the download is done, otherwise OK with a short
// count.
int AudioClip::StreamFileRead(void* handle, void* buffer, unsigned wanted, unsigned* read, void* userData)
{
    auto* stream = static_cast<WebStreamHandle*>(userData);
    *read = 0;
    if (handle == nullptr || stream == nullptr)
        return kAudioKitErrInvalidParam;
    // Asked first: a download that is done has all its bytes when locked.
    const bool done = stream->download->IsDone();
    stream->download->LockPartialData();
    const std::size_t received = stream->download->GetPartialSize();
    // Possible after a seek into data still to come. The subtraction below is unsigned and would
    // wrap without this test.
    if (stream->position > received)
    {
        stream->download->UnlockPartialData();
        return kAudioKitErrNotReady;
    }
    // The minimum is taken in size_t and never exceeds wanted, so narrowing it to unsigned loses
    // nothing.
    const unsigned count = unsigned(std::min<std::size_t>(wanted, received - stream->position));
    std::memcpy(buffer, stream->download->GetPartialData() + stream->position, count);
    stream->position += count;
    stream->download->UnlockPartialData();
    *read = count;
    if (count == wanted)
        return kAudioKitOK;
    // Only a finished download ends: short of that the rest is still to come.
    if (done)
        return kAudioKitErrFileEOF;
    // A partial read counts as success; only a read that got nothing asks the kit to try again.
    return count > 0 ? kAudioKitOK : kAudioKitErrNotReady;
}

int AudioClip::StreamFileSeek(void* handle, unsigned position, void* userData)
{
    auto* stream = static_cast<WebStreamHandle*>(userData);
    if (handle == nullptr || stream == nullptr)
        return kAudioKitErrInvalidParam;
    // The bound is the size estimated at opening, not the bytes received, so seeking ahead of the
    // download succeeds and StreamFileRead reports not ready until the data catches up.
    if (position > stream->size)
        return kAudioKitErrFileCouldNotSeek;
    stream->position = position;
    return kAudioKitOK;
}

int AudioClip::StreamFileClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return kAudioKitErrInvalidParam;
    delete static_cast<WebStreamHandle*>(userData);
    return kAudioKitOK;
}

void AudioClip::HandChannelToMovie(AudioKitChannel* channel)
{
    if (!IsMovieFed())
        return;
    // Attached before the movie gets the pointer, so the movie's first call already reaches this
    // channel. The movie receives the address of a clip member, which is valid only as long as the
    // clip lives.
    m_MovieChannel.Attach(channel, m_Sound);
    m_MoviePlayback->SetAudioChannel(&m_MovieChannel);
}

void AudioClip::MovieChannel::Attach(AudioKitChannel* channel, AudioKitSound* sound)
{
    m_Channel = channel;
    m_Sound = sound;
}

// Asks the kit each time which sound the channel plays, since a channel can move on to another
// sound. The other methods go through here and do nothing, or answer false, once the sound
// differs.
AudioKitChannel* AudioClip::MovieChannel::Live() const
{
    AudioKitSound* playing = nullptr;
    if (m_Channel == nullptr || m_Channel->GetCurrentSound(&playing) != kAudioKitOK || playing != m_Sound)
        return nullptr;
    return m_Channel;
}

bool AudioClip::MovieChannel::IsPlaying()
{
    bool playing = false;
    AudioKitChannel* channel = Live();
    // A lost channel and a failed kit query both count as not playing.
    return channel != nullptr && channel->IsPlaying(&playing) == kAudioKitOK && playing;
}

void AudioClip::MovieChannel::SetPaused(bool paused)
{
    if (AudioKitChannel* channel = Live())
        channel->SetPaused(paused);
}

void AudioClip::MovieChannel::SetPositionMilliseconds(unsigned int position)
{
    if (AudioKitChannel* channel = Live())
        channel->SetPosition(position, kAudioKitTimeMilliseconds);
}

void AudioClip::MovieChannel::SetLooping(bool loop)
{
    if (AudioKitChannel* channel = Live())
        channel->SetLoop(loop);
}

MovieAudioClip* FindMovieAudioClip(int instanceID)
{
    // Converts to the clip's second base class; the conversion may adjust the pointer but keeps
    // null as null.
    return PPtr<AudioClip>(instanceID);
}

int CreateMovieAudioClip()
{
    auto* clip = static_cast<AudioClip*>(
        Object::CreateObjectByClassID(AudioClip::kClassID, 0, nullptr, kCreateObjectDefault));
    // Zero tells the caller that no clip was made.
    if (clip == nullptr)
        return 0;
    clip->ResetToDefaults();
    return clip->GetInstanceID();
}
