/*
 * Decodes audio with libsndfile, which fetches its bytes from an AudioKitByteSource through static
 * callbacks. Open gives libsndfile the callbacks with the decoder itself as their user pointer,
 * then copies the reported channels, rate, length and sample size into the decoder's fields. Read
 * then yields interleaved 16-bit frames, either directly or by way of a float block, and Seek
 * moves to a frame. Open has to succeed first, since both use the handle it sets.
 */
#include "Runtime/Audio/Kit/AudioKitDecoderFormats.h"

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
class SndfileDecoder final : public AudioDecoder
{
public:
    explicit SndfileDecoder(std::unique_ptr<AudioKitByteSource> source) : m_Source(std::move(source)) {}
    ~SndfileDecoder() override
    {
        // m_Source outlives this call, as members are destroyed after the destructor's body;
        // libsndfile may still call back into it while closing. The handle is null if Open failed.
        if (m_File != nullptr)
            sf_close(m_File);
    }

    int Open()
    {
        SF_VIRTUAL_IO io = {&Length, &Seek, &ReadBytes, &Write, &Tell};
        SF_INFO info{};
        m_File = sf_open_virtual(&io, SFM_READ, &info, this);
        if (m_File == nullptr)
            return kAudioKitErrFormat;
        channels = info.channels;
        frequency = info.samplerate;
        // A length below zero would turn into a huge count as an unsigned number.
        frames = info.frames > 0 ? std::uint64_t(info.frames) : 0;
        // The format word also holds the container and the byte order; the mask leaves the sample
        // encoding.
        const int subformat = info.format & SF_FORMAT_SUBMASK;
        switch (subformat)
        {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            m_StoredBytesPerSample = 1;
            bitsPerSample = 8;
            break;
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            m_StoredBytesPerSample = 1;
            break;
        case SF_FORMAT_PCM_16:
            m_StoredBytesPerSample = 2;
            break;
        case SF_FORMAT_PCM_24:
            m_StoredBytesPerSample = 3;
            bitsPerSample = 24;
            break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            m_StoredBytesPerSample = 4;
            bitsPerSample = 32;
            break;
        case SF_FORMAT_DOUBLE:
            m_StoredBytesPerSample = 8;
            bitsPerSample = 64;
            break;
        default:
            bitsPerSample = 16;
        }
        // Read as shorts, floats would be truncated to whole numbers: silence.
        m_Float = subformat == SF_FORMAT_FLOAT || subformat == SF_FORMAT_DOUBLE;
        return kAudioKitOK;
    }

    long Read(std::int16_t* out, long wanted) override
    {
        if (!m_Float)
            return long(sf_readf_short(m_File, out, wanted));
        m_FloatBlock.resize(std::size_t(wanted) * std::size_t(channels));
        const sf_count_t got = sf_readf_float(m_File, m_FloatBlock.data(), wanted);
        AudioKitToPCM16(m_FloatBlock.data(), std::size_t(got) * std::size_t(channels), out);
        return long(got);
    }
    bool Seek(std::uint64_t frame) override
    {
        // sf_seek returns the new position or -1, so a failure and a landing on another frame both
        // count as false.
        return sf_seek(m_File, sf_count_t(frame), SEEK_SET) == sf_count_t(frame);
    }
    std::uint64_t MostFrames(std::uint64_t bytes) const override
    {
        if (m_StoredBytesPerSample == 0)
            return AudioDecoder::MostFrames(bytes);
        // 1000 bytes of 16-bit stereo hold at most 1000 / (2 x 2) = 250 frames.
        return bytes / (std::uint64_t(channels) * m_StoredBytesPerSample);
    }

private:
    static sf_count_t Length(void* self) { return static_cast<SndfileDecoder*>(self)->m_Source->Size(); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self)
    {
        AudioKitByteSource& source = *static_cast<SndfileDecoder*>(self)->m_Source;
        // libsndfile expects the new position here, not a success flag, and -1 for a failure.
        return source.SeekFrom(offset, whence) ? source.Tell() : -1;
    }
    static sf_count_t ReadBytes(void* out, sf_count_t count, void* self)
    {
        bool notReady = false;
        return sf_count_t(
            static_cast<SndfileDecoder*>(self)->m_Source->Read(out, std::size_t(count), notReady));
    }
    // The file is opened with SFM_READ, so this just fills its slot in the callback table.
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return static_cast<SndfileDecoder*>(self)->m_Source->Tell(); }

    std::unique_ptr<AudioKitByteSource> m_Source;
    SNDFILE* m_File = nullptr;
    // 0 for compressed data.
    unsigned m_StoredBytesPerSample = 0;
    bool m_Float = false;
    // Kept between reads so that its storage is reused.
    std::vector<float> m_FloatBlock;
};
} // namespace

int OpenSndfileDecoder(std::unique_ptr<AudioKitByteSource> source, std::unique_ptr<AudioDecoder>* decoder)
{
    return OpenAudioDecoderOn<SndfileDecoder>(std::move(source), decoder);
}
