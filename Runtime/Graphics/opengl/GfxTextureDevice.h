#pragma once
// The textures' device on the GL device: names, uploads, sampling, texture
// units and read-backs go to the one GfxDevice. Installed by the engine's
// graphics start-up once the device exists, removed before it goes.

#include "Runtime/Graphics/TextureDevice.h"

class GfxDevice;

class GfxTextureDevice : public TextureDevice
{
public:
    explicit GfxTextureDevice(GfxDevice& device) : m_Device(device) {}

    int CreateTextureID() override;
    bool TextureExists(int textureID) override;
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         int format, int mipCount, bool fullUpload, int skipLevels, int usageMode) override;
    void DeleteTexture(int textureID) override;
    void ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                       int destinationY) override;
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

// Makes the textures' device for the global GfxDevice and installs it; the
// second call removes it again.
void InstallGfxTextureDevice();
void RemoveGfxTextureDevice();
