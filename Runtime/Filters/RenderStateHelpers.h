#pragma once
// Per-object render state set before a renderer draws: its world matrix
// with the normal handling its scale needs, its lightmap, and whether a
// pass may be drawn under the current quality level.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class LightmapSettings;
class Material;
class Transform;

// The transform type bits say how normals need fixing: rescaled for a
// uniform scale, normalised for a non-uniform one, faces flipped for a
// mirroring one.
void SetObjectMatrixOnDevice(const Matrix4x4f& matrix, int transformType);
void SetObjectMatrixFromTransform(const Transform& transform);

// Binds the indexed lightmap of the settings with its tiling and offset and
// selects LIGHTMAP_ON; LIGHTMAP_OFF and false when the settings have no such
// lightmap.
bool SetupRendererLightmap(const LightmapSettings* settings, int lightmapIndex, const Vector4f& tilingOffset,
                           bool setMatrix);

// Whether the pass of the material's first sub-shader may be drawn with the
// quality level's soft-vegetation switch.
bool ShaderPassOptionsSatisfied(int passIndex, const Material& material);
// The player tells the current quality level's soft-vegetation switch;
// without a function it is off.
void SetSoftVegetationFunction(bool (*function)());
bool IsSoftVegetationEnabled();
