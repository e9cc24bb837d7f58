/*
 * Converts, decompresses and shrinks images in CPU memory, with 8-bit RGBA as the common form.
 * Uncompressed formats are read into one RGBA texel and written out from it, except for a few
 * direct loops for frequent pairs. DXT and ETC1 blocks are decoded into sixteen RGBA texels and
 * then copied, clipped, into the destination. Scaling averages source pixels, with a byte-wise
 * path for exact halving. Callers supply buffers of sufficient size; the functions here do not
 * check them.
 */
#include "Runtime/GfxDevice/ImageConversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
std::uint16_t Load16(const std::uint8_t* p)
{
    // Copying through memcpy lets the pointer have any alignment. The value is taken in the
    // machine's own byte order.
    std::uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

void Store16(std::uint8_t* p, std::uint16_t value)
{
    std::memcpy(p, &value, 2);
}

// Widens by repeating the top bits, as GL does.
std::uint8_t Expand(unsigned value, int bits)
{
    // Works for 4 to 8 bits; fewer would make the second shift negative. With 5 bits, 16 becomes
    // 128 | 4 = 132 and 31 becomes 248 | 7 = 255, so full intensity stays full.
    return static_cast<std::uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

unsigned Reduce(std::uint8_t value, int bits)
{
    const unsigned max = (1u << bits) - 1;
    // Rounds to the nearest step and undoes Expand: 132 at 5 bits is (132 * 31 + 127) / 255 = 16.
    return (value * max + 127) / 255;
}

void ToRGBA(const std::uint8_t* p, int format, std::uint8_t* rgba)
{
    // Channels the format lacks are filled in: white for alpha-only formats, opaque for those
    // without alpha.
    switch (format)
    {
    case kTexFormatAlpha8:
        rgba[0] = rgba[1] = rgba[2] = 255;
        rgba[3] = p[0];
        break;
    case kTexFormatRGBA16:
    {
        // A in the top four bits, then R, G, B.
        const unsigned v = Load16(p);
        // 0x8F0C gives red 0xFF, green 0x00, blue 0xCC and alpha 0x88.
        rgba[0] = Expand((v >> 8) & 15, 4);
        rgba[1] = Expand((v >> 4) & 15, 4);
        rgba[2] = Expand(v & 15, 4);
        rgba[3] = Expand(v >> 12, 4);
        break;
    }
    case kTexFormatRGB24:
        rgba[0] = p[0];
        rgba[1] = p[1];
        rgba[2] = p[2];
        rgba[3] = 255;
        break;
    case kTexFormatARGB32:
        rgba[0] = p[1];
        rgba[1] = p[2];
        rgba[2] = p[3];
        rgba[3] = p[0];
        break;
    case kTexFormatRGB16:
    {
        const unsigned v = Load16(p);
        rgba[0] = Expand(v >> 11, 5);
        rgba[1] = Expand((v >> 5) & 63, 6);
        rgba[2] = Expand(v & 31, 5);
        rgba[3] = 255;
        break;
    }
    case kTexFormatBGR24:
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = 255;
        break;
    case kTexFormatAlpha16:
        rgba[0] = rgba[1] = rgba[2] = 255;
        // Keeps the high byte alone, so the lower eight bits of precision are lost.
        rgba[3] = static_cast<std::uint8_t>(Load16(p) >> 8);
        break;
    default:
        // Any format not listed is taken as four bytes already in R, G, B, A order.
        std::memcpy(rgba, p, 4);
        break;
    }
}

void FromRGBA(const std::uint8_t* rgba, int format, std::uint8_t* p)
{
    // Mirrors ToRGBA case by case, and both must agree on the byte layout. Channels the target
    // lacks are discarded.
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = rgba[3];
        break;
    case kTexFormatRGBA16:
        Store16(p, static_cast<std::uint16_t>(Reduce(rgba[3], 4) << 12 | Reduce(rgba[0], 4) << 8 |
                                              Reduce(rgba[1], 4) << 4 | Reduce(rgba[2], 4)));
        break;
    case kTexFormatRGB24:
        std::memcpy(p, rgba, 3);
        break;
    case kTexFormatARGB32:
        p[0] = rgba[3];
        p[1] = rgba[0];
        p[2] = rgba[1];
        p[3] = rgba[2];
        break;
    case kTexFormatRGB16:
        Store16(p, static_cast<std::uint16_t>(Reduce(rgba[0], 5) << 11 | Reduce(rgba[1], 6) << 5 |
                                              Reduce(rgba[2], 5)));
        break;
    case kTexFormatBGR24:
        p[0] = rgba[2];
        p[1] = rgba[1];
        p[2] = rgba[0];
        break;
    case kTexFormatAlpha16:
        // Multiplying by 257 repeats the byte in both halves: 0x80 becomes 0x8080, and ToRGBA
        // reads 0x80 back.
        Store16(p, static_cast<std::uint16_t>(rgba[3] * 257));
        break;
    default:
        std::memcpy(p, rgba, 4);
        break;
    }
}

// One RGBA texel as the word its bytes make in memory.
std::uint32_t PackTexel(unsigned r, unsigned g, unsigned b, unsigned a)
{
    const std::uint8_t bytes[4] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a)};
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// The four colours of a DXT colour block; three plus black when the first
// endpoint is not above the second and the block may be punched through.
void DecodeColorBlock(const std::uint8_t* block, bool allowPunchThrough, std::uint8_t blackAlpha,
                      std::uint32_t* texels)
{
    const unsigned c0 = Load16(block);
    const unsigned c1 = Load16(block + 2);
    const unsigned r0 = Expand(c0 >> 11, 5), g0 = Expand((c0 >> 5) & 63, 6), b0 = Expand(c0 & 31, 5);
    const unsigned r1 = Expand(c1 >> 11, 5), g1 = Expand((c1 >> 5) & 63, 6), b1 = Expand(c1 & 31, 5);
    std::uint32_t colors[4] = {PackTexel(r0, g0, b0, 255), PackTexel(r1, g1, b1, 255)};
    // The raw 16-bit endpoints are compared, not the widened colours, since their order is how the
    // block selects its mode.
    if (c0 > c1 || !allowPunchThrough)
    {
        // The two in-between colours lie at one and two thirds, rounded down: red 255 and 0 give
        // 170 and 85.
        colors[2] = PackTexel((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
        colors[3] = PackTexel((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
    }
    else
    {
        colors[2] = PackTexel((r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, 255);
        colors[3] = PackTexel(0, 0, 0, blackAlpha);
    }
    // Two bits per texel, row by row from the lowest bits up: texel 5 uses bits 10 and 11, which
    // lie in block[5]. The last byte is cast first so that its shift is done unsigned.
    const std::uint32_t bits = block[4] | block[5] << 8 | block[6] << 16 | std::uint32_t(block[7]) << 24;
#pragma GCC unroll 16
    for (int texel = 0; texel < 16; ++texel)
        texels[texel] = colors[(bits >> (2 * texel)) & 3];
}

void DecodeExplicitAlpha(const std::uint8_t* block, std::uint32_t* texels)
{
    // Replaces the alpha byte and keeps the colour, so the colour block must have been decoded
    // into texels before. Each byte holds two texels, low half first: texel 5 is the high half of
    // block[2], and a stored 8 becomes 0x88.
    const std::uint32_t colorMask = PackTexel(255, 255, 255, 0);
    for (int texel = 0; texel < 16; ++texel)
        texels[texel] = (texels[texel] & colorMask) |
                        PackTexel(0, 0, 0, Expand((block[texel / 2] >> (4 * (texel & 1))) & 15, 4));
}

void DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint32_t* texels)
{
    const unsigned a0 = block[0];
    const unsigned a1 = block[1];
    // Each alpha as a texel word of its own, to be merged with the colour.
    std::uint32_t alphas[8] = {PackTexel(0, 0, 0, a0), PackTexel(0, 0, 0, a1)};
    // The order of the endpoints picks the ramp. 255 and 0 give six steps between them, from 218
    // down to 36.
    if (a0 > a1)
    {
        for (unsigned i = 1; i < 7; ++i)
            alphas[i + 1] = PackTexel(0, 0, 0, ((7 - i) * a0 + i * a1) / 7);
    }
    else
    {
        // Four steps here, plus fixed 0 and 255: endpoints 0 and 255 give 51, 102, 153 and 204.
        // Equal endpoints take this branch as well.
        for (unsigned i = 1; i < 5; ++i)
            alphas[i + 1] = PackTexel(0, 0, 0, ((5 - i) * a0 + i * a1) / 5);
        alphas[6] = PackTexel(0, 0, 0, 0);
        alphas[7] = PackTexel(0, 0, 0, 255);
    }
    const std::uint32_t colorMask = PackTexel(255, 255, 255, 0);
    // 48 bits of sixteen 3-bit indices.
    std::uint64_t bits = 0;
    // Going from the last byte to the first leaves block[2] lowest. Indices cross byte borders,
    // which is why they are gathered into one word: texel 5 takes bits 15 to 17, from block[3] and
    // block[4].
    for (int byte = 5; byte >= 0; --byte)
        bits = bits << 8 | block[2 + byte];
        // Unrolled, the shifts are constants: this loop is most of a DXT5 decode.
#pragma GCC unroll 16
    for (int texel = 0; texel < 16; ++texel)
        texels[texel] = (texels[texel] & colorMask) | alphas[(bits >> (3 * texel)) & 7];
}
std::uint8_t ClampByte(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// ETC1: two sub-blocks of 2 x 4 (or 4 x 2 when flipped) pixels, each a base
// colour plus one of four intensity offsets per pixel.
void DecodeETC1Block(const std::uint8_t* block, std::uint8_t* out)
{
    // The columns follow the two-bit pixel code: the low bit chooses the larger offset, the high
    // bit makes it negative.
    static const int kModifiers[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},    {9, 29, -9, -29},
                                         {13, 42, -13, -42},   {18, 60, -18, -60},  {24, 80, -24, -80},
                                         {33, 106, -33, -106}, {47, 183, -47, -183}};
    // Both halves are read with the first byte highest, the reverse of the DXT index bits above.
    const std::uint32_t high = std::uint32_t(block[0]) << 24 | block[1] << 16 | block[2] << 8 | block[3];
    const std::uint32_t low = std::uint32_t(block[4]) << 24 | block[5] << 16 | block[6] << 8 | block[7];
    const bool differential = (high >> 1) & 1;
    const bool flipped = high & 1;
    int base[2][3];
    for (int channel = 0; channel < 3; ++channel)
    {
        const int shift = 24 - 8 * channel;
        if (differential)
        {
            // Five bits of base colour and a signed three-bit difference from -4 to 3: a stored 6
            // means -2, so a first base of 20 gives a second of 18. The mask keeps the sum within
            // five bits.
            const int first = (high >> (shift + 3)) & 31;
            int delta = (high >> shift) & 7;
            if (delta >= 4)
                delta -= 8;
            const int second = (first + delta) & 31;
            base[0][channel] = Expand(first, 5);
            base[1][channel] = Expand(second, 5);
        }
        else
        {
            // Without the difference, both sub-blocks have a four-bit base of their own, the first
            // in the upper half of the channel's byte.
            base[0][channel] = Expand((high >> (shift + 4)) & 15, 4);
            base[1][channel] = Expand((high >> shift) & 15, 4);
        }
    }
    const int tables[2] = {int((high >> 5) & 7), int((high >> 2) & 7)};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            // Unflipped blocks split into left and right halves, flipped ones into top and bottom.
            const int sub = flipped ? (y >= 2) : (x >= 2);
            // Pixel codes run down the columns while the output runs along the rows. The pixel at
            // x = 2, y = 1 has index 9, so its code comes from bits 25 and 9, yet it is written at
            // byte 24.
            const int index = x * 4 + y;
            const int code = ((low >> (index + 16)) & 1) << 1 | ((low >> index) & 1);
            const int modifier = kModifiers[tables[sub]][code];
            std::uint8_t* pixel = out + (y * 4 + x) * 4;
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = ClampByte(base[sub][channel] + modifier);
            pixel[3] = 255;
        }
    }
}
} // namespace

bool IsUncompressedUploadFormat(int format)
{
    // A range test, so it depends on the numeric order of the format constants; the float format
    // lies inside the range and is taken out by name.
    return format >= kTexFormatAlpha8 && format <= kTexFormatAlpha16 && format != kTexFormatARGBFloat;
}

void ConvertPixels(const void* source, int sourceFormat, void* destination, int destinationFormat,
                   std::size_t pixelCount)
{
    const auto* in = static_cast<const std::uint8_t*>(source);
    auto* out = static_cast<std::uint8_t*>(destination);
    // The common conversions at upload get loops of their own.
    if (destinationFormat == kTexFormatRGBA32 && sourceFormat == kTexFormatRGB24)
    {
        for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, in += 3, out += 4)
        {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
        return;
    }
    if (destinationFormat == kTexFormatRGBA32 && sourceFormat == kTexFormatARGB32)
    {
        for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, in += 4, out += 4)
        {
            std::uint32_t argb;
            std::memcpy(&argb, in, 4);
            // Bytes A R G B to R G B A: a rotation of the little-endian word.
            const std::uint32_t rgba = (argb >> 8) | (argb << 24);
            std::memcpy(out, &rgba, 4);
        }
        return;
    }
    if (destinationFormat == kTexFormatRGB24 && sourceFormat == kTexFormatARGB32)
    {
        // Dropping alpha, as screenshots and atlases do.
        for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, in += 4, out += 3)
        {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
        }
        return;
    }
    // Each remaining pair goes through 8-bit RGBA, even when both formats are the same, so wider
    // channels lose precision: a 16-bit alpha of 0x1234 comes out as 0x1212.
    const int inBytes = GetBytesFromTextureFormat(sourceFormat);
    const int outBytes = GetBytesFromTextureFormat(destinationFormat);
    std::uint8_t rgba[4];
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel)
    {
        ToRGBA(in + pixel * inBytes, sourceFormat, rgba);
        FromRGBA(rgba, destinationFormat, out + pixel * outBytes);
    }
}

