/*
 * Plays short movies through MovieTexture and MoviePlayback with the clock, the texture device,
 * the sound and the downloads faked. A test loads a movie from bytes or a fake download, calls
 * Play, then alternates steps of the clock with UpdateVideoTextures. A longer list of uploads
 * after a step means a new picture, and the colours in the image buffer tell which one. The clock
 * and the audio clip are reached through statics that the fixture sets before each test, so
 * textures must be destroyed before these hooks are taken away. The conversion tests need no movie
 * and call YUVToRGB on planes of their own.
 */
#include "PlatformDependent/CommonWebPlugin/WWW.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/MovieAudio.h"
#include "Runtime/Graphics/MovieTexture.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/Web/FakeDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<std::uint8_t> ReadMovie(const char* name)
{
    // A file that cannot be opened gives an empty vector and no error, so a wrong directory shows
    // up as failures in the tests that load the movie.
    std::ifstream file(std::string(MIVRA_TEST_MOVIES) + "/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Two pages of one logical stream whose packets no movie codec knows.
std::vector<std::uint8_t> OtherCodecFile()
{
    std::vector<std::uint8_t> file;
    ogg_stream_state stream;
    ogg_stream_init(&stream, 99);
    unsigned char data[64] = "not a movie codec";
    for (int i = 0; i < 2; ++i)
    {
        ogg_packet packet{};
        packet.packet = data;
        packet.bytes = sizeof(data);
        packet.b_o_s = i == 0;
        packet.e_o_s = i == 1;
        packet.packetno = i;
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        // Flushing after each packet forces out a page although 64 bytes would not fill one; that
        // is what makes two pages of two packets.
        while (ogg_stream_flush(&stream, &page) != 0)
        {
            file.insert(file.end(), page.header, page.header + page.header_len);
            file.insert(file.end(), page.body, page.body + page.body_len);
        }
    }
    ogg_stream_clear(&stream);
    return file;
}

// The movie with its Theora frame declared as 65520 x 65520: the
// identification header of its first page patched, the page's checksum
// made anew.
std::vector<std::uint8_t> HugeFrameMovie(const std::vector<std::uint8_t>& movie)
{
    std::vector<std::uint8_t> file = movie;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The sync layer works on its own copy of the bytes, and the pages it returns point into that
    // copy, not into file.
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_page page;
    // The offset follows the pages because they lie back to back in the file. A return other than
    // 1, for no more pages or for skipped bytes, ends the loop before the two can drift apart.
    for (std::size_t offset = 0; ogg_sync_pageout(&sync, &page) == 1;
         offset += std::size_t(page.header_len + page.body_len))
    {
        // 22 bytes are the 10 before the patched fields (7 of signature, 3 of version) and the 12
        // of the fields themselves, so a shorter body cannot be written past its end.
        if (page.body_len < 22 || std::memcmp(page.body, "\x80theora", 7) != 0)
            continue;
        // Frame size in macroblocks (16 bits each), then the picture (24 bits
        // each) and its offsets.
        const std::uint8_t fields[] = {0x0f, 0xff, 0x0f, 0xff, 0x00, 0xff, 0xf0, 0x00, 0xff, 0xf0, 0, 0};
        // 0x0fff macroblocks of 16 pixels are 4095 * 16 = 65520, the same size as the 0x00fff0 in
        // the picture fields. Frame and picture agree, so the header contradicts itself nowhere
        // and is wrong only in its size.
        std::memcpy(page.body + 10, fields, sizeof(fields));
        // Without a matching checksum the Ogg layer would drop the page, and the size check under
        // test would never see the header.
        ogg_page_checksum_set(&page);
        // Header and body both go back into the file: the header holds the new checksum, the body
        // the new sizes.
        std::memcpy(file.data() + offset, page.header, std::size_t(page.header_len));
        std::memcpy(file.data() + offset + std::size_t(page.header_len), page.body,
                    std::size_t(page.body_len));
        break;
    }
    ogg_sync_clear(&sync);
    return file;
}

// Time in seconds, read by both movie time sources. It moves only when a test moves it, so no
// result depends on the speed of the machine.
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}

// The generated bars: frame f shows colour f % 6 left of column 48 and
// (f + 3) % 6 right of it, as Y'CbCr.
constexpr int kBars[6][3] = {
    {81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}, {170, 166, 16}, {128, 128, 128},
};

struct RGB
{
    int r, g, b;
};

// Floating-point conversion from video-range Y'CbCr, kept apart from the integer one under test.
// Bar 0 has Y 81, Cb 90, Cr 240: y is 1.164 * 65 = 75.66, red 75.66 + 1.596 * 112 = 254.4, while
// green and blue fall just below zero and clamp to 0, giving {254, 0, 0}.
RGB ExpectedColour(int bar)
{
    const double y = 1.164 * (kBars[bar][0] - 16);
    const double cb = kBars[bar][1] - 128;
    const double cr = kBars[bar][2] - 128;
    auto clamp = [](double v) { return int(std::lround(std::clamp(v, 0.0, 255.0))); };
    return {clamp(y + 1.596 * cr), clamp(y - 0.813 * cr - 0.391 * cb), clamp(y + 2.018 * cb)};
}

// Rows count in memory order and are as long as the padded width, not the texture width. Byte 0 of
// a pixel is alpha, so the colour starts at byte 1.
RGB PixelAt(const BaseVideoTexture& texture, int x, int row)
{
    const std::uint8_t* pixel =
        reinterpret_cast<const std::uint8_t*>(texture.GetImageBuffer() + row * texture.GetPaddedWidth() + x);
    return {pixel[1], pixel[2], pixel[3]};
}

// Two steps of slack per channel cover the loss of the codec and the rounding of the conversion.
bool Near(RGB a, RGB b)
{
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// The frame whose bars the picture of the bars movie shows (-1 for none);
// 0 for the other movies.
int ShownFrame(const BaseVideoTexture& texture)
{
    // Only the bars movie is 101 pixels wide, so its width serves to recognise it among the test
    // movies.
    if (texture.GetDataWidth() != 101)
        return 0;
    // The colours repeat after six frames, so the result is the frame number modulo 6: ten
    // pictures read 0 to 5, then 0 to 3. Columns 10 and 80 lie well to either side of the border
    // at column 48.
    for (int frame = 0; frame < 6; ++frame)
        if (Near(PixelAt(texture, 10, 25), ExpectedColour(frame)) &&
            Near(PixelAt(texture, 80, 25), ExpectedColour((frame + 3) % 6)))
            return frame;
    return -1;
}

// Keeps what the playback last asked of the channel. The position starts at -1, so a 0 proves that
// a rewind was really requested.
class FakeChannel : public MovieAudioChannel
{
public:
    bool IsPlaying() override { return !paused; }
    void SetPaused(bool value) override { paused = value; }
    void SetPositionMilliseconds(unsigned int value) override { position = int(value); }
    void SetLooping(bool value) override { looping = value; }

    bool paused = false;
    int position = -1;
    bool looping = false;
};

// Stands in for the audio subsystem's clip: a stream buffer of at most 65535
// bytes, drained by the test as the audio thread would.
class FakeClip : public MovieAudioClip
{
public:
    void SetStreamSources(WWW*, MoviePlayback* value) override { playback = value; }
    void SetMoviePlayback(MoviePlayback* value) override { playback = value; }
    MoviePlayback* GetMoviePlayback() override { return playback; }
    bool IsReadyToPlay() override { return true; }
    bool AppendStreamData(const std::uint8_t* bytes, int count) override
    {
        // A chunk is taken whole or refused whole, and a refused one leaves the counters alone. Of
        // chunks of 16384 bytes three fit; a fourth would make 65536, one byte too many.
        if (buffer.size() + count > 65535)
            return false;
        buffer.insert(buffer.end(), bytes, bytes + count);
        chunks.push_back(count);
        received += count;
        return true;
    }
    void ClearStreamBuffer() override
    {
        buffer.clear();
        ++clears;
    }

    MoviePlayback* playback = nullptr;
    std::vector<std::uint8_t> buffer;
    // The size of each accepted chunk. Like received, it survives both ClearStreamBuffer and the
    // draining done by the tests, so it tells what the movie delivered in all.
    std::vector<int> chunks;
    int received = 0;
    int clears = 0;
};

constexpr int kClipID = 4242;
// The lambdas given to SetMovieAudioHooks capture nothing, so they find the clip of the running
// test through this static.
FakeClip* s_Clip = nullptr;

// Owns the fakes and every texture made through Make. GoogleTest builds a new fixture for each
// test, so recorded uploads and chunks start empty every time.
class MovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTextureModel();
        // Starting off zero keeps the time of the clock and the time within the movie from being
        // the same number by chance.
        s_Now = 0.0123;
        SetMovieTimeSources(&FakeNow, &FakeNow);
        s_Clip = &m_Clip;
        // The first hook turns an id into a clip and gives null for any other id, so the default 0
        // of Loaded means a movie without a clip. The second supplies the id that a streamed movie
        // ends up with.
        SetMovieAudioHooks({[](int id) -> MovieAudioClip* { return id == kClipID ? s_Clip : nullptr; },
                            [] { return kClipID; }});
    }
    // The textures go while the clip can still be looked up and the fake clock still runs. A test
    // that destroys a texture itself must take it out of m_Textures as well, or it would be
    // destroyed twice here.
    void TearDown() override
    {
        for (MovieTexture* texture : m_Textures)
            DestroyObjectLocked(texture);
        SetMovieAudioHooks({});
        SetMovieTimeSources(nullptr, nullptr);
    }

    MovieTexture* Make()
    {
        m_Textures.push_back(NewObject<MovieTexture>());
        return m_Textures.back();
    }

    // A serialized movie as loading leaves it.
    MovieTexture* Loaded(const std::vector<std::uint8_t>& movie, int clip = 0)
    {
        MovieTexture* texture = Make();
        texture->SetMovieData(movie.data(), int(movie.size()));
        texture->SetAudioClip(clip);
        // The movie is parsed here, not in SetMovieData, so the data and the clip id have to be
        // set before.
        texture->OnAfterLoad(1);
        return texture;
    }

    // Advances the clock and the video textures; the frame each step showed
    // (-1 for none), the clip drained after every step as the audio thread would.
    std::vector<int> Run(MovieTexture* texture, int steps, double step, bool drain = true)
    {
        std::vector<int> shown;
        for (int i = 0; i < steps; ++i)
        {
            s_Now += step;
            // The count covers the whole device: with several textures playing, a step also counts
            // as showing something when another texture made the upload.
            const std::size_t uploads = m_Device.uploads.size();
            BaseVideoTexture::UpdateVideoTextures();
            shown.push_back(m_Device.uploads.size() > uploads ? ShownFrame(*texture) : -1);
            if (drain)
                m_Clip.buffer.clear();
        }
        return shown;
    }

    // Leaves the pictures in the order shown. A picture that matches no bars also reads as -1 and
    // is dropped, so in the expected lists it appears as a missing entry.
    static std::vector<int> Shown(const std::vector<int>& steps)
    {
        std::vector<int> frames;
        std::copy_if(steps.begin(), steps.end(), std::back_inserter(frames), [](int f) { return f != -1; });
        return frames;
    }

    RecordingTextureDevice m_Device;
    FakeClip m_Clip;
    FakeChannel m_Channel;
    std::vector<MovieTexture*> m_Textures;
    const std::vector<std::uint8_t> m_Bars = ReadMovie("bars.ogv");
    const std::vector<std::uint8_t> m_Narrow = ReadMovie("narrow.ogv");
    const std::vector<std::uint8_t> m_Surround = ReadMovie("surround.ogv");
    const std::vector<std::uint8_t> m_Trio = ReadMovie("trio.ogv");
};

