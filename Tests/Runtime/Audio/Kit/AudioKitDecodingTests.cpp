// What the kit's decoders make of data in memory: every sample format heard
// at its level, data that cannot hold the sound it declares refused, and a
// stream whose decoder fails on a seek never read again.
#include "Tests/Runtime/Audio/Kit/LoopbackKit.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/SoundFileFixture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace kittest;

// A mono wave of silence whose header names the rate.
std::vector<std::uint8_t> WaveAt(std::uint32_t rate, std::uint32_t frames)
{
    return MakePCMWave(rate, 1, frames, [](int, std::uint32_t) { return 0.0; });
}

using AudioKitDecodingTest = LoopbackKitTest;

TEST_F(AudioKitDecodingTest, FloatSamplesPlayAtTheirLevelDecompressedOrStreamed)
{
    const std::pair<const char*, int> formats[] = {
        {"32-bit float wave", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"64-bit float wave", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        // libsndfile writes float AIFF as AIFF-C.
        {"float AIFF-C", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    };
    for (const auto& [name, format] : formats)
    {
        const std::vector<std::uint8_t> data = MakeSoundFile(format, 1, kRate, kRate / 5);
        ASSERT_FALSE(data.empty()) << name;
        for (const bool stream : {false, true})
        {
            SCOPED_TRACE(testing::Message() << name << (stream ? ", streamed" : ""));
            AudioKitSound* sound = MakeSound(data, stream);
            ASSERT_NE(sound, nullptr) << AudioKitErrorString(m_LastResult);
            Play(sound);
            // The file holds a 440 Hz tone at 16000 / 32768.
            EXPECT_NEAR(Tone(Render(kRate / 10).left, 440.0f), 0.488f, 0.01f);
            sound->Release();
        }
    }
}

TEST_F(AudioKitDecodingTest, DataThatCannotHoldTheSoundItDeclaresIsRefused)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> data;
        int type;
    };
    const Case cases[] = {
        {"a wave at 2147483647 Hz", WaveAt(2147483647u, 100), kAudioKitTypeWav},
        {"a wave at 400000 Hz", WaveAt(400000, 100), kAudioKitTypeWav},
        {"a wave at 500 Hz", WaveAt(500, 100), kAudioKitTypeWav},
        // libsndfile opens it as Vorbis of an unknown, all but endless length.
        {"Ogg Vorbis with a damaged end stored as a wave",
         WithLastPageDamaged(MakeOggVorbis(1, 44100, 22050)), kAudioKitTypeWav},
    };
    for (const Case& c : cases)
    {
        for (const bool stream : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (stream ? ", streamed" : ""));
            EXPECT_EQ(MakeSound(c.data, stream, c.type), nullptr);
            EXPECT_EQ(m_LastResult, kAudioKitErrFileBad);
        }
    }
    // The bounds themselves are rates a sound may have.
    for (const std::uint32_t rate :
         {std::uint32_t(kAudioKitLowestSoundRate), std::uint32_t(kAudioKitHighestSoundRate)})
    {
        AudioKitSound* sound = MakeSound(WaveAt(rate, 100), false, kAudioKitTypeWav);
        ASSERT_NE(sound, nullptr) << rate;
        sound->Release();
    }
}
} // namespace

// A byte of the setup header damaged (past the page check) leaves a stream
// that opens but whose seeks fail; the library's state after such a seek
// divides by zero when it is read again, even after a seek back to the
// start that succeeds, so the stream ends there, once reported.
TEST_F(AudioKitDecodingTest, AVorbisStreamWhoseSeekFailsIsNotReadAgain)
{
    const std::vector<std::uint8_t> data = WithByteDamaged(MakeOggVorbis(2, 44100, 44100), 600, 0xFF);
    AudioKitSound* sound = MakeSound(data, true, kAudioKitTypeOggVorbis);
    ASSERT_NE(sound, nullptr) << AudioKitErrorString(m_LastResult);
    LogCapture log;
    // Moved before its first frame is decoded, as a source whose time is
    // set as it starts: the seek is the first call that meets the damage.
    AudioKitChannel* channel = Play(sound, true);
    channel->SetPosition(100, kAudioKitTimeMilliseconds);
    Render(kRate);
    bool playing = true;
    channel->IsPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("A streamed sound could not be decoded on"));
    sound->Release();
}
