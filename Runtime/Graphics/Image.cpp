/*
 * Copies, converts, scales and edits pixel rectangles in memory. ImageReference is a view that
 * owns nothing, and Image adds a buffer it allocates, reuses and frees. Most operations end in
 * BlitImage, which chooses between row copies, a box filter for shrinking and nearest sampling for
 * the rest. Describe sets a view's fields and keeps a pointer only for a usable size and format,
 * so elsewhere a null check is enough to reject empty images. The free functions at the end work
 * on raw buffers for mip chains and compressed blocks.
 */
#include "Runtime/Graphics/Image.h"

#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A range test on the enum values, so it depends on the order of the format constants: one
// inserted between these two would be accepted as well.
bool CarriesData(int format)
{
    return format >= kTexFormatAlpha8 && format <= kTexFormatBGR24;
}

// Rows of an image as one tight buffer in the wanted format.
std::vector<std::uint8_t> TightCopy(const ImageReference& image, int format)
{
    const int bytes = GetBytesFromTextureFormat(format);
    std::vector<std::uint8_t> pixels(std::size_t(image.GetWidth()) * image.GetHeight() * bytes);
    for (int y = 0; y < image.GetHeight(); ++y)
        ConvertPixels(image.GetRowPtr(y), image.GetFormat(),
                      &pixels[std::size_t(y) * image.GetWidth() * bytes], format,
                      std::size_t(image.GetWidth()));
    return pixels;
}

// Each destination pixel takes the source pixel its position falls on. The
// formats are the same. A row that falls on the same source row as the one
// before is a copy of it, as most rows are when growing.
void NearestScale(const ImageReference& source, const ImageReference& destination)
{
    const int bytes = GetBytesFromTextureFormat(destination.GetFormat());
    const int width = destination.GetWidth();
    const int height = destination.GetHeight();
    const std::size_t rowBytes = std::size_t(width) * bytes;
    // Byte offsets are worked out once for all rows. Growing 2 columns to 4 gives source columns
    // 0, 0, 1, 1; shrinking 4 to 2 gives 0 and 2. The product is 64-bit so that large sizes do not
    // overflow.
    std::vector<std::size_t> columnOffsets(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columnOffsets[std::size_t(x)] = std::size_t(std::int64_t(x) * source.GetWidth() / width) * bytes;
    // No source row is -1, so the first row is always sampled and the copy below never reaches for
    // a row before the first.
    int previousSourceRow = -1;
    for (int y = 0; y < height; ++y)
    {
        const int sy = int(std::int64_t(y) * source.GetHeight() / height);
        std::uint8_t* row = destination.GetRowPtr(y);
        if (sy == previousSourceRow)
        {
            std::memcpy(row, destination.GetRowPtr(y - 1), rowBytes);
            continue;
        }
        previousSourceRow = sy;
        const std::uint8_t* in = source.GetRowPtr(sy);
        WithPixelBytes(bytes,
                       [&](auto pixelBytes)
                       {
                           for (std::size_t x = 0; x < std::size_t(width); ++x)
                               std::memcpy(row + x * pixelBytes, in + columnOffsets[x], pixelBytes);
                       });
    }
}
} // namespace

ImageReference::ImageReference(int width, int height, int rowBytes, int format, void* data)
{
    Describe(width, height, rowBytes, format, data);
}

// Describes tightly packed rows without any pixels, so the data pointer stays null.
ImageReference::ImageReference(int width, int height, int format)
{
    Describe(width, height, width * GetBytesFromTextureFormat(format), format, nullptr);
}

void ImageReference::Describe(int width, int height, int rowBytes, int format, void* data)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    // The size and format are stored even when the pointer is dropped, so an empty image still
    // reports what was asked for.
    const bool keep = data != nullptr && width > 0 && height > 0 && CarriesData(format);
    m_Image = keep ? static_cast<std::uint8_t*>(data) : nullptr;
}

bool ImageReference::IsValid() const
{
    return m_Image != nullptr && m_Width > 0 && m_Height > 0 && CarriesData(m_Format);
}

bool ImageReference::Equals(const ImageReference& other) const
{
    if (m_Format != other.m_Format || m_Width != other.m_Width || m_Height != other.m_Height ||
        m_RowBytes != other.m_RowBytes)
        return false;
    // Two images without pixels are equal once their descriptions match; one with and one without
    // are not.
    if (m_Image == nullptr || other.m_Image == nullptr)
        return m_Image == other.m_Image;
    // Compares whole strides, so bytes between the rows count as well as the pixels.
    return std::memcmp(m_Image, other.m_Image, std::size_t(m_Height) * m_RowBytes) == 0;
}

