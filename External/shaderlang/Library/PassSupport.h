#pragma once
// Whether a pass can run, from the device's capabilities: grab passes need
// image effects, borrowed passes never run, normal passes need their
// programs, blend factors and texture combiners.

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"

#include <functional>

namespace ShaderLang
{
struct PassSupportCaps
{
    // Without it a pass needs both a vertex and a fragment program.
    bool fixedFunction = true;
    // Render textures and the image-effect capability.
    bool imageEffects = false;
    BlendCaps blend;
};

class CapsPassValidator : public PassValidator
{
public:
    // Makes (or finds) the pass's texture combiners; false when the device
    // cannot build them.
    using CombinerBuilder = std::function<bool(Pass& pass, const PropertySheet& sheet)>;

    CapsPassValidator(const PassSupportCaps& caps, CombinerBuilder buildCombiners)
        : m_Caps(caps), m_BuildCombiners(std::move(buildCombiners))
    {
    }

    bool IsSupported(Pass& pass, const PropertySheet& sheet) override;
    bool HasFixedFunction() const override { return m_Caps.fixedFunction; }

private:
    PassSupportCaps m_Caps;
    CombinerBuilder m_BuildCombiners;
};
} // namespace ShaderLang
