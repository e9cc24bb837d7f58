#pragma once
// GLSL programs: one text holds both stages, compiled twice with a stage
// define and linked into one program object. Parameters and vertex inputs
// are read back from GL after linking; fog variants are patched texts made
// on first use per fog mode.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"

class GlslGpuProgram : public GpuProgramGL
{
public:
    // Source is the text after "!!GLSL"; an empty one makes no GL objects.
    GlslGpuProgram(const std::string& source, ShaderErrors& errors);
    ~GlslGpuProgram() override;

    void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramProperties&) override {}
    const ChannelAssigns* GetChannelAssigns() const override { return &m_Channels; }
    const GpuProgramParameters* GetParams() const override { return &m_Params[0]; }
    unsigned GetGLProgram(int fogMode) override;
    const BuiltinParameters* ApplyParams(const GpuProgramProperties& properties) override;
    // Its own parameters, whatever the variant's.
    bool ReadsOnlyValues(const GpuProgramParameters& variantParams) const override;

private:
    // Compiles and links the text's two stages into the fog mode's slots.
    bool CompileAndLink(int fogMode, const std::string& text, ShaderErrors& errors);
    void DeleteObjects(int fogMode);

    GpuProgramParameters m_Params[kFogModeCount];
    ChannelAssigns m_Channels;
    unsigned m_VertexShaders[kFogModeCount] = {};
    unsigned m_FragmentShaders[kFogModeCount] = {};
    int m_FogColorLocations[kFogModeCount] = {-1, -1, -1, -1};
    int m_FogParamsLocations[kFogModeCount] = {-1, -1, -1, -1};
    bool m_FogFailed[kFogModeCount] = {};
};

// Reads the compile (kind 0 vertex, 1 fragment) or link (kind 2) status of
// the object; on failure adds the info log to the errors and gives true.
bool CheckGlslErrors(unsigned object, int kind, ShaderErrors& errors);
// The active uniforms of a linked program as parameters.
void FillGlslParams(unsigned program, GpuProgramParameters& params);
// The active vertex attributes of a linked program as channel bindings.
void BindGlslAttributes(unsigned program, ChannelAssigns& channels);
