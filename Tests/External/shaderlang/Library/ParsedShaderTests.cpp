/*
 * Tests two parts of the parsed shader records: what ResetParserState writes and what it leaves,
 * and which source and target pairs BindChannelChecked accepts. The binding cases are rows of a
 * table that run through one parameterized test, which takes the accepted or the refused branch by
 * the row's last field.
 */
#include "External/shaderlang/Library/ParsedShader.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderErrors.h"

#include <gtest/gtest.h>

namespace
{
using namespace ShaderLang;

// Expectations name a property and get its ID through Init, so no ID is written down as a number.
int PropertyID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

TEST(ParsedShader, ResetWritesTheDefaultStateButKeepsNameTagsAndChannels)
{
    // The fields get values that differ from the defaults first, so a reset that skipped one of
    // them would show.
    ParserState state;
    state.name = "KEEP";
    state.tags = std::make_shared<const ShaderTagMap>(ShaderTagMap{{1, 2}});
    state.channels.Bind(0, 1);
    state.depthCompare = 7;
    state.blendFactors = {5, 10, 5, 10};
    state.lod = 300;
    ResetParserState(state);

    EXPECT_EQ(state.name, "KEEP");
    EXPECT_EQ(state.tags->size(), 1u);
    // The table is indexed by target: Bind(0, 1) puts source 0 into slot 1.
    EXPECT_EQ(state.channels.sources[1], 0);
    EXPECT_EQ(state.depthCompare, 4);
    EXPECT_EQ(state.alphaTest, 0);
    EXPECT_EQ(state.cullMode, 2);
    EXPECT_TRUE(state.depthWrite);
    EXPECT_EQ(state.blendFactors, (std::array<int, 4>{1, 0, 1, 0}));
    EXPECT_EQ(state.colorMask, 15);
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.lod, 0);
    EXPECT_EQ(state.materialDiffuse.components[3].constant, 1.0f);
    EXPECT_FALSE(state.materialDiffuse.isWholeProperty);
    EXPECT_TRUE(state.fogStart.isProperty);
    EXPECT_EQ(state.fogStart.property, PropertyID("mivra_FogStart"));
    EXPECT_EQ(state.fogEnd.property, PropertyID("mivra_FogEnd"));
    EXPECT_EQ(state.fogDensity.property, PropertyID("mivra_FogDensity"));
    EXPECT_TRUE(state.fogColor.isWholeProperty);
    EXPECT_EQ(state.fogColor.wholeProperty, PropertyID("mivra_FogColor"));
}

// With check off, a pair that is refused otherwise goes through: normal to slot 1 is allowed only
// then. An unknown source name is refused either way.
struct BindingCase
{
    const char* source;
    int target;
    bool check;
    bool allowed;
};

class ChannelBinding : public testing::TestWithParam<BindingCase>
{
};

TEST_P(ChannelBinding, BindsOnlyPairsAMeshCanFeed)
{
    const BindingCase& binding = GetParam();
    ChannelAssigns channels;
    ShaderErrors errors;
    BindChannelChecked(channels, binding.source, binding.target, binding.check, errors);
    const int channel = ShaderChannelFromName(binding.source);
    if (binding.allowed)
    {
        EXPECT_TRUE(errors.GetEntries().empty());
        EXPECT_EQ(channels.sources[binding.target], channel);
        EXPECT_EQ(channels.boundSlots, 1u << binding.target);
        EXPECT_EQ(channels.usedChannels, 1u << channel);
        return;
    }
    EXPECT_EQ(channels, ChannelAssigns());
    ASSERT_EQ(errors.GetEntries().size(), 1u);
    const ShaderErrors::Entry& entry = *errors.GetEntries().begin();
    EXPECT_EQ(entry.message, "Invalid channel binding (" + std::to_string(channel) + " to " +
                                 std::to_string(binding.target) + ")");
    EXPECT_EQ(entry.line, 0);
    EXPECT_FALSE(entry.warning);
}

// The mixed spellings of the sources show that their names are matched without regard to case.
const BindingCase kBindings[] = {
    {"vertex", 1, true, true},   {"Normal", 1, true, false},    {"NORMAL", 3, true, true},
    {"color", 2, true, true},    {"color", 3, true, false},     {"Color", 16, true, true},
    {"texcoord", 4, true, true}, {"TexCoord1", 12, true, true}, {"texcoord", 13, true, true},
    {"Tangent", 7, true, true},  {"tangent", 3, true, false},   {"vertex", 5, true, false},
    {"normal", 1, false, true},  {"unknown", 13, true, false},  {"unknown", 2, false, false},
};
INSTANTIATE_TEST_SUITE_P(Pairs, ChannelBinding, testing::ValuesIn(kBindings));
} // namespace
