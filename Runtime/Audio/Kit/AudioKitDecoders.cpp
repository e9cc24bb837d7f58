#include "Runtime/Audio/Kit/AudioKitDecoders.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Where a decoder's bytes come from: a copy of memory data, or a file read
// through the user's callbacks.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Sets notReady when the bytes have not arrived yet.
    virtual std::size_t Read(void* out, std::size_t bytes, bool& notReady) = 0;
    virtual bool Seek(std::int64_t position) = 0;
    std::int64_t Size() const { return m_Size; }
    std::int64_t Tell() const { return m_Position; }

    bool SeekFrom(std::int64_t offset, int whence)
    {
        const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m_Position : m_Size;
        const std::int64_t target = base + offset;
        return target >= 0 && target <= m_Size && Seek(target);
    }

protected:
    std::int64_t m_Size = 0;
    std::int64_t m_Position = 0;
};

class MemorySource final : public ByteSource
{
public:
    MemorySource(const void* data, unsigned length)
        : m_Data(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length)
    {
        m_Size = length;
    }
    std::size_t Read(void* out, std::size_t bytes, bool& notReady) override
    {
        notReady = false;
        const std::size_t count = std::min<std::size_t>(bytes, std::size_t(m_Size - m_Position));
        std::memcpy(out, m_Data.data() + m_Position, count);
        m_Position += std::int64_t(count);
        return count;
    }
    bool Seek(std::int64_t position) override
    {
        m_Position = position;
        return true;
    }
    const std::uint8_t* Data() const { return m_Data.data(); }

private:
    std::vector<std::uint8_t> m_Data;
};

class CallbackSource final : public ByteSource
{
public:
    explicit CallbackSource(const AudioKitSoundInfo& info) : m_Info(info) {}
    ~CallbackSource() override
    {
        if (m_Open)
            m_Info.fileClose(m_Handle, m_UserData);
    }
    int Open(const void* name)
    {
        unsigned size = 0;
        m_UserData = m_Info.userData;
        const int result = m_Info.fileOpen(static_cast<const char*>(name), 0, &size, &m_Handle, &m_UserData);
        if (result != kAudioKitOK)
            return result;
        m_Open = true;
        m_Size = size;
        return kAudioKitOK;
    }
    std::size_t Read(void* out, std::size_t bytes, bool& notReady) override
    {
        unsigned read = 0;
        const int result = m_Info.fileRead(m_Handle, out, unsigned(bytes), &read, m_UserData);
        notReady = result == kAudioKitErrNotReady;
        if (result != kAudioKitOK && result != kAudioKitErrFileEOF)
            read = 0;
        m_Position += read;
        return read;
    }
    bool Seek(std::int64_t position) override
    {
        if (m_Info.fileSeek(m_Handle, unsigned(position), m_UserData) != kAudioKitOK)
            return false;
        m_Position = position;
        return true;
    }

private:
    AudioKitSoundInfo m_Info;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    bool m_Open = false;
};

class VorbisDecoder final : public AudioDecoder
{
public:
    explicit VorbisDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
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

    std::unique_ptr<ByteSource> m_Source;
    OggVorbis_File m_File{};
    bool m_Opened = false;
    bool m_Failed = false;
    bool m_Seekable = false;
    bool m_NotReady = false;
    // Whether any read since the open began found its bytes not arrived.
    bool m_MetNotReady = false;
};

class SndfileDecoder final : public AudioDecoder
{
public:
    explicit SndfileDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
    ~SndfileDecoder() override
    {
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
        frames = info.frames > 0 ? std::uint64_t(info.frames) : 0;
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
        return sf_seek(m_File, sf_count_t(frame), SEEK_SET) == sf_count_t(frame);
    }
    std::uint64_t MostFrames(std::uint64_t bytes) const override
    {
        if (m_StoredBytesPerSample == 0)
            return AudioDecoder::MostFrames(bytes);
        return bytes / (std::uint64_t(channels) * m_StoredBytesPerSample);
    }

private:
    static sf_count_t Length(void* self) { return static_cast<SndfileDecoder*>(self)->m_Source->Size(); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self)
    {
        ByteSource& source = *static_cast<SndfileDecoder*>(self)->m_Source;
        return source.SeekFrom(offset, whence) ? source.Tell() : -1;
    }
    static sf_count_t ReadBytes(void* out, sf_count_t count, void* self)
    {
        bool notReady = false;
        return sf_count_t(
            static_cast<SndfileDecoder*>(self)->m_Source->Read(out, std::size_t(count), notReady));
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return static_cast<SndfileDecoder*>(self)->m_Source->Tell(); }

    std::unique_ptr<ByteSource> m_Source;
    SNDFILE* m_File = nullptr;
    // 0 for compressed data.
    unsigned m_StoredBytesPerSample = 0;
    bool m_Float = false;
    std::vector<float> m_FloatBlock;
};

