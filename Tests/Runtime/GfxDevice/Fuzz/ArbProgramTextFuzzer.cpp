// libFuzzer target over the ARB program text rewrites: the first byte picks
// the fragment fog mode, the rest is the program text. Every rewrite must
// stay inside the text and leave what it promises.
#include "Runtime/GfxDevice/ArbProgramText.h"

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
    return 0;
}
