// What the kit's decoders make of data in memory: every sample format heard
// at its level, and data that cannot hold the sound it declares refused.
#include "Tests/Runtime/Audio/Kit/LoopbackKit.h"
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"
#include "Tests/TestSupport/Audio/SoundFileFixture.h"

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using namespace kittest;

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A mono 16-bit RIFF WAVE image of silence whose header names the rate.
std::vector<std::uint8_t> WaveAt(std::uint32_t rate, std::uint32_t frames)
{
    std::vector<std::uint8_t> out;
    for (char c : std::string("RIFF"))
        out.push_back(std::uint8_t(c));
    PutLittleEndian(out, frames * 2 + 36, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(std::uint8_t(c));
    PutLittleEndian(out, 16, 4);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, rate, 4);
    PutLittleEndian(out, rate * 2, 4);
    PutLittleEndian(out, 2, 2);
    PutLittleEndian(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(std::uint8_t(c));
    PutLittleEndian(out, frames * 2, 4);
    out.resize(out.size() + frames * 2, 0);
    return out;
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
