#include "External/shaderlang/Library/ShaderState.h"

#include "External/shaderlang/Library/PassDevice.h"
#include "External/shaderlang/Library/PropertySheet.h"

namespace ShaderLang
{
namespace
{
int g_GlobalFogMode = 0;
} // namespace

void SetGlobalFogMode(int mode)
{
    g_GlobalFogMode = mode;
}

int GetGlobalFogMode()
{
    return g_GlobalFogMode;
}

float FloatVal::Get(const PropertySheet& sheet) const
{
    return m_Property != -1 ? sheet.GetFloatWithGlobalFallback(NameOf(m_Property)) : m_Constant;
}

Vector4f VectorVal::Get(const PropertySheet& sheet) const
{
    if (m_Property != -1)
        return sheet.GetVectorWithGlobalFallback(NameOf(m_Property));
    return Vector4f(m_Components[0].Get(sheet), m_Components[1].Get(sheet), m_Components[2].Get(sheet),
                    m_Components[3].Get(sheet));
}

void ShaderState::Apply(const PropertySheet& sheet, PassDevice& device, SubProgram* vertex,
                        SubProgram* fragment)
{
    const int mode = fogMode != -1 ? fogMode : g_GlobalFogMode;
    if (mode == 0)
        device.DisableFog();
    else
        device.EnableFog(
            {mode, fogColor.Get(sheet), fogStart.Get(sheet), fogEnd.Get(sheet), fogDensity.Get(sheet)});
    device.SetShaders(vertex, fragment, sheet);
    device.SetFFLighting(lighting, separateSpecular, colorMaterial);
    if (lighting || vertex != nullptr)
    {
        device.SetMaterial({materialAmbient.Get(sheet), materialDiffuse.Get(sheet),
                            materialSpecular.Get(sheet), materialEmission.Get(sheet), shininess.Get(sheet)});
    }
    device.SetColor(color.Get(sheet));
    if (m_BlendBlock == nullptr)
    {
        m_BlendBlock = device.CreateBlendState(blend);
        m_DepthBlock = device.CreateDepthState(depth);
        m_RasterBlock = device.CreateRasterState(raster);
    }
    device.SetBlendState(m_BlendBlock, alphaReference.Get(sheet));
    device.SetDepthState(m_DepthBlock);
    device.SetRasterState(m_RasterBlock);
}
} // namespace ShaderLang
