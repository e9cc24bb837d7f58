#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Export/WWWCurl.h"
#include "Runtime/Graphics/MoviePlayback.h"
#include "Tests/Runtime/Audio/AudioSourceFixture.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/ToneAnalysis.h"
#include "Tests/TestSupport/Web/FakeDownload.h"
#include "Tests/TestSupport/Web/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using audiotest::AudioSourceTest;
using audiotest::kRate;

void WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 10000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(condition());
}

// The stereo frames with every stretch of silence of 64 frames or more left
// out: where a stream waited for its data, the output was silent.
std::vector<float> WithoutWaits(const std::vector<float>& stereo)
{
    constexpr std::size_t kLongest = 64;
    std::vector<float> kept;
    std::size_t silentFrom = 0;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = 0; i <= frames; ++i)
    {
        const bool silent = i < frames && stereo[2 * i] == 0.0f && stereo[2 * i + 1] == 0.0f;
        if (silent)
            continue;
        if (i - silentFrom < kLongest)
            kept.insert(kept.end(), stereo.begin() + std::ptrdiff_t(2 * silentFrom),
                        stereo.begin() + std::ptrdiff_t(2 * i));
        if (i < frames)
            kept.insert(kept.end(), {stereo[2 * i], stereo[2 * i + 1]});
        silentFrom = i + 1;
    }
    return kept;
}

double Correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t count = std::min(a.size(), b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

class Download
{
public:
    explicit Download(const std::string& url) : m_Request(new WWWCurl(url.c_str(), nullptr, -1, {}, false, 0))
    {
        m_Request->Retain();
    }
    ~Download() { m_Request->Release(); }
    WWWCurl* operator->() const { return m_Request; }
    WWWCurl* Get() const { return m_Request; }

private:
    WWWCurl* m_Request;
};

// The movie's clip as the movie sees it, keeping the answers to its offers of sound.
class RecordingClip final : public MovieAudioClip
{
public:
    explicit RecordingClip(AudioClip& clip) : m_Clip(clip) {}
    void SetStreamSources(WWW* download, MoviePlayback* playback) override
    {
        m_Clip.SetStreamSources(download, playback);
    }
    void SetMoviePlayback(MoviePlayback* playback) override { m_Clip.SetMoviePlayback(playback); }
    MoviePlayback* GetMoviePlayback() override { return m_Clip.GetMoviePlayback(); }
    bool IsReadyToPlay() override { return m_Clip.IsReadyToPlay(); }
    bool AppendStreamData(const std::uint8_t* bytes, int count) override
    {
        const bool accepted = m_Clip.AppendStreamData(bytes, count);
        answers.push_back({count, accepted});
        return accepted;
    }
    void ClearStreamBuffer() override { m_Clip.ClearStreamBuffer(); }

    struct Answer
    {
        int count;
        bool accepted;
        bool operator==(const Answer&) const = default;
    };
    std::vector<Answer> answers;

private:
    AudioClip& m_Clip;
};

// The movie's clock follows the output rendered so far.
double g_MovieClock = 0.0;
double MovieClock()
{
    return g_MovieClock;
}

class StreamSourcesTest : public AudioSourceTest
{
protected:
    std::vector<float> RenderStereo(unsigned frames)
    {
        std::vector<float> stereo(std::size_t(frames) * 2);
        EXPECT_EQ(m_Manager->GetKitSystem()->RenderLoopback(stereo.data(), frames), kAudioKitOK);
        return stereo;
    }
};

// A loopback server lets an Ogg Vorbis file out a little at a time into a
// real download, which a new clip streams from as a script's WWW.audioClip
// does: the clip is ready once its headers are in, well before the end, and
// plays the whole file, waiting where the bytes have not come yet.
TEST_F(StreamSourcesTest, AClipPlaysADownloadWhileItArrivesAndEndsOnlyAtItsEnd)
{
    const std::vector<std::uint8_t> ogg = MakeOggVorbis(2, kRate, 10 * kRate, nullptr, OggSignal::kSweep);
    auto released = std::make_shared<std::atomic<std::size_t>>(39);
    const auto body = std::make_shared<const std::string>(ogg.begin(), ogg.end());
    LoopbackHttpServer server(
        [&](const LoopbackHttpServer::Request&)
        {
            LoopbackHttpServer::Response response;
            response.sharedBody = body;
            response.releasedBytes = released;
            return response;
        });
    Download download(server.URL("/sweep.ogg"));
    const auto arrive = [&](std::size_t count)
    {
        released->store(std::min(count, ogg.size()));
        WaitFor([&] { return download->GetPartialSize() >= released->load(); });
    };
    arrive(39);

    // The open callback itself, as the kit calls it, with the download as its data.
    const auto open = [&]
    {
        unsigned size = 0;
        void* handle = nullptr;
        void* record = download.Get();
        const int result = AudioClip::StreamFileOpen(download->GetUrl(), 0, &size, &handle, &record);
        if (result == kAudioKitOK)
            AudioClip::StreamFileClose(handle, record);
        return result;
    };
    EXPECT_EQ(open(), kAudioKitErrNotReady);
    AudioClip* clip = NewObject<AudioClip>();
    clip->SetStreamSources(download.Get(), nullptr);
    EXPECT_FALSE(clip->IsReadyToPlay());
    arrive(40);
    EXPECT_EQ(open(), kAudioKitOK);
    // The stream's headers are not all there yet.
    EXPECT_FALSE(clip->IsReadyToPlay());
    std::size_t sent = 40;
    while (!clip->IsReadyToPlay() && sent < ogg.size())
        arrive(sent += 512);
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_LT(sent, ogg.size() / 4);
    EXPECT_EQ(clip->GetChannels(), 2);
    EXPECT_EQ(clip->GetFrequency(), kRate);

    AudioKitChannel* channel = clip->CreateChannel();
    ASSERT_NE(channel, nullptr);
    channel->SetMode3D(false);
    channel->SetPaused(false);
    // Each block of output lets out less than it plays at first, then more.
    std::vector<float> captured;
    int waits = 0;
    for (int block = 0; block < 1000; ++block)
    {
        const bool arriving = sent < ogg.size();
        if (arriving)
            arrive(sent += block < 100 ? 150 : 1500);
        const std::vector<float> stereo = RenderStereo(1024);
        waits += stereo.back() == 0.0f && stereo[stereo.size() - 2] == 0.0f;
        captured.insert(captured.end(), stereo.begin(), stereo.end());
        bool playing = false;
        channel->IsPlaying(&playing);
        if (arriving)
            ASSERT_TRUE(playing) << "ended in block " << block << " with " << sent << " bytes sent";
        else if (!playing)
            break;
    }
    WaitFor([&] { return download->IsDone(); });
    EXPECT_GT(waits, 10) << "the stream never had to wait for its bytes";

    const std::vector<std::int16_t> decoded = DecodeOggVorbis(ogg);
    ASSERT_EQ(decoded.size(), std::size_t(2 * 10 * kRate));
    std::vector<float> reference;
    for (const std::int16_t sample : decoded)
        reference.push_back(float(sample) / 32768.0f);
    const std::vector<float> played = WithoutWaits(captured);
    EXPECT_NEAR(double(played.size()), double(reference.size()), 2.0 * 1024);
    EXPECT_GT(Correlation(played, WithoutWaits(reference)), 0.99);
    DestroyObjectLocked(clip);
}

// Bytes that arrive in pieces of any size, in some rounds damaged after the
// first page: the stream waits, plays what it can decode and ends once the
// download is done, and never reads beyond what has arrived (the
// sanitizers watch) nor hangs.
TEST_F(StreamSourcesTest, DamagedBytesArrivingInAnyPiecesNeitherHangNorOutliveTheDownload)
{
    const std::vector<std::uint8_t> ogg = MakeOggVorbis(1, kRate, kRate / 2, nullptr, OggSignal::kSweep);
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        FakeDownload download("http://localhost/damaged.ogg");
        download.bytes = ogg;
        if (round % 2 == 1)
            for (int i = 0; i < 32; ++i)
                download.bytes[58 + random() % (ogg.size() - 58)] ^= std::uint8_t(1 + random() % 255);
        AudioClip* clip = NewObject<AudioClip>();
        clip->SetStreamSources(&download, nullptr);
        AudioKitChannel* channel = nullptr;
        bool playing = false;
        for (int block = 0; block < 2000 && (!download.done || channel == nullptr || playing); ++block)
        {
            download.Arrive(std::min(ogg.size(), download.arrived + random() % 3000));
            if (channel == nullptr && clip->IsReadyToPlay() && (channel = clip->CreateChannel()) != nullptr)
                channel->SetPaused(false);
            RenderStereo(512);
            if (channel != nullptr)
                channel->IsPlaying(&playing);
            if (download.done && channel == nullptr)
                break;
        }
        EXPECT_TRUE(download.done);
        if (round % 2 == 0)
        {
            EXPECT_NE(channel, nullptr) << "the whole sound never played";
        }
        EXPECT_FALSE(playing) << "still playing after the whole download";
        DestroyObjectLocked(clip);
        EXPECT_EQ(download.references, 0);
        EXPECT_EQ(download.locks, 0);
    }
}

