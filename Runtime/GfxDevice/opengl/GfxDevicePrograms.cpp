/*
 * Puts GLSL and ARB programs on the GL pipeline and feeds them their values. SetShaders binds them
 * through a per-stage cache of kind and name, applies the pass's parameters and notes which
 * built-in values the programs want. BeforeDrawCall then uploads those for the current object, so
 * it has to run after SetShaders and before the draw. Vector values are compared with what the
 * bound program is known to hold, and that knowledge is dropped whenever a binding changes.
 */
#include "Runtime/GfxDevice/opengl/ArbGpuProgram.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

#include <cstring>

namespace
{
// Stage 1 is vertex and 2 is fragment, the same numbers that index the cached kinds and names.
GLenum StageTarget(int stage)
{
    return stage == 1 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
}

bool HasStagePrograms(int stage)
{
    return stage == 1 ? gGraphicsCaps.hasVertexPrograms : gGraphicsCaps.hasFragmentPrograms;
}

void TurnProgramKindOff(int kind, int stage)
{
    if (kind == kGpuProgramGLSL)
        gGL->UseProgramObjectARB(0);
    else if (kind == kGpuProgramARBVertex || kind == kGpuProgramARBFragment)
        gGL->Disable(GetArbProgramTarget(kind));
    else if (HasStagePrograms(stage))
        gGL->Disable(StageTarget(stage));
}

void BindProgramName(int kind, GLuint name)
{
    if (kind == kGpuProgramGLSL)
        gGL->UseProgramObjectARB(name);
    else
        gGL->BindProgramARB(GetArbProgramTarget(kind), name);
}

void ClearOwnerStamps(GfxDevice::OwnerStamp* stamps)
{
    for (int unit = 0; unit < GfxDevice::kTextureOwnerStampCount; ++unit)
        stamps[unit] = GfxDevice::OwnerStamp();
}
} // namespace

GLenum GetArbProgramTarget(int kind)
{
    switch (kind)
    {
    case kGpuProgramARBVertex:
        return GL_VERTEX_PROGRAM_ARB;
    case kGpuProgramARBFragment:
        return GL_FRAGMENT_PROGRAM_ARB;
    default:
        return 0;
    }
}

// Changes GL only, not the cached kinds and names. Unless the device state is invalidated as well,
// BindGpuProgramStageGL could take a program for still bound and skip it.
void UnbindGpuProgramsGL()
{
    if (gGraphicsCaps.hasGLSL)
        gGL->UseProgramObjectARB(0);
    if (gGraphicsCaps.hasVertexPrograms)
        gGL->Disable(GL_VERTEX_PROGRAM_ARB);
    if (gGraphicsCaps.hasFragmentPrograms)
        gGL->Disable(GL_FRAGMENT_PROGRAM_ARB);
}

// Brings one stage to the given program, or empties it for null. A cached name of 0 means nothing
// is bound and -1 that the binding is unknown. With name 5 cached, a program of the same kind
// named 5 is redundant, and one named 7 is only bound; another kind first turns the old one off.
void BindGpuProgramStageGL(DeviceStateGL& state, GfxDeviceStats& stats, GfxDevice::OwnerStamp* textureStamps,
                           int fogMode, int stage, GpuProgramGL* program)
{
    const auto slot =
        stage == 1 ? GfxDeviceStats::kVertexProgramBinds : GfxDeviceStats::kFragmentProgramBinds;
    PassStateGL<int>& cachedKind = state.activeGpuProgramKind[stage];
    PassStateGL<int>& cachedName = state.activeGpuProgramName[stage];
    if (program != nullptr)
    {
        const int kind = program->kind;
        // The fog mode takes part in choosing the GL name, so the same program can need a new bind
        // after the fog changes.
        const GLuint name = program->GetGLProgram(fogMode);
        if (kind == cachedKind)
        {
            if (cachedName == int(name))
            {
                stats.AddRedundantStateChange(slot);
                return;
            }
            BindProgramName(kind, name);
        }
        else
        {
            // The old kind goes off first, because GL prefers a GLSL program in use over ARB
            // programs, which would then be enabled without running.
            TurnProgramKindOff(cachedKind, stage);
            if (kind != kGpuProgramGLSL)
                gGL->Enable(GetArbProgramTarget(kind));
            BindProgramName(kind, name);
            cachedKind = kind;
            if (stage == 1)
                ClearOwnerStamps(textureStamps);
        }
        cachedName = int(name);
        // Uniforms and local parameters belong to one program. Values remembered from the former
        // one would make needed uploads look redundant.
        InvalidateBoundProgramValues(stage);
        stats.AddStateChange(slot);
        return;
    }
    if (cachedName == 0)
    {
        stats.AddRedundantStateChange(slot);
        return;
    }
    // Nobody knows which kind was left on, so both GLSL and the stage's ARB target are turned off.
    if (cachedName == -1)
    {
        if (gGraphicsCaps.hasGLSL)
            gGL->UseProgramObjectARB(0);
        if (HasStagePrograms(stage))
            gGL->Disable(StageTarget(stage));
    }
    else
        TurnProgramKindOff(cachedKind, stage);
    cachedKind = kGpuProgramNone;
    cachedName = 0;
    InvalidateBoundProgramValues(stage);
    if (stage == 1)
        ClearOwnerStamps(textureStamps);
    stats.AddStateChange(slot);
}

