#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"

#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderStateHelpers.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <cmath>
#include <cstring>

namespace
{
struct VertexLitDrawState
{
    Material* material = nullptr;
    Shader* shader = nullptr;
    int subShader = -1;
    int passIndex = -1;
    const VertexLightsBlock* lights = nullptr;
    int transformType = 0;
    float invScale = 1.0f;
    int lightmapIndex = -1;
    Vector4f tiling;
};

bool ContinuesBatch(const VertexLitDrawState& previous, const VertexLitDrawState& current)
{
    return previous.lights != nullptr && current.lights != nullptr &&
           previous.lights->lightCount == current.lights->lightCount &&
           std::memcmp(previous.lights->GetLights(), current.lights->GetLights(),
                       sizeof(Light*) * current.lights->lightCount) == 0 &&
           current.transformType == previous.transformType && current.material == previous.material &&
           current.shader == previous.shader && current.subShader == previous.subShader &&
           current.passIndex == previous.passIndex && current.lightmapIndex == previous.lightmapIndex &&
           current.tiling.x == previous.tiling.x && current.tiling.y == previous.tiling.y &&
           current.tiling.z == previous.tiling.z && current.tiling.w == previous.tiling.w &&
           std::fabs(current.invScale - previous.invScale) < 1e-6f;
}
} // namespace

VertexLitRenderLoop::VertexLitRenderLoop()
{
    infos.reserve(256);
    ReserveLightBuffers(lightData, lightScratch);
}

bool HasUsableLightmap(const LightmapSettings* settings, int lightmapIndex)
{
    if (settings == nullptr || lightmapIndex < 0)
        return false;
    const std::vector<LightmapData>& lightmaps = settings->GetLightmaps();
    return static_cast<std::size_t>(lightmapIndex) < lightmaps.size() &&
           lightmaps[lightmapIndex].m_Lightmap.GetInstanceID() != 0;
}

VertexLitRenderLoop* CreateVertexLitRenderLoop()
{
    return new VertexLitRenderLoop();
}

void DeleteVertexLitRenderLoop(VertexLitRenderLoop* context)
{
    delete context;
}

void DoVertexLitRenderLoop(VertexLitRenderLoop& context, RenderLoopContext& loop, RenderObjects& objects,
                           bool opaque)
{
    context.loop = &loop;
    context.objects = &objects;
    context.infos.clear();
    context.entries.clear();
    context.lightData.ShrinkTo(0);
    context.lightScratch.ShrinkTo(0);
    const std::uint32_t enabledOptions = GetEnabledPassOptions();
    LightManager& lights = GetRenderLoopLightManager();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const bool rgbm = UsesRGBMLightmaps();

    for (std::size_t n = 0; n < objects.size(); ++n)
    {
        const RenderObject& object = objects[n];
        const BaseRenderer& renderer = *object.node->sceneNode->renderer;
        ForwardObjectInfo& info =
            context.infos.emplace_back(ForwardObjectInfo{object.node->invScale, -1, -1});
        const bool lightmapped = HasUsableLightmap(lightmaps, renderer.GetLightmapIndex());
        const int subShaderIndex =
            GetPathSubShader(*object.shader, lightmapped ? ShaderLang::kRenderPathVertexLightmaps
                                                         : ShaderLang::kRenderPathVertex);
        if (subShaderIndex < 0)
            continue;
        info.subShaderIndex = subShaderIndex;
        info.lightBlockOffset = static_cast<std::int32_t>(context.lightData.GetSize());
        lights.FindVertexLightsForObject(*object.node->sceneNode, lightmapped, context.lightData,
                                         context.lightScratch);

        const ShaderLang::SubShader& subShader = *GetSubShader(*object.shader, subShaderIndex);
        const std::size_t firstEntry = context.entries.size();
        for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
            if (IsVertexLitModeUsable(GetUsablePassLightMode(subShader, pass, enabledOptions), lightmapped,
                                      rgbm))
                context.entries.push_back(
                    PassEntry{static_cast<std::int32_t>(n), static_cast<std::uint32_t>(pass)});
        if (context.entries.size() == firstEntry)
            continue;
        context.entries[firstEntry].word |= VertexLitRenderLoop::kFirstPassBit;
        if (context.entries.size() - firstEntry >= 2)
            for (std::size_t e = firstEntry; e < context.entries.size(); ++e)
                context.entries[e].word |= VertexLitRenderLoop::kMultiPassBit;
    }
    SortPassEntries(context.entries, objects, opaque, VertexLitRenderLoop::kFirstPassBit);
    RenderVertexLitObjects(context);
}

void RenderVertexLitObjects(VertexLitRenderLoop& context)
{
    RenderLoopContext& loop = *context.loop;
    RenderableWalk walk(loop);
    GfxDevice& device = GetGfxDevice();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    device.SetViewMatrix(loop.worldToCamera);
    int currentQueue = loop.queueStart;
    VertexLitDrawState previous;
    const ChannelAssigns* channels = nullptr;
    int continuing = 0;

    for (const PassEntry& entry : context.entries)
    {
        const RenderObject& object = (*context.objects)[entry.objectIndex];
        const ForwardObjectInfo& info = context.infos[entry.objectIndex];
        if (object.queue > currentQueue)
        {
            context.batch.Flush();
            walk.InvokeUpTo(object.queue);
            currentQueue = object.queue;
        }
        BaseRenderer& renderer = *object.node->sceneNode->renderer;
        VertexLitDrawState state;
        state.material = object.material;
        state.shader = object.shader;
        state.subShader = info.subShaderIndex;
        state.passIndex = entry.GetPassIndex();
        state.lights = context.lightData.At<VertexLightsBlock>(info.lightBlockOffset);
        state.transformType = object.node->transformType;
        state.invScale = info.invScale;
        state.lightmapIndex = renderer.GetLightmapIndex();
        state.tiling = object.staticBatchIndex != 0 ? Vector4f(1, 1, 0, 0) : renderer.m_LightmapTilingOffset;

        const bool single =
            object.staticBatchIndex != 0 || (entry.word & VertexLitRenderLoop::kMultiPassBit) == 0;
        if (single && ContinuesBatch(previous, state))
            ++continuing;
        else
        {
            context.batch.Flush();
            previous = state;
            continuing = 0;
        }

        device.SetWorldMatrix(Matrix4x4f::identity);
        SetObjectDrawState(info.invScale);
        if (renderer.ApplyCustomProperties(object.materialIndex))
        {
            context.batch.Flush();
            previous.material = nullptr;
            continuing = 0;
        }
        if (continuing == 0)
        {
            SetupRendererLightmap(lightmaps, state.lightmapIndex, state.tiling, true);
            SetupVertexLights(state.lights->lightCount, state.lights->GetLights());
            channels = ApplyRenderLoopPass(*state.material, *state.shader, state.subShader, state.passIndex);
        }
        if (channels != nullptr)
            context.batch.Add(renderer, object.subsetIndex, channels, *object.node, state.transformType);
    }
    context.batch.Flush();
    device.SetViewMatrix(loop.worldToCamera);
    walk.Finish();
}
