/*
 * Provides the defaults and rules for filling the parsed records: constant colors, tag
 * inheritance, the starting render state and the check of channel bindings. Shared tag sets are
 * replaced instead of edited, so records that hold the same set do not affect each other.
 */
#include "External/shaderlang/Library/ParsedShader.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace ShaderLang
{
namespace
{
// The flag makes the index count; the 0 constant is only a filler.
ParserValue PropertyValue(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return ParserValue{property.index, 0.0f, true};
}

enum
{
    kSlotVertex = 1,
    kSlotColor = 2,
    kSlotNormal = 3,
    kSlotFirstTexCoord = 4,
    kSlotLastTexCoord = 12,
    kSlotFirstAttribute = 13,
};

enum
{
    kChannelVertex = 0,
    kChannelNormal = 1,
    kChannelColor = 2,
    kChannelTexCoord0 = 3,
    kChannelTexCoord1 = 4,
    kChannelTangent = 5,
};

bool IsAllowedBinding(int source, int target)
{
    // Slots from 13 up take any source channel. Below that, a normal may go to slot 3 but not to
    // 1, and texture coordinates or tangents to slots 4 to 12.
    if (target >= kSlotFirstAttribute)
        return true;
    switch (source)
    {
    case kChannelVertex:
        return target == kSlotVertex;
    case kChannelNormal:
        return target == kSlotNormal;
    case kChannelColor:
        return target == kSlotColor;
    case kChannelTexCoord0:
    case kChannelTexCoord1:
    case kChannelTangent:
        return target >= kSlotFirstTexCoord && target <= kSlotLastTexCoord;
    default:
        return false;
    }
}
} // namespace

ParserColor MakeConstantColor(float r, float g, float b, float a)
{
    ParserColor color;
    color.components[0].constant = r;
    color.components[1].constant = g;
    color.components[2].constant = b;
    color.components[3].constant = a;
    return color;
}

void AddMissingTags(SharedTagMap& tags, const ShaderTagMap& added)
{
    // Checked first so that a set which gains nothing stays shared and is not copied.
    const bool adds = std::any_of(added.begin(), added.end(),
                                  [&](const auto& pair) { return tags->find(pair.first) == tags->end(); });
    if (!adds)
        return;
    // The pairs go into a copy, as other holders still point at the old set. Adding {1: 8, 2: 9}
    // to {1: 7} gives {1: 7, 2: 9}.
    auto merged = std::make_shared<ShaderTagMap>(*tags);
    merged->insert(added.begin(), added.end());
    tags = std::move(merged);
}

void ResetParserState(ParserState& state)
{
    state.depthCompare = kCompareLessEqual;
    state.alphaTest = kCompareOff;
    state.alphaReference = ParserValue();
    state.shininess = ParserValue();
    state.cullMode = kCullBack;
    state.depthWrite = true;
    state.lighting = false;
    state.alphaToMask = false;
    state.blendFactors = {1, 0, 1, 0};
    // 8 + 4 + 2 + 1, so all four color channels are written.
    state.colorMask = 15;
    const ParserColor black = MakeConstantColor(0, 0, 0, 1);
    state.constantColor = black;
    state.materialDiffuse = black;
    state.materialAmbient = black;
    state.materialSpecular = black;
    state.materialEmission = black;
    state.separateSpecular = false;
    // Fog settings start as references to named properties, so a state that sets no fog values of
    // its own reads them from there.
    state.fogStart = PropertyValue("mivra_FogStart");
    state.fogEnd = PropertyValue("mivra_FogEnd");
    state.fogDensity = PropertyValue("mivra_FogDensity");
    // Assigned anew so that components from earlier use do not survive the reset.
    state.fogColor = ParserColor();
    state.fogColor.wholeProperty = PropertyValue("mivra_FogColor").property;
    state.fogColor.isWholeProperty = true;
    state.fogMode = kFogGlobal;
    state.offsetFactor = 0.0f;
    state.offsetUnits = 0.0f;
    state.colorMaterial = 0;
    state.lod = 0;
}

void BindChannelChecked(ChannelAssigns& channels, const std::string& source, int target, bool check,
                        ShaderErrors& errors)
{
    const int channel = ShaderChannelFromName(source);
    // An unknown name has no channel to bind, checked or not.
    const bool valid = channel >= 0 && target > 0 && target < kShaderInputSlotCount &&
                       (!check || IsAllowedBinding(channel, target));
    if (!valid)
    {
        errors.AddShaderError(FormatString("Invalid channel binding (%d to %d)", channel, target), 0, false,
                              false);
        return;
    }
    channels.Bind(channel, target);
}
} // namespace ShaderLang