// The result shares this image's pixels and stride, so it is valid only as long as they are, and
// its rows are usually not tight. A negative origin moves to 0 without shortening the width;
// BlitImageAt makes up for that on the source side.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    x = std::clamp(x, 0, m_Width);
    y = std::clamp(y, 0, m_Height);
    // 64-bit sums: a script may pass a width near the integer limit.
    const int clippedWidth =
        int(std::max<std::int64_t>(std::min<std::int64_t>(std::int64_t(x) + width, m_Width) - x, 0));
    const int clippedHeight =
        int(std::max<std::int64_t>(std::min<std::int64_t>(std::int64_t(y) + height, m_Height) - y, 0));
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format,
                          GetRowPtr(y) + std::ptrdiff_t(x) * GetBytesFromTextureFormat(m_Format));
}

// Equal sizes are copied whatever the mode. Otherwise copy mode takes the common top-left part,
// bilinear mode shrinks with the box filter, and what remains is nearest sampling.
void ImageReference::BlitImage(const ImageReference& source, int mode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    if (m_Format == kTexFormatARGBFloat || source.m_Format == kTexFormatARGBFloat)
    {
        ErrorString("Float blitting is not supported in the standalone player");
        return;
    }
    const int bytes = GetBytesFromTextureFormat(m_Format);
    const bool sameSize = m_Width == source.m_Width && m_Height == source.m_Height;
    if (sameSize || mode == kImageBlitCopy)
    {
        const int width = std::min(m_Width, source.m_Width);
        const int height = std::min(m_Height, source.m_Height);
        for (int y = 0; y < height; ++y)
        {
            // memmove, because source and destination may be views of the same pixels.
            if (m_Format == source.m_Format)
                std::memmove(GetRowPtr(y), source.GetRowPtr(y), std::size_t(width) * bytes);
            else
                ConvertPixels(source.GetRowPtr(y), source.m_Format, GetRowPtr(y), m_Format,
                              std::size_t(width));
        }
        return;
    }
    // The box filter only shrinks; anything that grows is sampled.
    if (mode == kImageBlitBilinearScale && m_Width <= source.m_Width && m_Height <= source.m_Height)
    {
        // Tight rows of the same format apart from each other, as mip levels
        // are, scale where they lie.
        if (source.m_Format == m_Format && IsTight() && source.IsTight() && !Overlaps(source))
        {
            ScaleImage(source.m_Image, source.m_Width, source.m_Height, m_Image, m_Width, m_Height, m_Format);
            return;
        }
        // The general path filters between two temporary buffers. Converting first puts the source
        // in the destination's format, and the separate result allows for strided rows and for
        // images that share memory.
        const std::vector<std::uint8_t> converted = TightCopy(source, m_Format);
        std::vector<std::uint8_t> scaled(std::size_t(m_Width) * m_Height * bytes);
        ScaleImage(converted.data(), source.m_Width, source.m_Height, scaled.data(), m_Width, m_Height,
                   m_Format);
        for (int y = 0; y < m_Height; ++y)
            std::memcpy(GetRowPtr(y), &scaled[std::size_t(y) * m_Width * bytes],
                        std::size_t(m_Width) * bytes);
        return;
    }
    // Reached when either dimension grows, or when the mode is neither copy nor bilinear.
    if (source.m_Format == m_Format)
    {
        NearestScale(source, *this);
        return;
    }
    // NearestScale moves pixels without converting them, so the source is brought to this format
    // first.
    std::vector<std::uint8_t> converted = TightCopy(source, m_Format);
    NearestScale(
        ImageReference(source.m_Width, source.m_Height, source.m_Width * bytes, m_Format, converted.data()),
        *this);
}

bool ImageReference::IsTight() const
{
    return m_RowBytes == m_Width * GetBytesFromTextureFormat(m_Format);
}

// Compares half-open byte ranges, so images that only touch do not overlap: an 8 x 8 level of
// 4-byte pixels ends at byte 256, where the next begins. Two clips side by side in one image do
// count as overlapping, which merely sends them down the slower path.
bool ImageReference::Overlaps(const ImageReference& other) const
{
    const auto end = [](const ImageReference& image)
    { return image.m_Image + std::ptrdiff_t(image.m_Height) * image.m_RowBytes; };
    return m_Image < end(other) && other.m_Image < end(*this);
}

void ImageReference::BlitImageAt(int x, int y, const ImageReference& source)
{
    ImageReference target = ClipImage(x, y, source.m_Width, source.m_Height);
    // At x = -3 a source 10 wide is read from its column 3, leaving 7 columns, while the target
    // starts at column 0.
    target.BlitImage(source.ClipImage(std::max(-x, 0), std::max(-y, 0), source.m_Width, source.m_Height));
}

