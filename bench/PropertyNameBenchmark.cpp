// Looking up a registered property name, against a bare hash map of the same
// names without the registry's lock.
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
// The engine's built-in shader globals.
const char* const kNames[] = {
    "_WorldToCamera",
    "_CameraToWorld",
    "_Reflection",
    "_CameraDepthTexture",
    "_CameraDepthNormalsTexture",
    "_FlareTexture",
    "_LightMatrix0",
    "_LightTexture0",
    "_LightTextureB0",
    "_ShadowMapTexture",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "mivra_SHAr",
    "mivra_SHAg",
    "mivra_SHAb",
    "mivra_SHBr",
    "mivra_SHBg",
    "mivra_SHBb",
    "mivra_SHC",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorCull",
    "_ProjectorClip",
    "_MainTex",
    "_Color",
    "mivra_Lightmap",
    "mivra_LightmapInd",
    "mivra_LightmapST",
    "mivra_LightmapMatrix",
    "_GrabTexture",
    "_ShadowProjectionParams",
    "_GUIClipTextureMatrix",
    "_Cutoff",
    "_maxDistanceSqr",
    "_CameraPosition",
    "_WaveAndDistance",
    "_WavingTint",
    "_CameraRight",
    "_CameraUp",
    "_Control",
    "_TerrainTreeLightDirections0",
    "_TerrainTreeLightDirections1",
    "_TerrainTreeLightDirections2",
    "_TerrainTreeLightDirections3",
    "_TerrainTreeLightColors0",
    "_TerrainTreeLightColors1",
    "_TerrainTreeLightColors2",
    "_TerrainTreeLightColors3",
    "_LightPos",
    "_LightDir",
    "_LightColor",
    "_LightBuffer",
    "mivra_World2Shadow",
    "_HaloFalloff",
    "_Wind",
};

void BM_RegistryLookup(benchmark::State& state)
{
    for (const char* name : kNames)
        FastPropertyName().Init(name);
    for (auto _ : state)
        for (const char* name : kNames)
        {
            FastPropertyName property;
            property.Init(name);
            benchmark::DoNotOptimize(property.index);
        }
    state.SetItemsProcessed(state.iterations() * std::size(kNames));
}
BENCHMARK(BM_RegistryLookup);

struct NameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

void BM_UnorderedMapBaseline(benchmark::State& state)
{
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> indices;
    for (const char* name : kNames)
        indices.emplace(name, static_cast<int>(indices.size()));
    for (auto _ : state)
        for (const char* name : kNames)
        {
            int index = indices.find(std::string_view(name))->second;
            benchmark::DoNotOptimize(index);
        }
    state.SetItemsProcessed(state.iterations() * std::size(kNames));
}
BENCHMARK(BM_UnorderedMapBaseline);
} // namespace
