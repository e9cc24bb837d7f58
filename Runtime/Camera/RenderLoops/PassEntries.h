#pragma once
// What the forward and vertex-lit loops share: one entry per usable pass of
// each render object, their two sort orders, and the pass filter.

#include "Runtime/Camera/GrowableBuffer.h"
#include "Runtime/Camera/RenderLoops/DrawBatchQueue.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ShaderLang
{
class IntShader;
class SubShader;
} // namespace ShaderLang

struct PassEntry
{
    std::int32_t objectIndex;
    // Pass index in bits 0-7; the loop's own bits above.
    std::uint32_t word;

    int GetPassIndex() const { return static_cast<int>(word & 0xFF); }
};

// An entry with its place in the sort order, most significant word first.
struct PassSortItem
{
    std::uint64_t key[3];
    PassEntry entry;
};

struct ForwardObjectInfo
{
    float invScale;
    std::int32_t lightBlockOffset;
    std::int32_t subShaderIndex;
};

// What a loop keeps between runs; every run empties it, the memory stays.
struct PassLoopContext
{
    PassLoopContext();
    // Starts a run over that list.
    void Begin(RenderLoopContext& context, RenderObjects& list);
    // Marks the entries appended since firstEntry, one object's: the first
    // gets firstPassBit, all get multiPassBit when there are two or more.
    void MarkObjectEntries(std::size_t firstEntry, std::uint32_t firstPassBit, std::uint32_t multiPassBit);

    RenderLoopContext* loop = nullptr;
    RenderObjects* objects = nullptr;
    std::vector<ForwardObjectInfo> infos;
    GrowableBuffer lightData;
    GrowableBuffer lightScratch;
    std::vector<PassEntry> entries;
    std::vector<PassSortItem> sortItems;
    std::vector<PassSortItem> sortSpare;
    DrawBatchQueue batch;
};

// The draw state both loops compare before a draw may join the previous one.
struct PassDrawState
{
    Material* material = nullptr;
    Shader* shader = nullptr;
    int subShader = -1;
    int passIndex = -1;
    int transformType = 0;
    float invScale = 1.0f;
    int lightmapIndex = -1;
    Vector4f tiling = Vector4f(1, 1, 0, 0);
};

// A statically batched object's lightmap tiling is (1, 1, 0, 0). Inline,
// as the next one: both run for every entry drawn.
inline PassDrawState GetPassDrawState(const PassLoopContext& context, const PassEntry& entry)
{
    const RenderObject& object = (*context.objects)[entry.objectIndex];
    const ForwardObjectInfo& info = context.infos[entry.objectIndex];
    const BaseRenderer& renderer = *object.renderer;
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

// Equal, with the inverse scales less than 1e-6 apart.
inline bool IsSamePassDrawState(const PassDrawState& a, const PassDrawState& b)
{
    return a.material == b.material && a.shader == b.shader && a.subShader == b.subShader &&
           a.passIndex == b.passIndex && a.transformType == b.transformType &&
           std::fabs(a.invScale - b.invScale) < 1e-6f && a.lightmapIndex == b.lightmapIndex &&
           a.tiling.x == b.tiling.x && a.tiling.y == b.tiling.y && a.tiling.z == b.tiling.z &&
           a.tiling.w == b.tiling.w;
}

// Only a statically batched object or one with a single usable pass joins.
bool MayJoinBatch(const RenderObject& object, const PassEntry& entry, std::uint32_t multiPassBit);

// The draw phase's walk over the queues of the sorted entries.
class PassQueueWalk
{
public:
    PassQueueWalk(const RenderLoopContext& loop, DrawBatchQueue& batch);
    // On a queue above the current one the batch is flushed and the
    // renderables up to it are invoked.
    void Enter(int queue);
    // The renderables left in the queue range.
    void Finish() { m_Walk.Finish(); }
    // Per-object state set before a draw: the ambient and the object's scale.
    void SetObjectDrawState(float invScale) const;

private:
    // Only renderables run scripts, which may change the scene's ambient:
    // it is read at the start and after them, not for every draw.
    void ReadAmbient();

    RenderableWalk m_Walk;
    DrawBatchQueue& m_Batch;
    int m_Queue;
    bool m_HasAmbient = false;
    ColorRGBAf m_Ambient{0.0f, 0.0f, 0.0f, 0.0f};
};

// Sorted entries visit their objects out of memory order: the draw of
// entry e asks for the objects of the entries a little further on.
void PrefetchEntryObjects(const PassLoopContext& context, std::size_t e);

// Sorts the run's entries, appended in object order, by the opaque or the
// transparent order; firstPassBit is the loop's bit for an object's first
// usable pass.
void SortPassEntries(PassLoopContext& context, bool opaque, std::uint32_t firstPassBit);

// The sub-shader, null for an index out of range.
ShaderLang::SubShader* GetSubShader(const Shader& shader, int subShaderIndex);
// -1 when the shader serves no such path.
int GetPathSubShader(const Shader& shader, int renderPath);

// The player tells the current quality level's pixel light count; without
// a function there are no pixel lights.
void SetPixelLightCountFunction(int (*function)());
int GetPixelLightCount();

// The pass options the quality level enables.
std::uint32_t GetEnabledPassOptions();
// The device draws RGBM-encoded lightmaps.
bool UsesRGBMLightmaps();

// Light mode of a pass whose required options are all enabled, else -1.
int GetUsablePassLightMode(const ShaderLang::SubShader& subShader, int passIndex,
                           std::uint32_t enabledOptions);
// Whether a vertex-lit light mode serves an object of that lightmap state.
bool IsVertexLitModeUsable(int lightMode, bool lightmapped, bool rgbm);

class ChannelAssigns;
class LightManager;
// The scene's, else one without lights.
LightManager& GetRenderLoopLightManager();

// Applies the state's pass and tells the recorder; null when nothing can be
// drawn.
const ChannelAssigns* ApplyRenderLoopPass(const PassDrawState& state);

// Its centre, or the near side of its bounds, within the shadow distance.
bool IsInShadowRange(const RenderObject& object, const Matrix4x4f& worldToCamera, float shadowDistance);