void ImageReference::ClearImage(const std::uint8_t color[4], int /*clearMode*/)
{
    if (m_Image == nullptr)
        return;
    if (m_Format == kTexFormatARGBFloat)
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const int bytes = GetBytesFromTextureFormat(m_Format);
    // The colour is converted once and then repeated. Four bytes cannot hold a float pixel, so
    // that format has to be turned away above.
    std::uint8_t pixel[4];
    ConvertPixels(color, kTexFormatRGBA32, pixel, m_Format, 1);
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            std::memcpy(GetRowPtr(y) + std::ptrdiff_t(x) * bytes, pixel, bytes);
}

void ImageReference::FlipVertically()
{
    if (m_Image == nullptr)
        return;
    // Only the pixels of a row are swapped, not its stride, so flipping a clip leaves its
    // neighbours alone.
    const std::size_t rowBytes = std::size_t(m_Width) * GetBytesFromTextureFormat(m_Format);
    std::vector<std::uint8_t> row(rowBytes);
    // The two rows move towards each other: with height 5, rows 0 and 4 swap, then 1 and 3, and
    // row 2 stays.
    for (int top = 0, bottom = m_Height - 1; top < bottom; ++top, --bottom)
    {
        std::memcpy(row.data(), GetRowPtr(top), rowBytes);
        std::memcpy(GetRowPtr(top), GetRowPtr(bottom), rowBytes);
        std::memcpy(GetRowPtr(bottom), row.data(), rowBytes);
    }
}

namespace
{
// Calls scale(colour, alpha) for each colour byte of 32-bit pixels and then
// sets alpha to full when asked; formats other than RGBA32 and ARGB32 are left.
template <typename Scale> void ScaleColorsByAlpha(const ImageReference& image, bool fullAlpha, Scale scale)
{
    // Alpha is the last byte of RGBA32 and the first of ARGB32. Callers check the format
    // beforehand, as anything else would be treated as ARGB32.
    const int alpha = image.GetFormat() == kTexFormatRGBA32 ? 3 : 0;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        std::uint8_t* row = image.GetRowPtr(y);
        for (std::uint8_t* p = row; p != row + std::ptrdiff_t(image.GetWidth()) * 4; p += 4)
        {
            // The three colours are scaled before alpha may be overwritten, because each of them
            // reads the old alpha.
            for (int channel = 0; channel < 4; ++channel)
                if (channel != alpha)
                    p[channel] = static_cast<std::uint8_t>(scale(p[channel], p[alpha]));
            if (fullAlpha)
                p[alpha] = 255;
        }
    }
}
} // namespace

void ImageReference::PremultiplyAlpha()
{
    if (m_Format != kTexFormatRGBA32 && m_Format != kTexFormatARGB32)
    {
        ErrorString("Unsupported");
        return;
    }
    // Rounds down: colour 200 with alpha 128 becomes 25600 / 255 = 100.
    if (m_Image != nullptr)
        ScaleColorsByAlpha(*this, false, [](int color, int alpha) { return color * alpha / 255; });
}

// The factor comes to 4 x alpha / 255, so a colour can end up brighter than it was stored. Colour
// 64 with alpha 128 gives 65536 / 510 = 128, and full colour with full alpha gives 1020, cut to
// 255. Other formats are ignored without an error.
void ImageReference::DecodeAlphaScaledColor()
{
    if (m_Image != nullptr && (m_Format == kTexFormatRGBA32 || m_Format == kTexFormatARGB32))
        ScaleColorsByAlpha(*this, true,
                           [](int color, int alpha) { return std::min(255, color * 8 * alpha / 510); });
}

// The pixels are left uninitialized; the caller has to fill them.
Image::Image(int width, int height, int format)
{
    Allocate(width, height, format);
}

// Source rows may have any stride; the copy is tight. The const_cast only fits the view's
// constructor, since the blit reads from this side.
Image::Image(int width, int height, int rowBytes, int format, const void* source)
{
    Allocate(width, height, format);
    BlitImage(ImageReference(width, height, rowBytes, format, const_cast<void*>(source)));
}

Image::~Image()
{
    Free();
}

// Does not release an earlier buffer, so it runs on a new object or after Free.
void Image::Allocate(int width, int height, int format)
{
    const int bytes = GetBytesFromTextureFormat(format);
    std::uint8_t* buffer = nullptr;
    m_BufferSize = 0;
    if (width > 0 && height > 0 && CarriesData(format))
    {
        // One pixel more than the rows need.
        m_BufferSize = std::size_t(width) * height * bytes + bytes;
        buffer = new std::uint8_t[m_BufferSize];
    }
    Describe(width, height, width * bytes, format, buffer);
}