// A picture of 100 x 50 gets the next powers of two, 128 x 64, and one column and row of padding
// where there is room. The scale maps texture coordinates to the picture: 100 / 128 and 50 / 64
// are both 0.78125.
TEST_F(MovieTest, FrameBufferAndDeviceTextureFollowThePictureSize)
{
    MovieTexture* texture = Make();
    ImageReference destination(4, 4, kTexFormatARGB32);
    EXPECT_FALSE(texture->ExtractImage(&destination, 0));
    texture->InitVideoMemory(100, 50);
    EXPECT_EQ(texture->GetTextureWidth(), 128);
    EXPECT_EQ(texture->GetTextureHeight(), 64);
    EXPECT_EQ(texture->GetPaddedWidth(), 101);
    EXPECT_EQ(texture->GetPaddedHeight(), 51);
    EXPECT_FLOAT_EQ(texture->GetUVScale().x, 0.78125f);
    EXPECT_FLOAT_EQ(texture->GetUVScale().y, 0.78125f);
    const std::uint8_t* image = reinterpret_cast<const std::uint8_t*>(texture->GetImageBuffer());
    // The new buffer must be opaque black: alpha 255 in byte 0, then three zeros.
    for (int i = 0; i < 101 * 51; ++i)
        ASSERT_TRUE(image[i * 4] == 255 && image[i * 4 + 1] == 0 && image[i * 4 + 2] == 0 &&
                    image[i * 4 + 3] == 0);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].width, 128);
    EXPECT_EQ(m_Device.uploads[0].format, kTexFormatARGB32);
    EXPECT_TRUE(m_Device.uploads[0].fullUpload);
    ASSERT_EQ(m_Device.params.size(), 1u);
    EXPECT_EQ(m_Device.params[0].filterMode, 1);
    EXPECT_EQ(m_Device.params[0].wrapMode, 1);
    EXPECT_TRUE(texture->ExtractImage(&destination, 0));

    // 256 is a power of two already, so the picture fills the texture, no room is left for padding
    // and the scale is 1.
    texture->InitVideoMemory(256, 256);
    EXPECT_EQ(texture->GetPaddedWidth(), 256);
    EXPECT_EQ(texture->GetPaddedHeight(), 256);
    EXPECT_FLOAT_EQ(texture->GetUVScale().x, 1.0f);

    LogCapture log;
    MovieTexture* huge = Make();
    // 70000 * 70000 is 4.9 billion, more than 32 bits hold. The allocation must be refused with an
    // error, and the calls below must cope with a texture that has no buffer.
    huge->InitVideoMemory(70000, 70000);
    EXPECT_TRUE(log.Contains("integer overflow in multiplication"));
    EXPECT_EQ(huge->GetImageBuffer(), nullptr);
    huge->UploadTextureData();
    EXPECT_FALSE(huge->ExtractImage(&destination, 0));
}

