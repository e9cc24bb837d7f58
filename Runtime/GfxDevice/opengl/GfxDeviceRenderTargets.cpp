// Render textures: colour and depth surfaces drawn through the device's one
// framebuffer object, switching between them and the window, and reading
// the active target back into images and textures.
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/TextureFormatGL.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Only depth storages are measured here, and 24-bit depth counts as 4 bytes a pixel, the same as
// the packed depth and stencil word. A 1024x1024 surface is booked as 2 MB at 16 bits and as 4 MB
// otherwise.
int BytesPerPixelOfStorage(GLenum storage)
{
    switch (storage)
    {
    case GL_RGB5:
    case GL_RGBA4:
    case GL_DEPTH_COMPONENT16:
        return 2;
    default:
        return 4;
    }
}

// Both create methods ask this before they allocate a surface or its storage, so a refused size
// leaves nothing to free. The limit itself passes: with a maximum of 4096, 4096x1 is accepted and
// 4097x1 is not.
bool CheckSurfaceSize(int width, int height)
{
    if (width > 0 && height > 0 && width <= gGraphicsCaps.maxRenderTextureSize &&
        height <= gGraphicsCaps.maxRenderTextureSize)
        return true;
    ErrorString(FormatString("Invalid render texture size %dx%d", width, height));
    return false;
}

// The caller owns the returned name. It is kept in RenderSurfaceGL::renderbuffer, from where
// DestroyRenderSurface deletes it.
GLuint MakeRenderbuffer(GLenum storage, int width, int height)
{
    GLuint renderbuffer = 0;
    gGL->GenRenderbuffersEXT(1, &renderbuffer);
    gGL->BindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffer);
    gGL->RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, storage, width, height);
    return renderbuffer;
}

// Acts on whichever framebuffer is bound, so SetRenderTargetsGL binds the device's object first.
// Each branch sets the draw and read buffers as well: they belong to the framebuffer object and
// would otherwise keep the choice made for the previous surface.
void AttachColorGL(const RenderSurfaceGL& color, int cubeFace)
{
    if (color.textureID != 0)
    {
        gGL->DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        gGL->ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        // The six cube face targets are consecutive values, so face 2 is
        // GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2. The clamp turns a face of -1 into face 0.
        const GLenum target = color.cubeMap
                                  ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(cubeFace, 0, 5))
                                  : GL_TEXTURE_2D;
        gGL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, color.textureID,
                                     0);
    }
    else if (color.renderbuffer != 0)
    {
        gGL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                        color.renderbuffer);
        gGL->DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        gGL->ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    }
    else
    {
        // A depth-only surface without a colour renderbuffer ends here. Texture 0 detaches what
        // the previous target left behind, and the buffers must be GL_NONE because a framebuffer
        // that names an empty attachment is incomplete under the EXT rules.
        gGL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        gGL->DrawBuffer(GL_NONE);
        gGL->ReadBuffer(GL_NONE);
    }
}

// Depth and stencil are separate attachment points of the one shared framebuffer object. Both
// paths therefore write both points, with 0 to detach, or a buffer of the previous target would
// stay attached.
void AttachDepthGL(const RenderSurfaceGL& color, const RenderSurfaceGL& depth)
{
    const bool packed = depth.format == kDepthFormat24Stencil8 && gGraphicsCaps.hasPackedDepthStencil;
    const bool broken = gGraphicsCaps.buggyPackedDepthStencil;
    if (depth.textureID != 0 && !(broken && color.textureID != 0 && depth.format == kDepthFormat24Stencil8))
    {
        gGL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                     depth.textureID, 0);
        if (packed && !broken)
            gGL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                         depth.textureID, 0);
        else
            gGL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                            GL_RENDERBUFFER_EXT, 0);
        return;
    }
    // A surface made with kDepthFormatNone and no texture has renderbuffer 0, so depth is detached
    // here and stencil below, and the colour surface is drawn into alone.
    gGL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    depth.renderbuffer);
    gGL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    packed ? depth.renderbuffer : 0);
}

// 0 marks a format that cannot be read back. ReadbackImage must test for it before it divides by
// the result.
int ReadbackBytesPerPixel(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatRGB24:
        return 3;
    case kTexFormatARGB32:
        return 4;
    default:
        return 0;
    }
}

// Moves the start of a source span that begins before 0 (or a destination
// that would) and cuts the span at the far limit.
void ClipSpan(int& source, int& destination, int& length, int sourceLimit, int destinationLimit)
{
    // With source -5, destination 0 and length 20, five elements lie before the start: the
    // destination moves to 5, the length drops to 15 and the source starts at 0.
    if (source < 0)
    {
        destination -= source;
        length += source;
        source = 0;
    }
    // Going on with those numbers, a source limit of 12 and a destination limit of 16 give min(15,
    // 12 - 0, 16 - 5) = 11. A span wholly outside comes out zero or negative, which the caller has
    // to check.
    length = std::min({length, sourceLimit - source, destinationLimit - destination});
}
} // namespace

