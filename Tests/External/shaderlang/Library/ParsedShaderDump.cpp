/*
 * Turns a parsed shader and its error list into indented text. DumpParsedShader writes the
 * shader's own fields, then walks its sub-shaders and gives each pass to DumpPass, which uses
 * DumpState and DumpProgram for the nested records. They all append to one stream, so the text
 * follows the order of the records' containers, while the small helpers return the text of single
 * values. Errors and warnings come last and are written even when the shader is null.
 */
#include "Tests/External/shaderlang/Library/ParsedShaderDump.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrors.h"

#include <cstdio>
#include <sstream>

namespace
{
using namespace ShaderLang;

// Wraps the bare ID in a FastPropertyName to reach its text. The brackets set a property reference
// apart from a constant, as "[_Cutoff]" against "0.5".
std::string PropertyName(int id)
{
    FastPropertyName name;
    name.index = id;
    return "[" + std::string(name.GetName()) + "]";
}

// "%g" keeps six significant digits and drops trailing zeros, so 1.0f prints as "1" and 0.1f as
// "0.1". Two floats that differ only beyond the sixth digit print alike.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Pads to eight digits, so a mask with only bit 13 set prints as 0x00002000 and masks line up
// between dumps.
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string Value(const ParserValue& value)
{
    return value.isProperty ? PropertyName(value.property) : Number(value.constant);
}

// A colour taken whole from one property prints as that name. Otherwise each component is a
// constant or a property by its own, as in "(1, [_StateR], 0.5, 1)".
std::string Color(const ParserColor& color)
{
    if (color.isWholeProperty)
        return PropertyName(color.wholeProperty);
    return "(" + Value(color.components[0]) + ", " + Value(color.components[1]) + ", " +
           Value(color.components[2]) + ", " + Value(color.components[3]) + ")";
}

// Compares the property ID and the constant whatever isProperty says, so two values with the same
// printed form can still count as different.
bool SameValue(const ParserValue& a, const ParserValue& b)
{
    return a.isProperty == b.isProperty && a.property == b.property && a.constant == b.constant;
}

// Compares the printed forms, so unlike SameValue it ignores the members that are not in use and
// differences too small for "%g".
bool SameColor(const ParserColor& a, const ParserColor& b)
{
    return Color(a) == Color(b);
}

std::string Tags(const ShaderTagMap& tags)
{
    // The text starts as one brace, so a size above 1 means that an entry is already there and a
    // comma is due. An empty map gives "{}".
    std::string text = "{";
    for (const auto& [key, value] : tags)
        text += (text.size() > 1 ? ", " : "") + GetShaderTagName(key) + "=" + GetShaderTagName(value);
    return text + "}";
}

// Writes slot<-source pairs and then both masks. Source 0 bound to slot 1 gives "1<-0
// bound=0x00000002 used=0x00000001".
std::string Channels(const ChannelAssigns& channels)
{
    std::string text;
    for (int slot = 0; slot < kShaderInputSlotCount; ++slot)
    {
        // -1 marks a slot that nothing feeds. Source 0 is a real source, so the test cannot be
        // against zero.
        if (channels.sources[slot] != -1)
            text += std::to_string(slot) + "<-" + std::to_string(channels.sources[slot]) + " ";
    }
    return text + "bound=" + Hex(channels.boundSlots) + " used=" + Hex(channels.usedChannels);
}

void DumpState(std::ostream& out, const ParserState& state, const std::string& indent)
{
    // The defaults come from ResetParserState and not from a list here, so changing a default
    // there also changes which lines a dump shows. The reset leaves name and channels alone, so
    // for those two the comparison is with a freshly constructed state.
    ParserState defaults;
    ResetParserState(defaults);
    auto line = [&](const char* field, const std::string& value)
    { out << indent << field << " " << value << "\n"; };
    if (state.name != defaults.name)
        line("name", "\"" + state.name + "\"");
    if (state.depthCompare != defaults.depthCompare)
        line("ztest", std::to_string(state.depthCompare));
    // The mode and its reference share a line, so a change in either one prints both.
    if (state.alphaTest != defaults.alphaTest || !SameValue(state.alphaReference, defaults.alphaReference))
        line("alphatest", std::to_string(state.alphaTest) + " " + Value(state.alphaReference));
    if (!SameValue(state.shininess, defaults.shininess))
        line("shininess", Value(state.shininess));
    if (state.cullMode != defaults.cullMode)
        line("cull", std::to_string(state.cullMode));
    if (state.depthWrite != defaults.depthWrite)
        line("zwrite", std::to_string(state.depthWrite));
    if (state.lighting != defaults.lighting)
        line("lighting", std::to_string(state.lighting));
    if (state.alphaToMask != defaults.alphaToMask)
        line("alphatomask", std::to_string(state.alphaToMask));
    // The factors are compared as one array and printed as the colour pair, a comma and the alpha
    // pair, for example "5 10, 5 10".
    if (state.blendFactors != defaults.blendFactors)
        line("blend", std::to_string(state.blendFactors[0]) + " " + std::to_string(state.blendFactors[1]) +
                          ", " + std::to_string(state.blendFactors[2]) + " " +
                          std::to_string(state.blendFactors[3]));
    if (state.colorMask != defaults.colorMask)
        line("colormask", std::to_string(state.colorMask));
    // Pointers to members let one loop compare and print the same field of the state and of the
    // defaults. The table's order is the order of the lines.
    const std::pair<const char*, const ParserColor ParserState::*> colors[] = {
        {"color", &ParserState::constantColor},       {"diffuse", &ParserState::materialDiffuse},
        {"ambient", &ParserState::materialAmbient},   {"specular", &ParserState::materialSpecular},
        {"emission", &ParserState::materialEmission}, {"fogcolor", &ParserState::fogColor}};
    for (const auto& [field, member] : colors)
    {
        if (!SameColor(state.*member, defaults.*member))
            line(field, Color(state.*member));
    }
    if (state.separateSpecular != defaults.separateSpecular)
        line("separatespecular", std::to_string(state.separateSpecular));
    if (!SameValue(state.fogStart, defaults.fogStart) || !SameValue(state.fogEnd, defaults.fogEnd))
        line("fogrange", Value(state.fogStart) + ", " + Value(state.fogEnd));
    if (!SameValue(state.fogDensity, defaults.fogDensity))
        line("fogdensity", Value(state.fogDensity));
    if (state.fogMode != defaults.fogMode)
        line("fogmode", std::to_string(state.fogMode));
    if (state.offsetFactor != defaults.offsetFactor || state.offsetUnits != defaults.offsetUnits)
        line("offset", Number(state.offsetFactor) + ", " + Number(state.offsetUnits));
    if (state.colorMaterial != defaults.colorMaterial)
        line("colormaterial", std::to_string(state.colorMaterial));
    if (!(state.channels == defaults.channels))
        line("channels", Channels(state.channels));
    // The map is reached through a pointer that must not be null; a state without tags needs an
    // empty map.
    if (!state.tags->empty())
        line("tags", Tags(*state.tags));
    if (state.lod != defaults.lod)
        line("lod", std::to_string(state.lod));
}

void DumpProgram(std::ostream& out, const char* slot, const ParserProgram& program)
{
    out << "      program " << slot << " (" << program.size() << " variants)\n";
    for (const auto& variant : program)
    {
        out << "        variant \"" << variant->text << "\" keywords=" << Hex(variant->keywordMask) << "\n";
        // A variant without bindings equals a fresh ChannelAssigns and gets no channels line.
        if (!(variant->channels == ChannelAssigns()))
            out << "          channels " << Channels(variant->channels) << "\n";
        for (const auto& parameter : variant->parameters)
            out << "          parameter " << parameter.name << " register=" << parameter.index
                << " components=" << parameter.componentCount << "\n";
        for (const auto& parameter : variant->matrixParameters)
            out << "          matrix " << parameter.name << " register=" << parameter.index
                << " rows=" << parameter.rowCount << "\n";
        for (const auto& binding : variant->textureBindings)
            out << "          texture " << binding.name << " unit=" << binding.unit
                << " dim=" << binding.dimension << "\n";
    }
}

// The kind decides which static_cast is made, so it must match the object's real type. Borrowed
// and grab passes return early and print no state, stages or programs.
void DumpPass(std::ostream& out, const ParserBasePass& base)
{
    if (base.kind == kPassUse)
    {
        out << "    usepass \"" << static_cast<const ParserUsePass&>(base).name << "\"\n";
        return;
    }
    if (base.kind == kPassGrab)
    {
        const auto& grab = static_cast<const ParserGrabPass&>(base);
        out << "    grabpass \"" << grab.name << "\" tags=" << Tags(grab.tags) << "\n";
        return;
    }
    const auto& pass = static_cast<const ParserPass&>(base);
    out << "    pass\n";
    DumpState(out, pass.state, "      ");
    for (const ParserTextureStage& stage : pass.stages)
    {
        out << "      stage " << PropertyName(stage.texture) << " color=" << Hex(stage.colorCombiner)
            << " alpha=" << Hex(stage.alphaCombiner);
        // -1 means that the stage names no matrix property.
        if (stage.matrix != -1)
            out << " matrix=" << PropertyName(stage.matrix);
        if (stage.hasConstantColor)
            out << " constant=" << Color(stage.constantColor);
        out << "\n";
    }
    // Indexed by program slot, so it needs an entry for each slot below kProgramSlotCount, in slot
    // order.
    const char* const slotNames[] = {"0", "vp", "fp"};
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        if (pass.programs[slot])
            DumpProgram(out, slotNames[slot], *pass.programs[slot]);
    }
}
} // namespace

