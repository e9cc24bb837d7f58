#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS(Texture3D, kConcreteClass)

bool Texture3D::InitTexture(int width, int height, int format, int flags, int imageCount)
{
    if (IsPowerOfTwo(width) && IsPowerOfTwo(height) && IsPowerOfTwo(imageCount))
        return Texture2D::InitTexture(width, height, format, flags, imageCount);
    ErrorStringWithInstanceID("Texture has non-power of two size", GetInstanceID());
    return false;
}

void Texture3D::UploadTexture(int, bool)
{
    if (GetRawImageData() == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    // Each slice is stored with its own 2D chain; the device takes the
    // levels one after the other, the depth halving with the width and
    // height. Level i holds every (2^i)-th slice at its 2D level i (the
    // smallest stored level once the chain runs out).
    const TextureImageData& slices = GetScaledCopy();
    const int depth = GetImageCount();
    const int levels = HasMipMap() ? CalculateMipMapCount(slices.width, slices.height, depth) : 1;
    const int storedLevels = HasMipMap() ? CalculateMipMapCount(slices.width, slices.height, 1) : 1;
    std::vector<std::uint8_t> chain;
    for (int level = 0; level < levels; ++level)
    {
        const int stored = std::min(level, storedLevels - 1);
        const std::size_t offset =
            std::size_t(CalculateMipMapSizeForLevels(slices.width, slices.height, slices.format, stored));
        const std::size_t bytes = std::size_t(CalculateImageSize(
            std::max(slices.width >> level, 1), std::max(slices.height >> level, 1), slices.format));
        for (int slice = 0; slice < std::max(depth >> level, 1); ++slice)
        {
            const std::uint8_t* from = slices.data + std::size_t(slice << level) * slices.imageSize + offset;
            chain.insert(chain.end(), from, from + bytes);
        }
    }
    GetTextureDevice().UploadTexture3D(Texture::GetTextureID(), chain.data(), slices.width, slices.height,
                                       depth, slices.format, levels);
    ApplySettings();
    OnMainUploaded();
}

void Texture3D::ApplySettings()
{
    m_TextureSettings.Apply(Texture::GetTextureID(), kTexDim3D, HasMipMap());
    NotifyMipBiasChanged();
}

Texture3D* CreateTexture3DObject(int afterLoadMode)
{
    return CreateTextureObject<Texture3D>(afterLoadMode);
}
