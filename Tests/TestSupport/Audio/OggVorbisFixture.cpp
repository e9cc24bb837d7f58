#include "Tests/TestSupport/Audio/OggVorbisFixture.h"

#include <vorbis/vorbisenc.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void AppendPages(ogg_stream_state& stream, std::vector<std::uint8_t>& out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

double Sample(OggSignal signal, int channel, long frame, int rate, long frames)
{
    constexpr double kPi = 3.14159265358979;
    const double t = double(frame) / rate;
    if (signal == OggSignal::kTone)
        return 0.4 * std::sin(2.0 * kPi * 440.0 * t);
    const double duration = double(std::max(frames, 1L)) / rate;
    const double start = 200.0 * (channel + 1);
    const double rise = (4000.0 - start) / duration;
    return 0.4 * std::sin(2.0 * kPi * (start * t + 0.5 * rise * t * t));
}

} // namespace

std::size_t ReadOggMemory(void* out, std::size_t size, std::size_t count, void* source)
{
    OggMemoryCursor& cursor = *static_cast<OggMemoryCursor*>(source);
    const std::size_t bytes = std::min(size * count, cursor.bytes->size() - cursor.position);
    std::memcpy(out, cursor.bytes->data() + cursor.position, bytes);
    cursor.position += bytes;
    return size != 0 ? bytes / size : 0;
}

std::vector<std::int16_t> DecodeOggVorbis(const std::vector<std::uint8_t>& ogg)
{
    std::vector<std::int16_t> samples;
    OggMemoryCursor cursor{&ogg};
    OggVorbis_File file;
    if (ov_open_callbacks(&cursor, &file, nullptr, 0, {&ReadOggMemory, nullptr, nullptr, nullptr}) != 0)
        return samples;
    char buffer[4096];
    int section = 0;
    long read = 0;
    while ((read = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &section)) > 0 || read == OV_HOLE)
    {
        const auto* decoded = reinterpret_cast<const std::int16_t*>(buffer);
        if (read > 0)
            samples.insert(samples.end(), decoded, decoded + read / 2);
    }
    ov_clear(&file);
    return samples;
}

std::vector<std::uint8_t> MakeOggVorbis(int channels, int rate, long frames, const char* comment,
                                        OggSignal signal)
{
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comments;
    vorbis_comment_init(&comments);
    if (comment != nullptr)
        vorbis_comment_add(&comments, comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet identification, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comments, &identification, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    AppendPages(stream, out, true);

    constexpr long kChunk = 1024;
    for (long done = 0; done <= frames;)
    {
        const long count = std::min(kChunk, frames - done);
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (long i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(Sample(signal, c, done + i, rate, frames));
        }
        vorbis_analysis_wrote(&dsp, int(count));
        done += count > 0 ? count : 1;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                AppendPages(stream, out, false);
            }
        }
    }
    AppendPages(stream, out, true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comments);
    vorbis_info_clear(&info);
    return out;
}

std::vector<std::uint8_t> WithLastPageDamaged(std::vector<std::uint8_t> ogg)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i + 27 <= ogg.size(); ++i)
        if (std::memcmp(ogg.data() + i, "OggS", 4) == 0)
            last = i;
    // The end-of-stream flag flips; the checksum no longer matches.
    ogg[last + 5] ^= 0x04;
    return ogg;
}
