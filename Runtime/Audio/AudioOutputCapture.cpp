/*
 * Turns the game clock's progress into frames of mixed sound and keeps them in a WAVE file.
 * FromEnvironment opens the file and writes a header for zero frames. RenderUntil then mixes the
 * due frames, converts them to 16-bit bytes, appends them and has WriteHeader rewrite the sizes
 * from m_Frames.
 */
#include "Runtime/Audio/AudioOutputCapture.h"

#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/Audio/WaveHeader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int kChannels = 2;
constexpr std::uint32_t kFrameBytes = kChannels * 2;
// The data's size must fit the header's 32-bit fields.
constexpr std::uint32_t kMaxFrames = (std::numeric_limits<std::uint32_t>::max() - 36) / kFrameBytes;
} // namespace

std::unique_ptr<AudioOutputCapture> AudioOutputCapture::FromEnvironment()
{
    const char* path = std::getenv("MIVRA_AUDIO_CAPTURE");
    if (path == nullptr || *path == '\0')
        return nullptr;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        ErrorString("The audio capture file could not be made: " + std::string(path));
        return nullptr;
    }
    auto capture = std::unique_ptr<AudioOutputCapture>(new AudioOutputCapture(file));
    // Reserves the header's place, since RenderUntil appends at the file's end.
    capture->WriteHeader();
    return capture;
}

AudioOutputCapture::AudioOutputCapture(std::FILE* file) : m_File(file) {}

AudioOutputCapture::~AudioOutputCapture()
{
    std::fclose(m_File);
}

void AudioOutputCapture::RenderUntil(AudioKitSystem& system, double gameSeconds)
{
    // The capture mixes on the game's clock, so a mixer kept waiting leaves
    // no gap in it: it says so instead.
    if (const std::uint64_t calls = system.GetDecoderCallsUnderLock(); calls != m_DecoderCallsUnderLock)
    {
        m_DecoderCallsUnderLock = calls;
        WarningString(FormatString("The audio capture found decoders run %llu times under the mixer lock.",
                                   static_cast<unsigned long long>(calls)));
    }
    if (gameSeconds > m_LastSeconds)
        m_PendingFrames += (gameSeconds - m_LastSeconds) * kRate;
    // Stored even when the clock went back, so the next step is measured from the new start.
    m_LastSeconds = gameSeconds;
    // Only whole frames are mixed and the fraction waits: 1598.4 pending frames give 1598 now and
    // leave 0.4.
    const auto frames = unsigned(std::min(std::floor(m_PendingFrames), double(kMaxFrames - m_Frames)));
    if (frames == 0)
        return;
    // Taken off before the mix, so a failed mix drops these frames instead of asking for them
    // again.
    m_PendingFrames -= frames;
    std::vector<float> mixed(std::size_t(frames) * kChannels);
    if (system.RenderLoopback(mixed.data(), frames) != kAudioKitOK)
        return;
    std::vector<std::int16_t> pcm(mixed.size());
    AudioKitToPCM16(mixed.data(), mixed.size(), pcm.data());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pcm.size() * 2);
    for (const std::int16_t sample : pcm)
    {
        // WAVE stores the low byte first: -2 is 0xFFFE and becomes FE, FF.
        bytes.push_back(std::uint8_t(std::uint16_t(sample)));
        bytes.push_back(std::uint8_t(std::uint16_t(sample) >> 8));
    }
    // WriteHeader left the position just behind the header, where a write would overwrite earlier
    // samples.
    std::fseek(m_File, 0, SEEK_END);
    std::fwrite(bytes.data(), 1, bytes.size(), m_File);
    m_Frames += frames;
    WriteHeader();
}

void AudioOutputCapture::WriteHeader()
{
    // One second is 48000 x 4 = 192000 bytes; the kMaxFrames cap keeps this product within 32
    // bits.
    const std::vector<std::uint8_t> header = MakeWaveHeader(kRate, m_Frames * kFrameBytes, kChannels, 16);
    std::fseek(m_File, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), m_File);
    std::fflush(m_File);
}