std::string DumpParsedShader(const ParserShader* shader, const ShaderErrors& errors)
{
    std::ostringstream out;
    if (!shader)
        out << "no shader\n";
    else
    {
        out << "shader \"" << shader->name << "\"\n";
        if (!shader->fallback.empty())
            out << "  fallback \"" << shader->fallback << "\"\n";
        // Printed apart from the fallback's name, so that a fallback switched off differs from one
        // never mentioned.
        if (shader->fallbackOff)
            out << "  fallback off\n";
        for (const auto& [name, shaderName] : shader->dependencies)
            out << "  dependency \"" << name << "\" = \"" << shaderName << "\"\n";
        // Indexed by property.kind, so the words must stay in the order of the kind values.
        const char* const kinds[] = {"color", "vector", "float", "range", "texture"};
        for (const ParserProperty& property : shader->properties)
        {
            out << "  property " << property.name << " \"" << property.description << "\" "
                << kinds[property.kind];
            if (property.kind == kPropertyTexture)
                out << " dim=" << property.dimension << " default=\"" << property.defaultTexture
                    << "\" texgen=" << property.texGen << " matrix=\"" << property.matrixName << "\"\n";
            else
                out << " " << Number(property.values[0]) << " " << Number(property.values[1]) << " "
                    << Number(property.values[2]) << " " << Number(property.values[3]) << "\n";
        }
        for (const auto& subShader : shader->subShaders)
        {
            out << "  subshader lod=" << subShader->lod << " tags=" << Tags(*subShader->tags) << "\n";
            for (const auto& pass : subShader->passes)
                DumpPass(out, *pass);
        }
    }
    for (const ShaderErrors::Entry& entry : errors.GetEntries())
        out << (entry.warning ? "warning" : "error") << " line " << entry.line << ": " << entry.message
            << "\n";
    return out.str();
}
