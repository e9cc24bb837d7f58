/*
 * Draws a camera's opaque objects in deferred fashion: a base pass writes normals, depth and
 * stencil, the lights add up in a screen-sized buffer, and a final pass draws the objects again
 * while reading that buffer. DoPrePassRenderLoop runs these steps in order and passes one
 * PrePassRun through them, in which the base pass gathers the receiver bounds the shadow maps need
 * later. The stencil links the phases: the value written for an object decides which lights reach
 * its pixels. Objects without a pre-pass sub-shader, or the whole list when a needed surface is
 * lacking, go back to the caller.
 */
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/BuiltinShaderMaterial.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowFadeParams.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"

#include <cmath>
#include <limits>

namespace
{
// Get may give null for any of the three; each user checks for it and goes without its step.
BuiltinShaderMaterial gLightingMaterial("Internal-PrePassLighting.shader");
BuiltinShaderMaterial gCollectMaterial("Internal-PrePassCollectShadows.shader");
BuiltinShaderMaterial gCombineMaterial("Internal-CombineDepthNormals.shader");

// Bits 0 to 2 of the stencil hold the base pass's own flags, so layers take bits 3 to 6. Bit 7
// stays out of reach of the base pass's write mask of 127, which leaves room for four layers.
constexpr int kLayerStencilBits = 4;
constexpr int kFirstLayerStencilBit = 3;

struct PrePassNames
{
    FastPropertyName cameraDepth = MakePropertyName("_CameraDepthTexture");
    FastPropertyName cameraNormals = MakePropertyName("_CameraNormalsTexture");
    FastPropertyName lightBuffer = MakePropertyName("_LightBuffer");
    FastPropertyName depthNormals = MakePropertyName("_CameraDepthNormalsTexture");
    FastPropertyName lightPos = MakePropertyName("_LightPos");
    FastPropertyName lightDir = MakePropertyName("_LightDir");
    FastPropertyName lightColor = MakePropertyName("_LightColor");
    FastPropertyName lightTexture = MakePropertyName("_LightTexture0");
    FastPropertyName lightFalloff = MakePropertyName("_LightTextureB0");
    FastPropertyName lightMatrix = MakePropertyName("_LightMatrix0");
    FastPropertyName shadowMap = MakePropertyName("_ShadowMapTexture");
    // Indexed like the offsets array in RenderLightShadows, one name for each of its four entries.
    FastPropertyName shadowOffsets[4] = {
        MakePropertyName("_ShadowOffsets0"), MakePropertyName("_ShadowOffsets1"),
        MakePropertyName("_ShadowOffsets2"), MakePropertyName("_ShadowOffsets3")};
    // Index i belongs to cascade i of a directional light. A spot light has a single matrix and
    // uses index 0, the name without a digit.
    FastPropertyName worldToShadow[4] = {
        MakePropertyName("mivra_World2Shadow"), MakePropertyName("mivra_World2Shadow1"),
        MakePropertyName("mivra_World2Shadow2"), MakePropertyName("mivra_World2Shadow3")};
};

// Built on the first call instead of during static initialisation, so no name is made before
// rendering first asks for one.
const PrePassNames& Names()
{
    static const PrePassNames names;
    return names;
}

// Writes straight into the device's vector array; the index isn't checked, so it must be one of
// the kBuiltinVector constants.
void SetBuiltin(int builtin, const Vector4f& value)
{
    float* vector = GetGfxDevice().GetBuiltinVectors()[builtin];
    vector[0] = value.x;
    vector[1] = value.y;
    vector[2] = value.z;
    vector[3] = value.w;
}

// Goes through the colour setter, so x, y, z and w land in r, g, b and a in that order.
void SetMaterialVector(Material& material, FastPropertyName name, const Vector4f& value)
{
    material.SetColor(name, ColorRGBAf(value.x, value.y, value.z, value.w));
}

// The inverse scale sits in w; x, y and z are zero.
void SetScale(float invScale)
{
    SetBuiltin(kBuiltinVectorObjectScale, Vector4f(0.0f, 0.0f, 0.0f, invScale));
}

// Front and back faces get the same function and pass operation; the fail operations keep the
// description's defaults. Masks are cut to eight bits.
const DeviceStencilState* MakeStencil(bool enable, int readMask, int writeMask, int func, int passOp)
{
    StencilStateDesc desc;
    desc.stencilEnable = enable;
    desc.readMask = static_cast<std::uint8_t>(readMask);
    desc.writeMask = static_cast<std::uint8_t>(writeMask);
    desc.stencilFuncFront = desc.stencilFuncBack = func;
    desc.stencilPassOpFront = desc.stencilPassOpBack = passOp;
    return GetGfxDevice().CreateStencilState(desc);
}

const DeviceStencilState* DefaultStencil()
{
    return MakeStencil(false, 255, 255, kFuncAlways, kStencilOpKeep);
}

void SetStencilOff()
{
    GetGfxDevice().SetStencilState(DefaultStencil(), 0);
}

void NormalizationAndBackfaceOff()
{
    GetGfxDevice().SetNormalizationBackface(0, false);
}

// Gives -1 both for an object without a shader and for a shader without a pre-pass sub-shader. The
// base, depth and final passes all ask here, so they agree on which objects are deferred.
int DeferredSubShader(const RenderObject& object)
{
    return object.shader != nullptr ? GetPathSubShader(*object.shader, ShaderLang::kRenderPathPrePass) : -1;
}

void Encapsulate(MinMaxBox& box, const AABB& bounds)
{
    box.Encapsulate(bounds.GetMin());
    box.Encapsulate(bounds.GetMax());
}

// A screen-sized pooled texture with its surfaces made, or null.
RenderTexture* TakeTexture(int width, int height, int depthFormat, int colorFormat, bool pointFilter)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* texture = pool.GetTempBuffer(width, height, depthFormat, colorFormat, false, false);
    // Null means the pool had nothing to give; the callers then drop their step or fall back.
    if (texture == nullptr)
        return nullptr;
    if (pointFilter)
        texture->SetFilterMode(0);
    // A pooled texture may come without surfaces. If they can't be made it goes back to the pool
    // here, because the caller only sees null and couldn't release it.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool.ReleaseTempBuffer(texture);
        return nullptr;
    }
    return texture;
}

