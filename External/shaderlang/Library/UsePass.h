#pragma once
// A borrowed pass: "UsePass S/P" stands for the passes named P of the first
// sub-shader of shader S until the shader's validation replaces it.

#include "External/shaderlang/Library/Pass.h"

#include <string>

namespace ShaderLang
{
class UsePass : public Pass
{
public:
    explicit UsePass(std::string reference) : Pass(1), m_Reference(std::move(reference)) {}

    bool Resolve(std::vector<Pass*>& passes, std::vector<int>& dependencyShaders,
                 ShaderErrors& errors) override;

    const std::string& GetReference() const { return m_Reference; }

private:
    std::string m_Reference;
};
} // namespace ShaderLang
