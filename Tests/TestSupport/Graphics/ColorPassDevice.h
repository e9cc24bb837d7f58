/*
 * Lets shader code apply passes without a graphics API behind it. State calls are accepted and
 * ignored and the create calls answer null, so a test reads the two public fields to see what a
 * pass did.
 */
#pragma once
// A pass device that draws nothing: it keeps the colour of the latest pass
// applied and counts the passes, for shader and material tests and benchmarks.

#include "External/shaderlang/Library/PassDevice.h"

class ColorPassDevice : public ShaderLang::PassDevice
{
public:
    void EnableFog(const GfxFogParams&) override {}
    void DisableFog() override {}
    // The count goes up here, whatever shaders are given, null included, so it equals the number
    // of calls to this method.
    void SetShaders(ShaderLang::SubProgram*, ShaderLang::SubProgram*,
                    const ShaderLang::PropertySheet&) override
    {
        ++passes;
    }
    // Constant, whatever SetShaders was given.
    bool IsFragmentShaderActive() const override { return false; }
    void SetFFLighting(bool, bool, int) override {}
    void SetMaterial(const ShaderLang::MaterialParams&) override {}
    void SetColor(const ColorRGBAf& value) override { color = value; }
    const DeviceBlendState* CreateBlendState(const BlendStateDesc&) override { return nullptr; }
    const DeviceDepthState* CreateDepthState(const DepthStateDesc&) override { return nullptr; }
    const DeviceRasterState* CreateRasterState(const RasterStateDesc&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*, float) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    std::unique_ptr<ShaderLang::TextureCombiners>
    CreateTextureCombiners(const std::vector<ShaderLang::TextureStage>&,
                           const ShaderLang::PropertySheet&) override
    {
        return nullptr;
    }
    void SetTextureCombiners(const ShaderLang::TextureCombiners&, const ShaderLang::PropertySheet&) override
    {
    }

    // Transparent black until the first SetColor; neither field is reset by the class, so a test
    // that wants a fresh count clears it itself.
    ColorRGBAf color{0, 0, 0, 0};
    int passes = 0;
};