// A movie with sound, as a movie texture and an audio source play it: the
// source hands its channel to the movie, which offers its sound in blocks
// of 16384 bytes, three of which the clip holds at once, and the output
// carries the movie's tone from start to end.
TEST_F(StreamSourcesTest, AMovieFeedsItsSoundThroughItsClipToTheSourcePlayingIt)
{
    std::ifstream file(MIVRA_TEST_MOVIE, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    SetMovieTimeSources(&MovieClock, &MovieClock);
    g_MovieClock = 0.0;
    {
        MoviePlayback movie;
        AudioClip* clip = NewObject<AudioClip>();
        RecordingClip recording(*clip);
        clip->SetStreamSources(nullptr, &movie);
        EXPECT_FALSE(clip->IsReadyToPlay()) << "no sound before the movie is read";
        movie.SetClip(&recording);
        ASSERT_TRUE(movie.LoadMovieData(bytes.data(), int(bytes.size())));
        EXPECT_TRUE(clip->IsReadyToPlay());
        EXPECT_EQ(clip->GetFrequency(), 44100);
        EXPECT_EQ(clip->GetChannels(), 2);

        AudioSource& source = MakeSource();
        source.SetClip(clip);
        source.Play(0);
        movie.Play();
        // The channel waits for the frame pass: nothing is read yet.
        for (int i = 0; i < 4; ++i)
            movie.MovieUpdate();
        using Answer = RecordingClip::Answer;
        const Answer accepted{MoviePlayback::kAudioBufferSize, true};
        const Answer refused{MoviePlayback::kAudioBufferSize, false};
        ASSERT_GE(recording.answers.size(), 4u);
        EXPECT_EQ(std::vector<Answer>(recording.answers.begin(), recording.answers.begin() + 4),
                  (std::vector<Answer>{accepted, accepted, accepted, refused}));
        EXPECT_EQ(std::count(recording.answers.begin(), recording.answers.end(), accepted), 3);

        m_Manager->Update();
        std::vector<float> left;
        for (int block = 0; block < 2 * kRate / 1024 + 20; ++block)
        {
            g_MovieClock += 1024.0 / kRate;
            movie.MovieUpdate();
            const std::vector<float> stereo = RenderStereo(1024);
            for (std::size_t i = 0; i < stereo.size(); i += 2)
                left.push_back(stereo[i]);
        }
        EXPECT_GT(std::count(recording.answers.begin(), recording.answers.end(), accepted), 10);
        const std::size_t onset = FindOnset(left, 0, 0.02f);
        ASSERT_LT(onset, std::size_t(kRate / 10));
        // Every tenth of a second up to nearly the end of the movie's two seconds.
        const std::size_t window = kRate / 10;
        for (std::size_t at = onset + window; at + window < onset + std::size_t(kRate * 19 / 10);
             at += window)
            EXPECT_NEAR(ToneAmplitude(left.data() + at, window, 440.0f, kRate), 0.5f, 0.05f)
                << "at " << double(at) / kRate << " s";
        DestroyObjectLocked(source.GetGameObject());
        m_GameObjects.clear();
        // A movie that lets go of its clip leaves it as it was.
        clip->SetMoviePlayback(nullptr);
        EXPECT_EQ(clip->GetFrequency(), 44100);
        EXPECT_EQ(clip->GetChannels(), 2);
        EXPECT_EQ(clip->GetBitsPerSample(), 16);
        // The recording stands between the movie and the clip: it lets go first.
        movie.SetClip(nullptr);
        movie.SetAudioChannel(nullptr);
        DestroyObjectLocked(clip);
    }
    SetMovieTimeSources(nullptr, nullptr);
}
} // namespace
