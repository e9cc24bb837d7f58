#pragma once
// The runtime form of one parsed shader: its sub-shaders, best first, with
// the fallback's appended, the active sub-shader per render path under the
// LOD limit, its render queue and its named dependencies.

#include "External/shaderlang/Library/ShaderPropertyDefs.h"
#include "External/shaderlang/Library/SubShader.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ShaderLang
{
class PropertySheet;

class IntShader
{
public:
    IntShader();
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    // Pulls in the fallback's sub-shaders, replaces borrowed passes, finds
    // the dependencies and removes the sub-shaders the device cannot run.
    // The caller discards a shader left without sub-shaders.
    void ResolveAndValidate(ShaderErrors& errors, PassValidator& validator);

    // Render-path flags, active sub-shaders, queue and projector flag.
    void SelectActiveSubShader();
    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const { return m_MaximumLOD; }
    // -1 when absent; with the flag only the first sub-shader is asked.
    int GetTag(int tagID, bool firstSubShaderOnly) const;
    std::optional<std::string> FindDependency(const std::string& name) const;
    // The first sub-shader whose tag has the value; -1 when none has.
    int FindSubShaderWithTag(int tagID, int valueID) const;

    std::vector<std::unique_ptr<SubShader>>& GetSubShaders() { return m_SubShaders; }
    int GetActiveSubShader(int renderPath) const { return m_ActiveSubShader[renderPath]; }
    int GetRenderQueue() const { return m_RenderQueue; }
    bool IgnoresProjector() const { return m_IgnoreProjector; }
    const std::vector<int>& GetDependencyShaders() const { return m_DependencyShaders; }
    PropertySheet& GetDefaultSheet() { return *m_DefaultSheet; }

    // The Properties block; the default sheet is made from it.
    ShaderPropertyDefList properties;
    std::string fallbackName;
    bool fallbackOff = false;
    // (dependency name, shader name).
    std::vector<std::pair<std::string, std::string>> dependencies;

private:
    void AddFoundDependency(int instanceID);

    std::unique_ptr<PropertySheet> m_DefaultSheet;
    std::vector<std::unique_ptr<SubShader>> m_SubShaders;
    int m_MaximumLOD = -1;
    std::array<int, kRenderPathCount> m_ActiveSubShader = {-1, -1, -1, -1};
    int m_RenderQueue = 2000;
    bool m_IgnoreProjector = false;
    std::vector<int> m_DependencyShaders;
};
} // namespace ShaderLang
