// libFuzzer target over the ARB and GLSL program text rewrites: the first
// byte picks the fragment fog mode, the rest is the program text. Every
// rewrite must stay inside the text and leave what it promises.
#include "Runtime/GfxDevice/ArbProgramText.h"
#include "Runtime/GfxDevice/GlslProgramText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int fogMode = data[0] % 5;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string vertex = input;
    if (PatchVertexProgramFog(vertex) && vertex.find("result.fogcoord") == std::string::npos)
        std::abort();
    std::string fragment = input;
    if (PatchFragmentProgramFog(fragment, fogMode) && fragment.size() <= input.size())
        std::abort();
    std::string hints = input;
    RemovePrecisionHints(hints);
    if (hints.find("OPTION ARB_precision_hint_fastest") != std::string::npos)
        std::abort();
    std::string env = input;
    UseEnvironmentParameters(env);
    if (env.find("program.local") != std::string::npos)
        std::abort();

    const int line = FindLineAfterMarker(input, "#ifdef VERTEX");
    if (line < -1 || line >= int(input.size()))
        std::abort();
    std::string glslVertex = input;
    if (PatchGlslVertexFog(glslVertex) &&
        glslVertex.find("_mivra_FogVar = gl_Position.z;") == std::string::npos)
        std::abort();
    std::string glslFragment = input;
    if (PatchGlslFragmentFog(glslFragment, fogMode) && fogMode >= 1 && fogMode <= 3 &&
        glslFragment.find("_patchFog") == std::string::npos)
        std::abort();
    const std::string staged = WithStageDefine("#define VERTEX\n", input);
    if (staged.find("#define VERTEX\n") == std::string::npos || staged.size() < input.size() + 15)
        std::abort();
    return 0;
}
