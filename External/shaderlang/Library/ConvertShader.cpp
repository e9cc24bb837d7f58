#include "External/shaderlang/Library/ConvertShader.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ParseShaderText.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/UsePass.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderLang
{
namespace
{
int PropertyID(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property.index;
}

void InsertMissingTags(ShaderTagMap& tags, const ShaderTagMap& added)
{
    tags.insert(added.begin(), added.end());
}
} // namespace

std::unique_ptr<IntShader> CompileShader(const char* text, std::size_t length,
                                         std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors,
                                         ShaderDevice& device)
{
    errors.Clear();
    parsed = ParseShaderText(text, length, device.GetDeviceKind(), errors);
    if (!parsed || errors.HasErrors())
        return nullptr;
    std::unique_ptr<IntShader> shader = ConvertParsedShader(*parsed, errors, device);
    // Resolving may parse the fallback, which would overwrite the name.
    const std::string name = GetLastShaderName();
    shader->ResolveAndValidate(errors, device);
    SetLastShaderName(name);
    if (shader->GetSubShaders().empty())
    {
        if (!shader->fallbackOff)
            errors.AddShaderError("No subshaders can run on this graphics card", -1, true, false);
        return nullptr;
    }
    return shader;
}

std::unique_ptr<IntShader> ConvertParsedShader(const ParserShader& parsed, ShaderErrors& errors,
                                               ShaderDevice& device)
{
    auto shader = std::make_unique<IntShader>();
    if (!parsed.fallback.empty() && parsed.fallback == parsed.name)
        errors.AddShaderError(
            FormatString("can't fallback to the same shader name '%s'", parsed.name.c_str()), 0, true, false);
    else
        shader->fallbackName = parsed.fallback;
    shader->dependencies = parsed.dependencies;
    shader->fallbackOff = parsed.fallbackOff;
    for (const std::unique_ptr<ParserSubShader>& subShader : parsed.subShaders)
        shader->GetSubShaders().push_back(ConvertSubShader(*subShader, errors, device));
    return shader;
}

std::unique_ptr<SubShader> ConvertSubShader(const ParserSubShader& parsed, ShaderErrors& errors,
                                            ShaderDevice& device)
{
    auto subShader = std::make_unique<SubShader>();
    for (const std::unique_ptr<ParserBasePass>& pass : parsed.passes)
    {
        switch (pass->kind)
        {
        case kPassUse:
            subShader->AppendPass(new UsePass(static_cast<const ParserUsePass&>(*pass).name));
            break;
        case kPassGrab:
            subShader->AppendPass(ConvertGrabPass(static_cast<const ParserGrabPass&>(*pass)));
            break;
        default:
            subShader->AppendPass(ConvertPass(static_cast<const ParserPass&>(*pass), errors, device));
            break;
        }
    }
    InsertMissingTags(subShader->tags, *parsed.tags);
    subShader->lod = parsed.lod;
    return subShader;
}

Pass* ConvertGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(kPassGrab);
    pass->name = parsed.name;
    pass->tags = parsed.tags;
    return pass;
}

Pass* ConvertPass(const ParserPass& parsed, ShaderErrors& errors, ShaderDevice& device)
{
    Pass* pass = new Pass(kPassNormal);
    const ParserState& state = parsed.state;
    pass->name = state.name;
    pass->lighting = state.lighting;
    pass->colorMaterial = state.colorMaterial;
    pass->channels = state.channels;
    InsertMissingTags(pass->tags, *state.tags);
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        if (!parsed.programs[slot])
            continue;
        Program* program = ConvertProgram(*parsed.programs[slot], errors, device);
        pass->SetProgram(slot, program);
        program->Release();
    }
    for (const ParserTextureStage& stage : parsed.stages)
        pass->stages.push_back({stage.texture, stage.matrix, stage.colorCombiner, stage.alphaCombiner});
    return pass;
}

Program* ConvertProgram(const ParserProgram& parsed, ShaderErrors& errors, ShaderDevice& device)
{
    Program* program = new Program;
    for (const std::unique_ptr<ParserSubProgram>& variant : parsed)
        program->AddSubProgram(ConvertSubProgram(*variant, errors, device));
    return program;
}

std::unique_ptr<SubProgram> ConvertSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors,
                                              ShaderDevice& device)
{
    if (!device.IsProgramTextSupported(parsed.text))
        return nullptr;
    auto variant = std::make_unique<SubProgram>(device.CreateDeviceProgram(parsed.text, errors));
    variant->keywordMask = parsed.keywordMask;
    if (variant->channels.boundSlots == 0)
        variant->channels = parsed.channels;
    for (const ParserSubProgram::TextureBinding& texture : parsed.textureBindings)
        variant->textures.push_back({texture.unit, PropertyID(texture.name), texture.dimension});
    return variant;
}
} // namespace ShaderLang
