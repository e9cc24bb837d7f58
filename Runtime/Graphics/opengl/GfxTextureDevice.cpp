#include "Runtime/Graphics/opengl/GfxTextureDevice.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/Image.h"

#include <memory>

namespace
{
std::unique_ptr<GfxTextureDevice> s_Installed;
}

int GfxTextureDevice::CreateTextureID()
{
    return m_Device.CreateTextureID();
}

bool GfxTextureDevice::TextureExists(int textureID)
{
    return m_Device.IsTexture(textureID);
}

void GfxTextureDevice::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width,
                                       int height, int format, int mipCount, bool fullUpload, int skipLevels,
                                       int usageMode)
{
    m_Device.UploadTexture2D(textureID, dimension, data, width, height, format, mipCount, fullUpload,
                             skipLevels, usageMode);
}

void GfxTextureDevice::DeleteTexture(int textureID)
{
    m_Device.DeleteTexture(textureID);
}

void GfxTextureDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                                     int destinationX, int destinationY)
{
    const ReadbackDestination destination{image.GetFormat(), image.GetWidth(), image.GetHeight(),
                                          image.GetRowBytes(), image.GetImageData()};
    m_Device.ReadbackImage(destination, x, y, width, height, destinationX, destinationY);
}

void GfxTextureDevice::SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode,
                                        int anisotropy, bool hasMipMaps)
{
    m_Device.SetTextureParams(textureID, dimension, filterMode, wrapMode, anisotropy, hasMipMaps);
}

void GfxTextureDevice::SetTexture(int unit, int textureID, int dimension)
{
    m_Device.SetTexture(unit, textureID, dimension, true);
}

void GfxTextureDevice::ActivateTextureUnit(int unit)
{
    m_Device.ActivateTextureUnit(unit);
}

void GfxTextureDevice::SetTextureTransform(int unit, int dimension, int texGenMode, bool identity,
                                           const Matrix4x4f& matrix)
{
    m_Device.SetTextureTransform(unit, dimension, texGenMode, identity, matrix);
}

void GfxTextureDevice::SetTextureBias(int unit, float bias)
{
    m_Device.SetTextureBias(unit, bias);
}

// The device clears a unit's stamp to zeros, which no environment has.
bool GfxTextureDevice::HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp)
{
    const GfxDevice::OwnerStamp& owner = m_Device.GetTextureOwnerStamp(unit);
    return owner.owner == stamp.serialNumber && owner.stamp == stamp.changeCount;
}

void GfxTextureDevice::SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp)
{
    m_Device.GetTextureOwnerStamp(unit) = {stamp.serialNumber, stamp.changeCount};
}

void GfxTextureDevice::SetTextureScaleOffset(int propertyID, const Vector4f& scaleOffset)
{
    const float value[4] = {scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
    SetTextureScaleOffsetParams(m_Device.GetParameterBindings(), propertyID, value);
}

void InstallGfxTextureDevice()
{
    s_Installed = std::make_unique<GfxTextureDevice>(GetGfxDevice());
    SetTextureDevice(s_Installed.get());
}

void RemoveGfxTextureDevice()
{
    SetTextureDevice(nullptr);
    s_Installed.reset();
}