TEST_F(MovieTest, PlaysFrameByFrameWithBarColoursAndReplicatedEdges)
{
    MovieTexture* texture = Loaded(m_Bars);
    EXPECT_EQ(texture->GetDataWidth(), 101);
    EXPECT_EQ(texture->GetDataHeight(), 51);
    // The pictures come a tenth of a second apart and there are ten of them, so 12.5 s is a figure
    // declared in the file and not the playing time.
    EXPECT_FLOAT_EQ(texture->GetMoviePlayback().GetDuration(), 12.5f);
    texture->Play();
    std::vector<int> frames;
    // 60 steps of 0.05 s are 3 s, three times the length of the movie; the limit ends the loop
    // should playback never stop.
    for (int i = 0; i < 60 && texture->IsPlaying(); ++i)
    {
        s_Now += 0.05;
        const std::size_t uploads = m_Device.uploads.size();
        BaseVideoTexture::UpdateVideoTextures();
        if (m_Device.uploads.size() == uploads)
            continue;
        frames.push_back(ShownFrame(*texture));
        // Bilinear filtering at the border of the picture reads one texel beyond it. Column 101
        // must therefore repeat column 100, and row 51 row 50, or a seam of old colour would show.
        for (int row = 0; row < 51; ++row)
            ASSERT_EQ(texture->GetImageBuffer()[row * 102 + 101], texture->GetImageBuffer()[row * 102 + 100]);
        ASSERT_EQ(
            std::memcmp(texture->GetImageBuffer() + 51 * 102, texture->GetImageBuffer() + 50 * 102, 102 * 4),
            0);
        // Only the padded picture, 102 x 52, is uploaded per frame, not the full power-of-two
        // texture.
        EXPECT_EQ(m_Device.uploads.back().width, 102);
        EXPECT_EQ(m_Device.uploads.back().height, 52);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3}));
    EXPECT_FALSE(texture->IsPlaying());
}

