#pragma once
// A texture device that makes the GL calls of the device's texture units
// (bind and enable per unit, texture matrix, mip bias), caching binds and
// biases per unit, on an offscreen EGL context of its own. Fixed-function 2D
// texturing only: enough to draw a textured quad and read it back.

#include "Runtime/GfxDevice/opengl/EGLOffscreenContext.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <vector>

class GLTextureDevice : public TextureDevice
{
public:
    // Makes a context of the size current and installs the device; check
    // IsValid. One device per process.
    GLTextureDevice(int width, int height);
    ~GLTextureDevice() override;
    bool IsValid() const { return m_Valid; }

    int CreateTextureID() override;
    bool TextureExists(int textureID) override;
    // Every level goes to GL as RGBA32 (blocks decoded as GL would).
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                         int format, int mipCount, bool fullUpload, int skipLevels, int usageMode) override;
    // Faces and slices go up as RGBA32 too.
    void UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace, int faceSize,
                           int format, int mipCount) override;
    void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                         int format, int mipCount) override;
    void DeleteTexture(int textureID) override;
    TextureCaps GetTextureCaps() override { return {true, true, true, true, 4096}; }
    void ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                       int destinationY) override;
    void SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode, int anisotropy,
                          bool hasMipMaps) override;
    void SetTexture(int unit, int textureID, int dimension) override;
    void ActivateTextureUnit(int unit) override;
    void SetTextureTransform(int unit, int dimension, int texGenMode, bool identity,
                             const Matrix4x4f& matrix) override;
    void SetTextureBias(int unit, float bias) override;
    bool HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override
    {
        return m_Units[unit].stamp == stamp;
    }
    void SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override
    {
        m_Units[unit].stamp = stamp;
    }
    void SetTextureScaleOffset(int, const Vector4f&) override {}

    // Uploads RGBA32 pixels (rows bottom-up) as level 0 of a 2D texture.
    void UploadRGBA(int textureID, int width, int height, const unsigned char* pixels);
    // Draws a quad over the whole viewport with texture coordinates 0 to 1 on
    // unit 0, replacing the colour by the texture's.
    void DrawTexturedQuad();
    // The same quad with one texture coordinate (s, t, r) at every corner,
    // for a cube map on unit 0.
    void DrawQuadWithTexCoord(float s, float t, float r);
    // The frame's RGBA pixels, rows bottom-up.
    std::vector<unsigned char> ReadPixels();

private:
    // Level bytes of the format as RGBA32 rows (blocks decoded as GL would);
    // the row length GL must read them with.
    int ToRGBA(const std::uint8_t* data, int format, int width, int height, std::vector<std::uint8_t>& rgba);
    void DrawQuad(const float (*texCoords)[3]);

    struct Unit
    {
        int textureID = -1;
        int dimension = 0;
        float bias = 0.0f;
        TextureUnitStamp stamp;
    };

    EGLOffscreenContext m_Context;
    bool m_Valid = false;
    int m_Width, m_Height;
    Unit m_Units[kMaxTextureUnits];
};
