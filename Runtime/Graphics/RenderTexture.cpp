/*
 * Turns a description (size, formats, cube map and mip map flags) into a colour and a depth
 * surface on the device, and makes such a pair the render target. Create builds the surfaces, and
 * most setters refuse changes while they exist. SetActive calls Create on demand, then
 * ActivateSurfaces switches the device and records the texture in s_Active, which Release clears
 * again. The textures are linked in one shared list, through which ReleaseAll and SetEnabled free
 * their surfaces.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS(RenderTexture, kConcreteClass)

RenderTexture* RenderTexture::s_Active = nullptr;
bool RenderTexture::s_Enabled = true;

namespace
{
constexpr const char* kRenderTextureFile = "Runtime/Graphics/RenderTexture";
constexpr TransferMetaFlags kPowerOfTwoMetaFlag = 1 << 4;

ScreenViewportProvider g_ScreenViewport = nullptr;
const ScreenViewportOverride* g_ScreenViewportOverride = nullptr;

// A function-local static is built on first use, so the list exists however early the first
// texture is constructed.
IntrusiveList& RenderTextures()
{
    static IntrusiveList list;
    return list;
}

void Report(const char* message, int line)
{
    ReportLogMessage(message, 0, kRenderTextureFile, line, kLogModeError, 0, 0);
}

bool IsPowerOfTwoSize(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The nearer of P / 2 and P, P the smallest power of two not below the
// value; midway goes up. Values past 2^30 (bad data) give 2^30.
int RoundToPowerOfTwo(int value)
{
    // Without this limit the doubling below would overflow int before it reached the value.
    if (value > (1 << 30))
        return 1 << 30;
    int upper = 1;
    while (upper < value)
        upper <<= 1;
    // For 90, upper is 128 and lower is 64: 26 is less than 38, so the result is 64. For 100, 36
    // is not less than 28, so it is 128. A value of 1 or less leaves lower at 0 and gives 1.
    const int lower = upper / 2;
    return lower > 0 && value - lower < upper - value ? lower : upper;
}

// Surface and byte count are cleared together, so the count does not outlive the surface it was
// made for.
void DestroyCountedSurface(RenderSurface*& surface, int& memory)
{
    GetRenderSurfaceDevice().DestroySurface(surface);
    memory = 0;
}
} // namespace

// 1 to 16 bits give the 16-bit format; anything above, 17 as well as 32, gives 24 bits with
// stencil.
int DepthBitsToDepthFormat(int bits)
{
    if (bits <= 0)
        return kDepthFormatNone;
    return bits <= 16 ? kDepthFormat16 : kDepthFormat24Stencil8;
}

void SetScreenViewportProvider(ScreenViewportProvider provider)
{
    g_ScreenViewport = provider;
}

// Overrides form a stack through m_Previous: the constructor puts this one on top and the
// destructor restores the one before. They must therefore be destroyed in reverse order of
// construction, as nested local objects are.
ScreenViewportOverride::ScreenViewportOverride(int x, int y, int width, int height)
    : m_Previous(g_ScreenViewportOverride), m_Viewport{x, y, width, height}
{
    g_ScreenViewportOverride = this;
}

ScreenViewportOverride::~ScreenViewportOverride()
{
    g_ScreenViewportOverride = m_Previous;
}

const ScreenViewportOverride* ScreenViewportOverride::GetCurrent()
{
    return g_ScreenViewportOverride;
}

namespace
{
// An override's viewport, else the provider's.
void SetScreenViewport(RenderSurfaceDevice& device)
{
    // When there is no override and the provider is absent or returns false, the device keeps the
    // viewport it has.
    int viewport[4];
    if (g_ScreenViewportOverride != nullptr)
        std::copy_n(g_ScreenViewportOverride->GetViewport(), 4, viewport);
    else if (g_ScreenViewport == nullptr || !g_ScreenViewport(viewport))
        return;
    device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
} // namespace

// The second texture ID is reserved up front; Create uses it when the depth surface becomes a
// texture of its own beside the colour one.
RenderTexture::RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode), m_SecondaryTexID(GetTextureDevice().CreateTextureID())
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    // The loading thread leaves the list alone; the after-load step links it.
    if (mode != kCreateObjectFromLoadingThread)
        RenderTextures().PushBack(m_ListNode);
}

RenderTexture::~RenderTexture()
{
    // Release also clears s_Active if it points here, and unlinking keeps ReleaseAll from reaching
    // a destroyed object.
    Release();
    m_ListNode.Unlink();
}

bool RenderTexture::IsRenderTextureSupported()
{
    return s_Enabled && GetRenderSurfaceDevice().GetCaps().renderTextures;
}

int RenderTexture::GetRenderTextureCount()
{
    return RenderTextures().Count();
}

void RenderTexture::DestroySurfaces()
{
    DestroyCountedSurface(m_ColorSurface, m_ColorSurfaceMemory);
    DestroyCountedSurface(m_DepthSurface, m_DepthSurfaceMemory);
}

void RenderTexture::ResetUVScaleAndTexelSize()
{
    SetUVScale(Vector2f(1.0f, 1.0f));
    NotifyUVScaleChanged();
    // A side of 0 would divide by zero, so the former texel size is kept. A 256 x 128 texture gets
    // 1/256 and 1/128.
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(Vector2f(1.0f / m_Width, 1.0f / m_Height));
}

bool RenderTexture::Create()
{
    if (!IsRenderTextureSupported())
        return false;
    // The old surfaces go before the checks, so a failure from here on does not leave the texture
    // with surfaces of an earlier description.
    DestroySurfaces();
    if (m_IsPowerOfTwo && (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height)))
    {
        Report("RenderTexture.Create failed: width or height is not a power of two", 159);
        return false;
    }
    if (m_Width < 1 || m_Height < 1)
    {
        Report("RenderTexture.Create failed: width & height must be larger than 0", 165);
        return false;
    }
    if (m_IsCubemap && !(m_IsPowerOfTwo && m_Width == m_Height))
    {
        Report("RenderTexture.Create failed: cube maps must be power of two and width must match height",
               171);
        return false;
    }

    RenderSurfaceDevice& device = GetRenderSurfaceDevice();
    const RenderSurfaceCaps& caps = device.GetCaps();
    const int maxSize = caps.maxRenderTextureSize;
    if (m_IsPowerOfTwo)
    {
        // The halving below stops at 4 for each side, so with a limit under 4 the loop would not
        // end.
        if (maxSize <= 3)
        {
            Report("RenderTexture.Create failed: maxRenderTextureSize is too small", 179);
            return false;
        }
        // Both sides are halved together, which keeps the proportions until one reaches 4: 4096 x
        // 1024 under a limit of 2048 becomes 2048 x 512. The reduced size replaces the requested
        // one in the members.
        while (m_Width > maxSize || m_Height > maxSize)
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    else if (m_Width > maxSize || m_Height > maxSize)
    {
        Report("RenderTexture.Create failed: width and height must be smaller than max Render Texture Size",
               193);
        return false;
    }

    // The main texture ID normally belongs to the colour surface. For a depth or shadow map format
    // that the device supports it goes to the depth surface instead, and colour gets 0.
    int colorID = GetTextureID();
    int depthID = 0;
    m_DepthIsTexture = false;
    if ((m_ColorFormat == kRTFormatDepth && caps.depthRenderTextures) ||
        (m_ColorFormat == kRTFormatShadowMap && caps.shadowMapRenderTextures))
    {
        colorID = 0;
        depthID = GetTextureID();
    }
    else if (!m_IsCubemap && m_DepthFormat != kDepthFormatNone && caps.attachableDepthTextures &&
             !caps.buggyPackedDepthStencil)
    {
        // An ordinary colour texture gets its depth as a second texture here; m_DepthIsTexture
        // tells ApplySettings to cover that ID too.
        depthID = m_SecondaryTexID;
        m_DepthIsTexture = true;
    }
    m_ColorSurface = device.CreateColorSurface(colorID, m_Width, m_Height, m_ColorFormat, m_IsPowerOfTwo,
                                               m_IsCubemap, m_MipMap, m_ColorSurfaceMemory);
    m_DepthSurface = device.CreateDepthSurface(depthID, m_Width, m_Height, m_DepthFormat, m_IsPowerOfTwo,
                                               m_ColorFormat == kRTFormatShadowMap, m_DepthSurfaceMemory);
    if (IsCreated())
    {
        ApplySettings();
        // The loop above may have reduced the size, so the texel size is worked out again from the
        // final width and height.
        ResetUVScaleAndTexelSize();
        return true;
    }
    Report("RenderTexture.Create failed", 233);
    return false;
}

void RenderTexture::Release()
{
    // Clearing s_Active keeps it from pointing at a texture without surfaces or, when the
    // destructor calls this, at a destroyed object.
    if (s_Active == this)
    {
        Report("Releasing render texture that is set to be RenderTexture.active!", 273);
        s_Active = nullptr;
    }
    if (IsCreated())
        DestroySurfaces();
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    if (m_ColorSurface == nullptr)
        return;
    CutNegativeOrigin(x, y, width, height);
    // The size is capped at the texture's own: grabbing 800 x 600 into a 512 x 512 texture asks
    // for 512 x 512.
    GetRenderSurfaceDevice().GrabIntoRenderTexture(m_ColorSurface, x, y, std::min(width, m_Width),
                                                   std::min(height, m_Height));
}

// Guards the setters: the surfaces were made from the description, so changing a field under them
// would make the two disagree. On false the caller leaves its field alone.
bool RenderTexture::CheckNotCreated(const char* message, int line) const
{
    if (!IsCreated())
        return true;
    Report(message, line);
    return false;
}

// The side is a reference to m_Width or m_Height, so both setters share the check, the texel size
// update and the dirty mark.
void RenderTexture::Resize(int& side, int value, int line)
{
    if (!CheckNotCreated("Resizing of render texture that is loaded not supported!", line))
        return;
    side = value;
    ResetUVScaleAndTexelSize();
    SetDirty();
}

void RenderTexture::SetWidth(int width)
{
    Resize(m_Width, width, 419);
}

void RenderTexture::SetHeight(int height)
{
    Resize(m_Height, height, 429);
}

void RenderTexture::SetColorFormat(int format)
{
    if (!CheckNotCreated("Changing format of render texture that is loaded not supported!", 447))
        return;
    m_ColorFormat = format;
    if (IsDepthRenderTextureFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (CheckNotCreated("Setting depth of render texture that is loaded not supported!", 437))
        m_DepthFormat = format;
}

void RenderTexture::SetCubemap(bool cubemap)
{
    if (CheckNotCreated("Setting cubemap mode of render texture that is loaded not supported!", 358))
        m_IsCubemap = cubemap;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    // The request is first cut down to what the device can do, so asking for mip maps where there
    // are none counts as false, and returns without a report if they are already off.
    mipMap = mipMap && GetRenderSurfaceDevice().GetCaps().mipMappedRenderTextures;
    if (mipMap == m_MipMap)
        return;
    if (CheckNotCreated("Setting mipmap mode of render texture that is loaded not supported!", 371))
        m_MipMap = mipMap;
}

void RenderTexture::SetIsPowerOfTwo(bool powerOfTwo)
{
    if (powerOfTwo == m_IsPowerOfTwo)
        return;
    m_IsPowerOfTwo = powerOfTwo;
    SetDirty();
    // Unlike the other setters, this one accepts a texture with surfaces and rebuilds them.
    // Release still reports the texture if it is the active one.
    if (IsCreated())
    {
        Release();
        Create();
    }
}

void RenderTexture::ApplySettings()
{
    // Repeats what SetColorFormat does, because a format read by Transfer does not pass through
    // that setter, and adds the case of depth in a second texture.
    if (IsDepthRenderTextureFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap());
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_SecondaryTexID, GetDimension(), HasMipMap());
    NotifyMipBiasChanged();
}

void RenderTexture::OnAfterLoad(int mode)
{
    // The order matters: sides are raised to at least 1, then rounded, and a cube map's height
    // then copies the rounded width. A power-of-two cube map loaded as 100 x 300 ends as 128 x
    // 128.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    if (m_IsPowerOfTwo)
    {
        m_Width = RoundToPowerOfTwo(m_Width);
        m_Height = RoundToPowerOfTwo(m_Height);
    }
    const bool depth = IsDepthRenderTextureFormat(m_ColorFormat);
    if (depth)
        m_MipMap = false;
    if (m_IsCubemap)
        m_Height = m_Width;
    // Depth formats are clamped whatever mode was set; a texture not bound to powers of two gives
    // up only repeat and keeps other modes.
    if (depth || (!m_IsPowerOfTwo && m_TextureSettings.m_WrapMode == kTexWrapRepeat))
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    // Makes up for the link that the constructor leaves out on the loading thread.
    if ((mode & 2) != 0)
        RenderTextures().PushBack(m_ListNode);
    ResetUVScaleAndTexelSize();
}

// If render textures are unsupported or Create fails, the screen becomes the target instead of the
// previous one staying active.
bool RenderTexture::SetActive(RenderTexture* texture, int cubeFace, int flags)
{
    if (!IsRenderTextureSupported())
        texture = nullptr;
    else if (texture != nullptr && !texture->IsCreated() && !texture->Create())
        texture = nullptr;
    if (texture == nullptr)
        return ActivateSurfaces(nullptr, nullptr, nullptr, 0, 0, cubeFace, flags);
    return ActivateSurfaces(texture->m_ColorSurface, texture->m_DepthSurface, texture, texture->m_Width,
                            texture->m_Height, cubeFace, flags);
}

bool RenderTexture::ActivateSurfaces(RenderSurface* color, RenderSurface* depth, RenderTexture* texture,
                                     int width, int height, int cubeFace, int flags)
{
    if (!IsRenderTextureSupported())
        color = depth = nullptr;
    RenderSurfaceDevice& device = GetRenderSurfaceDevice();
    // The previous pair must be read before SetRenderTargets replaces it, since the comparison
    // below decides whether anything changed.
    RenderSurface* previousColor = device.GetActiveColorSurface();
    RenderSurface* previousDepth = device.GetActiveDepthSurface();
    device.SetRenderTargets(color, depth, cubeFace);
    // The device has been called even for an unchanged pair, as the cube face may differ, but
    // s_Active, viewport and projection stay as they are and the result is false.
    if (color == previousColor && depth == previousDepth)
        return false;
    // A pair the device refused (it reports why) leaves the target as it was.
    if (device.GetActiveColorSurface() != color || device.GetActiveDepthSurface() != depth)
        return false;
    s_Active = texture;
    // The flag spares only the viewport; the projection flip is set in either case, because it
    // depends on the kind of target.
    const bool keepViewport = (flags & kKeepViewport) != 0;
    if (color != nullptr || depth != nullptr)
    {
        if (!keepViewport)
            device.SetViewport(0, 0, width, height);
        device.SetInvertProjectionMatrix(!device.GetCaps().renderTargetsShareScreenOrientation);
    }
    else
    {
        if (!keepViewport)
            SetScreenViewport(device);
        device.SetInvertProjectionMatrix(false);
    }
    return true;
}

void RenderTexture::ReleaseAll()
{
    // Switching to the screen first clears s_Active, so that Release does not report the active
    // texture.
    SetActive(nullptr, -1, 0);
    // Release frees surfaces but does not unlink the node, so the list stays intact during the
    // walk. The textures live on, and SetActive can create their surfaces again.
    for (IntrusiveListNode& node : RenderTextures())
        static_cast<ListNode<RenderTexture>&>(node).GetData()->Release();
}

void RenderTexture::SetEnabled(bool enabled)
{
    if (!enabled)
    {
        SetActive(nullptr, -1, 0);
        ReleaseAll();
    }
    // While this is false, Create fails and SetActive falls back to the screen. Enabling rebuilds
    // nothing by itself; surfaces come back when a texture is next created or activated.
    s_Enabled = enabled;
}

template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    // Names and order make up the serialized layout, so changing either affects data already
    // written. Surfaces and their byte counts are left out, because Create makes them from these
    // fields.
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Width, "m_Width", "int");
    transfer.TransferWithTypeString(m_Height, "m_Height", "int");
    transfer.TransferWithTypeString(m_DepthFormat, "m_DepthFormat", "int");
    transfer.TransferWithTypeString(m_ColorFormat, "m_ColorFormat", "int");
    transfer.Transfer(m_IsPowerOfTwo, "m_IsPowerOfTwo", kPowerOfTwoMetaFlag);
    transfer.Transfer(m_IsCubemap, "m_IsCubemap");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

MIVRA_IMPLEMENT_SERIALIZE(RenderTexture)
