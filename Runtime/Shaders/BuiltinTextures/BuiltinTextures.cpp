/*
 * Computes small textures in code and makes them available to shaders. The creators get a hidden
 * texture from NewBuiltin, run a generator callback over its raw image data and then upload it
 * with Apply. CreateBuiltinTextures drives this once: it publishes some results as global shader
 * properties and keeps the IDs of others in file-level variables that the accessors read. Until it
 * has run, those variables are zero and the accessors return null or 0. A failed creation yields
 * null, which the later steps tolerate.
 */
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LightFalloff.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureDevice.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace
{
constexpr int kHideAndDontSave = 13;

// Set at the start of CreateBuiltinTextures and not cleared here, so a texture that could not be
// made is not tried again.
bool g_Created = false;
// Objects are remembered by instance ID rather than by pointer, so a lookup after destruction
// gives null instead of a dangling pointer.
int g_WhiteInstanceID = 0;
int g_RadialFalloffInstanceID = 0;
int g_AttenuationInstanceID = 0;
// A texture ID for binding, not an instance ID: it cannot be passed to FindTexture.
int g_BlackTextureID = 0;
// Indexed by dimension code up to and including kTexDimAny; entries that are not filled stay 0.
int g_DefaultTextureIDs[kTexDimAny + 1] = {};

// Rounds a non-negative value to the nearest integer, halves up.
int Round(float value)
{
    return int(value + 0.5f);
}

Texture2D* FindTexture(int instanceID)
{
    return instanceID != 0 ? CastWithClassTest<Texture2D>(Object::LookupInstanceIDLocked(instanceID))
                           : nullptr;
}

int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Shared first half of the creators: imageCount is 1 for a flat texture, the depth for a volume
// and 6 for a cube map. The caller still has to fill the image data and call Apply.
template <class T> T* NewBuiltin(int width, int height, int format, int imageCount)
{
    T* texture = CreateTextureObject<T>(4);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kHideAndDontSave);
    if (!texture->InitTexture(width, height, format, 0, imageCount))
    {
        // The object already exists when its storage cannot be set up, so it has to be destroyed
        // here or it would linger without an owner.
        DestroyObjectLocked(texture);
        return nullptr;
    }
    return texture;
}

// Every texel of a 4 x 4 RGBA32 texture the same.
Texture2D* SolidTexture(std::array<std::uint8_t, 4> rgba)
{
    return CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32,
                                  [rgba](Texture2D&, std::uint8_t* texel, int, int, int, int)
                                  { std::memcpy(texel, rgba.data(), 4); });
}

const std::array<std::uint8_t, 4> kDefaultGrey = {128, 128, 128, 128};

// Binds one texture under several property names. A null texture leaves the names as they were.
void Publish(Texture2D* texture, std::initializer_list<const char*> names)
{
    if (texture == nullptr)
        return;
    for (const char* name : names)
    {
        FastPropertyName property;
        property.Init(name);
        ShaderLang::GetGlobalProperties()->SetTexture(property, texture);
    }
}

void Clamp(Texture* texture)
{
    if (texture != nullptr)
        texture->SetWrapMode(1);
}

} // namespace

// The texel pointer advances by the format's byte size across row ends too, so rows are taken as
// tightly packed. The generator must write no more than that many bytes.
Texture2D* CreateBuiltinTexture2D(int width, int height, int format, const TexelGenerator& generator)
{
    Texture2D* texture = NewBuiltin<Texture2D>(width, height, format, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetAnisoLevel(0);
    const int bytes = GetBytesFromTextureFormat(format);
    std::uint8_t* texel = texture->GetRawImageData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, texel += bytes)
            generator(*texture, texel, x, y, width, height);
    // Apply comes after the loops because it uploads what the generator has written.
    texture->Apply();
    return texture;
}

