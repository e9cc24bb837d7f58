/*
 * Keeps a picture in main memory for each video texture and copies it into the device texture.
 * InitVideoMemory allocates both, new pictures are written through the buffer pointer, and
 * UploadTextureData sends the padded rectangle. Construction and destruction keep a global list
 * current, which the static functions walk. A null frame buffer means "not set up", and both
 * upload and extraction stop on it.
 */
#include "Runtime/Graphics/BaseVideoTexture.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
// A function-local static is built on first use, so the list exists however early the first
// texture is constructed.
std::vector<BaseVideoTexture*>& VideoTextures()
{
    static std::vector<BaseVideoTexture*> textures;
    return textures;
}

// Smears the highest set bit of v - 1 downwards and adds one: 100 gives 99, then 127, then 128,
// while 128 stays 128.
std::uint32_t NextPowerOfTwo(std::uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}
} // namespace

BaseVideoTexture::BaseVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode)
{
    VideoTextures().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    FreeFrameBuffer();
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    // The constructor added this object once, so the search finds it; erase needs a valid
    // position.
    textures.erase(std::find(textures.begin(), textures.end(), this));
    GetTextureDevice().DeleteTexture(GetTextureID());
}

void BaseVideoTexture::FreeFrameBuffer()
{
    // The allocation starts one padded row before the image, so m_PaddedWidth must still be the
    // value the buffer was made with. InitVideoMemory therefore frees before it computes new
    // sizes.
    if (m_ImageBuffer != nullptr)
        delete[](m_ImageBuffer - m_PaddedWidth);
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    // A movie without pictures keeps the defaults and shows nothing.
    if (width <= 0 || height <= 0)
        return;
    m_VideoWidth = width;
    m_VideoHeight = height;
    m_TextureWidth = int(NextPowerOfTwo(std::uint32_t(width)));
    m_TextureHeight = int(NextPowerOfTwo(std::uint32_t(height)));
    FreeFrameBuffer();
    // A picture 100 wide gets 101 columns in a 128 texture; one 128 wide already fills its texture
    // and gets no extra column.
    m_PaddedWidth = int(std::min<long long>(width + 1LL, m_TextureWidth));
    m_PaddedHeight = int(std::min<long long>(height + 1LL, m_TextureHeight));
    const long long pixels = (long long)(m_PaddedHeight + 1) * m_PaddedWidth;
    // A width above 2^30 rounds up to 2^31, which is negative as an int and is caught by the
    // texture size test. The buffer is still null on this path.
    if (pixels > std::numeric_limits<int>::max() || pixels * 4 > std::numeric_limits<std::uint32_t>::max() ||
        m_TextureWidth <= 0 || m_TextureHeight <= 0 ||
        (long long)m_TextureWidth * m_TextureHeight * 4 > std::numeric_limits<std::uint32_t>::max())
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    std::uint32_t* buffer = new std::uint32_t[std::size_t(pixels)];
    m_ImageBuffer = buffer + m_PaddedWidth;
    // Opaque black: alpha is the first byte of an ARGB32 pixel.
    std::uint32_t black = 0;
    reinterpret_cast<std::uint8_t*>(&black)[0] = 255;
    std::fill(m_ImageBuffer, m_ImageBuffer + std::size_t(m_PaddedWidth) * m_PaddedHeight, black);

    TextureDevice& device = GetTextureDevice();
    // Zeroed pixels for the whole texture, since later uploads replace only the padded rectangle.
    std::vector<std::uint8_t> scratch(std::size_t(m_TextureWidth) * m_TextureHeight * 4);
    device.UploadTexture2D(GetTextureID(), kTexDim2D, scratch.data(), m_TextureWidth, m_TextureHeight,
                           kTexFormatARGB32, 1, true, 0, 0);
    device.SetTextureParams(GetTextureID(), kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false);
    // A picture 100 wide in a 128 texture gets a U scale of 0.78125, which keeps the unused part
    // out of view.
    SetUVScale(
        Vector2f(float(m_VideoWidth) / float(m_TextureWidth), float(m_VideoHeight) / float(m_TextureHeight)));
    NotifyUVScaleChanged();
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
        return;
    GetTextureDevice().UploadTextureSubData2D(GetTextureID(), 0, 0, 0, m_PaddedWidth, m_PaddedHeight,
                                              reinterpret_cast<const std::uint8_t*>(m_ImageBuffer),
                                              kTexFormatARGB32);
}

int BaseVideoTexture::GetDimension() const
{
    return kTexDim2D;
}

bool BaseVideoTexture::ExtractImage(ImageReference* destination, int) const
{
    if (m_ImageBuffer == nullptr)
        return false;
    // The stride is the padded width but the width is the picture's own, so padding is not copied.
    const ImageReference image(m_VideoWidth, m_VideoHeight, m_PaddedWidth * 4, kTexFormatARGB32,
                               m_ImageBuffer);
    destination->BlitImage(image, kImageBlitCopy);
    return true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    // A texture's update may add textures to the list: its end is read again.
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    // An index survives the reallocation an added texture can cause; an iterator would not.
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->m_IsPlaying)
            textures[i]->UpdateFrame();
}

void BaseVideoTexture::PauseVideoTextures()
{
    // This loop holds iterators, so a Pause override must not create or destroy video textures.
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Pause();
}

void BaseVideoTexture::StopVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Stop();
}
