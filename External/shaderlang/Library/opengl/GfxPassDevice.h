/*
 * Lets passes set their state through the PassDevice interface while one GL device does the work.
 * Blend, depth and raster states are made by a Create call and later handed back to the matching
 * Set call. The GL device is held by reference and must outlive this object.
 */
#pragma once
// The pass device over the GL device. Combiners are the device's combiner
// records over a pass's texture stages; the device asks the stages for their
// textures and constant colours through the sheet.

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/PassDevice.h"

class GfxDevice;

namespace ShaderLang
{
class GfxPassDevice final : public PassDevice
{
public:
    GfxPassDevice(GfxDevice& device, const TextureStageCaps& stageCaps)
        : m_Device(device), m_StageCaps(stageCaps)
    {
    }

    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;
    // Either variant may be null; that stage then gets no program and no parameters.
    void SetShaders(SubProgram* vertex, SubProgram* fragment, const PropertySheet& sheet) override;
    bool IsFragmentShaderActive() const override;
    void SetFFLighting(bool lighting, bool separateSpecular, int colorMaterial) override;
    void SetMaterial(const MaterialParams& material) override;
    void SetColor(const ColorRGBAf& color) override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override;
    void SetBlendState(const DeviceBlendState* state, float alphaReference) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    // Null when the device makes no record. The result refers to stages, which must outlive it.
    std::unique_ptr<TextureCombiners> CreateTextureCombiners(const std::vector<TextureStage>& stages,
                                                             const PropertySheet& sheet) override;
    // The combiners must come from CreateTextureCombiners of this class, because they are cast
    // without a check.
    void SetTextureCombiners(const TextureCombiners& combiners, const PropertySheet& sheet) override;
    std::uint64_t GetStateStamp() const override;
    bool ReadsOnlyValues(const SubProgram* variant) const override;

private:
    GfxDevice& m_Device;
    // Copied into each set of combiners, where it helps decide which stage textures are usable.
    TextureStageCaps m_StageCaps;
};
} // namespace ShaderLang
