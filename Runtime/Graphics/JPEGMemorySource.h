#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_decompress_struct;

// Makes a libjpeg decompressor read the given bytes. Data that ends early
// reads as an end-of-image marker, with the decoder's premature-end warning.
void SetJPEGMemorySource(jpeg_decompress_struct* decompressor, const uint8_t* bytes, size_t count);
