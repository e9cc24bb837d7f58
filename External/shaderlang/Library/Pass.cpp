/*
 * Prepares a pass for drawing and sends it to the device. SetProgram and CreateCombiners fill the
 * pass in, EvalLightMode packs its tags into one number, and Apply picks a variant per program
 * slot by keyword and hands the state over. Apply also remembers the inputs it ran with, so that
 * an identical repeat sends nothing; changing programs or combiners clears that memory.
 * ComputeChannels looks at which programs are set to decide the mesh bindings, so programs have to
 * be in place before it runs.
 */
#include "External/shaderlang/Library/Pass.h"

#include "External/shaderlang/Library/GrabPass.h"
#include "External/shaderlang/Library/ParsedShader.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderLang
{
namespace
{
// Input slots of ChannelAssigns.
enum
{
    // Slot 4 stands for all texture coordinates at once; ComputeChannels takes it out of the pass
    // and, without a vertex program, spreads it over slots 5 to 12.
    kAllTexCoordsInput = 4,
    kPassFirstTexCoordInput = 5,
    kPassLastTexCoordInput = 12,
};

// Indexed by LightMode, so the order must follow that enum. Entries are upper case because the
// lookup compares them with upper-cased text.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS",     "VERTEX",      "VERTEXLM",     "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};

// The tag's value ID, -1 when absent.
int FindTag(const ShaderTagMap& tags, const char* tagName)
{
    const auto found = tags.find(GetShaderTagID(tagName));
    return found != tags.end() ? found->second : -1;
}

// Case does not matter: "ForwardAdd" becomes "FORWARDADD", found at index 5, which is
// kLightModeForwardAdd.
int LightModeFromName(const std::string& text)
{
    const std::string upper = UpperCaseCopy(text);
    for (int mode = 0; mode < kLightModeCount; ++mode)
    {
        if (upper == kLightModeNames[mode])
            return mode;
    }
    ErrorString("Invalid lightMode: " + text);
    return kLightModeAlways;
}
} // namespace

TexEnv* TextureStage::GetTexEnv(const PropertySheet& sheet) const
{
    FastPropertyName name;
    name.index = texture;
    TexEnv* texEnv = sheet.GetTexEnvWithGlobalFallback(name, kTexDimAny);
    // A matrix of -1 means the stage names no matrix property, and the environment is returned as
    // found.
    if (matrix != -1)
    {
        FastPropertyName matrixName;
        matrixName.index = matrix;
        texEnv->SetMatrixProperty(matrixName);
    }
    return texEnv;
}

bool TextureStage::IsUsable(int dimension, const TextureStageCaps& caps) const
{
    if ((dimension == kTexDim3D && !caps.has3DTextures) || (dimension == kTexDimCube && !caps.hasCubeMaps))
        return false;
    if (caps.hasLightTextureStages)
        return true;
    // Without light texture stages, a stage is refused by which property it names, whatever the
    // dimension. Names are compared by their index.
    FastPropertyName lightTexture, lightTextureB;
    lightTexture.Init("_LightTexture0");
    lightTextureB.Init("_LightTextureB0");
    return texture != lightTexture.index && texture != lightTextureB.index;
}

Pass::~Pass()
{
    // Gives back the reference SetProgram took for each filled slot.
    for (Program* program : m_Programs)
    {
        if (program != nullptr)
            program->Release();
    }
}

void Pass::Release()
{
    // The count starts at 1 for the creator, so a pass that was never retained is deleted by the
    // first Release.
    if (--m_ReferenceCount <= 0)
        delete this;
}

bool Pass::Resolve(std::vector<Pass*>&, std::vector<int>&, ShaderErrors&)
{
    return false;
}

int Pass::EvalLightMode()
{
    const int value = FindTag(tags, "LIGHTMODE");
    // Used only when the tag is absent. A tag with an unknown name gives "ALWAYS" even if lighting
    // is on.
    int mode = lighting ? kLightModeVertex : kLightModeAlways;
    if (value != -1)
        mode = LightModeFromName(GetShaderTagName(value));
    std::uint32_t options = 0;
    const int required = FindTag(tags, "REQUIREOPTIONS");
    // A substring search, so the option is found among others in the same tag, in upper or lower
    // case.
    if (required != -1 &&
        UpperCaseCopy(GetShaderTagName(required)).find("SOFTVEGETATION") != std::string::npos)
        options |= kPassOptionSoftVegetation;
    // Forward-add with soft vegetation packs to (5 << 16) | 1, which is 0x50001.
    m_LightModeAndOptions = (static_cast<std::uint32_t>(mode) << 16) | options;
    return mode;
}

bool Pass::IsShadowPass() const
{
    // Reads the tag itself, so the answer does not depend on EvalLightMode having run.
    const int value = FindTag(tags, "LIGHTMODE");
    return value != -1 &&
           (value == GetShaderTagID("SHADOWCASTER") || value == GetShaderTagID("SHADOWCOLLECTOR"));
}

bool Pass::UsesShadowKeywords() const
{
    for (const Program* program : m_Programs)
    {
        // The flag is computed when SetProgram merges the program's channels.
        if (program != nullptr && program->HasShadowVariant())
            return true;
    }
    return false;
}

void Pass::SetProgram(int slot, Program* program)
{
    if (program == nullptr)
        return;
    // A refused program is not retained and the slot keeps what it held, but the mark stays and
    // AreStatesSupported fails from then on.
    if (!program->IsValid())
    {
        m_UnsupportedProgram = true;
        return;
    }
    // Retained before the old one is released, so that setting the program already in the slot
    // cannot delete it.
    program->Retain();
    if (m_Programs[slot] != nullptr)
        m_Programs[slot]->Release();
    m_Programs[slot] = program;
    // The remembered inputs do not include the programs, so without this the next Apply could skip
    // sending the new one.
    m_LastApplied = {};
    program->MergeChannels(channels);
}

bool Pass::CreateCombiners(PassDevice& device, const PropertySheet& sheet)
{
    // A failed attempt leaves the pointer null, so the next call asks the device again.
    if (m_Combiners == nullptr)
    {
        m_Combiners = device.CreateTextureCombiners(stages, sheet);
        m_LastApplied = {};
    }
    return m_Combiners != nullptr;
}

Pass::AppliedInputs Pass::CurrentInputs(const PropertySheet& sheet, const PassDevice& device,
                                        std::uint32_t keywords) const
{
    const PropertySheet* global = GetGlobalProperties();
    // The order follows the fields of AppliedInputs. Sheets are compared by address as well as
    // stamp, so another sheet that happens to have the same stamp does not match.
    return {&device,
            device.GetStateStamp(),
            &sheet,
            sheet.GetValueStamp(),
            global != nullptr ? global->GetValueStamp() : 0,
            keywords,
            GetGlobalFogMode()};
}

bool Pass::IsRepeatable(const PassDevice& device, const SubProgram* vertex, const SubProgram* fragment,
                        bool fragmentShaderActive) const
{
    // Combiners read textures, and out-of-range modes are reported at each
    // application: those passes are always applied whole.
    const int mode = fogMode != -1 ? fogMode : GetGlobalFogMode();
    // Combiners matter only when no fragment shader is active, since Apply does not send them
    // otherwise.
    return (fragmentShaderActive || m_Combiners == nullptr) && mode >= 0 && mode < kFogModeCount &&
           colorMaterial >= 0 && colorMaterial < kColorMatCount && device.ReadsOnlyValues(vertex) &&
           device.ReadsOnlyValues(fragment);
}

const ChannelAssigns* Pass::Apply(const PropertySheet& sheet, PassDevice& device, std::uint32_t keywords)
{
    if (m_Kind == kPassGrab)
        ApplyGrabPass();
    if (m_Kind != kPassNormal)
        return nullptr;
    const AppliedInputs inputs = CurrentInputs(sheet, device, keywords);
    // A stamp of 0 means the device does not track its state. Clearing m_LastApplied also leaves a
    // 0 there, which cannot equal the non-zero stamp required here.
    if (inputs.deviceStamp != 0 && inputs == m_LastApplied)
        return &channels;
    const auto variant = [&](int slot)
    { return m_Programs[slot] != nullptr ? m_Programs[slot]->SelectSubProgram(keywords) : nullptr; };
    SubProgram* vertex = variant(kProgramVertex);
    SubProgram* fragment = variant(kProgramFragment);
    ShaderState::Apply(sheet, device, vertex, fragment);
    const bool fragmentShaderActive = device.IsFragmentShaderActive();
    if (!fragmentShaderActive && m_Combiners != nullptr)
        device.SetTextureCombiners(*m_Combiners, sheet);
    // Cleared first, so that an application that may not be skipped leaves nothing to match.
    m_LastApplied = {};
    if (inputs.deviceStamp != 0 && IsRepeatable(device, vertex, fragment, fragmentShaderActive))
    {
        m_LastApplied = inputs;
        // Sending the pass can itself move the device's stamp. If it went from 7 to 9, the next
        // call reads 9 and would not match a stored 7.
        m_LastApplied.deviceStamp = device.GetStateStamp();
    }
    return &channels;
}

bool Pass::AreStatesSupported(const BlendCaps& caps) const
{
    if (m_UnsupportedProgram)
        return false;
    const int source = blend.srcBlend;
    const int destination = blend.dstBlend;
    // Relies on the constant factors being consecutive in the enum.
    const auto isConstant = [](int factor)
    { return factor >= kBlendConstantColor && factor <= kBlendOneMinusConstantAlpha; };
    if ((isConstant(source) || isConstant(destination)) && !caps.hasBlendColor)
        return false;
    const bool square = source == kBlendSrcColor || source == kBlendOneMinusSrcColor ||
                        destination == kBlendDstColor || destination == kBlendOneMinusDstColor;
    if (square && !caps.hasBlendSquare)
        return false;
    // Alpha factors equal to the colour ones need no separate-alpha support.
    const bool separateAlpha = blend.srcBlendAlpha != source || blend.dstBlendAlpha != destination;
    return !separateAlpha || caps.hasSeparateAlphaBlend;
}

void Pass::BindDefaultChannels(const PropertySheet& sheet)
{
    // Vertex to position, normal to normal, colour to colour.
    channels.Bind(0, 1);
    if (lighting)
        channels.Bind(1, 3);
    if (colorMaterial != 0)
        channels.Bind(2, 2);
    for (int i = 0; i < static_cast<int>(stages.size()); ++i)
    {
        FastPropertyName texture;
        texture.index = stages[i].texture;
        int dimension = -1;
        int texGen = -1;
        sheet.GetTextureInfo(texture, &dimension, &texGen);
        // Stage i uses coordinate set i. A mode still at -1 binds the mesh's texture coordinates.
        BindTexCoordForTexGen(channels, texGen, i);
    }
    // With no vertex program, the textures the fragment variants sample decide which coordinates
    // are bound.
    const Program* fragment = m_Programs[kProgramFragment];
    if (fragment != nullptr && m_Programs[kProgramVertex] == nullptr)
        fragment->BindTextureChannels(channels, sheet);
}

void Pass::ComputeChannels(ChannelAssigns& out, const PropertySheet& sheet)
{
    const int allTexCoords = channels.sources[kAllTexCoordsInput];
    if (channels.boundSlots == 0)
        BindDefaultChannels(sheet);
    else if (m_Programs[kProgramVertex] != nullptr)
        channels.Unbind(kAllTexCoordsInput);
    else if (allTexCoords != -1)
    {
        // 12 - 5 = 7, so stages 0 to 7 have a slot and later ones are left out.
        const int lastStage = kPassLastTexCoordInput - kPassFirstTexCoordInput;
        for (int i = 0; i < static_cast<int>(stages.size()) && i <= lastStage; ++i)
        {
            FastPropertyName texture;
            texture.index = stages[i].texture;
            const TexEnv* texEnv = sheet.GetTexEnv(texture);
            // Only stages with generation mode 0 take the mesh's coordinates; stage 2 gets slot 7.
            if (texEnv != nullptr && texEnv->GetTexGen() == 0)
                channels.Bind(allTexCoords, kPassFirstTexCoordInput + i);
        }
        channels.Unbind(kAllTexCoordsInput);
    }
    // Merged last, so the table receives the completed bindings without the slot 4 placeholder.
    out.Merge(channels);
}
} // namespace ShaderLang
