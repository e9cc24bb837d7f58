/*
 * Feeds libjpeg from one block of memory through its source callbacks. The whole block is handed
 * over at once, so a refill request means that the data has run out, and FillInputBuffer answers
 * it with an end marker. The bytes are not copied and must outlive the decoding.
 */
#include "Runtime/Graphics/JPEGMemorySource.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace
{
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr decompressor)
{
    // The symbol, not a number: the warning's number differs between libjpeg
    // releases.
    WARNMS(decompressor, JWRN_JPEG_EOF);
    decompressor->src->next_input_byte = kEndOfImage;
    decompressor->src->bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

void SkipInputData(j_decompress_ptr decompressor, long count)
{
    // A negative count would become a huge size_t below.
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompressor->src;
    auto remaining = static_cast<size_t>(count);
    // Skipping 10 with 4 left leaves 6, and two-byte refills bring that to 4, then 2, which ends
    // the loop.
    while (remaining > source->bytes_in_buffer)
    {
        remaining -= source->bytes_in_buffer;
        FillInputBuffer(decompressor);
    }
    source->next_input_byte += remaining;
    source->bytes_in_buffer -= remaining;
}
} // namespace

void SetJPEGMemorySource(jpeg_decompress_struct* decompressor, const uint8_t* bytes, size_t count)
{
    // The permanent pool frees this with the decompressor, and a second call reuses it.
    if (decompressor->src == nullptr)
        decompressor->src = static_cast<jpeg_source_mgr*>((*decompressor->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    jpeg_source_mgr* source = decompressor->src;
    source->init_source = InitSource;
    source->fill_input_buffer = FillInputBuffer;
    source->skip_input_data = SkipInputData;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = TermSource;
    source->next_input_byte = bytes;
    source->bytes_in_buffer = count;
}
