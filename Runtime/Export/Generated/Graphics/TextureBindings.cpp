// Texture, Texture2D and Cubemap: sampling settings, creation, pixels,
// compression, atlases, screen reads and image files.

#include "Runtime/Export/Generated/Graphics/GraphicsBindingSupport.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// ScriptingObjectToNative raises into the script when there is no native object, so the reference
// returned here needs no null check and callers can use it at once.
Texture& TextureSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<Texture>(self);
}

// Checks that the texture exists, not that its pixels are readable. The Cubemap calls resolve
// their objects through it as well, so Cubemap has to stay derived from Texture2D.
Texture2D& Texture2DSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<Texture2D>(self);
}

// Middle step of the lookups: Texture2D writers such as SetPixel, SetPixels and Apply stop here,
// while GetPixel, GetPixels and EncodeToPNG, which hand pixel data to the script, go on to
// ReadAllowedSelf.
Texture2D& ReadableSelf(MonoObject* self)
{
    Texture2D& texture = Texture2DSelf(self);
    if (!texture.IsReadable())
        RaiseMivraException(
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
            "can make the texture readable in the Texture Import Settings.",
            texture.GetName());
    return texture;
}

// A texture filled from a download that the cross-domain policy refused
// keeps its pixels from scripts.
Texture2D& ReadAllowedSelf(MonoObject* self)
{
    // Readability is tested before permission, so a texture that fails both reports the import
    // setting and not the security error.
    Texture2D& texture = ReadableSelf(self);
    if (!texture.IsReadAllowed())
        RaiseSecurityException("No read access to the texture data: %s", texture.GetName());
    return texture;
}

int GetWidth(MonoObject* self)
{
    return TextureSelf(self).GetDataWidth();
}

int GetHeight(MonoObject* self)
{
    return TextureSelf(self).GetDataHeight();
}

void GetTexelSize(MonoObject* self, Vector2f* size)
{
    *size = TextureSelf(self).GetTexelSize();
}

// Each getter passed as template argument yields its own plain function, which can be registered
// as an internal call where a member function could not. The return type follows from the getter.
template <auto Getter> auto GetSetting(MonoObject* self)
{
    return (TextureSelf(self).*Getter)();
}

// Value is spelled out at registration because it fixes the argument type of the script call:
// float for the mipmap bias, int for the other settings.
template <auto Setter, class Value> void SetSetting(MonoObject* self, Value value)
{
    (TextureSelf(self).*Setter)(value);
}

int GetNativeTextureID(MonoObject* self)
{
    return TextureSelf(self).GetTextureID();
}

// The new texture belongs to the managed object under construction; a
// texture that cannot be made leaves nothing behind.
template <class T>
void CreateTexture(MonoObject* self, int width, int height, int format, bool mipMap, int imageCount)
{
    // Tested before anything is allocated, so a null wrapper costs no native object.
    if (self == nullptr)
        RaiseNullReferenceException();
    T* texture =
        static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
    texture->ResetToDefaults();
    // imageCount is 1 for a Texture2D and 6 for a cubemap, one image per face. The mipmap choice
    // travels as a flag, with 0 meaning a single level.
    if (!texture->InitTexture(width, height, format, mipMap ? Texture2D::kMipMapFlag : 0, imageCount))
    {
        // The raise below does not return, so the half-made texture has to be destroyed first. No
        // wrapper points at it yet, as binding comes only after InitTexture has succeeded.
        DestroyObjectLocked(texture);
        RaiseMivraException("Failed to create texture because of invalid parameters.");
    }
    BindManagedWrapper(self, texture);
    texture->OnAfterLoad(4);
}

void CreateTexture2D(MonoObject* self, int width, int height, int format, MonoBoolean mipMap)
{
    // Refused before CreateTexture runs, so no object is made. Scripts get a compressed texture by
    // calling Compress on an uncompressed one.
    if (IsBlockTextureFormat(format))
        RaiseMivraException("Failed to create texture (can't create with compressed format).");
    CreateTexture<Texture2D>(self, width, height, format, mipMap, 1);
}

