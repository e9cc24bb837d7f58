/*
 * Adds the cube rules on top of Texture2D: creation accepts only square power-of-two faces, and
 * upload hands the six faces to the device in one call.
 */
#include "Runtime/Graphics/CubemapTexture.h"

#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(Cubemap, kConcreteClass)

bool Cubemap::InitTexture(int width, int height, int format, int flags, int)
{
    // The size checks come before any change, so a refused size leaves the object as it was.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ErrorStringWithInstanceID("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringWithInstanceID("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    SetDirty();
    // The caller's image count is ignored; six is passed whatever was asked for.
    return Texture2D::InitTexture(width, width, format, flags, 6);
}

void Cubemap::UploadTexture(int, bool)
{
    TextureDevice& device = GetTextureDevice();
    // Without cube map support the upload ends silently, before the checks that log errors.
    if (!device.GetTextureCaps().hasCubeMaps)
        return;
    if (GetRawImageData() == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    // Data from a file may break the rules InitTexture keeps; the device
    // would read six square faces past such a buffer, so it gets nothing.
    if (GetGLWidth() != GetGLHeight() || GetImageCount() != 6)
    {
        ErrorString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
        return;
    }
    const TextureImageData& faces = GetScaledCopy();
    device.UploadTextureCube(Texture::GetTextureID(), faces.data, faces.imageSize, faces.width, faces.format,
                             GetUploadMipmapCount());
    // Written before ApplySettings so that the settings it applies already hold this wrap mode.
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    OnMainUploaded();
}

Cubemap* CreateCubemapObject(int afterLoadMode)
{
    return CreateTextureObject<Cubemap>(afterLoadMode);
}