// Width, height and format keep their values; the null pointer alone marks the image as empty.
void Image::Free()
{
    delete[] m_Image;
    m_Image = nullptr;
    m_BufferSize = 0;
}

// Reuses the buffer when it can, leaving old bytes in it. A 64 x 64 RGBA32 image holds 16388 bytes
// and a 32 x 32 one needs 4100: the buffer is kept by default but replaced when exact is set.
void Image::SetImageSize(int width, int height, int format, bool exact)
{
    const int bytes = GetBytesFromTextureFormat(format);
    const bool describable = width > 0 && height > 0 && CarriesData(format);
    const std::size_t wanted = describable ? std::size_t(width) * height * bytes + bytes : 0;
    const bool keep =
        m_Image != nullptr && describable && (exact ? m_BufferSize == wanted : m_BufferSize >= wanted);
    if (keep)
    {
        Describe(width, height, width * bytes, format, m_Image);
        return;
    }
    Free();
    Allocate(width, height, format);
}

void Image::Assign(const ImageReference& source, bool exact)
{
    // Only the image itself is recognized here. Resizing may free the buffer, so the source must
    // not be a view into this image's pixels.
    if (&source == this)
        return;
    SetImageSize(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    BlitImage(source);
}

void Image::ReformatImage(const ImageReference& source, int width, int height, int format, int mode)
{
    // The new image is finished before the old buffer goes, because the source may be this very
    // image, as in the overload below.
    Image target(width, height, format);
    target.BlitImage(source, mode);
    Free();
    Describe(width, height, target.m_RowBytes, format, target.m_Image);
    m_BufferSize = target.m_BufferSize;
    // The buffer now belongs to this image; clearing the pointer keeps the target's destructor
    // from deleting it.
    target.m_Image = nullptr;
    target.m_BufferSize = 0;
}

void Image::ReformatImage(int width, int height, int format, int mode)
{
    if (width != m_Width || height != m_Height || format != m_Format)
        ReformatImage(*this, width, height, format, mode);
}

// Repeats the last used column to the right and the last used row downwards, so sampling just
// outside the used area finds the edge colour. With 3 of 4 columns used, column 3 takes column 2.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    if (image.GetImageData() == nullptr || usedWidth <= 0 || usedHeight <= 0)
        return;
    usedWidth = std::min(usedWidth, image.GetWidth());
    usedHeight = std::min(usedHeight, image.GetHeight());
    WithPixelBytes(GetBytesFromTextureFormat(image.GetFormat()),
                   [&](auto bytes)
                   {
                       auto pixel = [&](int x, int y)
                       { return image.GetRowPtr(y) + std::ptrdiff_t(x) * bytes; };
                       for (int y = 0; y < usedHeight; ++y)
                           for (int x = usedWidth; x < image.GetWidth(); ++x)
                               std::memcpy(pixel(x, y), pixel(usedWidth - 1, y), bytes);
                       for (int y = usedHeight; y < image.GetHeight(); ++y)
                       {
                           // Rows below the used area copy the last used row, and the part to
                           // their right takes its corner pixel.
                           std::memcpy(pixel(0, y), pixel(0, usedHeight - 1), std::size_t(usedWidth) * bytes);
                           for (int x = usedWidth; x < image.GetWidth(); ++x)
                               std::memcpy(pixel(x, y), pixel(usedWidth - 1, usedHeight - 1), bytes);
                       }
                   });
}

