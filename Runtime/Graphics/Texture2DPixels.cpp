// Reading and writing the CPU pixels of a Texture2D, and its mip chain.

#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
const char kUnsupportedFormat[] =
    "Unsupported image format - the texture needs to be either ARGB32, RGB24 or Alpha8";
const char kNoImageReference[] = "Unable to retrieve image reference";
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Rounds to the nearest byte after clamping: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut
// to 255. A byte that went through ToFloat comes back unchanged.
std::uint8_t ToByte(float value)
{
    // std::clamp hands a NaN straight through, and converting NaN to an integer is undefined, so
    // it is caught first and stored as 0.
    if (std::isnan(value))
        return 0;
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

float ToFloat(std::uint8_t value)
{
    return value / 255.0f;
}

// Brings a coordinate into 0 to size - 1, by repeating or by clamping to the edge. With size 4, -1
// becomes 3 when repeating and 0 when clamping; 5 becomes 1 or 3.
int Wrap(int coordinate, int size, bool repeat)
{
    if (coordinate >= 0 && coordinate < size)
        return coordinate;
    // An empty texture would make the modulo below divide by zero and give std::clamp an upper
    // bound under its lower one.
    if (size <= 0)
        return 0;
    if (!repeat)
        return std::clamp(coordinate, 0, size - 1);
    // The remainder takes the sign of the coordinate in C++: -5 % 4 is -1, and adding the size
    // moves it to 3.
    const int remainder = coordinate % size;
    return remainder < 0 ? remainder + size : remainder;
}

// The formats that both ReadPixel and WritePixel understand. Writers must ask this first, because
// WritePixel has no way to report a format it does not know.
bool IsWritableFormat(int format)
{
    return format == kTexFormatARGB32 || format == kTexFormatRGB24 || format == kTexFormatAlpha8;
}

// One pixel of a writable format; an Alpha8 colour is 1/255 or 1, as the
// caller asks. False for other formats.
bool ReadPixel(const std::uint8_t* p, int format, float alphaOnlyColor, ColorRGBAf& color)
{
    switch (format)
    {
    // The bytes lie in memory in the order of the format's name, alpha first, whereas RGB24 starts
    // with red and has no alpha, so it reads as opaque.
    case kTexFormatARGB32:
        color = ColorRGBAf(ToFloat(p[1]), ToFloat(p[2]), ToFloat(p[3]), ToFloat(p[0]));
        return true;
    case kTexFormatRGB24:
        color = ColorRGBAf(ToFloat(p[0]), ToFloat(p[1]), ToFloat(p[2]), 1.0f);
        return true;
    case kTexFormatAlpha8:
        color = ColorRGBAf(alphaOnlyColor, alphaOnlyColor, alphaOnlyColor, ToFloat(p[0]));
        return true;
    default:
        return false;
    }
}

// Stores the channels the format has and drops the rest: alpha is lost in RGB24, colour in Alpha8.
// Precondition: IsWritableFormat(format), since the default branch treats whatever else arrives as
// a single alpha byte.
void WritePixel(std::uint8_t* p, int format, const ColorRGBAf& color)
{
    switch (format)
    {
    case kTexFormatARGB32:
        p[0] = ToByte(color.a);
        p[1] = ToByte(color.r);
        p[2] = ToByte(color.g);
        p[3] = ToByte(color.b);
        break;
    case kTexFormatRGB24:
        p[0] = ToByte(color.r);
        p[1] = ToByte(color.g);
        p[2] = ToByte(color.b);
        break;
    default:
        p[0] = ToByte(color.a);
        break;
    }
}

ColorRGBAf FromRGBA(const std::uint8_t* p)
{
    return ColorRGBAf(ToFloat(p[0]), ToFloat(p[1]), ToFloat(p[2]), ToFloat(p[3]));
}

// Size of one 4x4 block. Meaningful for DXT formats alone, so callers test IsDXTFormat before
// using it.
int BlockBytes(int format)
{
    return format == kTexFormatDXT1 ? 8 : 16;
}

std::string OutOfBounds(int start, int size, int limit)
{
    return "Texture rectangle is out of bounds (" + std::to_string(start) + " + " + std::to_string(size) +
           " > " + std::to_string(limit) + ")";
}
} // namespace

