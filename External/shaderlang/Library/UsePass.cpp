#include "External/shaderlang/Library/UsePass.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ShaderLookup.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/GfxDevice/ShaderErrors.h"

namespace ShaderLang
{
bool UsePass::Resolve(std::vector<Pass*>& passes, std::vector<int>& dependencyShaders, ShaderErrors& errors)
{
    // Shader names hold '/' themselves: the pass name follows the last one.
    const size_t slash = m_Reference.rfind('/');
    if (slash == std::string::npos || slash == 0)
    {
        errors.AddShaderError("UsePass: unable to separate shader/passname part in '" + m_Reference + "'", -1,
                              false, false);
        return false;
    }
    const FoundShader found = FindParsedShader(m_Reference.substr(0, slash));
    if (found.shader == nullptr)
        return false;
    if (found.instanceID != 0)
        dependencyShaders.push_back(found.instanceID);
    passes.clear();
    if (!found.shader->GetSubShaders().empty())
        found.shader->GetSubShaders()[0]->CollectPassesNamed(m_Reference.substr(slash + 1), passes);
    return true;
}
} // namespace ShaderLang
