#pragma once
// ARB assembly vertex and fragment programs, with their fog variants made by
// patching the text, and the fragment environment-parameter cache that the
// ATI workaround (local parameters rewritten to environment ones) needs.

#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"

class ArbGpuProgram : public GpuProgramGL
{
public:
    // Kind 0 vertex, 1 fragment; failed is set when compilation fails.
    ArbGpuProgram(const std::string& text, int kind);
    ~ArbGpuProgram() override;

    void ApplyGpuProgram(const GpuProgramParameters& params, const GpuProgramProperties& properties) override;
    unsigned GetGLProgram(int fogMode) override;

private:
    bool Compile(const std::string& text);
    // Generates a name into the fog mode's slot and binds it, bypassing the device.
    void GenerateAndBind(int fogMode);

    bool m_FogFailed[kFogModeCount] = {};
};

// Sends a fragment environment parameter, skipping values the cache says GL
// already has (parameters 0-31).
void SetArbEnvParameterCached(int index, const float value[4]);
// GL state was reset: no cached value is trusted any more.
void InvalidateArbEnvParamCache();
// Sends a local parameter of the program bound for the kind's stage, skipping
// values the cache says it already has (parameters 0-31).
void SetArbLocalParameterCached(int kind, int index, const float value[4]);
