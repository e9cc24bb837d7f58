/*
 * Keeps the registered lights sorted by instance ID and works out, for each drawn object, which of
 * them light it and in what role. CollectLightsForObject culls and ranks the lights into a scratch
 * buffer; the two Find...ForObject queries turn that ranking into a block in the output buffer and
 * cut the scratch buffer back. Bounds and main light brightness are cached, so a changed light has
 * to be passed to UpdateLightBounds or UpdateLight before the queries see the change. The free
 * functions at the end fold lights into SH coefficients or bind a chosen list to the device.
 */
#include "Runtime/Camera/LightManager.h"

#include "Runtime/Camera/GrowableBuffer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Sphere.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The records of the buffers keep the light pointers after them aligned.
static_assert(sizeof(ForwardLightsBlock) % alignof(Light*) == 0);
static_assert(sizeof(VertexLightsBlock) % alignof(Light*) == 0);
static_assert(sizeof(LightCandidate) % alignof(Light*) == 0);

namespace
{
// Half size of the box stored for a directional light. The object query skips the box test for
// that type, so the value matters only to readers of the stored bounds.
constexpr float kDirectionalExtent = 1000000.0f;
// Added to or taken from an importance to rank render modes ahead of brightness: an important
// light of 0.5 scores 1000.5, an automatic one of 3 stays at 3, and a not important one of 2
// scores -998. CloseToNeighbours uses the same value as its threshold.
constexpr float kRenderModeBias = 1000.0f;
// SetupForwardVertexLightParams has the same number of slots, so the two limits have to change
// together.
constexpr int kMaxVertexLights = 4;
constexpr int kMaxFixedFunctionLights = 8;
// 2 x the square root of pi: the ambient colour as SH band 0.
constexpr float kAmbientToSH = 3.5449078f;
// 16 pi / 17.
constexpr float kLightToSH = 2.956793f;

// A spot light also gets the box of its whole range, which is larger than its cone;
// CollectLightsForObject does the exact cone test later. The result is stored in the entry and
// goes stale when the light's type, range or position changes.
AABB ComputeLightBounds(const Light& light)
{
    if (light.GetType() == kLightDirectional)
        return AABB(Vector3f::zero, Vector3f(kDirectionalExtent, kDirectionalExtent, kDirectionalExtent));
    const float range = light.GetRange();
    return AABB(light.GetWorldPosition(), Vector3f(range, range, range));
}

// The weights add up to 1, so white of strength 1 gives 1.
float Luminance(const ColorRGBAf& color)
{
    return 0.3f * color.r + 0.59f * color.g + 0.11f * color.b;
}

float RenderModeBias(int mode)
{
    if (mode == kLightRenderImportant)
        return kRenderModeBias;
    if (mode == kLightRenderNotImportant)
        return -kRenderModeBias;
    return 0.0f;
}

bool ReachesLayer(const Light& light, std::uint32_t layerMask)
{
    return (light.GetCullingMask() & layerMask) != 0;
}

// The mask keeps the shift below 32, beyond which it would be undefined; layer 33 therefore maps
// to bit 1.
std::uint32_t LayerBit(int layer)
{
    return 1u << (layer & 31);
}

// Equal importances keep the set's order, so that every run sorts alike.
bool MoreImportant(const LightCandidate& a, const LightCandidate& b)
{
    // std::sort needs a strict weak ordering, which a NaN would break. CollectLightsForObject
    // replaces NaN before it sorts.
    if (a.importance != b.importance)
        return a.importance > b.importance;
    return a.light->GetInstanceID() < b.light->GetInstanceID();
}

int GetFixedFunctionLightLimit()
{
    return std::min(gGraphicsCaps.maxLights, kMaxFixedFunctionLights);
}

// What the queries read of a drawn object; one that no cull has seen is
// taken as its world box in world space.
struct ObjectSpace
{
    // Keeps a reference to the node's box and a pointer to the visible node's matrix, not copies,
    // so an ObjectSpace must not outlive the node it was made from.
    explicit ObjectSpace(const SceneNode& node) : worldBounds(node.worldAABB)
    {
        if (const VisibleNode* visible = node.visibleNode)
        {
            localToWorld = &visible->worldMatrix;
            invScale = visible->invScale;
            localBounds = visible->localAABB;
        }
        else
            localBounds = node.worldAABB;
        // The renderer's layer wins over the node's own when there is a renderer.
        const int layer = node.renderer != nullptr ? node.renderer->GetLayer() : node.layer;
        layerMask = LayerBit(layer);
    }

