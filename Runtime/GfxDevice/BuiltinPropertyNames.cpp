#include "Runtime/GfxDevice/BuiltinPropertyNames.h"

#include "Runtime/GfxDevice/FastPropertyName.h"

namespace
{
// By the code that sets them: cameras, flares, lights, per-object lights,
// projectors, GUI textures, render-state helpers, grab passes, shadow maps,
// GUI clipping, terrain details and splats, trees, deferred lighting,
// halos and wind.
const char* const kBuiltinPropertyNames[] = {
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

// Before main, so the registry holds them whatever else registers first.
const FastPropertyName g_FirstBuiltinName = MakePropertyName(kBuiltinPropertyNames[0]);
} // namespace

std::span<const char* const> GetBuiltinPropertyNames()
{
    return kBuiltinPropertyNames;
}