TEST_F(MovieTest, RealTimeClockMovesAtMostATenthOfASecondPerReading)
{
    MovieTexture* texture = Loaded(m_Bars);
    texture->Play();
    // Half a picture's time per frame; a two-second stall and a minute of
    // pause skip no pictures, and a frozen clock shows none.
    std::vector<int> shown = Shown(Run(texture, 6, 0.05));
    auto more = [&](const std::vector<int>& frames)
    { shown.insert(shown.end(), frames.begin(), frames.end()); };
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Shown(Run(texture, 4, 0.0)), (std::vector<int>{}));
    // The two seconds count as 0.1 s, the time of one picture. Counted in full they would run past
    // the end of the movie, which lasts one second.
    more(Shown(Run(texture, 1, 2.0)));
    more(Shown(Run(texture, 2, 0.05)));
    texture->Pause();
    EXPECT_EQ(Shown(Run(texture, 1, 60.0)), (std::vector<int>{}));
    texture->Play();
    // One second of steps is enough for the rest. The list below goes from 4 straight to 0: the
    // picture left out as late is the one that would read 5.
    more(Shown(Run(texture, 20, 0.05)));
    // A reading after a jump is a tenth later: one picture there is late.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3}));
}

TEST_F(MovieTest, WithTheClipPlayingSoundComesFirstAndPicturesFollowIt)
{
    MovieTexture* texture = Loaded(m_Bars, kClipID);
    // Loading alone must tie the clip to this movie's playback, before any call to Play.
    ASSERT_EQ(m_Clip.playback, &texture->GetMoviePlayback());
    texture->GetMoviePlayback().SetAudioChannel(&m_Channel);
    texture->Play();
    // The real clock nearly stands still: the sound moves the pictures on,
    // one chunk of it played per frame.
    std::vector<int> steps;
    for (int i = 0; i < 100 && texture->IsPlaying(); ++i)
    {
        s_Now += 0.01;
        const std::size_t uploads = m_Device.uploads.size();
        BaseVideoTexture::UpdateVideoTextures();
        if (m_Device.uploads.size() > uploads)
        {
            // The clip must hold at least one chunk before the first picture appears, since the
            // position in the sound is what times the pictures.
            EXPECT_GE(m_Clip.received, MoviePlayback::kAudioBufferSize);
            steps.push_back(ShownFrame(*texture));
        }
        // 16384 bytes are 16384 / 176400 = 0.093 s of sound, a little less than one picture lasts,
        // so the pictures have no reason to skip. The minimum guards the erase when less is
        // buffered.
        m_Clip.buffer.erase(m_Clip.buffer.begin(),
                            m_Clip.buffer.begin() + std::min<std::size_t>(m_Clip.buffer.size(), 16384));
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3}));
    ASSERT_FALSE(m_Clip.chunks.empty());
    // Only full chunks are handed over, so a remainder at the end may be missing. With 16384 bytes
    // a chunk, ten of them make 163840, which passes the lower bound of 160016 below.
    for (int chunk : m_Clip.chunks)
        EXPECT_EQ(chunk, MoviePlayback::kAudioBufferSize);
    // 1 s of 16-bit stereo at 44.1 kHz, in whole chunks.
    EXPECT_GE(m_Clip.received, 176400 - MoviePlayback::kAudioBufferSize);
    EXPECT_FALSE(texture->IsPlaying());
    // Reaching the end pauses the channel, sets it back to the start and empties the stream
    // buffer, so no old sound is left for the next Play.
    EXPECT_TRUE(m_Channel.paused);
    EXPECT_EQ(m_Channel.position, 0);
    EXPECT_GE(m_Clip.clears, 1);
}

// Started at any time after start-up: until its first sound is decoded the
// audio clock stands at the movie's start, so no picture counts as late.
// (How early a file's first sound comes depends on how it interleaves its
// pages; the three-channel movie's comes after its first pictures.)
TEST_F(MovieTest, WithSoundEveryPictureShowsWhenTheMovieStarts)
{
    for (const std::vector<std::uint8_t>* movie : {&m_Bars, &m_Trio})
        for (const double start : {0.0123, 2.0, 30.0})
        {
            SCOPED_TRACE(testing::Message()
                         << (movie == &m_Bars ? "bars" : "trio") << " started at " << start);
            s_Now = start;
            // Assigning new fakes resets their contents but keeps their addresses, so s_Clip stays
            // valid. Textures of earlier rounds are still alive, but they have ended and upload
            // nothing more, so the count belongs to this round's movie.
            m_Clip = FakeClip();
            m_Channel = FakeChannel();
            MovieTexture* texture = Loaded(*movie, kClipID);
            texture->GetMoviePlayback().SetAudioChannel(&m_Channel);
            texture->Play();
            int shown = 0;
            for (int i = 0; i < 200 && texture->IsPlaying(); ++i)
            {
                s_Now += 0.01;
                const std::size_t uploads = m_Device.uploads.size();
                BaseVideoTexture::UpdateVideoTextures();
                shown += m_Device.uploads.size() > uploads ? 1 : 0;
                m_Clip.buffer.erase(m_Clip.buffer.begin(),
                                    m_Clip.buffer.begin() +
                                        std::min<std::size_t>(m_Clip.buffer.size(), 16384));
            }
            EXPECT_FALSE(texture->IsPlaying());
            EXPECT_EQ(shown, 10);
        }
}

