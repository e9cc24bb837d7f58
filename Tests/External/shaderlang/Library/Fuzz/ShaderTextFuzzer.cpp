// libFuzzer target over shader text: the scanner, the grammar and every
// record the parse builds or throws away.
#include "External/shaderlang/Library/ParseShaderText.h"
#include "Runtime/GfxDevice/ShaderErrors.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Only error lists are logged, and the harness never logs them.
void ReportLogMessageString(const std::string&, int, const char*, int, int, int, int) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ShaderErrors errors;
    const auto shader = ShaderLang::ParseShaderText(reinterpret_cast<const char*>(data), size, 0, errors);
    // A failed parse always says why.
    if (!shader && !errors.HasErrors())
        __builtin_trap();
    return 0;
}