// Wrap mode 0 repeats and other modes clamp. The size is that of level 0, so the result must not
// be used as a coordinate in a smaller level.
int Texture2D::WrapX(int x) const
{
    return Wrap(x, m_ImageData.width, m_TextureSettings.m_WrapMode == 0);
}

int Texture2D::WrapY(int y) const
{
    return Wrap(y, m_ImageData.height, m_TextureSettings.m_WrapMode == 0);
}

// Tests the indices alone. It says nothing about whether the pixels are still in memory, so
// callers check m_ImageData.data as well.
bool Texture2D::HasLevel(int imageIndex, int mipLevel) const
{
    // Script calls and cube faces pass these through: past the buffer is no image.
    return imageIndex >= 0 && imageIndex < m_ImageCount && mipLevel >= 0 && mipLevel < GetMipmapCount();
}

// Gives a view into the texture's own buffer, not a copy: SetPixel, SetPixels and ReadPixels
// change the texture by writing through it. The view is good until the buffer is freed or
// replaced. On failure nothing is reported and *image is left alone, so the caller chooses the
// message.
bool Texture2D::GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const
{
    const int format = m_ImageData.format;
    if (m_ImageData.data == nullptr || IsBlockTextureFormat(format) || !HasLevel(imageIndex, mipLevel))
        return false;
    // The shorter side reaches 1 before the longer one and must stay there: an 8x2 image has a
    // level 2 of 2x1, since 2 >> 2 would be 0. HasLevel has already limited the shift count.
    const int width = std::max(1, m_ImageData.width >> mipLevel);
    const int height = std::max(1, m_ImageData.height >> mipLevel);
    *image = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, format), format,
                            GetLevelData(imageIndex, mipLevel));
    return true;
}

// Reads from level 0. DXT pixels are found by decoding the one block that holds them; the writable
// formats are read directly, and other formats report an error and give white.
ColorRGBAf Texture2D::GetPixel(int imageIndex, int x, int y) const
{
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorString("GetPixel called on an undefined image (valid values are 0 - " +
                    std::to_string(m_ImageCount - 1));
        return kWhite;
    }
    // Wrapping comes before the block arithmetic below, which relies on coordinates that are not
    // negative and lie inside the image.
    x = WrapX(x);
    y = WrapY(y);
    const int format = m_ImageData.format;
    if (m_ImageData.data == nullptr)
    {
        ErrorString(kNoImageReference);
        return kWhite;
    }
    if (IsDXTFormat(format))
    {
        // Blocks are stored row by row, with a partly covered block at the right edge counted in
        // full. For width 10 there are 3 per row, so pixel (9, 5) is in block 1 * 3 + 2 = 5, which
        // starts at byte 40 in DXT1.
        const int blocksWide = (m_ImageData.width + 3) / 4;
        const std::uint8_t* block =
            GetLevelData(imageIndex, 0) + std::size_t((y / 4) * blocksWide + x / 4) * BlockBytes(format);
        std::uint8_t rgba[16 * 4];
        DecompressImageBlocks(format, 4, 4, block, 4, 4, rgba, kBlockColorsThreeColor);
        // Position inside the decoded 4x4 block, four bytes per pixel: (9, 5) is column 1 of row
        // 1, so pixel 5, byte 20.
        return FromRGBA(rgba + ((y % 4) * 4 + x % 4) * 4);
    }
    ImageReference image;
    ColorRGBAf color;
    if (IsBlockTextureFormat(format) || !GetImageReference(&image, imageIndex, 0) ||
        !ReadPixel(image.GetRowPtr(y) + std::ptrdiff_t(x) * GetBytesFromTextureFormat(format), format,
                   1.0f / 255.0f, color))
    {
        ErrorString(kUnsupportedFormat);
        return kWhite;
    }
    return color;
}

