/*
 * Completes a converted shader and chooses the sub-shader for each render path. ResolveAndValidate
 * comes first: it appends the fallback's sub-shaders, resolves borrowed passes, builds the default
 * sheet and erases what fails validation. SelectActiveSubShader then stores indices into the
 * remaining list, so it has to run again after the list or a LOD limit changes; SetMaximumLOD does
 * so for the shader's own limit.
 */
#include "External/shaderlang/Library/IntShader.h"

#include "External/shaderlang/Library/ParseShaderText.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/ShaderLookup.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderLang
{
namespace
{
const int kDefaultRenderQueue = 2000;
} // namespace

IntShader::IntShader() = default;
IntShader::~IntShader() = default;

// An ID of 0 stands for a shader that was not found. Duplicates are kept.
void IntShader::AddFoundDependency(int instanceID)
{
    if (instanceID != 0)
        m_DependencyShaders.push_back(instanceID);
}

void IntShader::ResolveAndValidate(ShaderErrors& errors, PassValidator& validator)
{
    if (!fallbackName.empty())
    {
        const FoundShader fallback = FindParsedShader(fallbackName);
        // Excluding this shader matters: the loop would otherwise append to the very vector it
        // iterates over.
        if (fallback.shader != nullptr && fallback.shader != this)
        {
            // Copies go behind the shader's own sub-shaders, so those keep the lower indices and
            // are preferred.
            for (const std::unique_ptr<SubShader>& subShader : fallback.shader->m_SubShaders)
                m_SubShaders.push_back(SubShader::CopyConstruct(*subShader));
        }
        else
            LogString(FormatString("Shader '%s': fallback shader '%s' not found\n",
                                   GetLastShaderName().c_str(), fallbackName.c_str()));
        AddFoundDependency(fallback.instanceID);
    }
    // Runs after the fallback is appended so that its copies are covered too, and before
    // validation so that the resolved passes are what gets checked.
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        subShader->ResolveUsePasses(m_DependencyShaders, errors);
    for (const auto& [name, shaderName] : dependencies)
    {
        const FoundShader found = FindParsedShader(shaderName);
        if (found.instanceID == 0)
            LogString(FormatString("Shader '%s': dependency '%s' shader '%s' not found\n",
                                   GetLastShaderName().c_str(), name.c_str(), shaderName.c_str()));
        AddFoundDependency(found.instanceID);
    }
    m_DefaultSheet = CreatePropertySheetFromDefs(properties);
    // Going backwards keeps the unvisited indices valid: erasing 1 of 0, 1, 2 moves only the old
    // 2, which was already checked.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (!m_SubShaders[i]->ValidatePasses(*m_DefaultSheet, validator))
            m_SubShaders.erase(m_SubShaders.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ChannelAssigns unused;
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        subShader->ComputeChannels(unused, *m_DefaultSheet);
}

void IntShader::SelectActiveSubShader()
{
    // The flags must be current before the loop below tests them.
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        subShader->UpdateRenderPathFlags();
    // -1 means the shader has no limit of its own and the global one applies.
    const int lod = m_MaximumLOD != -1 ? m_MaximumLOD : gGlobalMaxLOD;
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        m_ActiveSubShader[path] = -1;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
        {
            if (m_SubShaders[i]->lod <= lod && (m_SubShaders[i]->GetRenderPathFlags() & (1u << path)) != 0)
            {
                m_ActiveSubShader[path] = static_cast<int>(i);
                break;
            }
        }
        // A better sub-shader of an earlier path wins, except for lightmaps.
        if (path == kRenderPathVertexLightmaps || m_ActiveSubShader[path] == -1)
            continue;
        // If an earlier path chose sub-shader 0 and this one found 2, this path goes back to -1.
        // If the earlier path chose 2 and this one 0, both stay. Earlier paths that ended at -1 do
        // not count.
        for (int earlier = 0; earlier < path; ++earlier)
        {
            if (m_ActiveSubShader[earlier] != -1 && m_ActiveSubShader[earlier] < m_ActiveSubShader[path])
            {
                m_ActiveSubShader[path] = -1;
                break;
            }
        }
    }

    m_RenderQueue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    if (m_SubShaders.empty())
        return;
    // Queue and projector flag come from the first sub-shader, whether or not any path selected
    // it.
    const ShaderTagMap& tags = m_SubShaders[0]->tags;
    const auto queue = tags.find(GetShaderTagID("QUEUE"));
    if (queue != tags.end())
    {
        const std::string& text = GetShaderTagName(queue->second);
        if (!ParseRenderQueue(text, m_RenderQueue))
        {
            ErrorString("Undefined Queue: '" + text + "'");
            // Set again so that nothing a failed parse may have written stays behind.
            m_RenderQueue = kDefaultRenderQueue;
        }
    }
    const auto ignoreProjector = tags.find(GetShaderTagID("IGNOREPROJECTOR"));
    m_IgnoreProjector = ignoreProjector != tags.end() && ignoreProjector->second == GetShaderTagID("true");
}

void IntShader::SetMaximumLOD(int lod)
{
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    SelectActiveSubShader();
}

int IntShader::FindSubShaderWithTag(int tagID, int valueID) const
{
    for (size_t i = 0; i < m_SubShaders.size(); ++i)
    {
        const auto found = m_SubShaders[i]->tags.find(tagID);
        if (found != m_SubShaders[i]->tags.end() && found->second == valueID)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the value's ID from the first sub-shader that has the tag, so a later one cannot
// override it.
int IntShader::GetTag(int tagID, bool firstSubShaderOnly) const
{
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
    {
        const auto found = subShader->tags.find(tagID);
        if (found != subShader->tags.end())
            return found->second;
        if (firstSubShaderOnly)
            break;
    }
    return -1;
}

// The first entry wins when a dependency name occurs twice.
std::optional<std::string> IntShader::FindDependency(const std::string& name) const
{
    for (const auto& [dependency, shaderName] : dependencies)
    {
        if (dependency == name)
            return shaderName;
    }
    return std::nullopt;
}
} // namespace ShaderLang