// MPEG audio through mpg123 reading the memory; the length comes from a
// scan of every frame, so that variable bit rates give it exactly.
class MpegDecoder final : public AudioDecoder
{
public:
    explicit MpegDecoder(std::unique_ptr<ByteSource> source) : m_Source(std::move(source)) {}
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
        mpg123_format_none(m_Handle);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        long rate = 0;
        int streamChannels = 0;
        int encoding = 0;
        if (mpg123_open_handle(m_Handle, this) != MPG123_OK ||
            mpg123_getformat(m_Handle, &rate, &streamChannels, &encoding) != MPG123_OK ||
            mpg123_scan(m_Handle) != MPG123_OK)
            return kAudioKitErrFormat;
        channels = streamChannels;
        frequency = int(rate);
        const off_t length = mpg123_length(m_Handle);
        frames = length > 0 ? std::uint64_t(length) : 0;
        return kAudioKitOK;
    }

    long Read(std::int16_t* out, long wanted) override
    {
        std::size_t done = 0;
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
    static off_t Seek(void* self, off_t offset, int whence)
    {
        ByteSource& source = *static_cast<MpegDecoder*>(self)->m_Source;
        return source.SeekFrom(offset, whence) ? off_t(source.Tell()) : off_t(-1);
    }

    std::unique_ptr<ByteSource> m_Source;
    mpg123_handle* m_Handle = nullptr;
};

// A tracker module rendered by libopenmpt as 48 kHz stereo, played once.
class ModuleDecoder final : public AudioDecoder
{
public:
    explicit ModuleDecoder(std::unique_ptr<MemorySource> source) : m_Source(std::move(source)) {}
    ~ModuleDecoder() override
    {
        if (m_Module != nullptr)
            openmpt_module_destroy(m_Module);
    }

    int Open()
    {
        m_Module =
            openmpt_module_create_from_memory2(m_Source->Data(), std::size_t(m_Source->Size()), nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (m_Module == nullptr)
            return kAudioKitErrFormat;
        channels = 2;
        frequency = kRate;
        const double seconds = openmpt_module_get_duration_seconds(m_Module);
        frames = seconds > 0.0 ? std::uint64_t(seconds * kRate) : 0;
        return kAudioKitOK;
    }

    long Read(std::int16_t* out, long wanted) override
    {
        return long(openmpt_module_read_interleaved_stereo(m_Module, kRate, std::size_t(wanted), out));
    }
    bool Seek(std::uint64_t frame) override
    {
        openmpt_module_set_position_seconds(m_Module, double(frame) / kRate);
        return true;
    }
    // A song repeats its patterns: a few bytes may play for hours.
    std::uint64_t MostFrames(std::uint64_t /*bytes*/) const override
    {
        return std::numeric_limits<std::uint64_t>::max();
    }

private:
    static constexpr int kRate = 48000;
    std::unique_ptr<MemorySource> m_Source;
    openmpt_module* m_Module = nullptr;
};

// Headerless little-endian PCM; 8-bit samples are signed.
class RawDecoder final : public AudioDecoder
{
public:
    RawDecoder(std::unique_ptr<MemorySource> source, int bytesPerSample)
        : m_Source(std::move(source)), m_BytesPerSample(bytesPerSample)
    {
    }
    long Read(std::int16_t* out, long wanted) override
    {
        const std::int64_t frameBytes = std::int64_t(channels) * m_BytesPerSample;
        const long count =
            long(std::min<std::int64_t>(wanted, (m_Source->Size() - m_Source->Tell()) / frameBytes));
        const std::uint8_t* bytes = m_Source->Data() + m_Source->Tell();
        for (long i = 0; i < count * channels; ++i)
            out[i] = m_BytesPerSample == 1 ? std::int16_t(std::int8_t(bytes[i]) * 256)
                                           : std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        m_Source->Seek(m_Source->Tell() + count * frameBytes);
        return count;
    }
    bool Seek(std::uint64_t frame) override
    {
        const std::uint64_t byte = frame * std::uint64_t(channels) * std::uint64_t(m_BytesPerSample);
        return byte <= std::uint64_t(m_Source->Size()) && m_Source->Seek(std::int64_t(byte));
    }

private:
    std::unique_ptr<MemorySource> m_Source;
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
        const unsigned bytes = std::min<unsigned>(m_BlockBytes / frameBytes, unsigned(wanted)) * frameBytes;
        if (bytes == 0 || m_Read(m_Sound, out, bytes) != kAudioKitOK)
            return -1;
        return long(bytes / frameBytes);
    }
    // The reader's owner keeps its position.
    bool Seek(std::uint64_t frame) override { return frame == 0; }

private:
    AudioKitPCMRead m_Read;
    AudioKitSound* m_Sound;
    unsigned m_BlockBytes;
};

bool StartsWith(const AudioKitSoundInfo& info, const void* data, const char* magic)
{
    return info.length >= 4 && std::memcmp(data, magic, 4) == 0;
}

enum class Container
{
    kNone,
    kVorbis,
    kSndfile,
    kMpeg,
    kModule,
};

