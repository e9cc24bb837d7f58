#pragma once
// What applying a pass asks of the graphics device: fog, programs,
// fixed-function lighting and material, state blocks and texture combiners.
// The GL device's adapter implements it.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <memory>
#include <vector>

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;

namespace ShaderLang
{
class PropertySheet;
class SubProgram;
struct TextureStage;

// The device's combiner setup of a pass's texture stages; the pass owns it.
class TextureCombiners
{
public:
    virtual ~TextureCombiners() = default;
};

struct MaterialParams
{
    ColorRGBAf ambient;
    ColorRGBAf diffuse;
    ColorRGBAf specular;
    ColorRGBAf emission;
    float shininess = 0.0f;
};

class PassDevice
{
public:
    virtual ~PassDevice() = default;

    virtual void EnableFog(const GfxFogParams& fog) = 0;
    virtual void DisableFog() = 0;
    // Null variants run the fixed-function stage; the sheet gives the values
    // the programs read.
    virtual void SetShaders(SubProgram* vertex, SubProgram* fragment, const PropertySheet& sheet) = 0;
    virtual bool IsFragmentShaderActive() const = 0;
    // Colour material 0 none, 1 emission, 2 ambient and diffuse.
    virtual void SetFFLighting(bool lighting, bool separateSpecular, int colorMaterial) = 0;
    virtual void SetMaterial(const MaterialParams& material) = 0;
    virtual void SetColor(const ColorRGBAf& color) = 0;

    // Equal descriptions give the same block.
    virtual const DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) = 0;
    virtual const DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) = 0;
    virtual const DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) = 0;
    virtual void SetBlendState(const DeviceBlendState* state, float alphaReference) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;

    // Null when this device cannot run the stages. The combiners refer to
    // the stages, which must outlive them.
    virtual std::unique_ptr<TextureCombiners> CreateTextureCombiners(const std::vector<TextureStage>& stages,
                                                                     const PropertySheet& sheet) = 0;
    // Binds each stage's texture environment and combine modes and turns the
    // remaining units off.
    virtual void SetTextureCombiners(const TextureCombiners& combiners, const PropertySheet& sheet) = 0;

    // Changes whenever the state a pass sets may have changed on the device;
    // 0 when the device does not track it, and every application is made whole.
    virtual std::uint64_t GetStateStamp() const { return 0; }
    // Whether binding the variant (null: none) reads nothing but floats and
    // vectors of the sheets, so that an application whose values and device
    // state did not change may be skipped.
    virtual bool ReadsOnlyValues(const SubProgram*) const { return false; }
};
} // namespace ShaderLang
