/*
 * Decodes an Ogg movie held in memory, Theora pictures and Vorbis sound, into a texture's image
 * and an audio clip. A load parses the headers and sets up the decoders; after Play, MovieUpdate
 * runs DecodeStep, which turns bytes into pages, packets and then sound blocks or one picture.
 * GetMovieTime decides when a picture is due, from the sound position while audio plays and
 * otherwise from a real-time clock. Starting over is a full reload of the same bytes, so they must
 * outlive their use here.
 */
#include "Runtime/Graphics/MoviePlayback.h"

#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/MovieAudio.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
double MonotonicSeconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// GetMovieTime reads s_RealTime, while a restart stamps m_StartTime from s_FrameTime; its 0.1 s
// step limit absorbs an offset between the two.
MovieTimeSource s_RealTime = &MonotonicSeconds;
MovieTimeSource s_FrameTime = &MonotonicSeconds;

// The Y'CbCr to RGB tables, built by the first playback. The clamping table
// is kept once per colour, its bytes already at their place in an ARGB32
// word (little-endian), so that a pixel is three lookups and two ors.
struct ConversionTables
{
    // Fixed-point terms scaled by 256, with black at Y = 16 and neutral chroma at 128 folded in:
    // luma[16] = 0, luma[235] = 65262 >> 8 = 254.
    int luma[256];
    int crToRed[256];
    int crToGreen[256];
    int cbToGreen[256];
    int cbToBlue[256];
    // Each possible sum must fall inside the table. Blue spans most: luma runs from -19 to 278 and
    // cbToBlue from -258 to 256, giving -277 to 534.
    std::uint32_t clampStorage[3][1024];
    // Indexed from -384 to 639.
    const std::uint32_t* clampRed = clampStorage[0] + 384;
    const std::uint32_t* clampGreen = clampStorage[1] + 384;
    const std::uint32_t* clampBlue = clampStorage[2] + 384;

    ConversionTables()
    {
        static_assert(std::endian::native == std::endian::little, "ARGB32 bytes as a little-endian word");
        for (int i = 0; i < 256; ++i)
        {
            luma[i] = (298 * i - 4768) >> 8;
            crToRed[i] = (409 * i - 52224) >> 8;
            crToGreen[i] = (208 * i - 26496) >> 8;
            cbToGreen[i] = (100 * i - 12672) >> 8;
            cbToBlue[i] = (516 * i - 65920) >> 8;
        }
        for (int i = -384; i < 640; ++i)
        {
            const std::uint32_t value = std::uint32_t(std::clamp(i, 0, 255));
            clampStorage[0][i + 384] = value << 8;
            clampStorage[1][i + 384] = value << 16;
            clampStorage[2][i + 384] = value << 24;
        }
    }
};

const ConversionTables& Tables()
{
    static const ConversionTables tables;
    return tables;
}

// The first comment "tag=value" of the exact tag, counted from 0.
const char* VorbisCommentQuery(const vorbis_comment& comments, const char* tag, int index)
{
    const std::size_t length = std::strlen(tag);
    for (int i = 0; i < comments.comments; ++i)
    {
        // The length test keeps comment[length] inside the comment, and index counts down on
        // matches alone. For "DURATION=12.5" the result points at "12.5".
        const char* comment = comments.user_comments[i];
        if (comments.comment_lengths[i] > int(length) && std::strncmp(comment, tag, length) == 0 &&
            comment[length] == '=' && index-- == 0)
            return comment + length + 1;
    }
    return nullptr;
}

void ScanDuration(const char* text, float& duration)
{
    if (text != nullptr)
        std::sscanf(text, "%f", &duration);
}
} // namespace

void SetMovieTimeSources(MovieTimeSource realTime, MovieTimeSource frameTime)
{
    s_RealTime = realTime != nullptr ? realTime : &MonotonicSeconds;
    s_FrameTime = frameTime != nullptr ? frameTime : &MonotonicSeconds;
}

MoviePlayback::MoviePlayback() : m_AudioBuffer(new std::uint8_t[kAudioBufferSize])
{
    Tables();
    // Cleared codec records make every later clear call safe, also after a
    // load that stopped half-way.
    std::memset(&m_TheoraStream, 0, sizeof(m_TheoraStream));
    std::memset(&m_TheoraInfo, 0, sizeof(m_TheoraInfo));
    std::memset(&m_TheoraComment, 0, sizeof(m_TheoraComment));
    std::memset(&m_TheoraState, 0, sizeof(m_TheoraState));
    std::memset(&m_VorbisStream, 0, sizeof(m_VorbisStream));
    std::memset(&m_VorbisInfo, 0, sizeof(m_VorbisInfo));
    std::memset(&m_VorbisComment, 0, sizeof(m_VorbisComment));
    std::memset(&m_VorbisDSP, 0, sizeof(m_VorbisDSP));
    std::memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
    ogg_sync_init(&m_OggSync);
}