// Blends four neighbouring pixels of image 0, level 0. There is no half-pixel shift: with width 4,
// u = 0.625 gives x = 2.5, an even mix of columns 2 and 3, while u = 0.5 gives exactly column 2.
ColorRGBAf Texture2D::GetPixelBilinear(float u, float v) const
{
    const float x = m_ImageData.width * u;
    const float y = m_ImageData.height * v;
    // floor rather than a plain cast, which would round towards zero: x = -0.25 must give column
    // -1 with a fraction of 0.75, not column 0 with a negative weight.
    const int ix = int(std::floor(x));
    const int iy = int(std::floor(y));
    const float fx = x - ix;
    const float fy = y - iy;
    const int format = m_ImageData.format;
    ColorRGBAf samples[4];
    if (IsDXTFormat(format) && m_ImageData.data != nullptr)
    {
        // GetPixels refuses a rectangle that leaves the image, so at the edges the four samples go
        // through GetPixel, which wraps or clamps each one. Inside the image one GetPixels call
        // decodes the needed blocks together.
        if (ix < 0 || ix + 1 >= m_ImageData.width || iy < 0 || iy + 1 >= m_ImageData.height)
        {
            for (int i = 0; i < 4; ++i)
                samples[i] = GetPixel(0, ix + (i & 1), iy + (i >> 1));
        }
        else if (!GetPixels(ix, iy, 2, 2, 0, samples, 0))
            return kWhite;
    }
    else
    {
        ImageReference image;
        if (IsBlockTextureFormat(format) && m_ImageData.data != nullptr)
        {
            ErrorString(kUnsupportedFormat);
            return kWhite;
        }
        if (!GetImageReference(&image, 0, 0))
        {
            ErrorString(kNoImageReference);
            return kWhite;
        }
        // Bit 0 of i selects the column and bit 1 the row, so the samples come in the order (0,0),
        // (1,0), (0,1), (1,1) that blend expects.
        for (int i = 0; i < 4; ++i)
        {
            const std::uint8_t* pixel =
                image.GetRowPtr(WrapY(iy + (i >> 1))) +
                std::ptrdiff_t(WrapX(ix + (i & 1))) * GetBytesFromTextureFormat(format);
            if (!ReadPixel(pixel, format, 1.0f / 255.0f, samples[i]))
            {
                ErrorString(kUnsupportedFormat);
                return kWhite;
            }
        }
    }
    // Mixes one channel along x in both rows, then mixes the two rows along y. The member pointer
    // lets the same formula serve all four channels.
    auto blend = [&](float ColorRGBAf::*channel)
    {
        return (samples[0].*channel * (1 - fx) + samples[1].*channel * fx) * (1 - fy) +
               (samples[2].*channel * (1 - fx) + samples[3].*channel * fx) * fy;
    };
    return ColorRGBAf(blend(&ColorRGBAf::r), blend(&ColorRGBAf::g), blend(&ColorRGBAf::b),
                      blend(&ColorRGBAf::a));
}

