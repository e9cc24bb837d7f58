/*
 * Compiles shader text into a runtime shader. CompileShader parses the text into records, then the
 * converters walk those records from the top down, building sub-shaders, passes, programs and
 * device variants in text order. Names of properties and textures are turned into FastPropertyName
 * indices on the way. The finished shader then resolves its fallback and borrowed passes and drops
 * sub-shaders the device cannot run. Problems collect in the caller's ShaderErrors, which the
 * converters add to but do not read.
 */
#include "External/shaderlang/Library/ConvertShader.h"

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ParseShaderText.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/UsePass.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

namespace ShaderLang
{
namespace
{
// Init takes a C string, so a name ends at its first null character.
FastPropertyName PropertyName(const std::string& name)
{
    FastPropertyName property;
    property.Init(name.c_str());
    return property;
}

// The kind decides how many of the four parsed values are used and what they mean.
void ConvertProperty(const ParserProperty& parsed, ShaderPropertyDefList& list)
{
    const FastPropertyName name = PropertyName(parsed.name);
    switch (parsed.kind)
    {
    case kPropertyFloat:
        AddFloatPropertyDef(list, name, parsed.description, parsed.values[0]);
        break;
    case kPropertyRange:
        // A range with value 0.5 between 0 and 1 arrives as {0.5, 0, 1, 0} and is passed on in
        // that order; the fourth number is not used.
        AddRangePropertyDef(list, name, parsed.description, parsed.values[0], parsed.values[1],
                            parsed.values[2]);
        break;
    case kPropertyTexture:
    {
        TexturePropertyDefaults defaults;
        // Without a matrix name both matrix fields keep the values TexturePropertyDefaults starts
        // with.
        if (!parsed.matrixName.empty())
        {
            defaults.matrixName = PropertyName(parsed.matrixName);
            defaults.hasMatrix = true;
        }
        // An empty default texture name is registered too.
        defaults.defaultTextureName = PropertyName(parsed.defaultTexture);
        defaults.dimension = parsed.dimension;
        defaults.declaredDimension = parsed.dimension;
        defaults.texGen = parsed.texGen;
        AddTexturePropertyDef(list, name, parsed.description, defaults);
        break;
    }
    default:
        // Colors and vectors share this call and use all four values, so the kind is passed along
        // to tell them apart.
        AddVectorPropertyDef(list, parsed.kind, name, parsed.description, parsed.values);
        break;
    }
}

// Inserting a range leaves keys that are already present alone: {5: 1} with {5: 2, 6: 3} added
// becomes {5: 1, 6: 3}.
void InsertMissingTags(ShaderTagMap& tags, const ShaderTagMap& added)
{
    tags.insert(added.begin(), added.end());
}

// Toward zero; a NaN or a number beyond the integers gives no offset
// rather than an undefined conversion.
int TruncateOffsetUnits(float units)
{
    // The largest float below 2 to the 31st; the next one up, 2147483648, no longer fits a 32-bit
    // int. So -1.7 gives -1, while 3e9 gives 0.
    const float limit = 2147483520.0f;
    return std::isfinite(units) && std::fabs(units) <= limit ? static_cast<int>(units) : 0;
}

// Carries over either the property index or the constant; the flag decides, and the other field is
// ignored.
FloatVal ConvertValue(const ParserValue& parsed)
{
    FloatVal value;
    if (parsed.isProperty)
        value.SetProperty(parsed.property);
    else
        value.SetConstant(parsed.constant);
    return value;
}
} // namespace

// The parsed records are replaced on each call: null after a failed parse, but still handed out
// when the parse succeeded and a later step returns null.
std::unique_ptr<IntShader> CompileShader(const char* text, std::size_t length,
                                         std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors,
                                         ShaderDevice& device)
{
    // Cleared first, so that the check after the parse sees errors of this text alone.
    errors.Clear();
    parsed = ParseShaderText(text, length, device.GetDeviceKind(), errors);
    if (!parsed || errors.HasErrors())
        return nullptr;
    std::unique_ptr<IntShader> shader = ConvertParsedShader(*parsed, errors, device);
    // Resolving may parse the fallback, which would overwrite the name.
    const std::string name = GetLastShaderName();
    shader->ResolveAndValidate(errors, device);
    SetLastShaderName(name);
    // Validation has already erased what cannot run, the sub-shaders copied from the fallback
    // included, so an empty list means that neither source had a usable one. With fallbackOff the
    // result is still null, but no error is added.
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
    // On a self-reference fallbackName stays empty, which makes ResolveAndValidate skip the
    // fallback lookup. Conversion carries on after the error.
    if (!parsed.fallback.empty() && parsed.fallback == parsed.name)
        errors.AddShaderError(
            FormatString("can't fallback to the same shader name '%s'", parsed.name.c_str()), 0, true, false);
    else
        shader->fallbackName = parsed.fallback;
    shader->dependencies = parsed.dependencies;
    shader->fallbackOff = parsed.fallbackOff;
    for (const ParserProperty& property : parsed.properties)
        ConvertProperty(property, shader->properties);
    // Text order is kept because SelectActiveSubShader prefers the lower index.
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
        // Each record's constructor sets its kind, so the kind tells which derived type the cast
        // may use; anything that is neither a use nor a grab pass is read as a ParserPass.
        switch (pass->kind)
        {
        case kPassUse:
            // AppendPass receives the raw pointer and nothing is released here, unlike the program
            // in ConvertPass.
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

// A grab pass carries over its name and tags alone; its record has no render state, programs or
// texture stages.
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
    ConvertShaderState(parsed.state, *pass);
    // Slots without a program in the text are skipped, so the pass gets no SetProgram call for
    // them.
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        if (!parsed.programs[slot])
            continue;
        Program* program = ConvertProgram(*parsed.programs[slot], errors, device);
        pass->SetProgram(slot, program);
        // Gives up the reference ConvertProgram returned. This must come after SetProgram, since
        // releasing first could destroy the program before the pass has it.
        program->Release();
    }
    for (const ParserTextureStage& parsedStage : parsed.stages)
    {
        TextureStage& stage = pass->stages.emplace_back();
        stage.texture = parsedStage.texture;
        stage.matrix = parsedStage.matrix;
        stage.colorCombiner = parsedStage.colorCombiner;
        stage.alphaCombiner = parsedStage.alphaCombiner;
        // The flag is copied along with the color, so a stage without a constant color can be told
        // from one whose color is black.
        if (parsedStage.hasConstantColor)
        {
            stage.constantColor = ConvertColor(parsedStage.constantColor);
            stage.hasConstantColor = true;
        }
    }
    return pass;
}

VectorVal ConvertColor(const ParserColor& parsed)
{
    VectorVal color;
    // A whole-property color leaves its components unset, so reading them would give four zero
    // constants instead of the property.
    if (parsed.isWholeProperty)
    {
        color.SetProperty(parsed.wholeProperty);
        return color;
    }
    // Each component decides for itself, so one color can mix a property in red with constants in
    // the other three.
    for (int i = 0; i < 4; ++i)
        color.Components()[i] = ConvertValue(parsed.components[i]);
    return color;
}

void ConvertShaderState(const ParserState& parsed, ShaderState& state)
{
    state.name = parsed.name;
    state.shininess = ConvertValue(parsed.shininess);
    state.alphaReference = ConvertValue(parsed.alphaReference);
    state.fogStart = ConvertValue(parsed.fogStart);
    state.fogEnd = ConvertValue(parsed.fogEnd);
    state.fogDensity = ConvertValue(parsed.fogDensity);
    state.color = ConvertColor(parsed.constantColor);
    state.materialDiffuse = ConvertColor(parsed.materialDiffuse);
    state.materialAmbient = ConvertColor(parsed.materialAmbient);
    state.materialSpecular = ConvertColor(parsed.materialSpecular);
    state.materialEmission = ConvertColor(parsed.materialEmission);
    state.fogColor = ConvertColor(parsed.fogColor);
    state.lighting = parsed.lighting;
    state.alphaToMask = parsed.alphaToMask;
    state.separateSpecular = parsed.separateSpecular;
    state.fogMode = parsed.fogMode;
    state.colorMaterial = parsed.colorMaterial;
    // The values are matched to the members by position, so their order here must follow the
    // struct. The alpha-to-mask flag is stored a second time as part of the blend state.
    state.blend = {parsed.blendFactors[0], parsed.blendFactors[1], parsed.blendFactors[2],
                   parsed.blendFactors[3], parsed.colorMask,       parsed.alphaTest,
                   parsed.alphaToMask};
    state.depth = {parsed.depthWrite, parsed.depthCompare};
    // Only the units are cut to a whole number, 2.9 becoming 2; the factor stays a float.
    state.raster = {parsed.cullMode, TruncateOffsetUnits(parsed.offsetUnits), parsed.offsetFactor};
    state.channels = parsed.channels;
    // Copies the pairs out of the shared map, so the runtime state does not depend on the parsed
    // records for its tags.
    InsertMissingTags(state.tags, *parsed.tags);
}

Program* ConvertProgram(const ParserProgram& parsed, ShaderErrors& errors, ShaderDevice& device)
{
    Program* program = new Program;
    // A variant whose text the device does not know comes back as null and is passed to
    // AddSubProgram as it is.
    for (const std::unique_ptr<ParserSubProgram>& variant : parsed)
        program->AddSubProgram(ConvertSubProgram(*variant, errors, device));
    return program;
}

std::unique_ptr<SubProgram> ConvertSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors,
                                              ShaderDevice& device)
{
    if (!device.IsProgramTextSupported(parsed.text))
        return nullptr;
    // Compile errors go into the list without stopping the conversion; the variant is still filled
    // in and returned.
    auto variant = std::make_unique<SubProgram>(device.CreateDeviceProgram(parsed.text, errors));
    variant->keywordMask = parsed.keywordMask;
    // Bindings the new variant already has take precedence; those from the text are used only when
    // no slot is bound.
    if (variant->channels.boundSlots == 0)
        variant->channels = parsed.channels;
    GpuProgramParameters& params = variant->params;
    for (const ParserSubProgram::Parameter& parameter : parsed.parameters)
        AddValueParameter(params, parameter.index, parameter.componentCount, parameter.name);
    // Matrices are stored by property index, with the row count from the text and a fixed 4, so a
    // rowCount of 3 is passed on as 3 by 4.
    for (const ParserSubProgram::MatrixParameter& matrix : parsed.matrixParameters)
        AddMatrixParameter(params, matrix.index, PropertyName(matrix.name).index, matrix.rowCount, 4);
    for (const ParserSubProgram::TextureBinding& texture : parsed.textureBindings)
        params.textures.push_back({texture.unit, PropertyName(texture.name).index, texture.dimension});
    return variant;
}
} // namespace ShaderLang
