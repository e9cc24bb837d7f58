#pragma once
// How the runtime shader finds other shaders by name (fallbacks, borrowed
// passes, dependencies). The shader asset layer installs the real lookup,
// which parses the named shader on demand.

#include <functional>
#include <string>

namespace ShaderLang
{
class IntShader;

struct FoundShader
{
    IntShader* shader = nullptr;
    // The shader asset's instance ID; 0 for none.
    int instanceID = 0;
};

using ShaderLookupFunction = std::function<FoundShader(const std::string& name)>;

// An empty function finds nothing.
void SetShaderLookup(ShaderLookupFunction lookup);
FoundShader FindParsedShader(const std::string& name);
} // namespace ShaderLang
