#pragma once
// Plays an Ogg movie from bytes in memory or a download that is still
// arriving: at most one Theora picture stream, written converted to ARGB into
// a video texture's frame buffer when due, and at most one Vorbis stream,
// handed in 16 KB chunks of 16-bit samples to an audio clip. Pictures follow
// the sound while the clip's channel plays, and a real-time clock otherwise.

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstdint>

class BaseVideoTexture;
class MovieAudioChannel;
class MovieAudioClip;
class WWW;

// Seconds as a double.
using MovieTimeSource = double (*)();
// The real time since start-up and the current frame's time; the time manager
// installs them. Until then both read a monotonic clock.
void SetMovieTimeSources(MovieTimeSource realTime, MovieTimeSource frameTime);

class MoviePlayback
{
public:
    static constexpr int kAudioBufferSize = 16384;

    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // (Re)starts the movie from its first byte; the bytes stay the caller's.
    bool LoadMovieData(const std::uint8_t* bytes, int size);
    // False until 16 KB of the download have arrived.
    bool LoadMovieDataFromStream(WWW* download);
    // The per-frame step: true when a new picture went into the frame buffer.
    bool MovieUpdate();

    void Play();
    void Pause();
    // Rewinds; with sound, also empties the clip's buffer and rewinds the channel.
    void Stop();
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    // The channel that plays the clip, from the audio source that plays it.
    void SetAudioChannel(MovieAudioChannel* channel);

    int GetMovieWidth() const;
    int GetMovieHeight() const;
    int GetMovieAudioRate() const;
    int GetMovieAudioChannelCount() const;
    bool HasVideo() const { return m_TheoraHeaders != 0; }
    bool HasAudio() const { return m_VorbisHeaders != 0; }
    // Bits per second, estimated from the stream headers.
    int GetMovieBitrate() const;
    float GetDuration() const { return m_Duration; }
    bool IsLoaded() const { return m_IsLoaded; }
    bool IsPlaying() const { return m_Playing; }

    void SetTargetTexture(BaseVideoTexture* texture) { m_TargetTexture = texture; }
    void SetClip(MovieAudioClip* clip) { m_Clip = clip; }
    MovieAudioClip* GetClip() const { return m_Clip; }

    // Writes the visible 4:2:0 picture upside down into opaque ARGB32
    // pixels, destinationWidth pixels per row; an odd width or height also
    // fills the column beyond and the row below when they fit.
    static void YUVToRGB(const yuv_buffer& picture, const theora_info& info, std::uint8_t* destination,
                         int destinationWidth);

private:
    void Cleanup();
    int BufferData();
    void QueuePage();
    // Queues every page the sync layer holds; whether there was one.
    bool QueuePages();
    bool FindStreams();
    double GetMovieTime(bool audioPlaying);
    bool DecodeStep();
    bool DecodeSound();
    void FillEdges();
    void ReleaseDownload();
    bool ReadHeaders();

    ogg_sync_state m_OggSync;
    ogg_page m_OggPage;
    int m_TheoraHeaders = 0;
    ogg_stream_state m_TheoraStream;
    theora_info m_TheoraInfo;
    theora_comment m_TheoraComment;
    theora_state m_TheoraState;
    int m_VorbisHeaders = 0;
    ogg_stream_state m_VorbisStream;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisDSP;
    vorbis_block m_VorbisBlock;
    bool m_PlaybackBegun = false;
    bool m_FrameReady = false;
    double m_FrameTime = 0.0;
    int m_AudioBufferFill = 0;
    bool m_AudioBufferReady = false;
    std::uint8_t* m_AudioBuffer;
    std::int64_t m_AudioGranulePos = -1;
    double m_AudioTime = 0.0;
    bool m_EndOfData = false;
    const std::uint8_t* m_MovieBytes = nullptr;
    int m_MovieByteCount = 0;
    int m_ReadPosition = 0;
    double m_StartTime = 0.0;
    double m_LastMovieTime = 0.0;
    bool m_IsLoaded = false;
    bool m_Playing = false;
    bool m_Loop = false;
    float m_Duration = -1.0f;
    BaseVideoTexture* m_TargetTexture = nullptr;
    MovieAudioClip* m_Clip = nullptr;
    WWW* m_Download = nullptr;
    MovieAudioChannel* m_AudioChannel = nullptr;
};
