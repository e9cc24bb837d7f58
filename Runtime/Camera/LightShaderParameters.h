#pragma once
// The values forward passes read of their lights: the base pass gets the SH
// ambient term, four per-vertex lights and the main directional light from
// a ForwardLightsBlock, each additional pass one pixel light; shadowed
// objects get a light's shadow-receiving values. Every call overwrites the
// global values it names and leaves the others as an earlier call set them.

class Light;
class Matrix4x4f;
class Texture;
struct ForwardLightsBlock;

void SetupForwardPixelLight(const Light& light, float fade);
void SetupForwardVertexLightParams(const ForwardLightsBlock& block);
// The seven SH vectors of the device from nine coefficients.
void ConvertSHToShaderParams(const float sh[9][3]);
// Four world-to-shadow matrices and five split distances.
void SetupShadowReceiverParams(const Light& light, Texture& shadowMap, const Matrix4x4f matrices[4],
                               const float splits[5], float shadowDistance);