bool DecompressImageBlocks(int format, int width, int height, const void* blocks, int destinationRowLength,
                           int destinationRows, std::uint8_t* destination, BlockColorRule rule)
{
    // Another format is refused before anything is written.
    if (!IsDXTFormat(format) && format != kTexFormatETC_RGB4)
        return false;
    const auto* block = static_cast<const std::uint8_t*>(blocks);
    // Partial blocks count as whole ones: a width of 5 takes two blocks per row, and the source
    // must contain both.
    const int blocksWide = (width + 3) / 4;
    const int blocksHigh = (height + 3) / 4;
    // DXT3 and DXT5 put 8 bytes of alpha in front of the 8 bytes of colour.
    const int blockBytes = format == kTexFormatDXT3 || format == kTexFormatDXT5 ? 16 : 8;
    // GL decodes DXT1 as RGB (opaque black) and DXT3/5 colours with four.
    const bool likeGL = rule == kBlockColorsLikeGL;
    const std::uint8_t blackAlpha = likeGL ? 255 : 0;
    std::uint32_t texels[16];
    for (int by = 0; by < blocksHigh; ++by)
    {
        for (int bx = 0; bx < blocksWide; ++bx, block += blockBytes)
        {
            if (format == kTexFormatETC_RGB4)
                DecodeETC1Block(block, reinterpret_cast<std::uint8_t*>(texels));
            else if (format == kTexFormatDXT1)
                DecodeColorBlock(block, true, blackAlpha, texels);
            else
            {
                // Colour comes first because it writes whole texels, alpha included; the alpha
                // decoders then overwrite that one byte.
                DecodeColorBlock(block + 8, !likeGL, blackAlpha, texels);
                if (format == kTexFormatDXT3)
                    DecodeExplicitAlpha(block, texels);
                else
                    DecodeInterpolatedAlpha(block, texels);
            }
            for (int row = 0; row < 4 && by * 4 + row < destinationRows; ++row)
            {
                // Clips the block to the destination row: with a row length of 6, the second block
                // copies 2 columns. A block wholly outside gives zero or less and is skipped,
                // though its bytes are still stepped over.
                const int columns = std::min(4, destinationRowLength - bx * 4);
                if (columns > 0)
                    std::memcpy(destination + (std::size_t(by * 4 + row) * destinationRowLength + bx * 4) * 4,
                                texels + row * 4, std::size_t(columns) * 4);
            }
        }
    }
    return true;
}

