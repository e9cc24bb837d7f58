#pragma once
// The textures the engine makes for itself, once: the defaults that texture
// properties name ("white", "black", "bump", ...), the light lookup
// textures, and a texture per dimension to bind when an environment has
// none. Published ones are global shader properties; the rest are reached
// through the accessors here. All are hidden from saving.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <functional>

class Texture2D;
class Texture3D;
class Cubemap;

// Does nothing after the first call. Needs the global property sheet (made
// here when it does not exist yet).
void CreateBuiltinTextures();

// Null once a texture is gone (or was never made).
Texture2D* GetWhiteTexture();
Texture2D* GetBuiltinRadialFalloffTexture();
Texture2D* GetBuiltinAttenuationTexture();
int GetBlackTextureID();
// The texture ID to bind for a dimension code 0 to 5; 0 where none exists.
int GetDefaultTextureIDForDimension(int dimension);

// Each texel in turn, rows from y = 0 up: (texture, texel, x, y, width, height).
using TexelGenerator = std::function<void(Texture2D&, std::uint8_t*, int, int, int, int)>;
using Texel16Generator = std::function<void(Texture2D&, std::uint16_t*, int, int, int, int)>;
// Slice by slice: (texel, x, y, z, width, height, depth).
using VolumeTexelGenerator = std::function<void(std::uint8_t*, int, int, int, int, int, int)>;
// Face by face: (texel, direction through the texel's corner, not normalised).
using CubeTexelGenerator = std::function<void(std::uint8_t*, const Vector3f&)>;

// Hidden textures made by code and uploaded, without mip maps.
Texture2D* CreateBuiltinTexture2D(int width, int height, int format, const TexelGenerator& generator);
Texture2D* CreateBuiltinTexture2D16(int width, int height, int format, const Texel16Generator& generator);
Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, int format,
                                  const VolumeTexelGenerator& generator);
// Clamped after the upload.
Cubemap* CreateBuiltinCubemap(int size, int format, const CubeTexelGenerator& generator);
