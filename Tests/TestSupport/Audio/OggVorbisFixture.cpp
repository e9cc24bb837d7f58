/*
 * Makes Ogg Vorbis streams in memory for tests and decodes them back to 16-bit samples. A signal
 * is encoded into packets, which a writer then groups into the pages of one logical stream; a long
 * stream is made by repeating one packet instead of encoding more. Other functions take finished
 * streams and chain or damage them. Those that go page by page set the checksums again, so the
 * change gets past the Ogg layer and reaches the Vorbis decoder, while the damage to the last page
 * leaves its checksum wrong on purpose.
 */
#include "Tests/TestSupport/Audio/OggVorbisFixture.h"

#include <vorbis/vorbisenc.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Without `flush`, pages come out as libogg considers them full and the rest waits in the stream;
// with it, the remainder is forced out too. A page points into the stream's own memory, so it is
// copied before the next call.
void AppendPages(ogg_stream_state& stream, std::vector<std::uint8_t>& out, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

// The tone is the same on all channels. The other signal sweeps from 200 Hz times the channel
// number, counted from 1, up to 4000 Hz at the end, so channels can be told apart.
double Sample(OggSignal signal, int channel, long frame, int rate, long frames)
{
    constexpr double kPi = 3.14159265358979;
    const double t = double(frame) / rate;
    if (signal == OggSignal::kTone)
        return 0.4 * std::sin(2.0 * kPi * 440.0 * t);
    // At least one frame is assumed, so that the division by the duration below stays finite.
    const double duration = double(std::max(frames, 1L)) / rate;
    const double start = 200.0 * (channel + 1);
    const double rise = (4000.0 - start) / duration;
    // The phase is the integral of the frequency start + rise * t, hence the half. For channel 0
    // over one second, rise is 3800 and the frequency at t = 1 is 200 + 3800 = 4000 Hz.
    return 0.4 * std::sin(2.0 * kPi * (start * t + 0.5 * rise * t * t));
}

} // namespace

// Follows the contract of fread: the result counts items, and 0 at the end of the data tells
// vorbisfile that the stream is over. The position must not exceed the size, or the unsigned
// subtraction would wrap; clamping each read to what is left keeps it so.
std::size_t ReadOggMemory(void* out, std::size_t size, std::size_t count, void* source)
{
    OggMemoryCursor& cursor = *static_cast<OggMemoryCursor*>(source);
    const std::size_t bytes = std::min(size * count, cursor.bytes->size() - cursor.position);
    std::memcpy(out, cursor.bytes->data() + cursor.position, bytes);
    cursor.position += bytes;
    return size != 0 ? bytes / size : 0;
}

// Returns the samples with channels interleaved, or nothing when the stream can't be opened. After
// an error in mid-stream the samples decoded so far are kept.
std::vector<std::int16_t> DecodeOggVorbis(const std::vector<std::uint8_t>& ogg)
{
    std::vector<std::int16_t> samples;
    OggMemoryCursor cursor{&ogg};
    OggVorbis_File file;
    // Without a seek callback vorbisfile treats the source as a plain stream and reads it front to
    // back, links of a chain included.
    if (ov_open_callbacks(&cursor, &file, nullptr, 0, {&ReadOggMemory, nullptr, nullptr, nullptr}) != 0)
        return samples;
    char buffer[4096];
    int section = 0;
    long read = 0;
    // OV_HOLE reports a gap in the data, after which decoding can go on; other negative results
    // end the loop. The arguments ask for little-endian, 2-byte, signed samples.
    while ((read = ov_read(&file, buffer, sizeof(buffer), 0, 2, 1, &section)) > 0 || read == OV_HOLE)
    {
        const auto* decoded = reinterpret_cast<const std::int16_t*>(buffer);
        // `read` counts bytes, so half of it is the number of samples. For OV_HOLE it is negative
        // and the buffer holds nothing new.
        if (read > 0)
            samples.insert(samples.end(), decoded, decoded + read / 2);
    }
    ov_clear(&file);
    return samples;
}

