// Streams and long sounds: decoding that never keeps the mixer waiting,
// seeks that go straight to their place, a bound on what a stored sound
// decodes to, and a decoder failure that ends its stream once.
#include "Tests/Runtime/Audio/Kit/LoopbackKit.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/SoundFileFixture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
using namespace kittest;

using AudioKitStreamTest = LoopbackKitTest;

float Loudest(const std::vector<float>& samples)
{
    float loudest = 0.0f;
    for (float sample : samples)
        loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}

bool IsPlaying(AudioKitChannel* channel)
{
    bool playing = false;
    channel->IsPlaying(&playing);
    return playing;
}

unsigned PositionMilliseconds(AudioKitChannel* channel)
{
    unsigned position = 0;
    channel->GetPosition(&position, kAudioKitTimeMilliseconds);
    return position;
}

struct Kind
{
    const char* name;
    std::vector<std::uint8_t> data;
    // Frames a second of it decodes to.
    int rate;
};

// Twenty seconds of a 440 Hz tone in each decoder's format, and a tracker
// module of 23 s.
std::vector<Kind> Kinds()
{
    constexpr int kSourceRate = 22050;
    constexpr long kFrames = 20L * kSourceRate;
    return {
        {"Ogg Vorbis", MakeOggVorbis(1, kSourceRate, kFrames), kSourceRate},
        {"wave", MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kSourceRate, kFrames), kSourceRate},
        {"MPEG", MakeSoundFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, kSourceRate, kFrames),
         kSourceRate},
        {"tracker module", MakeTrackerModule(3), kRate},
    };
}

// Decoding a sound whole at its creation, and a stream's decoding, seeks
// and loops, run outside the mixer lock: the mixer never waits on a decoder.
TEST_F(AudioKitStreamTest, NoDecoderWorkHoldsTheMixerLock)
{
    for (Kind& kind : Kinds())
    {
        ASSERT_FALSE(kind.data.empty()) << kind.name;
        for (const bool stream : {false, true})
        {
            SCOPED_TRACE(testing::Message() << kind.name << (stream ? ", streamed" : ""));
            // Made on another thread while the mixer mixes.
            std::atomic<bool> made = false;
            AudioKitSound* sound = nullptr;
            std::thread maker(
                [&]
                {
                    sound = MakeSound(kind.data, stream);
                    made = true;
                });
            while (!made)
                Render(AudioKitSystem::kBlockFrames);
            maker.join();
            ASSERT_NE(sound, nullptr) << AudioKitErrorString(m_LastResult);
            AudioKitChannel* channel = Play(sound, true);
            Render(kRate / 2);
            channel->SetPosition(19500, kAudioKitTimeMilliseconds);
            Render(kRate);
            // Another play takes a stream over from the start.
            Play(sound, true);
            Render(kRate / 4);
            sound->Release();
        }
    }
    EXPECT_GT(m_System.GetDecodedFrames(), 0u);
    EXPECT_EQ(m_System.GetDecoderCallsUnderLock(), 0u);
}

// A stream moved far into its sound seeks there with its decoder's own seek:
// it decodes a few blocks, not all that lies before.
TEST_F(AudioKitStreamTest, AStreamMovesWithItsDecodersOwnSeek)
{
    for (Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        AudioKitSound* sound = MakeSound(kind.data, true);
        ASSERT_NE(sound, nullptr) << AudioKitErrorString(m_LastResult);
        AudioKitChannel* channel = Play(sound);
        Render(kRate / 10);
        const std::uint64_t before = m_System.GetDecodedFrames();
        channel->SetPosition(18000, kAudioKitTimeMilliseconds);
        const std::vector<float> heard = Render(kRate / 10).left;
        EXPECT_LT(m_System.GetDecodedFrames() - before, std::uint64_t(kind.rate));
        EXPECT_GT(Loudest(heard), 0.1f);
        EXPECT_NEAR(double(PositionMilliseconds(channel)), 18100.0, 30.0);
        sound->Release();
    }
}

