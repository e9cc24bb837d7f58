/*
 * Draws objects with vertex lighting in two stages. The first picks a subshader for each object by
 * whether it has a usable lightmap, stores the lights found for it and adds one entry per usable
 * pass; the entries are then sorted. The second walks the sorted entries and sets up lightmap,
 * lights and pass only where these change, so that neighbours with equal state share a batch. Both
 * stages share the context: entries refer to objects by index, and infos, lightData and the
 * objects must stay unchanged until drawing ends.
 */
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"

#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/LightManager.h"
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
// Light lists match only with the same pointers in the same order. Comparing the counts first
// keeps memcmp within both arrays, and a null block, as before the first entry, never continues a
// batch.
bool ContinuesBatch(const PassDrawState& previous, const VertexLightsBlock* previousLights,
                    const PassDrawState& current, const VertexLightsBlock* currentLights)
{
    return previousLights != nullptr && currentLights != nullptr &&
           previousLights->lightCount == currentLights->lightCount &&
           std::memcmp(previousLights->GetLights(), currentLights->GetLights(),
                       sizeof(Light*) * currentLights->lightCount) == 0 &&
           IsSamePassDrawState(previous, current);
}
} // namespace

// With three lightmaps, indices 0 to 2 pass if their slot has a texture, while -1 and 3 fail.
// Negatives must be rejected first, since the cast would turn them into huge unsigned values.
bool HasUsableLightmap(const LightmapSettings* settings, int lightmapIndex)
{
    if (settings == nullptr || lightmapIndex < 0)
        return false;
    const std::vector<LightmapData>& lightmaps = settings->GetLightmaps();
    return static_cast<std::size_t>(lightmapIndex) < lightmaps.size() &&
           lightmaps[lightmapIndex].m_Lightmap.GetInstanceID() != 0;
}

// The caller owns the context and gives it back through DeleteVertexLitRenderLoop.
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
    context.Begin(loop, objects);
    const std::uint32_t enabledOptions = GetEnabledPassOptions();
    LightManager& lights = GetRenderLoopLightManager();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const bool rgbm = UsesRGBMLightmaps();

    for (std::size_t n = 0; n < objects.size(); ++n)
    {
        const RenderObject& object = objects[n];
        const BaseRenderer& renderer = *object.renderer;
        // Added even for objects skipped below, so that infos keeps one element per object in the
        // same order and drawing can index it with objectIndex.
        ForwardObjectInfo& info =
            context.infos.emplace_back(ForwardObjectInfo{object.node->invScale, -1, -1});
        const bool lightmapped = HasUsableLightmap(lightmaps, renderer.GetLightmapIndex());
        const int subShaderIndex =
            GetPathSubShader(*object.shader, lightmapped ? ShaderLang::kRenderPathVertexLightmaps
                                                         : ShaderLang::kRenderPathVertex);
        if (subShaderIndex < 0)
            continue;
        info.subShaderIndex = subShaderIndex;
        // Taken before the light search appends its block, so the offset marks where this object's
        // block starts.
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
        // The object's own entries run from firstEntry to the end; the range is empty if no pass
        // was usable. They are marked before the sort, which is given the first-pass bit.
        context.MarkObjectEntries(firstEntry, VertexLitRenderLoop::kFirstPassBit,
                                  VertexLitRenderLoop::kMultiPassBit);
    }
    SortPassEntries(context, opaque, VertexLitRenderLoop::kFirstPassBit);
    RenderVertexLitObjects(context);
}

void RenderVertexLitObjects(VertexLitRenderLoop& context)
{
    RenderLoopContext& loop = *context.loop;
    PassQueueWalk walk(loop, context.batch);
    GfxDevice& device = GetGfxDevice();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    device.SetViewMatrix(loop.worldToCamera);
    PassDrawState previous;
    const VertexLightsBlock* previousLights = nullptr;
    const ChannelAssigns* channels = nullptr;
    int continuing = 0;

    const std::vector<PassEntry>& entries = context.entries;
    for (std::size_t e = 0; e < entries.size(); ++e)
    {
        PrefetchEntryObjects(context, e);
        const PassEntry& entry = entries[e];
        const RenderObject& object = (*context.objects)[entry.objectIndex];
        const ForwardObjectInfo& info = context.infos[entry.objectIndex];
        walk.Enter(object.queue);
        BaseRenderer& renderer = *object.renderer;
        const PassDrawState state = GetPassDrawState(context, entry);
        // The offset is valid here: objects without a subshader keep -1 but never got an entry.
        const VertexLightsBlock* lights = context.lightData.At<VertexLightsBlock>(info.lightBlockOffset);

        if (MayJoinBatch(object, entry, VertexLitRenderLoop::kMultiPassBit) &&
            ContinuesBatch(previous, previousLights, state, lights))
            ++continuing;
        else
        {
            // Queued objects must be drawn while the device still holds the state they were added
            // under.
            context.batch.Flush();
            previous = state;
            previousLights = lights;
            continuing = 0;
        }

        device.SetWorldMatrix(Matrix4x4f::identity);
        walk.SetObjectDrawState(info.invScale);
        // Custom properties end the run on both sides: the zero count forces a fresh setup for
        // this object, and the cleared material keeps the next one from matching it.
        if (renderer.ApplyCustomProperties(object.materialIndex))
        {
            context.batch.Flush();
            previous.material = nullptr;
            continuing = 0;
        }
        // Three matching entries count 0, 1, 2, so only the first does the setup and the others
        // reuse its channels. If the third has custom properties, the counts are 0, 1, 0 and it is
        // set up again.
        if (continuing == 0)
        {
            SetupRendererLightmap(lightmaps, state.lightmapIndex, state.tiling, true);
            SetupVertexLights(lights->lightCount, lights->GetLights());
            channels = ApplyRenderLoopPass(state);
        }
        // Null channels skip this object and also those continuing its run, as they reuse the same
        // value.
        if (channels != nullptr)
            context.batch.Add(renderer, object.subsetIndex, channels, *object.node, state.transformType);
    }
    // The loop flushes only on a change, so the last run is still queued here.
    context.batch.Flush();
    device.SetViewMatrix(loop.worldToCamera);
    walk.Finish();
}