// Faces are square, so the one size serves as both width and height.
void CreateCubemap(MonoObject* self, int size, int format, MonoBoolean mipMap)
{
    CreateTexture<Cubemap>(self, size, size, format, mipMap, 6);
}

int GetMipmapCount(MonoObject* self)
{
    return Texture2DSelf(self).GetMipmapCount();
}

int GetFormat(MonoObject* self)
{
    return Texture2DSelf(self).GetTextureFormat();
}

// Writing asks for readability but not for download permission, since it reveals nothing about the
// pixels already there.
void SetPixel(MonoObject* self, int x, int y, const ColorRGBAf* color)
{
    ReadableSelf(self).SetPixel(0, x, y, *color);
}

ColorRGBAf GetPixel(MonoObject* self, int x, int y)
{
    return ReadAllowedSelf(self).GetPixel(0, x, y);
}

ColorRGBAf GetPixelBilinear(MonoObject* self, float u, float v)
{
    return ReadAllowedSelf(self).GetPixelBilinear(u, v);
}

// The array length goes along with the pointer because the block size comes from the script and
// need not agree with the number of colors supplied.
void SetPixels(MonoObject* self, int x, int y, int width, int height, MonoArray* colors, int mipLevel)
{
    ReadableSelf(self).SetPixels(x, y, width, height, ScriptArrayLength(colors),
                                 ScriptArrayElements<ColorRGBAf>(colors), mipLevel);
}

// The count must not be negative: the cast to an unsigned size would turn -1 into an enormous
// length. Callers write ColorRGBAf values straight into the elements, so the script's color struct
// must have that same layout.
MonoArray* NewColorArray(int count)
{
    return mono_array_new(mono_domain_get(), GetGraphicsCommonClass(kCommonColor), uintptr_t(count));
}

// A block whose size overflows gives null; a negative one is refused by the
// pixel read and gives an empty array.
MonoArray* GetPixels(MonoObject* self, int x, int y, int width, int height, int mipLevel)
{
    Texture2D& texture = ReadAllowedSelf(self);
    // Widened before multiplying so that the overflow can be seen: 50000 by 50000 is
    // 2,500,000,000, above the int limit of 2,147,483,647, and returns null.
    const long long count = static_cast<long long>(width) * height;
    if (count > std::numeric_limits<int>::max())
        return nullptr;
    // A block of -4 by 8 counts -32 and gets an array of length 0. The pixel read still runs
    // afterwards, so that it can report the bad size.
    MonoArray* colors = NewColorArray(count > 0 ? int(count) : 0);
    texture.GetPixels(x, y, width, height, mipLevel, ScriptArrayElements<ColorRGBAf>(colors));
    return colors;
}

// For block-compressed formats the request to rebuild mipmaps is dropped and the texture is
// applied with the levels it already holds.
void ApplyTexture(Texture2D& texture, bool updateMipMaps)
{
    if (updateMipMaps && !IsBlockTextureFormat(texture.GetTextureFormat()))
        texture.ApplyRebuildingMipMaps();
    else
        texture.Apply();
}

void Apply(MonoObject* self, MonoBoolean updateMipMaps)
{
    ApplyTexture(ReadableSelf(self), updateMipMaps);
}

// Takes a new format and mipmap choice from the script, and hands the native result back as a flag
// instead of raising on failure.
MonoBoolean Resize(MonoObject* self, int width, int height, int format, MonoBoolean mipMap)
{
    return Texture2DSelf(self).Resize(width, height, format, mipMap);
}

MonoBoolean ResizeKeepingFormat(MonoObject* self, int width, int height)
{
    Texture2D& texture = ReadableSelf(self);
    // Format and mipmap presence are read from the texture as arguments, before Resize starts to
    // change it.
    return texture.Resize(width, height, texture.GetTextureFormat(), texture.HasMipMap());
}