MoviePlayback::~MoviePlayback()
{
    Cleanup();
    // Another playback may have taken over the clip, which then must keep its pointer.
    if (m_Clip != nullptr && m_Clip->GetMoviePlayback() == this)
        m_Clip->SetMoviePlayback(nullptr);
    delete[] m_AudioBuffer;
    ogg_sync_clear(&m_OggSync);
    ReleaseDownload();
}

void MoviePlayback::ReleaseDownload()
{
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

// The block goes before its DSP state and the info records last, since the DSP state refers to
// them. Can be called twice in a row.
void MoviePlayback::Cleanup()
{
    // A non-zero count means FindStreams handed over an Ogg stream. The block and DSP state may
    // still be zeroed after a failed load, which their clear functions accept.
    if (m_VorbisHeaders != 0)
    {
        ogg_stream_clear(&m_VorbisStream);
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisDSP);
    }
    if (m_TheoraHeaders != 0)
        ogg_stream_clear(&m_TheoraStream);
    if (m_TheoraState.i != nullptr)
        theora_clear(&m_TheoraState);
    // m_IsLoaded stays set, so Rewind clears these records here and again through LoadMovieData;
    // the first pass leaves them zeroed, with nothing more to free.
    if (m_IsLoaded)
    {
        vorbis_comment_clear(&m_VorbisComment);
        vorbis_info_clear(&m_VorbisInfo);
        theora_comment_clear(&m_TheoraComment);
        theora_info_clear(&m_TheoraInfo);
    }
    // Nothing is left to clear twice.
    m_VorbisHeaders = 0;
    m_TheoraHeaders = 0;
    std::memset(&m_TheoraState, 0, sizeof(m_TheoraState));
    std::memset(&m_VorbisDSP, 0, sizeof(m_VorbisDSP));
    std::memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
}

// A movie of 10000 bytes yields 4096, 4096, 1808 and then 0. Zero means no bytes at hand; a
// growing download may give more later.
int MoviePlayback::BufferData()
{
    char* buffer = ogg_sync_buffer(&m_OggSync, 4096);
    const int count = std::clamp(m_MovieByteCount - m_ReadPosition, 0, 4096);
    if (count > 0)
        std::memcpy(buffer, m_MovieBytes + m_ReadPosition, std::size_t(count));
    ogg_sync_wrote(&m_OggSync, count);
    m_ReadPosition += count;
    return count;
}

// Offers the page to both streams; libogg refuses one whose serial number is not the stream's, so
// it lands in the right one.
void MoviePlayback::QueuePage()
{
    if (m_TheoraHeaders != 0)
        ogg_stream_pagein(&m_TheoraStream, &m_OggPage);
    if (m_VorbisHeaders != 0)
        ogg_stream_pagein(&m_VorbisStream, &m_OggPage);
}

bool MoviePlayback::QueuePages()
{
    bool queued = false;
    while (ogg_sync_pageout(&m_OggSync, &m_OggPage) > 0)
    {
        QueuePage();
        m_EndOfData = false;
        queued = true;
    }
    return queued;
}