    const AABB& worldBounds;
    const Matrix4x4f* localToWorld = &Matrix4x4f::identity;
    float invScale = 1.0f;
    AABB localBounds;
    std::uint32_t layerMask = 0;
};

// How far light j's importance lies between its neighbours', within [0, 1].
float Fade(const LightCandidate* candidates, int j)
{
    // Reads both neighbours, so j must lie between 1 and count - 2. Importances of 4, 3 and 2 give
    // 1 / 2.001, about 0.5. The 0.001 keeps the divisor above zero when all three are equal, and
    // the fade is then 0.
    const float below = candidates[j + 1].importance;
    const float fade = (candidates[j].importance - below) / (candidates[j - 1].importance - below + 0.001f);
    // Written as a negated comparison so that a NaN also ends up as 0.
    if (!(fade > 0.0f))
        return 0.0f;
    return fade < 1.0f ? fade : 1.0f;
}

// No lights, fades of 1 and the ambient as SH band 0. Set field by field:
// zeroing the whole record (or the bands after 0) takes a slow string
// instruction per object; band 0 on its own lets the zero bands become a few
// vector stores rather than a loop of single ones.
void StartForwardBlock(ForwardLightsBlock& block, const ColorRGBAf& ambient)
{
    block.sh[0][0] = ambient.r * kAmbientToSH;
    block.sh[0][1] = ambient.g * kAmbientToSH;
    block.sh[0][2] = ambient.b * kAmbientToSH;
    for (int k = 1; k < 9; ++k)
        for (int c = 0; c < 3; ++c)
            block.sh[k][c] = 0.0f;
    block.mainLight = nullptr;
    block.pixelLightCount = 0;
    block.vertexLightCount = 0;
    block.pixelLightFade = 1.0f;
    block.vertexLightFade = 1.0f;
}

// A span of 1000 or more usually means that the neighbours differ in render mode, where the bias
// rather than brightness decides the order and a fade would say nothing: 1005, 3 and 2 span 1003
// and are refused. Like Fade, it needs a candidate on either side of j.
bool CloseToNeighbours(const LightCandidate* candidates, int j)
{
    return candidates[j - 1].importance - candidates[j + 1].importance < kRenderModeBias;
}
} // namespace

// A binary search, which works only while the set stays sorted and an ID does not change during
// membership. The pointer comparison rejects a different light that has the same ID.
std::vector<LightEntry>::iterator LightManager::Find(const Light& light)
{
    const int id = light.GetInstanceID();
    auto found = std::lower_bound(m_Lights.begin(), m_Lights.end(), id,
                                  [](const LightEntry& entry, int value)
                                  { return entry.light->GetInstanceID() < value; });
    return found != m_Lights.end() && found->light == &light ? found : m_Lights.end();
}

void LightManager::AddLight(Light& light)
{
    if (Find(light) == m_Lights.end())
    {
        const int id = light.GetInstanceID();
        // Inserting at the lower bound keeps the ID order that Find relies on.
        auto position = std::lower_bound(m_Lights.begin(), m_Lights.end(), id,
                                         [](const LightEntry& entry, int value)
                                         { return entry.light->GetInstanceID() < value; });
        m_Lights.insert(position, LightEntry{ComputeLightBounds(light), &light});
    }
    // Also runs for a light that was already present, so adding it again refreshes the main light
    // choice but not the stored bounds.
    UpdateLight(light);
}

void LightManager::RemoveLight(Light& light)
{
    const auto found = Find(light);
    if (found != m_Lights.end())
        m_Lights.erase(found);
    // The entry is erased first, so the rescan cannot choose the departing light again.
    if (m_MainLight == &light)
        FindMainLight();
}

void LightManager::UpdateLight(Light& light)
{
    // Only lights of the set may become the main light, which must not outlive it.
    if (Find(light) == m_Lights.end())
        return;
    const float brightness = light.GetMainLightBrightness();
    // Only a dimmed main light needs the full scan, since another light may now beat it: if it
    // falls from 2 to 1 while another stands at 1.5, the other takes over. In the remaining cases
    // one comparison is enough, and a main light that got brighter just updates its stored value.
    if (m_MainLight == &light && brightness < m_MainLightBrightness)
        FindMainLight();
    else if ((m_MainLight == nullptr || brightness > m_MainLightBrightness) && brightness > 0.0f)
    {
        m_MainLight = &light;
        m_MainLightBrightness = brightness;
    }
}

