#pragma once
// The GPU program of one pass stage as a set of keyword variants. Each
// variant was written for a combination of shader keywords; drawing picks the
// one that best matches the enabled keywords, cached per program.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ShaderLang
{
class PropertySheet;

// What a variant needs of the device's GPU program. Destroying it drops the
// variant's hold on the device program, which variants of one text share.
class VariantDeviceProgram
{
public:
    virtual ~VariantDeviceProgram() = default;
    virtual bool IsSupported() const = 0;
    // Bindings the program declares itself (GLSL attributes); null for none.
    virtual const ChannelAssigns* GetChannelAssigns() const = 0;
    // The parameters the program found in itself (GLSL); null to use the variant's.
    virtual const GpuProgramParameters* GetParams() const = 0;
};

// Binds the mesh channel that feeds the texture with the generation mode
// (-1 unknown) used as texture coordinate set `index`: the normal for the
// sphere and cube modes, nothing for object-linear ones, else the first
// texture coordinates. Sets past the eighth are left unbound.
void BindTexCoordForTexGen(ChannelAssigns& channels, int texGen, int index);

class SubProgram
{
public:
    // Null when the device made no program of the text.
    explicit SubProgram(std::unique_ptr<VariantDeviceProgram> deviceProgram)
        : m_DeviceProgram(std::move(deviceProgram))
    {
    }

    VariantDeviceProgram* GetDeviceProgram() const { return m_DeviceProgram.get(); }
    // Binds a texture coordinate source per texture this variant samples, by
    // the texture's coordinate generation in the sheet.
    void BindTextureChannels(ChannelAssigns& channels, const PropertySheet& sheet) const;

    ChannelAssigns channels;
    std::uint32_t keywordMask = 0;
    // Values, matrices and textures (unit, property ID, dimension) it reads.
    GpuProgramParameters params;

private:
    std::unique_ptr<VariantDeviceProgram> m_DeviceProgram;
};

// Reference-counted: passes share programs with their fallback and borrowed
// copies.
class Program
{
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Retain() { ++m_ReferenceCount; }
    // Deletes the program with its variants at the last reference.
    void Release();

    // Keeps a variant whose device program runs here; any other makes the
    // whole program unusable. Null is ignored.
    void AddSubProgram(std::unique_ptr<SubProgram> variant);
    // Offered a variant and none of them was refused.
    bool IsValid() const { return m_HasVariant && !m_Unsupported; }
    // The variant for the enabled keyword set; null only without variants.
    SubProgram* SelectSubProgram(std::uint32_t keywords);
    // Some variant is made for a shadow keyword.
    bool HasShadowVariant() const { return m_UsesShadowKeywords; }
    // Run when a pass takes the program: merges the variants' bindings.
    void MergeChannels(ChannelAssigns& channels);
    void BindTextureChannels(ChannelAssigns& channels, const PropertySheet& sheet) const;

    const std::vector<std::unique_ptr<SubProgram>>& GetSubPrograms() const { return m_SubPrograms; }

private:
    ~Program() = default;
    void UpdateShadowFlag();

    int m_ReferenceCount = 1;
    std::vector<std::unique_ptr<SubProgram>> m_SubPrograms;
    std::uint32_t m_CachedKeywords = 0;
    SubProgram* m_CachedVariant = nullptr;
    bool m_HasVariant = false;
    bool m_Unsupported = false;
    bool m_UsesShadowKeywords = false;
};
} // namespace ShaderLang
