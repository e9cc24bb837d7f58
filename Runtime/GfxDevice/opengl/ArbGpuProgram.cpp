/*
 * Compiles ARB assembly programs, makes their fog variants on demand and sends them their
 * parameters. Compile adapts the text to the hardware, loads it into slot 0 and keeps the adapted
 * text; GetGLProgram later patches that text for a fog mode and fills the mode's slot, falling
 * back to slot 0 when this fails. ApplyGpuProgram sends values and matrix rows either as local
 * parameters of the bound program or, for fragment programs on ATI, as environment parameters.
 * Those are shared by all programs of the target, hence the single file-wide cache.
 */
#include "Runtime/GfxDevice/opengl/ArbGpuProgram.h"

#include "Runtime/GfxDevice/ArbProgramText.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <algorithm>
#include <cstdint>

namespace
{
ProgramParamCache s_EnvCache;

// Compile rewrites the text by this answer and ApplyGpuProgram picks the parameter kind by it, so
// the two must agree or values would land where the program does not read them.
bool UsesEnvParameters(int kind)
{
    return kind == kGpuProgramARBFragment && gGraphicsCaps.isATIVendor;
}

// Hands the text to the bound program; true when GL found no error in it.
bool LoadProgramString(GLenum target, const char* text, size_t length)
{
    gGL->ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(length), text);
    GLint errorPosition = 0;
    gGL->GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    // GL reports position -1 when the whole string loaded without error.
    return errorPosition == -1;
}

int StageOfKind(int kind)
{
    return kind == kGpuProgramARBVertex ? 1 : 2;
}
} // namespace

void SetArbEnvParameterCached(int index, const float value[4])
{
    if (s_EnvCache.Update(index, value))
        gGL->ProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, index, value);
}

void InvalidateArbEnvParamCache()
{
    s_EnvCache.valid = 0;
}

void SetArbLocalParameterCached(int kind, int index, const float value[4])
{
    if (UpdateBoundProgramValue(StageOfKind(kind), index, value))
        gGL->ProgramLocalParameter4fvARB(GetArbProgramTarget(kind), index, value);
}

ArbGpuProgram::ArbGpuProgram(const std::string& text, int programKind)
{
    kind = programKind;
    failed = !Compile(text);
}

ArbGpuProgram::~ArbGpuProgram()
{
    for (unsigned name : glPrograms)
        if (name != 0)
            gGL->DeleteProgramsARB(1, &name);
}

void ArbGpuProgram::GenerateAndBind(int fogMode)
{
    gGL->GenProgramsARB(1, &glPrograms[fogMode]);
    gGL->BindProgramARB(GetArbProgramTarget(kind), glPrograms[fogMode]);
    // The bind above went straight to GL, so the device's record of the stage's program is out of
    // date. There may be no device yet, hence the pointer test.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->ForgetBoundProgram(StageOfKind(kind));
}

bool ArbGpuProgram::Compile(const std::string& text)
{
    const bool needsLevel30 = text.starts_with("3.0-!!");
    if (needsLevel30 && gGraphicsCaps.shaderCaps < 30)
        return false;
    if (!(kind == kGpuProgramARBVertex ? gGraphicsCaps.hasVertexPrograms : gGraphicsCaps.hasFragmentPrograms))
        return false;
    GenerateAndBind(0);

    std::string copy = text;
    if (gGraphicsCaps.oldGeForceFX)
        RemovePrecisionHints(copy);
    if (UsesEnvParameters(kind))
        UseEnvironmentParameters(copy);

    // Skips the "3.0-" marker, which is not part of the program text; what GL gets begins at "!!".
    const size_t skip = needsLevel30 ? 4 : 0;
    if (LoadProgramString(GetArbProgramTarget(kind), copy.c_str() + skip, copy.size() - skip))
    {
        // Keeps the text with the hardware changes already made, so fog variants inherit them. It
        // stays empty after a failure, which stops GetGLProgram from trying variants.
        source = copy.substr(skip);
        return true;
    }
    const GLubyte* message = gGL->GetString(GL_PROGRAM_ERROR_STRING_ARB);
    ConsolePrintf("ARB shader compile error: %s for %s\n",
                  message != nullptr ? reinterpret_cast<const char*>(message) : "", copy.c_str());
    // Drains the errors left by the failed load so later checks do not see them; the bound keeps
    // the loop finite if GL goes on reporting errors.
    for (int i = 0; i < 10 && gGL->GetError() != GL_NO_ERROR; ++i)
    {
    }
    gGL->DeleteProgramsARB(1, &glPrograms[0]);
    glPrograms[0] = 0;
    return false;
}

