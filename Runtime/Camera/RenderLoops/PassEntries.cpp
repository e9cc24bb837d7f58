/*
 * Holds what pass-based render loops share: the light and option queries that choose passes, the
 * sorting of pass entries, and the state set around each draw. A loop calls Begin, adds its
 * entries object by object and marks them, sorts them, then draws them while a PassQueueWalk
 * follows the render queues. Sorting builds a 192-bit key per entry, squeezes the keys when few
 * bits differ, and runs a stable radix sort over the bytes that remain. Entries name objects by
 * index, so the object list must not change between Begin and the last draw.
 */
#include "Runtime/Camera/RenderLoops/PassEntries.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace
{
// While this is null the pixel light count is 0.
int (*s_PixelLightCount)() = nullptr;

// Unsigned words that sort like the values.
std::uint32_t SignedOrder(std::int32_t value)
{
    // Flipping the sign bit puts negatives first: -1 becomes 0x7FFFFFFF, 0 becomes 0x80000000 and
    // 1 becomes 0x80000001.
    return static_cast<std::uint32_t>(value) ^ 0x80000000u;
}

std::uint32_t FloatOrder(float value)
{
    // -0 and +0 are one distance.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value);
    // Negative floats grow in bits as they fall in value, so all their bits are inverted: -2 gives
    // 0x3FFFFFFF, -1 gives 0x407FFFFF and 1 gives 0xBF800000.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// The whole order as one 192-bit number: queue, distance (transparent
// only), first passes first, static batch, material slot (unbatched only),
// material, pass. Ties keep the entries' object order.
PassSortItem MakeSortItem(const PassEntry& entry, const RenderObject& object, bool opaque,
                          std::uint32_t firstPassBit)
{
    // Keeps the order for queues from -32768 to 32767, as 16 bits are kept: queue 2000 becomes
    // 0x87D0.
    const std::uint64_t queue = static_cast<std::uint16_t>(object.queue) ^ 0x8000u;
    // Opaque entries all get 0, so that material and batch decide their order within a queue.
    const std::uint64_t distance = opaque ? 0 : FloatOrder(object.sortDistance);
    const std::uint64_t laterPass = (entry.word & firstPassBit) == 0 ? 1 : 0;
    const std::int32_t slot = object.staticBatchIndex == 0 ? object.materialIndex : 0;
    return PassSortItem{{queue << 48 | distance << 16 | laterPass << 15,
                         std::uint64_t(SignedOrder(object.staticBatchIndex)) << 32 | SignedOrder(slot),
                         std::uint64_t(SignedOrder(object.material->GetInstanceID())) << 32 |
                             static_cast<std::uint32_t>(entry.GetPassIndex())},
                        entry};
}
std::uint64_t LowBits(int count)
{
    // Shifting a 64-bit value by 64 is undefined, so a full word is handled apart.
    return count >= 64 ? ~0ull : (1ull << count) - 1;
}

// When at most 64 bits differ between the keys, they are moved side by side
// into the last word, in their order, and the rest cleared: the few queues
// and materials of a scene then take one or two bytes to sort by.
void SqueezeSortKeys(std::vector<PassSortItem>& items, std::uint64_t any[3], std::uint64_t all[3])
{
    // Each run of differing bits, with where it lands in the squeezed key.
    struct Run
    {
        int word, shift;
        std::uint64_t mask;
        // Holds the run's width at first; the loop below turns it into the run's position.
        int to;
    };
    Run runs[3 * 64];
    int runCount = 0, bits = 0;
    for (int w = 0; w < 3; ++w)
        for (std::uint64_t differ = any[w] & ~all[w]; differ != 0;)
        {
            // Takes the highest run of ones each time. For differing bits 0x68, top is 6 and width
            // 2, so the run starts at bit 5; then bit 3 follows as a run of width 1, making 3 bits
            // in all.
            const int top = 63 - std::countl_zero(differ);
            const int width = std::countl_one(differ << (63 - top));
            runs[runCount++] = Run{w, top - width + 1, LowBits(width), width};
            differ &= ~(LowBits(width) << (top - width + 1));
            bits += width;
        }
    // Too many bits for one word: keys and masks stay untouched and the sort works on all three
    // words.
    if (bits > 64)
        return;
    // The first run takes the top bits.
    for (int r = 0, below = bits; r < runCount; ++r)
        runs[r].to = below -= runs[r].to;
    // With the runs of 0x68 placed at bits 1 and 0, a key word of 0x48 gives 2 << 1 from the first
    // run and 1 from the second, so 5.
    for (PassSortItem& item : items)
    {
        std::uint64_t squeezed = 0;
        for (int r = 0; r < runCount; ++r)
        {
            const Run& run = runs[r];
            squeezed |= ((item.key[run.word] >> run.shift) & run.mask) << run.to;
        }
        item.key[0] = item.key[1] = 0;
        item.key[2] = squeezed;
    }
    // The masks must now describe the squeezed keys, or the sort would skip the wrong bytes. With
    // no differing bits they are all 0 and no pass runs.
    any[0] = any[1] = all[0] = all[1] = all[2] = 0;
    any[2] = LowBits(bits);
}
} // namespace

void SortPassEntries(PassLoopContext& context, bool opaque, std::uint32_t firstPassBit)
{
    // A stable radix sort over the bytes that differ: the sort costs little
    // next to drawing, where a comparison sort of thousands of entries did.
    // Nothing to do for one entry; returning also keeps the buffers at the
    // size of the longer list, which would otherwise be filled anew.
    if (context.entries.size() <= 1)
        return;
    std::vector<PassSortItem>& items = context.sortItems;
    std::vector<PassSortItem>& spare = context.sortSpare;
    const RenderObjects& objects = *context.objects;
    items.resize(context.entries.size());
    // Kept in registers: which bits are set in any key, which in all.
    std::uint64_t any0 = 0, any1 = 0, any2 = 0, all0 = ~0ull, all1 = ~0ull, all2 = ~0ull;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const PassEntry& entry = context.entries[i];
        const PassSortItem& item = items[i] =
            MakeSortItem(entry, objects[entry.objectIndex], opaque, firstPassBit);
        any0 |= item.key[0];
        any1 |= item.key[1];
        any2 |= item.key[2];
        all0 &= item.key[0];
        all1 &= item.key[1];
        all2 &= item.key[2];
    }
    std::uint64_t any[3] = {any0, any1, any2}, all[3] = {all0, all1, all2};
    SqueezeSortKeys(items, any, all);
    spare.resize(items.size());
    // Goes from the least significant byte to the most: each later pass outranks the earlier ones
    // and, being stable, keeps their order among ties.
    for (int w = 2; w >= 0; --w)
        for (int shift = 0; shift < 64; shift += 8)
        {
            // A byte that is the same in every key cannot change the order.
            if ((((any[w] & ~all[w]) >> shift) & 0xFF) == 0)
                continue;
            std::size_t offsets[256] = {};
            for (const PassSortItem& item : items)
                ++offsets[(item.key[w] >> shift) & 0xFF];
            // Turns the counts into start positions: counts of 3, 0 and 2 become 0, 3 and 3.
            std::size_t next = 0;
            for (std::size_t& offset : offsets)
                next += std::exchange(offset, next);
            for (const PassSortItem& item : items)
                spare[offsets[(item.key[w] >> shift) & 0xFF]++] = item;
            // After each pass the newest order is back in items, however many passes ran.
            items.swap(spare);
        }
    for (std::size_t i = 0; i < items.size(); ++i)
        context.entries[i] = items[i].entry;
}