// Ogg puts the beginning-of-stream pages before all others. Each is tried as Theora, then as
// Vorbis, in a temporary stream; the first match of either codec is kept, other streams are
// dropped. Reading restarts at byte 0, so the sync layer must have been reset.
bool MoviePlayback::FindStreams()
{
    m_TheoraHeaders = 0;
    m_VorbisHeaders = 0;
    m_ReadPosition = 0;
    while (BufferData() != 0)
    {
        while (ogg_sync_pageout(&m_OggSync, &m_OggPage) > 0)
        {
            if (ogg_page_bos(&m_OggPage) == 0)
            {
                // The first page without that mark ends the search. It has left the sync layer
                // already, so unless queued now its packets would be lost.
                QueuePage();
                return true;
            }
            ogg_stream_state trial;
            ogg_packet packet;
            if (ogg_stream_init(&trial, ogg_page_serialno(&m_OggPage)) != 0)
                return false;
            if (ogg_stream_pagein(&trial, &m_OggPage) != 0 || ogg_stream_packetout(&trial, &packet) != 1)
            {
                ogg_stream_clear(&trial);
                return false;
            }
            if (m_TheoraHeaders == 0 && theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
            {
                // The struct copy hands the trial's buffers to the member, so the trial must not
                // be cleared here.
                m_TheoraStream = trial;
                m_TheoraHeaders = 1;
            }
            else if (m_VorbisHeaders == 0 &&
                     vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
            {
                m_VorbisStream = trial;
                m_VorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&trial);
        }
    }
    return false;
}

// Both codecs have three header packets. FindStreams parsed the first, so a count goes from 1 to
// 3, while 0 marks an absent stream that needs nothing.
bool MoviePlayback::ReadHeaders()
{
    ogg_packet packet;
    auto needs = [](int headers) { return headers == 1 || headers == 2; };
    while (needs(m_TheoraHeaders) || needs(m_VorbisHeaders))
    {
        while (needs(m_TheoraHeaders))
        {
            const int result = ogg_stream_packetout(&m_TheoraStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || theora_decode_header(&m_TheoraInfo, &m_TheoraComment, &packet) != 0)
            {
                ConsolePrintf("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++m_TheoraHeaders;
        }
        while (needs(m_VorbisHeaders))
        {
            const int result = ogg_stream_packetout(&m_VorbisStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
            {
                ConsolePrintf("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++m_VorbisHeaders;
        }
        // Buffered pages are used up before more bytes are read. Pages of one codec met while
        // waiting for the other are queued too.
        if (ogg_sync_pageout(&m_OggSync, &m_OggPage) > 0)
            QueuePage();
        else if (BufferData() == 0)
        {
            std::fprintf(stderr, "End of file while searching for codec headers.\n");
            return false;
        }
    }
    return true;
}

// Keeps the pointer, not a copy. Parses the headers, sets up the decoders and resets the playback
// state, but leaves m_Playing and m_Loop alone. With a clip and no channel yet, the result also
// depends on the clip being ready.
bool MoviePlayback::LoadMovieData(const std::uint8_t* bytes, int size)
{
    if (bytes == nullptr)
    {
        ErrorString("LoadMoveData got NULL!");
        m_IsLoaded = false;
        return false;
    }
    // A load that is tried again (a download that grew, a damaged movie)
    // starts from nothing; the earlier streams and decoders are released.
    Cleanup();
    ogg_sync_reset(&m_OggSync);
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    m_MovieBytes = bytes;
    m_MovieByteCount = size;

    // The decoder allocates its frames from the declared size at once.
    if (!FindStreams() || !ReadHeaders() ||
        (m_TheoraHeaders != 0 && !FitsLargestTexture(m_TheoraInfo.width, m_TheoraInfo.height, "Movie frame")))
    {
        vorbis_comment_clear(&m_VorbisComment);
        vorbis_info_clear(&m_VorbisInfo);
        theora_comment_clear(&m_TheoraComment);
        theora_info_clear(&m_TheoraInfo);
        return false;
    }

    if (m_TheoraHeaders != 0)
    {
        theora_decode_init(&m_TheoraState, &m_TheoraInfo);
        char tag[] = "DURATION";
        ScanDuration(theora_comment_query(&m_TheoraComment, tag, 0), m_Duration);
    }
    else
    {
        theora_info_clear(&m_TheoraInfo);
        theora_comment_clear(&m_TheoraComment);
    }
    if (m_VorbisHeaders != 0)
    {
        vorbis_synthesis_init(&m_VorbisDSP, &m_VorbisInfo);
        vorbis_block_init(&m_VorbisDSP, &m_VorbisBlock);
        // Read after the Theora tag, so the Vorbis duration wins where both exist.
        ScanDuration(VorbisCommentQuery(m_VorbisComment, "DURATION", 0), m_Duration);
    }
    else
    {
        vorbis_info_clear(&m_VorbisInfo);
        vorbis_comment_clear(&m_VorbisComment);
    }

    m_FrameTime = 0.0;
    m_IsLoaded = true;
    m_LastMovieTime = 0.0;
    m_AudioTime = 0.0;
    m_PlaybackBegun = false;
    m_FrameReady = false;
    m_AudioBufferReady = false;
    m_AudioBufferFill = 0;
    m_AudioGranulePos = -1;
    m_EndOfData = false;

    if (m_Clip != nullptr && m_AudioChannel == nullptr)
    {
        m_Clip->SetMoviePlayback(this);
        return m_Clip->IsReadyToPlay();
    }
    return true;
}

bool MoviePlayback::LoadMovieDataFromStream(WWW* download)
{
    if (download != m_Download)
    {
        ReleaseDownload();
        download->Retain();
        m_Download = download;
    }
    // LoadMovieData reads the bytes in place, so the lock spans the whole load.
    download->LockPartialData();
    bool loaded = false;
    // A finished download shorter than the buffer is the whole movie.
    const bool complete = download->IsDone() && download->GetPartialSize() > 0;
    // With too few bytes this returns false without parsing, and the call can be repeated. Sizes
    // are cut to the int range of the read position.
    if (complete || download->GetPartialSize() >= std::size_t(kAudioBufferSize))
        loaded = LoadMovieData(
            download->GetPartialData(),
            int(std::min<std::size_t>(download->GetPartialSize(), std::numeric_limits<int>::max())));
    download->UnlockPartialData();
    return loaded;
}

void MoviePlayback::Play()
{
    m_Playing = true;
    if (m_Clip != nullptr && m_AudioChannel != nullptr)
        m_AudioChannel->SetPaused(false);
}

void MoviePlayback::Pause()
{
    m_Playing = false;
    if (m_AudioChannel != nullptr)
        m_AudioChannel->SetPaused(true);
}

// Also goes back to the start and drops the clip's queued sound, which belongs to the old
// position.
void MoviePlayback::Stop()
{
    m_Playing = false;
    if (m_Clip != nullptr && m_AudioChannel != nullptr)
    {
        m_Clip->ClearStreamBuffer();
        m_AudioChannel->SetPaused(true);
        m_AudioChannel->SetPositionMilliseconds(0);
    }
    Rewind();
}

void MoviePlayback::Rewind()
{
    Cleanup();
    ogg_sync_reset(&m_OggSync);
    LoadMovieData(m_MovieBytes, m_MovieByteCount);
    // Taken after the load, so parsing does not count as playing time.
    m_StartTime = s_FrameTime();
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_AudioChannel != nullptr)
        m_AudioChannel->SetLooping(loop);
}

// The channel is borrowed; null detaches it. The loop flag is passed on because SetLoop may have
// run before a channel existed.
void MoviePlayback::SetAudioChannel(MovieAudioChannel* channel)
{
    m_AudioChannel = channel;
    if (channel != nullptr)
        channel->SetLooping(m_Loop);
}

// frame_width is the visible part; the coded width checked at load is a multiple of 16 and can be
// larger.
int MoviePlayback::GetMovieWidth() const
{
    return m_TheoraHeaders != 0 ? int(m_TheoraInfo.frame_width) : 0;
}

int MoviePlayback::GetMovieHeight() const
{
    return m_TheoraHeaders != 0 ? int(m_TheoraInfo.frame_height) : 0;
}

int MoviePlayback::GetMovieAudioRate() const
{
    return m_VorbisHeaders != 0 ? int(m_VorbisInfo.rate) : 0;
}

int MoviePlayback::GetMovieAudioChannelCount() const
{
    return m_VorbisHeaders != 0 ? m_VorbisInfo.channels : 0;
}

// A Theora stream without a target counts as 500000, so with a nominal Vorbis rate of 128000 the
// sum is 628000.
int MoviePlayback::GetMovieBitrate() const
{
    int bitrate = 0;
    if (m_TheoraHeaders != 0)
        bitrate = m_TheoraInfo.target_bitrate != 0 ? int(m_TheoraInfo.target_bitrate) : 500000;
    if (m_VorbisHeaders != 0)
    {
        if (m_VorbisInfo.bitrate_nominal > 0)
            bitrate += int(m_VorbisInfo.bitrate_nominal);
        else if (m_VorbisInfo.bitrate_upper > 0)
            bitrate += int(m_VorbisInfo.bitrate_upper);
    }
    return bitrate;
}

// Pictures are timed against this. While sound plays it follows the decoded sound, otherwise the
// real clock. Reading it has effects: it stores m_LastMovieTime and may shift m_StartTime.
double MoviePlayback::GetMovieTime(bool audioPlaying)
{
    const double now = s_RealTime();
    if (m_VorbisHeaders != 0 && audioPlaying)
    {
        const double rate = double(m_VorbisInfo.rate);
        // New sound is heard after what the clip buffers, taken as 65536 bytes: 0.37 s for 44.1
        // kHz stereo. With granule position 88200 decoded 0.05 s ago, the time is 2.0 + 0.05 -
        // 0.37 = 1.68 s.
        const double buffered = 65536.0 / (2.0 * rate * m_VorbisInfo.channels);
        // Until the first sound is decoded the clock stands at the movie's
        // start, not at the real time since start-up.
        const double sinceSound = m_AudioGranulePos < 0 ? 0.0 : now - m_AudioTime;
        m_LastMovieTime = sinceSound + std::max(0.0, double(m_AudioGranulePos) / rate) - buffered;
        return m_LastMovieTime;
    }
    double t = now - m_StartTime;
    // The clock moves on by at most 0.1 s per reading and never goes back.
    if (t > m_LastMovieTime + 0.1 || t < m_LastMovieTime)
    {
        // Both cases land on m_LastMovieTime + 0.1. After 2.0, a reading of 5.0 gives d = 2.9 and
        // one of 1.5 gives d = -0.6; t becomes 2.1 either way. Moving m_StartTime by d lets later
        // readings go on from there.
        const double d = t - m_LastMovieTime - 0.1;
        m_StartTime += d;
        t -= d;
    }
    m_LastMovieTime = t;
    return t;
}

// Moves decoded samples into the audio buffer or, when there are none, feeds one packet to the
// decoder. False means no packet is ready. Needs a Vorbis stream and a buffer that is not full.
bool MoviePlayback::DecodeSound()
{
    // A channel count that does not divide 16384 fills the buffer to the last
    // whole sample frame; waiting for exactly 16384 bytes would never end.
    const int channels = m_VorbisInfo.channels;
    // With 6 channels a sample frame has 12 bytes; 16384 % 12 = 4, so the capacity is 16380.
    const int capacity = kAudioBufferSize - kAudioBufferSize % (2 * channels);
    float** pcm = nullptr;
    const int available = vorbis_synthesis_pcmout(&m_VorbisDSP, &pcm);
    if (available > 0)
    {
        // In sample frames: an empty stereo buffer takes 4096. The rest stays in the decoder for
        // the next call.
        const int taken = std::min(available, ((capacity - m_AudioBufferFill) / 2) / channels);
        std::int16_t* out = reinterpret_cast<std::int16_t*>(m_AudioBuffer + m_AudioBufferFill);
        // Interleaves the per-channel float arrays. Peaks can exceed 1.0: 1.2 becomes 39320 and is
        // clamped to 32767, as it would not fit 16 bits.
        for (int i = 0; i < taken; ++i)
            for (int c = 0; c < channels; ++c)
                *out++ =
                    std::int16_t(std::clamp(std::floor(pcm[c][i] * 32767.0f + 0.5f), -32768.0f, 32767.0f));
        vorbis_synthesis_read(&m_VorbisDSP, taken);
        m_AudioBufferFill += taken * channels * 2;
        if (m_AudioBufferFill == capacity)
            m_AudioBufferReady = true;
        // The decoder's position includes the samples not taken, so they are subtracted: 10000 -
        // 1024 + 300 = 9276. A negative position is unknown, and counting goes on instead.
        if (m_VorbisDSP.granulepos >= 0)
            m_AudioGranulePos = m_VorbisDSP.granulepos - available + taken;
        else
            m_AudioGranulePos += taken;
        m_AudioTime = s_RealTime();
        return true;
    }
    ogg_packet packet;
    if (ogg_stream_packetout(&m_VorbisStream, &packet) > 0)
    {
        // A packet that fails to decode is skipped but counts as progress, so the caller tries the
        // next.
        if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&m_VorbisDSP, &m_VorbisBlock);
        return true;
    }
    return false;
}

// True means a picture came due and was consumed, at most one per call. False means that nothing
// can advance now or, with m_EndOfData set, that the data is used up.
bool MoviePlayback::DecodeStep()
{
    if (m_MovieBytes == nullptr && !m_IsLoaded)
        return false;
    const bool audioPlays = m_Clip != nullptr && m_AudioChannel != nullptr && m_AudioChannel->IsPlaying();
    const bool hasTheora = m_TheoraHeaders != 0;
    const bool hasVorbis = m_VorbisHeaders != 0;
    auto audioNeedsData = [&] { return hasVorbis && audioPlays && !m_AudioBufferReady; };

    for (;;)
    {
        // A pass that changes nothing would be repeated unchanged: the call
        // ends instead, and the next frame's call goes on.
        bool progress = false;
        while (audioNeedsData() && DecodeSound())
            progress = true;

        ogg_packet packet;
        while (hasTheora && !m_FrameReady && ogg_stream_packetout(&m_TheoraStream, &packet) > 0)
        {
            progress = true;
            // Late pictures must pass through the decoder too, because later ones are predicted
            // from them.
            const int decoded = theora_decode_packetin(&m_TheoraState, &packet);
            m_FrameTime = theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
            // A late picture is decoded but never converted or shown.
            if (decoded == 0 && m_FrameTime >= GetMovieTime(audioPlays))
                m_FrameReady = true;
        }

        // Pages the header search left in the sync layer are data too: a
        // short movie may have been read to its end by then.
        if (!m_FrameReady && !(m_AudioBufferReady && audioPlays) && m_ReadPosition >= m_MovieByteCount &&
            !QueuePages())
        {
            m_EndOfData = true;
            return false;
        }

        if ((!m_FrameReady && hasTheora) || audioNeedsData())
        {
            // Reads only while a picture or sound is missing, so decoding does not run far ahead
            // of the clock.
            if (BufferData() != 0)
                progress = true;
            QueuePages();
        }

        if (m_PlaybackBegun && hasVorbis && audioPlays && m_AudioBufferReady &&
            m_Clip->AppendStreamData(m_AudioBuffer, m_AudioBufferFill))
        {
            // Reached once the clip has taken the block; a full clip refuses it and gets the same
            // block again on a later call.
            m_AudioBufferFill = 0;
            m_AudioBufferReady = false;
            progress = true;
        }

        bool shown = false;
        if (m_PlaybackBegun && m_FrameReady && GetMovieTime(audioPlays) >= m_FrameTime)
        {
            yuv_buffer picture;
            if (m_TargetTexture != nullptr && m_TargetTexture->GetImageBuffer() != nullptr &&
                theora_decode_YUVout(&m_TheoraState, &picture) == 0)
                YUVToRGB(picture, m_TheoraInfo,
                         reinterpret_cast<std::uint8_t*>(m_TargetTexture->GetImageBuffer()),
                         m_TargetTexture->GetPaddedWidth());
            m_FrameReady = false;
            shown = true;
        }

        if (!m_PlaybackBegun || audioNeedsData())
        {
            if (((!hasTheora || m_FrameReady) && (!hasVorbis || !audioPlays || m_AudioBufferReady)) ||
                m_ReadPosition >= m_MovieByteCount)
            {
                // Playback begins with a first picture and, if audio plays, a full sound buffer,
                // or when the bytes run out, as a short movie may never fill it. Beginning counts
                // as progress, so the next pass can hand over sound and show the picture.
                progress = progress || !m_PlaybackBegun;
                m_PlaybackBegun = true;
            }
            if (shown)
                return true;
        }
        else
        {
            if (shown)
                return true;
            if (m_FrameReady || !hasTheora)
                return false;
        }
        if (!progress)
            return false;
    }
}

// Repeats the last row and column once into the padding, so that filtering at the edge blends
// picture colours: with width 500 in 512, column 499 goes to 500. Copying the row first lets the
// column loop fill the corner as well.
void MoviePlayback::FillEdges()
{
    const int width = GetMovieWidth();
    const int height = GetMovieHeight();
    const int paddedWidth = m_TargetTexture->GetPaddedWidth();
    const int paddedHeight = m_TargetTexture->GetPaddedHeight();
    std::uint32_t* image = m_TargetTexture->GetImageBuffer();
    if (height < paddedHeight && paddedHeight > 1)
        std::memcpy(image + std::size_t(height) * paddedWidth, image + std::size_t(height - 1) * paddedWidth,
                    std::size_t(paddedWidth) * 4);
    if (width < paddedWidth && paddedWidth > 1)
        for (int row = 0; row < paddedHeight; ++row)
            image[std::size_t(row) * paddedWidth + width] = image[std::size_t(row) * paddedWidth + width - 1];
}

bool MoviePlayback::MovieUpdate()
{
    if ((m_TheoraHeaders == 0 && m_VorbisHeaders == 0) || !m_Playing)
        return false;
    if (m_Download != nullptr)
    {
        m_Download->LockPartialData();
        // Pointer and size can change as data arrives, so both are fetched anew under the lock.
        m_MovieBytes = m_Download->GetPartialData();
        m_MovieByteCount =
            int(std::min<std::size_t>(m_Download->GetPartialSize(), std::numeric_limits<int>::max()));
    }
    bool result = false;
    if (DecodeStep() && m_TargetTexture != nullptr && m_TargetTexture->GetImageBuffer() != nullptr)
    {
        FillEdges();
        result = true;
    }
    if (m_Download != nullptr)
    {
        m_Download->UnlockPartialData();
        // More bytes may still arrive: their end is no end of the movie.
        if (!m_Download->IsDone())
            return result;
    }
    if (m_EndOfData)
    {
        if (m_Loop)
        {
            Cleanup();
            ogg_sync_reset(&m_OggSync);
            LoadMovieData(m_MovieBytes, m_MovieByteCount);
            m_StartTime = s_FrameTime();
        }
        else
        {
            // The decoders stay at the end, so Play alone finds no more data; Stop or Rewind
            // parses the movie again.
            m_Playing = false;
            if (m_AudioChannel != nullptr)
            {
                m_AudioChannel->SetPaused(true);
                m_AudioChannel->SetPositionMilliseconds(0);
                if (m_Clip != nullptr)
                    m_Clip->ClearStreamBuffer();
            }
        }
    }
    return result;
}

namespace
{
// The tables in locals: pixel stores could alias table pointers kept in
// memory, which would then be read again per pixel.
struct BlockConverter
{
    const int* luma;
    const int* crToRed;
    const int* crToGreen;
    const int* cbToGreen;
    const int* cbToBlue;
    const std::uint32_t* clampRed;
    const std::uint32_t* clampGreen;
    const std::uint32_t* clampBlue;

    explicit BlockConverter(const ConversionTables& tables)
        : luma(tables.luma), crToRed(tables.crToRed), crToGreen(tables.crToGreen),
          cbToGreen(tables.cbToGreen), cbToBlue(tables.cbToBlue), clampRed(tables.clampRed),
          clampGreen(tables.clampGreen), clampBlue(tables.clampBlue)
    {
    }

    // One pixel, stored as one opaque word: the frame buffer's alpha is
    // opaque from its set-up on, and reading it back would cost a third of
    // the conversion.
    void Convert(std::uint8_t lumaValue, std::uint8_t* pixel, std::ptrdiff_t red, std::ptrdiff_t green,
                 std::ptrdiff_t blue) const
    {
        // Y = 81, Cb = 90, Cr = 240 gives l = 75, red = 179, green = 91 - 15 = 76 and blue = -77;
        // the sums 254, -1 and -2 clamp to 254, 0 and 0. Signed types keep negative indexes
        // working.
        const std::ptrdiff_t l = luma[lumaValue];
        const std::uint32_t word = 0xFFu | clampRed[l + red] | clampGreen[l - green] | clampBlue[l + blue];
        std::memcpy(pixel, &word, 4);
    }

    // The rows of a block share its chroma pair; count is 2, or 1 for its
    // left column alone.
    template <int count>
    void Block(const std::uint8_t* luma0, const std::uint8_t* luma1, std::uint8_t* row0, std::uint8_t* row1,
               int cb, int cr) const
    {
        const std::ptrdiff_t red = crToRed[cr];
        const std::ptrdiff_t green = crToGreen[cr] + cbToGreen[cb];
        const std::ptrdiff_t blue = cbToBlue[cb];
        Convert(luma0[0], row0, red, green, blue);
        Convert(luma1[0], row1, red, green, blue);
        if constexpr (count == 2)
        {
            Convert(luma0[1], row0 + 4, red, green, blue);
            Convert(luma1[1], row1 + 4, red, green, blue);
        }
    }
};

#ifdef __SSE2__
// Sixteen columns of a row pair at once, with the tables' results to the
// bit: each table term splits into a multiple of 256 and a remainder small
// enough for 16-bit lanes, and saturation to bytes is the clamp.
class SixteenColumnConverter
{
public:
    // Reads 16 luma bytes per row and 8 of either chroma plane, and writes 64 bytes per row.
    // Centring chroma to -128..127 keeps the products within 16 bits.
    static void Convert(const std::uint8_t* luma0, const std::uint8_t* luma1, const std::uint8_t* cb,
                        const std::uint8_t* cr, std::uint8_t* row0, std::uint8_t* row1)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        const __m128i centredCb = _mm_sub_epi16(_mm_unpacklo_epi8(LoadEight(cb), zero), half);
        const __m128i centredCr = _mm_sub_epi16(_mm_unpacklo_epi8(LoadEight(cr), zero), half);
        // (409 Cr - 52224) >> 8 = c + (153 c + 128) >> 8, with c = Cr - 128.
        const __m128i red = _mm_add_epi16(centredCr, Remainder(centredCr, 153));
        // Shifted before adding, as in the tables: Cr = 240 and Cb = 90 give 91 - 15 = 76, while
        // shifting the sum 23424 - 3672 would give 77.
        const __m128i green = _mm_add_epi16(Remainder(centredCr, 208), Remainder(centredCb, 100));
        // (516 Cb - 65920) >> 8 = 2 d + (4 d + 128) >> 8, with d = Cb - 128.
        const __m128i blue = _mm_add_epi16(_mm_add_epi16(centredCb, centredCb), Remainder(centredCb, 4));
        // Each chroma term serves two neighbouring columns.
        const Terms left{_mm_unpacklo_epi16(red, red), _mm_unpacklo_epi16(green, green),
                         _mm_unpacklo_epi16(blue, blue)};
        const Terms right{_mm_unpackhi_epi16(red, red), _mm_unpackhi_epi16(green, green),
                          _mm_unpackhi_epi16(blue, blue)};
        Row(luma0, left, right, row0);
        Row(luma1, left, right, row1);
    }

private:
    struct Terms
    {
        __m128i red, green, blue;
    };

    static __m128i LoadEight(const std::uint8_t* bytes)
    {
        // Exactly 8 bytes; a 16-byte load could run past the chroma plane.
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    }

    // (factor x + 128) >> 8.
    static __m128i Remainder(__m128i centred, short factor)
    {
        // The largest product, 208 * -128 = -26624, fits 16 bits, and the arithmetic shift rounds
        // down as the tables do.
        return _mm_srai_epi16(
            _mm_add_epi16(_mm_mullo_epi16(centred, _mm_set1_epi16(factor)), _mm_set1_epi16(128)), 8);
    }

    // (298 Y - 4768) >> 8 = Y + (42 Y - 4768) >> 8.
    static __m128i Luma(__m128i y)
    {
        // 298 * 255 = 75990 would overflow a 16-bit lane; 42 * 255 = 10710 fits. Y = 81 gives 81 -
        // 6 = 75, as in the table.
        return _mm_add_epi16(
            y,
            _mm_srai_epi16(_mm_sub_epi16(_mm_mullo_epi16(y, _mm_set1_epi16(42)), _mm_set1_epi16(4768)), 8));
    }

    static void Row(const std::uint8_t* luma, const Terms& left, const Terms& right, std::uint8_t* row)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
        const __m128i lumaLeft = Luma(_mm_unpacklo_epi8(samples, zero));
        const __m128i lumaRight = Luma(_mm_unpackhi_epi8(samples, zero));
        const __m128i red =
            _mm_packus_epi16(_mm_add_epi16(lumaLeft, left.red), _mm_add_epi16(lumaRight, right.red));
        const __m128i green =
            _mm_packus_epi16(_mm_sub_epi16(lumaLeft, left.green), _mm_sub_epi16(lumaRight, right.green));
        const __m128i blue =
            _mm_packus_epi16(_mm_add_epi16(lumaLeft, left.blue), _mm_add_epi16(lumaRight, right.blue));
        // Bytes alpha, red, green, blue per pixel.
        const __m128i opaque = _mm_set1_epi8(char(0xFF));
        const __m128i alphaRed[2] = {_mm_unpacklo_epi8(opaque, red), _mm_unpackhi_epi8(opaque, red)};
        const __m128i greenBlue[2] = {_mm_unpacklo_epi8(green, blue), _mm_unpackhi_epi8(green, blue)};
        auto* pixels = reinterpret_cast<__m128i*>(row);
        for (int half = 0; half < 2; ++half)
        {
            // Each store completes four pixels; half 0 holds columns 0 to 7, half 1 columns 8 to
            // 15.
            _mm_storeu_si128(pixels + 2 * half, _mm_unpacklo_epi16(alphaRed[half], greenBlue[half]));
            _mm_storeu_si128(pixels + 2 * half + 1, _mm_unpackhi_epi16(alphaRed[half], greenBlue[half]));
        }
    }
};
#endif
} // namespace

// Converts the visible window and flips it, the top source row going to row height - 1. One chroma
// sample covers two rows and two columns.
void MoviePlayback::YUVToRGB(const yuv_buffer& picture, const theora_info& info, std::uint8_t* destination,
                             int destinationWidth)
{
    if (picture.u == nullptr)
        return;
    const BlockConverter converter(Tables());
    const int width = int(info.frame_width);
    const int height = int(info.frame_height);
    const int x0 = int(info.offset_x);
    const int y0 = int(info.offset_y);
    // Source rows and columns stay inside the decoded planes, also where an
    // odd size reaches one past the picture at the frame's edge.
    const int lastLumaRow = picture.y_height - 1;
    const int lastLumaColumn = picture.y_width - 1;
    const int lastChromaRow = picture.uv_height - 1;
    const int lastChromaColumn = picture.uv_width - 1;
    // The extra column of an odd width only where the row has room for it.
    const int columns = std::min(width + (width & 1), destinationWidth);
    // Column pairs below this need no clamping of their source columns.
    const int safeColumns =
        std::clamp(std::min({columns, lastLumaColumn + 1 - x0, 2 * (lastChromaColumn + 1 - x0 / 2)}), 0,
                   columns) &
        ~1;
    const std::ptrdiff_t stride = std::ptrdiff_t(destinationWidth) * 4;

    for (int i = 0; i < height; i += 2)
    {
        const int chromaRow = std::min(y0 / 2 + i / 2, lastChromaRow);
        const std::uint8_t* cb = picture.u + std::ptrdiff_t(chromaRow) * picture.uv_stride + x0 / 2;
        const std::uint8_t* cr = picture.v + std::ptrdiff_t(chromaRow) * picture.uv_stride + x0 / 2;
        const std::uint8_t* luma0 =
            picture.y + std::ptrdiff_t(std::min(y0 + i, lastLumaRow)) * picture.y_stride + x0;
        const std::uint8_t* luma1 =
            picture.y + std::ptrdiff_t(std::min(y0 + i + 1, lastLumaRow)) * picture.y_stride + x0;
        std::uint8_t* row0 = destination + std::ptrdiff_t(height - 1 - i) * stride;
        std::uint8_t* row1 = destination + std::ptrdiff_t(height - 2 - i) * stride;
        int j = 0;
#ifdef __SSE2__
        for (; j + 16 <= safeColumns; j += 16)
            SixteenColumnConverter::Convert(luma0 + j, luma1 + j, cb + j / 2, cr + j / 2, row0 + j * 4,
                                            row1 + j * 4);
#endif
        for (; j < safeColumns; j += 2)
            converter.Block<2>(luma0 + j, luma1 + j, row0 + j * 4, row1 + j * 4, cb[j / 2], cr[j / 2]);
        // The last columns: a source column past the plane repeats its last one.
        for (; j < columns; ++j)
        {
            // The row pointers already include the window offset, so it is subtracted from the
            // clamped column. With x0 = 0 and 15 luma columns, j = 15 reads column 14.
            const int chromaColumn = std::min(x0 / 2 + j / 2, lastChromaColumn) - x0 / 2;
            const int lumaColumn = std::min(x0 + j, lastLumaColumn) - x0;
            converter.Block<1>(luma0 + lumaColumn, luma1 + lumaColumn, row0 + j * 4, row1 + j * 4,
                               cb[chromaColumn], cr[chromaColumn]);
        }
    }
}