TEST_F(MovieTest, ANonLoopingMovieStopsAtItsEndAndALoopingOneStartsAgain)
{
    MovieTexture* texture = Loaded(m_Bars);
    texture->Play();
    EXPECT_EQ(Shown(Run(texture, 40, 0.05)).size(), 10u);
    EXPECT_FALSE(texture->IsPlaying());
    // Play does not rewind. The stream is still at its end, so the next update finds nothing to
    // show and stops the movie again; only after Stop does it start from picture 0.
    texture->Play();
    EXPECT_TRUE(Shown(Run(texture, 5, 0.05)).empty());
    EXPECT_FALSE(texture->IsPlaying());
    texture->Stop();
    texture->Play();
    EXPECT_EQ(Shown(Run(texture, 6, 0.05)), (std::vector<int>{0, 1}));

    // The channel is attached just long enough to see SetLoop reach it, and is gone again before
    // the movie runs on.
    texture->GetMoviePlayback().SetAudioChannel(&m_Channel);
    texture->SetLoop(true);
    EXPECT_TRUE(m_Channel.looping);
    texture->GetMoviePlayback().SetAudioChannel(nullptr);
    // The run goes on after pictures 0 and 1. The first eight entries finish that pass, and the 0
    // after the second 3 is the movie starting over.
    const std::vector<int> looped = Shown(Run(texture, 30, 0.05));
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_EQ(looped, (std::vector<int>{2, 3, 4, 5, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5}));
}

TEST_F(MovieTest, SixChannelsAndOnePixelWidePicturesPlayToTheEnd)
{
    MovieTexture* surround = Loaded(m_Surround, kClipID);
    EXPECT_EQ(surround->GetMoviePlayback().GetMovieAudioChannelCount(), 6);
    // The Vorbis comment wins over the Theora one.
    EXPECT_FLOAT_EQ(surround->GetMoviePlayback().GetDuration(), 10.0f);
    surround->GetMoviePlayback().SetAudioChannel(&m_Channel);
    surround->Play();
    // The clock does not move at all here; the clip emptied after every step is what carries the
    // movie to its end.
    Run(surround, 100, 0.0);
    EXPECT_FALSE(surround->IsPlaying());
    ASSERT_FALSE(m_Clip.chunks.empty());
    // Six channels of 16 bits make 12 bytes per sample frame. 16384 leaves a remainder of 4, so a
    // chunk of the full size would split a frame and shift the channels of the next one.
    EXPECT_EQ(m_Clip.chunks[0] % 12, 0);

    MovieTexture* narrow = Loaded(m_Narrow);
    // One pixel is a power of two, so the texture is one column wide and has no room for padding.
    EXPECT_EQ(narrow->GetPaddedWidth(), 1);
    narrow->Play();
    // The uploads of the surround movie are in the same list, so these are picked out by texture.
    // The single one comes from loading; Play itself uploads nothing.
    EXPECT_EQ(std::count_if(m_Device.uploads.begin(), m_Device.uploads.end(),
                            [&](const auto& upload) { return upload.textureID == narrow->GetTextureID(); }),
              1);
    Run(narrow, 10, 0.1);
    EXPECT_FALSE(narrow->IsPlaying());
    // The upload from loading and four pictures.
    EXPECT_EQ(std::count_if(m_Device.uploads.begin(), m_Device.uploads.end(),
                            [&](const auto& upload) { return upload.textureID == narrow->GetTextureID(); }),
              5);
}

TEST_F(MovieTest, ADownloadInRandomChunksIsParsedFromSixteenKilobytesAndPlays)
{
    FakeDownload download("http://localhost/movie.ogv");
    download.bytes = m_Surround;
    MovieTexture* texture = Make();
    texture->InitStream(&download);
    EXPECT_EQ(texture->GetAudioClip(), kClipID);
    EXPECT_EQ(m_Clip.playback, &texture->GetMoviePlayback());
    // Below the 16 KB threshold the data is not parsed yet, so Play has no effect and has to be
    // called again later.
    download.arrived = 10000;
    EXPECT_FALSE(texture->ReadyToPlay());
    texture->Play();
    EXPECT_FALSE(texture->IsPlaying());
    download.arrived = MoviePlayback::kAudioBufferSize;
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    EXPECT_EQ(texture->GetDataWidth(), 16);

    // The fixed seed gives the same chunks in every run, so a failure can be repeated.
    std::mt19937 random(7);
    int shown = 0;
    for (int i = 0; i < 400 && texture->IsPlaying(); ++i)
    {
        // Adds 0 to 399 bytes per step, capped at the file's size. Steps without new data occur
        // too, and done is set only together with the last byte.
        download.arrived = std::min(download.bytes.size(), download.arrived + random() % 400);
        download.done = download.arrived == download.bytes.size();
        s_Now += 0.05;
        const std::size_t uploads = m_Device.uploads.size();
        BaseVideoTexture::UpdateVideoTextures();
        shown += m_Device.uploads.size() > uploads;
        // Running out of data in the middle of a download must only hold the movie up. It may end
        // once everything has arrived.
        ASSERT_TRUE(texture->IsPlaying() || download.done);
    }
    EXPECT_EQ(shown, 10);
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_EQ(download.locks, 0);
    // Two references are held on the download at this point. InitStream with another download
    // gives back one, and destroying the texture gives back the other.
    EXPECT_EQ(download.references, 2);
    FakeDownload replacement("http://localhost/movie.ogv");
    texture->InitStream(&replacement);
    EXPECT_EQ(download.references, 1);
    // The downloads are locals and are gone before TearDown, so the texture that refers to them
    // has to be destroyed here.
    DestroyObjectLocked(texture);
    m_Textures.clear();
    EXPECT_EQ(download.references, 0);
    EXPECT_EQ(replacement.references, 0);
}

