/*
 * Checks how shader keywords map to indices: built-ins first in a fixed order, then new names as
 * they are looked up, with 31 as the shared index once the rest are taken. The fixture releases
 * the registry around each test, so the expected numbers depend only on the lookups within that
 * test.
 */
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Tests/Runtime/Shaders/StaticRegistrations.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Looked up before main and kept as a plain number, so the release in SetUp does not change it.
const int kSoftParticlesKeyword = GetShaderKeywordIndex("SOFTPARTICLES_ON");

// The position in this list is the expected index, from SPOT at 0 to SOFTPARTICLES_ON at 14.
const char* const kBuiltins[] = {
    "SPOT",           "DIRECTIONAL",   "DIRECTIONAL_COOKIE", "POINT",          "POINT_COOKIE",
    "SHADOWS_OFF",    "SHADOWS_DEPTH", "SHADOWS_SCREEN",     "SHADOWS_CUBE",   "SHADOWS_SOFT",
    "SHADOWS_NATIVE", "LIGHTMAP_OFF",  "LIGHTMAP_ON",        "VERTEXLIGHT_ON", "SOFTPARTICLES_ON",
};

std::string Custom(int i)
{
    return "CUSTOM_" + std::to_string(i);
}

struct ShaderKeywords : testing::Test
{
    // Each test starts from a registry that holds only what its first lookup creates.
    void SetUp() override { ReleaseShaderKeywordRegistry(); }
    void TearDown() override { ReleaseShaderKeywordRegistry(); }
};

TEST_F(ShaderKeywords, StaticLookupsBeforeMainSeeTheBuiltins)
{
    EXPECT_EQ(kSoftParticlesKeyword, 14);
    EXPECT_EQ(kOtherUnitVertexLightKeyword, 13);
}

TEST_F(ShaderKeywords, BuiltinsComeFirstEvenWhenTheFirstLookupIsANewName)
{
    EXPECT_EQ(GetShaderKeywordIndex("MY_KEYWORD"), 15);
    for (int i = 0; i < static_cast<int>(std::size(kBuiltins)); ++i)
        EXPECT_EQ(GetShaderKeywordIndex(kBuiltins[i]), i) << kBuiltins[i];
    EXPECT_EQ(GetShaderKeywordIndex("MY_KEYWORD"), 15);
    // Case matters: a differently cased built-in is a new name.
    EXPECT_EQ(GetShaderKeywordIndex("spot"), 16);
}

TEST_F(ShaderKeywords, PastThirtyOneNamesEveryNewNameSharesIndex31)
{
    // The 15 built-ins hold 0 to 14, so these 16 names fill 15 to 30.
    for (int i = 15; i < 31; ++i)
        EXPECT_EQ(GetShaderKeywordIndex(Custom(i)), i);
    EXPECT_EQ(GetShaderKeywordIndex("OVERFLOW_A"), 31);
    EXPECT_EQ(GetShaderKeywordIndex("OVERFLOW_B"), 31);
    // Not stored: the next name would otherwise get 32.
    EXPECT_EQ(GetShaderKeywordIndex("OVERFLOW_A"), 31);
    EXPECT_EQ(GetShaderKeywordIndex(Custom(30)), 30);
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
}

TEST_F(ShaderKeywords, ReleaseStartsAFreshRegistryWithTheBuiltins)
{
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
    EXPECT_EQ(GetShaderKeywordIndex("FIRST_CUSTOM"), 15);
    ReleaseShaderKeywordRegistry();
    EXPECT_EQ(GetShaderKeywordIndex("SECOND_CUSTOM"), 15);
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
    // It had 15 before the release; SECOND_CUSTOM has taken that index since.
    EXPECT_EQ(GetShaderKeywordIndex("FIRST_CUSTOM"), 16);
}
} // namespace
