/*
 * Decides whether a pass can run, testing plain capabilities first and leaving the building of
 * combiners to the end.
 */
#include "External/shaderlang/Library/PassSupport.h"

#include "External/shaderlang/Library/ParsedShader.h"

namespace ShaderLang
{
bool CapsPassValidator::IsSupported(Pass& pass, const PropertySheet& sheet)
{
    switch (pass.GetKind())
    {
    case kPassGrab:
        return m_Caps.imageEffects;
    case kPassUse:
        return false;
    default:
        break;
    }
    const bool hasBothPrograms =
        pass.GetProgram(kProgramVertex) != nullptr && pass.GetProgram(kProgramFragment) != nullptr;
    if (!m_Caps.fixedFunction && !hasBothPrograms)
        return false;
    if (!pass.AreStatesSupported(m_Caps.blend))
        return false;
    if (pass.GetCombiners() != nullptr)
        return true;
    // Without a builder the combiners are not checked and the pass counts as supported.
    return !m_BuildCombiners || m_BuildCombiners(pass, sheet);
}
} // namespace ShaderLang