TEST_F(MovieTest, AFinishedDownloadShorterThanSixteenKilobytesPlays)
{
    // The test depends on this: a file below the threshold can never reach it, so only the
    // finished download can make the movie ready.
    ASSERT_LT(m_Bars.size(), std::size_t(MoviePlayback::kAudioBufferSize));
    FakeDownload download("http://localhost/movie.ogv");
    download.bytes = m_Bars;
    download.arrived = m_Bars.size() / 2;
    MovieTexture* texture = Make();
    texture->InitStream(&download);
    texture->Play();
    EXPECT_FALSE(texture->IsPlaying());
    download.arrived = m_Bars.size();
    download.done = true;
    EXPECT_TRUE(texture->ReadyToPlay());
    texture->Play();
    EXPECT_TRUE(texture->IsPlaying());
    DestroyObjectLocked(texture);
    m_Textures.pop_back();
}

TEST_F(MovieTest, ReadinessOfADownloadComparesTheRemainingTimeWithTheDuration)
{
    // One download as the readiness check sees it. The padding is a least size in bytes, reached
    // by adding zeros after the movie.
    struct Case
    {
        const std::vector<std::uint8_t>* movie;
        std::size_t padding;
        float progress;
        double eta;
        bool done;
        bool ready;
    };
    // Surround has a duration of 10 s; narrow none and a bitrate of 500000:
    // 100000 bytes at a quarter make 400000 bytes, 6.4 s.
    const double tenPercent = double(1.1f);
    // A movie is ready when the remaining download time is strictly less than its duration times
    // 1.1f, so exactly the limit is too late. For surround that is about 11 s, for narrow about
    // 7.04 s. The factor is widened from float because 1.1f is slightly more than 1.1. With a
    // progress of 0 no total size can be estimated, so only a finished download counts as ready.
    const Case cases[] = {
        {&m_Surround, 0, 0.5f, 10 * tenPercent - 1e-6, false, true},
        {&m_Surround, 0, 0.5f, 10 * tenPercent, false, false},
        {&m_Narrow, 100000, 0.25f, 6.4 * tenPercent - 1e-6, false, true},
        {&m_Narrow, 100000, 0.25f, 6.4 * tenPercent + 1e-6, false, false},
        {&m_Narrow, 100000, 0.0f, 0.0, false, false},
        {&m_Narrow, 100000, 0.0f, 0.0, true, true},
    };
    for (const Case& c : cases)
    {
        FakeDownload download("http://localhost/movie.ogv");
        download.bytes = *c.movie;
        // Taking the larger size means that padding never cuts a movie short; 0 leaves it as it
        // is.
        download.bytes.resize(std::max(download.bytes.size(), c.padding));
        download.arrived = download.bytes.size();
        download.progress = c.progress;
        download.eta = c.eta;
        download.done = c.done;
        MovieTexture* texture = Make();
        texture->InitStream(&download);
        EXPECT_EQ(texture->ReadyToPlay(), c.ready) << c.padding << " " << c.progress << " " << c.eta;
        DestroyObjectLocked(texture);
        m_Textures.pop_back();
    }
    // A movie with its own data has no download to wait for.
    EXPECT_TRUE(Loaded(m_Bars)->ReadyToPlay());
}