// Averages 2 x 2 pixels, or 2 x 2 x 2 in a volume, byte by byte, so it suits formats whose
// channels are whole bytes. Bytes 10, 20, 30 and 41 sum to 101 and give 25, rounded down.
void DownsampleImage2x(const std::uint8_t* source, std::uint8_t* destination, int width, int height,
                       int depth, int bytesPerPixel)
{
    const int c = bytesPerPixel;
    auto at = [&](int x, int y, int z)
    { return source + ((std::size_t(z) * height + y) * width + x) * std::size_t(c); };
    // A single row has no second row to average with, so only neighbours along x are combined.
    if (height == 1)
    {
        for (int x = 0; x < width / 2; ++x)
            for (int k = 0; k < c; ++k)
                destination[x * c + k] =
                    static_cast<std::uint8_t>((at(2 * x, 0, 0)[k] + at(2 * x + 1, 0, 0)[k]) / 2);
        return;
    }
    const int outWidth = std::max(width / 2, 1);
    const int outHeight = std::max(height / 2, 1);
    const int outDepth = depth > 1 ? std::max(depth / 2, 1) : 1;
    // With one slice the z step and the sample count both fall to one, which keeps reads inside it
    // and makes the divisor 4 instead of 8.
    const int zTaps = depth > 1 ? 2 : 1;
    // A column one pixel wide takes its only pixel twice.
    for (int z = 0; z < outDepth; ++z)
        for (int y = 0; y < outHeight; ++y)
            for (int x = 0; x < outWidth; ++x)
                for (int k = 0; k < c; ++k)
                {
                    int sum = 0;
                    for (int dz = 0; dz < zTaps; ++dz)
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx)
                                sum += at(std::min(2 * x + dx, width - 1), 2 * y + dy, zTaps * z + dz)[k];
                    destination[((std::size_t(z) * outHeight + y) * outWidth + x) * c + k] =
                        static_cast<std::uint8_t>(sum / (4 * zTaps));
                }
}

// Expects level 0 at the start of data and room for the whole chain behind it. Each level is made
// from the one before: 4 x 2 RGBA32 fills 32 bytes, 2 x 1 follows at offset 32 and 1 x 1 at offset
// 40.
void CreateMipMap(std::uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format)
{
    const int levels = CalculateMipMapCount(width, height, depth);
    std::uint8_t* level = data;
    for (int i = 0; i + 1 < levels; ++i)
    {
        const ImageReference source(width, height, bytesPerPixel * width, format, level);
        std::uint8_t* next = level + std::size_t(width) * height * depth * bytesPerPixel;
        const int nextWidth = std::max(width / 2, 1);
        const int nextHeight = std::max(height / 2, 1);
        ImageReference destination(nextWidth, nextHeight, bytesPerPixel * nextWidth, format, next);
        // Both levels are tight, share a format and only touch, so BlitImage can scale them in
        // place without temporary buffers.
        destination.BlitImage(source, kImageBlitBilinearScale);
        level = next;
        width = nextWidth;
        height = nextHeight;
    }
}

// Works in rows of 4 x 4 blocks, with sizes rounded up: 5 pixels take 2 blocks. The destination
// must be at least as large as the source, or the copy would run into the next row and the fill
// length would wrap.
void CopyCompressedImageBlocks(int format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                               std::uint8_t* destination, int destinationWidth, int destinationHeight,
                               bool zeroFill)
{
    // Formats other than these two count as 16 bytes a block, so callers pass block-compressed
    // formats only.
    const int blockBytes = format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 ? 8 : 16;
    const std::size_t sourceRow = std::size_t(blockBytes) * ((sourceWidth + 3) / 4);
    const std::size_t destinationRow = std::size_t(blockBytes) * ((destinationWidth + 3) / 4);
    const int blockRows = (sourceHeight + 3) / 4;
    for (int row = 0; row < blockRows; ++row)
    {
        std::uint8_t* out = destination + row * destinationRow;
        std::memcpy(out, source + row * sourceRow, sourceRow);
        // A DXT1 source 8 wide fills 16 bytes of a row; in a destination 16 wide the other 16 are
        // cleared.
        if (zeroFill)
            std::memset(out + sourceRow, 0, destinationRow - sourceRow);
    }
    if (zeroFill)
        for (int row = blockRows; row < (destinationHeight + 3) / 4; ++row)
            std::memset(destination + row * destinationRow, 0, destinationRow);
}

void ConvertDXT1ToDXT5Blocks(const std::uint8_t* source, int width, int height, std::uint8_t* destination,
                             int destinationWidth)
{
    const int blocksWide = (width + 3) / 4;
    const std::size_t destinationRow = std::size_t(16) * ((destinationWidth + 3) / 4);
    for (int by = 0; by < (height + 3) / 4; ++by)
        for (int bx = 0; bx < blocksWide; ++bx, source += 8)
        {
            std::uint8_t* out = destination + by * destinationRow + std::size_t(bx) * 16;
            // With both alpha end points at 255 and every index at 7, DXT5 decodes each pixel as
            // opaque. The colour half of the block is the DXT1 block as it stands.
            std::memset(out, 0xff, 8);
            std::memcpy(out + 8, source, 8);
        }
}

// Moves a negative origin to 0 and takes the cut part off the size: x = -3 with width 10 becomes x
// = 0 with width 7. A rectangle wholly outside ends with a size of zero or less, which callers
// have to expect.
void CutNegativeOrigin(int& x, int& y, int& width, int& height)
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
}
