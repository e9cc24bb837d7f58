#pragma once
// What textures and texture environments need of the graphics device: texture
// names, sampling parameters and the texture units. The graphics device
// implements it; until one is installed an inert stand-in hands out names and
// draws nothing, so textures can be made before the device exists (and by
// tests without a GL context).

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class ImageReference;

// Which texture environment a unit holds: the environment's serial number and
// change count as last applied there. A unit whose stamp matches an
// environment already holds its matrix, generation mode and bias.
struct TextureUnitStamp
{
    int serialNumber = 0;
    int changeCount = 0;
    friend bool operator==(const TextureUnitStamp&, const TextureUnitStamp&) = default;
};

// What the device can do with textures. Nothing until a device says so.
struct TextureCaps
{
    bool hasDXTCompression = false;
    bool hasCubeMaps = false;
    bool has3DTextures = false;
    bool hasAlpha16 = false;
    int maxTextureSize = 0;
};

class TextureDevice
{
public:
    // The GL device caches this many units.
    static constexpr int kMaxTextureUnits = 16;
    // Units below this count have a fixed-function texture matrix.
    static constexpr int kFixedFunctionTextureUnits = 8;

    virtual ~TextureDevice() = default;

    // A new texture name. Safe on any thread (the loading thread makes textures).
    virtual int CreateTextureID() = 0;
    virtual bool TextureExists(int textureID) = 0;
    // Data holds the levels one after the other, level 0 first; fullUpload
    // makes new storage instead of replacing the contents. skipLevels top
    // levels are left out; usage 2 is RGBM lightmap data.
    virtual void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width,
                                 int height, int format, int mipCount, bool fullUpload, int skipLevels,
                                 int usageMode) = 0;
    // Six faces +X, -X, +Y, -Y, +Z, -Z, each with its levels, bytesPerFace apart.
    virtual void UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace, int faceSize,
                                   int format, int mipCount) = 0;
    // The slices of each level one after the other, level 0 first; each level
    // halves the depth as it halves the width and height.
    virtual void UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                                 int format, int mipCount) = 0;
    // Replaces a rectangle from (x, y) of one level with tightly packed pixels.
    virtual void UploadTextureSubData2D(int textureID, int mipLevel, int x, int y, int width, int height,
                                        const std::uint8_t* data, int format) = 0;
    virtual void DeleteTexture(int textureID) = 0;
    virtual TextureCaps GetTextureCaps() = 0;
    // Copies a rectangle of the current render target (or the screen) into
    // the image at the destination position; the caller keeps it inside.
    virtual void ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                               int destinationY) = 0;
    virtual void SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode, int anisotropy,
                                  bool hasMipMaps) = 0;

    // Binds a texture of a dimension to a unit, leaving the unit's stamp alone.
    virtual void SetTexture(int unit, int textureID, int dimension) = 0;
    virtual void ActivateTextureUnit(int unit) = 0;
    // Units below kFixedFunctionTextureUnits only.
    virtual void SetTextureTransform(int unit, int dimension, int texGenMode, bool identity,
                                     const Matrix4x4f& matrix) = 0;
    virtual void SetTextureBias(int unit, float bias) = 0;
    // The owner stamp of a unit below kMaxTextureUnits: whether it is this
    // one, and recording it. Binding through SetTexture keeps it.
    virtual bool HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) = 0;
    virtual void SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) = 0;
    // Publishes a texture's (scale x, scale y, offset x, offset y) under a
    // property ID for GPU programs.
    virtual void SetTextureScaleOffset(int propertyID, const Vector4f& scaleOffset) = 0;
};

// The installed device, or the inert stand-in.
TextureDevice& GetTextureDevice();

// A picture's declared size against the device's largest texture, checked
// before a decoder allocates for it: false, with a report naming what was
// refused, for a side beyond it.
bool FitsLargestTexture(std::int64_t width, std::int64_t height, const char* what);
// Installs a device (null restores the stand-in); the caller keeps ownership.
void SetTextureDevice(TextureDevice* device);

// Built-in default textures by dimension (2D, 3D, cube), bound where a texture
// environment has nothing else. Set up by the built-in textures; without a
// provider, and for dimensions that have none, the ID is 0.
using BuiltinDefaultTextureProvider = int (*)(int dimension);
void SetBuiltinDefaultTextureProvider(BuiltinDefaultTextureProvider provider);
int GetBuiltinDefaultTextureID(int dimension);
