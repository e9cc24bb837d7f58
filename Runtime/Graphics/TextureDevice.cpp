/*
 * Holds two process-wide hooks of texturing: the installed device and the provider of default
 * textures. GetTextureDevice falls back to an inert device while none is set, so callers need no
 * null check. Both hooks are plain pointers without locking, so they have to be set while no other
 * thread is reading them.
 */
#include "Runtime/Graphics/TextureDevice.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>

namespace
{
class InertTextureDevice final : public TextureDevice
{
public:
    // Names start at 1, leaving 0 for GetBuiltinDefaultTextureID to mean none. Relaxed order is
    // enough, since threads need distinct numbers and nothing else is published with them.
    int CreateTextureID() override { return m_NextID.fetch_add(1, std::memory_order_relaxed); }
    bool TextureExists(int) override { return false; }
    void UploadTexture2D(int, int, const std::uint8_t*, int, int, int, int, bool, int, int) override {}
    void UploadTextureCube(int, const std::uint8_t*, int, int, int, int) override {}
    void UploadTexture3D(int, const std::uint8_t*, int, int, int, int, int) override {}
    void UploadTextureSubData2D(int, int, int, int, int, int, const std::uint8_t*, int) override {}
    void DeleteTexture(int) override {}
    TextureCaps GetTextureCaps() override { return {}; }
    void ReadbackImage(ImageReference&, int, int, int, int, int, int) override {}
    void SetTextureParams(int, int, int, int, int, bool) override {}
    void SetTexture(int, int, int) override {}
    void ActivateTextureUnit(int) override {}
    void SetTextureTransform(int, int, int, bool, const Matrix4x4f&) override {}
    void SetTextureBias(int, float) override {}
    // Stamps are really kept, so a recorded stamp is found again. The unit indexes the array
    // unchecked and must lie in 0 to kMaxTextureUnits - 1.
    bool HasTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override
    {
        return m_Stamps[unit] == stamp;
    }
    void SetTextureOwnerStamp(int unit, const TextureUnitStamp& stamp) override { m_Stamps[unit] = stamp; }
    void SetTextureScaleOffset(int, const Vector4f&) override {}

private:
    std::atomic<int> m_NextID{1};
    TextureUnitStamp m_Stamps[kMaxTextureUnits];
};

// Built on first use, so it works even during the static initialisation of other files.
InertTextureDevice& Inert()
{
    static InertTextureDevice device;
    return device;
}

TextureDevice* g_Device = nullptr;
BuiltinDefaultTextureProvider g_DefaultTextures = nullptr;
} // namespace

TextureDevice& GetTextureDevice()
{
    return g_Device != nullptr ? *g_Device : Inert();
}

void SetTextureDevice(TextureDevice* device)
{
    g_Device = device;
}

void SetBuiltinDefaultTextureProvider(BuiltinDefaultTextureProvider provider)
{
    g_DefaultTextures = provider;
}

int GetBuiltinDefaultTextureID(int dimension)
{
    return g_DefaultTextures != nullptr ? g_DefaultTextures(dimension) : 0;
}

// With a limit of 4096, 4096 x 4096 passes and 5000 x 10 is refused.
bool FitsLargestTexture(std::int64_t width, std::int64_t height, const char* what)
{
    // A device that has not said its limit refuses nothing.
    const std::int64_t largest = GetTextureDevice().GetTextureCaps().maxTextureSize;
    if (largest <= 0 || (width <= largest && height <= largest))
        return true;
    ErrorString(FormatString("%s of %lld x %lld is larger than the largest texture (%lld)", what,
                             static_cast<long long>(width), static_cast<long long>(height),
                             static_cast<long long>(largest)));
    return false;
}
