#pragma once
// One alternative implementation of a shader: an ordered list of shared
// passes with the sub-shader's tags, LOD and the render paths it serves.

#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ShaderErrors;

namespace ShaderLang
{
class Pass;
class PropertySheet;

enum RenderPath
{
    kRenderPathVertex = 0,
    kRenderPathVertexLightmaps = 1,
    kRenderPathForward = 2,
    kRenderPathPrePass = 3,
    kRenderPathCount = 4,
};

// What validation asks of the device about a pass.
class PassValidator
{
public:
    virtual ~PassValidator() = default;
    virtual bool IsSupported(Pass& pass, const PropertySheet& sheet) = 0;
    // Without vertex and fragment programs a pass can run only when this
    // device capability is present.
    virtual bool HasFixedFunction() const = 0;
};

class SubShader
{
public:
    SubShader() = default;
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;
    // Releases every pass.
    ~SubShader();

    // Shares the other's passes; flags start cleared.
    static std::unique_ptr<SubShader> CopyConstruct(const SubShader& other);

    // Takes over one reference of the pass.
    void AppendPass(Pass* pass);
    // Retains the pass.
    void InsertPassFirst(Pass* pass);
    // Appends every pass of exactly that name, retaining each.
    void CollectPassesNamed(const std::string& name, std::vector<Pass*>& out) const;

    void UpdateRenderPathFlags();
    // False when the sub-shader cannot run; unsupported shadow passes stay
    // listed but beyond the pass count.
    bool ValidatePasses(const PropertySheet& sheet, PassValidator& validator);
    // Replaces borrowed passes by the passes they name.
    void ResolveUsePasses(std::vector<int>& dependencyShaders, ShaderErrors& errors);
    void ComputeChannels(ChannelAssigns& out, const PropertySheet& sheet);

    const std::vector<Pass*>& GetPasses() const { return m_Passes; }
    // The passes that drawing runs.
    int GetPassCount() const { return m_PassCount; }
    std::uint32_t GetRenderPathFlags() const { return m_RenderPathFlags; }
    bool HasForwardAddPass() const { return m_HasForwardAdd; }
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    bool OnlyShadowPassesLeft() const { return m_OnlyShadowPassesLeft; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }

    ShaderTagMap tags;
    int lod = 0;

private:
    void RemovePass(size_t index);

    std::vector<Pass*> m_Passes;
    int m_PassCount = 0;
    ChannelAssigns m_Channels;
    std::uint32_t m_RenderPathFlags = 0;
    bool m_HasForwardAdd = false;
    bool m_UsesShadowKeywords = false;
    bool m_OnlyShadowPassesLeft = false;
};
} // namespace ShaderLang