namespace
{
// One packet of an encoded stream, its bytes copied.
struct Packet
{
    std::vector<unsigned char> bytes;
    // The stream position in frames once this packet is decoded. On the last packet it tells the
    // decoder where to cut the final block.
    ogg_int64_t granule = 0;
};

// The three header packets and the audio packets of `frames` frames of the
// signal; no packets when the encoder refuses the format.
template <class Signal>
void Encode(int channels, int rate, long frames, const char* comment, Signal signal,
            std::vector<Packet>& headers, std::vector<Packet>& audio)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // `headers` is left untouched here, and the callers take an empty list as a refusal.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0)
    {
        vorbis_info_clear(&info);
        return;
    }
    // An ogg_packet merely points into memory that the encoder uses again, so the bytes have to be
    // copied at once.
    const auto keep = [](const ogg_packet& packet) {
        return Packet{{packet.packet, packet.packet + packet.bytes}, packet.granulepos};
    };
    vorbis_comment comments;
    vorbis_comment_init(&comments);
    if (comment != nullptr)
        vorbis_comment_add(&comments, comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_packet identification, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comments, &identification, &commentPacket, &codebooks);
    headers = {keep(identification), keep(commentPacket), keep(codebooks)};
    constexpr long kChunk = 1024;
    // The bound is `<=` to get one more turn with a count of 0 after the last frame. For 1500
    // frames the counts are 1024, 476 and 0, and `done` goes 1024, 1500, 1501.
    for (long done = 0; done <= frames;)
    {
        const long count = std::min(kChunk, frames - done);
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (long i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(signal(c, done + i));
        }
        // Writing 0 frames tells the encoder that the input is over; it then releases its
        // remaining blocks and marks the last packet.
        vorbis_analysis_wrote(&dsp, int(count));
        done += count > 0 ? count : 1;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
                audio.push_back(keep(packet));
        }
    }
    // Cleared in reverse order of set-up, since the block refers to the state and the state to the
    // info.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comments);
    vorbis_info_clear(&info);
}

// Pages the packets into one logical stream; the headers have pages of their own.
class StreamWriter
{
public:
    // Every stream gets the serial number 1, so streams have to be renumbered before they are
    // chained.
    StreamWriter() { ogg_stream_init(&m_Stream, 1); }
    ~StreamWriter() { ogg_stream_clear(&m_Stream); }

    void Headers(const std::vector<Packet>& headers)
    {
        for (const Packet& header : headers)
            Add(header, false);
        // Vorbis requires the first audio packet to begin a new page, so the page with the headers
        // is closed here.
        AppendPages(m_Stream, m_Out, true);
    }
    void Add(const Packet& packet, bool last)
    {
        ogg_packet out{};
        // libogg's field isn't const, but ogg_stream_packetin copies the bytes and doesn't change
        // them.
        out.packet = const_cast<unsigned char*>(packet.bytes.data());
        out.bytes = long(packet.bytes.size());
        // Just the first packet begins the stream, so this must be read before the counter goes up
        // below.
        out.b_o_s = m_Number == 0;
        out.e_o_s = last;
        out.granulepos = packet.granule;
        out.packetno = m_Number++;
        ogg_stream_packetin(&m_Stream, &out);
        AppendPages(m_Stream, m_Out, false);
    }
    // Gives the collected bytes away, so it is the last call on a writer.
    std::vector<std::uint8_t> Finish()
    {
        AppendPages(m_Stream, m_Out, true);
        return std::move(m_Out);
    }

private:
    ogg_stream_state m_Stream;
    std::vector<std::uint8_t> m_Out;
    ogg_int64_t m_Number = 0;
};

// Hands each page of the stream to `edit`, which may change its bytes, and
// writes it back with its checksum set again.
template <class Edit> std::vector<std::uint8_t> RewritePages(const std::vector<std::uint8_t>& ogg, Edit edit)
{
    std::vector<std::uint8_t> out;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(ogg.size()));
    std::memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, long(ogg.size()));
    ogg_page page;
    // Stops at the first result other than a whole page, so the input must be pages back to back;
    // anything from a gap or a cut page onward is left out.
    for (int number = 0; ogg_sync_pageout(&sync, &page) == 1; ++number)
    {
        edit(page, number);
        ogg_page_checksum_set(&page);
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_sync_clear(&sync);
    return out;
}
} // namespace

std::vector<std::uint8_t> MakeOggVorbis(int channels, int rate, long frames, const char* comment,
                                        OggSignal signal)
{
    std::vector<Packet> headers, audio;
    Encode(
        channels, rate, frames, comment,
        [&](int channel, long frame) { return Sample(signal, channel, frame, rate, frames); }, headers,
        audio);
    if (headers.empty())
        return {};
    StreamWriter writer;
    writer.Headers(headers);
    // The last packet carries the end-of-stream mark, which also makes libogg close its page.
    for (std::size_t i = 0; i < audio.size(); ++i)
        writer.Add(audio[i], i + 1 == audio.size());
    return writer.Finish();
}