void GfxDevice::EnsureFramebuffer()
{
    // The name is made on first need and then reused, since surfaces take turns as attachments of
    // one object.
    if (m_State->framebuffer == 0 && gGraphicsCaps.hasRenderToTexture)
        gGL->GenFramebuffersEXT(1, &m_State->framebuffer);
}

// All tests come before the allocation, so a null result has nothing to undo. Missing capabilities
// are refused silently, bad sizes with an error. On success a colour format keeps the caller's
// textureID, which DestroyRenderSurface later deletes; a depth format does not store it.
RenderSurfaceGL* GfxDevice::CreateRenderColorSurface(int textureID, int width, int height, int format,
                                                     bool powerOfTwo, bool cubeMap, bool mipMaps)
{
    EnsureFramebuffer();
    if (!gGraphicsCaps.hasRenderToTexture || (!powerOfTwo && gGraphicsCaps.npotTextures == 0))
        return nullptr;
    // The range test has to come first, because the format is then used as an index into the
    // capability table.
    if (format < 0 || format >= kRenderTextureFormatCount ||
        !gGraphicsCaps.supportsRenderTextureFormat[format])
        return nullptr;
    // GL demands square cube faces, hence the comparison of width and height.
    if (cubeMap && (!gGraphicsCaps.hasRenderToCubemap || !gGraphicsCaps.hasCubeMaps ||
                    IsDepthRenderTextureFormat(format) || width != height))
        return nullptr;
    if (!CheckSurfaceSize(width, height))
        return nullptr;

    const bool depthOnly = IsDepthRenderTextureFormat(format);
    const bool half = format == kRTFormatARGBHalf;
    // Mip maps are generated for 2D surfaces only.
    mipMaps = mipMaps && gGraphicsCaps.hasAutoMipMapGeneration && !cubeMap;
    // The cast makes the whole product 64 bits wide. A half-float cube map of 8192x8192 takes 8192
    // * 8192 * 8 * 6 = 3221225472 bytes, which an int cannot hold and the check below turns away.
    const std::int64_t level = std::int64_t(width) * height * (half ? 8 : 4);
    // The smaller levels add 1/4 + 1/16 + ... of the first, close to a third: 1024x1024 at 4 bytes
    // is 4194304 + 1398101 bytes.
    std::int64_t bytes = level * (cubeMap ? 6 : 1) + (mipMaps ? level / 3 : 0);
    if (depthOnly)
        bytes = gGraphicsCaps.needsColorAttachmentWithDepthTargets ? level : 0;
    // The memory statistics count in 32 bits.
    if (bytes > INT32_MAX)
    {
        ErrorString(FormatString("Render texture of %dx%d is too large", width, height));
        return nullptr;
    }

    auto* surface = new RenderSurfaceGL();
    surface->width = width;
    surface->height = height;
    surface->powerOfTwo = powerOfTwo;
    surface->colorSurface = true;
    surface->format = format;
    surface->cubeMap = cubeMap;
    surface->mipMaps = mipMaps;
    surface->bytes = int(bytes);
    if (depthOnly)
    {
        // Without this renderbuffer the surface holds no GL object at all, and AttachColorGL then
        // switches the draw and read buffers off.
        if (gGraphicsCaps.needsColorAttachmentWithDepthTargets)
            surface->renderbuffer = MakeRenderbuffer(GL_RGBA8, width, height);
    }
    else
    {
        surface->textureID = textureID;
        const GLenum internal = half ? GL_RGBA16F_ARB : GL_RGBA;
        const GLenum type = half ? GL_HALF_FLOAT_ARB : GL_UNSIGNED_BYTE;
        BindTextureForUpload(cubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, textureID);
        if (cubeMap)
        {
            for (int face = 0; face < 6; ++face)
                gGL->TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, width, height, 0, GL_BGRA,
                                type, nullptr);
        }
        else
        {
            // A null pointer reserves the level without filling it, so its contents are undefined
            // until something is drawn or copied into it.
            gGL->TexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, GL_BGRA, type, nullptr);
            // Creates the smaller levels at once, so that a mipmapped filter finds a complete
            // texture. SetRenderTargetsGL rebuilds them after drawing.
            if (mipMaps)
                gGL->GenerateMipmapEXT(GL_TEXTURE_2D);
        }
    }
    m_Stats.ChangeRenderTextureBytes(surface->bytes);
    return surface;
}

