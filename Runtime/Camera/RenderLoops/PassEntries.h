#pragma once
// What the forward and vertex-lit loops share: one entry per usable pass of
// each render object, their two sort orders, and the pass filter.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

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

// Sorts by the opaque or the transparent order; firstPassBit is the loop's
// bit for an object's first usable pass.
void SortPassEntries(std::vector<PassEntry>& entries, const RenderObjects& objects, bool opaque,
                     std::uint32_t firstPassBit);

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

class GrowableBuffer;
// Applies the pass and tells the recorder; null when nothing can be drawn.
const ChannelAssigns* ApplyRenderLoopPass(Material& material, Shader& shader, int subShaderIndex,
                                          int passIndex);

// Both light buffers start with room for 8192 bytes.
void ReserveLightBuffers(GrowableBuffer& data, GrowableBuffer& scratch);

// Per-object state set before a draw: the ambient and the object's scale.
void SetObjectDrawState(float invScale);
