#include "External/shaderlang/Library/SubShader.h"

#include "External/shaderlang/Library/Pass.h"

namespace ShaderLang
{
SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

std::unique_ptr<SubShader> SubShader::CopyConstruct(const SubShader& other)
{
    auto copy = std::make_unique<SubShader>();
    for (Pass* pass : other.m_Passes)
    {
        pass->Retain();
        copy->AppendPass(pass);
    }
    copy->tags = other.tags;
    copy->m_Channels = other.m_Channels;
    copy->lod = other.lod;
    return copy;
}

void SubShader::AppendPass(Pass* pass)
{
    m_Passes.push_back(pass);
    ++m_PassCount;
}

void SubShader::InsertPassFirst(Pass* pass)
{
    pass->Retain();
    m_Passes.insert(m_Passes.begin(), pass);
    ++m_PassCount;
}

void SubShader::CollectPassesNamed(const std::string& name, std::vector<Pass*>& out) const
{
    out.clear();
    for (Pass* pass : m_Passes)
    {
        if (pass->name == name)
        {
            pass->Retain();
            out.push_back(pass);
        }
    }
}

void SubShader::UpdateRenderPathFlags()
{
    m_RenderPathFlags = 0;
    m_UsesShadowKeywords = false;
    bool hasAlways = false;
    for (Pass* pass : m_Passes)
    {
        switch (pass->EvalLightMode())
        {
        case kLightModeVertex:
            m_RenderPathFlags |= 1u << kRenderPathVertex;
            break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM:
            m_RenderPathFlags |= 1u << kRenderPathVertexLightmaps;
            break;
        case kLightModeForwardBase:
            m_RenderPathFlags |= 1u << kRenderPathForward;
            break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal:
            m_RenderPathFlags |= 1u << kRenderPathPrePass;
            break;
        case kLightModeForwardAdd:
            m_HasForwardAdd = true;
            break;
        case kLightModeAlways:
            hasAlways = true;
            break;
        default:
            break;
        }
        if (pass->UsesShadowKeywords())
            m_UsesShadowKeywords = true;
    }
    // Plain passes serve the vertex-lit and the forward paths.
    if (m_RenderPathFlags == 0 && hasAlways)
        m_RenderPathFlags = (1u << kRenderPathVertex) | (1u << kRenderPathForward);
}

void SubShader::RemovePass(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(index));
    --m_PassCount;
}

bool SubShader::ValidatePasses(const PropertySheet& sheet, PassValidator& validator)
{
    const int lightModeTag = GetShaderTagID("LIGHTMODE");
    const int rgbmLightMode = GetShaderTagID("VertexLMRGBM");
    bool removedAny = false;
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass& pass = *m_Passes[i];
        if (validator.IsSupported(pass, sheet))
        {
            ++i;
            continue;
        }
        if (pass.IsShadowPass())
        {
            --m_PassCount;
            ++i;
            continue;
        }
        if (validator.HasFixedFunction())
        {
            const auto lightMode = pass.tags.find(lightModeTag);
            if (lightMode == pass.tags.end() || lightMode->second != rgbmLightMode)
                return false;
        }
        else
            removedAny = true;
        RemovePass(i);
    }
    if (!removedAny)
        return true;
    if (m_Passes.empty())
        return false;
    for (const Pass* pass : m_Passes)
    {
        if (!pass->IsShadowPass())
            return false;
    }
    m_OnlyShadowPassesLeft = true;
    return true;
}

void SubShader::ResolveUsePasses(std::vector<int>& dependencyShaders, ShaderErrors& errors)
{
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        std::vector<Pass*> found;
        if (!m_Passes[i]->Resolve(found, dependencyShaders, errors) || found.empty())
            continue;
        m_Passes[i]->Release();
        m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(i));
        m_Passes.insert(m_Passes.begin() + static_cast<std::ptrdiff_t>(i), found.begin(), found.end());
        m_PassCount += static_cast<int>(found.size()) - 1;
        i += found.size() - 1;
    }
}

void SubShader::ComputeChannels(ChannelAssigns& out, const PropertySheet& sheet)
{
    m_Channels = ChannelAssigns();
    for (Pass* pass : m_Passes)
        pass->ComputeChannels(m_Channels, sheet);
    out.Merge(m_Channels);
}
} // namespace ShaderLang
