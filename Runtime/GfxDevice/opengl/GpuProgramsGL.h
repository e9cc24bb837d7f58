#pragma once
// GPU programs: ARB vertex and fragment programs, and GLSL programs holding
// both stages. Each distinct program text is made once per run and shared by
// reference count through the program cache; texts this device cannot run
// give no program and are reported once.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

struct ChannelAssigns;
class ShaderErrors;

enum GpuProgramKind
{
    kGpuProgramNone = -1,
    kGpuProgramARBVertex = 0,
    kGpuProgramARBFragment = 1,
    kGpuProgramGLSL = 2,
};

class GpuProgram;
using GpuProgramCache = std::map<std::string, GpuProgram*>;

class GpuProgram
{
public:
    virtual ~GpuProgram() = default;
    // Uploads the pass's material values for drawing with this program.
    virtual void ApplyGpuProgram(const GpuProgramParameters& params,
                                 const GpuProgramProperties& properties) = 0;
    // GLSL programs know their own inputs; for ARB programs the pass keeps them.
    virtual const ChannelAssigns* GetChannelAssigns() const { return nullptr; }
    virtual const GpuProgramParameters* GetParams() const { return nullptr; }

    // False when failed or when this GL lacks the kind.
    bool IsSupported() const;

    int referenceCount = 1;
    GpuProgramCache::iterator cacheEntry;
    int kind = kGpuProgramNone;
    bool failed = false;
};

class GpuProgramGL : public GpuProgram
{
public:
    // Forgets the program on every device stage that still caches one of its names.
    ~GpuProgramGL() override;
    // The GL name to bind for the fog mode; variants are made on first use.
    virtual unsigned GetGLProgram(int fogMode) = 0;
    // GLSL, right after binding: uploads the material values of the variant
    // the current fog mode selects and gives the built-ins it reads. ARB
    // programs keep none of their own (null).
    virtual const BuiltinParameters* ApplyParams(const GpuProgramProperties&) { return nullptr; }
    // Whether binding the program with the variant's parameters reads
    // nothing but floats and vectors of the properties.
    virtual bool ReadsOnlyValues(const GpuProgramParameters& variantParams) const
    {
        return ::ReadsOnlyValues(variantParams);
    }

    // The text as compiled, without its kind header prefixes.
    std::string source;
    unsigned glPrograms[kFogModeCount] = {};
};

// Whether the shader parser should keep a program of this text.
bool IsGpuProgramTextSupported(const char* text);
// The shared program of the text (one more reference), made on first request;
// null for texts that give no program, reported into the errors once.
GpuProgram* CreateGpuProgram(const std::string& text, ShaderErrors& errors);
// Drops one reference; the last deletes the program.
void ReleaseGpuProgram(GpuProgram* program);
// Shut-down, once nothing holds a program: deletes what is left and forgets
// every text, the failed ones too.
void ClearGpuProgramCache();

// Parameters 0-31 of one GL target or program as last sent.
struct ProgramParamCache
{
    std::uint32_t valid = 0;
    float values[32][4] = {};

    // Records the value; false when GL already has exactly these bits.
    bool Update(int index, const float value[4])
    {
        if (index < 0 || index >= 32)
            return true;
        float* cached = values[index];
        const std::uint32_t bit = std::uint32_t(1) << index;
        if ((valid & bit) != 0 && std::memcmp(value, cached, sizeof(values[0])) == 0)
            return false;
        std::memcpy(cached, value, sizeof(values[0]));
        valid |= bit;
        return true;
    }
    void Forget(int index)
    {
        if (index >= 0 && index < 32)
            valid &= ~(std::uint32_t(1) << index);
    }
};

// The values of the program bound on stage 1 (ARB vertex or GLSL) or 2 (ARB
// fragment), by local parameter or uniform location: true when GL needs the
// value, which is then recorded. Emptied whenever the stage's binding changes.
bool UpdateBoundProgramValue(int stage, int index, const float value[4]);
// Something else (a matrix) was written there.
void ForgetBoundProgramValue(int stage, int index);
void InvalidateBoundProgramValues(int stage);

// The GLSL kind: source is the text after its "!!GLSL" header.
GpuProgramGL* CreateGlslGpuProgram(const std::string& source, ShaderErrors& errors);