unsigned ArbGpuProgram::GetGLProgram(int fogMode)
{
    // A mode that failed once is not tried again, so a bad patch costs one attempt and not one per
    // use.
    if (fogMode < 1 || fogMode >= kFogModeCount || source.empty() || m_FogFailed[fogMode])
        return glPrograms[0];
    if (glPrograms[fogMode] != 0)
        return glPrograms[fogMode];

    std::string copy = source;
    // The vertex patch does not depend on the mode, yet each mode still gets its own program in
    // its own slot.
    const bool patched =
        kind == kGpuProgramARBFragment ? PatchFragmentProgramFog(copy, fogMode) : PatchVertexProgramFog(copy);
    if (!patched)
    {
        m_FogFailed[fogMode] = true;
        return glPrograms[0];
    }
    GenerateAndBind(fogMode);
    if (!LoadProgramString(GetArbProgramTarget(kind), copy.c_str(), copy.size()))
    {
        // Clearing the slot also keeps the destructor from deleting the name a second time.
        gGL->DeleteProgramsARB(1, &glPrograms[fogMode]);
        glPrograms[fogMode] = 0;
        m_FogFailed[fogMode] = true;
        return glPrograms[0];
    }
    return glPrograms[fogMode];
}

// Local parameters go to whichever program is bound for the target, so this program, or its fog
// variant, must be bound first.
void ArbGpuProgram::ApplyGpuProgram(const GpuProgramParameters& params,
                                    const GpuProgramProperties& properties)
{
    const GLenum target = GetArbProgramTarget(kind);
    const bool env = UsesEnvParameters(kind);
    for (const ValueParameter& param : params.values)
    {
        if (param.scaleOffsetTexture != -1)
        {
            // The value comes from a texture's scale and offset, so it is left to the device's
            // bindings and not sent here.
            GetGfxDevice().GetParameterBindings().Add(kind, param.index, param.scaleOffsetTexture);
            continue;
        }
        float value[4];
        GetValueParameterProperty(param, properties, value);
        if (env)
            SetArbEnvParameterCached(param.index, value);
        else
            SetArbLocalParameterCached(kind, param.index, value);
    }
    for (const MatrixParameter& param : params.matrices)
    {
        Matrix4x4f m;
        properties.GetMatrixWithGlobalFallback(param.name, m);
        for (int row = 0; row < 4; ++row)
        {
            // A matrix fills four consecutive parameters, one per row: index 4 takes rows 0 to 3
            // in 4 to 7.
            const int index = param.index + row;
            if (env)
            {
                // This send bypasses the cache, so the old entry must go, or a later cached value
                // equal to it would be wrongly skipped.
                s_EnvCache.Forget(index);
                gGL->ProgramEnvParameter4fARB(target, index, m.Get(row, 0), m.Get(row, 1), m.Get(row, 2),
                                              m.Get(row, 3));
            }
            else
            {
                const float value[4] = {m.Get(row, 0), m.Get(row, 1), m.Get(row, 2), m.Get(row, 3)};
                SetArbLocalParameterCached(kind, index, value);
            }
        }
    }
    if (kind != kGpuProgramARBFragment)
        return;
    for (const TextureParameter& param : params.textures)
        properties.ApplyTexEnvToUnit(param.name, param.dimension, param.index);
}
