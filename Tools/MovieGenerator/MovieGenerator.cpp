// Writes small Ogg Theora/Vorbis movies for the movie tests and benchmarks:
// frames of two flat colour bars that change every frame, and a 440 Hz tone.
//
// MovieGenerator <out.ogv> <width> <height> <frames> <fps> <audio channels>
//                <audio seconds> [<theora comment> [<vorbis comment> [noise]]]
// An audio channel count of 0 leaves the sound out, a width of 0 the picture;
// a comment of "-" is none. "noise" grains the luma, so that the pictures
// cost what camera pictures cost to decode.

#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kAudioRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Y', Cb, Cr of the bar colours, frame f showing colours f % 6 and (f + 3) % 6.
constexpr unsigned char kBars[6][3] = {
    {81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}, {170, 166, 16}, {128, 128, 128},
};

// Both streams put their pages into the same file, each page whole, so the order of the Flush
// calls is the order in the file. A stream's state is initialized only if its flag is set.
struct Writer
{
    FILE* file;
    ogg_stream_state theora;
    ogg_stream_state vorbis;
    bool hasTheora = false;
    bool hasVorbis = false;

    // Unforced, only pages that have collected enough data are written and the rest waits for
    // later packets. Forced, whatever is waiting goes out as a page, even a short one.
    void Flush(ogg_stream_state& stream, bool force)
    {
        ogg_page page;
        while (force ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
        {
            std::fwrite(page.header, 1, page.header_len, file);
            std::fwrite(page.body, 1, page.body_len, file);
        }
    }
};

int Fail(const char* message)
{
    std::fprintf(stderr, "MovieGenerator: %s\n", message);
    return 1;
}

// Fills the whole padded frame; the planes must already have their full size. The split comes from
// the picture's own width: 100 gives 50, rounded down to 48, and below 32 it is 0, so that only
// the right colour shows.
void FillFrame(std::vector<unsigned char> planes[3], int frameWidth, int frameHeight, int width, int frame,
               bool noise)
{
    // The seed depends on the frame number alone, so the grain differs between frames but is the
    // same on every run.
    unsigned int seed = 12345u + unsigned(frame);
    const unsigned char* left = kBars[frame % 6];
    const unsigned char* right = kBars[(frame + 3) % 6];
    // The bars meet on a 16-pixel boundary so that no chroma block straddles them.
    const int split = (width / 2) & ~15;
    for (int plane = 0; plane < 3; ++plane)
    {
        // The chroma planes have half the luma's width and height.
        const int shift = plane == 0 ? 0 : 1;
        const int w = frameWidth >> shift;
        const int h = frameHeight >> shift;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The column is scaled back to luma pixels before the comparison: a split of 48
                // falls at column 24 of a chroma plane.
                int value = (x << shift) < split ? left[plane] : right[plane];
                if (noise && plane == 0)
                {
                    // The unsigned product wraps around by design. The remainder of 0 to 32
                    // becomes an offset of -16 to 16, and the clamp keeps the result in the luma's
                    // video range.
                    seed = seed * 1103515245u + 12345u;
                    value = std::clamp(value + int((seed >> 16) % 33) - 16, 16, 235);
                }
                planes[plane][std::size_t(y) * w + x] = static_cast<unsigned char>(value);
            }
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 8)
        return Fail("usage: out width height frames fps channels seconds [theora comment] [vorbis comment]");
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    const int fps = std::atoi(argv[5]);
    const int channels = std::atoi(argv[6]);
    const double seconds = std::atof(argv[7]);
    const char* theoraTag = argc > 8 && std::strcmp(argv[8], "-") != 0 ? argv[8] : nullptr;
    const char* vorbisTag = argc > 9 && std::strcmp(argv[9], "-") != 0 ? argv[9] : nullptr;
    const bool noise = argc > 10 && std::strcmp(argv[10], "noise") == 0;

    Writer out;
    out.file = std::fopen(argv[1], "wb");
    if (out.file == nullptr)
        return Fail("cannot open the output");
    out.hasTheora = width > 0 && height > 0;
    out.hasVorbis = channels > 0;

    th_info info;
    th_info_init(&info);
    th_enc_ctx* encoder = nullptr;
    // Theora codes frames in multiples of 16 pixels, so a width of 100 becomes 112. The picture
    // size set below stays at 100, which tells players to crop the rest.
    const int frameWidth = (width + 15) & ~15;
    const int frameHeight = (height + 15) & ~15;
    if (out.hasTheora)
    {
        info.frame_width = frameWidth;
        info.frame_height = frameHeight;
        info.pic_width = width;
        info.pic_height = height;
        info.pic_x = 0;
        info.pic_y = 0;
        info.fps_numerator = fps;
        info.fps_denominator = 1;
        info.pixel_fmt = TH_PF_420;
        info.colorspace = TH_CS_UNSPECIFIED;
        // The top of Theora's quality scale, which runs from 0 to 63.
        info.quality = 63;
        // A shift of 0 leaves no room to count frames since the last key frame, so each frame is a
        // key frame.
        info.keyframe_granule_shift = 0;
        encoder = th_encode_alloc(&info);
        if (encoder == nullptr)
            return Fail("the Theora encoder refused the settings");
        // The serial number tells the streams apart within the file, so the sound has to use
        // another one.
        ogg_stream_init(&out.theora, 1);
    }

