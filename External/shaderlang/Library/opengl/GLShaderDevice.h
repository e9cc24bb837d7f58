#pragma once
// The shader system over the GL device: program variants hold the device's
// shared GPU programs, and compiling a shader asks the device's capability
// record and program kinds.

#include "External/shaderlang/Library/ConvertShader.h"
#include "External/shaderlang/Library/PassSupport.h"

class GpuProgram;
struct GraphicsCaps;

namespace ShaderLang
{
class PassDevice;

// One reference to a device program, dropped with the variant.
class GpuVariantProgram final : public VariantDeviceProgram
{
public:
    // Takes over the caller's reference.
    explicit GpuVariantProgram(GpuProgram* program) : m_Program(program) {}
    ~GpuVariantProgram() override;
    GpuVariantProgram(const GpuVariantProgram&) = delete;
    GpuVariantProgram& operator=(const GpuVariantProgram&) = delete;

    bool IsSupported() const override;
    const ChannelAssigns* GetChannelAssigns() const override;
    const GpuProgramParameters* GetParams() const override;
    GpuProgram* GetGpuProgram() const { return m_Program; }

private:
    GpuProgram* m_Program;
};

// The GPU program of a variant this device made; null for none.
GpuProgram* GetGpuProgram(const SubProgram* variant);

PassSupportCaps GetPassSupportCaps(const GraphicsCaps& caps);
TextureStageCaps GetTextureStageCaps(const GraphicsCaps& caps);

class GLShaderDevice final : public ShaderDevice
{
public:
    // Capabilities as the record has them now; combiners are made by the
    // pass device.
    GLShaderDevice(const GraphicsCaps& caps, PassDevice& passDevice);

    bool IsProgramTextSupported(const std::string& text) const override;
    std::unique_ptr<VariantDeviceProgram> CreateDeviceProgram(const std::string& text,
                                                              ShaderErrors& errors) override;
    bool IsSupported(Pass& pass, const PropertySheet& sheet) override
    {
        return m_Validator.IsSupported(pass, sheet);
    }
    bool HasFixedFunction() const override { return m_Validator.HasFixedFunction(); }
    void ClearProgramCache() override;

private:
    CapsPassValidator m_Validator;
};
} // namespace ShaderLang
