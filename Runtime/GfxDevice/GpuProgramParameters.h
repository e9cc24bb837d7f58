#pragma once
// The parameters one GPU program reads, sorted by name when they are declared:
// material values, matrices and textures, and the engine's built-in state,
// which the device uploads before every draw instead of the material.

#include <cstdint>
#include <string>
#include <vector>

class Matrix4x4f;

enum
{
    kBuiltinVectorCount = 38,
    kBuiltinMatrixCount = 15,
    kBuiltinVectorWorldSpaceCameraPos = 19,
    kBuiltinVectorProjectionParams = 20,
    kBuiltinVectorScreenParams = 21,
    kBuiltinVectorZBufferParams = 22,
    kBuiltinVectorObjectScale = 30,
    kBuiltinMatrixObjectToWorld = 2,
    kBuiltinMatrixWorldToObject = 4,
    kBuiltinVectorWorldSpaceLightPos0 = 17,
    kBuiltinVectorLightColor0 = 18,
    kBuiltinVectorAmbient = 24,
    kBuiltinVectorLightmapFade = 25,
    kBuiltinVectorLightShadowData = 26,
    kBuiltinVectorLightSplitsNear = 28,
    kBuiltinVectorLightSplitsFar = 29,
    // The seven SH vectors "mivra_SHAr" to "mivra_SHC" follow one another.
    kBuiltinVectorSHAr = 31,
    kMaxParameterBindings = 16,
};

struct ValueParameter
{
    // ARB program parameter number or GLSL uniform location.
    int index = 0;
    int name = -1;
    // Components the program reads, 1-4.
    int dimension = 4;
    // The texture whose scale and offset this value is, -1 none.
    int scaleOffsetTexture = -1;
};

struct MatrixParameter
{
    // First of four consecutive ARB parameters, or the GLSL location.
    int index = 0;
    int name = -1;
    int rowCount = 4;
    int columnCount = 4;
};

struct TextureParameter
{
    // ARB texture unit or GLSL sampler location.
    int index = 0;
    int name = -1;
    int dimension = 2;
};

struct BuiltinParameters
{
    struct VectorEntry
    {
        std::int16_t index;
        std::uint8_t builtin;
        std::uint8_t dimension;
    };
    struct MatrixSlot
    {
        std::int16_t index = -1;
        std::uint8_t rowCount = 0;
        std::uint8_t columnCount = 0;
    };

    std::uint64_t usedVectors = 0;
    VectorEntry vectors[kBuiltinVectorCount] = {};
    int vectorCount = 0;
    MatrixSlot matrices[kBuiltinMatrixCount];
};

// What a stage without a program reads per draw: nothing.
extern const BuiltinParameters kEmptyBuiltinParameters;

struct GpuProgramParameters
{
    std::vector<ValueParameter> values;
    std::vector<MatrixParameter> matrices;
    std::vector<TextureParameter> textures;
    BuiltinParameters builtins;
};

// A built-in name becomes a built-in entry; a four-component name ending in
// "_ST" waits for the texture named by the rest.
void AddValueParameter(GpuProgramParameters& params, int index, int dimension, const std::string& name);
void AddMatrixParameter(GpuProgramParameters& params, int index, int name, int rowCount, int columnCount);
// Whether the parameters read nothing but floats and vectors of the
// properties (no matrices, textures or texture transforms).
bool ReadsOnlyValues(const GpuProgramParameters& params);

// The property name IDs of the built-in names, by built-in number.
const int* GetBuiltinVectorParamIDs();
const int* GetBuiltinMatrixParamIDs();

// Texture scale-offset values that wait, between two program bindings, for
// their texture to be applied; the device uploads them before each draw.
struct GpuProgramParameterBindings
{
    struct Entry
    {
        int programKind;
        int index;
        int textureName;
        float value[4];
    };
    // False, dropping the binding, when all are in use.
    bool Add(int programKind, int index, int textureName);

    Entry entries[kMaxParameterBindings] = {};
    int count = 0;
};

// Every binding that waits for the texture gets the value.
void SetTextureScaleOffsetParams(GpuProgramParameterBindings& bindings, int textureName,
                                 const float value[4]);

// What program parameter upload reads from a pass's properties: the shader
// system's property sheet provides it, falling back to global values.
class GpuProgramProperties
{
public:
    virtual ~GpuProgramProperties() = default;
    virtual float GetFloatWithGlobalFallback(int name) const = 0;
    virtual void GetVectorWithGlobalFallback(int name, float value[4]) const = 0;
    // Identity when absent.
    virtual void GetMatrixWithGlobalFallback(int name, Matrix4x4f& matrix) const = 0;
    // Applies the texture environment of the name to the unit; the
    // environment passes its scale and offset to SetTextureScaleOffsetParams.
    virtual void ApplyTexEnvToUnit(int name, int dimension, int unit) const = 0;
};

// The value the parameter reads from the properties: a float in x for
// dimension 1, else the vector.
void GetValueParameterProperty(const ValueParameter& param, const GpuProgramProperties& properties,
                               float value[4]);
