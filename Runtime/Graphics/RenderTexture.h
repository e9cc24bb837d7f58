#pragma once
// A texture the device draws into: a colour and a depth surface made on
// first use and released on demand, as a plain 2D target, a cube map or a
// depth-only target. Its size and formats are fixed while surfaces exist.
// Also the active render target, the list of every render texture and the
// global on/off switch.

#include "Runtime/GfxDevice/RenderTextureFormat.h"
#include "Runtime/Graphics/RenderSurfaceDevice.h"
#include "Runtime/Graphics/Texture.h"

// 0 and below none, up to 16 16-bit, more 24-bit.
int DepthBitsToDepthFormat(int bits);

// The screen's viewport (x, y, width, height), already mirrored for the
// screen; false leaves the viewport alone. Set by the player.
using ScreenViewportProvider = bool (*)(int viewport[4]);
void SetScreenViewportProvider(ScreenViewportProvider provider);

// While one lives, making the screen active sets its viewport in place of
// the provider's, so that a camera's last image filter writes only the
// camera's rectangle of the screen. They nest.
class ScreenViewportOverride
{
public:
    ScreenViewportOverride(int x, int y, int width, int height);
    ~ScreenViewportOverride();
    ScreenViewportOverride(const ScreenViewportOverride&) = delete;
    ScreenViewportOverride& operator=(const ScreenViewportOverride&) = delete;

    static const ScreenViewportOverride* GetCurrent();
    const int* GetViewport() const { return m_Viewport; }

private:
    const ScreenViewportOverride* m_Previous;
    int m_Viewport[4];
};

class RenderTexture : public Texture
{
    MIVRA_DECLARE_OBJECT_CLASS(RenderTexture, Texture, 84)
    MIVRA_DECLARE_SERIALIZE()

    enum ActivateFlags
    {
        kKeepViewport = 1,
    };

    RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderTexture() override;

    void OnAfterLoad(int mode) override;

    int GetDimension() const override { return m_IsCubemap ? kTexDimCube : kTexDim2D; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    bool HasMipMap() const override { return m_MipMap; }
    void ReloadToGfxDevice() override {}

    bool Create();
    void Release();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    void GrabPixels(int x, int y, int width, int height);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool IsPowerOfTwo() const { return m_IsPowerOfTwo; }
    bool IsCubemap() const { return m_IsCubemap; }
    bool GetMipMap() const { return m_MipMap; }
    int GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool IsDepthATexture() const { return m_DepthIsTexture; }
    RenderSurface* GetColorSurface() const { return m_ColorSurface; }
    RenderSurface* GetDepthSurface() const { return m_DepthSurface; }
    int GetColorSurfaceMemory() const { return m_ColorSurfaceMemory; }
    int GetDepthSurfaceMemory() const { return m_DepthSurfaceMemory; }

    // Each refused (reported, nothing changed) while a surface exists.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetCubemap(bool cubemap);
    void SetMipMap(bool mipMap);
    // Allowed at any time; existing surfaces are made again.
    void SetIsPowerOfTwo(bool powerOfTwo);

    static RenderTexture* GetActive() { return s_Active; }
    // Null (or a texture that cannot be created) is the screen. Face -1 for
    // none; ActivateFlags.
    static bool SetActive(RenderTexture* texture, int cubeFace = -1, int flags = 0);
    static bool ActivateSurfaces(RenderSurface* color, RenderSurface* depth, RenderTexture* texture,
                                 int width, int height, int cubeFace, int flags);
    static void ReleaseAll();
    static bool IsEnabled() { return s_Enabled; }
    static void SetEnabled(bool enabled);
    static bool IsRenderTextureSupported();
    // Every render texture in existence, in the order they joined.
    static int GetRenderTextureCount();

private:
    // The shared part of the setters: false (with the report) while created.
    bool CheckNotCreated(const char* message, int line) const;
    void Resize(int& side, int value, int line);
    void ResetUVScaleAndTexelSize();
    void DestroySurfaces();

    int m_Width = 256;
    int m_Height = 256;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24Stencil8;
    bool m_IsPowerOfTwo = false;
    bool m_IsCubemap = false;
    bool m_MipMap = false;
    int m_SecondaryTexID;
    RenderSurface* m_ColorSurface = nullptr;
    RenderSurface* m_DepthSurface = nullptr;
    int m_ColorSurfaceMemory = 0;
    int m_DepthSurfaceMemory = 0;
    ListNode<RenderTexture> m_ListNode{this};
    bool m_DepthIsTexture = false;

    static RenderTexture* s_Active;
    static bool s_Enabled;
};
