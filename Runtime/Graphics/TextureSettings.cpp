/*
 * Resets, clamps and applies a texture's sampling settings. The stored anisotropy stays as
 * requested; the two global limits enter only in GetEffectiveAniso, so new limits reach a device
 * texture at its next Apply.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

int gUserMinAniso = 1;
int gUserMaxAniso = 16;

void TextureSettings::Reset()
{
    m_FilterMode = 1;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = 0;
}

void TextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int TextureSettings::GetEffectiveAniso() const
{
    // Zero or point filtering switches anisotropy off before the limits can raise it. With limits
    // 4 and 8, a request of 2 gives 4 and 16 gives 8.
    if (m_Aniso == 0 || m_FilterMode == 0)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    if (m_Aniso > gUserMaxAniso)
        return gUserMaxAniso;
    return m_Aniso;
}

void TextureSettings::Apply(int textureID, int dimension, bool hasMipMaps) const
{
    TextureDevice& device = GetTextureDevice();
    if (!device.TextureExists(textureID))
        return;
    device.SetTextureParams(textureID, dimension, m_FilterMode, m_WrapMode, GetEffectiveAniso(), hasMipMaps);
}

void TextureSettings::SetAnisoLimits(int minAniso, int maxAniso)
{
    gUserMinAniso = minAniso;
    gUserMaxAniso = maxAniso;
    if (minAniso < 1)
        ErrorString("gUserMinAniso < 1");
    if (maxAniso > 16)
        ErrorString("gUserMaxAniso > 16");
}