// One second is encoded, its first half is written as it is, and one steady packet is then
// repeated up to `frames`. The cost of encoding thus doesn't grow with the length. `frames` has to
// lie beyond the packets written first, or the positions would go backwards.
std::vector<std::uint8_t> MakeLongOggVorbis(int channels, int rate, long frames)
{
    std::vector<Packet> headers, audio;
    Encode(
        channels, rate, rate, nullptr,
        [](int, long frame) { return 0.4 * std::sin(2.0 * 3.14159265358979 * double(frame) / 128.0); },
        headers, audio);
    // Covers a refused format as well as a signal too short to have a steady middle.
    if (audio.size() < 8)
        return {};
    // A packet from the middle, where every block is alike.
    const std::size_t steady = audio.size() / 2;
    // The number of frames one repeated packet adds to the stream.
    const ogg_int64_t hop = audio[steady].granule - audio[steady - 1].granule;
    StreamWriter writer;
    writer.Headers(headers);
    for (std::size_t i = 0; i < steady; ++i)
        writer.Add(audio[i], false);
    Packet repeated = audio[steady];
    // With a step of 1024, a last position of 20480 and 23000 frames, the packets get 21504, 22528
    // and then 23000 in place of 23552, and that last one ends the stream.
    for (ogg_int64_t granule = audio[steady - 1].granule + hop;; granule += hop)
    {
        const bool last = granule >= frames;
        repeated.granule = last ? frames : granule;
        writer.Add(repeated, last);
        if (last)
            break;
    }
    return writer.Finish();
}

std::vector<std::uint8_t> ChainOggVorbis(const std::vector<std::vector<std::uint8_t>>& links)
{
    std::vector<std::uint8_t> out;
    for (std::size_t link = 0; link < links.size(); ++link)
    {
        // The links of a chain need serial numbers that differ: the second link gets 2, stored as
        // the bytes 2, 0, 0, 0. The serial is covered by the page checksum, which is set again
        // after the edit.
        const std::vector<std::uint8_t> renumbered =
            RewritePages(links[link],
                         [link](ogg_page& page, int)
                         {
                             // The serial number, little-endian.
                             const auto serial = std::uint32_t(link + 1);
                             for (int i = 0; i < 4; ++i)
                                 page.header[14 + i] = (unsigned char)(serial >> (8 * i));
                         });
        out.insert(out.end(), renumbered.begin(), renumbered.end());
    }
    return out;
}

std::vector<std::uint8_t> WithSetupHeaderBroken(const std::vector<std::uint8_t>& ogg)
{
    // A setup header begins with the type byte 5 and the word "vorbis". Flipping 0x20 in the byte
    // after the type turns 'v' into 'V', so the decoder no longer recognises the header although
    // the page itself is intact.
    static const unsigned char kSetup[] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    return RewritePages(ogg,
                        [](ogg_page& page, int)
                        {
                            unsigned char* end = page.body + page.body_len;
                            unsigned char* at =
                                std::search(page.body, end, std::begin(kSetup), std::end(kSetup));
                            if (at != end)
                                at[1] ^= 0x20;
                        });
}

std::vector<std::uint8_t> WithByteDamaged(const std::vector<std::uint8_t>& ogg, std::size_t offset,
                                          std::uint8_t flips)
{
    // Follows the place of the current page in the original stream, which works because pages come
    // in order and keep their size. With a 30-byte header on the first page, offset 45 changes
    // body byte 15; an offset inside a header changes nothing.
    std::size_t pageStart = 0;
    return RewritePages(ogg,
                        [&](ogg_page& page, int)
                        {
                            const std::size_t headerEnd = pageStart + std::size_t(page.header_len);
                            const std::size_t pageEnd = headerEnd + std::size_t(page.body_len);
                            if (offset >= headerEnd && offset < pageEnd)
                                page.body[offset - headerEnd] ^= flips;
                            pageStart = pageEnd;
                        });
}

std::vector<std::uint8_t> WithLastPageDamaged(std::vector<std::uint8_t> ogg)
{
    std::size_t last = 0;
    // The fixed part of a page header has 27 bytes, so after a match the flag byte at `last + 5`
    // is within the data. Without a match `last` stays 0, so the input must have at least six
    // bytes.
    for (std::size_t i = 0; i + 27 <= ogg.size(); ++i)
        if (std::memcmp(ogg.data() + i, "OggS", 4) == 0)
            last = i;
    // The end-of-stream flag flips; the checksum no longer matches.
    ogg[last + 5] ^= 0x04;
    return ogg;
}
