/*
 * Ties compiled shader variants to the GL device's GPU programs and turns the capability record
 * into the answers that pass checks ask for. Program text becomes a device program, wrapped in an
 * object that owns one reference; GetGpuProgram unwraps it again when shaders are bound. The
 * capabilities are read once, while the device is constructed.
 */
#include "External/shaderlang/Library/opengl/GLShaderDevice.h"

#include "External/shaderlang/Library/Pass.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

namespace ShaderLang
{
GpuVariantProgram::~GpuVariantProgram()
{
    // Gives back the one reference taken over by the constructor; copying is deleted, so it is
    // given back once.
    ReleaseGpuProgram(m_Program);
}

bool GpuVariantProgram::IsSupported() const
{
    return m_Program->IsSupported();
}

const ChannelAssigns* GpuVariantProgram::GetChannelAssigns() const
{
    return m_Program->GetChannelAssigns();
}

const GpuProgramParameters* GpuVariantProgram::GetParams() const
{
    return m_Program->GetParams();
}

GpuProgram* GetGpuProgram(const SubProgram* variant)
{
    // Lets callers pass the variant of an unused stage without checking it first.
    if (variant == nullptr || variant->GetDeviceProgram() == nullptr)
        return nullptr;
    // Every variant compiled for this device holds one of its programs.
    return static_cast<const GpuVariantProgram*>(variant->GetDeviceProgram())->GetGpuProgram();
}

PassSupportCaps GetPassSupportCaps(const GraphicsCaps& caps)
{
    PassSupportCaps support;
    // With npotTextures at 0 image effects are off, even where render to texture exists.
    support.imageEffects = caps.hasRenderToTexture && caps.npotTextures > 0;
    support.blend = {caps.hasBlendColor, caps.hasBlendSquare, caps.hasSeparateAlphaBlend};
    return support;
}

TextureStageCaps GetTextureStageCaps(const GraphicsCaps& caps)
{
    TextureStageCaps stageCaps;
    stageCaps.has3DTextures = caps.has3DTextures;
    stageCaps.hasCubeMaps = caps.hasCubeMaps;
    // The light textures' stages combine what the texture combiners offer.
    stageCaps.hasLightTextureStages = caps.hasTextureCombiners;
    return stageCaps;
}

// The callback holds passDevice by reference, so the pass device must still exist whenever the
// validator calls it.
GLShaderDevice::GLShaderDevice(const GraphicsCaps& caps, PassDevice& passDevice)
    : m_Validator(GetPassSupportCaps(caps), [&passDevice](Pass& pass, const PropertySheet& sheet)
                  { return pass.CreateCombiners(passDevice, sheet); })
{
}

bool GLShaderDevice::IsProgramTextSupported(const std::string& text) const
{
    return IsGpuProgramTextSupported(text.c_str());
}

std::unique_ptr<VariantDeviceProgram> GLShaderDevice::CreateDeviceProgram(const std::string& text,
                                                                          ShaderErrors& errors)
{
    GpuProgram* program = CreateGpuProgram(text, errors);
    if (program == nullptr)
        return nullptr;
    // From here the wrapper's destructor is responsible for the reference.
    return std::make_unique<GpuVariantProgram>(program);
}

void GLShaderDevice::ClearProgramCache()
{
    ClearGpuProgramCache();
}
} // namespace ShaderLang