// A looping stream moved many passes past its end goes to the same place in
// its sound, without decoding the passes that lie before.
TEST_F(AudioKitStreamTest, ALoopingStreamMovedPastItsEndTakesThePlaceWithinItsLoop)
{
    for (Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        AudioKitSound* sound = MakeSound(kind.data, true);
        ASSERT_NE(sound, nullptr) << AudioKitErrorString(m_LastResult);
        unsigned length = 0;
        ASSERT_EQ(sound->GetLengthMilliseconds(&length), kAudioKitOK);
        ASSERT_GT(length, 0u);
        AudioKitChannel* channel = Play(sound, true);
        Render(kRate / 10);
        const std::uint64_t before = m_System.GetDecodedFrames();
        channel->SetPosition(10 * length + 5000, kAudioKitTimeMilliseconds);
        const std::vector<float> heard = Render(kRate / 10).left;
        EXPECT_LT(m_System.GetDecodedFrames() - before, std::uint64_t(kind.rate));
        EXPECT_GT(Loudest(heard), 0.1f);
        EXPECT_NEAR(double(PositionMilliseconds(channel)), 5100.0, 30.0);
        sound->Release();
    }
}

// A module that plays 19,840 s from 2 KB, and an hour of Ogg Vorbis, would
// decode to gigabytes: stored, each streams instead, at its full length.
TEST_F(AudioKitStreamTest, ASoundThatWouldDecodeToMoreThanTheBoundStreams)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> data;
        unsigned milliseconds;
    };
    const Case cases[] = {
        {"a tracker module of 19,840 s", MakeTrackerModule(128, 31, 32), 19840000},
        {"an hour of Ogg Vorbis", MakeLongOggVorbis(1, kRate, 3600L * kRate), 3600000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        AudioKitSound* sound = MakeSound(c.data);
        ASSERT_NE(sound, nullptr) << AudioKitErrorString(m_LastResult);
        EXPECT_TRUE(sound->IsStream());
        unsigned length = 0;
        sound->GetLengthMilliseconds(&length);
        EXPECT_NEAR(double(length), double(c.milliseconds), 1000.0);
        AudioKitChannel* channel = Play(sound);
        EXPECT_GT(Loudest(Render(kRate / 2).left), 0.1f);
        // Near its end it plays on.
        channel->SetPosition(c.milliseconds - 60000, kAudioKitTimeMilliseconds);
        EXPECT_GT(Loudest(Render(kRate / 2).left), 0.1f);
        std::size_t bytes = 0;
        ASSERT_EQ(m_System.GetMemoryUsed(&bytes), kAudioKitOK);
        EXPECT_LT(bytes, std::size_t(4) << 20);
        sound->Release();
    }
}

// A looping stream whose decoder fails ends where its data did, with one
// report, and its decoder is not asked again, neither by the loop nor by a
// later play; one that holds no frames ends at once.
TEST_F(AudioKitStreamTest, AStreamWhoseDecoderFailsEndsThereOnceWithAReport)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> data;
        // Seconds of the tone it plays first, and the reports it makes.
        float seconds;
        std::size_t reports;
    };
    const Case cases[] = {
        {"a second link whose setup header is broken",
         ChainOggVorbis(
             {MakeOggVorbis(1, kRate, kRate / 2), WithSetupHeaderBroken(MakeOggVorbis(1, kRate, kRate))}),
         0.5f, 1},
        {"no frames", MakePCMWave(kRate, 1, 0, [](int, std::uint32_t) { return 0.0; }), 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioKitSound* sound = MakeSound(c.data, true);
        ASSERT_NE(sound, nullptr) << AudioKitErrorString(m_LastResult);
        LogCapture log;
        AudioKitChannel* channel = Play(sound, true);
        const std::vector<float> heard = Render(2 * kRate).left;
        const auto played = std::size_t(c.seconds * kRate);
        if (played > 0)
        {
            EXPECT_NEAR(Tone(std::vector<float>(heard.begin(), heard.begin() + std::ptrdiff_t(played) - 2400),
                             440.0f),
                        0.4f, 0.02f);
        }
        EXPECT_EQ(Loudest(std::vector<float>(heard.begin() + std::ptrdiff_t(played) + 1000, heard.end())),
                  0.0f);
        EXPECT_FALSE(IsPlaying(channel));
        ASSERT_EQ(log.Count(), c.reports);
        if (c.reports > 0)
        {
            EXPECT_TRUE(log.Contains("A streamed sound could not be decoded on"));
        }
        const std::uint64_t decoded = m_System.GetDecodedFrames();
        channel = Play(sound, true);
        Render(kRate / 2);
        EXPECT_FALSE(IsPlaying(channel));
        EXPECT_EQ(m_System.GetDecodedFrames(), decoded);
        EXPECT_EQ(log.Count(), c.reports);
        sound->Release();
    }
}
} // namespace
