#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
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
    const TextureImageData& slices = GetScaledCopy();
    const int depth = GetImageCount();
    const std::size_t sliceBytes =
        std::size_t(CalculateImageSize(slices.width, slices.height, slices.format));
    const std::uint8_t* data = slices.data;
    std::vector<std::uint8_t> levelZero;
    if (sliceBytes != std::size_t(slices.imageSize))
    {
        levelZero.resize(sliceBytes * depth);
        for (int slice = 0; slice < depth; ++slice)
            std::memcpy(levelZero.data() + slice * sliceBytes,
                        slices.data + std::size_t(slice) * slices.imageSize, sliceBytes);
        data = levelZero.data();
    }
    GetTextureDevice().UploadTexture3D(Texture::GetTextureID(), data, slices.width, slices.height, depth,
                                       slices.format, 1);
    ApplySettings();
    OnMainUploaded();
}

void Texture3D::ApplySettings()
{
    m_TextureSettings.Apply(Texture::GetTextureID(), kTexDim3D, false);
    NotifyMipBiasChanged();
}

Texture3D* CreateTexture3DObject(int afterLoadMode)
{
    return CreateTextureObject<Texture3D>(afterLoadMode);
}
