#include "Runtime/Audio/Kit/AudioKitDecoderFormats.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
class VorbisDecoder final : public AudioDecoder
{
public:
    explicit VorbisDecoder(std::unique_ptr<AudioKitByteSource> source) : m_Source(std::move(source)) {}
    ~VorbisDecoder() override
    {
        if (m_Opened)
            ov_clear(&m_File);
    }

    int Open()
    {
        // Data cut short, or still arriving, cannot be searched for its end:
        // it opens as a plain stream of unknown length. A search that met
        // bytes not arrived yet would take the end of what has arrived for
        // the end of the sound.
        const ov_callbacks seekable = {&ReadBytes, &SeekBytes, nullptr, &TellBytes};
        const ov_callbacks plain = {&ReadBytes, nullptr, nullptr, nullptr};
        m_MetNotReady = false;
        bool opened = ov_open_callbacks(this, &m_File, nullptr, 0, seekable) == 0;
        if (opened && m_MetNotReady)
        {
            ov_clear(&m_File);
            opened = false;
        }
        if (!opened)
        {
            m_MetNotReady = false;
            if (!m_Source->Seek(0) || ov_open_callbacks(this, &m_File, nullptr, 0, plain) != 0)
                return m_MetNotReady ? kAudioKitErrNotReady : kAudioKitErrFormat;
        }
        m_Opened = true;
        m_Seekable = ov_seekable(&m_File) != 0;
        const vorbis_info* info = ov_info(&m_File, -1);
        channels = info->channels;
        frequency = int(info->rate);
        const ogg_int64_t total = ov_pcm_total(&m_File, -1);
        frames = total > 0 ? std::uint64_t(total) : 0;
        return kAudioKitOK;
    }

    long Read(std::int16_t* out, long wanted) override
    {
        // After a failed open or a failed read the library's state is not
        // to be used again.
        if (!m_Opened || m_Failed)
            return kFailed;
        const long bytesWanted = wanted * channels * 2;
        long done = 0;
        while (done < bytesWanted)
        {
            int section = 0;
            m_NotReady = false;
            const long got = ov_read(&m_File, reinterpret_cast<char*>(out) + done, int(bytesWanted - done), 0,
                                     2, 1, &section);
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
            {
                // The library answers bytes that have not arrived as the end
                // of the stream, which is not: it reads on from there later.
                if (m_NotReady)
                    return done == 0 ? kNotReady : done / (channels * 2);
                m_Failed = got < 0;
                if (m_Failed && done == 0)
                    return kFailed;
                break;
            }
            done += got;
        }
        return done / (channels * 2);
    }

    bool Seek(std::uint64_t frame) override
    {
        if (!m_Opened || m_Failed)
            return false;
        if (m_Seekable)
        {
            // A seek that failed on the data, rather than on a frame out of
            // range, leaves the library's state not to be used again either.
            const int result = ov_pcm_seek(&m_File, ogg_int64_t(frame));
            m_Failed = result != 0 && result != OV_EINVAL;
            return result == 0;
        }
        if (frame != 0)
            return false;
        // A plain stream starts over by opening again from the first byte.
        ov_clear(&m_File);
        m_Opened = false;
        return m_Source->Seek(0) && Open() == kAudioKitOK;
    }

private:
    static std::size_t ReadBytes(void* out, std::size_t size, std::size_t count, void* self)
    {
        auto& decoder = *static_cast<VorbisDecoder*>(self);
        bool notReady = false;
        const std::size_t read = decoder.m_Source->Read(out, size * count, notReady);
        decoder.m_NotReady = notReady;
        decoder.m_MetNotReady = decoder.m_MetNotReady || notReady;
        // The library tells a failed read from the end by errno.
        errno = notReady ? EAGAIN : 0;
        return read;
    }
    static int SeekBytes(void* self, ogg_int64_t offset, int whence)
    {
        return static_cast<VorbisDecoder*>(self)->m_Source->SeekFrom(offset, whence) ? 0 : -1;
    }
    static long TellBytes(void* self) { return long(static_cast<VorbisDecoder*>(self)->m_Source->Tell()); }

    std::unique_ptr<AudioKitByteSource> m_Source;
    OggVorbis_File m_File{};
    bool m_Opened = false;
    bool m_Failed = false;
    bool m_Seekable = false;
    bool m_NotReady = false;
    // Whether any read since the open began found its bytes not arrived.
    bool m_MetNotReady = false;
};
} // namespace

int OpenVorbisDecoder(std::unique_ptr<AudioKitByteSource> source, std::unique_ptr<AudioDecoder>* decoder)
{
    return OpenAudioDecoderOn<VorbisDecoder>(std::move(source), decoder);
}