// Fills colors row by row from (x, y), so the array must hold width * height entries. The
// rectangle has to lie wholly inside the mip level; unlike GetPixel, nothing is wrapped or
// clamped.
bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors,
                          int imageIndex) const
{
    if (width < 1 || height < 1)
    {
        // An empty rectangle counts as success and is settled before the other checks, so it
        // passes even with a bad level, a bad position or no pixels.
        if (width == 0 || height == 0)
            return true;
        ErrorString("Width and height must be positive");
        return false;
    }
    if (mipLevel < 0 || mipLevel >= GetMipmapCount())
    {
        ErrorString("Invalid mip level");
        return false;
    }
    const int levelWidth = std::max(1, m_ImageData.width >> mipLevel);
    const int levelHeight = std::max(1, m_ImageData.height >> mipLevel);
    // The sums are made in 64 bits, because x + width could overflow an int for a large x and slip
    // past the test.
    if (x < 0 || y < 0 || std::int64_t(x) + width > levelWidth || std::int64_t(y) + height > levelHeight)
    {
        // Later tests replace the text of earlier ones, so when several limits are broken the last
        // one found is reported, with y past the height winning over the rest.
        std::string message;
        if (x < 0)
            message = "Texture rectangle is out of bounds (" + std::to_string(x) + " < 0)";
        if (y < 0)
            message = "Texture rectangle is out of bounds (" + std::to_string(y) + " < 0)";
        if (std::int64_t(x) + width > levelWidth)
            message = OutOfBounds(x, width, levelWidth);
        if (std::int64_t(y) + height > levelHeight)
            message = OutOfBounds(y, height, levelHeight);
        ErrorString(message);
        return false;
    }
    if (m_ImageData.data == nullptr)
    {
        if (!m_IsReadable)
            ErrorString(
                std::string("Texture '") + GetName() +
                "' is not readable, the texture memory can not be accessed from scripts. You can make the "
                "texture readable in the Texture Import Settings.");
        else
            ErrorString(kNoImageReference);
        return false;
    }
    const int format = m_ImageData.format;
    if (IsDXTFormat(format))
    {
        if (!HasLevel(imageIndex, mipLevel))
        {
            ErrorString(kNoImageReference);
            return false;
        }
        const int blocksWide = (std::max(levelWidth, 4) + 3) / 4;
        // The range of blocks the rectangle touches, both ends included. For x = 3 and width 2 the
        // pixels are 3 and 4, so columns is 4 / 4 - 0 + 1 = 2, although two pixels would fit in
        // one block.
        const int firstColumn = x / 4;
        const int firstRow = y / 4;
        const int columns = (x + width - 1) / 4 - firstColumn + 1;
        const int rows = (y + height - 1) / 4 - firstRow + 1;
        // Each decoded block takes 16 pixels of 4 bytes, 64 in all. Up to 31 blocks (1984 bytes)
        // fit in the stack array; 32 blocks need 2048 and go to the heap.
        const std::size_t bytes = std::size_t(columns) * rows * 16 * 4;
        std::array<std::uint8_t, 1999> stack;
        std::vector<std::uint8_t> heap;
        std::uint8_t* decoded = stack.data();
        if (bytes > stack.size())
        {
            heap.resize(bytes);
            decoded = heap.data();
        }
        const std::uint8_t* level = GetLevelData(imageIndex, mipLevel);
        // One call per row of blocks: the wanted blocks are contiguous within a row, but the next
        // row starts blocksWide blocks further on. The decoded strips are packed together, columns
        // * 4 pixels wide.
        for (int row = 0; row < rows; ++row)
            DecompressImageBlocks(
                format, columns * 4, 4,
                level + std::size_t((firstRow + row) * blocksWide + firstColumn) * BlockBytes(format),
                columns * 4, 4, decoded + std::size_t(row) * columns * 4 * 4 * 4, kBlockColorsThreeColor);
        // The decoded area starts at a block corner, so x % 4 and y % 4 skip the pixels before the
        // rectangle. With x = 3, column 0 reads decoded pixel 3 and column 1 reads pixel 4, the
        // first of the next block.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                *colors++ = FromRGBA(decoded + (std::size_t(row + y % 4) * columns * 4 + column + x % 4) * 4);
        return true;
    }
    ImageReference image;
    if (!GetImageReference(&image, imageIndex, mipLevel))
    {
        ErrorString(kNoImageReference);
        return false;
    }
    if (!IsWritableFormat(format))
    {
        ErrorString(kUnsupportedFormat);
        return false;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    // The format was checked above, so ReadPixel cannot fail here. Alpha8 colours come out as 1,
    // whereas GetPixel and GetPixelBilinear give 1/255.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            ReadPixel(image.GetRowPtr(y + row) + std::ptrdiff_t(x + column) * bytes, format, 1.0f, *colors++);
    return true;
}

// Changes level 0 alone; smaller levels keep their old content until the chain is rebuilt.
// Coordinates outside the image are wrapped or clamped, so the write lands on another pixel
// instead of being refused.
void Texture2D::SetPixel(int imageIndex, int x, int y, const ColorRGBAf& color)
{
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorString("GetPixel called on an undefined image (valid values are 0 - " +
                    std::to_string(m_ImageCount - 1));
        return;
    }
    ImageReference image;
    if (!GetImageReference(&image, imageIndex, 0))
    {
        ErrorString(IsBlockTextureFormat(m_ImageData.format) ? kUnsupportedFormat : kNoImageReference);
        return;
    }
    if (!IsWritableFormat(image.GetFormat()))
    {
        ErrorString(kUnsupportedFormat);
        return;
    }
    WritePixel(image.GetRowPtr(WrapY(y)) +
                   std::ptrdiff_t(WrapX(x)) * GetBytesFromTextureFormat(image.GetFormat()),
               image.GetFormat(), color);
}

