/*
 * Holds a 2D texture's pixels, derives power-of-two copies where the size needs them, and uploads
 * the result. Pixels arrive through InitTexture or through Transfer and ReadImageData.
 * SetupUploadCopies then allocates one stretched and one padded copy, or lets both alias the image
 * data; UpdateUploadCopies fills them and UploadTexture sends them, in that order. A texture that
 * is not readable drops its buffers after the upload, so null image data is a normal state. The
 * two uploaded flags record which device textures exist and steer deletion, full uploads and the
 * ID given out.
 */
#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

MIVRA_IMPLEMENT_OBJECT_CLASS(Texture2D, kConcreteClass)

namespace
{
constexpr int kMaxTextureSize = 10000;

// Rounds up for other values: 5 gives 3, as 1 << 3 is the first power not below it. Anything up to
// 1 gives 0.
int Log2(int powerOfTwo)
{
    int log = 0;
    while ((1 << log) < powerOfTwo)
        ++log;
    return log;
}

// The one pixel more that uncompressed buffers carry.
int ExtraBytes(int format)
{
    return IsBlockTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

int ImageSizeOf(int width, int height, int format, bool mipMaps)
{
    return mipMaps ? CalculateImageMipMapSize(width, height, format)
                   : CalculateImageSize(width, height, format);
}

// Bytes of the buffer for count images, or -1 past 32 bits.
std::int64_t BufferBytes(int imageSize, int imageCount, int format)
{
    // Computed in 64 bits so that the product cannot wrap before the test. The limit is the
    // largest signed 32-bit value, as byte counts are stored in that type: an image size of
    // 400,000,000 with 4 extra bytes fits 5 times (2,000,000,004) but not 6 times.
    const std::int64_t bytes = std::int64_t(imageSize) * imageCount + ExtraBytes(format);
    return imageSize < 0 || imageCount < 0 || bytes > 0x7fffffff ? -1 : bytes;
}

std::uint8_t* LevelData(const TextureImageData& image, int imageIndex, int level)
{
    // Images lie one after another, each with its whole mip chain, so the offset is the full
    // images before this one plus the levels above the wanted one. Neither index is checked; both
    // must be in range.
    return image.data + std::size_t(imageIndex) * image.imageSize +
           CalculateMipMapSizeForLevels(image.width, image.height, image.format, level);
}

// Whether the image data itself goes to the device: a power-of-two size, or
// PVRTC, which nothing here decodes or pads into copies.
bool UploadsImageDataItself(int width, int height, int format)
{
    return (IsPowerOfTwo(width) && IsPowerOfTwo(height)) || IsPVRTCFormat(format);
}

int LevelCount(int width, int height, bool mipMaps)
{
    return mipMaps ? CalculateMipMapCount(width, height, 1) : 1;
}
} // namespace

Texture2D::Texture2D(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode), m_PaddedTexID(GetTextureDevice().CreateTextureID())
{
}

Texture2D::~Texture2D()
{
    DestroyTexture();
}

void Texture2D::ResetToDefaults()
{
    m_TextureSettings.Reset();
    m_LightmapFormat = 0;
}

void Texture2D::FreeImageData()
{
    // The copies of a power-of-two texture are the image data itself.
    std::uint8_t* image = m_ImageData.data;
    std::uint8_t* scaled = m_ScaledData.data;
    std::uint8_t* padded = m_PaddedData.data;
    delete[] image;
    if (scaled != image)
        delete[] scaled;
    if (padded != image && padded != scaled)
        delete[] padded;
    // The sizes and format stay. Clearing all three pointers makes a second call harmless, and a
    // null image pointer is what the other methods test to learn that there are no pixels.
    m_ImageData.data = m_ScaledData.data = m_PaddedData.data = nullptr;
}

void Texture2D::DestroyTexture()
{
    FreeImageData();
    TextureDevice& device = GetTextureDevice();
    if (m_MainUploaded)
        device.DeleteTexture(Texture::GetTextureID());
    m_MainUploaded = false;
    // GetTextureID gives the padded ID only while m_PaddedUploaded is set, so the flag may be
    // cleared only after the deletion; the other way round the main texture would be deleted
    // instead.
    if (m_PaddedUploaded)
        device.DeleteTexture(GetTextureID());
    m_PaddedUploaded = false;
}

int Texture2D::GetTextureID() const
{
    // Once a padded copy is on the device it is the one handed out. Code that means the stretched
    // main texture has to call Texture::GetTextureID explicitly.
    return m_PaddedUploaded ? m_PaddedTexID : Texture::GetTextureID();
}

std::uint8_t* Texture2D::GetLevelData(int imageIndex, int mipLevel) const
{
    return LevelData(m_ImageData, imageIndex, mipLevel);
}

int Texture2D::GetMipmapCount() const
{
    return LevelCount(m_ImageData.width, m_ImageData.height, m_MipMap);
}

int Texture2D::GetUploadMipmapCount() const
{
    // Counted from the copies, which can have more levels than the image: 100 x 60 has 7 (100, 50,
    // 25, 12, 6, 3, 1), its 128 x 64 copies have 8.
    return LevelCount(m_ScaledData.width, m_ScaledData.height, m_MipMap);
}

bool Texture2D::InitTexture(int width, int height, int format, int flags, int imageCount)
{
    // A texture without pixels would still describe every level as at least
    // one pixel, past its empty buffer.
    if (width < 1 || width > kMaxTextureSize || height < 1 || height > kMaxTextureSize || imageCount < 1)
    {
        ErrorStringWithInstanceID("Texture has out of range widht / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringWithInstanceID("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    // The checks above come first, so a refused size or format leaves the old pixels and device
    // textures alone. With the keep flag only the memory is freed; the uploaded flags stay set,
    // and the object is not marked changed here.
    if ((flags & kKeepDeviceTexturesFlag) == 0)
    {
        DestroyTexture();
        SetDirty();
    }
    else
        FreeImageData();
    m_TextureDimension = kTexDim2D;
    m_ImageData.width = width;
    m_ImageData.height = height;
    m_ImageData.format = format;
    m_MipMap = (flags & kMipMapFlag) != 0;
    m_ImageCount = imageCount;
    m_ImageData.imageSize = ImageSizeOf(width, height, format, m_MipMap);
    const std::int64_t bytes = BufferBytes(m_ImageData.imageSize, imageCount, format);
    if (bytes < 0)
        return false;
    // The trailing parentheses zero the buffer, so a new texture starts with all bytes 0, the
    // extra pixel included.
    m_ImageData.data = new std::uint8_t[std::size_t(bytes)]();
    // Despite its name the flag is also true for PVRTC of any size; it really says that no
    // separate copies exist. SetupUploadCopies reads it, so it must be set before.
    m_IsPowerOfTwo = UploadsImageDataItself(width, height, format);
    SetupUploadCopies();
    // The old index could lie past the new image count.
    m_UploadImageIndex = 0;
    return true;
}

bool Texture2D::Resize(int width, int height, int format, bool mipMaps)
{
    if (!m_IsReadable)
    {
        ErrorString("Texture is not readable.");
        return false;
    }
    if (IsBlockTextureFormat(format))
    {
        ErrorStringWithInstanceID("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    // The keep flag is not passed, so the old pixels and device textures are dropped and a single
    // zeroed image takes their place; nothing is rescaled.
    return InitTexture(width, height, format, mipMaps ? kMipMapFlag : 0, 1);
}

void Texture2D::SetCurrentImage(int index)
{
    if (index == m_UploadImageIndex)
        return;
    // With 4 images an index of 9 becomes 3. The inner max keeps the upper bound at 0 when there
    // are no images, since std::clamp needs its bounds in order.
    m_UploadImageIndex = std::clamp(index, 0, std::max(m_ImageCount - 1, 0));
    UploadTexture(m_UploadImageIndex, false);
}

// Allocates the copies but does not fill them: their bytes are indeterminate until
// UpdateUploadCopies has run. It overwrites the copy pointers without freeing them, so earlier
// buffers must already be gone through FreeImageData or DestroyTexture.
void Texture2D::SetupUploadCopies()
{
    if (m_TextureDimension == kTexDim1D)
        m_TextureDimension = kTexDim2D;
    if (m_IsPowerOfTwo)
    {
        // Copies the descriptions, not the pixels: all three now point at one buffer, which
        // FreeImageData has to recognise to delete it once.
        m_ScaledData = m_PaddedData = m_ImageData;
        SetTexelSize(Vector2f(1.0f / m_ImageData.width, 1.0f / m_ImageData.height));
        return;
    }
    const int width = NextPowerOfTwo(m_ImageData.width);
    const int height = NextPowerOfTwo(m_ImageData.height);
    // Follows the size on the device, not the image's own: a 100 x 60 image gets 1/128 and 1/64.
    SetTexelSize(Vector2f(1.0f / width, 1.0f / height));
    // Stretching needs single pixels, so the scaled copy of a block format is held decoded as
    // RGBA32. The padded copy can take whole blocks and keeps the image's format.
    const int formats[2] = {IsBlockTextureFormat(m_ImageData.format) ? int(kTexFormatRGBA32)
                                                                     : m_ImageData.format,
                            m_ImageData.format};
    TextureImageData* copies[2] = {&m_ScaledData, &m_PaddedData};
    for (int i = 0; i < 2; ++i)
    {
        TextureImageData& copy = *copies[i];
        copy.width = width;
        copy.height = height;
        copy.format = formats[i];
        copy.imageSize = ImageSizeOf(width, height, copy.format, m_MipMap);
        // Sizes up to 16384 squared in 16-byte pixels stay far below 2^63.
        copy.data = new std::uint8_t[std::size_t(std::int64_t(copy.imageSize) * m_ImageCount +
                                                 ExtraBytes(copy.format))];
    }
}

void Texture2D::UpdateUploadCopies()
{
    // Aliased copies change along with the image data, so there is nothing to refresh.
    if (m_IsPowerOfTwo || m_ImageData.data == nullptr)
        return;
    const int levels = GetUploadMipmapCount();
    for (int image = 0; image < m_ImageCount; ++image)
    {
        for (int level = 0; level < levels; ++level)
        {
            const int width = std::max(m_ScaledData.width >> level, 1);
            const int height = std::max(m_ScaledData.height >> level, 1);
            std::uint8_t* scaled = LevelData(m_ScaledData, image, level);
            ImageReference scaledLevel(width, height,
                                       GetRowBytesFromWidthAndFormat(width, m_ScaledData.format),
                                       m_ScaledData.format, scaled);
            // Each level is made from the image's nearest matching level rather than from the
            // level above it in the copy. For a 100 x 60 image, level 1 of the copy is 64 x 32 and
            // is filled from the image's 50 x 30 level.
            ExtractImageInternal(scaledLevel, true, image);
            std::uint8_t* padded = LevelData(m_PaddedData, image, level);
            if (IsBlockTextureFormat(m_PaddedData.format))
                ExtractCompressedImage(padded, width, height, image);
            else
            {
                ImageReference paddedLevel(width, height,
                                           GetRowBytesFromWidthAndFormat(width, m_PaddedData.format),
                                           m_PaddedData.format, padded);
                ExtractImageInternal(paddedLevel, false, image);
            }
        }
    }
}

// Compares sizes rounded up to powers of two and takes the larger drop of the two axes. From 100 x
// 50 to 30 x 30 the widths give 7 - 5 = 2 and the heights 6 - 5 = 1, so level 2 (25 x 12) is
// chosen. Enlarging gives 0. The result may exceed the levels that exist, so callers must limit
// it.
int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    auto log = [](int value) { return Log2(NextPowerOfTwo(std::max(value, 1))); };
    return std::max(
        {0, log(sourceWidth) - log(destinationWidth), log(sourceHeight) - log(destinationHeight)});
}

bool Texture2D::ExtractImage(ImageReference* destination, int imageIndex) const
{
    return ExtractImageInternal(*destination, true, imageIndex);
}

bool Texture2D::ExtractImageInternal(ImageReference& destination, bool scaled, int imageIndex) const
{
    if (m_ImageData.data == nullptr)
    {
        ErrorString("Texture is not accessible.");
        return false;
    }
    const int format = m_ImageData.format;
    // The limit matters when a copy has more levels than the image: filling the 1 x 1 level 7 of a
    // 128 x 64 copy from a 100 x 60 image asks for level 7 and gets 6, the last one. Without mip
    // maps it is level 0 for every size.
    const int level = std::min(ChooseMipLevelForSize(m_ImageData.width, m_ImageData.height,
                                                     destination.GetWidth(), destination.GetHeight()),
                               GetMipmapCount() - 1);
    const int width = std::max(1, m_ImageData.width >> level);
    const int height = std::max(1, m_ImageData.height >> level);
    std::uint8_t* levelData = GetLevelData(imageIndex, level);
    Image decoded;
    ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, format), format, levelData);
    if (IsBlockTextureFormat(format))
    {
        // Blocks decode as whole 4 x 4 squares, so the target is rounded up and then clipped: a
        // width of 6 is decoded as 8 and cut back to 6. The decoded image is declared outside this
        // branch because source refers to its pixels until the blit below.
        const int blockWidth = (width + 3) / 4 * 4;
        const int blockHeight = (height + 3) / 4 * 4;
        decoded.SetImageSize(blockWidth, blockHeight, kTexFormatRGBA32);
        DecompressImageBlocks(format, width, height, levelData, blockWidth, blockHeight,
                              decoded.GetImageData(), kBlockColorsThreeColor);
        source = decoded.ClipImage(0, 0, width, height);
    }
    if (scaled)
        destination.BlitImage(source, kImageBlitBilinearScale);
    else
    {
        // The pixels keep their size here; the part of the destination beyond width x height is
        // then filled by PadImageBorder.
        destination.BlitImage(source, kImageBlitCopy);
        PadImageBorder(destination, width, height);
    }
    return true;
}

void Texture2D::ExtractCompressedImage(std::uint8_t* destination, int width, int height, int imageIndex) const
{
    if (m_ImageData.data == nullptr)
    {
        ErrorString("Texture data can not be accessed");
        return;
    }
    const int format = m_ImageData.format;
    const int level = std::min(ChooseMipLevelForSize(m_ImageData.width, m_ImageData.height, width, height),
                               GetMipmapCount() - 1);
    // The level is chosen as in ExtractImageInternal, but the blocks are carried over without
    // decoding, so the padded copy loses no quality.
    const std::uint8_t* levelData = GetLevelData(imageIndex, level);
    CopyCompressedImageBlocks(format, levelData, std::max(1, m_ImageData.width >> level),
                              std::max(1, m_ImageData.height >> level), destination, width, height, true);
}

void Texture2D::UploadTexture(int imageIndex, bool force)
{
    if (m_ImageData.data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    // The device could not say which texture has no size.
    if (m_ImageData.width <= 0 || m_ImageData.height <= 0)
    {
        ErrorStringWithInstanceID(std::string("The texture '") + GetName() + "' has no pixels (" +
                                      std::to_string(m_ImageData.width) + " x " +
                                      std::to_string(m_ImageData.height) + ") to upload",
                                  GetInstanceID());
        return;
    }
    TextureDevice& device = GetTextureDevice();
    const int levels = GetUploadMipmapCount();
    // The offset uses the copy's own image size, since the scaled and padded copies may differ in
    // format. Settings are applied after each upload because they belong to the individual device
    // texture.
    auto upload = [&](int textureID, const TextureImageData& copy, bool fullUpload)
    {
        device.UploadTexture2D(textureID, GetDimension(),
                               copy.data + std::size_t(imageIndex) * copy.imageSize, copy.width, copy.height,
                               copy.format, levels, fullUpload, GetMasterTextureLimit(), m_LightmapFormat);
        m_TextureSettings.Apply(textureID, GetDimension(), m_MipMap);
    };
    upload(Texture::GetTextureID(), m_ScaledData, force || !m_MainUploaded);
    if (!m_IsPowerOfTwo)
    {
        // The flag has to be set before the upload, as GetTextureID returns the padded ID only
        // then. The old value is kept to tell a first upload, which must be a full one, from an
        // update.
        const bool wasUploaded = std::exchange(m_PaddedUploaded, true);
        upload(GetTextureID(), m_PaddedData, force || !wasUploaded);
    }
    // Comes last because it may free the buffers that both uploads read from.
    OnMainUploaded();
}

void Texture2D::OnMainUploaded()
{
    m_MainUploaded = true;
    if (!m_IsReadable)
    {
        FreeImageData();
        // Transfer computes the byte count from this size, so a texture whose buffer is gone
        // writes 0 bytes instead of reading through a null pointer.
        m_ImageData.imageSize = 0;
    }
}

void Texture2D::Apply()
{
    // The copies have to be refreshed before the upload, which sends them and not the image data,
    // and which may free every buffer afterwards. A texture that is not readable can therefore be
    // applied only once for each time it is given pixels.
    UpdateUploadCopies();
    UploadTexture(m_UploadImageIndex, false);
    SetDirty();
}

void Texture2D::ApplyRebuildingMipMaps()
{
    RebuildMipMaps();
    Apply();
}

void Texture2D::OnAfterLoad(int mode)
{
    // In modes 0 and 4 a texture without pixels is passed over quietly; in the others
    // UploadTexture is called regardless and reports the missing data.
    if ((mode != 0 && mode != 4) || m_ImageData.data != nullptr)
        UploadTexture(m_UploadImageIndex, false);
}

void Texture2D::ApplySettings()
{
    // The base version would reach only the ID that GetTextureID gives out; with a padded copy
    // there are two device textures to keep alike.
    m_TextureSettings.Apply(Texture::GetTextureID(), GetDimension(), HasMipMap());
    if (m_PaddedUploaded)
        m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap());
    NotifyMipBiasChanged();
}

void Texture2D::ReloadToGfxDevice()
{
    const bool hasPixels = m_ImageData.data != nullptr || m_IsReadable;
    // Pixels freed after the upload come back only from the texture's file;
    // a texture that has none keeps what the device holds.
    if (m_NoDeviceReload || (!hasPixels && !IsPersistent()))
        return;
    TextureDevice& device = GetTextureDevice();
    if (m_MainUploaded)
        device.DeleteTexture(Texture::GetTextureID());
    if (m_PaddedUploaded)
        device.DeleteTexture(GetTextureID());
    if (hasPixels)
    {
        // The uploaded flags are still set from before the deletions, so only the force argument
        // makes these full uploads.
        UploadTexture(m_UploadImageIndex, true);
        return;
    }
    // Reading the file again uploads it; settings changed since loading stay.
    const TextureSettings settings = m_TextureSettings;
    if (PersistentManagerInterface* files = GetPersistentManagerInterface())
        files->ReloadFromDisk(*this);
    // Reading replaced the settings with those in the file, and the upload used them, so the saved
    // ones are put back and applied once more.
    m_TextureSettings = settings;
    ApplySettings();
}

void SwapTextureImageBytes(int format, const std::uint8_t* source, std::uint8_t* destination, int byteCount,
                           bool swapBlockFormats)
{
    // memmove rather than memcpy, because ReadImageData passes the same buffer as source and
    // destination.
    std::memmove(destination, source, std::size_t(std::max(byteCount, 0)));
    int group = 0;
    if (format == kTexFormatARGBFloat)
        group = 4;
    else if (format == kTexFormatRGBA16 || format == kTexFormatRGB16 ||
             (swapBlockFormats && IsDXTFormat(format)))
        group = 2;
    if (group == 0)
        return;
    // Reverses each group in place, so with groups of 2 the bytes 1, 2, 3, 4 become 2, 1, 4, 3. An
    // incomplete group at the end keeps its order: with groups of 4 and 10 bytes the last 2 stay
    // as they are.
    for (int i = 0; i + group <= byteCount; i += group)
        std::reverse(destination + i, destination + i + group);
}

bool Texture2D::ValidateReadFields(SInt32 byteCount)
{
    const int width = m_ImageData.width;
    const int height = m_ImageData.height;
    const int format = m_ImageData.format;
    // Only a texture that never got pixels (0 x 0, no images) may hold none.
    const bool never = width == 0 && height == 0 && m_ImageCount == 0;
    const bool sizeOk = never || (width >= 1 && width <= kMaxTextureSize && height >= 1 &&
                                  height <= kMaxTextureSize && m_ImageCount >= 1);
    // Stays at -1, which no byte count can satisfy here, when a size, the image count or the
    // format is out of range. ImageSizeOf is thus not called with such values.
    const std::int64_t needed =
        sizeOk && IsValidTextureFormat(format)
            ? std::int64_t(ImageSizeOf(width, height, format, m_MipMap)) * m_ImageCount
            : -1;
    // The count must match exactly: 4 images of 1000 bytes need 4000. The equality is tested
    // before the cast to int, which proves that the value fits; BufferBytes then makes sure that
    // the extra pixel fits as well.
    if (needed >= 0 && needed == byteCount && BufferBytes(int(needed), 1, format) >= 0)
        return true;
    ErrorStringWithInstanceID(std::string("Texture2D data does not fit its fields (") +
                                  std::to_string(width) + " x " + std::to_string(height) + ", format " +
                                  std::to_string(format) + ", " + std::to_string(m_ImageCount) + " images, " +
                                  std::to_string(byteCount) + " bytes); the texture is left empty",
                              GetInstanceID());
    return false;
}

template <class TransferFunction> void Texture2D::ReadImageData(TransferFunction& transfer, SInt32 byteCount)
{
    // Transfer has already overwritten the size and format but not the pointers, so the old
    // buffers can still be freed here. This must happen before a new one is stored.
    DestroyTexture();
    if (!ValidateReadFields(byteCount))
    {
        // Nothing was allocated for the refused bytes, so they are passed over with no
        // destination. The fields are then reset so that they no longer describe pixels that do
        // not exist.
        transfer.TransferTypelessData(byteCount, nullptr);
        m_ImageData = TextureImageData();
        m_ImageCount = 0;
        m_MipMap = false;
    }
    else
    {
        // Recomputed from the validated fields; the size read from the file is not relied on.
        m_ImageData.imageSize =
            ImageSizeOf(m_ImageData.width, m_ImageData.height, m_ImageData.format, m_MipMap);
        m_ImageData.data = new std::uint8_t[std::size_t(byteCount) + ExtraBytes(m_ImageData.format)];
        transfer.TransferTypelessData(byteCount, m_ImageData.data);
        if (transfer.ConvertEndianess())
            SwapTextureImageBytes(m_ImageData.format, m_ImageData.data, m_ImageData.data, byteCount, false);
    }
    // The flag decides what SetupUploadCopies allocates, and UpdateUploadCopies fills that.
    // Nothing goes to the device here; OnAfterLoad does the upload.
    m_IsPowerOfTwo = UploadsImageDataItself(m_ImageData.width, m_ImageData.height, m_ImageData.format);
    SetupUploadCopies();
    UpdateUploadCopies();
}

template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the stored layout, so reading and writing share it. Size, format,
    // mip flag and image count must come before the pixel data, because ReadImageData checks the
    // byte count against them.
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_ImageData.width, "m_Width", "int", kNotEditableMask);
    transfer.TransferWithTypeString(m_ImageData.height, "m_Height", "int", kNotEditableMask);
    transfer.TransferWithTypeString(m_ImageData.imageSize, "m_CompleteImageSize", "int", kNotEditableMask);
    transfer.TransferWithTypeString(m_ImageData.format, "m_TextureFormat", "int", kHideInEditorMask);
    transfer.Transfer(m_MipMap, "m_MipMap", kNotEditableMask);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kNotEditableMask);
    transfer.Align();
    transfer.TransferWithTypeString(m_ImageCount, "m_ImageCount", "int", kNotEditableMask);
    transfer.TransferWithTypeString(m_TextureDimension, "m_TextureDimension", "int", kHideInEditorMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.TransferWithTypeString(m_LightmapFormat, "m_LightmapFormat", "int");
    // Read from the file when reading; the stored fields may be anything.
    SInt32 byteCount = 0;
    // Leaves out the extra pixel of the buffer, as ValidateReadFields expects exactly image size
    // times image count.
    if constexpr (!TransferFunction::IsReading())
        byteCount = SInt32(std::int64_t(m_ImageData.imageSize) * m_ImageCount);
    transfer.TransferTypelessDataHeader(byteCount, "image data", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
        ReadImageData(transfer, byteCount);
    else
        transfer.TransferTypelessData(byteCount, m_ImageData.data);
}

MIVRA_IMPLEMENT_SERIALIZE(Texture2D)