// Adapts a 16-bit generator to the byte-based one, so the format must have at least two bytes per
// texel. Capturing the generator by reference is enough, since it runs only before this call
// returns.
Texture2D* CreateBuiltinTexture2D16(int width, int height, int format, const Texel16Generator& generator)
{
    return CreateBuiltinTexture2D(
        width, height, format,
        [&generator](Texture2D& texture, std::uint8_t* texel, int x, int y, int w, int h)
        {
            // The generator writes to an aligned local that is then copied bytewise, so the texel
            // address needs no 16-bit alignment. A generator that writes nothing leaves zero.
            std::uint16_t value = 0;
            generator(texture, &value, x, y, w, h);
            std::memcpy(texel, &value, sizeof(value));
        });
}

Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, int format,
                                  const VolumeTexelGenerator& generator)
{
    Texture3D* texture = NewBuiltin<Texture3D>(width, height, format, depth);
    if (texture == nullptr)
        return nullptr;
    const int bytes = GetBytesFromTextureFormat(format);
    for (int z = 0; z < depth; ++z)
    {
        // Each slice starts at a multiple of the complete image size, not where the previous
        // slice's texels ended, so this also holds if an image is larger than its texels.
        std::uint8_t* texel = texture->GetRawImageData() + std::size_t(z) * texture->GetCompleteImageSize();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, texel += bytes)
                generator(texel, x, y, z, width, height, depth);
    }
    texture->Apply();
    return texture;
}

Cubemap* CreateBuiltinCubemap(int size, int format, const CubeTexelGenerator& generator)
{
    Cubemap* texture = NewBuiltin<Cubemap>(size, size, format, 6);
    if (texture == nullptr)
        return nullptr;
    const int bytes = GetBytesFromTextureFormat(format);
    for (int face = 0; face < 6; ++face)
    {
        std::uint8_t* texel =
            texture->GetRawImageData() + std::size_t(face) * texture->GetCompleteImageSize();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, texel += bytes)
            {
                // Maps texel corners to -1 up to but not including 1: with size 4, x = 0 to 3
                // gives -1, -0.5, 0 and 0.5. With size 1 the only value is -1.
                const float s = 2.0f * x / size - 1.0f;
                const float t = 2.0f * y / size - 1.0f;
                // In face order +x, -x, +y, -y, +z, -z. The face's own axis is fixed at 1 or -1
                // while s and t span the other two.
                const Vector3f directions[6] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t},
                                                {s, -1, -t}, {s, -t, 1},  {-s, -t, -1}};
                generator(texel, directions[face]);
            }
    }
    texture->Apply();
    Clamp(texture);
    return texture;
}