// Needed after a change of type, range or position, because the object query tests the stored box
// first and would otherwise cull against the old place.
void LightManager::UpdateLightBounds(Light& light)
{
    const auto found = Find(light);
    if (found != m_Lights.end())
        found->bounds = ComputeLightBounds(light);
}

// Starts from nothing, so a set without a light of positive brightness leaves the main light null.
// The strict comparison makes the lowest instance ID win a tie.
void LightManager::FindMainLight()
{
    m_MainLight = nullptr;
    m_MainLightBrightness = 0.0f;
    for (const LightEntry& entry : m_Lights)
    {
        const float brightness = entry.light->GetMainLightBrightness();
        if (brightness > 0.0f && (m_MainLight == nullptr || brightness > m_MainLightBrightness))
        {
            m_MainLight = entry.light;
            m_MainLightBrightness = brightness;
        }
    }
}

// Appends to the list without clearing it.
void LightManager::GetLightsOfType(int type, int layer, std::vector<Light*>& out) const
{
    for (const LightEntry& entry : m_Lights)
    {
        if (entry.light->GetType() == type && ReachesLayer(*entry.light, LayerBit(layer)))
            out.push_back(entry.light);
    }
}

// Each light passes cheap tests first (box, lightmapping mode, layer) and then an exact shape test
// in the object's local space. The survivors are scored, appended to the scratch buffer and
// sorted. The caller has to note the buffer's size beforehand to find the candidates and to drop
// them afterwards.
int LightManager::CollectLightsForObject(const AABB& worldBounds, const AABB& localBounds,
                                         const Matrix4x4f& localToWorld, float invScale,
                                         std::uint32_t layerMask, GrowableBuffer& scratch,
                                         bool excludeLightmappedMode) const
{
    const std::size_t first = scratch.GetSize();
    int count = 0;
    for (const LightEntry& entry : m_Lights)
    {
        const Light& light = *entry.light;
        // The bounds first: most lights reach few of the objects.
        const int type = light.GetType();
        if (type != kLightDirectional && !AABBsOverlap(worldBounds, entry.bounds))
            continue;
        const int lightmapping = light.GetLightmappingMode();
        // Lights that are baked only are dropped for every object, automatic ones only when the
        // caller asks for it, as the queries do for lightmapped objects.
        if (lightmapping == kLightmappingBakedOnly ||
            (excludeLightmappedMode && lightmapping == kLightmappingAuto) || !ReachesLayer(light, layerMask))
            continue;
        float importance = Luminance(light.GetColor()) * light.GetIntensity();
        if (type == kLightDirectional)
        {
            // Lifts a directional light with shadows above similar ones, so that it is picked
            // earlier: 0.5 becomes 8.
            if (light.GetShadows() != 0)
                importance *= 16.0f;
        }
        else
        {
            const Vector3f position = light.GetWorldPosition();
            if (type == kLightSpot)
            {
                // The cone is tested as a frustum. Because localToWorld is part of the product,
                // the extracted planes lie in the object's local space, where its box can fit
                // tighter than the world box. The near distance is tiny but not zero, since zero
                // would make the projection degenerate.
                Matrix4x4f projection;
                projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, light.GetRange());
                Matrix4x4f flipZ;
                flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
                const Matrix4x4f objectToLightClip =
                    projection * ((flipZ * light.GetWorldToLightMatrix()) * localToWorld);
                Plane planes[6];
                ExtractProjectionPlanes(objectToLightClip, planes);
                if (!TestAABBAgainstFrustum(localBounds, planes))
                    continue;
            }
            else if (type == kLightPoint)
            {
                // Brings the light's position into local space without inverting the matrix. For a
                // rotation with uniform scale s, a dot product with a column gives s * s times the
                // local coordinate, hence the square of invScale. With s = 2 and a local x of 3, d
                // is 6 long, the dot product is 12, and 12 * 0.25 gives 3 again. A range of 10
                // shrinks to 5 in the same way.
                const Vector3f d = position - localToWorld.GetPosition();
                const Vector3f column0(localToWorld.Get(0, 0), localToWorld.Get(1, 0),
                                       localToWorld.Get(2, 0));
                const Vector3f column1(localToWorld.Get(0, 1), localToWorld.Get(1, 1),
                                       localToWorld.Get(2, 1));
                const Vector3f column2(localToWorld.Get(0, 2), localToWorld.Get(1, 2),
                                       localToWorld.Get(2, 2));
                const float scale = invScale * invScale;
                const Vector3f center(Dot(d, column0) * scale, Dot(d, column1) * scale,
                                      Dot(d, column2) * scale);
                if (!TestSphereAgainstAABB(localBounds, Sphere(center, invScale * light.GetRange())))
                    continue;
            }
            // Distance is measured to the centre of the world box, so a large object is ranked as
            // if it were a point there.
            importance *= light.GetAttenuation(SqrMagnitude(position - worldBounds.m_Center));
        }
        // Added after the attenuation, so that distance cannot shrink the gap between render
        // modes.
        importance += RenderModeBias(light.GetRenderMode());
        // Sorting needs an order: a damaged light (a range of 0, say) ranks last.
        if (std::isnan(importance))
            importance = std::numeric_limits<float>::lowest();
        scratch.AppendRecord<LightCandidate>() = LightCandidate{entry.light, importance};
        ++count;
    }
    // The pointer is taken only after the last append, so none is held while the buffer grows.
    LightCandidate* candidates = scratch.At<LightCandidate>(first);
    std::sort(candidates, candidates + count, MoreImportant);
    return count;
}

