/*
 * Feeds either serialized bytes or a download to the MoviePlayback member, which decodes into this
 * texture's frame buffer, and ties the sound to an audio clip looked up by instance ID. LoadMovie
 * picks the source; Play and ReadyToPlay call it again while nothing is loaded, so a download that
 * was too short earlier gets another try. UpdateFrame then uploads the picture only when a new one
 * was decoded.
 */
#include "Runtime/Graphics/MovieTexture.h"

#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Graphics/MovieAudio.h"

#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS(MovieTexture, kConcreteClass)

namespace
{

// Gives null for ID 0 or when no findClip hook is installed, so callers need to test only the
// pointer.
MovieAudioClip* FindClip(int instanceID)
{
    const MovieAudioHooks& hooks = GetMovieAudioHooks();
    return instanceID != 0 && hooks.findClip != nullptr ? hooks.findClip(instanceID) : nullptr;
}
} // namespace

MovieTexture::MovieTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : BaseVideoTexture(allocator, mode)
{
    m_MoviePlayback.SetTargetTexture(this);
    m_TextureSettings.m_WrapMode = 1;
}

MovieTexture::~MovieTexture()
{
    // Gives back the reference that InitStream took with Retain.
    if (m_Download != nullptr)
        m_Download->Release();
}

template <class TransferFunction> void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The loop flag lives in the playback, so it travels through a local: writing sends the
    // current value, and reading hands the new one back through SetLoop.
    bool loop = m_MoviePlayback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    transfer.Align();
    m_MoviePlayback.SetLoop(loop);
    transfer.Transfer(m_AudioClip, "m_AudioClip", kNotEditableMask);
    transfer.Transfer(m_MovieData, "m_MovieData", kHideInEditorMask);
}

MIVRA_IMPLEMENT_SERIALIZE(MovieTexture)

void MovieTexture::ConnectClip()
{
    MovieAudioClip* clip = FindClip(m_AudioClip.instanceID);
    if (clip != nullptr)
        clip->SetMoviePlayback(&m_MoviePlayback);
    // Set even when null, so the playback does not keep a clip that the reference no longer names.
    m_MoviePlayback.SetClip(clip);
}

void MovieTexture::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    ConnectClip();
    LoadMovie();
}

void MovieTexture::LoadMovie()
{
    // A download takes precedence over the serialized bytes.
    if (m_Download != nullptr)
        m_MoviePlayback.LoadMovieDataFromStream(m_Download);
    else
        m_MoviePlayback.LoadMovieData(m_MovieData.empty() ? nullptr : m_MovieData.data(),
                                      int(m_MovieData.size()));
    // The picture size is known only after a successful load, so the video memory is set up here
    // and left alone on failure.
    if (m_MoviePlayback.IsLoaded())
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
}

void MovieTexture::UpdateFrame()
{
    if (m_MoviePlayback.IsLoaded() && m_MoviePlayback.MovieUpdate())
        UploadTextureData();
}

void MovieTexture::Play()
{
    if (!m_MoviePlayback.IsLoaded())
        LoadMovie();
    if (m_MoviePlayback.IsLoaded())
    {
        m_MoviePlayback.Play();
        m_IsPlaying = true;
    }
}

void MovieTexture::Pause()
{
    if (m_MoviePlayback.IsLoaded())
    {
        m_MoviePlayback.Pause();
        m_IsPlaying = false;
    }
}

void MovieTexture::Stop()
{
    if (m_MoviePlayback.IsLoaded())
    {
        m_MoviePlayback.Stop();
        m_IsPlaying = false;
    }
}

bool MovieTexture::IsPlaying() const
{
    return m_MoviePlayback.IsLoaded() && m_MoviePlayback.IsPlaying();
}

void MovieTexture::Rewind()
{
    if (m_MoviePlayback.IsLoaded())
        m_MoviePlayback.Rewind();
}

void MovieTexture::SetMovieData(const std::uint8_t* bytes, int size)
{
    m_MovieData.assign(bytes, bytes + size);
}

void MovieTexture::SetAudioClip(int instanceID)
{
    m_AudioClip.instanceID = instanceID;
    ConnectClip();
}

void MovieTexture::InitStream(WWW* download)
{
    // A second stream replaces the first, whose reference is given back.
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    // The old clip reference is dropped first; without a createClip hook the ID stays 0 and the
    // download plays with no clip.
    m_AudioClip.instanceID = 0;
    if (download != nullptr)
    {
        download->Retain();
        const MovieAudioHooks& hooks = GetMovieAudioHooks();
        if (hooks.createClip != nullptr)
            m_AudioClip.instanceID = hooks.createClip();
        if (MovieAudioClip* clip = FindClip(m_AudioClip.instanceID))
            clip->SetStreamSources(nullptr, &m_MoviePlayback);
    }
    m_MoviePlayback.SetClip(FindClip(m_AudioClip.instanceID));
}

bool MovieTexture::ReadyToPlay()
{
    if (!m_MoviePlayback.IsLoaded())
        LoadMovie();
    if (!m_MoviePlayback.IsLoaded())
        return false;
    if (m_Download == nullptr)
        return true;
    double duration = m_MoviePlayback.GetDuration();
    // Written as a negation so that the playback's initial -1 and a NaN both lead to the estimate.
    if (!(duration > 0.0))
    {
        // Without a known progress or bitrate the size cannot be estimated:
        // only a finished download is ready.
        m_Download->LockPartialData();
        const float progress = m_Download->GetProgress();
        const float received = float(m_Download->GetPartialSize());
        m_Download->UnlockPartialData();
        const int bitrate = m_MoviePlayback.GetMovieBitrate();
        // With 500000 bytes received at progress 0.25 the whole movie is 2000000 bytes; at 800000
        // bits, or 100000 bytes, per second it lasts 20 seconds.
        const float size = progress > 0.0f ? received / progress : 0.0f;
        if (bitrate <= 0 || !(size > 0.0f) || !std::isfinite(size))
            return m_Download->IsDone();
        duration = double(std::trunc(size)) / (bitrate * 0.125);
    }
    // For those 20 seconds the download is ready when less than about 22 seconds of it remain.
    return duration * double(1.1f) > m_Download->GetETA();
}
