#pragma once
// What movie playback needs of the audio subsystem: the clip that plays a
// movie's sound from its stream buffer, and the audio kit's channel that plays
// the clip. The audio subsystem lives above the textures and installs its
// hooks at start-up; without them movies play without sound.

#include <cstdint>

class MoviePlayback;
class WWW;

class MovieAudioChannel
{
public:
    virtual bool IsPlaying() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void SetPositionMilliseconds(unsigned int position) = 0;
    virtual void SetLooping(bool loop) = 0;

protected:
    ~MovieAudioChannel() = default;
};

class MovieAudioClip
{
public:
    // Attaches a web download and/or a movie playback as the clip's sources.
    virtual void SetStreamSources(WWW* download, MoviePlayback* playback) = 0;
    // Takes the playback's channel count and rate; null only forgets it.
    virtual void SetMoviePlayback(MoviePlayback* playback) = 0;
    virtual MoviePlayback* GetMoviePlayback() = 0;
    virtual bool IsReadyToPlay() = 0;
    // False, appending nothing, when the stream buffer would pass 65535 bytes.
    virtual bool AppendStreamData(const std::uint8_t* bytes, int count) = 0;
    virtual void ClearStreamBuffer() = 0;

protected:
    ~MovieAudioClip() = default;
};

struct MovieAudioHooks
{
    // The clip of an instance ID, or null when there is none.
    MovieAudioClip* (*findClip)(int instanceID) = nullptr;
    // A new clip with a run-time instance ID, reset to its defaults and kept
    // across level loads while playing; returns its instance ID.
    int (*createClip)() = nullptr;
};

void SetMovieAudioHooks(const MovieAudioHooks& hooks);
const MovieAudioHooks& GetMovieAudioHooks();