TEST_F(MovieTest, BadMovieDataIsReportedAndNeverPlays)
{
    LogCapture log;
    MovieTexture* empty = Loaded({});
    EXPECT_TRUE(log.Contains("LoadMoveData got NULL!"));
    log.Clear();
    // Play tries to load again, which is why the message comes a second time after the log was
    // cleared.
    empty->Play();
    EXPECT_TRUE(log.Contains("LoadMoveData got NULL!"));
    EXPECT_FALSE(empty->IsPlaying());
    EXPECT_FALSE(empty->ReadyToPlay());
    EXPECT_EQ(empty->GetImageBuffer(), nullptr);
    // None of these may rely on a loaded movie.
    empty->Pause();
    empty->Stop();
    empty->Rewind();

    // Refused from its header, before the decoder allocates its frames.
    log.Clear();
    MovieTexture* huge = Loaded(HugeFrameMovie(m_Bars));
    EXPECT_FALSE(huge->GetMoviePlayback().IsLoaded());
    EXPECT_TRUE(log.Contains("Movie frame of 65520 x 65520 is larger than the largest texture (4096)"));

    // 300 bytes end before the headers are complete, so there is nothing to set a decoder up with.
    MovieTexture* truncated = Loaded(std::vector<std::uint8_t>(m_Bars.begin(), m_Bars.begin() + 300));
    EXPECT_FALSE(truncated->GetMoviePlayback().IsLoaded());
    // A valid Ogg file of another codec loads, knows no stream and shows nothing.
    MovieTexture* other = Loaded(OtherCodecFile());
    EXPECT_TRUE(other->GetMoviePlayback().IsLoaded());
    EXPECT_FALSE(other->GetMoviePlayback().HasVideo());
    EXPECT_FALSE(other->GetMoviePlayback().HasAudio());
    EXPECT_EQ(other->GetImageBuffer(), nullptr);
    other->Play();
    // Drops the uploads recorded so far, so that the check after the run sees only what this movie
    // did.
    m_Device.ClearCalls();
    Run(other, 5, 0.05);
    EXPECT_TRUE(m_Device.uploads.empty());

    // Damaged bytes anywhere: the movie plays to its end or not at all.
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round)
    {
        std::vector<std::uint8_t> damaged = round < 6 ? m_Bars : m_Surround;
        // The value is 1 to 255 and never 0, so each XOR really changes its byte.
        for (int i = 0; i < 20; ++i)
            damaged[random() % damaged.size()] ^= std::uint8_t(1 + random() % 255);
        // Rounds 0, 3, 6 and 9 also lose their tail, possibly all of it. The cut comes after the
        // damage, since a modulo by an empty size would be undefined.
        if (round % 3 == 0)
            damaged.resize(random() % damaged.size());
        MovieTexture* texture = Loaded(damaged, kClipID);
        texture->GetMoviePlayback().SetAudioChannel(&m_Channel);
        // All rounds share the channel, and a movie that ends leaves it paused; the next one would
        // begin with a channel that is not playing.
        m_Channel.paused = false;
        texture->Play();
        // 6 s of clock, far more than the movies last, so a movie still playing afterwards is
        // stuck.
        Run(texture, 60, 0.1);
        EXPECT_FALSE(texture->IsPlaying());
        DestroyObjectLocked(texture);
        m_Textures.pop_back();
    }
}

TEST_F(MovieTest, TheListReachesEveryTextureAndAdvancesOnlyPlayingOnes)
{
    MovieTexture* first = Loaded(m_Bars);
    MovieTexture* second = Loaded(m_Bars);
    first->Play();
    second->Play();
    BaseVideoTexture::PauseVideoTextures();
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_FALSE(second->IsPlaying());
    second->Play();
    m_Device.ClearCalls();
    Run(second, 4, 0.05);
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(m_Device.uploads.empty());
    for (const auto& upload : m_Device.uploads)
        EXPECT_EQ(upload.textureID, second->GetTextureID());
    BaseVideoTexture::StopVideoTextures();
    EXPECT_FALSE(second->IsPlaying());
    // The texture is destroyed while it plays. It must leave the list of video textures on its way
    // out, or the update below would reach a deleted object.
    first->Play();
    DestroyObjectLocked(first);
    m_Textures.erase(m_Textures.begin());
    m_Device.ClearCalls();
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_TRUE(m_Device.uploads.empty());
}

// Pictures of odd sizes whose visible part ends at the decoded planes' edge:
// the conversion stays inside both the planes and the destination.
TEST_F(MovieTest, ConversionOfOddPicturesStaysInsideThePlanesAndTheBuffer)
{
    struct Case
    {
        int planeWidth, planeHeight, x0, y0, width, height, destinationWidth;
    };
    // In the first three cases offset plus size is exactly the plane's size, such as 1 + 3 = 4,
    // with an odd offset or size. Reading pixels in pairs from there would step past the last
    // column or row.
    const Case cases[] = {
        {4, 4, 1, 1, 3, 3, 4},
        {2, 8, 1, 0, 1, 8, 1},
        {8, 2, 0, 1, 8, 1, 8},
        {16, 16, 0, 0, 15, 13, 16},
    };
    for (const Case& c : cases)
    {
        // The planes have exactly the size described, with no spare bytes, so a memory checker can
        // notice a read beyond them.
        std::vector<std::uint8_t> luma(std::size_t(c.planeWidth) * c.planeHeight, 180);
        std::vector<std::uint8_t> chroma(std::size_t(c.planeWidth / 2) * (c.planeHeight / 2), 128);
        yuv_buffer picture{};
        picture.y_width = picture.y_stride = c.planeWidth;
        picture.y_height = c.planeHeight;
        picture.uv_width = picture.uv_stride = c.planeWidth / 2;
        picture.uv_height = c.planeHeight / 2;
        picture.y = luma.data();
        // Both chroma planes may be the same one: 128 everywhere means no colour, so red, green
        // and blue all equal the scaled luma.
        picture.u = picture.v = chroma.data();
        theora_info info{};
        info.frame_width = c.width;
        info.frame_height = c.height;
        info.offset_x = c.x0;
        info.offset_y = c.y0;
        // A guard row below the image, as in the frame buffer.
        std::vector<std::uint8_t> buffer(std::size_t(c.destinationWidth) * (c.height + 1) * 4, 0);
        MoviePlayback::YUVToRGB(picture, info, buffer.data() + c.destinationWidth * 4, c.destinationWidth);
        // Grey 180 over the whole picture: the luma table rounds 1.164 * 164 down to 190.
        const std::uint8_t* first = buffer.data() + c.destinationWidth * 4;
        EXPECT_EQ(first[1], 190);
        EXPECT_EQ(first[2], 190);
        EXPECT_EQ(first[3], 190);
        // The last pixel of the last row, found with the destination's width as stride. For 3 x 3
        // in rows of 4 it is pixel 2 * 4 + 2 = 10.
        const std::uint8_t* last = first + (std::size_t(c.height - 1) * c.destinationWidth + c.width - 1) * 4;
        EXPECT_EQ(last[1], 190) << c.width << "x" << c.height;
    }
}