// Takes the head of the ranking up to the fixed-function limit. The block is appended even when no
// light reaches the object, with a count of 0. The two buffers must be different ones, since the
// final shrink of the scratch buffer would otherwise cut off the block.
void LightManager::FindVertexLightsForObject(const SceneNode& node, bool lightmapped, GrowableBuffer& output,
                                             GrowableBuffer& scratch) const
{
    const std::size_t scratchSize = scratch.GetSize();
    const ObjectSpace object(node);
    const int count = CollectLightsForObject(object.worldBounds, object.localBounds, *object.localToWorld,
                                             object.invScale, object.layerMask, scratch, lightmapped);
    const int n = std::min(count, GetFixedFunctionLightLimit());
    output.AppendRecord<VertexLightsBlock>().lightCount = n;
    const LightCandidate* candidates = scratch.At<LightCandidate>(scratchSize);
    for (int i = 0; i < n; ++i)
        output.AppendRecord<Light*>() = candidates[i].light;
    scratch.ShrinkTo(scratchSize);
}

// The ranked candidates are dealt out in order: one base directional light, then pixel lights,
// then up to four vertex lights, and the rest into SH. The last pixel light and the last vertex
// light may get a fade below 1, to soften the change when the ranking shifts. As in the vertex
// query, output and scratch must be different buffers.
void LightManager::FindForwardLightsForObject(const SceneNode& node, bool lightmapped, bool vertexLightsOnly,
                                              int pixelLightLimit, bool noPixelLights,
                                              const ColorRGBAf& ambient, GrowableBuffer& output,
                                              GrowableBuffer& scratch) const
{
    const std::size_t scratchSize = scratch.GetSize();
    const ObjectSpace object(node);
    const int count = CollectLightsForObject(object.worldBounds, object.localBounds, *object.localToWorld,
                                             object.invScale, object.layerMask, scratch, lightmapped);
    const LightCandidate* candidates = scratch.At<LightCandidate>(scratchSize);

    // Room for the block and every candidate (the fading pixel light may
    // also be a vertex light), built in place; the unused rest is given back.
    const std::size_t blockOffset = output.GetSize();
    output.Append(sizeof(ForwardLightsBlock) + sizeof(Light*) * (count + 1));
    // This reference and the lights pointer below point into the output buffer, so nothing may be
    // appended to it before finish runs.
    ForwardLightsBlock& block = *new (output.At<ForwardLightsBlock>(blockOffset)) ForwardLightsBlock;
    StartForwardBlock(block, vertexLightsOnly ? ColorRGBAf(0, 0, 0, 0) : ambient);
    Light** lights = output.At<Light*>(blockOffset + sizeof(ForwardLightsBlock));
    // Reads the counts from the block when called, so they must be final by then: 2 pixel and 3
    // vertex lights keep five pointers.
    const auto finish = [&]
    {
        output.ShrinkTo(blockOffset + sizeof(ForwardLightsBlock) + sizeof(Light*) * block.GetLightCount());
        scratch.ShrinkTo(scratchSize);
    };

    if (vertexLightsOnly)
    {
        // Here the limit is the device's, at most eight, and directional lights take slots like
        // the others. The base light stays null, the fades stay 1 and the SH term stays zero.
        block.vertexLightCount = std::min(count, GetFixedFunctionLightLimit());
        for (int i = 0; i < block.vertexLightCount; ++i)
            lights[i] = candidates[i].light;
        finish();
        return;
    }

    // The set's main light is preferred as the base light, but only if it reaches the object's
    // layer and has no cookie. Otherwise the loop below may choose a substitute.
    if (m_MainLight != nullptr && ReachesLayer(*m_MainLight, object.layerMask) &&
        m_MainLight->GetCookie() == nullptr)
        block.mainLight = m_MainLight;

    // Pixel lights go straight to the output; vertex lights follow them, with
    // room for the fading last pixel light in front.
    Light* vertexLights[kMaxVertexLights + 1];
    int lastPixelIndex = -1;
    for (int i = 0; i < count; ++i)
    {
        Light* light = candidates[i].light;
        const int mode = light->GetRenderMode();
        // It is already the base light; listing it again would light the object twice.
        if (light == block.mainLight)
            continue;
        // Candidates come in descending importance, so the first suitable directional light
        // becomes the base light.
        if (block.mainLight == nullptr && light->GetType() == kLightDirectional &&
            mode != kLightRenderNotImportant && light->GetCookie() == nullptr)
        {
            block.mainLight = light;
            continue;
        }
        // Important lights ignore the limit but still use it up: with a limit of 2, three
        // important lights all become pixel lights, and an automatic one after them gets no slot.
        const bool wantsPixel = mode == kLightRenderImportant ||
                                (mode != kLightRenderNotImportant && block.pixelLightCount < pixelLightLimit);
        // With noPixelLights set, even important lights fall through to the vertex or SH handling
        // below.
        if (wantsPixel && !noPixelLights)
        {
            lights[block.pixelLightCount++] = light;
            // Remembers a candidate index, not a position in the output. Only a light that fills
            // the last slot under the limit can fade; important lights keep their full strength.
            if (block.pixelLightCount == pixelLightLimit && mode != kLightRenderImportant)
                lastPixelIndex = i;
            continue;
        }
        // A lightmapped object gets neither vertex lights nor SH from the lights left over.
        if (lightmapped)
            continue;
        // The vertex slots hold only lights with a position, so directional lights go into SH, as
        // does whatever comes after the fourth vertex light.
        if (light->GetType() == kLightDirectional || block.vertexLightCount == kMaxVertexLights)
            AddLightToSH(node, *light, block.sh, 1.0f);
        else
            vertexLights[1 + block.vertexLightCount++] = light;
    }

    // Computed before the fading pixel light is repeated below, so the repeat does not shift it.
    int lastIndex = block.pixelLightCount + block.vertexLightCount - 1;
    int firstVertexLight = 1;
    const int p = lastPixelIndex;
    // The fade needs a candidate on both sides, so a sole pixel light at index 0 keeps its full
    // strength.
    if (p > 0 && p < count - 1 && CloseToNeighbours(candidates, p))
    {
        // Falls to 0 as the next candidate catches up, so the two can change places without a
        // visible jump.
        block.pixelLightFade = Fade(candidates, p);
        if (!lightmapped)
        {
            Light* fading = candidates[p].light;
            // The part that the pixel light loses is given back in a cheaper form: a fade of 0.7
            // puts 0.3 of a directional light into SH. Other types go into the reserved front
            // slot, where SetupForwardVertexLightParams applies the same remainder.
            if (fading->GetType() == kLightDirectional)
                AddLightToSH(node, *fading, block.sh, 1.0f - block.pixelLightFade);
            else
            {
                vertexLights[0] = lights[block.pixelLightCount - 1];
                firstVertexLight = 0;
                // With four vertex lights already chosen, the repeat makes five, and the least
                // important one at the end is dropped.
                if (++block.vertexLightCount > kMaxVertexLights)
                {
                    block.vertexLightCount = kMaxVertexLights;
                    --lastIndex;
                }
            }
        }
    }
    if (block.vertexLightCount > 0 && lastIndex > 0 && lastIndex < count - 1 &&
        CloseToNeighbours(candidates, lastIndex))
        block.vertexLightFade = Fade(candidates, lastIndex);

    // Copied only now because the vertex lights start right after the pixel lights, whose number
    // was not known until the loop ended.
    for (int i = 0; i < block.vertexLightCount; ++i)
        lights[block.pixelLightCount + i] = vertexLights[firstVertexLight + i];
    finish();
}

