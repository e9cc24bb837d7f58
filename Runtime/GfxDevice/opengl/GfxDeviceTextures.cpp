// Texture names and uploads: level skipping for texture quality and the
// video-memory budget, format fall-backs, decoding of block-compressed data
// the GL cannot take, and RGBM decoding for cards that cannot do it while
// drawing. Data already in the upload format and size goes to GL unchanged.
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/GfxDevice/opengl/GLAssert.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/TextureFormatGL.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const char kUploadErrorPrefix[] = "Texture upload";

// Indexed by texture format number, so the order of the rows is fixed. Rows with a packed type
// fall back to RGBA32, the others to a format that needs no packed type. Compressed rows leave
// pixel format and type at 0 because the compressed GL calls take only the internal format.
const TextureFormatGL kFormatsGL[] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, kTexFormatAlpha8},
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kTexFormatRGBA32},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, kTexFormatRGB24},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, kTexFormatRGBA32},
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, kTexFormatRGBA32},
    {0, 0, 0, 0},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kTexFormatRGBA32},
    {GL_RGB, GL_BGR, GL_UNSIGNED_BYTE, kTexFormatRGB24},
    {GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT, kTexFormatAlpha16},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, kTexFormatDXT1},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, kTexFormatDXT3},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, kTexFormatDXT5},
};

// The next mip size, rounded down but never 0: 5 gives 2, then 1, then 1 again. A long, narrow
// texture keeps its short side at 1 while the other goes on halving.
int Half(int size)
{
    return std::max(size / 2, 1);
}

// The format that goes to GL for uncompressed data.
int UncompressedUploadFormat(int format)
{
    return gGraphicsCaps.hasPackedPixelFormats ? format : GetTextureFormatGL(format).fallback;
}

bool CheckUploadFormat(int format, bool allowCompressed)
{
    if (IsUncompressedUploadFormat(format) ||
        (allowCompressed && (IsDXTFormat(format) || format == kTexFormatETC_RGB4)))
        return true;
    ErrorString(FormatString("Texture format %d cannot be uploaded", format));
    return false;
}

bool CheckSize(int width, int height, int depth, int mipCount)
{
    if (width > 0 && height > 0 && depth > 0 && mipCount > 0)
        return true;
    ErrorString(
        FormatString("Invalid texture size %dx%dx%d with %d mip levels", width, height, depth, mipCount));
    return false;
}

// Turns one level into the pixels to send, reusing its buffers across the
// levels of an upload.
class LevelConverter
{
public:
    LevelConverter(int format, int uploadFormat, bool decompress, bool decodeRGBM)
        : m_Format(format), m_UploadFormat(uploadFormat), m_Decompress(decompress), m_DecodeRGBM(decodeRGBM)
    {
    }

    bool Converts() const { return m_Decompress || m_DecodeRGBM || m_UploadFormat != m_Format; }

    // The level of width x height in the upload format.
    const std::uint8_t* Convert(const std::uint8_t* level, int width, int height)
    {
        // The caller's own pointer comes back here. In the other cases the result lies in one of
        // the buffers and holds only until a later call reuses it.
        if (!Converts())
            return level;
        const std::size_t pixels = std::size_t(width) * height;
        const bool viaRGBA = m_Decompress || m_DecodeRGBM;
        if (m_Decompress)
            Decompress(level, width, height);
        else if (viaRGBA)
            ConvertPixels(level, m_Format, Grow(m_RGBA, pixels * 4), kTexFormatRGBA32, pixels);
        else
        {
            ConvertPixels(level, m_Format,
                          Grow(m_Converted, CalculateImageSize(width, height, m_UploadFormat)),
                          m_UploadFormat, pixels);
            return m_Converted.data();
        }
        // RGBM is decoded while the pixels are RGBA32, before a narrower upload format could drop
        // the alpha that holds the multiplier.
        if (m_DecodeRGBM)
            DecodeRGBMImage(m_RGBA.data(), pixels);
        if (m_UploadFormat == kTexFormatRGBA32)
            return m_RGBA.data();
        ConvertPixels(m_RGBA.data(), kTexFormatRGBA32,
                      Grow(m_Converted, CalculateImageSize(width, height, m_UploadFormat)), m_UploadFormat,
                      pixels);
        return m_Converted.data();
    }