// With a textureID the depth goes into that texture, otherwise into a renderbuffer.
// kDepthFormatNone without a texture still returns a surface that holds no GL object:
// SetRenderTargets takes only full pairs, so a colour target without depth needs such a partner.
RenderSurfaceGL* GfxDevice::CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat,
                                                     bool powerOfTwo)
{
    EnsureFramebuffer();
    if (!gGraphicsCaps.hasRenderToTexture || (!powerOfTwo && gGraphicsCaps.npotTextures == 0))
        return nullptr;
    if (depthFormat < kDepthFormatNone || depthFormat > kDepthFormat24Stencil8)
    {
        ErrorString(FormatString("Invalid depth format %d", depthFormat));
        return nullptr;
    }
    if (!CheckSurfaceSize(width, height))
        return nullptr;

    GLenum storage = GL_DEPTH_COMPONENT24;
    if (depthFormat == kDepthFormat16 && !gGraphicsCaps.force24BitDepthFor16BitSurfaces)
        storage = GL_DEPTH_COMPONENT16;
    GLenum pixelFormat = GL_DEPTH_COMPONENT;
    GLenum type = GL_UNSIGNED_BYTE;
    // These three values change together, since GL rejects a packed storage whose pixel format is
    // not GL_DEPTH_STENCIL_EXT. Without packed support the request gets plain 24-bit depth, and
    // AttachDepthGL attaches no stencil.
    if (depthFormat == kDepthFormat24Stencil8 && gGraphicsCaps.hasPackedDepthStencil)
    {
        storage = GL_DEPTH24_STENCIL8_EXT;
        pixelFormat = GL_DEPTH_STENCIL_EXT;
        type = GL_UNSIGNED_INT_24_8_EXT;
    }

    auto* surface = new RenderSurfaceGL();
    surface->width = width;
    surface->height = height;
    surface->powerOfTwo = powerOfTwo;
    surface->format = depthFormat;
    if (textureID != 0)
    {
        if (storage == GL_DEPTH24_STENCIL8_EXT && gGraphicsCaps.buggyPackedDepthStencil)
        {
            storage = GL_DEPTH_COMPONENT24;
            pixelFormat = GL_DEPTH_COMPONENT;
            type = GL_UNSIGNED_BYTE;
        }
        surface->textureID = textureID;
        BindTextureForUpload(GL_TEXTURE_2D, textureID);
        gGL->TexImage2D(GL_TEXTURE_2D, 0, storage, width, height, 0, pixelFormat, type, nullptr);
    }
    else if (depthFormat != kDepthFormatNone)
        surface->renderbuffer = MakeRenderbuffer(storage, width, height);
    if (surface->textureID != 0 || surface->renderbuffer != 0)
        surface->bytes = width * height * BytesPerPixelOfStorage(storage);
    m_Stats.ChangeRenderTextureBytes(surface->bytes);
    return surface;
}

// Takes the pointer by reference and clears it, so a second call through the same variable returns
// at once.
void GfxDevice::DestroyRenderSurface(RenderSurfaceGL*& surface)
{
    if (surface == nullptr)
        return;
    // Switch away first: leaving the target may bind its texture again.
    if (surface == m_ActiveColorSurface || surface == m_ActiveDepthSurface)
    {
        WarningString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        SetRenderTargetsGL(nullptr, nullptr, -1);
    }
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    if (surface->renderbuffer != 0)
        gGL->DeleteRenderbuffersEXT(1, &surface->renderbuffer);
    // Takes back exactly the amount booked at creation, so surface->bytes must not change in
    // between.
    m_Stats.ChangeRenderTextureBytes(-surface->bytes);
    delete surface;
    surface = nullptr;
    ActivateMainGraphicsContext();
    InvalidateState();
}

void GfxDevice::SetRenderTargets(RenderSurfaceGL* color, RenderSurfaceGL* depth, int cubeFace)
{
    // A pair with one surface missing is no framebuffer: it draws to the window.
    if (color == nullptr || depth == nullptr)
    {
        color = nullptr;
        depth = nullptr;
    }
    EnsureFramebuffer();
    // False means that this target was already active, so the cached state below still holds.
    if (!SetRenderTargetsGL(color, depth, cubeFace))
        return;
    // Colour writes may have become allowed or forbidden.
    m_State->currBlendState = nullptr;
    for (OwnerStamp& stamp : m_LightOwnerStamps)
        stamp = OwnerStamp();
}