void PrefetchEntryObjects(const PassLoopContext& context, std::size_t e)
{
    // Two steps: the object and its record first, then, once they are in,
    // the node and the renderer the object names.
    constexpr std::size_t kObjectAhead = 16, kNodeAhead = 8;
    const std::vector<PassEntry>& entries = context.entries;
    const RenderObjects& objects = *context.objects;
    if (e + kObjectAhead < entries.size())
    {
        const std::int32_t index = entries[e + kObjectAhead].objectIndex;
        __builtin_prefetch(&objects[index]);
        __builtin_prefetch(&context.infos[index]);
    }
    if (e + kNodeAhead < entries.size())
    {
        // This object was itself fetched eight entries earlier by the step above, so reading it
        // here should not stall.
        const RenderObject& object = objects[entries[e + kNodeAhead].objectIndex];
        __builtin_prefetch(object.node);
        __builtin_prefetch(object.renderer);
    }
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
    // An index without a sub-shader becomes -1, so callers can use any other result without a null
    // check.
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
    // The low 16 bits hold the options the pass needs and the next 8 its light mode. A word of
    // 0x00050001 gives 5 when option 1 is enabled and -1 when it is not.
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

void PassQueueWalk::ReadAmbient()
{
    const RenderSettings* settings = GetRenderSettings();
    m_HasAmbient = settings != nullptr;
    // Copied once per queue rather than read for each draw.
    if (m_HasAmbient)
        m_Ambient = settings->GetDeviceAmbient();
}

void PassQueueWalk::SetObjectDrawState(float invScale) const
{
    GfxDevice& device = GetGfxDevice();
    if (m_HasAmbient)
        device.SetAmbient(m_Ambient);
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
    // Just the addresses are kept, so both must outlive the drawing.
    loop = &context;
    objects = &list;
    infos.clear();
    entries.clear();
    // Emptying the buffer ends the use of light block offsets from the run before.
    lightData.ShrinkTo(0);
    lightScratch.ShrinkTo(0);
}

void PassLoopContext::MarkObjectEntries(std::size_t firstEntry, std::uint32_t firstPassBit,
                                        std::uint32_t multiPassBit)
{
    // An object with no usable pass has no first entry to mark.
    if (entries.size() == firstEntry)
        return;
    entries[firstEntry].word |= firstPassBit;
    // One entry gets just the first-pass bit; with three, the first gets both bits and the others
    // the multi-pass bit.
    if (entries.size() - firstEntry >= 2)
        for (std::size_t e = firstEntry; e < entries.size(); ++e)
            entries[e].word |= multiPassBit;
}

bool MayJoinBatch(const RenderObject& object, const PassEntry& entry, std::uint32_t multiPassBit)
{
    return object.staticBatchIndex != 0 || (entry.word & multiPassBit) == 0;
}

PassQueueWalk::PassQueueWalk(const RenderLoopContext& loop, DrawBatchQueue& batch)
    : m_Walk(loop), m_Batch(batch), m_Queue(loop.queueStart)
{
    ReadAmbient();
}

void PassQueueWalk::Enter(int queue)
{
    if (queue <= m_Queue)
        return;
    // Draws of the earlier queue must go out before anything invoked between the queues.
    m_Batch.Flush();
    m_Walk.InvokeUpTo(queue);
    m_Queue = queue;
    // What ran between the queues may have changed the render settings, so the ambient is read
    // again.
    ReadAmbient();
}

const ChannelAssigns* ApplyRenderLoopPass(const PassDrawState& state)
{
    const ChannelAssigns* channels =
        state.material->SetPassWithShader(state.passIndex, *state.shader, state.subShader);
    // The recorder is told even when the channels come back null.
    if (RenderLoopRecorder* recorder = GetRenderLoopRecorder())
        recorder->PassApplied(*state.material, state.subShader, state.passIndex);
    return channels;
}

LightManager& GetRenderLoopLightManager()
{
    // Without render settings callers still get a valid reference, to one shared manager.
    static LightManager none;
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetLightManager() : none;
}

bool IsInShadowRange(const RenderObject& object, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    if (object.viewDepth <= shadowDistance)
        return true;
    const Vector3f& e = object.node->sceneNode->worldAABB.m_Extent;
    // Row 2 of the view matrix weighs the box's extents into its half depth. With an unrotated
    // view, a depth of 55 and a z extent of 6, the near side is at 49, which is inside a shadow
    // distance of 50 though the centre is not.
    const float halfExtent = std::fabs(worldToCamera.Get(2, 0)) * e.x +
                             std::fabs(worldToCamera.Get(2, 1)) * e.y +
                             std::fabs(worldToCamera.Get(2, 2)) * e.z;
    return object.viewDepth - halfExtent <= shadowDistance;
}