bool DecompressImageBlocks(int format, int width, int height, const void* blocks, std::uint8_t* destination)
{
    // Rows and columns are at least 4, so a small image is written as a full block: 2 x 2 pixels
    // need room for 4 x 4 texels, 64 bytes, with a row length of 4.
    return DecompressImageBlocks(format, width, height, blocks, std::max(width, 4), std::max(height, 4),
                                 destination, kBlockColorsLikeGL);
}

void DecodeRGBMImage(std::uint8_t* rgba, std::size_t pixelCount)
{
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel, rgba += 4)
    {
        // Alpha acts as a multiplier of up to four: with alpha 64, a channel of 200 becomes 200 *
        // 256 / 255 = 200, and with alpha 255 a channel of 100 saturates at 255. The work is done
        // in place and sets alpha to 255, so a second pass over the same pixels would brighten
        // them fourfold.
        const unsigned scale = rgba[3] * 4;
        for (int channel = 0; channel < 3; ++channel)
            rgba[channel] = static_cast<std::uint8_t>(std::min(255u, rgba[channel] * scale / 255));
        rgba[3] = 255;
    }
}

namespace
{
// Formats whose every byte is one 8-bit channel: their mean is taken byte by
// byte.
bool HasByteChannels(int format)
{
    return format == kTexFormatAlpha8 || format == kTexFormatRGB24 || format == kTexFormatBGR24 ||
           format == kTexFormatRGBA32 || format == kTexFormatARGB32;
}

#ifdef __SSE2__
// The 2 x 2 means of pixels of three or four bytes, in 16-bit lanes: two
// destination pixels from the first four source pixels of each row.
// Reads 16 bytes of each row and writes 8.
template <int bytes>
void HalveTwoPixels(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
    // Each source pixel pair's bytes widened, both rows added.
    const auto pairSum = [&](int byteOffset)
    {
        const auto at = [&](__m128i row)
        {
            // Offset 1 moves the third and fourth source pixels to the front. Unpacking then
            // widens the low eight bytes, which hold two whole pixels of either size.
            const __m128i shifted = byteOffset == 0 ? row : _mm_srli_si128(row, 2 * bytes);
            return _mm_unpacklo_epi8(shifted, zero);
        };
        const __m128i sum = _mm_add_epi16(at(upper), at(lower));
        // The pair's second pixel onto its first.
        return _mm_add_epi16(sum, _mm_srli_si128(sum, 2 * bytes));
    };
    const __m128i first = pairSum(0);
    const __m128i second = pairSum(1);
    // The first mean's lanes are masked to one pixel and the second's are moved in behind them.
    // With three-byte pixels the last two of the eight bytes written are leftovers, which the
    // caller's next step overwrites.
    const __m128i both =
        _mm_or_si128(_mm_and_si128(first, _mm_srli_si128(_mm_set1_epi32(-1), 16 - 2 * bytes)),
                     _mm_slli_si128(second, 2 * bytes));
    // Four bytes add up to at most 1020, which fits a 16-bit lane. Adding 2 before the shift gives
    // the same rounding as the scalar loop, so the two paths agree.
    const __m128i mean = _mm_srli_epi16(_mm_add_epi16(both, _mm_set1_epi16(2)), 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(mean, mean));
}
#endif

// Each destination byte the rounded mean of its 2 x 2 source bytes.
template <int bytes>
void HalveByteChannels(const std::uint8_t* source, int width, int height, std::uint8_t* destination)
{
    const int rowBytes = width * bytes;
    // Width and height are those of the destination; a source row is twice as long, and two of
    // them are consumed for each row written.
    const std::size_t sourceRow = std::size_t(rowBytes) * 2;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* top = source + std::size_t(y) * 2 * sourceRow;
        const std::uint8_t* bottom = top + sourceRow;
        std::uint8_t* out = destination + std::size_t(y) * rowBytes;
        // Counts destination bytes, not pixels, so the matching source offset is 2 * x. An RGB row
        // of 30 bytes takes four wide steps, up to x = 24, and the loop below finishes the last
        // two pixels.
        int x = 0;
#ifdef __SSE2__
        // Pairs of pixels while the wide reads and writes stay inside the rows.
        if constexpr (bytes == 3 || bytes == 4)
            for (; x + 8 <= rowBytes; x += 2 * bytes)
                HalveTwoPixels<bytes>(top + 2 * x, bottom + 2 * x, out + x);
#endif
        // Sources 10, 11, 12 and 14 give (47 + 2) >> 2 = 12.
        for (; x < rowBytes; x += bytes)
            for (int k = 0; k < bytes; ++k)
                out[x + k] = std::uint8_t((top[2 * x + k] + top[2 * x + bytes + k] + bottom[2 * x + k] +
                                           bottom[2 * x + bytes + k] + 2) >>
                                          2);
    }
}
} // namespace

