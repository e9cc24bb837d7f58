#include "Tests/TestSupport/Audio/OggVorbisFixture.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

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
} // namespace

std::vector<std::uint8_t> MakeOggVorbis(int channels, int rate, long frames, const char* comment)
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
                    buffer[c][i] =
                        float(0.4 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(done + i) / rate));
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