void Compress(MonoObject* self, MonoBoolean highQuality)
{
    Texture2DSelf(self).Compress(highQuality);
}

// The elements first: an unreadable one is reported and left out even when
// the atlas itself turns out to be gone.
MonoArray* PackTextures(MonoObject* self, MonoArray* textures, int padding, int maximumAtlasSize)
{
    const int count = ScriptArrayLength(textures);
    // Entries keep the positions of the input, and a missing or unreadable texture stays as null.
    // With three textures and an unreadable second one, the list is first, null, third, and the
    // script still gets three rectangles.
    std::vector<Texture2D*> list(count, nullptr);
    for (int i = 0; i < count; ++i)
    {
        Texture2D* texture =
            ScriptingObjectToNativeOrNull<Texture2D>(mono_array_get(textures, MonoObject*, i));
        if (texture != nullptr && !texture->IsReadable())
        {
            // Logged and not raised, so one unreadable texture does not stop the others from being
            // packed.
            ErrorString("Texture atlas needs textures to have Readable flag set!");
            texture = nullptr;
        }
        list[i] = texture;
    }
    MonoArray* rects =
        mono_array_new(mono_domain_get(), GetGraphicsCommonClass(kCommonRect), uintptr_t(count));
    Texture2D& atlas = Texture2DSelf(self);
    // The packer writes its rectangles directly into the managed array, which needs the script's
    // Rect to have the layout of Rectf. If packing fails, the script receives null and not a
    // partly filled array.
    if (!PackTextureAtlas(atlas, maximumAtlasSize, count, list.data(), ScriptArrayElements<Rectf>(rects),
                          padding, true))
        return nullptr;
    return rects;
}

// Truncated toward zero; a value that no int holds (NaN included) reads
// nothing from that edge.
int RectCoordinate(float value)
{
    // Casting an out-of-range float to int is undefined, so such values are caught first. The
    // bound is the largest float below 2 to the 31st, and the negated test also catches NaN, for
    // which every comparison is false. So 12.9 gives 12, -3.7 gives -3 and 3e9 gives 0.
    if (!(std::fabs(value) < 2147483520.0f))
        return 0;
    return static_cast<int>(value);
}

// Cleared for good once a script has seen a download without permission.
bool g_ScreenReadAllowed = true;

void ReadPixels(MonoObject* self, const Rectf* source, int destinationX, int destinationY,
                MonoBoolean rebuildMipMaps)
{
    Texture2D& texture = ReadableSelf(self);
    // The flag concerns the screen and not this texture, so once it is cleared the call fails for
    // every texture, even one that was never downloaded.
    if (!g_ScreenReadAllowed)
        RaiseSecurityException(
            "Reading from the screen is not allowed when you have used a downloaded texture "
            "without proper crossdomain.xml authorization");
    GfxDevice* device = GetGfxDevicePtr();
    // Without a graphics device the rows are taken as not flipped.
    const bool flip = device != nullptr && device->GetInvertProjectionMatrix();
    // Position and size are truncated separately: x 0.6 with width 10.6 reads from 0 for 10
    // pixels, although the rectangle's right edge lies at 11.2.
    texture.ReadPixels(0, RectCoordinate(source->x), RectCoordinate(source->y), RectCoordinate(source->width),
                       RectCoordinate(source->height), destinationX, destinationY, flip, rebuildMipMaps);
}

MonoArray* EncodeToPNG(MonoObject* self)
{
    // A PNG carries the pixels out to the script, so it needs the same permission as GetPixels.
    Texture2D& texture = ReadAllowedSelf(self);
    std::vector<std::uint8_t> bytes;
    if (!texture.EncodeToPNG(bytes))
        return nullptr;
    return CreateManagedArrayFromBuffer(bytes.data(), int(bytes.size()), GetGraphicsCommonClass(kCommonByte));
}

