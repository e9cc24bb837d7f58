#include "Runtime/Graphics/DXTCompression.h"

#include <stb/stb_dxt.h>

#include <cstring>

namespace
{
// The columns a partial block of 1 to 3 pixels repeats into its 4 columns.
constexpr int kColumnSource[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}};
} // namespace

void CompressImageDXT(int width, int height, const std::uint8_t* source, std::uint8_t* destination,
                      bool alpha, bool dither)
{
    // This stb_dxt's dither mode is a no-op; its refinement mode is the one
    // that buys quality.
    const int mode = dither ? STB_DXT_DITHER | STB_DXT_HIGHQUAL : STB_DXT_NORMAL;
    const int blockBytes = alpha ? 16 : 8;
    std::uint8_t block[16 * 4];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = height - y < 4 ? height - y : 4;
        for (int x = 0; x < width; x += 4)
        {
            const int blockWidth = x + 3 >= width ? width - x : 4;
            const int* columns = kColumnSource[blockWidth % 4];
            for (int r = 0; r < rows; ++r)
            {
                const std::uint8_t* row = source + (std::size_t(y + r) * width + x) * 4;
                for (int c = 0; c < 4; ++c)
                    std::memcpy(block + (r * 4 + c) * 4, row + columns[c] * 4, 4);
            }
            for (int r = rows; r < 4; ++r)
                std::memcpy(block + r * 16, block + (r - rows) * 16, 16);
            stb_compress_dxt_block(destination, block, alpha ? 1 : 0, mode);
            destination += blockBytes;
        }
    }
}
