/*
 * Passes per-object state to the device and to the global shader properties. Matrices go straight
 * to the device, while lightmap values go into the global property sheet and a pair of bits in
 * gShaderKeywords. Both outlast the call, so each object has to set its own before it draws. The
 * pass check sets nothing and only answers whether a pass may be drawn.
 */
#include "Runtime/Filters/RenderStateHelpers.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"

namespace
{
struct RenderStateNames
{
    RenderStateNames()
    {
        color.Init("_Color");
        lightmap.Init("mivra_Lightmap");
        lightmapInd.Init("mivra_LightmapInd");
        lightmapST.Init("mivra_LightmapST");
        lightmapMatrix.Init("mivra_LightmapMatrix");
        // Keywords are kept as one-bit masks, so an index of 3 becomes 8; the index must be below
        // 32 to fit.
        lightmapOff = 1u << GetShaderKeywordIndex("LIGHTMAP_OFF");
        lightmapOn = 1u << GetShaderKeywordIndex("LIGHTMAP_ON");
    }
    FastPropertyName color, lightmap, lightmapInd, lightmapST, lightmapMatrix;
    std::uint32_t lightmapOff, lightmapOn;
};
const RenderStateNames gNames;

bool (*gSoftVegetation)() = nullptr;

// Device normal modes: 0 none, 1 normalise, 2 rescale.
int NormalModeOf(int transformType)
{
    // Other bits, such as the mirroring one, are masked out first. If both scale bits are set the
    // result is 1, as for a non-uniform scale alone.
    const int mode = transformType & (kUniformScale | kNonUniformScale);
    return mode == 0 ? 0 : (mode == kUniformScale ? 2 : 1);
}

void SetTextureByID(ShaderLang::PropertySheet& sheet, FastPropertyName name, int textureID)
{
    sheet.SetTextureWithTexelSize(name, textureID, 1, 1, 1.0f, 1.0f, 1.0f, 1.0f);
}
} // namespace

void SetObjectMatrixOnDevice(const Matrix4x4f& matrix, int transformType)
{
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(matrix);
    device.SetNormalizationBackface(NormalModeOf(transformType), (transformType & kOddNegativeScale) != 0);
}

void SetObjectMatrixFromTransform(const Transform& transform)
{
    Matrix4x4f matrix;
    float scale;
    // The scale is a required output that is not used here.
    const int type = transform.CalculateLocalToWorldAndScale(matrix, scale);
    SetObjectMatrixOnDevice(matrix, type);
}

bool SetupRendererLightmap(const LightmapSettings* settings, int lightmapIndex, const Vector4f& tilingOffset,
                           bool setMatrix)
{
    ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties();
    if (settings != nullptr && sheet != nullptr && lightmapIndex >= 0)
    {
        const auto& ids = settings->GetLightmapTextureIDs();
        // The sign was tested above, so the cast cannot turn a negative index into a huge one. A
        // texture ID of 0 counts as no lightmap.
        if (static_cast<std::size_t>(lightmapIndex) < ids.size() && ids[lightmapIndex].lightmap != 0)
        {
            // Sets one bit of the pair and clears the other, leaving the remaining keywords alone.
            gShaderKeywords = (gShaderKeywords | gNames.lightmapOn) & ~gNames.lightmapOff;
            const LightmapSettings::TextureIDs& entry = ids[lightmapIndex];
            SetTextureByID(*sheet, gNames.lightmap, entry.lightmap);
            // Without an indirect texture, black is bound so that a previous object's texture does
            // not stay in the global sheet.
            SetTextureByID(*sheet, gNames.lightmapInd,
                           entry.indirect != 0 ? entry.indirect : GetBlackTextureID());
            sheet->SetVector(gNames.lightmapST, tilingOffset);
            if (setMatrix)
            {
                // The same tiling and offset as a matrix: with (0.5, 0.5, 0.25, 0) the coordinate
                // (1, 1) becomes (0.75, 0.5).
                Matrix4x4f matrix = Matrix4x4f::identity;
                matrix.Get(0, 0) = tilingOffset.x;
                matrix.Get(1, 1) = tilingOffset.y;
                matrix.Get(0, 3) = tilingOffset.z;
                matrix.Get(1, 3) = tilingOffset.w;
                sheet->SetMatrix(gNames.lightmapMatrix, matrix);
            }
            return true;
        }
    }
    // Only the keywords change here; earlier lightmap values stay in the sheet.
    gShaderKeywords = (gShaderKeywords | gNames.lightmapOff) & ~gNames.lightmapOn;
    return false;
}

bool ShaderPassOptionsSatisfied(int passIndex, const Material& material)
{
    const Shader* shader = material.GetShader();
    ShaderLang::IntShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // A shader that is not there, has no sub-shaders or lacks this pass holds nothing back: the
    // answer is true.
    if (runtime == nullptr || runtime->GetSubShaders().empty())
        return true;
    const auto& passes = runtime->GetSubShaders()[0]->GetPasses();
    if (passIndex < 0 || static_cast<std::size_t>(passIndex) >= passes.size())
        return true;
    const std::uint32_t required = passes[passIndex]->GetLightModeAndOptions() & 0xFFFF;
    const std::uint32_t soft = IsSoftVegetationEnabled() ? 1u : 0u;
    // Every required bit must be supplied, and only bit 0 ever is. A pass requiring 0 is always
    // allowed, one requiring 1 needs soft vegetation, and one requiring 2 is refused.
    return (soft & required) == required;
}

bool IsSoftVegetationEnabled()
{
    return gSoftVegetation != nullptr && gSoftVegetation();
}

void SetSoftVegetationFunction(bool (*function)())
{
    gSoftVegetation = function;
}
