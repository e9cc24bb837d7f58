// The kit system's statistics: the mixer's share of the output's time by
// the clock it is given, and the memory its samples and streams hold.
#include "Tests/Runtime/Audio/Kit/LoopbackKit.h"

#include <cstdint>
#include <vector>

namespace
{
using namespace kittest;

using AudioKitSystemTest = LoopbackKitTest;

// Each reading is a millisecond after the one before.
std::uint64_t g_Now = 0;
std::uint64_t Ticking()
{
    return g_Now += 1000000;
}

TEST_F(AudioKitSystemTest, TheCPUFigureIsTheMixersShareOfATenthOfASecondOfOutput)
{
    m_System.SetClock(&Ticking);
    float usage = -1.0f;
    ASSERT_EQ(m_System.GetCPUUsage(&usage), kAudioKitOK);
    EXPECT_EQ(usage, 0.0f);
    // Ten blocks, each timed at a millisecond, for 100 ms of output.
    Render(4800);
    ASSERT_EQ(m_System.GetCPUUsage(&usage), kAudioKitOK);
    EXPECT_FLOAT_EQ(usage, 10.0f);
    // Twenty for the next tenth.
    for (int block = 0; block < 20; ++block)
        Render(240);
    ASSERT_EQ(m_System.GetCPUUsage(&usage), kAudioKitOK);
    EXPECT_FLOAT_EQ(usage, 20.0f);
    AudioKitSystem closed;
    EXPECT_EQ(closed.GetCPUUsage(&usage), kAudioKitErrUninitialized);
}

TEST_F(AudioKitSystemTest, TheMemoryFigureCountsStoredSamplesAndWhatAStreamReadsAhead)
{
    const auto used = [this]
    {
        std::size_t bytes = 0;
        EXPECT_EQ(m_System.GetMemoryUsed(&bytes), kAudioKitOK);
        return bytes;
    };
    const std::vector<std::uint8_t> data =
        MakePCMWave(kRate, 2, 10 * kRate, [](int, std::uint32_t frame) { return (frame % 100) / 200.0; });
    const std::size_t idle = used();
    AudioKitSound* stored = MakeSound(data);
    ASSERT_NE(stored, nullptr);
    EXPECT_GE(used() - idle, std::size_t(10 * kRate * 4));
    stored->Release();
    EXPECT_EQ(used(), idle);
    // A stream holds its read-ahead, which the stream buffer size sets.
    for (const unsigned bufferBytes : {16384u, 64000u})
    {
        SCOPED_TRACE(bufferBytes);
        ASSERT_EQ(m_System.SetStreamBufferSize(bufferBytes, kAudioKitTimeRawBytes), kAudioKitOK);
        AudioKitSound* stream = MakeSound(data, true);
        ASSERT_NE(stream, nullptr);
        Play(stream);
        Render(kRate);
        const std::size_t streaming = used() - idle;
        EXPECT_GE(streaming, bufferBytes);
        EXPECT_LT(streaming, 3 * bufferBytes + 64 * 1024);
        stream->Release();
    }
    EXPECT_EQ(m_System.SetStreamBufferSize(0, kAudioKitTimeRawBytes), kAudioKitErrInvalidParam);
    EXPECT_EQ(m_System.SetStreamBufferSize(64000, kAudioKitTimePCM), kAudioKitErrInvalidParam);
}
} // namespace
