#pragma once
// Texture environments bind through the GL device in the render tests: a
// texture device over GfxDevice's texture units, installed while it lives.

#include "Runtime/Graphics/TextureDevice.h"

class GfxDevice;

class DeviceTextures final : public TextureDevice
{
public:
    explicit DeviceTextures(GfxDevice& device);
    ~DeviceTextures() override;

    int CreateTextureID() override;
    bool TextureExists(int textureID) override;
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         int format, int mipCount, bool fullUpload, int skipLevels, int usageMode) override;
    void DeleteTexture(int textureID) override;
    // The render tests read no texture back.
    void ReadbackImage(ImageReference&, int, int, int, int, int, int) override {}
    void SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode, int anisotropy,
                          bool hasMipMaps) override;
    void SetTexture(int unit, int textureID, int dimension) override;
    void ActivateTextureUnit(int unit) override;
    void SetTextureTransform(int unit, int dimension, int texGenMode, bool identity,
                             const Matrix4x4f& matrix) override;
    void SetTextureBias(int unit, float bias) override;
    bool HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override;
    void SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override;
    void SetTextureScaleOffset(int propertyID, const Vector4f& scaleOffset) override;

private:
    GfxDevice& m_Device;
};
