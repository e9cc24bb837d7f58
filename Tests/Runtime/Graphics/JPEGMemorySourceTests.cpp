/*
 * Encodes a small colour pattern to JPEG in memory and decodes it twice through
 * SetJPEGMemorySource, first with all its bytes, then with only the first half. Both decodes must
 * deliver every scanline; what tells them apart is the JWRN_JPEG_EOF warning, collected by a
 * replaced emit_message handler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "Runtime/Graphics/JPEGMemorySource.h"

namespace
{
struct WarningRecorder
{
    // Has to stay the first member: libjpeg hands back a pointer to this struct, and RecordWarning
    // casts it to the whole recorder.
    jpeg_error_mgr manager;
    std::vector<int> warnings;
};

void RecordWarning(j_common_ptr info, int level)
{
    // libjpeg passes -1 for a warning about damaged data and 0 or more for trace messages, which
    // are dropped.
    if (level == -1)
        reinterpret_cast<WarningRecorder*>(info->err)->warnings.push_back(info->err->msg_code);
}

std::vector<uint8_t> EncodeJPEG(int width, int height)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&compressor, &out, &outSize);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    std::vector<uint8_t> row(width * 3);
    while (compressor.next_scanline < compressor.image_height)
    {
        for (int x = 0; x < width * 3; ++x)
            row[x] = static_cast<uint8_t>(x * 7 + compressor.next_scanline * 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::vector<uint8_t> bytes(out, out + outSize);
    // jpeg_mem_dest got this buffer from malloc and leaves it to the caller, so it is freed once
    // copied.
    std::free(out);
    return bytes;
}
} // namespace

TEST(JPEGMemorySource, TruncatedImageDecodesWithTheEndOfDataWarning)
{
    std::vector<uint8_t> jpeg = EncodeJPEG(64, 64);
    for (size_t count : {jpeg.size(), jpeg.size() / 2})
    {
        jpeg_decompress_struct decompressor;
        WarningRecorder recorder;
        decompressor.err = jpeg_std_error(&recorder.manager);
        // jpeg_std_error sets every handler, so the replacement must come after it.
        recorder.manager.emit_message = RecordWarning;
        jpeg_create_decompress(&decompressor);
        SetJPEGMemorySource(&decompressor, jpeg.data(), count);
        ASSERT_EQ(jpeg_read_header(&decompressor, TRUE), JPEG_HEADER_OK);
        jpeg_start_decompress(&decompressor);
        std::vector<uint8_t> row(decompressor.output_width * decompressor.output_components);
        while (decompressor.output_scanline < decompressor.output_height)
        {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&decompressor, rows, 1);
        }
        jpeg_finish_decompress(&decompressor);
        jpeg_destroy_decompress(&decompressor);
        bool warned = std::find(recorder.warnings.begin(), recorder.warnings.end(), JWRN_JPEG_EOF) !=
                      recorder.warnings.end();
        // Checks both ways: the half must warn, the whole must not.
        EXPECT_EQ(warned, count < jpeg.size()) << count;
    }
}
