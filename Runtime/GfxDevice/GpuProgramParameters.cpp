/*
 * Sorts a program's declared parameters into engine built-ins and material properties, and
 * resolves texture scale-offset values that arrive later. Names are compared as registry indices:
 * the two name tables are turned into indices once, and a parameter whose index is found there
 * goes to the built-in block under its table position. The rest go to the value and matrix lists.
 * Bindings start at zero and are filled when the texture they name reports its scale and offset.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include "Runtime/GfxDevice/FastPropertyName.h"

#include <algorithm>

namespace
{
// The position in this table is the built-in's number, and the kBuiltinVector constants of the
// header rely on it: "_WorldSpaceCameraPos" must stay at 19 and the SH names at 31 to 37. A new
// name needs the count and those constants changed with it.
const char* const kBuiltinVectorNames[kBuiltinVectorCount] = {
    "glstate_light0_diffuse",
    "glstate_light1_diffuse",
    "glstate_light2_diffuse",
    "glstate_light3_diffuse",
    "glstate_light0_position",
    "glstate_light1_position",
    "glstate_light2_position",
    "glstate_light3_position",
    "glstate_light0_spotDirection",
    "glstate_light1_spotDirection",
    "glstate_light2_spotDirection",
    "glstate_light3_spotDirection",
    "glstate_light0_attenuation",
    "glstate_light1_attenuation",
    "glstate_light2_attenuation",
    "glstate_light3_attenuation",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "_LightPositionRange",
    "mivra_Ambient",
    "mivra_LightmapFade",
    "_LightShadowData",
    "mivra_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "mivra_Scale",
    "mivra_SHAr",
    "mivra_SHAg",
    "mivra_SHAb",
    "mivra_SHBr",
    "mivra_SHBg",
    "mivra_SHBb",
    "mivra_SHC",
};

// Ordered by built-in number like the vectors: "_Object2World" has to stay at 2 and
// "_World2Object" at 4.
const char* const kBuiltinMatrixNames[kBuiltinMatrixCount] = {
    "glstate_matrix_mvp",
    "glstate_matrix_modelview0",
    "_Object2World",
    "glstate_matrix_projection",
    "_World2Object",
    "glstate_matrix_transpose_modelview0",
    "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0",
    "glstate_matrix_texture1",
    "glstate_matrix_texture2",
    "glstate_matrix_texture3",
    "glstate_matrix_texture4",
    "glstate_matrix_texture5",
    "glstate_matrix_texture6",
    "glstate_matrix_texture7",
};

int PropertyID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

template <int N> struct BuiltinIDs
{
    explicit BuiltinIDs(const char* const (&names)[N])
    {
        for (int i = 0; i < N; ++i)
            ids[i] = PropertyID(names[i]);
    }
    int ids[N];
};

// The position of the ID in the table, -1 when it is not a built-in.
int FindBuiltin(const int* ids, int count, int id)
{
    const int* found = std::find(ids, ids + count, id);
    return found == ids + count ? -1 : int(found - ids);
}
} // namespace

const BuiltinParameters kEmptyBuiltinParameters;

const int* GetBuiltinVectorParamIDs()
{
    // Built at the first call, which registers the names; C++ makes that initialisation happen
    // once even when several threads arrive together.
    static const BuiltinIDs<kBuiltinVectorCount> table(kBuiltinVectorNames);
    return table.ids;
}

const int* GetBuiltinMatrixParamIDs()
{
    static const BuiltinIDs<kBuiltinMatrixCount> table(kBuiltinMatrixNames);
    return table.ids;
}

void AddValueParameter(GpuProgramParameters& params, int index, int dimension, const std::string& name)
{
    const int id = PropertyID(name.c_str());
    const int builtin = FindBuiltin(GetBuiltinVectorParamIDs(), kBuiltinVectorCount, id);
    if (builtin >= 0)
    {
        BuiltinParameters& builtins = params.builtins;
        // The same built-in declared twice takes two entries, so the array can fill up; a further
        // one is dropped.
        if (builtins.vectorCount < kBuiltinVectorCount)
        {
            builtins.vectors[builtins.vectorCount++] = {std::int16_t(index), std::uint8_t(builtin),
                                                        std::uint8_t(dimension)};
            // The shift needs 64 bits because built-in numbers run up to 37.
            builtins.usedVectors |= std::uint64_t(1) << builtin;
        }
        return;
    }
    int scaleOffsetTexture = -1;
    // "_MainTex_ST" waits for the texture "_MainTex". The size test keeps a bare "_ST" from naming
    // an empty texture.
    if (dimension == 4 && name.size() > 3 && name.ends_with("_ST"))
        scaleOffsetTexture = PropertyID(name.substr(0, name.size() - 3).c_str());
    params.values.push_back({index, id, dimension, scaleOffsetTexture});
}

void AddMatrixParameter(GpuProgramParameters& params, int index, int name, int rowCount, int columnCount)
{
    // Takes a name index rather than text. Built-in matrices have one slot each, so a later
    // declaration of the same one replaces the earlier.
    const int builtin = FindBuiltin(GetBuiltinMatrixParamIDs(), kBuiltinMatrixCount, name);
    if (builtin >= 0)
        params.builtins.matrices[builtin] = {std::int16_t(index), std::uint8_t(rowCount),
                                             std::uint8_t(columnCount)};
    else
        params.matrices.push_back({index, name, rowCount, columnCount});
}

bool ReadsOnlyValues(const GpuProgramParameters& params)
{
    // Built-ins are not considered here, so a program that reads them can still pass.
    for (const ValueParameter& value : params.values)
        if (value.scaleOffsetTexture != -1)
            return false;
    return params.matrices.empty() && params.textures.empty();
}

bool GpuProgramParameterBindings::Add(int programKind, int index, int textureName)
{
    if (count >= kMaxParameterBindings)
        return false;
    entries[count++] = {programKind, index, textureName, {0.0f, 0.0f, 0.0f, 0.0f}};
    return true;
}

void SetTextureScaleOffsetParams(GpuProgramParameterBindings& bindings, int textureName, const float value[4])
{
    // -1 means no texture and must not match an entry that carries -1 itself.
    if (textureName == -1)
        return;
    for (int i = 0; i < bindings.count; ++i)
        if (bindings.entries[i].textureName == textureName)
            std::copy(value, value + 4, bindings.entries[i].value);
}

void GetValueParameterProperty(const ValueParameter& param, const GpuProgramProperties& properties,
                               float value[4])
{
    // A float parameter leaves y, z and w at zero because of this fill.
    std::fill(value, value + 4, 0.0f);
    if (param.dimension == 1)
        value[0] = properties.GetFloatWithGlobalFallback(param.name);
    else
        properties.GetVectorWithGlobalFallback(param.name, value);
}
