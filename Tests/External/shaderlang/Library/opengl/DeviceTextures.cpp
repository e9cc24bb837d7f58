/*
 * Adapts a GfxDevice to the TextureDevice interface, so code that works through the installed
 * texture device reaches the GL device's texture units. Construction installs the object and
 * destruction installs null; in between, calls are forwarded to the referenced device, which must
 * outlive the adapter. The unit owner stamps live in the device, not here, so a new adapter sees
 * the stamps an earlier one left.
 */
#include "Tests/External/shaderlang/Library/opengl/DeviceTextures.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"

DeviceTextures::DeviceTextures(GfxDevice& device) : m_Device(device)
{
    SetTextureDevice(this);
}

DeviceTextures::~DeviceTextures()
{
    // Null goes in whatever was installed before construction, so adapters do not nest.
    SetTextureDevice(nullptr);
}

int DeviceTextures::CreateTextureID()
{
    return m_Device.CreateTextureID();
}

bool DeviceTextures::TextureExists(int textureID)
{
    return m_Device.IsTexture(textureID);
}

void DeviceTextures::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width,
                                     int height, int format, int mipCount, bool fullUpload, int skipLevels,
                                     int usageMode)
{
    m_Device.UploadTexture2D(textureID, dimension, data, width, height, format, mipCount, fullUpload,
                             skipLevels, usageMode);
}

void DeviceTextures::DeleteTexture(int textureID)
{
    m_Device.DeleteTexture(textureID);
}

void DeviceTextures::SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode,
                                      int anisotropy, bool hasMipMaps)
{
    m_Device.SetTextureParams(textureID, dimension, filterMode, wrapMode, anisotropy, hasMipMaps);
}

void DeviceTextures::SetTexture(int unit, int textureID, int dimension)
{
    m_Device.SetTexture(unit, textureID, dimension, true);
}

void DeviceTextures::ActivateTextureUnit(int unit)
{
    m_Device.ActivateTextureUnit(unit);
}

void DeviceTextures::SetTextureTransform(int unit, int dimension, int texGenMode, bool identity,
                                         const Matrix4x4f& matrix)
{
    m_Device.SetTextureTransform(unit, dimension, texGenMode, identity, matrix);
}

void DeviceTextures::SetTextureBias(int unit, float bias)
{
    m_Device.SetTextureBias(unit, bias);
}

bool DeviceTextures::HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp)
{
    const GfxDevice::OwnerStamp& owner = m_Device.GetTextureOwnerStamp(unit);
    // Both halves must match: a unit stamped {7, 2} is not owned by stamp {7, 3}, the same owner
    // after a change.
    return owner.owner == stamp.serialNumber && owner.stamp == stamp.changeCount;
}

void DeviceTextures::SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp)
{
    // GetTextureOwnerStamp gives a reference into the device's record, so this assignment is the
    // store that HasTextureOwnerStamp later compares against.
    m_Device.GetTextureOwnerStamp(unit) = {stamp.serialNumber, stamp.changeCount};
}

void DeviceTextures::SetTextureScaleOffset(int propertyID, const Vector4f& scaleOffset)
{
    const float value[4] = {scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
    SetTextureScaleOffsetParams(m_Device.GetParameterBindings(), propertyID, value);
}
