/*
 * Draws a list of objects in the forward path, in two phases. The first goes over the objects,
 * picks a sub-shader and a light block for each, chooses one shadow light and writes an entry per
 * usable pass. The entries are then sorted, and the second phase makes the shadows, walks the
 * entries and draws them, through the batch queue where neighbours share their state. Both phases
 * share the context: entries and receivers hold object indices, and the infos run parallel to the
 * object list, so the list must stay unchanged until drawing ends.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightShaderParameters.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderLoops/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>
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
    // A missing block matches nothing, so a default state cannot be joined.
    if (a == nullptr || b == nullptr)
        return false;
    // Blocks are compared by content, because two objects lit alike still have separate blocks.
    // The counts come first, so the light lists are compared when they are equally long; the same
    // lights in another order count as different.
    return a->mainLight == b->mainLight && a->pixelLightCount == b->pixelLightCount &&
           a->vertexLightCount == b->vertexLightCount &&
           std::memcmp(a->GetLights(), b->GetLights(), sizeof(Light*) * a->GetLightCount()) == 0 &&
           std::memcmp(a->sh, b->sh, sizeof(a->sh)) == 0 &&
           std::fabs(a->pixelLightFade - b->pixelLightFade) < 1e-6f &&
           std::fabs(a->vertexLightFade - b->vertexLightFade) < 1e-6f;
}

// A shadow caster may be drawn into the shadow map between two draws, unless
// it is statically batched.
bool MayJoinWithShadows(const RenderObject& object, const Light* shadowLight)
{
    return object.staticBatchIndex != 0 || shadowLight == nullptr || !object.renderer->m_CastShadows;
}

bool CanJoin(const ForwardDrawState& previous, const ForwardDrawState& current)
{
    // A ForwardAdd entry draws straight to the device, once per light, so it must not join: the
    // refusal makes the loop flush the waiting draws first and keeps the order.
    return current.lightMode != ShaderLang::kLightModeForwardAdd &&
           IsSamePassDrawState(previous.pass, current.pass) && SameLights(previous.lights, current.lights) &&
           current.lightMode == previous.lightMode && current.receiveShadows == previous.receiveShadows;
}

// A ForwardAdd pass draws once per pixel light, so without such lights it would draw nothing and
// gets no entry. The -1 of a pass whose options are off matches no mode here.
bool IsForwardModeUsable(int lightMode, const ForwardLightsBlock& lights)
{
    return lightMode == ShaderLang::kLightModeAlways || lightMode == ShaderLang::kLightModeForwardBase ||
           (lightMode == ShaderLang::kLightModeForwardAdd && lights.pixelLightCount > 0);
}

bool AreSoftShadowsOn(const ShadowQuality& quality)
{
    return !gGraphicsCaps.buggySoftShadows && quality.shadows == 2 && quality.distance > 0.0f;
}

// What the draw phase knows of the shadow light once its shadows exist.
struct ForwardShadows
{
    // Stays null when no shadow texture could be had; the draw loop then treats objects as
    // unshadowed.
    Light* light = nullptr;
    Texture* texture = nullptr;
    // Set just when the texture was made here, and then released after the last draw. A texture
    // given by the caller is left to the caller.
    RenderTexture* ownTexture = nullptr;
    ShadowCullData data;
    Matrix4x4f matrices[4];
    bool soft = false;
    float distance = 0.0f;
};

void SetUpForwardShadows(ForwardRenderLoop& context, Light* shadowLight, Texture* givenTexture,
                         ForwardShadows& shadows)
{
    const ShadowQuality quality = GetShadowQuality();
    shadows.soft = AreSoftShadowsOn(quality);
    shadows.distance = quality.distance;
    if (shadowLight == nullptr)
        return;
    RenderLoopContext& loop = *context.loop;
    // Needed for a given texture as well, since the receivers' parameters use the split distances
    // and shadow distance from this data.
    SetupShadowCullData(*loop.camera, loop.cameraPosition, shadows.data, true);
    MinMaxBox& bounds = context.receiverBounds;
    if (!bounds.IsEmpty())
    {
        // Gives flat bounds some thickness: a floor with y from 0 to 0 becomes -0.01 to 0.01. An
        // empty box is left as it is.
        bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    shadows.texture = givenTexture;
    if (shadows.texture == nullptr)
    {
        shadows.ownTexture =
            RenderForwardLightShadows(context, shadows.data, *shadowLight, shadows.matrices, shadows.soft);
        shadows.texture = shadows.ownTexture;
    }
    if (shadows.texture != nullptr)
        shadows.light = shadowLight;
    // RenderForwardLightShadows leaves the shadow keywords set when it succeeds, and the first
    // passes must not be applied with them.
    SetNoShadowKeywords();
}

void SetScaleBuiltin(float invScale)
{
    float* scale = GetGfxDevice().GetBuiltinVectors()[kBuiltinVectorObjectScale];
    scale[0] = scale[1] = scale[2] = 0.0f;
    scale[3] = invScale;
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
    const ShadowQuality quality = GetShadowQuality();
    // The transparent run gets no shadows.
    const bool shadowsOn = opaque && AreShadowsSupported() && quality.shadows != 0 && quality.distance > 0.0f;
    Light* shadowLight = nullptr;
    const bool rgbm = UsesRGBMLightmaps();
    context.Begin(loop, objects);
    // Begin clears the shared lists but not these two, which belong to the forward loop alone.
    context.receivers.clear();
    context.receiverBounds = MinMaxBox();
    const std::uint32_t enabledOptions = GetEnabledPassOptions();
    RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambient = settings != nullptr ? settings->GetAmbientLight() : ColorRGBAf(0, 0, 0, 0);
    LightManager& lights = GetRenderLoopLightManager();
    // A renderer's slots follow one another and mostly ask for the same lights.
    struct
    {
        // No object has a null node, so the first one fills this in.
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
        // Added before anything can skip the object, so that infos[n] belongs to objects[n]. The
        // two -1 values mean no sub-shader and no light block yet.
        ForwardObjectInfo& info =
            context.infos.emplace_back(ForwardObjectInfo{object.node->invScale, -1, -1});
        int subShaderIndex = GetPathSubShader(*object.shader, ShaderLang::kRenderPathForward);
        const bool byLightmapState = subShaderIndex < 0;
        // Without a forward sub-shader the object falls back to a vertex-lit one, chosen by
        // whether it is lightmapped. Its passes and lights are then picked by the vertex-lit
        // rules.
        if (byLightmapState)
            subShaderIndex =
                GetPathSubShader(*object.shader, lightmapped ? ShaderLang::kRenderPathVertexLightmaps
                                                             : ShaderLang::kRenderPathVertex);
        // With no sub-shader for either path the object gets no entries and is not drawn.
        if (subShaderIndex < 0)
            continue;
        const ShaderLang::SubShader& subShader = *GetSubShader(*object.shader, subShaderIndex);
        info.subShaderIndex = subShaderIndex;
        const bool noPixelLights = !byLightmapState && !subShader.HasForwardAddPass();
        const SceneNode* node = object.node->sceneNode;
        // The light block is reused while the node and both flags stay the same: a renderer with
        // three material slots whose shaders agree on the flags has its lights found once.
        if (node != last.node || byLightmapState != last.vertexLightsOnly ||
            noPixelLights != last.noPixelLights)
        {
            // The new block starts where the buffer ends now, so the size must be read before the
            // search adds to it. An offset is kept rather than a pointer, as a growing buffer may
            // move.
            last = {node, byLightmapState, noPixelLights,
                    static_cast<std::int32_t>(context.lightData.GetSize())};
            lights.FindForwardLightsForObject(*node, lightmapped, byLightmapState, pixelLightLimit,
                                              noPixelLights, ambient, context.lightData,
                                              context.lightScratch);
        }
        info.lightBlockOffset = last.offset;
        const ForwardLightsBlock& block = *context.lightData.At<ForwardLightsBlock>(info.lightBlockOffset);
        Light* mainLight = block.mainLight;
        if (shadowsOn && mainLight != nullptr && mainLight->GetShadows() != 0)
        {
            // The first main light with shadows, in object order, becomes the one shadow light of
            // this run. Objects whose main light is another are drawn without shadows.
            if (shadowLight == nullptr)
                shadowLight = mainLight;
            if (mainLight == shadowLight && IsInShadowRange(object, loop.worldToCamera, quality.distance))
            {
                // Objects that do not receive shadows are listed as well, but they do not widen
                // the receiver bounds.
                context.receivers.push_back(static_cast<std::int32_t>(n));
                if (renderer.m_ReceiveShadows)
                {
                    const AABB& bounds = object.node->sceneNode->worldAABB;
                    context.receiverBounds.Encapsulate(bounds.GetMin());
                    context.receiverBounds.Encapsulate(bounds.GetMax());
                }
            }
        }

        // Remembers where this object's entries begin, so that MarkObjectEntries touches no
        // others.
        const std::size_t firstEntry = context.entries.size();
        for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
        {
            const int mode = GetUsablePassLightMode(subShader, pass, enabledOptions);
            const bool usable = byLightmapState ? IsVertexLitModeUsable(mode, lightmapped, rgbm)
                                                : IsForwardModeUsable(mode, block);
            // The pass index takes the low 8 bits of the word and the light mode the next 8: pass
            // 2 with mode value 5 gives 0x0502, and the first-pass bit makes it 0x01000502. A pass
            // index above 255 would run into the mode.
            if (usable)
                context.entries.push_back(
                    PassEntry{static_cast<std::int32_t>(n),
                              static_cast<std::uint32_t>(pass) | (static_cast<std::uint32_t>(mode) << 8)});
        }
        context.MarkObjectEntries(firstEntry, ForwardRenderLoop::kFirstPassBit,
                                  ForwardRenderLoop::kMultiPassBit);
    }
    SortPassEntries(context, opaque, ForwardRenderLoop::kFirstPassBit);
    RenderForwardObjects(context, shadowLight, shadowTexture);
}

void RenderForwardObjects(ForwardRenderLoop& context, Light* shadowLight, Texture* shadowTexture)
{
    RenderLoopContext& loop = *context.loop;
    PassQueueWalk walk(loop, context.batch);
    // The shadow map is made with keywords of its own, so this starts from a known state.
    SetNoShadowKeywords();
    ForwardShadows shadows;
    // Shadows come before the first draw, because making them switches the render target and then
    // sets the camera's again.
    SetUpForwardShadows(context, shadowLight, shadowTexture, shadows);
    GfxDevice& device = GetGfxDevice();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    // Making the shadows loads view matrices too, so the loop's own is set after them.
    device.SetViewMatrix(loop.worldToCamera);
    ForwardDrawState previous;

    const std::vector<PassEntry>& entries = context.entries;
    for (std::size_t e = 0; e < entries.size(); ++e)
    {
        PrefetchEntryObjects(context, e);
        const PassEntry& entry = entries[e];
        const RenderObject& object = (*context.objects)[entry.objectIndex];
        const ForwardObjectInfo& info = context.infos[entry.objectIndex];
        // Entering a later queue flushes the waiting draws. The queue is then empty, so the state
        // of the entry before is not compared.
        walk.Enter(object.queue);
        BaseRenderer& renderer = *object.renderer;
        ForwardDrawState state;
        state.pass = GetPassDrawState(context, entry);
        state.lightMode = static_cast<int>((entry.word >> 8) & 0xFF);
        state.lights = context.lightData.At<ForwardLightsBlock>(info.lightBlockOffset);
        // With no shadow light the range does not matter, and skipping the test lets near and far
        // objects share a batch.
        state.receiveShadows =
            renderer.m_ReceiveShadows &&
            (shadows.light == nullptr || IsInShadowRange(object, loop.worldToCamera, shadows.distance));
        const PassDrawState& pass = state.pass;

        // With no draws waiting there is nothing to end, and no need to compare.
        if (context.batch.GetCount() > 0 &&
            (!MayJoinBatch(object, entry, ForwardRenderLoop::kMultiPassBit) ||
             !MayJoinWithShadows(object, shadows.light) || !CanJoin(previous, state)))
            context.batch.Flush();
        previous = state;

        // Comes after the flush, so that draws which could not be joined went out with their own
        // values.
        walk.SetObjectDrawState(info.invScale);
        if (renderer.ApplyCustomProperties(object.materialIndex))
        {
            // Custom properties end the run. Clearing the remembered material keeps the next entry
            // from matching this one, so it will not be batched with it.
            context.batch.Flush();
            previous.pass.material = nullptr;
        }
        const ForwardLightsBlock& block = *state.lights;
        const auto applyPassAndQueue = [&]
        {
            // The pass is applied for every entry, even one that joins a run. Null channels mean
            // that there is nothing to draw with, and the entry is dropped.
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
            // An earlier draw may have left its object's matrix loaded; the lights are set up
            // against an identity world.
            device.SetWorldMatrix(Matrix4x4f::identity);
            SetupRendererLightmap(lightmaps, pass.lightmapIndex, pass.tiling, true);
            // The block lists its pixel lights first and the vertex lights after them: with 2
            // pixel and 3 vertex lights, the vertex lights start at index 2.
            SetupVertexLights(block.vertexLightCount, block.GetLights() + block.pixelLightCount);
            applyPassAndQueue();
            break;
        case ShaderLang::kLightModeForwardBase:
            device.SetWorldMatrix(Matrix4x4f::identity);
            SetupForwardVertexLightParams(block);
            SetupRendererLightmap(lightmaps, pass.lightmapIndex, pass.tiling, false);
            // The shadow texture holds one light's shadows, so it applies when that light is this
            // object's main light and the object is in range and receives shadows.
            if (shadows.light != nullptr && shadows.light == block.mainLight && state.receiveShadows)
            {
                SetupShadowReceiverParams(*shadows.light, *shadows.texture, shadows.matrices,
                                          shadows.data.splitDistances, shadows.data.shadowDistance);
                SetShadowKeywords(shadows.light->GetType(), shadows.light->GetShadows(), true, shadows.soft);
                applyPassAndQueue();
                // The keywords have to be right while the pass is applied. The queued draw itself
                // may go out later, after this reset.
                SetNoShadowKeywords();
            }
            else
                applyPassAndQueue();
            break;
        case ShaderLang::kLightModeForwardAdd:
            DisableVertexLights();
            // One draw per pixel light, with the fade on the last light alone: three lights and a
            // fade of 0.4 are drawn at 1, 1 and 0.4.
            for (int i = 0; i < block.pixelLightCount; ++i)
            {
                SetupForwardPixelLight(*block.GetLights()[i],
                                       i == block.pixelLightCount - 1 ? block.pixelLightFade : 1.0f);
                if (const ChannelAssigns* channels = ApplyRenderLoopPass(pass))
                {
                    // Drawn at once instead of queued, because the next light replaces the
                    // parameters just set.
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
    // The last run must be drawn before the shadow texture is released, since its draws may still
    // sample it.
    context.batch.Flush();
    SetNoShadowKeywords();
    if (shadows.ownTexture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(shadows.ownTexture);
    walk.Finish();
    device.SetViewMatrix(loop.worldToCamera);
}

// Draws the light's shadow map and collects it into a screen-space texture, which the caller must
// release. On success and on failure alike, the camera's target is set again before returning, so
// the caller can go on drawing.
RenderTexture* RenderForwardLightShadows(ForwardRenderLoop& context, ShadowCullData& data, Light& light,
                                         Matrix4x4f matrices[4], bool softShadows)
{
    Camera& camera = *context.loop->camera;
    SetShadowKeywords(light.GetType(), light.GetShadows(), false, softShadows);
    GetGfxDevice().SetViewMatrix(camera.GetWorldToCameraMatrix());
    RenderTexture* shadowMap = RenderShadowMap(data, context.receiverBounds, light, matrices);
    if (shadowMap == nullptr)
    {
        // No later step will clear the keywords for this call, so they are reset before giving up.
        SetNoShadowKeywords();
        camera.PrepareForRendering(kRenderFlagSetTarget);
        return nullptr;
    }
    // Set again for the collecting passes, whatever keywords the shadow map's drawing left.
    SetShadowKeywords(light.GetType(), light.GetShadows(), false, softShadows);
    RenderTexture* collected =
        CollectScreenSpaceShadows(context, *shadowMap, light, matrices, data, softShadows);
    camera.PrepareForRendering(kRenderFlagSetTarget);
    return collected;
}

RenderTexture* CollectScreenSpaceShadows(ForwardRenderLoop& context, RenderTexture& shadowMap, Light& light,
                                         const Matrix4x4f matrices[4], const ShadowCullData& data,
                                         bool softShadows)
{
    RenderLoopContext& loop = *context.loop;
    const RenderObjects& objects = *context.objects;
    // Largest sort distance first, the reverse of the rising order SortPassEntries gives
    // transparent draws. Receivers at the same distance keep their object order.
    std::stable_sort(context.receivers.begin(), context.receivers.end(),
                     [&](std::int32_t a, std::int32_t b)
                     { return objects[a].sortDistance > objects[b].sortDistance; });
    Camera& camera = *loop.camera;
    RenderBufferManager& pool = GetRenderBufferManager();
    GfxDevice& device = GetGfxDevice();
    const ColorRGBAf clearColor(1.0f, 1.0f, 1.0f, 0.0f);
    // Receivers are drawn with the camera target's depth when it has one.
    RenderTexture* target = dynamic_cast<RenderTexture*>(camera.GetCurrentTargetTexture());
    // Create is tried when the target does not exist yet; if that fails, the collected texture
    // gets a depth buffer of its own.
    const bool shareDepth = target != nullptr && target->GetDepthFormat() != kDepthFormatNone &&
                            (target->IsCreated() || target->Create());
    RenderTexture* collected = pool.GetTempBuffer(
        -1, -1, shareDepth ? kDepthFormatNone : kDepthFormat24Stencil8, kRTFormatARGB32, false, false);
    if (collected == nullptr || (!collected->IsCreated() && !collected->Create()))
    {
        // The shadow map goes back to the pool here too, because this function consumes it on
        // every path.
        pool.ReleaseTempBuffer(collected);
        pool.ReleaseTempBuffer(&shadowMap);
        return nullptr;
    }
    if (shareDepth)
    {
        // The camera target's depth is bound with the new colour surface and just the colour is
        // cleared; clearing the depth as well would wipe what the camera's target already holds.
        RenderTexture::ActivateSurfaces(collected->GetColorSurface(), target->GetDepthSurface(), collected,
                                        target->GetWidth(), target->GetHeight(), -1, 0);
        device.Clear(kClearColor, clearColor, 1.0f, 0);
    }
    else
    {
        RenderTexture::SetActive(collected);
        device.Clear(kClearAll, clearColor, 1.0f, 0);
    }

    // Called without the set-target flag, so the collected texture stays the render target.
    camera.PrepareForRendering(0);
    SetupShadowReceiverParams(light, shadowMap, matrices, data.splitDistances, data.shadowDistance);
    light.SetLightTextureParams(1.0f);
    DisableVertexLights();
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    for (std::int32_t index : context.receivers)
    {
        const RenderObject& object = objects[index];
        // A shader without a collector pass adds nothing, and its pixels keep the white clear
        // colour unless another receiver covers them.
        if (object.shader->GetShadowCollectorPass() == nullptr)
            continue;
        // The receiver index serves both lists, as infos has one record per object.
        SetScaleBuiltin(context.infos[index].invScale);
        object.renderer->ApplyCustomProperties(object.materialIndex);
        if (const ChannelAssigns* channels =
                object.shader->SetShadowCollectorPass(object.material->GetProperties()))
        {
            SetObjectMatrixOnDevice(object.node->worldMatrix, object.node->transformType);
            RecordRenderLoopDraw(*object.renderer, object.subsetIndex);
            object.renderer->Render(object.subsetIndex, *channels);
        }
    }
    // Released after the last receiver, since the receivers' passes read the map.
    pool.ReleaseTempBuffer(&shadowMap);
    // Both the light and the quality settings must ask for soft shadows; otherwise the collected
    // texture is returned unblurred.
    if (light.GetShadows() == 2 && softShadows)
        return BlurScreenSpaceShadows(*collected, camera.GetFar());
    return collected;
}