void ScaleImage(const void* source, int sourceWidth, int sourceHeight, void* destination, int width,
                int height, int format)
{
    // Halving, as a mip level does, groups four pixels for each one.
    if (HasByteChannels(format) && sourceWidth == 2 * width && sourceHeight == 2 * height)
    {
        const auto* in = static_cast<const std::uint8_t*>(source);
        auto* out = static_cast<std::uint8_t*>(destination);
        switch (GetBytesFromTextureFormat(format))
        {
        case 1:
            return HalveByteChannels<1>(in, width, height, out);
        case 3:
            return HalveByteChannels<3>(in, width, height, out);
        default:
            return HalveByteChannels<4>(in, width, height, out);
        }
    }
    // Every source pixel falls into exactly one destination pixel, whose
    // value is the mean of them, in 8-bit RGBA.
    const int bytes = GetBytesFromTextureFormat(format);
    const auto* in = static_cast<const std::uint8_t*>(source);
    // Five sums per destination pixel: the four channels and the number of source pixels added.
    std::vector<std::uint32_t> sums(std::size_t(width) * height * 5, 0);
    std::uint8_t rgba[4];
    for (int y = 0; y < sourceHeight; ++y)
    {
        // Multiplied in 64 bits to avoid overflow. Shrinking 5 rows to 2 sends rows 0 to 2 to the
        // first and rows 3 and 4 to the second, so the groups can differ in size.
        const int dy = int(std::int64_t(y) * height / sourceHeight);
        for (int x = 0; x < sourceWidth; ++x)
        {
            const int dx = int(std::int64_t(x) * width / sourceWidth);
            ToRGBA(in + (std::size_t(y) * sourceWidth + x) * bytes, format, rgba);
            std::uint32_t* sum = &sums[(std::size_t(dy) * width + dx) * 5];
            for (int channel = 0; channel < 4; ++channel)
                sum[channel] += rgba[channel];
            ++sum[4];
        }
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    for (std::size_t pixel = 0; pixel < std::size_t(width) * height; ++pixel)
    {
        const std::uint32_t* sum = &sums[pixel * 5];
        // A destination pixel that received nothing has a count of 0; raising it to 1 avoids
        // dividing by zero, and the pixel's channels come out as 0.
        const std::uint32_t count = std::max<std::uint32_t>(sum[4], 1);
        // Adding half the count rounds to nearest: a sum of 100 over 6 pixels gives 103 / 6 = 17.
        for (int channel = 0; channel < 4; ++channel)
            rgba[channel] = static_cast<std::uint8_t>((sum[channel] + count / 2) / count);
        FromRGBA(rgba, format, out + pixel * bytes);
    }
}
