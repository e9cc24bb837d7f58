/*
 * Delivers uncompressed sound as 16-bit frames, from headerless samples in memory or from a reader
 * the user supplies. The two open functions check the sound's info, then set the channels, rate
 * and length on the decoder before handing it over. Read divides by the size of a frame, so the
 * channels must be set and above zero by then.
 */
#include "Runtime/Audio/Kit/AudioKitDecoderFormats.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace
{
// Headerless little-endian PCM; 8-bit samples are signed.
class RawDecoder final : public AudioDecoder
{
public:
    RawDecoder(std::unique_ptr<AudioKitMemorySource> source, int bytesPerSample)
        : m_Source(std::move(source)), m_BytesPerSample(bytesPerSample)
    {
    }
    long Read(std::int16_t* out, long wanted) override
    {
        const std::int64_t frameBytes = std::int64_t(channels) * m_BytesPerSample;
        // Whole frames only: with 10 bytes left of 16-bit stereo, 4 bytes a frame, 2 frames are
        // read and the last 2 bytes stay behind.
        const long count =
            long(std::min<std::int64_t>(wanted, (m_Source->Size() - m_Source->Tell()) / frameBytes));
        const std::uint8_t* bytes = m_Source->Data() + m_Source->Tell();
        // Counts samples, not frames. An 8-bit -128 becomes -32768 and 127 becomes 32512; the
        // 16-bit bytes 0x34, 0x12 become 0x1234.
        for (long i = 0; i < count * channels; ++i)
            out[i] = m_BytesPerSample == 1 ? std::int16_t(std::int8_t(bytes[i]) * 256)
                                           : std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // The samples were read straight from memory, which does not move the source, so its
        // position is advanced here.
        m_Source->Seek(m_Source->Tell() + count * frameBytes);
        return count;
    }
    bool Seek(std::uint64_t frame) override
    {
        const std::uint64_t byte = frame * std::uint64_t(channels) * std::uint64_t(m_BytesPerSample);
        // The very end is a valid place to seek to, and the next Read gives 0 frames there;
        // anything beyond is refused.
        return byte <= std::uint64_t(m_Source->Size()) && m_Source->Seek(std::int64_t(byte));
    }

private:
    std::unique_ptr<AudioKitMemorySource> m_Source;
    int m_BytesPerSample;
};

// 16-bit PCM pulled from the user's reader, a block at a time.
class UserPCMDecoder final : public AudioDecoder
{
public:
    UserPCMDecoder(const AudioKitSoundInfo& info, AudioKitSound* sound)
        : m_Read(info.pcmRead), m_Sound(sound),
          m_BlockBytes(info.decodeBufferSize != 0 ? info.decodeBufferSize : 4096)
    {
    }
    long Read(std::int16_t* out, long wanted) override
    {
        const unsigned frameBytes = unsigned(channels) * 2;
        // A block of 4096 bytes holds 1024 stereo frames; if only 300 are wanted, the reader is
        // asked for 1200 bytes. A block smaller than one frame comes to 0 and is an error below.
        const unsigned bytes = std::min<unsigned>(m_BlockBytes / frameBytes, unsigned(wanted)) * frameBytes;
        if (bytes == 0 || m_Read(m_Sound, out, bytes) != kAudioKitOK)
            return -1;
        return long(bytes / frameBytes);
    }
    // The reader's owner keeps its position.
    bool Seek(std::uint64_t frame) override { return frame == 0; }

private:
    AudioKitPCMRead m_Read;
    // Only passed on to the reader, not owned.
    AudioKitSound* m_Sound;
    unsigned m_BlockBytes;
};
} // namespace

int OpenRawDecoder(const void* data, const AudioKitSoundInfo& info, std::unique_ptr<AudioDecoder>* decoder)
{
    // Any other format gives 0 and is refused below, before it could be divided by.
    const int bytesPerSample = info.format == kAudioKitFormatPCM8    ? 1
                               : info.format == kAudioKitFormatPCM16 ? 2
                                                                     : 0;
    if (bytesPerSample == 0 || info.channels <= 0)
        return kAudioKitErrFormat;
    if (!IsAudioKitSoundRate(info.defaultFrequency))
        return kAudioKitErrFileBad;
    auto raw = std::make_unique<RawDecoder>(std::make_unique<AudioKitMemorySource>(data, info.length),
                                            bytesPerSample);
    raw->channels = info.channels;
    raw->frequency = info.defaultFrequency;
    raw->bitsPerSample = 8 * bytesPerSample;
    // Rounded down to whole frames: 1002 bytes of 16-bit stereo are 250.
    raw->frames = info.length / unsigned(info.channels * bytesPerSample);
    *decoder = std::move(raw);
    return kAudioKitOK;
}

int OpenUserPCMDecoder(const AudioKitSoundInfo& info, AudioKitSound* sound,
                       std::unique_ptr<AudioDecoder>* decoder)
{
    // The reader is checked here because Read calls it without a test, and the format because Read
    // counts two bytes a sample.
    if (info.pcmRead == nullptr || info.channels <= 0 || !IsAudioKitSoundRate(info.defaultFrequency) ||
        info.format != kAudioKitFormatPCM16)
        return kAudioKitErrInvalidParam;
    auto user = std::make_unique<UserPCMDecoder>(info, sound);
    user->channels = info.channels;
    user->frequency = info.defaultFrequency;
    user->frames = info.length / unsigned(info.channels * 2);
    *decoder = std::move(user);
    return kAudioKitOK;
}