// The decoder the data's first bytes call for.
Container DetectContainer(const void* data, const AudioKitSoundInfo& info)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (StartsWith(info, data, "OggS"))
        return Container::kVorbis;
    if (StartsWith(info, data, "RIFF") || StartsWith(info, data, "FORM"))
        return Container::kSndfile;
    // An ID3 tag, or a frame sync of eleven set bits with a valid layer.
    if ((info.length >= 3 && std::memcmp(data, "ID3", 3) == 0) ||
        (info.length >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0 && (bytes[1] & 0x06) != 0))
        return Container::kMpeg;
    const int probe =
        openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, data, info.length, info.length,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return probe == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS ? Container::kModule : Container::kNone;
}

bool IsSoundRate(int rate)
{
    return rate >= kAudioKitLowestSoundRate && rate <= kAudioKitHighestSoundRate;
}

template <class Decoder, class Source>
int OpenWith(std::unique_ptr<Source> source, std::unique_ptr<AudioDecoder>* decoder)
{
    const std::int64_t size = source->Size();
    auto opened = std::make_unique<Decoder>(std::move(source));
    const int result = opened->Open();
    if (result != kAudioKitOK)
        return result;
    if (opened->channels <= 0)
        return kAudioKitErrFormat;
    if (!IsSoundRate(opened->frequency) || opened->frames > opened->MostFrames(std::uint64_t(size)))
        return kAudioKitErrFileBad;
    *decoder = std::move(opened);
    return kAudioKitOK;
}

int OpenRaw(const void* data, const AudioKitSoundInfo& info, std::unique_ptr<AudioDecoder>* decoder)
{
    const int bytesPerSample = info.format == kAudioKitFormatPCM8    ? 1
                               : info.format == kAudioKitFormatPCM16 ? 2
                                                                     : 0;
    if (bytesPerSample == 0 || info.channels <= 0)
        return kAudioKitErrFormat;
    if (!IsSoundRate(info.defaultFrequency))
        return kAudioKitErrFileBad;
    auto raw =
        std::make_unique<RawDecoder>(std::make_unique<MemorySource>(data, info.length), bytesPerSample);
    raw->channels = info.channels;
    raw->frequency = info.defaultFrequency;
    raw->bitsPerSample = 8 * bytesPerSample;
    raw->frames = info.length / unsigned(info.channels * bytesPerSample);
    *decoder = std::move(raw);
    return kAudioKitOK;
}
} // namespace

int OpenAudioDecoder(const void* name, unsigned mode, const AudioKitSoundInfo& info, AudioKitSound* sound,
                     std::unique_ptr<AudioDecoder>* decoder)
{
    if (mode & kAudioKitModeOpenUser)
    {
        if (info.pcmRead == nullptr || info.channels <= 0 || !IsSoundRate(info.defaultFrequency) ||
            info.format != kAudioKitFormatPCM16)
            return kAudioKitErrInvalidParam;
        auto user = std::make_unique<UserPCMDecoder>(info, sound);
        user->channels = info.channels;
        user->frequency = info.defaultFrequency;
        user->frames = info.length / unsigned(info.channels * 2);
        *decoder = std::move(user);
        return kAudioKitOK;
    }
    if (mode & kAudioKitModeOpenMemory)
    {
        if (name == nullptr || info.length == 0)
            return kAudioKitErrInvalidParam;
        if ((mode & kAudioKitModeOpenRaw) || info.suggestedType == kAudioKitTypeRaw)
            return OpenRaw(name, info, decoder);
        // The two types the engine names fix the decoder; for others the content does.
        const Container container = info.suggestedType == kAudioKitTypeOggVorbis ? Container::kVorbis
                                    : info.suggestedType == kAudioKitTypeWav     ? Container::kSndfile
                                                                             : DetectContainer(name, info);
        switch (container)
        {
        case Container::kVorbis:
            return OpenWith<VorbisDecoder>(std::make_unique<MemorySource>(name, info.length), decoder);
        case Container::kSndfile:
            return OpenWith<SndfileDecoder>(std::make_unique<MemorySource>(name, info.length), decoder);
        case Container::kMpeg:
            return OpenWith<MpegDecoder>(std::make_unique<MemorySource>(name, info.length), decoder);
        case Container::kModule:
            return OpenWith<ModuleDecoder>(std::make_unique<MemorySource>(name, info.length), decoder);
        default:
            return kAudioKitErrFormat;
        }
    }
    // A file read through the callbacks: Ogg Vorbis only.
    if (info.fileOpen == nullptr || info.fileRead == nullptr || info.fileSeek == nullptr ||
        info.fileClose == nullptr)
        return kAudioKitErrInvalidParam;
    if (info.suggestedType != kAudioKitTypeUnknown && info.suggestedType != kAudioKitTypeOggVorbis)
        return kAudioKitErrFormat;
    auto source = std::make_unique<CallbackSource>(info);
    const int result = source->Open(name);
    if (result != kAudioKitOK)
        return result;
    return OpenWith<VorbisDecoder>(std::move(source), decoder);
}