MonoBoolean LoadImage(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = Texture2DSelf(self);
    // Chosen from the format the texture has before loading, so a DXT texture is compressed again
    // after the new image is decoded, and other formats stay uncompressed.
    const int compression =
        IsDXTFormat(texture.GetTextureFormat()) ? kImageCompressDXTHighQuality : kImageKeepUncompressed;
    return LoadImageIntoTexture(texture, ScriptArrayElements<std::uint8_t>(data), ScriptArrayLength(data),
                                compression);
}

// The cube calls take the face as the image index and check nothing
// themselves; the pixel operations report bad faces and levels.
ColorRGBAf GetCubemapPixel(MonoObject* self, int face, int x, int y)
{
    return Texture2DSelf(self).GetPixel(face, x, y);
}

void SetCubemapPixel(MonoObject* self, int face, int x, int y, const ColorRGBAf* color)
{
    Texture2DSelf(self).SetPixel(face, x, y, *color);
}

// Edge length of a cube face at a mipmap level, halved per level and never below 1: a 256 face is
// 32 wide at level 3, and at level 9 the shift gives 0, which is raised to 1.
int FaceSize(const Texture2D& cubemap, int mipLevel)
{
    // A negative or too large shift is undefined for an int. Size 1 keeps the buffer small and
    // valid until the pixel operation rejects the level.
    if (mipLevel < 0 || mipLevel > 30)
        return 1;
    return std::max(cubemap.GetDataWidth() >> mipLevel, 1);
}

MonoArray* GetCubemapPixels(MonoObject* self, int face, int mipLevel)
{
    Texture2D& cubemap = Texture2DSelf(self);
    const int size = FaceSize(cubemap, mipLevel);
    // Sized for a whole face at this level, since the cube calls offer no partial blocks.
    MonoArray* colors = NewColorArray(size * size);
    cubemap.GetPixels(0, 0, size, size, mipLevel, ScriptArrayElements<ColorRGBAf>(colors), face);
    return colors;
}

void SetCubemapPixels(MonoObject* self, MonoArray* colors, int face, int mipLevel)
{
    Texture2D& cubemap = Texture2DSelf(self);
    const int size = FaceSize(cubemap, mipLevel);
    cubemap.SetPixels(0, 0, size, size, ScriptArrayLength(colors), ScriptArrayElements<ColorRGBAf>(colors),
                      mipLevel, face);
}

void ApplyCubemap(MonoObject* self, MonoBoolean updateMipMaps)
{
    Texture2D& cubemap = Texture2DSelf(self);
    if (updateMipMaps)
        cubemap.ApplyRebuildingMipMaps();
    else
        cubemap.Apply();
}
} // namespace

// Acts on the whole process, and nothing here sets the flag back to true. From then on ReadPixels
// raises a security exception.
void ForbidScreenRead()
{
    g_ScreenReadAllowed = false;
}