// Every Cb and Cr pair with every luma value, through the wide path and its
// scalar tail alike, against the integer formula, to the bit.
TEST_F(MovieTest, ConversionOfEveryValueFollowsTheIntegerFormula)
{
    // Chroma column = Cb, chroma row = Cr; 16 columns more than the 256 pairs
    // leave a tail that no 16-wide step covers.
    constexpr int kChromaWidth = 256 + 7;
    // 2 * 263 = 526 columns are 32 steps of 16 and 14 columns more.
    constexpr int kWidth = 2 * kChromaWidth;
    constexpr int kHeight = 2 * 256;
    std::vector<std::uint8_t> chromaB(std::size_t(kChromaWidth) * 256);
    std::vector<std::uint8_t> chromaR(chromaB.size());
    for (int row = 0; row < 256; ++row)
        for (int column = 0; column < kChromaWidth; ++column)
        {
            // The cast wraps, so columns 256 to 262 hold Cb 0 to 6 again; the check below undoes
            // this with its modulo 256.
            chromaB[std::size_t(row) * kChromaWidth + column] = std::uint8_t(column);
            chromaR[std::size_t(row) * kChromaWidth + column] = std::uint8_t(row);
        }
    std::vector<std::uint8_t> luma(std::size_t(kWidth) * kHeight);
    yuv_buffer picture{};
    picture.y_width = picture.y_stride = kWidth;
    picture.y_height = kHeight;
    picture.uv_width = picture.uv_stride = kChromaWidth;
    picture.uv_height = 256;
    picture.y = luma.data();
    picture.u = chromaB.data();
    picture.v = chromaR.data();
    theora_info info{};
    info.frame_width = kWidth;
    info.frame_height = kHeight;
    std::vector<std::uint8_t> buffer(std::size_t(kWidth) * kHeight * 4);
    auto clamp = [](int value) { return std::clamp(value, 0, 255); };
    // Each round gives the four samples of every block four new luma values.
    for (int round = 0; round < 64; ++round)
    {
        // Round 0 uses 0 to 3 and round 63 uses 252 to 255, so over all rounds each chroma pair
        // meets every luma value.
        for (int row = 0; row < kHeight; ++row)
            for (int column = 0; column < kWidth; ++column)
                luma[std::size_t(row) * kWidth + column] =
                    std::uint8_t(4 * round + 2 * (row & 1) + (column & 1));
        MoviePlayback::YUVToRGB(picture, info, buffer.data(), kWidth);
        int wrong = 0;
        for (int row = 0; row < kHeight; ++row)
            for (int column = 0; column < kWidth; ++column)
            {
                const int y = luma[std::size_t(row) * kWidth + column];
                const int cb = column / 2 % 256;
                const int cr = row / 2;
                // Fixed point with 8 fractional bits: 298 / 256 is 1.164 and 4768 is 298 * 16, the
                // black level. Luma rounds down, whereas the chroma terms round to nearest, since
                // 52224 is 409 * 128 less half of 256. Each term is shifted by itself; joining the
                // two of green under one shift would be off by one for some pairs.
                const int l = (298 * y - 4768) >> 8;
                const int expected[4] = {255, clamp(l + ((409 * cr - 52224) >> 8)),
                                         clamp(l - ((208 * cr - 26496) >> 8) - ((100 * cb - 12672) >> 8)),
                                         clamp(l + ((516 * cb - 65920) >> 8))};
                // The image is stored bottom row first, so picture row 0 is the last row of the
                // buffer.
                const std::uint8_t* pixel =
                    buffer.data() + (std::size_t(kHeight - 1 - row) * kWidth + column) * 4;
                // Every wrong channel is counted, but only the first five of a round are printed;
                // the assertion after the loops then ends the test at that round.
                for (int channel = 0; channel < 4; ++channel)
                    if (pixel[channel] != expected[channel] && ++wrong <= 5)
                        ADD_FAILURE() << "Y " << y << " Cb " << cb << " Cr " << cr << " channel " << channel
                                      << ": " << int(pixel[channel]) << " instead of " << expected[channel];
            }
        ASSERT_EQ(wrong, 0) << "round " << round;
    }
}

TEST_F(MovieTest, SerializedFieldsRoundTripAndLoadTheMovie)
{
    MovieTexture* texture = Loaded(m_Bars);
    texture->SetLoop(true);
    texture->SetAudioClip(kClipID);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { texture->Transfer(write); }));
    MovieTexture* read = Make();
    ReadFromMemoryBuffer<StreamReadTransfer>(bytes, 0, [&](auto& transfer) { read->Transfer(transfer); });
    // Transfer only fills in the fields; the movie is parsed and the clip attached here.
    read->OnAfterLoad(1);
    EXPECT_TRUE(read->GetLoop());
    EXPECT_EQ(read->GetAudioClip(), kClipID);
    // Both textures name the same clip, which now belongs to the one that loaded last.
    EXPECT_EQ(m_Clip.playback, &read->GetMoviePlayback());
    EXPECT_TRUE(read->GetMoviePlayback().IsLoaded());
    EXPECT_EQ(read->GetDataWidth(), 101);
    EXPECT_FALSE(read->HasNoTrackedReferences());
    EXPECT_EQ(read->GetWrapMode(), 1);
}
} // namespace
