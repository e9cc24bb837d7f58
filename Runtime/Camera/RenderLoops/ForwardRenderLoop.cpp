#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightShaderParameters.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <cmath>
#include <cstring>

namespace
{
// What decides whether a draw may join the previous one's batch.
struct ForwardDrawState
{
    PassDrawState pass;
    int lightMode = -1;
    const ForwardLightsBlock* lights = nullptr;
    bool receiveShadows = false;
};

bool SameLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    return a->mainLight == b->mainLight && a->pixelLightCount == b->pixelLightCount &&
           a->vertexLightCount == b->vertexLightCount &&
           std::memcmp(a->GetLights(), b->GetLights(), sizeof(Light*) * a->GetLightCount()) == 0 &&
           std::memcmp(a->sh, b->sh, sizeof(a->sh)) == 0 &&
           std::fabs(a->pixelLightFade - b->pixelLightFade) < 1e-6f &&
           std::fabs(a->vertexLightFade - b->vertexLightFade) < 1e-6f;
}

bool CanJoin(const ForwardDrawState& previous, const ForwardDrawState& current)
{
    return current.lightMode != ShaderLang::kLightModeForwardAdd &&
           IsSamePassDrawState(previous.pass, current.pass) && SameLights(previous.lights, current.lights) &&
           current.lightMode == previous.lightMode && current.receiveShadows == previous.receiveShadows;
}

bool IsForwardModeUsable(int lightMode, const ForwardLightsBlock& lights)
{
    return lightMode == ShaderLang::kLightModeAlways || lightMode == ShaderLang::kLightModeForwardBase ||
           (lightMode == ShaderLang::kLightModeForwardAdd && lights.pixelLightCount > 0);
}
} // namespace

ForwardRenderLoop* CreateForwardRenderLoop()
{
    return new ForwardRenderLoop();
}

void DeleteForwardRenderLoop(ForwardRenderLoop* context)
{
    delete context;
}

void DoForwardRenderLoop(ForwardRenderLoop& context, RenderLoopContext& loop, RenderObjects& objects,
                         bool opaque, Texture* shadowTexture)
{
    const int pixelLightLimit = GetPixelLightCount();
    const bool rgbm = UsesRGBMLightmaps();
    context.Begin(loop, objects);
    const std::uint32_t enabledOptions = GetEnabledPassOptions();
    RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambient = settings != nullptr ? settings->GetAmbientLight() : ColorRGBAf(0, 0, 0, 0);
    LightManager& lights = GetRenderLoopLightManager();
    // A renderer's slots follow one another and mostly ask for the same lights.
    struct
    {
        const SceneNode* node = nullptr;
        bool vertexLightsOnly = false;
        bool noPixelLights = false;
        std::int32_t offset = -1;
    } last;

    for (std::size_t n = 0; n < objects.size(); ++n)
    {
        const RenderObject& object = objects[n];
        const BaseRenderer& renderer = *object.renderer;
        const bool lightmapped = renderer.IsLightmapped();
        ForwardObjectInfo& info =
            context.infos.emplace_back(ForwardObjectInfo{object.node->invScale, -1, -1});
        int subShaderIndex = GetPathSubShader(*object.shader, ShaderLang::kRenderPathForward);
        const bool byLightmapState = subShaderIndex < 0;
        if (byLightmapState)
            subShaderIndex =
                GetPathSubShader(*object.shader, lightmapped ? ShaderLang::kRenderPathVertexLightmaps
                                                             : ShaderLang::kRenderPathVertex);
        if (subShaderIndex < 0)
            continue;
        const ShaderLang::SubShader& subShader = *GetSubShader(*object.shader, subShaderIndex);
        info.subShaderIndex = subShaderIndex;
        const bool noPixelLights = !byLightmapState && !subShader.HasForwardAddPass();
        const SceneNode* node = object.node->sceneNode;
        if (node != last.node || byLightmapState != last.vertexLightsOnly ||
            noPixelLights != last.noPixelLights)
        {
            last = {node, byLightmapState, noPixelLights,
                    static_cast<std::int32_t>(context.lightData.GetSize())};
            lights.FindForwardLightsForObject(*node, lightmapped, byLightmapState, pixelLightLimit,
                                              noPixelLights, ambient, context.lightData,
                                              context.lightScratch);
        }
        info.lightBlockOffset = last.offset;
        const ForwardLightsBlock& block = *context.lightData.At<ForwardLightsBlock>(info.lightBlockOffset);

        const std::size_t firstEntry = context.entries.size();
        for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
        {
            const int mode = GetUsablePassLightMode(subShader, pass, enabledOptions);
            const bool usable = byLightmapState ? IsVertexLitModeUsable(mode, lightmapped, rgbm)
                                                : IsForwardModeUsable(mode, block);
            if (usable)
                context.entries.push_back(
                    PassEntry{static_cast<std::int32_t>(n),
                              static_cast<std::uint32_t>(pass) | (static_cast<std::uint32_t>(mode) << 8)});
        }
        context.MarkObjectEntries(firstEntry, ForwardRenderLoop::kFirstPassBit,
                                  ForwardRenderLoop::kMultiPassBit);
    }
    SortPassEntries(context, opaque, ForwardRenderLoop::kFirstPassBit);
    // Shadow maps are not drawn yet, so no object has a shadowing light.
    RenderForwardObjects(context, nullptr, shadowTexture);
}

