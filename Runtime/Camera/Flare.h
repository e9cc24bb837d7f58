#pragma once
// The look of one lens flare: a texture holding several images in a fixed
// layout, and the elements that each draw one image on the line from the
// flare through the centre of the view. Render turns a flare into one quad
// per element in camera space; the caller applies the material pass, binds
// the texture and sets the view matrix to the identity.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class ChannelAssigns;
class DynamicVBO;
class Texture;

struct FlareElement
{
    UInt32 m_ImageIndex = 0;
    // 0 at the flare, 1 at the view axis, 2 mirrored beyond it.
    float m_Position = 0.0f;
    // Half size of the quad in hundredths of the flare's view depth.
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Texture coordinates of one image: u across, v in image rows from the top.
struct FlareImageRect
{
    float uA, vA, uB, vB;
};

class Flare : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Flare, NamedObject, 121)
    MIVRA_DECLARE_SERIALIZE()

    Flare(BaseAllocator* allocator, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override {}
    void ResetToDefaults() override;

    // Inset by half a texel of the texture (as of the last draw).
    FlareImageRect GetImageRect(int imageIndex) const;
    // `position` in camera space, looking along -z.
    void Render(const Vector3f& position, float brightness, const ColorRGBAf& tint,
                const ChannelAssigns& channels, DynamicVBO& vbo);

    std::vector<FlareElement>& GetElements() { return m_Elements; }
    // Null when unset or not loadable.
    Texture* GetTexture() const;
    void SetTexture(Texture* texture) { m_FlareTexture = texture; }
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

private:
    void ComputeHalfTexel();

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    bool m_UseFog = true;
    float m_HalfTexelWidth = -1.0f;
    float m_HalfTexelHeight = -1.0f;
};
