#pragma once
// The textures' device on the GL device: names, uploads, sampling, texture
// units and read-backs go to the global GfxDevice, which must exist while
// this is installed. The engine's graphics start-up installs it once the
// device exists and removes it before the device goes.

#include "Runtime/Graphics/TextureDevice.h"

class GfxTextureDevice : public TextureDevice
{
public:
    int CreateTextureID() override;
    bool TextureExists(int textureID) override;
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         int format, int mipCount, bool fullUpload, int skipLevels, int usageMode) override;
    void UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace, int faceSize,
                           int format, int mipCount) override;
    void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                         int format, int mipCount) override;
    void UploadTextureSubData2D(int textureID, int mipLevel, int x, int y, int width, int height,
                                const std::uint8_t* data, int format) override;
    void DeleteTexture(int textureID) override;
    TextureCaps GetTextureCaps() override;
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
};

// Installs the one GfxTextureDevice, and removes it.
void InstallGfxTextureDevice();
void RemoveGfxTextureDevice();