// The order matters: the property sheet must exist before the first Publish, and each ID is stored
// before anything looks it up.
void CreateBuiltinTextures()
{
    if (g_Created)
        return;
    g_Created = true;
    ShaderLang::InitializeGlobalPropertySheet();
    // The provider can be registered before the defaults exist, because it returns 0 for entries
    // not yet filled.
    SetBuiltinDefaultTextureProvider(GetDefaultTextureIDForDimension);

    Publish(SolidTexture({0, 127, 0, 127}), {"bump"});
    Texture2D* white = SolidTexture({255, 255, 255, 255});
    g_WhiteInstanceID = InstanceIDOf(white);
    // Goes through the lookup by g_WhiteInstanceID, which therefore has to be set first.
    Publish(GetWhiteTexture(), {"white"});
    Texture2D* black = SolidTexture({0, 0, 0, 0});
    g_BlackTextureID = black != nullptr ? black->GetTextureID() : 0;
    // Black also stands in for the lightmap properties, so a shader reading them without a
    // lightmap gets zeros.
    Publish(black, {"black", "lightmap", "mivra_Lightmap", "mivra_LightmapInd"});
    Publish(SolidTexture({255, 0, 0, 0}), {"red"});
    Publish(SolidTexture({127, 127, 127, 127}), {"gray", "grey"});
    // The width of 256 lets x serve directly as the byte value: column 0 is 0 and column 255 is
    // 255, in all four channels.
    Texture2D* ramp = CreateBuiltinTexture2D(256, 2, kTexFormatRGBA32,
                                             [](Texture2D&, std::uint8_t* texel, int x, int, int, int)
                                             { std::memset(texel, x, 4); });
    // With repeat wrapping, filtering at the ends would blend 255 with 0.
    Clamp(ramp);
    Publish(ramp, {"greyscaleRamp", "grayscaleRamp"});

    Texture2D* falloff =
        CreateBuiltinTexture2D(64, 64, kTexFormatAlpha8,
                               [](Texture2D&, std::uint8_t* texel, int x, int y, int, int)
                               {
                                   const float h = 32.0f;
                                   const float dx = (x - h) / h;
                                   const float dy = (y - h) / h;
                                   // The squared distance from texel (32, 32) in units of the
                                   // radius, so no root is needed. At (48, 32) d is 0.25 and the
                                   // texel is 191; at the corner (0, 0) d is 2 and the cutoff
                                   // gives 0 instead of a negative value.
                                   const float d = dx * dx + dy * dy;
                                   *texel = std::uint8_t(d > 1.0f ? 0 : Round((1.0f - d) * 255.0f));
                               });
    g_RadialFalloffInstanceID = InstanceIDOf(falloff);
    Clamp(falloff);

    // Tabulates the falloff at x / 1024, from 0 to 1023 / 1024. Alpha16 is used where the device
    // has it, for 65535 steps instead of 255; both variants hold the same curve.
    Texture2D* attenuation =
        GetTextureDevice().GetTextureCaps().hasAlpha16
            ? CreateBuiltinTexture2D16(
                  1024, 1, kTexFormatAlpha16,
                  [](Texture2D&, std::uint16_t* texel, int x, int, int, int)
                  { *texel = std::uint16_t(Round(ComputeLightFalloff(x / 1024.0f) * 65535.0f)); })
            : CreateBuiltinTexture2D(1024, 1, kTexFormatAlpha8,
                                     [](Texture2D&, std::uint8_t* texel, int x, int, int, int) {
                                         *texel =
                                             std::uint8_t(Round(ComputeLightFalloff(x / 1024.0f) * 255.0f));
                                     });
    g_AttenuationInstanceID = InstanceIDOf(attenuation);
    Clamp(attenuation);

    Texture2D* default2D = CreateBuiltinTexture2D(16, 16, kTexFormatRGBA32,
                                                  [](Texture2D&, std::uint8_t* texel, int, int, int, int)
                                                  { std::memcpy(texel, kDefaultGrey.data(), 4); });
    // A property that accepts any dimension gets the 2D default.
    g_DefaultTextureIDs[kTexDim2D] = g_DefaultTextureIDs[kTexDimAny] =
        default2D != nullptr ? default2D->GetTextureID() : 0;
    const TextureCaps caps = GetTextureDevice().GetTextureCaps();
    // Without device support the entry stays 0, which callers see as no texture for that
    // dimension.
    if (caps.has3DTextures)
    {
        Texture3D* volume = CreateBuiltinTexture3D(1, 1, 1, kTexFormatRGBA32,
                                                   [](std::uint8_t* texel, int, int, int, int, int, int)
                                                   { std::memcpy(texel, kDefaultGrey.data(), 4); });
        g_DefaultTextureIDs[kTexDim3D] = volume != nullptr ? volume->GetTextureID() : 0;
    }
    if (caps.hasCubeMaps)
    {
        Cubemap* cube = CreateBuiltinCubemap(1, kTexFormatRGBA32,
                                             [](std::uint8_t* texel, const Vector3f&)
                                             { std::memcpy(texel, kDefaultGrey.data(), 4); });
        g_DefaultTextureIDs[kTexDimCube] = cube != nullptr ? cube->GetTextureID() : 0;
    }
}

Texture2D* GetWhiteTexture()
{
    return FindTexture(g_WhiteInstanceID);
}

Texture2D* GetBuiltinRadialFalloffTexture()
{
    return FindTexture(g_RadialFalloffInstanceID);
}

Texture2D* GetBuiltinAttenuationTexture()
{
    return FindTexture(g_AttenuationInstanceID);
}

int GetBlackTextureID()
{
    return g_BlackTextureID;
}

// Codes outside the table give 0 instead of reading past it.
int GetDefaultTextureIDForDimension(int dimension)
{
    return dimension >= 0 && dimension <= kTexDimAny ? g_DefaultTextureIDs[dimension] : 0;
}
