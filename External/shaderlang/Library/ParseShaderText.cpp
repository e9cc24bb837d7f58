/*
 * Runs one parse from text to records and remembers the latest shader name in a static string
 * shared by all parses. A caller that needs the name across a nested parse must save and restore
 * it, as CompileShader does.
 */
#include "External/shaderlang/Library/ParseShaderText.h"

#include "External/shaderlang/Library/ShaderParseContext.h"

namespace ShaderLang
{
namespace
{
std::string& LastShaderName()
{
    static std::string name;
    return name;
}
} // namespace

ShaderParseContext::ShaderParseContext(ShaderScanner& scanner, ShaderErrors& errors, int deviceKind,
                                       ParserShader& shader)
    : scanner(scanner), errors(errors), deviceKind(deviceKind), shader(shader)
{
    // The state list starts with one entry holding the defaults, so it is not empty when parsing
    // begins.
    auto defaultState = std::make_unique<ParserState>();
    ResetParserState(*defaultState);
    states.push_back(std::move(defaultState));
}

std::unique_ptr<ParserShader> ParseShaderText(const char* text, std::size_t length, int deviceKind,
                                              ShaderErrors& errors)
{
    // Cleared up front, so a parse that fails early does not leave the previous shader's name.
    LastShaderName().clear();
    auto shader = std::make_unique<ParserShader>();
    ShaderScanner scanner(text, length, errors);
    // The context owns whatever a failed parse leaves half built.
    ShaderParseContext context(scanner, errors, deviceKind, *shader);
    if (RunShaderParser(context) != 0)
        return nullptr;
    return shader;
}

const std::string& GetLastShaderName()
{
    return LastShaderName();
}

void SetLastShaderName(const std::string& name)
{
    LastShaderName() = name;
}
} // namespace ShaderLang