// The full name, with namespace, class and method, is what ties a script declaration to its
// function, so renaming a method on the script side needs the same change here.
void RegisterTextureBindings()
{
    // These four are static functions of Texture and take no self argument, so they are registered
    // directly and concern no single texture.
    RegisterInternalCall<&Texture::GetMasterTextureLimit>("MivraEngine.Texture::get_masterTextureLimit");
    RegisterInternalCall<&Texture::SetMasterTextureLimit>("MivraEngine.Texture::set_masterTextureLimit");
    RegisterInternalCall<&Texture::GetAnisotropicFiltering>("MivraEngine.Texture::get_anisotropicFiltering");
    RegisterInternalCall<&Texture::SetAnisotropicFiltering>("MivraEngine.Texture::set_anisotropicFiltering");
    RegisterInternalCall<&GetWidth>("MivraEngine.Texture::Internal_GetWidth");
    RegisterInternalCall<&GetHeight>("MivraEngine.Texture::Internal_GetHeight");
    RegisterInternalCall<&GetTexelSize>("MivraEngine.Texture::Internal_GetTexelSize");
    RegisterInternalCall<&GetSetting<&Texture::GetFilterMode>>("MivraEngine.Texture::get_filterMode");
    RegisterInternalCall<&SetSetting<&Texture::SetFilterMode, int>>("MivraEngine.Texture::set_filterMode");
    RegisterInternalCall<&GetSetting<&Texture::GetAnisoLevel>>("MivraEngine.Texture::get_anisoLevel");
    RegisterInternalCall<&SetSetting<&Texture::SetAnisoLevel, int>>("MivraEngine.Texture::set_anisoLevel");
    RegisterInternalCall<&GetSetting<&Texture::GetWrapMode>>("MivraEngine.Texture::get_wrapMode");
    RegisterInternalCall<&SetSetting<&Texture::SetWrapMode, int>>("MivraEngine.Texture::set_wrapMode");
    RegisterInternalCall<&GetSetting<&Texture::GetMipMapBias>>("MivraEngine.Texture::get_mipMapBias");
    RegisterInternalCall<&SetSetting<&Texture::SetMipMapBias, float>>("MivraEngine.Texture::set_mipMapBias");
    RegisterInternalCall<&GetNativeTextureID>("MivraEngine.Texture::GetNativeTextureID");

    RegisterInternalCall<&CreateTexture2D>("MivraEngine.Texture2D::Internal_Create");
    RegisterInternalCall<&GetMipmapCount>("MivraEngine.Texture2D::get_mipmapCount");
    RegisterInternalCall<&GetFormat>("MivraEngine.Texture2D::get_format");
    RegisterInternalCall<&SetPixel>("MivraEngine.Texture2D::INTERNAL_CALL_SetPixel");
    RegisterInternalCall<&GetPixel>("MivraEngine.Texture2D::GetPixel");
    RegisterInternalCall<&GetPixelBilinear>("MivraEngine.Texture2D::GetPixelBilinear");
    RegisterInternalCall<&SetPixels>("MivraEngine.Texture2D::SetPixels");
    RegisterInternalCall<&GetPixels>("MivraEngine.Texture2D::GetPixels");
    RegisterInternalCall<&Apply>("MivraEngine.Texture2D::Apply");
    RegisterInternalCall<&Resize>("MivraEngine.Texture2D::INTERNAL_CALL_Resize");
    RegisterInternalCall<&ResizeKeepingFormat>("MivraEngine.Texture2D::Internal_ResizeWH");
    RegisterInternalCall<&Compress>("MivraEngine.Texture2D::INTERNAL_CALL_Compress");
    RegisterInternalCall<&PackTextures>("MivraEngine.Texture2D::PackTextures");
    RegisterInternalCall<&ReadPixels>("MivraEngine.Texture2D::INTERNAL_CALL_ReadPixels");
    RegisterInternalCall<&EncodeToPNG>("MivraEngine.Texture2D::EncodeToPNG");
    RegisterInternalCall<&LoadImage>("MivraEngine.Texture2D::LoadImage");

    RegisterInternalCall<&CreateCubemap>("MivraEngine.Cubemap::Internal_Create");
    // Shares the Texture2D function, which works for a cubemap because its lookup accepts any
    // Texture2D.
    RegisterInternalCall<&GetFormat>("MivraEngine.Cubemap::get_format");
    RegisterInternalCall<&GetCubemapPixel>("MivraEngine.Cubemap::GetPixel");
    RegisterInternalCall<&SetCubemapPixel>("MivraEngine.Cubemap::INTERNAL_CALL_SetPixel");
    RegisterInternalCall<&GetCubemapPixels>("MivraEngine.Cubemap::GetPixels");
    RegisterInternalCall<&SetCubemapPixels>("MivraEngine.Cubemap::SetPixels");
    RegisterInternalCall<&ApplyCubemap>("MivraEngine.Cubemap::Apply");
}