// All or nothing: every check comes before the first write, so a refused call leaves the pixels
// untouched. Colours are taken row by row, and those past width * height are ignored.
void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors,
                          int mipLevel, int imageIndex)
{
    if (width < 1 || height < 1)
    {
        if (width != 0 && height != 0)
            ErrorString("Width and height must be positive");
        return;
    }
    // The product needs 64 bits: 65536 * 65536 would not fit in an int, and a wrapped result could
    // pass as small enough for the array.
    if (std::int64_t(width) * height > colorCount)
    {
        ErrorString("Array size must be at least width*height");
        return;
    }
    if (mipLevel < 0 || mipLevel >= GetMipmapCount())
    {
        ErrorString("Invalid mip level");
        return;
    }
    ImageReference image;
    if (!GetImageReference(&image, imageIndex, mipLevel))
    {
        ErrorString(IsBlockTextureFormat(m_ImageData.format) ? kUnsupportedFormat : kNoImageReference);
        return;
    }
    // The limits are those of the chosen level, which the image reference carries, not those of
    // level 0.
    if (x < 0 || y < 0 || std::int64_t(x) + width > image.GetWidth() ||
        std::int64_t(y) + height > image.GetHeight())
    {
        ErrorString("Texture rectangle is out of bounds");
        return;
    }
    if (!IsWritableFormat(image.GetFormat()))
    {
        ErrorString(kUnsupportedFormat);
        return;
    }
    const int bytes = GetBytesFromTextureFormat(image.GetFormat());
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            WritePixel(image.GetRowPtr(y + row) + std::ptrdiff_t(x + column) * bytes, image.GetFormat(),
                       *colors++);
}

