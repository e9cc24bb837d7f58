/*
 * Keeps one replaceable lookup function and finds shaders through it, giving an empty result while
 * none is set.
 */
#include "External/shaderlang/Library/ShaderLookup.h"

namespace ShaderLang
{
namespace
{
ShaderLookupFunction& Lookup()
{
    static ShaderLookupFunction lookup;
    return lookup;
}
} // namespace

void SetShaderLookup(ShaderLookupFunction lookup)
{
    Lookup() = std::move(lookup);
}

FoundShader FindParsedShader(const std::string& name)
{
    return Lookup() ? Lookup()(name) : FoundShader();
}
} // namespace ShaderLang
