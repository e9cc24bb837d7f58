/*
 * Carries out a pass's state changes on the GL device, mostly by handing each call on. Shader
 * variants are unwrapped into GPU programs and their parameters on the way. Texture combiners take
 * a longer path: an object made from the pass's stages gives itself to the device as the source of
 * combiners, textures and colours, and keeps the record the device returns. Applying the combiners
 * later sends that record back with the current property sheet.
 */
#include "External/shaderlang/Library/opengl/GfxPassDevice.h"

#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/opengl/GLShaderDevice.h"
#include "Runtime/GfxDevice/opengl/DeviceStateGL.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"

namespace ShaderLang
{
namespace
{
// The device's view of a pass's stages, and the record it made of them.
class GLTextureCombiners final : public TextureCombiners, public TextureCombinerStages
{
public:
    // Keeps a reference to the stages, not a copy, so the pass's vector must outlive this object.
    GLTextureCombiners(GfxDevice& device, const std::vector<TextureStage>& stages,
                       const TextureStageCaps& caps)
        : m_Device(device), m_Stages(stages), m_Caps(caps)
    {
    }
    // Also runs after a failed Create, when m_Record is still null, so the device's delete has to
    // accept null.
    ~GLTextureCombiners() override { m_Device.DeleteTextureCombiners(m_Record); }

    bool Create(const PropertySheet& sheet)
    {
        // The device gets this object as its stage interface; the stage indices it may ask for run
        // from 0 to the size passed here minus 1.
        m_Record = m_Device.CreateTextureCombiners(static_cast<int>(m_Stages.size()), *this, &sheet);
        return m_Record != nullptr;
    }
    void Apply(const PropertySheet& sheet) const { m_Device.SetTextureCombiners(m_Record, &sheet); }

    std::uint32_t GetColorCombiner(int stage) const override { return m_Stages[stage].colorCombiner; }
    std::uint32_t GetAlphaCombiner(int stage) const override { return m_Stages[stage].alphaCombiner; }
    bool IsTextureUsable(int stage, const PropertySheet* sheet) const override
    {
        // Both start at -1, so if the sheet leaves them unset IsUsable gets a dimension of -1
        // instead of an uninitialised value. The texGen value is not used afterwards.
        int dimension = -1;
        int texGen = -1;
        sheet->GetTextureInfo(NameOf(m_Stages[stage].texture), &dimension, &texGen);
        return m_Stages[stage].IsUsable(dimension, m_Caps);
    }
    void ApplyTexture(int stage, const PropertySheet* sheet) const override
    {
        // The stage index doubles as the texture unit: stage 2 is applied to unit 2.
        m_Stages[stage].GetTexEnv(*sheet)->ApplyToUnit(stage, -1, *sheet);
    }
    ColorRGBAf GetConstantColor(int stage, const PropertySheet* sheet) const override
    {
        return m_Stages[stage].constantColor.GetColor(*sheet);
    }

private:
    GfxDevice& m_Device;
    const std::vector<TextureStage>& m_Stages;
    TextureStageCaps m_Caps;
    TextureCombinersGL* m_Record = nullptr;
};

// Matches GetGpuProgram in turning a null variant into null, so SetShaders can pass an empty stage
// as a null program with null parameters.
const GpuProgramParameters* ParamsOf(const SubProgram* variant)
{
    return variant != nullptr ? &variant->params : nullptr;
}
} // namespace

void GfxPassDevice::EnableFog(const GfxFogParams& fog)
{
    m_Device.EnableFog(fog);
}

void GfxPassDevice::DisableFog()
{
    m_Device.DisableFog();
}

void GfxPassDevice::SetShaders(SubProgram* vertex, SubProgram* fragment, const PropertySheet& sheet)
{
    m_Device.SetShaders(GetGpuProgram(vertex), ParamsOf(vertex), GetGpuProgram(fragment), ParamsOf(fragment),
                        sheet);
}

bool GfxPassDevice::IsFragmentShaderActive() const
{
    return m_Device.IsShaderActive(2);
}

void GfxPassDevice::SetFFLighting(bool lighting, bool separateSpecular, int colorMaterial)
{
    m_Device.SetFFLighting(lighting, separateSpecular, colorMaterial);
}

void GfxPassDevice::SetMaterial(const MaterialParams& m)
{
    m_Device.SetMaterial(m.ambient, m.diffuse, m.specular, m.emission, m.shininess);
}

void GfxPassDevice::SetColor(const ColorRGBAf& color)
{
    m_Device.SetColor(color);
}

const DeviceBlendState* GfxPassDevice::CreateBlendState(const BlendStateDesc& desc)
{
    return m_Device.CreateBlendState(desc);
}

const DeviceDepthState* GfxPassDevice::CreateDepthState(const DepthStateDesc& desc)
{
    return m_Device.CreateDepthState(desc);
}

const DeviceRasterState* GfxPassDevice::CreateRasterState(const RasterStateDesc& desc)
{
    return m_Device.CreateRasterState(desc);
}

void GfxPassDevice::SetBlendState(const DeviceBlendState* state, float alphaReference)
{
    m_Device.SetBlendState(state, alphaReference);
}

void GfxPassDevice::SetDepthState(const DeviceDepthState* state)
{
    m_Device.SetDepthState(state);
}

void GfxPassDevice::SetRasterState(const DeviceRasterState* state)
{
    m_Device.SetRasterState(state);
}

std::unique_ptr<TextureCombiners>
GfxPassDevice::CreateTextureCombiners(const std::vector<TextureStage>& stages, const PropertySheet& sheet)
{
    auto combiners = std::make_unique<GLTextureCombiners>(m_Device, stages, m_StageCaps);
    // A refused record means null for the caller; the half-made object is destroyed on return.
    if (!combiners->Create(sheet))
        return nullptr;
    return combiners;
}

void GfxPassDevice::SetTextureCombiners(const TextureCombiners& combiners, const PropertySheet& sheet)
{
    // Every combiner this device gives out is one of its own.
    static_cast<const GLTextureCombiners&>(combiners).Apply(sheet);
}

std::uint64_t GfxPassDevice::GetStateStamp() const
{
    // The stamp is a global, not a member, so two pass devices read the same value.
    return g_PassStateStampGL;
}

bool GfxPassDevice::ReadsOnlyValues(const SubProgram* variant) const
{
    // Every program of this device is a GL one.
    const auto* program = static_cast<const GpuProgramGL*>(GetGpuProgram(variant));
    // The test order matters: a null variant gives a null program, so variant is dereferenced only
    // when it exists. A stage without a program counts as reading only values.
    return program == nullptr || program->ReadsOnlyValues(variant->params);
}
} // namespace ShaderLang