    // A scaled copy of level pixels in the upload format.
    const std::uint8_t* Scale(const std::uint8_t* pixels, int width, int height, int uploadWidth,
                              int uploadHeight)
    {
        // Scaling has a buffer of its own, because pixels may point into m_RGBA or m_Converted.
        ScaleImage(pixels, width, height,
                   Grow(m_Scaled, CalculateImageSize(uploadWidth, uploadHeight, m_UploadFormat)), uploadWidth,
                   uploadHeight, m_UploadFormat);
        return m_Scaled.data();
    }

private:
    static std::uint8_t* Grow(std::vector<std::uint8_t>& buffer, std::size_t size)
    {
        // Buffers grow but do not shrink. The first level of an upload is the largest, so later
        // levels reuse its memory and may leave old bytes past their own end.
        if (buffer.size() < size)
            buffer.resize(size);
        return buffer.data();
    }

    // Blocks decode to at least 4 x 4 pixels; a smaller level keeps only its
    // own rows and columns, packed.
    void Decompress(const std::uint8_t* level, int width, int height)
    {
        const int decodedWidth = std::max(width, 4);
        std::uint8_t* rgba = Grow(m_RGBA, std::size_t(decodedWidth) * std::max(height, 4) * 4);
        // Only formats the decoder knows get here.
        DecompressImageBlocks(m_Format, width, height, level, rgba);
        if (decodedWidth == width)
            return;
        // For a level 2 pixels wide, row 1 moves from byte 16 to byte 8; row 0 is already in
        // place. Going from the top down, no row is overwritten before it has moved. At width 3
        // the target bytes 12 to 23 overlap the source, which starts at 16, hence memmove.
        for (int row = 1; row < height; ++row)
            std::memmove(rgba + std::size_t(row) * width * 4, rgba + std::size_t(row) * decodedWidth * 4,
                         std::size_t(width) * 4);
    }

    int m_Format;
    int m_UploadFormat;
    bool m_Decompress;
    bool m_DecodeRGBM;
    std::vector<std::uint8_t> m_RGBA;
    std::vector<std::uint8_t> m_Converted;
    std::vector<std::uint8_t> m_Scaled;
};

// Rows arrive tightly packed. With GL's default alignment of 4, an RGB24 row of 3 pixels (9 bytes)
// would be read as 12 bytes, shifting the rows after it.
void SetUnpackDefaults()
{
    gGL->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gGL->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Kilobytes of video memory one texture may take.
std::size_t TextureBudgetKB(const GfxDeviceStats& stats)
{
    const double usedKB = (double(stats.GetScreenBytes()) + double(stats.GetRenderTextureBytes())) / 1024.0;
    // With 256 MB and 10240 KB in use this is (262144 - 10240) * 0.4, about 100761 KB. Use beyond
    // the card's memory makes it negative, and the floor of 1 below keeps that from being cast to
    // an unsigned type.
    const double budget = (double(gGraphicsCaps.videoMemoryMB) * 1024.0 - usedKB) * 0.4;
    return std::size_t(std::max(1.0, budget));
}
} // namespace

const TextureFormatGL& GetTextureFormatGL(int format)
{
    // There is no range check, so format must have a row. The upload methods call
    // CheckUploadFormat first and look up ETC data as RGBA32, the format it is decoded to.
    return kFormatsGL[format];
}

int GfxDevice::CreateTextureID()
{
    // The atomic counter gives threads distinct names without a GL call. The texture object itself
    // comes into being when its name is first bound.
    return m_State->textureIDGenerator.fetch_add(1, std::memory_order_seq_cst) + 1;
}

bool GfxDevice::IsTexture(int textureID) const
{
    return gGL->IsTexture(textureID) == GL_TRUE;
}

void GfxDevice::DeleteTexture(int textureID)
{
    const GLuint name = textureID;
    gGL->DeleteTextures(1, &name);
    // GL unbinds a deleted texture from the current context's units by itself. The recorded units
    // are reset to match, or they would still seem to hold it.
    for (TextureUnitStateGL& unit : m_State->textures)
    {
        if (unit.texID == textureID)
            unit = TextureUnitStateGL();
    }
}

// Uploads go through unit 0 and leave the texture bound there, so the recorded id is updated and
// the owner stamp cleared along with the bind.
void GfxDevice::BindTextureForUpload(GLenum target, int textureID)
{
    if (gGraphicsCaps.maxTexUnits > 1)
        gGL->ActiveTextureARB(GL_TEXTURE0_ARB);
    gGL->BindTexture(target, textureID);
    m_State->textures[0].texID = textureID;
    m_TextureOwnerStamps[0] = OwnerStamp();
    m_Stats.AddStateChange(GfxDeviceStats::kTextureBinds);
    SetUnpackDefaults();
}