void SetProgramParameterGL(int kind, int index, int components, const float value[4])
{
    switch (kind)
    {
    case kGpuProgramARBVertex:
        SetArbLocalParameterCached(kind, index, value);
        break;
    case kGpuProgramARBFragment:
        // Here the index names an environment parameter, which fragment programs share, instead of
        // a local one of the bound program.
        if (gGraphicsCaps.isATIVendor)
            SetArbEnvParameterCached(index, value);
        else
            SetArbLocalParameterCached(kind, index, value);
        break;
    case kGpuProgramGLSL:
        // A count outside 1 to 3, such as 0, is sent as four components.
        SetGlslUniformCached(index, components >= 1 && components <= 3 ? components : 4, value);
        break;
    default:
        break;
    }
}

// For an ARB vertex program the matrix fills four successive parameters, one per row: index 8
// takes 8 to 11. A GLSL program takes it whole at one location, and other kinds get nothing.
void SetProgramMatrixParameterGL(int kind, int index, const Matrix4x4f& m)
{
    if (kind == kGpuProgramARBVertex)
        for (int row = 0; row < 4; ++row)
        {
            const float value[4] = {m.Get(row, 0), m.Get(row, 1), m.Get(row, 2), m.Get(row, 3)};
            SetArbLocalParameterCached(kind, index + row, value);
        }
    else if (kind == kGpuProgramGLSL)
        SetGlslMatrixUniform(index, m);
}

void SetGlslUniformCached(int location, int components, const float value[4])
{
    // The cache is asked last, so a bad count neither reaches GL nor gets remembered.
    if (components < 1 || components > 4 || !UpdateBoundProgramValue(1, location, value))
        return;
    if (components == 1)
        gGL->Uniform1fvARB(location, 1, value);
    else if (components == 2)
        gGL->Uniform2fvARB(location, 1, value);
    else if (components == 3)
        gGL->Uniform3fvARB(location, 1, value);
    else
        gGL->Uniform4fvARB(location, 1, value);
}

void SetGlslMatrixUniform(int location, const Matrix4x4f& m)
{
    // The matrix bypasses the value cache, so a vector remembered for this location would be out
    // of date after the upload.
    ForgetBoundProgramValue(1, location);
    gGL->UniformMatrix4fvARB(location, 1, GL_FALSE, m.m_Data);
}

void GfxDevice::SetShaders(GpuProgram* vertex, const GpuProgramParameters* vertexParams, GpuProgram* fragment,
                           const GpuProgramParameters* fragmentParams, const GpuProgramProperties& properties)
{
    // The programs' values go to caches of their own.
    MarkPassStateChangedGL();
    // Every program of this device is a GL one. The bindings are emptied
    // first: applying the programs' parameters adds the new pass's ones.
    auto* vertexGL = static_cast<GpuProgramGL*>(vertex);
    auto* fragmentGL = static_cast<GpuProgramGL*>(fragment);
    m_ParameterBindings.count = 0;
    const int fogMode = GetFogMode();
    // A GLSL program covers both stages. The fragment program and both parameter sets are
    // therefore not read, and the values come from ApplyParams instead.
    if (vertexGL != nullptr && vertexGL->kind == kGpuProgramGLSL)
    {
        BindGpuProgramStageGL(*m_State, m_Stats, m_TextureOwnerStamps, fogMode, 1, vertexGL);
        const BuiltinParameters* builtins = vertexGL->ApplyParams(properties);
        // An empty table stands in for null, because BeforeDrawCall dereferences both pointers
        // untested.
        m_VertexBuiltins = builtins != nullptr ? builtins : &kEmptyBuiltinParameters;
        m_FragmentBuiltins = &kEmptyBuiltinParameters;
        return;
    }
    BindGpuProgramStageGL(*m_State, m_Stats, m_TextureOwnerStamps, fogMode, 1, vertexGL);
    BindGpuProgramStageGL(*m_State, m_Stats, m_TextureOwnerStamps, fogMode, 2, fragmentGL);
    const auto apply = [&properties](GpuProgramGL* program, const GpuProgramParameters* params)
    {
        if (program == nullptr || params == nullptr)
            return &kEmptyBuiltinParameters;
        program->ApplyGpuProgram(*params, properties);
        // This points into the caller's parameters, which must therefore stay alive until the last
        // draw with these shaders.
        return &params->builtins;
    };
    m_VertexBuiltins = apply(vertexGL, vertexParams);
    m_FragmentBuiltins = apply(fragmentGL, fragmentParams);
}