// The device writes straight into the CPU pixels of level 0 through the image reference. Block
// formats are turned away by the format test, as there are no single pixels to write to.
void Texture2D::ReadPixels(int imageIndex, int x, int y, int width, int height, int destinationX,
                           int destinationY, bool flip, bool rebuildMipMaps)
{
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorString("ReadPixels called on undefined image " + std::to_string(imageIndex) +
                    " (valid values are 0 - " + std::to_string(m_ImageCount - 1));
        return;
    }
    if (GetTextureFormat() != kTexFormatARGB32 && GetTextureFormat() != kTexFormatRGB24)
    {
        ErrorString("Unsupported image format - the texture needs to be ARGB32 or RGB24");
        return;
    }
    ImageReference image;
    if (!GetImageReference(&image, imageIndex, 0))
    {
        ErrorString(kNoImageReference);
        return;
    }
    CutNegativeOrigin(x, y, width, height);
    // Trims the part that would pass the right or bottom edge: in an image 64 wide, 10 columns
    // placed at 60 become 4. A destination beyond the edge gives a negative size, which the test
    // below rejects.
    if (std::int64_t(destinationX) + width > m_ImageData.width)
        width = m_ImageData.width - destinationX;
    if (std::int64_t(destinationY) + height > m_ImageData.height)
        height = m_ImageData.height - destinationY;
    // The device writes where it is told: nothing may land outside the image.
    if (width > 0 && height > 0 && destinationX >= 0 && destinationY >= 0)
        GetTextureDevice().ReadbackImage(image, x, y, width, height, destinationX, destinationY);
    // The reference covers the whole of level 0, so the flip is not confined to the rectangle just
    // read. It must come before the rebuild, or the smaller levels would show the unflipped image.
    if (flip)
        image.FlipVertically();
    if (rebuildMipMaps && m_MipMap)
        RebuildMipMaps();
}

void Texture2D::RebuildMipMaps()
{
    if (m_ImageData.data == nullptr || !m_MipMap)
        return;
    const int format = m_ImageData.format;
    if (IsBlockTextureFormat(format))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    // Each image has its own chain, rebuilt in place from its level 0, so edits made directly to
    // smaller levels are lost.
    for (int image = 0; image < m_ImageCount; ++image)
        CreateMipMap(GetLevelData(image, 0), m_ImageData.width, m_ImageData.height, 1,
                     GetBytesFromTextureFormat(format), format);
}

// Works in three steps: expand the levels to RGBA32 in a separate buffer, replace the texture's
// buffers through InitTexture, then compress from the separate buffer. The source is image 0 and
// the result has one image.
void Texture2D::Compress(bool highQuality)
{
    if (!GetTextureDevice().GetTextureCaps().hasDXTCompression || IsBlockTextureFormat(m_ImageData.format))
        return;
    // Without pixels there is nothing to compress, and the upload would
    // replace a good device texture with undefined bytes.
    if (m_ImageData.data == nullptr)
    {
        ErrorString("Texture is not readable.");
        return;
    }
    // Taken before InitTexture, which replaces the image data; the loops on both sides of that
    // call must agree on the size and number of levels.
    const bool mipMaps = m_MipMap;
    const int width = m_ImageData.width;
    const int height = m_ImageData.height;
    const int levels = GetMipmapCount();
    std::vector<std::uint8_t> rgba(std::size_t(mipMaps
                                                   ? CalculateImageMipMapSize(width, height, kTexFormatRGBA32)
                                                   : CalculateImageSize(width, height, kTexFormatRGBA32)));
    auto levelWidth = [&](int level) { return std::max(1, width >> level); };
    auto levelHeight = [&](int level) { return std::max(1, height >> level); };
    // The levels share one buffer, each placed after the larger ones: for a 4x4 texture, 64 bytes,
    // then 16, then 4.
    auto rgbaLevel = [&](int level)
    { return rgba.data() + CalculateMipMapSizeForLevels(width, height, kTexFormatRGBA32, level); };
    // Must finish before InitTexture, whose fresh buffers are zeroed. Each destination has the
    // size of its level, which is how ExtractImageInternal picks the matching level as its source.
    for (int level = 0; level < levels; ++level)
    {
        ImageReference destination(levelWidth(level), levelHeight(level), levelWidth(level) * 4,
                                   kTexFormatRGBA32, rgbaLevel(level));
        ExtractImageInternal(destination, false, 0);
    }
    // Decided from the old format, so this line has to stay ahead of InitTexture.
    const int format = HasAlphaTextureFormat(m_ImageData.format) ? kTexFormatDXT5 : kTexFormatDXT1;
    if (!InitTexture(width, height, format, mipMaps ? kMipMapFlag : 0, 1))
        return;
    for (int level = 0; level < levels; ++level)
        CompressImageDXT(levelWidth(level), levelHeight(level), rgbaLevel(level),
                         m_ImageData.data + CalculateMipMapSizeForLevels(width, height, format, level),
                         format == kTexFormatDXT5, highQuality);
    Apply();
}