// Picks the upload format, skips the levels asked for, goes on skipping or scaling until the size
// and budget fit, then sends the rest with the first kept level as GL level 0. data, width and
// height follow the source level, uploadWidth and uploadHeight what GL gets. The two sizes differ
// only when the last level had to be scaled, and then a single level is sent.
void GfxDevice::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height,
                                int format, int mipCount, bool fullUpload, int skipLevels, int usageMode)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (!CheckUploadFormat(format, true) || !CheckSize(width, height, 1, mipCount))
        return;
    const bool decodeRGBM =
        usageMode == 2 && !(gGraphicsCaps.maxTexUnits > 2 && gGraphicsCaps.useRGBMDecodingWhileDrawing);
    // RGBM decoding works on pixels, so DXT data is unpacked for it even on a card that takes DXT
    // directly.
    bool decompress = format == kTexFormatETC_RGB4 ||
                      (IsDXTFormat(format) && (!gGraphicsCaps.hasS3TCCompression || decodeRGBM));
    int uploadFormat = kTexFormatRGBA32;
    if (IsUncompressedUploadFormat(format))
        uploadFormat = UncompressedUploadFormat(format);
    else if (!decompress)
        uploadFormat = format;
    // No more levels than the texture has can be skipped; a larger limit
    // would only make the loop below shift by the whole width of an int.
    int skip = std::clamp(skipLevels, 0, std::max(mipCount - 1, 0));
    if (IsDXTFormat(uploadFormat))
    {
        // A 64x16 texture with 3 levels to skip would start at 8x2, so skip drops to 2 and the
        // upload starts at 16x4, at least one whole block each way.
        while (skip > 0 && ((width >> skip) < 4 || (height >> skip) < 4))
            --skip;
    }

    int level = 0;
    auto skipLevel = [&]
    {
        // The step through the data is taken in the source format and before the size is halved.
        data += CalculateImageSize(width, height, format);
        width = Half(width);
        height = Half(height);
        ++level;
    };
    while (level < std::min(skip, mipCount - 1))
        skipLevel();

    int uploadWidth = width;
    int uploadHeight = height;
    const auto estimateKB = [&]
    {
        std::size_t size = CalculateImageSize(uploadWidth, uploadHeight, uploadFormat);
        // The smaller levels of a full chain add about a third: 1/4 + 1/16 + 1/64 and so on.
        if (mipCount > 1)
            size += size / 3;
        return size / 1024;
    };
    std::size_t estimate = estimateKB();
    const std::size_t budgetKB = TextureBudgetKB(m_Stats);
    // The loop ends once both sides are 4 or less, even if the texture is still over budget. With
    // a limit of 2048, a 4096x4096 RGBA32 texture without mips is scaled to 2048x2048, and its
    // estimate falls from 65536 KB to 16384 KB.
    while ((uploadWidth > gGraphicsCaps.maxTextureSize || uploadHeight > gGraphicsCaps.maxTextureSize ||
            estimate > budgetKB) &&
           (uploadWidth > 4 || uploadHeight > 4))
    {
        if (level < mipCount - 1)
            skipLevel();
        else if (IsDXTFormat(uploadFormat))
        {
            // Block data cannot be scaled as it is stored: it is decoded
            // first, and the scaled size must fit as decoded.
            decompress = true;
            uploadFormat = kTexFormatRGBA32;
            // Decoded data is larger, 4 bytes per pixel against half a byte for DXT1, so the
            // estimate is made anew at the current size before it is quartered below.
            estimate = estimateKB();
        }
        uploadWidth = Half(uploadWidth);
        uploadHeight = Half(uploadHeight);
        estimate /= 4;
    }

    // This has to be asked before the bind: binding an unused name makes it a texture, and the
    // update would then go to levels without storage.
    const bool subImage = !fullUpload && gGL->IsTexture(textureID);
    BindTextureForUpload(GL_TEXTURE_2D, textureID);
    const TextureFormatGL& gl = GetTextureFormatGL(uploadFormat);
    LevelConverter converter(format, uploadFormat, decompress, decodeRGBM);
    for (int glLevel = 0; level < mipCount; ++level, ++glLevel)
    {
        if (IsDXTFormat(uploadFormat))
        {
            const GLsizei size = GLsizei(CalculateImageSize(width, height, format));
            if (subImage && width >= 4 && height >= 4)
                gGL->CompressedTexSubImage2DARB(GL_TEXTURE_2D, glLevel, 0, 0, width, height,
                                                gl.internalFormat, size, data);
            else
                gGL->CompressedTexImage2DARB(GL_TEXTURE_2D, glLevel, gl.internalFormat, width, height, 0,
                                             size, data);
        }
        else
        {
            const std::uint8_t* pixels = converter.Convert(data, width, height);
            if (uploadWidth != width || uploadHeight != height)
                pixels = converter.Scale(pixels, width, height, uploadWidth, uploadHeight);
            if (subImage)
                gGL->TexSubImage2D(GL_TEXTURE_2D, glLevel, 0, 0, uploadWidth, uploadHeight, gl.format,
                                   gl.type, pixels);
            else
                gGL->TexImage2D(GL_TEXTURE_2D, glLevel, gl.internalFormat, uploadWidth, uploadHeight, 0,
                                gl.format, gl.type, pixels);
        }
        data += CalculateImageSize(width, height, format);
        width = Half(width);
        height = Half(height);
        uploadWidth = Half(uploadWidth);
        uploadHeight = Half(uploadHeight);
    }
    CheckGLError(kUploadErrorPrefix, __FILE__, __LINE__);
}

