/*
 * Stands in for the graphics device in texture and render-surface tests. Constructing either
 * device installs it through a global setter, so calls made through the device interface land in
 * these methods, which append records or bump counters for a test to read afterwards. Pixel data
 * is copied into the records, and surfaces are heap records handed out as opaque RenderSurface
 * pointers. TestTexture adds its instance ID to one shared list when reloaded, and
 * TakeReloadedTextures empties that list. StartTextureModel sets up the classes, so it belongs
 * before NewTestTexture.
 */
#include "Tests/TestSupport/Graphics/TextureFakes.h"

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/MovieTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"

#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>

namespace
{
// One list serves every TestTexture, so IDs left by an earlier test stay until
// TakeReloadedTextures is called.
std::vector<int>& Reloaded()
{
    static std::vector<int> reloaded;
    return reloaded;
}
} // namespace

RecordingTextureDevice::RecordingTextureDevice()
{
    SetTextureDevice(this);
}

RecordingTextureDevice::~RecordingTextureDevice()
{
    SetTextureDevice(nullptr);
}

void RecordingTextureDevice::SetTexture(int unit, int textureID, int dimension)
{
    // Binding also makes the unit active, so activeUnit follows both this call and
    // ActivateTextureUnit.
    activeUnit = unit;
    binds.push_back({unit, textureID, dimension});
}

void RecordingTextureDevice::ClearCalls()
{
    // The active unit, the capabilities and the next texture ID carry over too, so activeUnit
    // still shows the earlier value after a clear.
    params.clear();
    binds.clear();
    transforms.clear();
    biases.clear();
    published.clear();
    publishCount = 0;
    uploads.clear();
    deleted.clear();
    readbacks.clear();
}

void RecordingTextureDevice::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data,
                                             int width, int height, int format, int mipCount, bool fullUpload,
                                             int skipLevels, int usageMode)
{
    // An ID exists from its first 2D, cube or volume upload until DeleteTexture, not from
    // CreateTextureID.
    existing.insert(textureID);
    const std::uint8_t* end = data + CalculateImageSize(width, height, format);
    uploads.push_back({textureID, dimension, width, height, format, mipCount, fullUpload, skipLevels,
                       usageMode, std::vector<std::uint8_t>(data, end)});
}

void RecordingTextureDevice::UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace,
                                               int faceSize, int format, int mipCount)
{
    existing.insert(textureID);
    std::vector<std::uint8_t> faces;
    for (int face = 0; face < 6; ++face)
    {
        // bytesPerFace is the stride between faces and may cover a whole mip chain, while one
        // level per face is copied. With a stride of 100, face 2 starts at byte 200.
        const std::uint8_t* level = data + std::size_t(face) * bytesPerFace;
        faces.insert(faces.end(), level, level + CalculateImageSize(faceSize, faceSize, format));
    }
    uploads.push_back({textureID, kTexDimCube, faceSize, 6, format, mipCount, true, 0, 0, std::move(faces)});
}

void RecordingTextureDevice::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height,
                                             int depth, int format, int mipCount)
{
    existing.insert(textureID);
    std::size_t bytes = 0;
    // Sums the whole mip chain, halving each side but never going below 1: a 4x2x1 volume with
    // three levels adds up 4x2x1, 2x1x1 and 1x1x1.
    for (int level = 0; level < mipCount; ++level)
        bytes += CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format,
                                    std::max(depth >> level, 1));
    uploads.push_back({textureID, kTexDim3D, width, height * depth, format, mipCount, true, 0, 0,
                       std::vector<std::uint8_t>(data, data + bytes)});
}

void RecordingTextureDevice::UploadTextureSubData2D(int textureID, int, int, int, int width, int height,
                                                    const std::uint8_t* data, int format)
{
    // The mip level and position are not recorded, and unlike the other uploads this one does not
    // mark the ID as existing.
    const std::uint8_t* end = data + CalculateImageSize(width, height, format);
    uploads.push_back(
        {textureID, kTexDim2D, width, height, format, 1, false, 0, 0, std::vector<std::uint8_t>(data, end)});
}

void RecordingTextureDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                                           int destinationX, int destinationY)
{
    readbacks.push_back({x, y, width, height, destinationX, destinationY});
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            // Reading from x 10, y 20 gives the first pixel red 10, green 20 and its right
            // neighbour red 11. The casts keep the low eight bits, so column 300 reads as 44.
            const std::uint8_t rgba[4] = {std::uint8_t(x + column), std::uint8_t(y + row), 7, 255};
            ImageReference pixel(1, 1, 4, kTexFormatRGBA32, const_cast<std::uint8_t*>(rgba));
            image.ClipImage(destinationX + column, destinationY + row, 1, 1).BlitImage(pixel);
        }
}

MIVRA_IMPLEMENT_OBJECT_CLASS(TestTexture, kConcreteClass)