// Writes the level as tightly packed RGBA32 and returns false, without a report, when it cannot.
// For block formats the output size is raised to the format's minimum, so the caller's buffer must
// be sized for that: with a minimum of 4, a 1x1 level fills 4 * 4 * 4 = 64 bytes.
bool Texture2D::GetMipLevelRGBA32(int mipLevel, std::uint8_t* rgba) const
{
    ImageReference level;
    if (GetImageReference(&level, 0, mipLevel))
    {
        ImageReference out(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, rgba);
        out.BlitImage(level);
        return true;
    }
    const int format = m_ImageData.format;
    // GetImageReference fails for several reasons; this lets through just the block formats that
    // have pixels and the requested level.
    if (m_ImageData.data == nullptr || !IsBlockTextureFormat(format) || !HasLevel(0, mipLevel))
        return false;
    const int minimum = GetMinimumTextureSize(format);
    const int width = std::max(std::max(1, m_ImageData.width >> mipLevel), minimum);
    const int height = std::max(std::max(1, m_ImageData.height >> mipLevel), minimum);
    // Rounds up to whole blocks: with a minimum of 4, a width of 6 becomes (6 + 3) / 4 * 4 = 8.
    const int roundedWidth = (width + minimum - 1) / minimum * minimum;
    const int roundedHeight = (height + minimum - 1) / minimum * minimum;
    const std::uint8_t* blocks = GetLevelData(0, mipLevel);
    // PVRTC does not decode: its pixels stay as they were.
    if (roundedWidth == width && roundedHeight == height)
    {
        DecompressImageBlocks(format, width, height, blocks, width, height, rgba, kBlockColorsThreeColor);
        return true;
    }
    // The blocks would decode past the level's own width or height, so they go into a larger
    // temporary image, and the part that belongs to the level is copied out.
    Image decoded(roundedWidth, roundedHeight, kTexFormatRGBA32);
    DecompressImageBlocks(format, width, height, blocks, roundedWidth, roundedHeight, decoded.GetImageData(),
                          kBlockColorsThreeColor);
    ImageReference out(width, height, width * 4, kTexFormatRGBA32, rgba);
    out.BlitImage(decoded.ClipImage(0, 0, width, height));
    return true;
}

// Converts packed RGBA32 into the texture's own format, for image 0. Block formats and missing
// levels or pixels are passed over without a report, and other levels are not rebuilt.
void Texture2D::SetMipLevelRGBA32(int mipLevel, const std::uint8_t* rgba)
{
    ImageReference level;
    // ImageReference takes a pointer to mutable bytes, hence the cast; the caller's pixels serve
    // as the source of the copy.
    if (GetImageReference(&level, 0, mipLevel))
        level.BlitImage(ImageReference(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4,
                                       kTexFormatRGBA32, const_cast<std::uint8_t*>(rgba)));
}

bool Texture2D::EncodeToPNG(std::vector<std::uint8_t>& output) const
{
    const int format = GetTextureFormat();
    if (format != kTexFormatARGB32 && format != kTexFormatRGB24)
    {
        ErrorString("Unsupported image format - the texture needs to be ARGB32 or RGB24");
        return false;
    }
    ImageReference image;
    if (!GetImageReference(&image, 0, 0))
    {
        ErrorString(kNoImageReference);
        return false;
    }
    // The leading :: reaches the free function; without it the name would resolve to this member,
    // which takes different arguments.
    if (!::EncodeToPNG(image, output))
    {
        ErrorString("Failed to encode to PNG");
        return false;
    }
    return true;
}