// Adds to the coefficients already there, so the caller must have initialised them. The object is
// treated as one point with one direction d towards the light.
void AddLightToSH(const SceneNode& node, const Light& light, float sh[9][3], float weight)
{
    const AABB& worldBounds = node.worldAABB;
    const Vector3f lightPosition = light.GetWorldPosition();
    Vector3f d;
    if (light.GetType() == kLightDirectional)
        d = light.GetWorldAxis(Vector3f(0, 0, -1));
    else
    {
        const Vector3f v = lightPosition - worldBounds.m_Center;
        const float length = Magnitude(v);
        // A light at the very centre has no direction. A zero d removes the linear terms and
        // leaves only the constant parts of the basis.
        d = length > 0.00001f ? v / length : Vector3f::zero;
    }

    float intensity = light.GetIntensity();
    if (light.GetType() != kLightDirectional)
    {
        const ObjectSpace object(node);
        // Dividing by invScale turns the local extent back into world units; r2 is then the
        // squared half diagonal of the box.
        const Vector3f extent = object.localBounds.m_Extent / object.invScale;
        const float r2 = SqrMagnitude(extent);
        const float range2 = light.GetRange() * light.GetRange();
        // Weakens a light that is small against the object: a range of 5 and a half diagonal of 10
        // leave 25 / 100, a quarter.
        if (r2 > range2)
            intensity *= range2 / r2;
        // A light inside the object's radius is attenuated as if it stood on that radius, so a
        // small distance to the centre does not make it overly bright.
        intensity *= light.GetAttenuation(std::max(r2, SqrMagnitude(lightPosition - worldBounds.m_Center)));
    }

    const ColorRGBAf& color = light.GetColor();
    const float scale = intensity * 2.0f * weight * kLightToSH;
    const float c[3] = {color.r * scale, color.g * scale, color.b * scale};
    // The nine SH basis values for d, whose order and signs ConvertSHToShaderParams relies on. For
    // d = (0, 0, 1) only entries 0, 2 and 6 are nonzero: about 0.282, 0.489 and 0.631.
    const float basis[9] = {0.2820948f,
                            -0.48860252f * d.y,
                            0.48860252f * d.z,
                            -0.48860252f * d.x,
                            1.0925485f * d.x * d.y,
                            -1.0925485f * d.y * d.z,
                            0.9461747f * (d.z * d.z - 0.33333334f),
                            -1.0925485f * d.x * d.z,
                            0.54627424f * (d.x * d.x - d.y * d.y)};
    for (int k = 0; k < 9; ++k)
        for (int channel = 0; channel < 3; ++channel)
            sh[k][channel] += basis[k] * c[channel];
}

void SetupVertexLights(int count, Light* const* lights)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // A negative count binds nothing and a long list is cut at the limit; the call after the loop
    // switches off the lights from n on.
    const int n = std::clamp(count, 0, std::min(gGraphicsCaps.maxLights, int(kMaxSupportedLights)));
    for (int i = 0; i < n; ++i)
        lights[i]->SetupFixedFunctionLight(i);
    device->DisableLights(n);
}

void DisableVertexLights()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DisableLights(0);
}

void SetupScriptVertexLights(std::span<Light* const> lights)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // Switching everything off first keeps lights of an earlier, longer list from staying on.
    DisableVertexLights();
    if (const RenderSettings* settings = GetRenderSettings())
        device->SetAmbient(settings->GetDeviceAmbient());
    const int limit = std::min(gGraphicsCaps.maxLights, int(kMaxSupportedLights));
    // Advances only for real lights, so the device's lights stay contiguous: a list of A, null, B
    // binds A to 0 and B to 1.
    int index = 0;
    for (Light* light : lights)
    {
        if (light == nullptr)
            continue;
        if (index == limit)
            break;
        light->SetupFixedFunctionLight(index++);
    }
}
