#pragma once
// Shader text to parsed records. One parse runs at a time, on the main thread.

#include "External/shaderlang/Library/ParsedShader.h"

#include <cstddef>
#include <memory>
#include <string>

class ShaderErrors;

namespace ShaderLang
{
// The parsed shader, or null when the text does not parse (the reason is in
// the error list). Sub-programs made for other device kinds are left out. A
// parsed shader may still come with errors in the list (from the scanner's
// directives, program blocks or channel bindings); the caller rejects it then.
std::unique_ptr<ParserShader> ParseShaderText(const char* text, std::size_t length, int deviceKind,
                                              ShaderErrors& errors);

// The shader name of the latest parse, kept after it, also when it failed.
const std::string& GetLastShaderName();
void SetLastShaderName(const std::string& name);
} // namespace ShaderLang