// The texture's colour with the camera target's depth and stencil.
void ActivateWithTargetDepth(RenderTexture& texture, RenderTexture& target)
{
    // Sharing the depth surface is what lets the light buffer be tested against the stencil the
    // base pass wrote. The texture must therefore have the target's size.
    RenderTexture::ActivateSurfaces(texture.GetColorSurface(), target.GetDepthSurface(), &texture,
                                    texture.GetWidth(), texture.GetHeight(), -1, 0);
}

// Holds copies, so later changes to the device's matrices don't reach them.
struct SavedMatrices
{
    explicit SavedMatrices(GfxDevice& device)
        : view(device.GetViewMatrix()), world(device.GetWorldMatrix()),
          projection(device.GetProjectionMatrix())
    {
    }
    void Restore(GfxDevice& device) const
    {
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
    }
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
};

// What decides whether an object continues the previous one's static batch.
struct BatchKey
{
    // The defaults describe no object at all: the null material makes Continues refuse, so the
    // first object of a walk starts a batch of its own.
    int transformType = -1;
    Material* material = nullptr;
    Shader* shader = nullptr;
    int subShader = -1;
    float invScale = 0.0f;
    int lightmapIndex = -1;
    Vector4f tiling = Vector4f(0, 0, 0, 0);
};

// Objects outside a static batch never continue, whatever their key. The inverse scales may differ
// by less than 1e-6, so rounding alone doesn't split a batch; everything else must match exactly.
bool Continues(const BatchKey& previous, const BatchKey& current, const RenderObject& object)
{
    return object.staticBatchIndex != 0 && previous.material != nullptr &&
           previous.transformType == current.transformType && previous.material == current.material &&
           previous.shader == current.shader && previous.subShader == current.subShader &&
           std::fabs(previous.invScale - current.invScale) < 1e-6f &&
           previous.lightmapIndex == current.lightmapIndex && previous.tiling.x == current.tiling.x &&
           previous.tiling.y == current.tiling.y && previous.tiling.z == current.tiling.z &&
           previous.tiling.w == current.tiling.w;
}

// One deferred pass over the list: base or final, drawing each object's
// passes of that light mode with the batching both share.
class DeferredPassWalk
{
public:
    // For each object call Begin once, then NeedsApply and Queue for each pass to be drawn. When
    // NeedsApply gives true the caller must set the state and m_Channels before queuing. After the
    // last object the caller flushes the batch itself, since nothing here does so at the end.
    explicit DeferredPassWalk(PrePassRenderLoop& context) : m_Context(context) {}

    // Flushes when the object cannot join the previous one's batch.
    void Begin(const BatchKey& key, const RenderObject& object)
    {
        if (!Continues(m_Previous, key, object))
        {
            // Draws queued so far must go out before SetScale changes the scale they were queued
            // under.
            m_Context.batch.Flush();
            m_Continuing = 0;
        }
        else
            ++m_Continuing;
        m_Previous = key;
        SetScale(key.invScale);
        // An object with custom properties can't share its state with a neighbour. Clearing the
        // material keeps the next object from continuing it, and the pass index of -1 makes
        // NeedsApply ask for a fresh apply on this object's first pass.
        if (object.renderer->ApplyCustomProperties(object.materialIndex))
        {
            m_Context.batch.Flush();
            m_Previous.material = nullptr;
            m_PassIndex = -1;
        }
    }
    // A new pass or stencil reference flushes first, so queued draws are made under the state they
    // belong to. If both are unchanged, the answer depends on the place in the batch: true for its
    // first two objects, with m_Continuing at 0 and 1, and false from the third on, which reuses
    // the state and m_Channels already set.
    bool NeedsApply(int passIndex, int reference)
    {
        if (passIndex != m_PassIndex || reference != m_Reference)
        {
            m_Context.batch.Flush();
            m_PassIndex = passIndex;
            m_Reference = reference;
            return true;
        }
        return m_Continuing <= 1;
    }
    void Queue(const RenderObject& object)
    {
        // Null channels mean the last apply found nothing to draw with, so the object is skipped
        // for that pass.
        if (m_Channels != nullptr)
            m_Context.batch.Add(*object.renderer, object.subsetIndex, m_Channels, *object.node,
                                object.node->transformType);
    }
    // Belongs to the last applied pass and stays in use for later objects that need no apply of
    // their own.
    const ChannelAssigns* m_Channels = nullptr;

private:
    PrePassRenderLoop& m_Context;
    BatchKey m_Previous;
    // How many objects have joined the current batch after the one that began it.
    int m_Continuing = 0;
    int m_PassIndex = -1;
    int m_Reference = -1;
};

// The base pass leaves the lightmap out, so its index stays -1 and its tiling zero for every
// object and lightmaps don't split batches there. The final pass samples lightmaps and has to
// compare them.
BatchKey KeyOf(const RenderObject& object, int subShader, bool withLightmap)
{
    BatchKey key;
    key.transformType = object.node->transformType;
    key.material = object.material;
    key.shader = object.shader;
    key.subShader = subShader;
    key.invScale = object.node->invScale;
    if (withLightmap)
    {
        key.lightmapIndex = object.renderer->GetLightmapIndex();
        key.tiling =
            object.staticBatchIndex != 0 ? Vector4f(1, 1, 0, 0) : object.renderer->m_LightmapTilingOffset;
    }
    return key;
}

// State of a single run, shared by all phases. Apart from the copied settings it holds references,
// so it must not outlive DoPrePassRenderLoop. The receivers box starts empty, grows in the base
// pass and is read by the lights, which fixes the order of the two.
struct PrePassRun
{
    PrePassRenderLoop& context;
    Camera& camera;
    RenderTexture& target;
    const PrePassLayerTable& layers;
    ShadowQuality quality;
    Vector4f fade;
    MinMaxBox receivers;
};