void TestTexture::ReloadToGfxDevice()
{
    Reloaded().push_back(GetInstanceID());
}

void TestTexture::SetSize(int newWidth, int newHeight, Vector2f uvScale)
{
    width = newWidth;
    height = newHeight;
    // Texel size is the reciprocal of the size, so both sides must be non-zero: 4x2 gives 0.25 and
    // 0.5. The notification comes last, when size, texel size and UV scale already agree.
    SetTexelSize(Vector2f(1.0f / static_cast<float>(newWidth), 1.0f / static_cast<float>(newHeight)));
    SetUVScale(uvScale);
    NotifyUVScaleChanged();
}

std::vector<int> TakeReloadedTextures()
{
    std::vector<int> reloaded;
    reloaded.swap(Reloaded());
    return reloaded;
}

void StartTextureModel()
{
    StartObjectModel<TestTexture, Texture2D, Cubemap, Texture3D, MovieTexture, RenderTexture>();
}

TestTexture* NewTestTexture(int dimension, int width, int height)
{
    TestTexture* texture = NewObject<TestTexture>();
    texture->dimension = dimension;
    texture->SetSize(width, height);
    return texture;
}

FakeRenderSurfaceDevice::FakeRenderSurfaceDevice()
{
    caps.renderTextures = true;
    caps.maxRenderTextureSize = 2048;
    caps.depthRenderTextures = true;
    caps.shadowMapRenderTextures = true;
    caps.attachableDepthTextures = true;
    caps.mipMappedRenderTextures = true;
    SetRenderSurfaceDevice(this);
}

FakeRenderSurfaceDevice::~FakeRenderSurfaceDevice()
{
    SetRenderSurfaceDevice(nullptr);
}

namespace
{
// Adds the surface to the device's totals and returns a heap copy of the record. DestroySurface
// subtracts the same byte count and deletes the copy, so the two must stay in step.
RenderSurface* NewSurface(const FakeRenderSurfaceDevice::Surface& record, int& liveSurfaces, int& memory,
                          int& bytes)
{
    ++liveSurfaces;
    memory += record.bytes;
    bytes = record.bytes;
    return reinterpret_cast<RenderSurface*>(new FakeRenderSurfaceDevice::Surface(record));
}
} // namespace

RenderSurface* FakeRenderSurfaceDevice::CreateColorSurface(int textureID, int width, int height, int format,
                                                           bool powerOfTwo, bool cubeMap, bool mipMaps,
                                                           int& bytes)
{
    bytes = 0;
    if (IsDepthRenderTextureFormat(format) && textureID != 0)
        return nullptr;
    // Four bytes a pixel whatever the colour format, times six for a cube: 64x64 costs 16384, or
    // 98304 as a cube.
    const int size = IsDepthRenderTextureFormat(format) ? 0 : width * height * 4 * (cubeMap ? 6 : 1);
    return NewSurface({textureID, width, height, format, powerOfTwo, cubeMap, mipMaps, true, false, size},
                      liveSurfaces, memory, bytes);
}

RenderSurface* FakeRenderSurfaceDevice::CreateDepthSurface(int textureID, int width, int height,
                                                           int depthFormat, bool powerOfTwo, bool shadowMap,
                                                           int& bytes)
{
    // Free only with neither a depth format nor a texture; a textured surface of format 0 still
    // costs four bytes a pixel.
    const int size = depthFormat == 0 && textureID == 0 ? 0 : width * height * 4;
    return NewSurface(
        {textureID, width, height, depthFormat, powerOfTwo, false, false, false, shadowMap, size},
        liveSurfaces, memory, bytes);
}

void FakeRenderSurfaceDevice::DestroySurface(RenderSurface*& surface)
{
    if (surface == nullptr)
        return;
    // Losing either half clears both, since SetRenderTargets accepts no half pair and the active
    // state should not hold one.
    if (surface == activeColor || surface == activeDepth)
        activeColor = activeDepth = nullptr;
    --liveSurfaces;
    memory -= Get(surface).bytes;
    delete reinterpret_cast<Surface*>(surface);
    surface = nullptr;
}

// Like GL's, a pair with only one surface is refused.
void FakeRenderSurfaceDevice::SetRenderTargets(RenderSurface* color, RenderSurface* depth, int)
{
    if ((color == nullptr) != (depth == nullptr))
        return;
    // Setting the current pair again is no switch, while going from a pair to two nulls is one.
    if (color != activeColor || depth != activeDepth)
        ++targetSwitches;
    activeColor = color;
    activeDepth = depth;
}

void FakeRenderSurfaceDevice::SetViewport(int x, int y, int width, int height)
{
    const int values[4] = {x, y, width, height};
    std::copy(values, values + 4, viewport);
    ++viewportCount;
}

void FakeRenderSurfaceDevice::GrabIntoRenderTexture(RenderSurface*, int x, int y, int width, int height)
{
    grabs.push_back({x, y, width, height});
}