    vorbis_info vorbisInfo;
    vorbis_dsp_state dsp;
    vorbis_block block;
    if (out.hasVorbis)
    {
        vorbis_info_init(&vorbisInfo);
        if (vorbis_encode_init_vbr(&vorbisInfo, channels, kAudioRate, 0.4f) != 0)
            return Fail("the Vorbis encoder refused the settings");
        vorbis_analysis_init(&dsp, &vorbisInfo);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&out.vorbis, 2);
    }

    // Every stream's first header page comes before any other page.
    ogg_packet packet;
    if (out.hasTheora)
    {
        th_comment comment;
        th_comment_init(&comment);
        // The string is a writable copy, because th_comment_add is given a non-const pointer.
        std::string tag = theoraTag != nullptr ? theoraTag : "";
        if (theoraTag != nullptr)
            th_comment_add(&comment, tag.data());
        bool first = true;
        // Hands out one header packet per call until none is left. The first is flushed at once to
        // get a page of its own; the others wait in the stream until the sound's first page is
        // written too.
        while (th_encode_flushheader(encoder, &comment, &packet) > 0)
        {
            ogg_stream_packetin(&out.theora, &packet);
            if (first)
                out.Flush(out.theora, true);
            first = false;
        }
        th_comment_clear(&comment);
    }
    if (out.hasVorbis)
    {
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        if (vorbisTag != nullptr)
            vorbis_comment_add(&comment, vorbisTag);
        ogg_packet id, comments, code;
        // Yields the identification, comment and setup headers. Only the first is flushed right
        // away, as with Theora.
        vorbis_analysis_headerout(&dsp, &comment, &id, &comments, &code);
        ogg_stream_packetin(&out.vorbis, &id);
        out.Flush(out.vorbis, true);
        ogg_stream_packetin(&out.vorbis, &comments);
        ogg_stream_packetin(&out.vorbis, &code);
        vorbis_comment_clear(&comment);
    }
    // Forces out the remaining headers, so that the first picture or sound data begins on a fresh
    // page.
    if (out.hasTheora)
        out.Flush(out.theora, true);
    if (out.hasVorbis)
        out.Flush(out.vorbis, true);

    // Sound and pictures are written in time order: after each frame the
    // sound up to the frame's end time.
    const long totalSamples = out.hasVorbis ? long(seconds * kAudioRate) : 0;
    long samplesDone = 0;
    // Takes an absolute sample position, not a count. A call with a position already reached does
    // nothing, so the frame loop and the final call can both use it freely.
    auto encodeSound = [&](long upTo)
    {
        while (samplesDone < upTo)
        {
            const long count = std::min(1024L, upTo - samplesDone);
            // The sine below is computed from the sample's absolute index, so the tone runs on
            // without a jump from one piece of at most 1024 samples to the next.
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (long i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] =
                        float(0.5 * std::sin(2.0 * kPi * 440.0 * double(samplesDone + i) / kAudioRate));
            vorbis_analysis_wrote(&dsp, int(count));
            samplesDone += count;
            // Writing 0 samples tells Vorbis that the sound has ended. It has to come before the
            // blocks are fetched, so that the last packet is marked as the end of the stream.
            if (samplesDone == totalSamples)
                vorbis_analysis_wrote(&dsp, 0);
            // A piece may complete no block or several. Each block is analysed and passed through
            // the bitrate management, which then hands out the finished packets.
            while (vorbis_analysis_blockout(&dsp, &block) == 1)
            {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
                    ogg_stream_packetin(&out.vorbis, &packet);
            }
            out.Flush(out.vorbis, false);
        }
    };

    std::vector<unsigned char> planes[3] = {
        std::vector<unsigned char>(std::size_t(frameWidth) * frameHeight),
        std::vector<unsigned char>(std::size_t(frameWidth / 2) * (frameHeight / 2)),
        std::vector<unsigned char>(std::size_t(frameWidth / 2) * (frameHeight / 2))};
    // Without pictures this loop does not run, and all the sound comes from the final encodeSound
    // call.
    for (int frame = 0; out.hasTheora && frame < frames; ++frame)
    {
        FillFrame(planes, frameWidth, frameHeight, width, frame, noise);
        th_ycbcr_buffer buffer;
        for (int plane = 0; plane < 3; ++plane)
        {
            buffer[plane].width = plane == 0 ? frameWidth : frameWidth / 2;
            buffer[plane].height = plane == 0 ? frameHeight : frameHeight / 2;
            buffer[plane].stride = buffer[plane].width;
            // The encoder is given pointers into the planes, whose rows follow each other without
            // gaps, hence a stride equal to the width.
            buffer[plane].data = planes[plane].data();
        }
        if (th_encode_ycbcr_in(encoder, buffer) != 0)
            return Fail("the Theora encoder refused a frame");
        // The flag marks the last frame, so that its packet closes the stream.
        while (th_encode_packetout(encoder, frame + 1 == frames, &packet) > 0)
            ogg_stream_packetin(&out.theora, &packet);
        out.Flush(out.theora, false);
        // At 25 frames per second the first frame ends at sample 44100 / 25 = 1764. The minimum
        // stops the tone at its own length when the pictures run longer.
        encodeSound(std::min(totalSamples, long(double(frame + 1) * kAudioRate / fps)));
    }
    if (out.hasTheora)
    {
        out.Flush(out.theora, true);
        ogg_stream_clear(&out.theora);
        th_encode_free(encoder);
    }
    if (out.hasVorbis)
    {
        // Writes the sound that lasts beyond the last picture.
        encodeSound(totalSamples);
        out.Flush(out.vorbis, true);
        ogg_stream_clear(&out.vorbis);
        // The block refers to the dsp state and that to the info, so they are cleared in this
        // order.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_info_clear(&vorbisInfo);
    }
    th_info_clear(&info);
    // Closing writes out what is still buffered, so a full disk may show only here.
    return std::fclose(out.file) == 0 ? 0 : Fail("cannot write the output");
}