// Writes normals as colour and marks each deferred object's pixels in the stencil. Objects without
// a pre-pass sub-shader are appended to handedBack. Null means the normals texture could not be
// had; nothing has been drawn or handed back by then.
RenderTexture* RenderBasePass(PrePassRun& run, RenderObjects& handedBack)
{
    PrePassRenderLoop& context = run.context;
    GfxDevice& device = GetGfxDevice();
    NormalizationAndBackfaceOff();
    RenderTexture* normals = TakeTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, true);
    if (normals == nullptr)
        return nullptr;
    ActivateWithTargetDepth(*normals, run.target);
    context.loop->AddTemporaryTexture(*normals);
    // Clears the camera target's depth and stencil as well, since those are bound. A stencil of 0
    // afterwards means no deferred object covers the pixel, and no light iteration matches it.
    device.Clear(kClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.loop->worldToCamera);
    const std::uint32_t enabledOptions = GetEnabledPassOptions();
    DeferredPassWalk walk(context);
    for (RenderObject& object : *context.objects)
    {
        const bool beyond = !IsInShadowRange(object, context.loop->worldToCamera, run.quality.distance);
        const int subShaderIndex = DeferredSubShader(object);
        const AABB& bounds = object.node->sceneNode->worldAABB;
        if (subShaderIndex < 0)
        {
            // These objects are drawn by another loop but can still receive the main light's
            // shadows, so their bounds must count when the shadow map is fitted.
            if (!beyond && object.renderer->m_ReceiveShadows)
                Encapsulate(run.receivers, bounds);
            handedBack.push_back(object);
            continue;
        }
        const ShaderLang::SubShader& subShader = *GetSubShader(*object.shader, subShaderIndex);
        walk.Begin(KeyOf(object, subShaderIndex, false), object);
        // The mask keeps the index inside the table's 32 entries.
        const int layerBit = run.layers[object.renderer->GetLayer() & 31];
        // Bit 0 marks a deferred object, bit 1 one without a lightmap, bit 2 one beyond the shadow
        // distance, and bits 3 to 6 a layer that some light leaves out. A lightmapped object close
        // by gives 1; one without a lightmap, beyond the distance and on the layer with bit 3
        // gives 1 + 2 + 4 + 8 = 15.
        const int reference = 1 + (object.renderer->IsLightmapped() ? 0 : 2) + (beyond ? 4 : 0) +
                              (layerBit >= 0 ? 1 << layerBit : 0);
        for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
        {
            if (GetUsablePassLightMode(subShader, pass, enabledOptions) != ShaderLang::kLightModePrePassBase)
                continue;
            if (walk.NeedsApply(pass, reference))
            {
                // The function always passes and replaces, so the front-most object's reference is
                // what remains in a pixel.
                device.SetStencilState(MakeStencil(true, 255, 127, kFuncAlways, kStencilOpReplace),
                                       reference);
                walk.m_Channels = ApplyRenderLoopPass(PassDrawState{
                    object.material, object.shader, subShaderIndex, pass, object.node->transformType});
            }
            Encapsulate(run.receivers, bounds);
            walk.Queue(object);
        }
    }
    // The last batch still has to write its reference, so it's flushed before the stencil is
    // switched off.
    context.batch.Flush();
    SetStencilOff();
    return normals;
}

// The scene depth once more, as a texture the lights can read.
RenderTexture* RenderSeparateDepth(PrePassRun& run)
{
    PrePassRenderLoop& context = run.context;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* depth = TakeTexture(-1, -1, kDepthFormat24Stencil8, kRTFormatDepth, true);
    if (depth == nullptr)
        return nullptr;
    RenderTexture::SetActive(depth);
    context.loop->AddTemporaryTexture(*depth);
    device.Clear(kClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.loop->worldToCamera);
    // Uses the same objects and the same pass selection as the base pass, so both depths cover the
    // same surfaces. Each object is drawn at once here and not through the batch queue.
    const std::uint32_t enabledOptions = GetEnabledPassOptions();
    for (const RenderObject& object : *context.objects)
    {
        const int subShaderIndex = DeferredSubShader(object);
        if (subShaderIndex < 0)
            continue;
        const ShaderLang::SubShader& subShader = *GetSubShader(*object.shader, subShaderIndex);
        SetScale(object.node->invScale);
        object.renderer->ApplyCustomProperties(object.materialIndex);
        for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
        {
            if (GetUsablePassLightMode(subShader, pass, enabledOptions) != ShaderLang::kLightModePrePassBase)
                continue;
            if (const ChannelAssigns* channels = ApplyRenderLoopPass(PassDrawState{
                    object.material, object.shader, subShaderIndex, pass, object.node->transformType}))
            {
                // Without the batch queue nobody else sets the object's matrix, so it must be set
                // before Render.
                SetObjectMatrixOnDevice(object.node->worldMatrix, object.node->transformType);
                object.renderer->Render(object.subsetIndex, *channels);
            }
        }
    }
    return depth;
}

// Handed-back objects that receive the main light's shadows reach the depth
// the shadows are collected from.
void AddHandedBackToDepth(PrePassRun& run, RenderTexture& depthTarget, bool separate,
                          const RenderObjects& handedBack)
{
    // Bit 0 of the mode means the camera wants a depth texture. Then every handed-back object
    // belongs in it, not just those that receive shadows.
    const bool cameraAsked = (run.camera.GetDepthTextureMode() & 1) != 0;
    const Light* main = GetRenderLoopLightManager().GetMainLight();
    const bool mainShadows =
        main != nullptr && main->GetType() == kLightDirectional && main->GetShadows() != 0;
    Shader* depthShader = GetCameraDepthTextureShader();
    // If neither the camera nor a shadow-casting directional main light will read this depth, the
    // extra draws are saved.
    if (!(cameraAsked || mainShadows) || handedBack.empty() || depthShader == nullptr)
        return;
    RenderObjects drawn;
    for (const RenderObject& object : handedBack)
    {
        // Without the camera's request only shadow receivers with a forward sub-shader are needed.
        if (cameraAsked || (object.renderer->m_ReceiveShadows &&
                            GetPathSubShader(*object.shader, ShaderLang::kRenderPathForward) >= 0))
            drawn.push_back(object);
    }
    if (drawn.empty())
        return;
    if (separate)
        RenderTexture::SetActive(&depthTarget);
    else
        RenderTexture::ActivateSurfaces(depthTarget.GetColorSurface(), run.target.GetDepthSurface(),
                                        &depthTarget, run.target.GetWidth(), run.target.GetHeight(), -1, 0);
    RenderObjectsWithReplacementShader(drawn, *depthShader, "RenderType");
}

