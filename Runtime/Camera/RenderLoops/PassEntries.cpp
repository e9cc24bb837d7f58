#include "Runtime/Camera/RenderLoops/PassEntries.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderStateHelpers.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>
#include <cmath>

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

PassLoopContext::PassLoopContext()
{
    infos.reserve(256);
    // Both light buffers start with room for 8192 bytes.
    for (GrowableBuffer* buffer : {&lightData, &lightScratch})
    {
        buffer->Append(8192);
        buffer->ShrinkTo(0);
    }
}

void PassLoopContext::Begin(RenderLoopContext& context, RenderObjects& list)
{
    loop = &context;
    objects = &list;
    infos.clear();
    entries.clear();
    lightData.ShrinkTo(0);
    lightScratch.ShrinkTo(0);
}

void PassLoopContext::MarkObjectEntries(std::size_t firstEntry, std::uint32_t firstPassBit,
                                        std::uint32_t multiPassBit)
{
    if (entries.size() == firstEntry)
        return;
    entries[firstEntry].word |= firstPassBit;
    if (entries.size() - firstEntry >= 2)
        for (std::size_t e = firstEntry; e < entries.size(); ++e)
            entries[e].word |= multiPassBit;
}

PassDrawState GetPassDrawState(const PassLoopContext& context, const PassEntry& entry)
{
    const RenderObject& object = (*context.objects)[entry.objectIndex];
    const ForwardObjectInfo& info = context.infos[entry.objectIndex];
    const BaseRenderer& renderer = *object.node->sceneNode->renderer;
    PassDrawState state;
    state.material = object.material;
    state.shader = object.shader;
    state.subShader = info.subShaderIndex;
    state.passIndex = entry.GetPassIndex();
    state.transformType = object.node->transformType;
    state.invScale = info.invScale;
    state.lightmapIndex = renderer.GetLightmapIndex();
    state.tiling = object.staticBatchIndex != 0 ? Vector4f(1, 1, 0, 0) : renderer.m_LightmapTilingOffset;
    return state;
}

bool IsSamePassDrawState(const PassDrawState& a, const PassDrawState& b)
{
    return a.material == b.material && a.shader == b.shader && a.subShader == b.subShader &&
           a.passIndex == b.passIndex && a.transformType == b.transformType &&
           std::fabs(a.invScale - b.invScale) < 1e-6f && a.lightmapIndex == b.lightmapIndex &&
           a.tiling.x == b.tiling.x && a.tiling.y == b.tiling.y && a.tiling.z == b.tiling.z &&
           a.tiling.w == b.tiling.w;
}

bool MayJoinBatch(const RenderObject& object, const PassEntry& entry, std::uint32_t multiPassBit)
{
    return object.staticBatchIndex != 0 || (entry.word & multiPassBit) == 0;
}

PassQueueWalk::PassQueueWalk(const RenderLoopContext& loop, DrawBatchQueue& batch)
    : m_Walk(loop), m_Batch(batch), m_Queue(loop.queueStart)
{
}

void PassQueueWalk::Enter(int queue)
{
    if (queue <= m_Queue)
        return;
    m_Batch.Flush();
    m_Walk.InvokeUpTo(queue);
    m_Queue = queue;
}

const ChannelAssigns* ApplyRenderLoopPass(const PassDrawState& state)
{
    const ChannelAssigns* channels =
        state.material->SetPassWithShader(state.passIndex, *state.shader, state.subShader);
    if (RenderLoopRecorder* recorder = GetRenderLoopRecorder())
        recorder->PassApplied(*state.material, state.subShader, state.passIndex);
    return channels;
}

LightManager& GetRenderLoopLightManager()
{
    static LightManager none;
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetLightManager() : none;
}