bool GfxDevice::SetRenderTargetsGL(RenderSurfaceGL* color, RenderSurfaceGL* depth, int cubeFace)
{
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    if (GetCurrentGraphicsContext() == master && GetMainGraphicsContext() != master)
        ActivateMainGraphicsContext();
    // The face is part of the comparison: going from face 0 to face 1 of the same cube map keeps
    // both surfaces but needs a new attachment.
    if (color == m_ActiveColorSurface && depth == m_ActiveDepthSurface && cubeFace == m_ActiveCubeFace)
        return false;
    m_Stats.AddStateChange(GfxDeviceStats::kRenderTargetSwitches);
    if (color != nullptr && depth != nullptr)
    {
        gGL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_State->framebuffer);
        AttachColorGL(*color, cubeFace);
        AttachDepthGL(*color, *depth);
    }
    else
        gGL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

    // A texture that stops being drawn into gets its smaller levels again.
    RenderSurfaceGL* previous = m_ActiveColorSurface;
    // m_ActiveColorSurface still names the old target at this point, which is why it is
    // overwritten only afterwards. Cube maps never get here, as creation clears their mipMaps
    // flag, so GL_TEXTURE_2D is the right target.
    if (previous != nullptr && previous->textureID != 0 && previous->powerOfTwo && previous->mipMaps)
    {
        BindTextureForUpload(GL_TEXTURE_2D, previous->textureID);
        gGL->GenerateMipmapEXT(GL_TEXTURE_2D);
    }
    m_ActiveColorSurface = color;
    m_ActiveCubeFace = cubeFace;
    m_ActiveDepthSurface = depth;
    // The window and ordinary colour formats may be written. A depth-only format forbids colour
    // writes even when a colour renderbuffer is attached.
    SetColorWriteAllowedGL(color == nullptr || !IsDepthRenderTextureFormat(color->format));
    return true;
}

// False reports unusable arguments. A rectangle that clipping leaves empty counts as success and
// touches no pixel.
bool GfxDevice::ReadbackImage(const ReadbackDestination& image, int x, int y, int width, int height,
                              int destinationX, int destinationY)
{
    const int bytesPerPixel = ReadbackBytesPerPixel(image.format);
    if (bytesPerPixel == 0 || destinationX < 0 || destinationY < 0 || image.pixels == nullptr ||
        image.width < 0 || image.height < 0 || image.rowBytes < std::int64_t(image.width) * bytesPerPixel)
        return false;
    // Outside an active render surface there is nothing to read; outside the
    // image nowhere to write.
    const int targetWidth = m_ActiveColorSurface != nullptr ? m_ActiveColorSurface->width : INT32_MAX;
    const int targetHeight = m_ActiveColorSurface != nullptr ? m_ActiveColorSurface->height : INT32_MAX;
    // Clipping also moves the destination, so the start address may be computed only after both
    // calls. For the window the limit is INT32_MAX, which leaves only negative origins to be cut
    // on the source side.
    ClipSpan(x, destinationX, width, targetWidth, image.width);
    ClipSpan(y, destinationY, height, targetHeight, image.height);
    if (width <= 0 || height <= 0)
        return true;

    const TextureFormatGL& gl = GetTextureFormatGL(image.format);
    std::uint8_t* start = image.pixels + std::ptrdiff_t(destinationY) * image.rowBytes +
                          std::ptrdiff_t(destinationX) * bytesPerPixel;
    // The default alignment of 4 would pad rows: 5 pixels of RGB24 are 15 bytes, but GL would step
    // 16.
    gGL->PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (image.rowBytes % bytesPerPixel == 0)
    {
        // GL counts the row length in pixels. 64-byte rows of ARGB32 give 16, while 64 bytes of
        // RGB24 leave a remainder of 1 and take the loop below.
        gGL->PixelStorei(GL_PACK_ROW_LENGTH, image.rowBytes / bytesPerPixel);
        gGL->ReadPixels(x, y, width, height, gl.format, gl.type, start);
    }
    else
    {
        // Rows whose length is no whole number of pixels go one by one.
        gGL->PixelStorei(GL_PACK_ROW_LENGTH, 0);
        for (int row = 0; row < height; ++row)
            gGL->ReadPixels(x, y + row, width, 1, gl.format, gl.type,
                            start + std::ptrdiff_t(row) * image.rowBytes);
    }
    // Pack state outlives the call. ReadScreenPixels sets none of its own and expects rows without
    // gaps.
    gGL->PixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

// Copies from the framebuffer that GL currently reads into the corner at 0, 0 of the texture's
// first level. The size is cut, not scaled: 800x600 into a 512x512 texture copies 512x512 pixels
// starting at x, y.
void GfxDevice::GrabIntoRenderTexture(RenderSurfaceGL* color, int x, int y, int width, int height)
{
    EnsureFramebuffer();
    if (color == nullptr || color->textureID == 0 || color->cubeMap)
        return;
    // GL refuses a rectangle larger than the texture.
    width = std::min(width, color->width);
    height = std::min(height, color->height);
    if (width <= 0 || height <= 0)
        return;
    BindTextureForUpload(GL_TEXTURE_2D, color->textureID);
    gGL->CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}
