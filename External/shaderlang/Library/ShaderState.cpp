#include "External/shaderlang/Library/ShaderState.h"

#include "External/shaderlang/Library/PassDevice.h"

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

void ShaderState::Apply(const PropertySheet& sheet, PassDevice& device, SubProgram* vertex,
                        SubProgram* fragment)
{
    const int mode = fogMode != -1 ? fogMode : g_GlobalFogMode;
    if (mode == 0)
        device.DisableFog();
    else
        device.EnableFog(
            {mode, fogColor.GetColor(sheet), fogStart.Get(sheet), fogEnd.Get(sheet), fogDensity.Get(sheet)});
    device.SetShaders(vertex, fragment, sheet);
    device.SetFFLighting(lighting, separateSpecular, colorMaterial);
    if (lighting || vertex != nullptr)
    {
        device.SetMaterial({materialAmbient.GetColor(sheet), materialDiffuse.GetColor(sheet),
                            materialSpecular.GetColor(sheet), materialEmission.GetColor(sheet),
                            shininess.Get(sheet)});
    }
    device.SetColor(color.GetColor(sheet));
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