void GfxDevice::UploadTextureSubData2D(int textureID, int mipLevel, int x, int y, int width, int height,
                                       const std::uint8_t* data, int format)
{
    if (!CheckUploadFormat(format, false) || !CheckSize(width, height, 1, 1))
        return;
    BindTextureForUpload(GL_TEXTURE_2D, textureID);
    const int uploadFormat = UncompressedUploadFormat(format);
    LevelConverter converter(format, uploadFormat, false, false);
    const TextureFormatGL& gl = GetTextureFormatGL(uploadFormat);
    gGL->TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, gl.format, gl.type,
                       converter.Convert(data, width, height));
    CheckGLError(kUploadErrorPrefix, __FILE__, __LINE__);
}

// Faces lie bytesPerFace apart in GL's order +X, -X, +Y, -Y, +Z, -Z, each with its own chain of
// mipCount levels. Unlike UploadTexture2D, this skips no levels and scales nothing, so faceSize
// must fit the card.
void GfxDevice::UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace, int faceSize,
                                  int format, int mipCount)
{
    if (!CheckUploadFormat(format, true) || !CheckSize(faceSize, faceSize, 1, mipCount))
        return;
    BindTextureForUpload(GL_TEXTURE_CUBE_MAP, textureID);
    const bool decompress =
        format == kTexFormatETC_RGB4 || (IsDXTFormat(format) && !gGraphicsCaps.hasS3TCCompression);
    const int uploadFormat =
        decompress ? kTexFormatRGBA32 : (IsDXTFormat(format) ? format : UncompressedUploadFormat(format));
    const TextureFormatGL& gl = GetTextureFormatGL(uploadFormat);
    LevelConverter converter(format, uploadFormat, decompress, false);
    for (int face = 0; face < 6; ++face)
    {
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        const std::uint8_t* level = data + std::size_t(face) * bytesPerFace;
        int size = faceSize;
        for (int i = 0; i < mipCount; ++i)
        {
            const std::size_t levelBytes = CalculateImageSize(size, size, format);
            if (IsDXTFormat(uploadFormat))
                gGL->CompressedTexImage2DARB(target, i, gl.internalFormat, size, size, 0, GLsizei(levelBytes),
                                             level);
            else
                gGL->TexImage2D(target, i, gl.internalFormat, size, size, 0, gl.format, gl.type,
                                converter.Convert(level, size, size));
            level += levelBytes;
            size = Half(size);
        }
    }
    CheckGLError(kUploadErrorPrefix, __FILE__, __LINE__);
}

void GfxDevice::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height, int depth,
                                int format, int mipCount)
{
    if (!CheckUploadFormat(format, false) || !CheckSize(width, height, depth, mipCount))
        return;
    BindTextureForUpload(GL_TEXTURE_3D, textureID);
    const TextureFormatGL& gl = GetTextureFormatGL(format);
    // The depth halves with the width and height: a chain whose levels kept
    // the depth would not be complete, and nothing would be sampled.
    for (int level = 0; level < mipCount; ++level)
    {
        gGL->TexImage3D(GL_TEXTURE_3D, level, gl.internalFormat, width, height, depth, 0, gl.format, gl.type,
                        data);
        // The step covers all slices of the level at its size before halving. An 8x8x4 level is
        // followed by 4x4x2, then 2x2x1.
        data += CalculateImageSize(width, height, format, depth);
        width = Half(width);
        height = Half(height);
        depth = Half(depth);
    }
    CheckGLError(kUploadErrorPrefix, __FILE__, __LINE__);
}
