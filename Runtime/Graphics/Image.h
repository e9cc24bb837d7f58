#pragma once
// Rectangles of pixels in system memory: a reference describes pixels it does
// not own, an image owns them. Only the formats 1 to 8 ever carry data, so a
// compressed or Alpha16 description is always empty. Row 0 is the bottom row.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstddef>
#include <cstdint>

enum ImageBlitMode
{
    kImageBlitCopy = 0,
    kImageBlitScale = 1,
    kImageBlitBilinearScale = 2,
};

class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, void* data);
    // Tight rows, no data.
    ImageReference(int width, int height, int format);

    bool IsValid() const;
    bool Equals(const ImageReference& other) const;

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    std::uint8_t* GetImageData() const { return m_Image; }
    std::uint8_t* GetRowPtr(int row) const { return m_Image + std::ptrdiff_t(row) * m_RowBytes; }

    ImageReference ClipImage(int x, int y, int width, int height) const;
    // Converts the source into this image; see ImageBlitMode.
    void BlitImage(const ImageReference& source, int mode = kImageBlitCopy);
    // The source's lower-left corner lands at (x, y); the rest is clipped.
    void BlitImageAt(int x, int y, const ImageReference& source);
    // Colour bytes red, green, blue, alpha. The clear mode is accepted for
    // the callers' sake; every mode fills the whole image.
    void ClearImage(const std::uint8_t color[4], int clearMode = 0);
    void FlipVertically();
    void PremultiplyAlpha();
    // RGB scaled by alpha (c * 8 * a / 510), then alpha set to full.
    void DecodeAlphaScaledColor();

protected:
    void Describe(int width, int height, int rowBytes, int format, void* data);
    bool IsTight() const;
    bool Overlaps(const ImageReference& other) const;

    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    std::uint8_t* m_Image = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, int format);
    // Allocates and copies the source (rows rowBytes apart) into the image.
    Image(int width, int height, int rowBytes, int format, const void* source);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The contents are not converted; the buffer is kept when it fits.
    void SetImageSize(int width, int height, int format, bool exact = false);
    void Assign(const ImageReference& source, bool exact = false);
    void ReformatImage(const ImageReference& source, int width, int height, int format,
                       int mode = kImageBlitCopy);
    void ReformatImage(int width, int height, int format, int mode = kImageBlitCopy);

private:
    void Allocate(int width, int height, int format);
    void Free();

    std::size_t m_BufferSize = 0;
};

// Repeats the last used column, then the last used row, into the unused part.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);
// A frame-buffer rectangle that starts left of or below 0 starts at 0,
// shorter by as much.
void CutNegativeOrigin(int& x, int& y, int& width, int& height);
// Box-filters byte channels to half size; 1D when height is 1, 3D when depth > 1.
void DownsampleImage2x(const std::uint8_t* source, std::uint8_t* destination, int width, int height,
                       int depth, int bytesPerPixel);
// Builds levels 1 and on of an uncompressed chain behind level 0, in place.
void CreateMipMap(std::uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format);
// Copies the block rows of a smaller compressed image into a larger one.
void CopyCompressedImageBlocks(int format, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                               std::uint8_t* destination, int destinationWidth, int destinationHeight,
                               bool zeroFill);
// Each DXT1 block becomes an opaque DXT5 block.
void ConvertDXT1ToDXT5Blocks(const std::uint8_t* source, int width, int height, std::uint8_t* destination,
                             int destinationWidth);
