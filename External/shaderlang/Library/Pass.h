#pragma once
// A pass of a sub-shader: its light mode, its GPU programs and the mesh
// channels it reads. Passes are shared by reference count between a shader's
// sub-shaders, their fallback copies and the shaders that borrow them.

#include "External/shaderlang/Library/PassDevice.h"
#include "External/shaderlang/Library/ShaderState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ShaderErrors;

namespace ShaderLang
{
class Program;
class PropertySheet;
class TexEnv;

enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex = 1,
    kLightModeVertexLM = 2,
    kLightModeVertexLMRGBM = 3,
    kLightModeForwardBase = 4,
    kLightModeForwardAdd = 5,
    kLightModePrePassBase = 6,
    kLightModePrePassFinal = 7,
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9,
    kLightModeCount = 10,
};

enum PassOption
{
    kPassOptionSoftVegetation = 1,
};

// The device capabilities that decide which textures a stage can sample.
struct TextureStageCaps
{
    bool has3DTextures = false;
    bool hasCubeMaps = false;
    // Fixed-function stages may sample the light textures.
    bool hasLightTextureStages = true;
};

// One fixed-function texture stage ("SetTexture").
struct TextureStage
{
    int texture = -1;
    int matrix = -1;
    std::uint32_t colorCombiner = 0;
    std::uint32_t alphaCombiner = 0;
    VectorVal constantColor;
    bool hasConstantColor = false;

    // The environment to bind, any dimension, global fallback. A stage with a
    // matrix property puts it on that environment, shared or default ones too.
    TexEnv* GetTexEnv(const PropertySheet& sheet) const;
    // Whether the device can sample the stage's texture of the dimension.
    bool IsUsable(int dimension, const TextureStageCaps& caps) const;
};

// The device capabilities that decide whether a pass's blending can run.
struct BlendCaps
{
    bool hasBlendColor = false;
    // Source colour as a source factor, destination colour as a destination one.
    bool hasBlendSquare = false;
    bool hasSeparateAlphaBlend = false;
};

class Pass : public ShaderState
{
public:
    // 0 normal, 1 borrowed, 2 grab.
    explicit Pass(int kind) : m_Kind(kind) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_ReferenceCount; }
    // Deletes the pass at the last reference.
    void Release();

    // Borrowed passes find the passes they stand for (each retained once).
    virtual bool Resolve(std::vector<Pass*>& passes, std::vector<int>& dependencyShaders,
                         ShaderErrors& errors);

    int GetKind() const { return m_Kind; }
    // Re-reads the "LIGHTMODE" and "REQUIREOPTIONS" tags; an unknown light
    // mode is reported (every time) and counts as "ALWAYS".
    int EvalLightMode();
    // Light mode in bits 16-23, required options in bits 0-15.
    std::uint32_t GetLightModeAndOptions() const { return m_LightModeAndOptions; }
    bool IsShadowPass() const;
    bool UsesShadowKeywords() const;

    // Keeps a valid program in the slot (1 vertex, 2 fragment) with its
    // channel bindings; an invalid one makes the pass unsupported.
    void SetProgram(int slot, Program* program);
    Program* GetProgram(int slot) const { return m_Programs[slot]; }
    bool HasUnsupportedProgram() const { return m_UnsupportedProgram; }
    // Programs and blend factors this device can run.
    bool AreStatesSupported(const BlendCaps& caps) const;

    // The device's combiners of the stages, kept once made.
    TextureCombiners* GetCombiners() const { return m_Combiners.get(); }
    void SetCombiners(std::unique_ptr<TextureCombiners> combiners)
    {
        m_Combiners = std::move(combiners);
        m_LastApplied = {};
    }
    // Has the device make the combiners unless the pass has them; false
    // when it cannot.
    bool CreateCombiners(PassDevice& device, const PropertySheet& sheet);

    // Sends the pass to the device for drawing with the enabled keywords and
    // gives the channels to bind meshes by. Grab passes grab the frame and,
    // like borrowed passes, give null. Applied again with the same sheet
    // values, keywords and global fog, and nothing changed on the device
    // since, the pass sends nothing: the device already has all of it. The
    // pass's values must not change once it is applied.
    const ChannelAssigns* Apply(const PropertySheet& sheet, PassDevice& device, std::uint32_t keywords);

    // Binds what a pass whose text bound no channels reads.
    void BindDefaultChannels(const PropertySheet& sheet);
    // Completes the pass's channels (once) and merges them into the table.
    void ComputeChannels(ChannelAssigns& out, const PropertySheet& sheet);

    std::vector<TextureStage> stages;

protected:
    virtual ~Pass();

private:
    int m_Kind;
    int m_ReferenceCount = 1;
    std::uint32_t m_LightModeAndOptions = 0;
    std::array<Program*, 3> m_Programs = {};
    bool m_UnsupportedProgram = false;
    std::unique_ptr<TextureCombiners> m_Combiners;

    // What an application depends on besides the pass itself.
    struct AppliedInputs
    {
        const PassDevice* device = nullptr;
        std::uint64_t deviceStamp = 0;
        const PropertySheet* sheet = nullptr;
        std::uint64_t sheetStamp = 0;
        std::uint64_t globalSheetStamp = 0;
        std::uint32_t keywords = 0;
        int globalFogMode = 0;
        bool operator==(const AppliedInputs&) const = default;
    };
    AppliedInputs CurrentInputs(const PropertySheet& sheet, const PassDevice& device,
                                std::uint32_t keywords) const;
    // Whether an application that found these inputs again may be skipped.
    bool IsRepeatable(const PassDevice& device, const SubProgram* vertex, const SubProgram* fragment,
                      bool fragmentShaderActive) const;
    // The inputs of the last application, with the device's stamp after it;
    // a zero stamp when it must not be skipped.
    AppliedInputs m_LastApplied;
};
} // namespace ShaderLang
