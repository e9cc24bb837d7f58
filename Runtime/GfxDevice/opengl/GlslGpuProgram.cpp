#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"

namespace
{
// Compiling and linking GLSL is not built yet: such a program binds GL
// program 0 and, unless its source is empty, reports itself failed so that
// the shader system falls back to another subshader.
class GlslGpuProgram : public GpuProgramGL
{
public:
    explicit GlslGpuProgram(bool hasSource)
    {
        kind = kGpuProgramGLSL;
        failed = hasSource;
    }
    void ApplyGpuProgram(const GpuProgramParameters&, const GpuProgramProperties&) override {}
    unsigned GetGLProgram(int) override { return 0; }
    const BuiltinParameters* ApplyParams(const GpuProgramProperties&) override { return &m_Params.builtins; }
    const GpuProgramParameters* GetParams() const override { return &m_Params; }

private:
    GpuProgramParameters m_Params;
};
} // namespace

GpuProgramGL* CreateGlslGpuProgram(const std::string& source, ShaderErrors& errors)
{
    if (!source.empty())
        errors.AddShaderError("GLSL programs are not supported by this player yet", -1, false, false);
    return new GlslGpuProgram(!source.empty());
}