// Covers the rectangle, given in viewport units from 0 to 1, and expects the caller to have loaded
// an orthographic matrix. Each corner carries its camera-space point just past the near plane as
// texture coordinate, from which a view ray can be interpolated for every pixel. A near distance
// of 0.3 puts those points at 0.3003.
void DrawScreenQuad(GfxDevice& device, const Camera& camera, const Rectf& rect)
{
    const float d = 1.001f * camera.GetNear();
    const Vector2f corners[4] = {{rect.x, rect.y},
                                 {rect.x, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y}};
    device.ImmediateBegin(kPrimitiveQuads);
    for (const Vector2f& corner : corners)
    {
        const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(corner.x, corner.y, d));
        device.ImmediateTexCoord(0, ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner.x, corner.y, 0.0f);
    }
    device.ImmediateEnd();
}

// Draws a cube of half side r around p, which encloses the light's whole sphere of range r.
// Corners are in world space, so the world matrix must be the identity, as RenderLighting sets it.
// The texture coordinates are zero because there are no corner rays as on the screen quad.
void DrawLightBox(GfxDevice& device, const Vector3f& p, float r)
{
    static const float kFaces[6][4][3] = {{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
                                          {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                          {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
                                          {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
                                          {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
                                          {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}}};
    device.ImmediateBegin(kPrimitiveQuads);
    for (const auto& face : kFaces)
    {
        for (const auto& s : face)
        {
            device.ImmediateTexCoord(0, 0.0f, 0.0f, 0.0f);
            device.ImmediateVertex(p.x + s[0] * r, p.y + s[1] * r, p.z + s[2] * r);
        }
    }
    device.ImmediateEnd();
}

// Only the third row of the matrix matters. The camera looks down its negative z axis, so the sign
// is turned: a point at view z of -5 has depth 5, and one behind the camera has a negative depth.
float ViewDepth(const Matrix4x4f& worldToCamera, const Vector3f& p)
{
    return -(worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z +
             worldToCamera.Get(2, 3));
}

// The stencil bits of the layers the light's culling mask leaves out.
std::uint32_t ExcludedLayerBits(const PrePassLayerTable& layers, std::uint32_t cullingMask)
{
    std::uint32_t bits = 0;
    // A left-out layer without a stencil bit of its own adds nothing. If the table holds 3 for
    // layer 5 and 4 for layer 9, a mask lacking only layer 9 gives 1 << 4 = 16.
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && layers[layer] >= 0)
            bits |= 1u << layers[layer];
    return bits;
}

// What the lights of a run have in common. lightBuffer refers to RenderLighting's own pointer, so
// the texture made by the first light that needs it is seen by later lights and by the caller. The
// saved matrices are the camera's, put back whenever a shadow or a screen quad has replaced them.
struct LightPass
{
    PrePassRun& run;
    Material& material;
    ShadowCullData& cullData;
    RenderTexture*& lightBuffer;
    int lightmapsMode;
    Matrix4x4f savedView;
    Matrix4x4f savedProjection;
};

// Collects the directional light's cascaded map into screen space at the
// camera's depth; the map goes back to the pool.
RenderTexture* CollectDirectionalShadows(PrePassRun& run, RenderTexture& shadowMap, Light& light,
                                         const ShadowCullData& data, const Matrix4x4f matrices[4])
{
    const PrePassNames& names = Names();
    GfxDevice& device = GetGfxDevice();
    RenderBufferManager& pool = GetRenderBufferManager();
    Material* collect = gCollectMaterial.Get();
    ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties();
    RenderTexture* collected =
        collect != nullptr ? TakeTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, false) : nullptr;
    // The shadow map is this function's to release on each way out, including this one.
    if (collected == nullptr)
    {
        pool.ReleaseTempBuffer(&shadowMap);
        return nullptr;
    }
    for (int i = 0; i < 4; ++i)
        if (globals != nullptr)
            globals->SetMatrix(names.worldToShadow[i], matrices[i]);
    // Cascade i spans splitDistances[i] to splitDistances[i + 1], so the near vector takes entries
    // 0 to 3 and the far vector 1 to 4.
    SetBuiltin(kBuiltinVectorLightSplitsNear, Vector4f(data.splitDistances[0], data.splitDistances[1],
                                                       data.splitDistances[2], data.splitDistances[3]));
    SetBuiltin(kBuiltinVectorLightSplitsFar, Vector4f(data.splitDistances[1], data.splitDistances[2],
                                                      data.splitDistances[3], data.splitDistances[4]));
    SetShadowKeywords(kLightDirectional, 2, false, false);
    RenderTexture::SetActive(collected);
    // Replaces the camera's matrices; RenderLightShadows puts them back after this returns.
    LoadOrthoMatrix(device, -1.0f, 100.0f);
    collect->SetTexture(names.shadowMap, &shadowMap);
    Camera& camera = run.camera;
    const Transform* transform = camera.QueryComponent<Transform>();
    // Undoes position and rotation but no scale. A camera without a Transform keeps the identity,
    // leaving the points in world space.
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    if (transform != nullptr)
        worldToLocal.SetTRInverse(transform->GetWorldPosition(), transform->GetWorldRotation());
    if (collect->SetPass(0) != nullptr)
    {
        static constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        device.ImmediateBegin(kPrimitiveQuads);
        for (const auto& corner : kCorners)
        {
            // The corner's point on the far plane in the camera's local space. Interpolated over
            // the quad it gives each pixel its direction, which together with the depth locates
            // the surface to look up in the shadow map.
            const Vector3f far = worldToLocal.MultiplyPoint3(
                camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], camera.GetFar())));
            device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
            device.ImmediateTexCoord(1, far.x, far.y, far.z);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
    // The quad samples the map, so it's released only after being drawn.
    pool.ReleaseTempBuffer(&shadowMap);
    // The keywords so far served the collecting pass; from here on they must suit the lighting
    // pass that reads the collected result.
    SetShadowKeywords(kLightDirectional, 2, true, true);
    // Shadow setting 2 gets the blurred texture in place of the collected one.
    if (light.GetShadows() == 2)
        return BlurScreenSpaceShadows(*collected, camera.GetFar());
    return collected;
}

// The light's shadows as its lighting pass reads them, or null.
RenderTexture* RenderLightShadows(LightPass& pass, Light& light)
{
    PrePassRun& run = pass.run;
    const PrePassNames& names = Names();
    GfxDevice& device = GetGfxDevice();
    // These keywords are for drawing the casters into the map, so they're set before
    // RenderShadowMap.
    SetShadowKeywords(light.GetType(), light.GetShadows(), false, true);
    device.SetViewMatrix(run.camera.GetWorldToCameraMatrix());
    // A stencil test left over from the previous light must not reject casters.
    SetStencilOff();
    Matrix4x4f matrices[4];
    RenderTexture* shadowMap = RenderShadowMap(pass.cullData, run.receivers, light, matrices);
    // No map means no shadows: the keywords are cleared so the lighting pass doesn't sample a
    // texture that isn't there.
    if (shadowMap == nullptr)
    {
        SetNoShadowKeywords();
        return nullptr;
    }
    // Holds the light that remains in full shadow: a strength of 0.6 leaves 0.4. RenderLight
    // writes this vector again for each of its iterations.
    SetBuiltin(kBuiltinVectorLightShadowData, Vector4f(1.0f - light.GetShadowSettings().m_Strength, 0, 0, 0));
    RenderTexture* shadows = shadowMap;
    // A directional light's map becomes a screen-space texture, while the other types hand over
    // the map itself. A spot light's lighting pass does its own lookup and needs the matrix.
    if (light.GetType() == kLightDirectional)
        shadows = CollectDirectionalShadows(run, *shadowMap, light, pass.cullData, matrices);
    else if (light.GetType() == kLightSpot)
        pass.material.SetMatrix(names.worldToShadow[0], matrices[0]);
    if (shadows != nullptr)
    {
        // Half a texel in each direction, giving four sample points around a position; for a
        // texture 1024 wide, ox is about 0.00049.
        const float ox = 0.5f / float(shadows->GetWidth());
        const float oy = 0.5f / float(shadows->GetHeight());
        const Vector4f offsets[4] = {{-ox, -oy, 0, 0}, {ox, -oy, 0, 0}, {-ox, oy, 0, 0}, {ox, oy, 0, 0}};
        for (int i = 0; i < 4; ++i)
            SetMaterialVector(pass.material, names.shadowOffsets[i], offsets[i]);
        pass.material.SetTexture(names.shadowMap, shadows);
    }
    else
        SetNoShadowKeywords();
    // Drawing the shadows changed the render target and the matrices, and the light itself is
    // drawn next.
    ActivateWithTargetDepth(*pass.lightBuffer, run.target);
    device.SetViewMatrix(pass.savedView);
    device.SetProjectionMatrix(pass.savedProjection);
    return shadows;
}

// Must run before the material's SetPass for this light, because one material serves all lights
// and holds the previous light's values until then.
void SetLightProperties(Material& material, Light& light)
{
    const PrePassNames& names = Names();
    light.SetLightKeyword();
    const ColorRGBAf& c = light.GetColor();
    // The colour is doubled along with the intensity: a red of 0.5 at intensity 1.5 becomes 1.5.
    const float scale = 2.0f * light.GetIntensity();
    const ColorRGBAf color(c.r * scale, c.g * scale, c.b * scale, c.a * scale);
    Texture* cookie = light.GetCookie();
    // A spot light without a cookie of its own takes the render settings' one. Other types may go
    // without a cookie, and then no cookie texture or matrix is set.
    if (cookie == nullptr && light.GetType() == kLightSpot)
    {
        const RenderSettings* settings = GetRenderSettings();
        cookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
    }
    if (cookie != nullptr)
    {
        // The strongly negative bias pulls sampling towards the sharpest mip level.
        cookie->SetMipMapBias(-8.0f);
        material.SetTexture(names.lightTexture, cookie);
    }
    if (light.GetType() == kLightSpot)
    {
        // World space goes to light space, through the cone's perspective, then to texture
        // coordinates. After the divide a value v becomes 0.5 - 0.5 * v, so -1 maps to 1 and 1
        // maps to 0: the cone fills the texture, flipped on both axes.
        Matrix4x4f offset;
        offset.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0f, light.GetRange());
        const Matrix4x4f matrix = offset * scale * projection * light.GetWorldToLightMatrix();
        if (ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties())
            globals->SetMatrix(names.lightMatrix, matrix);
    }
    else if (cookie != nullptr)
    {
        // Point and directional cookies are read in the light's own space.
        Matrix4x4f matrix;
        light.CalculateLightMatrix(matrix);
        if (ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties())
            globals->SetMatrix(names.lightMatrix, matrix);
    }
    const Vector3f position = light.GetWorldPosition();
    const Vector3f forward = light.GetWorldAxis(Vector3f(0, 0, 1));
    const float range = light.GetRange();
    // w is the inverse squared range, so a squared distance times w reaches 1 just at the range's
    // edge; a range of 10 gives 0.01. A range of zero yields 0 and avoids the division.
    SetMaterialVector(
        material, names.lightPos,
        Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
    SetMaterialVector(material, names.lightDir, Vector4f(forward.x, forward.y, forward.z, 0.0f));
    material.SetColor(names.lightColor, color);
    material.SetTexture(names.lightFalloff, GetBuiltinAttenuationTexture());
}

// Adds one light to the light buffer. The result is non-null only for a directional main light
// with shadows, whose screen-space texture the caller then has to keep; in all other cases the
// shadow texture is already back in the pool.
RenderTexture* RenderLight(LightPass& pass, Light& light, bool isMain)
{
    PrePassRun& run = pass.run;
    Camera& camera = run.camera;
    const int mode = light.GetLightmappingMode();
    if (mode == kLightmappingBakedOnly || light.GetCullingMask() == 0)
        return nullptr;
    const Matrix4x4f& worldToCamera = run.context.loop->worldToCamera;
    const bool directional = light.GetType() == kLightDirectional;
    const Vector3f position = light.GetWorldPosition();
    bool beyondShadows = false;
    if (!directional)
    {
        // Depth of the nearest point of the light's sphere: a centre at depth 50 with range 10
        // gives 40. If that is past the far plane nothing visible is lit, and if it's past the
        // shadow distance no shadow map is drawn.
        const float nearDepth = ViewDepth(worldToCamera, position) - light.GetRange();
        beyondShadows = nearDepth > run.quality.distance;
        if (nearDepth > camera.GetFar() || (mode == kLightmappingAuto && beyondShadows))
            return nullptr;
    }
    const Rectf rect = CalculateLightScreenRect(pass.cullData.worldToClip, light);
    // An empty rectangle means the light touches nothing on screen. These exits come before the
    // buffer is made, so a view without visible lights doesn't take a full-size texture.
    if (rect.width <= 0.00001f || rect.height <= 0.00001f)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    // Made by the first light that gets this far. White stands for no light, the same as the
    // fallback buffer in RenderFinalPass.
    if (pass.lightBuffer == nullptr)
    {
        pass.lightBuffer = TakeTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, true);
        if (pass.lightBuffer == nullptr)
            return nullptr;
        ActivateWithTargetDepth(*pass.lightBuffer, run.target);
        device.Clear(kClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    }
    SetLightProperties(pass.material, light);

    RenderTexture* shadows = nullptr;
    // With no receivers in the box, or a light wholly past the shadow distance, a map would shadow
    // nothing, so its cost is saved.
    if (light.GetShadows() != 0 && !run.receivers.IsEmpty() && !beyondShadows && run.quality.shadows != 0 &&
        run.quality.distance > 0.0f)
        shadows = RenderLightShadows(pass, light);
    else
        SetNoShadowKeywords();

    // Each iteration draws the light's shape once more under another stencil test, so one light
    // can treat lightmapped and other pixels differently.
    PrePassLightIteration iterations[2];
    const int count = GetPrePassLightIterations(
        mode, pass.lightmapsMode != 0, ExcludedLayerBits(run.layers, light.GetCullingMask()), iterations);
    const Vector4f& fade = run.fade;
    const float strength = light.GetShadowSettings().m_Strength;
    // The box's corners lie sqrt(3), about 1.7321, ranges from its centre. If they could reach the
    // near plane the box would be clipped and miss pixels, so a screen quad is drawn. With range
    // 10 and near 0.3 the limit is 17.6213: a light at depth 15 gets the quad, one at depth 20 the
    // box.
    const bool asQuad = directional || ViewDepth(worldToCamera, position) <=
                                           light.GetRange() * 1.7321f + 1.001f * camera.GetNear();
    for (int i = 0; i < count; ++i)
    {
        const bool first = i == 0;
        // The two iterations swap the fade's z and w: the first has them in the shadow vector and
        // zeros in the lightmap one, the second the other way round. The second reaches only
        // lightmapped pixels within the shadow distance.
        SetBuiltin(kBuiltinVectorLightmapFade,
                   first ? Vector4f(fade.x, fade.y, 0, 0) : Vector4f(fade.x, fade.y, fade.z, fade.w));
        SetBuiltin(kBuiltinVectorLightShadowData, first ? Vector4f(1.0f - strength, fade.y, fade.z, fade.w)
                                                        : Vector4f(1.0f - strength, fade.y, 0, 0));
        if (pass.material.SetPass(0) == nullptr)
            continue;
        // Equality under the read mask picks the pixels; keeping the stencil leaves the marks
        // intact for the lights that follow.
        device.SetStencilState(MakeStencil(true, iterations[i].readMask, 255, kFuncEqual, kStencilOpKeep),
                               iterations[i].reference);
        if (asQuad)
        {
            // The quad needs an orthographic matrix, while boxes and later lights need the
            // camera's, so those are put back straight after.
            LoadOrthoMatrix(device, 0.0f, camera.GetFar());
            DrawScreenQuad(device, camera, rect);
            device.SetViewMatrix(pass.savedView);
            device.SetProjectionMatrix(pass.savedProjection);
        }
        else
            DrawLightBox(device, position, light.GetRange());
    }
    if (shadows == nullptr)
        return nullptr;
    // Only a directional light's shadows are in screen space for the forward loop.
    if (isMain && directional)
        return shadows;
    // Each iteration has sampled the texture by now, so the next light may reuse it.
    GetRenderBufferManager().ReleaseTempBuffer(shadows);
    return nullptr;
}

RenderTexture* RenderLighting(PrePassRun& run, RenderTexture& depth, RenderTexture& normals,
                              RenderTexture*& shadowTexture)
{
    // Set first, so the caller has a defined value on the early return too.
    shadowTexture = nullptr;
    const LightmapSettings* lightmaps = GetLightmapSettings();
    ShadowCullData cullData;
    SetupShadowCullData(run.camera, run.context.loop->cameraPosition, cullData, false);
    if (!run.receivers.IsEmpty())
    {
        // A flat receiver such as a ground plane has a box without height; growing it gives 0.02
        // of thickness. An empty box is left alone so that it's still recognised as empty.
        run.receivers.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        run.receivers.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    Material* material = gLightingMaterial.Get();
    if (material == nullptr)
        return nullptr;
    const PrePassNames& names = Names();
    if (ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties())
    {
        globals->SetTexture(names.cameraDepth, &depth);
        globals->SetTexture(names.cameraNormals, &normals);
    }
    GfxDevice& device = GetGfxDevice();
    NormalizationAndBackfaceOff();
    SetStencilOff();
    const SavedMatrices saved(device);
    // The light boxes are given in world space.
    device.SetWorldMatrix(Matrix4x4f::identity);
    RenderTexture* lightBuffer = nullptr;
    LightPass pass{run,
                   *material,
                   cullData,
                   lightBuffer,
                   lightmaps != nullptr ? lightmaps->m_LightmapsMode : 0,
                   saved.view,
                   saved.projection};
    LightManager& lights = GetRenderLoopLightManager();
    Light* main = lights.GetMainLight();
    // The main light is held back and drawn last, so the cascade matrices and splits set for its
    // shadows aren't overwritten by another directional light. Without a main light every entry is
    // drawn here.
    for (const LightEntry& entry : lights.GetLights())
        if (entry.light != main)
            RenderLight(pass, *entry.light, false);
    if (main != nullptr)
    {
        shadowTexture = RenderLight(pass, *main, true);
        // The texture outlives this function because the caller passes it on in the results, so
        // it's registered with the loop and not released here.
        if (shadowTexture != nullptr)
            run.context.loop->AddTemporaryTexture(*shadowTexture);
    }
    SetNoShadowKeywords();
    saved.Restore(device);
    const Vector4f& fade = run.fade;
    const bool single = pass.lightmapsMode == 0;
    // The light iterations left their own values in this vector, so it's set anew for the final
    // pass. With lightmaps mode 0, z and w are 1 in place of the fade.
    SetBuiltin(kBuiltinVectorLightmapFade,
               Vector4f(fade.x, fade.y, single ? 1.0f : fade.z, single ? 1.0f : fade.w));
    SetStencilOff();
    return lightBuffer;
}

void RenderFinalPass(PrePassRun& run, RenderTexture* lightBuffer)
{
    PrePassRenderLoop& context = run.context;
    GfxDevice& device = GetGfxDevice();
    NormalizationAndBackfaceOff();
    // No light was drawn. The objects' passes still read a light buffer, so they get one that is
    // white throughout, for which 16 by 16 is enough.
    if (lightBuffer == nullptr)
    {
        lightBuffer = TakeTexture(16, 16, kDepthFormatNone, kRTFormatARGB32, false);
        if (lightBuffer != nullptr)
        {
            RenderTexture::SetActive(lightBuffer);
            device.Clear(kClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        }
    }
    // The camera's target must be bound again, as the lights or the clear above left another one
    // active.
    run.camera.PrepareForRendering(kRenderFlagSetTarget);
    if (ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties())
        globals->SetTexture(Names().lightBuffer, lightBuffer);
    device.SetViewMatrix(context.loop->worldToCamera);
    const std::uint32_t enabledOptions = GetEnabledPassOptions();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    DeferredPassWalk walk(context);
    for (const RenderObject& object : *context.objects)
    {
        const int subShaderIndex = DeferredSubShader(object);
        if (subShaderIndex < 0)
            continue;
        const ShaderLang::SubShader& subShader = *GetSubShader(*object.shader, subShaderIndex);
        // The lightmap is part of the key here, so all objects of a batch share what
        // SetupRendererLightmap sets up for the first.
        const BatchKey key = KeyOf(object, subShaderIndex, true);
        walk.Begin(key, object);
        for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
        {
            if (GetUsablePassLightMode(subShader, pass, enabledOptions) != ShaderLang::kLightModePrePassFinal)
                continue;
            // This pass writes no stencil, so the reference is constant and only a change of pass
            // forces a flush.
            if (walk.NeedsApply(pass, 0))
            {
                SetupRendererLightmap(lightmaps, key.lightmapIndex, key.tiling, false);
                walk.m_Channels = ApplyRenderLoopPass(PassDrawState{
                    object.material, object.shader, subShaderIndex, pass, object.node->transformType});
            }
            walk.Queue(object);
        }
    }
    // Queued draws still read the light buffer, so they go out before it's released.
    context.batch.Flush();
    GetRenderBufferManager().ReleaseTempBuffer(lightBuffer);
}

// Needs the depth and normals that RenderLighting made global, which is why the blit has no source
// texture. It leaves its own texture active, so the caller must bind the camera's target again.
RenderTexture* CombineDepthNormals(PrePassRenderLoop& context)
{
    Material* material = gCombineMaterial.Get();
    RenderTexture* texture =
        material != nullptr ? TakeTexture(-1, -1, kDepthFormatNone, kRTFormatARGB32, false) : nullptr;
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    GetGfxDevice().Clear(kClearColor, ColorRGBAf(0.5f, 0.5f, 1, 1), 1.0f, 0);
    BlitWithMaterial(nullptr, texture, *material, 0);
    context.loop->AddTemporaryTexture(*texture);
    if (ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties())
        globals->SetTexture(Names().depthNormals, texture);
    return texture;
}

// A layer is reported when at least one light leaves it out. Lights with an empty mask are passed
// over, as RenderLight skips them and they would otherwise mark all 32 layers. Masks lacking layer
// 5 and layer 9 give those two bits; no lights give 0.
std::uint32_t ExcludedLayers()
{
    std::uint32_t all = 0xFFFFFFFFu;
    for (const LightEntry& entry : GetRenderLoopLightManager().GetLights())
        if (entry.light->GetCullingMask() != 0)
            all &= entry.light->GetCullingMask();
    return ~all;
}

// The opaque objects sorted as the deferred passes draw them.
void SortObjects(RenderObjects& objects)
{
    std::stable_sort(objects.begin(), objects.end(),
                     [](const RenderObject& a, const RenderObject& b)
                     {
                         // The render queue comes before everything else, so batching can't move
                         // an object across queues. Within a queue, statically batched objects
                         // come before index 0, then equal materials stand together, which keeps
                         // state changes few. Every object needs a material, since it's read
                         // without a check.
                         if (a.queue != b.queue)
                             return a.queue < b.queue;
                         if (a.staticBatchIndex != b.staticBatchIndex)
                             return a.staticBatchIndex > b.staticBatchIndex;
                         const int ia = a.material->GetInstanceID();
                         const int ib = b.material->GetInstanceID();
                         if (ia != ib)
                             return ia < ib;
                         // The larger sortDistance goes first; full ties keep their incoming order
                         // because the sort is stable.
                         return a.sortDistance > b.sortDistance;
                     });
}
} // namespace

// The caller owns the result and gives it back through DeletePrePassRenderLoop.
PrePassRenderLoop* CreatePrePassRenderLoop()
{
    return new PrePassRenderLoop();
}

void DeletePrePassRenderLoop(PrePassRenderLoop* context)
{
    delete context;
}

// Hands stencil bits 3 to 6 to the lowest four layers in the mask and -1 to all others. With
// layers 5 and 9 in the mask, table[5] is 3 and table[9] is 4. From a fifth layer on there is no
// bit left, so those layers can't be told apart in the stencil.
void BuildPrePassLayerTable(std::uint32_t excludedLayers, PrePassLayerTable& table)
{
    int next = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        table[layer] = -1;
        if ((excludedLayers & (1u << layer)) != 0 && next < kLayerStencilBits)
            table[layer] = kFirstLayerStencilBit + next++;
    }
}

int GetPrePassLightIterations(int lightmappingMode, bool dualLightmaps, std::uint32_t excludedLayerBits,
                              PrePassLightIteration out[2])
{
    int count = 1;
    // A light that isn't Auto lights every deferred pixel: only bit 0 is looked at.
    if (lightmappingMode != kLightmappingAuto)
        out[0] = {1, 1};
    else if (!dualLightmaps)
        out[0] = {3, 3};
    else
    {
        // With dual lightmaps a second iteration adds lightmapped pixels within the shadow
        // distance: reference 1 under mask 7 needs bit 0 set and bits 1 and 2 clear. No pixel
        // matches both iterations, since they want opposite values of bit 1.
        out[0] = {3, 3};
        out[1] = {1, 7};
        count = 2;
    }
    // The layer bits join the mask but not the reference, so a pixel carrying one fails the test.
    // With reference 3 and layer bit 8 the mask is 11: a pixel of 3 passes, a pixel of 11 doesn't.
    for (int i = 0; i < count; ++i)
        out[i].readMask |= static_cast<int>(excludedLayerBits);
    return count;
}

// Sorts the caller's list in place and keeps pointers to it and to the loop in the context, which
// are good only for this call. handedBack should come in empty, since the base pass appends to it,
// while the two fallbacks replace it with the full list.
void DoPrePassRenderLoop(PrePassRenderLoop& context, RenderLoop& loop, RenderObjects& objects,
                         RenderObjects& handedBack, PrePassResults& results)
{
    results = PrePassResults();
    context.loop = &loop;
    context.objects = &objects;
    SortObjects(objects);
    Camera& camera = *loop.camera;
    const ShadowQuality quality = GetShadowQuality();
    const Vector4f fade = CalculateShadowFadeParams(camera.GetFar(), quality.distance, 1.0f);
    SetBuiltin(kBuiltinVectorLightmapFade, fade);
    const RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambient = settings != nullptr ? settings->GetAmbientLight() : ColorRGBAf(0, 0, 0, 0);
    SetBuiltin(kBuiltinVectorAmbient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));

    // The passes share the target's depth and stencil: without a render
    // texture to draw into, every object goes to the forward loop.
    RenderTexture* target = dynamic_cast<RenderTexture*>(camera.GetCurrentTargetTexture());
    // The surfaces must exist before the depth surface is asked for below.
    if (target != nullptr && !target->IsCreated())
        target->Create();
    if (target == nullptr || target->GetDepthSurface() == nullptr)
    {
        handedBack = objects;
        return;
    }
    PrePassLayerTable layers;
    // The base pass writes these bits and the lights mask with them, so one table is built up
    // front for both.
    BuildPrePassLayerTable(ExcludedLayers(), layers);
    PrePassRun run{context, camera, *target, layers, quality, fade, MinMaxBox()};

    RenderTexture* normals = RenderBasePass(run, handedBack);
    // Nothing has been drawn yet, so the whole list can still go to another loop once the target
    // is bound again.
    if (normals == nullptr)
    {
        camera.PrepareForRendering(kRenderFlagSetTarget);
        handedBack = objects;
        return;
    }
    // Holds the normals texture until the separate depth below takes its place.
    results.depthTarget = normals;
    // A render texture's depth is not a texture here: the lights read a
    // depth texture drawn once more.
    RenderTexture* depth = RenderSeparateDepth(run);
    if (depth != nullptr)
    {
        results.depthTarget = depth;
        results.depthDrawnSeparately = true;
        // Done before the lighting, because the main light's shadows are collected from this
        // depth.
        AddHandedBackToDepth(run, *depth, true, handedBack);
    }
    // Without a depth texture the lights have nothing to read, so lighting is skipped and the
    // final pass runs with the white buffer.
    RenderTexture* lightBuffer =
        depth != nullptr ? RenderLighting(run, *depth, *normals, results.shadowTexture) : nullptr;
    RenderFinalPass(run, lightBuffer);
    // Bit 1 of the mode asks for depth and normals packed in one texture.
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        results.depthNormals = CombineDepthNormals(context);
        camera.PrepareForRendering(kRenderFlagSetTarget);
    }
    // Leaves the camera's view matrix in place for whatever is drawn after this loop.
    GetGfxDevice().SetViewMatrix(loop.worldToCamera);
    NormalizationAndBackfaceOff();
}
