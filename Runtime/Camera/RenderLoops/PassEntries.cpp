#include "Runtime/Camera/RenderLoops/PassEntries.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "Runtime/Camera/GrowableBuffer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderStateHelpers.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>

namespace
{
int (*s_PixelLightCount)() = nullptr;

// Negative while a is first, positive while b is, 0 on a tie.
template <class T> int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareFromFirstPass(const PassEntry& a, const PassEntry& b, const RenderObject& oa,
                         const RenderObject& ob, std::uint32_t firstPassBit)
{
    if (int c = Compare(b.word & firstPassBit, a.word & firstPassBit))
        return c;
    if (int c = Compare(oa.staticBatchIndex, ob.staticBatchIndex))
        return c;
    if (oa.staticBatchIndex == 0 && ob.staticBatchIndex == 0)
        if (int c = Compare(oa.materialIndex, ob.materialIndex))
            return c;
    if (int c = Compare(oa.material->GetInstanceID(), ob.material->GetInstanceID()))
        return c;
    if (int c = Compare(a.GetPassIndex(), b.GetPassIndex()))
        return c;
    return Compare(a.objectIndex, b.objectIndex);
}
} // namespace

void SortPassEntries(std::vector<PassEntry>& entries, const RenderObjects& objects, bool opaque,
                     std::uint32_t firstPassBit)
{
    std::sort(entries.begin(), entries.end(),
              [&](const PassEntry& a, const PassEntry& b)
              {
                  const RenderObject& oa = objects[a.objectIndex];
                  const RenderObject& ob = objects[b.objectIndex];
                  if (int c = Compare(oa.queue, ob.queue))
                      return c < 0;
                  if (!opaque)
                      if (int c = Compare(oa.sortDistance, ob.sortDistance))
                          return c < 0;
                  return CompareFromFirstPass(a, b, oa, ob, firstPassBit) < 0;
              });
}

ShaderLang::SubShader* GetSubShader(const Shader& shader, int subShaderIndex)
{
    ShaderLang::IntShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || subShaderIndex < 0 ||
        static_cast<std::size_t>(subShaderIndex) >= runtime->GetSubShaders().size())
        return nullptr;
    return runtime->GetSubShaders()[subShaderIndex].get();
}

int GetPathSubShader(const Shader& shader, int renderPath)
{
    const int index =
        shader.GetRuntimeShader() != nullptr ? shader.GetRuntimeShader()->GetActiveSubShader(renderPath) : -1;
    return GetSubShader(shader, index) != nullptr ? index : -1;
}

void SetPixelLightCountFunction(int (*function)())
{
    s_PixelLightCount = function;
}

int GetPixelLightCount()
{
    return s_PixelLightCount != nullptr ? s_PixelLightCount() : 0;
}

std::uint32_t GetEnabledPassOptions()
{
    return IsSoftVegetationEnabled() ? ShaderLang::kPassOptionSoftVegetation : 0;
}

bool UsesRGBMLightmaps()
{
    return gGraphicsCaps.maxTexUnits > 2 && gGraphicsCaps.useRGBMDecodingWhileDrawing;
}

int GetUsablePassLightMode(const ShaderLang::SubShader& subShader, int passIndex,
                           std::uint32_t enabledOptions)
{
    const std::uint32_t word = subShader.GetPasses()[passIndex]->GetLightModeAndOptions();
    const std::uint32_t required = word & 0xFFFF;
    return (required & ~enabledOptions) == 0 ? static_cast<int>((word >> 16) & 0xFF) : -1;
}

bool IsVertexLitModeUsable(int lightMode, bool lightmapped, bool rgbm)
{
    switch (lightMode)
    {
    case ShaderLang::kLightModeAlways:
        return true;
    case ShaderLang::kLightModeVertex:
        return !lightmapped;
    case ShaderLang::kLightModeVertexLM:
        return lightmapped && !rgbm;
    case ShaderLang::kLightModeVertexLMRGBM:
        return lightmapped && rgbm;
    default:
        return false;
    }
}

void SetObjectDrawState(float invScale)
{
    GfxDevice& device = GetGfxDevice();
    if (const RenderSettings* settings = GetRenderSettings())
        device.SetAmbient(settings->GetDeviceAmbient());
    float(&scale)[4] = device.GetBuiltinVectors()[kBuiltinVectorObjectScale];
    scale[0] = scale[1] = scale[2] = 0.0f;
    scale[3] = invScale;
}

void ReserveLightBuffers(GrowableBuffer& data, GrowableBuffer& scratch)
{
    constexpr std::size_t kBytes = 8192;
    for (GrowableBuffer* buffer : {&data, &scratch})
    {
        buffer->Append(kBytes);
        buffer->ShrinkTo(0);
    }
}

const ChannelAssigns* ApplyRenderLoopPass(Material& material, Shader& shader, int subShaderIndex,
                                          int passIndex)
{
    const ChannelAssigns* channels = material.SetPassWithShader(passIndex, shader, subShaderIndex);
    if (RenderLoopRecorder* recorder = GetRenderLoopRecorder())
        recorder->PassApplied(material, subShaderIndex, passIndex);
    return channels;
}

LightManager& GetRenderLoopLightManager()
{
    static LightManager none;
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetLightManager() : none;
}