void RenderForwardObjects(ForwardRenderLoop& context, Light* /*shadowLight*/, Texture* /*shadowTexture*/)
{
    RenderLoopContext& loop = *context.loop;
    PassQueueWalk walk(loop, context.batch);
    GfxDevice& device = GetGfxDevice();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    device.SetViewMatrix(loop.worldToCamera);
    ForwardDrawState previous;

    const std::vector<PassEntry>& entries = context.entries;
    for (std::size_t e = 0; e < entries.size(); ++e)
    {
        PrefetchEntryObjects(context, e);
        const PassEntry& entry = entries[e];
        const RenderObject& object = (*context.objects)[entry.objectIndex];
        const ForwardObjectInfo& info = context.infos[entry.objectIndex];
        walk.Enter(object.queue);
        BaseRenderer& renderer = *object.renderer;
        ForwardDrawState state;
        state.pass = GetPassDrawState(context, entry);
        state.lightMode = static_cast<int>((entry.word >> 8) & 0xFF);
        state.lights = context.lightData.At<ForwardLightsBlock>(info.lightBlockOffset);
        state.receiveShadows = renderer.m_ReceiveShadows;
        const PassDrawState& pass = state.pass;

        // With no draws waiting there is nothing to end, and no need to compare.
        if (context.batch.GetCount() > 0 &&
            (!MayJoinBatch(object, entry, ForwardRenderLoop::kMultiPassBit) || !CanJoin(previous, state)))
            context.batch.Flush();
        previous = state;

        walk.SetObjectDrawState(info.invScale);
        if (renderer.ApplyCustomProperties(object.materialIndex))
        {
            context.batch.Flush();
            previous.pass.material = nullptr;
        }
        const ForwardLightsBlock& block = *state.lights;
        const auto applyPassAndQueue = [&]
        {
            if (const ChannelAssigns* channels = ApplyRenderLoopPass(pass))
                context.batch.Add(renderer, object.subsetIndex, channels, *object.node, pass.transformType);
        };
        switch (state.lightMode)
        {
        case ShaderLang::kLightModeAlways:
            DisableVertexLights();
            SetupRendererLightmap(lightmaps, pass.lightmapIndex, pass.tiling, false);
            applyPassAndQueue();
            break;
        case ShaderLang::kLightModeVertex:
        case ShaderLang::kLightModeVertexLM:
        case ShaderLang::kLightModeVertexLMRGBM:
            device.SetWorldMatrix(Matrix4x4f::identity);
            SetupRendererLightmap(lightmaps, pass.lightmapIndex, pass.tiling, true);
            SetupVertexLights(block.vertexLightCount, block.GetLights() + block.pixelLightCount);
            applyPassAndQueue();
            break;
        case ShaderLang::kLightModeForwardBase:
            device.SetWorldMatrix(Matrix4x4f::identity);
            SetupForwardVertexLightParams(block);
            SetupRendererLightmap(lightmaps, pass.lightmapIndex, pass.tiling, false);
            applyPassAndQueue();
            break;
        case ShaderLang::kLightModeForwardAdd:
            DisableVertexLights();
            for (int i = 0; i < block.pixelLightCount; ++i)
            {
                SetupForwardPixelLight(*block.GetLights()[i],
                                       i == block.pixelLightCount - 1 ? block.pixelLightFade : 1.0f);
                if (const ChannelAssigns* channels = ApplyRenderLoopPass(pass))
                {
                    SetObjectMatrixOnDevice(object.node->worldMatrix, pass.transformType);
                    RecordRenderLoopDraw(renderer, object.subsetIndex);
                    renderer.Render(object.subsetIndex, *channels);
                }
            }
            break;
        default:
            break;
        }
    }
    context.batch.Flush();
    walk.Finish();
    device.SetViewMatrix(loop.worldToCamera);
}
