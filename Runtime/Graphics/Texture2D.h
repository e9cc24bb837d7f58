#pragma once
// The texture that owns its pixels: one or more equally sized images in one
// format, with or without mip chains. A texture whose size is not a power of
// two in both directions keeps two power-of-two copies for the device: one
// scaled for sampling, one padded for drawing at the image's own pixel size.
// A non-readable texture frees its CPU pixels once they are uploaded.

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <vector>

class ImageReference;

struct TextureImageData
{
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int format = kTexFormatARGB32;
    int imageSize = 0;
};

class Texture2D : public Texture
{
    MIVRA_DECLARE_OBJECT_CLASS(Texture2D, Texture, 28)
    MIVRA_DECLARE_SERIALIZE()

    enum InitFlags
    {
        kMipMapFlag = 1,
        kKeepDeviceTexturesFlag = 4,
    };

    Texture2D(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Texture2D() override;

    void ResetToDefaults() override;
    // Uploads, unless the texture was made at run time and has no pixels.
    void OnAfterLoad(int mode) override;

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_ImageData.width; }
    int GetDataHeight() const override { return m_ImageData.height; }
    // The padded copy's name once it is on the device.
    int GetTextureID() const override;
    int GetGLWidth() const override { return m_ScaledData.width; }
    int GetGLHeight() const override { return m_ScaledData.height; }
    void ApplySettings() override;
    bool HasMipMap() const override { return m_MipMap; }
    void ReloadToGfxDevice() override;

    virtual void UploadTexture(int imageIndex, bool force);
    virtual int GetTextureFormat() const { return m_ImageData.format; }
    // Fresh, zeroed buffers; false (nothing changed) for a size outside
    // 1 to 10000, no images, an invalid format or a byte size past 32 bits.
    virtual bool InitTexture(int width, int height, int format, int flags = 0, int imageCount = 1);
    virtual void Apply();
    // Levels 1 and up rebuilt from level 0, then Apply.
    void ApplyRebuildingMipMaps();
    // Converts an uncompressed texture to DXT5 (with alpha) or DXT1 in place,
    // each level from its old pixels, and uploads it. Needs the pixels.
    void Compress(bool highQuality);

    bool Resize(int width, int height, int format, bool mipMaps);
    void SetCurrentImage(int index);
    int GetMipmapCount() const;
    int GetUploadMipmapCount() const;
    int GetImageCount() const { return m_ImageCount; }
    int GetCompleteImageSize() const { return m_ImageData.imageSize; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsReadAllowed() const { return m_ReadAllowed; }
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    void SetNoDeviceReload(bool value) { m_NoDeviceReload = value; }
    int GetLightmapFormat() const { return m_LightmapFormat; }
    void SetLightmapFormat(int format) { m_LightmapFormat = format; }

    std::uint8_t* GetRawImageData() const { return m_ImageData.data; }
    const TextureImageData& GetScaledCopy() const { return m_ScaledData; }
    const TextureImageData& GetPaddedCopy() const { return m_PaddedData; }

    // The image and the best mip level for the destination's size, scaled
    // into it (filtered) or copied into its corner and padded.
    bool ExtractImageInternal(ImageReference& destination, bool scaled, int imageIndex) const;
    void ExtractCompressedImage(std::uint8_t* destination, int width, int height, int imageIndex) const;

    // Rebuilds the power-of-two copies from the image data.
    void UpdateUploadCopies();

    // Pixel access on the CPU pixels (Texture2DPixels.cpp); nothing reaches
    // the device until Apply. Failed reads give white or false and report.
    bool GetImageReference(ImageReference* image, int imageIndex, int mipLevel) const;
    ColorRGBAf GetPixel(int imageIndex, int x, int y) const;
    ColorRGBAf GetPixelBilinear(float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors,
                   int imageIndex = 0) const;
    void SetPixel(int imageIndex, int x, int y, const ColorRGBAf& color);
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors,
                   int mipLevel, int imageIndex = 0);
    // Copies a rectangle of the current render target to (destinationX,
    // destinationY) of the image, clipped to the image.
    void ReadPixels(int imageIndex, int x, int y, int width, int height, int destinationX, int destinationY,
                    bool flip, bool rebuildMipMaps);
    void RebuildMipMaps();
    bool GetMipLevelRGBA32(int mipLevel, std::uint8_t* rgba) const;
    void SetMipLevelRGBA32(int mipLevel, const std::uint8_t* rgba);
    // Image 0, level 0 as a PNG file; ARGB32 and RGB24 only.
    bool EncodeToPNG(std::vector<std::uint8_t>& output) const;

protected:
    void DestroyTexture();
    // After the main texture went to the device: a non-readable texture
    // frees its pixels.
    void OnMainUploaded();

private:
    bool HasLevel(int imageIndex, int mipLevel) const;
    int WrapX(int x) const;
    int WrapY(int y) const;
    std::uint8_t* GetLevelData(int imageIndex, int mipLevel) const;
    void SetupUploadCopies();
    void FreeImageData();
    // Checks the fields a reader took from a file against the stored byte
    // count; false (with a report) for data that cannot be this texture.
    bool ValidateReadFields(SInt32 byteCount);
    template <class TransferFunction> void ReadImageData(TransferFunction& transfer, SInt32 byteCount);

    TextureImageData m_ImageData;
    TextureImageData m_ScaledData;
    TextureImageData m_PaddedData;
    int m_PaddedTexID;
    bool m_ReadAllowed = true;
    int m_ImageCount = 0;
    int m_TextureDimension = 0;
    int m_UploadImageIndex = 0;
    int m_LightmapFormat = 0;
    bool m_MipMap = false;
    // Also set for PVRTC of any size: its copies are the image data.
    bool m_IsPowerOfTwo = true;
    bool m_MainUploaded = false;
    bool m_PaddedUploaded = false;
    bool m_IsReadable = true;
    bool m_NoDeviceReload = false;
};

// A new texture of the kind made by code: a run-time instance ID, defaults
// and the after-load step of the mode.
template <class T> T* CreateTextureObject(int afterLoadMode)
{
    T* texture =
        static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->OnAfterLoad(afterLoadMode);
    return texture;
}

int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);
// Copies the bytes, reversing the byte order of the multi-byte channels
// (and of DXT blocks' 16-bit words when asked).
void SwapTextureImageBytes(int format, const std::uint8_t* source, std::uint8_t* destination, int byteCount,
                           bool swapBlockFormats);