void GfxDevice::BeforeDrawCall()
{
    const BuiltinParameters& vertex = *m_VertexBuiltins;
    const int vertexKind = m_State->activeGpuProgramKind[1];
    // A negative index means the program does not use the matrix.
    const int worldIndex = vertex.matrices[kBuiltinMatrixObjectToWorld].index;
    if (worldIndex >= 0)
        SetProgramMatrixParameterGL(vertexKind, worldIndex, m_State->worldMatrix);
    const int inverseIndex = vertex.matrices[kBuiltinMatrixWorldToObject].index;
    if (inverseIndex >= 0)
    {
        Matrix4x4f world = m_State->worldMatrix;
        if (m_State->normalization == 2)
        {
            // The factor goes into the upper 3x3 of a copy, leaving the translation and the
            // device's world matrix alone. For an object scaled by 2 with 0.5 here, the inverse is
            // that of a pure rotation and translation.
            const float scale = m_BuiltinVectors[kBuiltinVectorObjectScale][3];
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    world.Get(row, column) *= scale;
        }
        // Objects drawn many times in a row keep their world matrix.
        if (std::memcmp(world.m_Data, m_InverseWorldSource.m_Data, sizeof(world.m_Data)) != 0)
        {
            // The scaled matrix is what gets remembered, so a new scale factor leads to a new
            // inverse too.
            m_InverseWorldSource = world;
            Matrix4x4f::InvertAffine(world, m_InverseWorld);
        }
        SetProgramMatrixParameterGL(vertexKind, inverseIndex, m_InverseWorld);
    }
    const auto uploadVectors = [this](const BuiltinParameters& builtins, int kind)
    {
        for (int i = 0; i < builtins.vectorCount; ++i)
        {
            const BuiltinParameters::VectorEntry& entry = builtins.vectors[i];
            SetProgramParameterGL(kind, entry.index, entry.dimension, m_BuiltinVectors[entry.builtin]);
        }
    };
    uploadVectors(vertex, vertexKind);
    uploadVectors(*m_FragmentBuiltins, m_State->activeGpuProgramKind[2]);
    for (int i = 0; i < m_ParameterBindings.count; ++i)
    {
        const GpuProgramParameterBindings::Entry& entry = m_ParameterBindings.entries[i];
        SetProgramParameterGL(entry.programKind, entry.index, 4, entry.value);
    }
}

// -1 matches neither a real kind nor the 0 of an empty stage, so the next bind reaches GL even
// when it asks for no program.
void GfxDevice::ForgetBoundProgram(int stage)
{
    m_State->activeGpuProgramKind[stage] = -1;
    m_State->activeGpuProgramName[stage] = -1;
    InvalidateBoundProgramValues(stage);
}

// GL may give a deleted name to a new program, which would then pass for already bound. GLSL
// programs are cached in stage 1 only; for others both stages are searched. Name 0 is skipped
// because in the cache it means an empty stage.
void GfxDevice::ForgetDeletedProgram(const GpuProgramGL& program)
{
    const int lastStage = program.kind == kGpuProgramGLSL ? 1 : 2;
    for (int stage = 1; stage <= lastStage; ++stage)
        for (unsigned name : program.glPrograms)
            if (name != 0 && m_State->activeGpuProgramName[stage] == int(name))
                ForgetBoundProgram(stage);
}
