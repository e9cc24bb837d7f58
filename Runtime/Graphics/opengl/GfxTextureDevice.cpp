/*
 * Implements the TextureDevice interface on the global GfxDevice. Many methods pass their
 * arguments straight on; the others translate between the types of the two sides, such as
 * capability flags, the readback image and unit stamps. No state is kept here, so textures, units
 * and stamps belong to the GfxDevice that each call reaches. One static instance is installed
 * through SetTextureDevice, after which GetTextureDevice returns it in place of the inert device.
 */
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"

namespace
{
GfxTextureDevice s_Installed;
}

int GfxTextureDevice::CreateTextureID()
{
    return GetGfxDevice().CreateTextureID();
}

// TextureSettings::Apply asks this first and skips the sampling parameters of a texture the device
// does not have.
bool GfxTextureDevice::TextureExists(int textureID)
{
    return GetGfxDevice().IsTexture(textureID);
}

void GfxTextureDevice::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width,
                                       int height, int format, int mipCount, bool fullUpload, int skipLevels,
                                       int usageMode)
{
    GetGfxDevice().UploadTexture2D(textureID, dimension, data, width, height, format, mipCount, fullUpload,
                                   skipLevels, usageMode);
}

void GfxTextureDevice::UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace,
                                         int faceSize, int format, int mipCount)
{
    GetGfxDevice().UploadTextureCube(textureID, data, bytesPerFace, faceSize, format, mipCount);
}

void GfxTextureDevice::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height,
                                       int depth, int format, int mipCount)
{
    GetGfxDevice().UploadTexture3D(textureID, data, width, height, depth, format, mipCount);
}

TextureCaps GfxTextureDevice::GetTextureCaps()
{
    // The braces fill TextureCaps by position. The first four members are bools, so a changed
    // member order there would still compile and silently swap capabilities.
    return {gGraphicsCaps.hasS3TCCompression, gGraphicsCaps.hasCubeMaps, gGraphicsCaps.has3DTextures,
            gGraphicsCaps.supportsTextureFormat[kTexFormatAlpha16], gGraphicsCaps.maxTextureSize};
}

void GfxTextureDevice::UploadTextureSubData2D(int textureID, int mipLevel, int x, int y, int width,
                                              int height, const std::uint8_t* data, int format)
{
    GetGfxDevice().UploadTextureSubData2D(textureID, mipLevel, x, y, width, height, data, format);
}

void GfxTextureDevice::DeleteTexture(int textureID)
{
    GetGfxDevice().DeleteTexture(textureID);
}

void GfxTextureDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                                     int destinationX, int destinationY)
{
    // Describes the image's own memory, row stride included, so the pixels land in it directly and
    // need no copy back. The image has to keep that memory for the length of the call.
    const ReadbackDestination destination{image.GetFormat(), image.GetWidth(), image.GetHeight(),
                                          image.GetRowBytes(), image.GetImageData()};
    GetGfxDevice().ReadbackImage(destination, x, y, width, height, destinationX, destinationY);
}

void GfxTextureDevice::SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode,
                                        int anisotropy, bool hasMipMaps)
{
    GetGfxDevice().SetTextureParams(textureID, dimension, filterMode, wrapMode, anisotropy, hasMipMaps);
}

void GfxTextureDevice::SetTexture(int unit, int textureID, int dimension)
{
    GetGfxDevice().SetTexture(unit, textureID, dimension, true);
}

void GfxTextureDevice::ActivateTextureUnit(int unit)
{
    GetGfxDevice().ActivateTextureUnit(unit);
}

void GfxTextureDevice::SetTextureTransform(int unit, int dimension, int texGenMode, bool identity,
                                           const Matrix4x4f& matrix)
{
    GetGfxDevice().SetTextureTransform(unit, dimension, texGenMode, identity, matrix);
}

void GfxTextureDevice::SetTextureBias(int unit, float bias)
{
    GetGfxDevice().SetTextureBias(unit, bias);
}

// The device clears a unit's stamp to zeros, which no environment has.
bool GfxTextureDevice::HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp)
{
    // Both numbers have to match: for a unit recorded as (7, 2), a stamp of (7, 3) fails, which
    // shows that environment 7 has changed since it was applied there.
    const GfxDevice::OwnerStamp& owner = GetGfxDevice().GetTextureOwnerStamp(unit);
    return owner.owner == stamp.serialNumber && owner.stamp == stamp.changeCount;
}

void GfxTextureDevice::SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp)
{
    // The getter returns a reference into the device's record, and assigning through it is what
    // stores the stamp.
    GetGfxDevice().GetTextureOwnerStamp(unit) = {stamp.serialNumber, stamp.changeCount};
}

void GfxTextureDevice::SetTextureScaleOffset(int propertyID, const Vector4f& scaleOffset)
{
    const float value[4] = {scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
    SetTextureScaleOffsetParams(GetGfxDevice().GetParameterBindings(), propertyID, value);
}

void InstallGfxTextureDevice()
{
    SetTextureDevice(&s_Installed);
}

// Later calls through GetTextureDevice reach the inert device, which reports every texture as
// missing and ignores uploads and deletes, so textures made here should be deleted first.
void RemoveGfxTextureDevice()
{
    SetTextureDevice(nullptr);
}
