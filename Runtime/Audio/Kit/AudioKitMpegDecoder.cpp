/*
 * Decodes MPEG audio through mpg123 into 16-bit samples at the stream's own rate and channel
 * count. mpg123 pulls its bytes through the two static callbacks, which reach the source by way of
 * the decoder's own address. Open has to set the callbacks and the allowed formats before it opens
 * the stream; Read and Seek then count in frames.
 */
#include "Runtime/Audio/Kit/AudioKitDecoderFormats.h"

#include <mpg123.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{
// MPEG audio through mpg123 reading the memory; the length comes from a
// scan of every frame, so that variable bit rates give it exactly.
class MpegDecoder final : public AudioDecoder
{
public:
    explicit MpegDecoder(std::unique_ptr<AudioKitByteSource> source) : m_Source(std::move(source)) {}
    // The body runs before the members are destroyed, so the handle goes while the source behind
    // its callbacks still lives.
    ~MpegDecoder() override
    {
        if (m_Handle != nullptr)
            mpg123_delete(m_Handle);
    }

    int Open()
    {
        m_Handle = mpg123_new(nullptr, nullptr);
        if (m_Handle == nullptr ||
            mpg123_replace_reader_handle(m_Handle, &ReadBytes, &Seek, nullptr) != MPG123_OK)
            return kAudioKitErrFormat;
        // Whatever the stream's rate and channels, always as 16-bit samples.
        mpg123_param(m_Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Clears the formats mpg123 allows by default; the loop below then lets in signed 16-bit
        // alone, at each rate the library knows. Without this it could choose another encoding,
        // and Read's two bytes a sample would be wrong.
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        long rate = 0;
        int streamChannels = 0;
        int encoding = 0;
        // `this` comes back as `self` in the callbacks, so the decoder must stay at this address
        // while the handle is open. The order counts: the format is known only once the stream is
        // open, and the scan has to come before the length is asked.
        if (mpg123_open_handle(m_Handle, this) != MPG123_OK ||
            mpg123_getformat(m_Handle, &rate, &streamChannels, &encoding) != MPG123_OK ||
            mpg123_scan(m_Handle) != MPG123_OK)
            return kAudioKitErrFormat;
        channels = streamChannels;
        frequency = int(rate);
        // Negative when mpg123 cannot tell the length, which then becomes 0 frames.
        const off_t length = mpg123_length(m_Handle);
        frames = length > 0 ? std::uint64_t(length) : 0;
        return kAudioKitOK;
    }

    long Read(std::int16_t* out, long wanted) override
    {
        std::size_t done = 0;
        // mpg123 counts in bytes: 1024 stereo frames ask for 4096, and `done` is divided by the
        // same 4 to get frames again.
        const int result = mpg123_read(m_Handle, out, std::size_t(wanted) * std::size_t(channels) * 2, &done);
        if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT)
            return 0;
        return long(done / (std::size_t(channels) * 2));
    }
    bool Seek(std::uint64_t frame) override { return mpg123_seek(m_Handle, off_t(frame), SEEK_SET) >= 0; }
    // The densest frames, 8 kbit/s at 24 kHz, carry 576 samples in 24 bytes.
    std::uint64_t MostFrames(std::uint64_t bytes) const override { return bytes * 24; }

private:
    static mpg123_ssize_t ReadBytes(void* self, void* out, std::size_t count)
    {
        bool notReady = false;
        return mpg123_ssize_t(static_cast<MpegDecoder*>(self)->m_Source->Read(out, count, notReady));
    }
    // Shares its name with the seek by frame; the callback's type picks this one where Open passes
    // &Seek. mpg123 expects the new absolute position, or -1 on failure.
    static off_t Seek(void* self, off_t offset, int whence)
    {
        AudioKitByteSource& source = *static_cast<MpegDecoder*>(self)->m_Source;
        return source.SeekFrom(offset, whence) ? off_t(source.Tell()) : off_t(-1);
    }

    std::unique_ptr<AudioKitByteSource> m_Source;
    mpg123_handle* m_Handle = nullptr;
};
} // namespace

int OpenMpegDecoder(std::unique_ptr<AudioKitByteSource> source, std::unique_ptr<AudioDecoder>* decoder)
{
    return OpenAudioDecoderOn<MpegDecoder>(std::move(source), decoder);
}
