// Any bytes activated as a game's embedded font file and, when FreeType
// takes them, characters drawn from it at the size and style the first
// bytes pick: every coverage row handed back must lie inside the glyph.
#include "Runtime/Filters/Misc/FontPlatform.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int pixelSize = 1 + (data[0] | (data[1] << 8)) % 300;
    const bool bold = (data[2] & 1) != 0;
    const bool italic = (data[2] & 2) != 0;
    const UInt16 codes[] = {UInt16('A' + data[3] % 26), 0x20, 0xFFFF, 0xD800};
    ActivatedFontRef file;
    if (ActivatePlatformFont(std::vector<char>(data + 4, data + size), file) != 0)
        return 0;
    std::vector<UInt8> image;
    for (UInt16 code : codes)
    {
        PlatformGlyph glyph;
        if (GetGlyphRasterizer().Rasterize(file->font.get(), code, pixelSize, bold, italic, glyph) != 0)
            continue;
        image.assign(std::size_t(glyph.width) * std::size_t(glyph.height), 0);
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(&image[std::size_t(row) * std::size_t(glyph.width)],
                        glyph.coverage + std::ptrdiff_t(row) * glyph.pitch, std::size_t(glyph.width));
    }
    return 0;
}
