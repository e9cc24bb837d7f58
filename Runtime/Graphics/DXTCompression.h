#pragma once
// DXT compression of 8-bit RGBA images on the processor, block by block.

#include <cstdint>

// Rows of 4 x width bytes in; blocks row by row out, 16 bytes each with alpha
// (DXT5), else 8 (DXT1). Blocks at the right and top edges are completed by
// repeating the image's own pixels. Dither asks the block compressor for its
// best quality.
void CompressImageDXT(int width, int height, const std::uint8_t* source, std::uint8_t* destination,
                      bool alpha, bool dither);
