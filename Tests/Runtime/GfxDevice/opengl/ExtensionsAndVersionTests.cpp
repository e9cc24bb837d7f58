/*
 * Checks the plain logic that turns what GL reports into capabilities, without needing a GL
 * context. Extension lookup, version parsing and the shader level are driven by tables or by small
 * changes to a filled GraphicsCaps, and the last test pins the values a GraphicsCaps holds when
 * first constructed.
 */
#include "Runtime/GfxDevice/opengl/ExtensionString.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

#include <gtest/gtest.h>

namespace
{
// A match must be bounded by spaces or by the ends of the list, so neither a prefix nor a suffix
// of a longer name counts. A name that is empty or contains a space is not found.
TEST(ExtensionList, FindsWholeNamesOnly)
{
    struct Case
    {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_ARB_multitexture", "GL_ARB_multi", false},
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture GL_B", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_A GL_ARB_multitexture ", "GL_ARB_multitexture", true},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},
        // The first occurrence is part of a longer name; the second counts.
        {"GL_EXT_foo_bar GL_EXT_foo", "GL_EXT_foo", true},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A", "", false},
        {"", "GL_A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, ExtensionListHas(c.list, c.name)) << c.list << " / " << c.name;
    // A null list is treated like an empty one.
    EXPECT_FALSE(ExtensionListHas(nullptr, "GL_A"));
}

TEST(GLVersion, ReadsMajorAndTheFirstMinorDigit)
{
    struct Case
    {
        const char* text;
        int major;
        int minor;
        int number;
    } cases[] = {
        {"1.5.8", 1, 5, 15},
        {"2.1 ATI-1.5.4", 2, 1, 21},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 45},
        {"1.25", 1, 2, 12},
        {"10.2", 10, 2, 102},
        {"3", 3, 0, 30},
        {"", 0, 0, 0},
        {"garbage", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The outputs start at -1, so the zeros expected for "" and "garbage" prove that the
        // parser writes them even when it finds no number.
        int major = -1;
        int minor = -1;
        int number = -1;
        // The number is ten times major plus minor: "1.25" keeps just the digit 2 and gives 12,
        // and "10.2" gives 102.
        ParseGLVersion(c.text, major, minor, number);
        EXPECT_EQ(c.major, major) << c.text;
        EXPECT_EQ(c.minor, minor) << c.text;
        EXPECT_EQ(c.number, number) << c.text;
    }
}

TEST(ShaderLevel, FollowsTextureUnitsFeaturesAndFragmentLimits)
{
    GraphicsCaps full;
    full.hasMultitexture = true;
    full.maxTexUnits = 8;
    full.hasCubeMaps = true;
    full.hasDot3 = true;
    full.hasVertexPrograms = true;
    full.has3DTextures = true;
    full.hasTextureCombiners = true;
    full.hasFragmentPrograms = true;
    // Copies the full card and sets its four fragment program limits, leaving the original
    // untouched for the cases below.
    auto withLimits = [&](int instructions, int tex, int alu, int temporaries)
    {
        GraphicsCaps caps = full;
        caps.fragmentProgramMaxNativeInstructions = instructions;
        caps.fragmentProgramMaxNativeTexInstructions = tex;
        caps.fragmentProgramMaxNativeALUInstructions = alu;
        caps.fragmentProgramMaxNativeTemporaries = temporaries;
        return caps;
    };
    // These are the lowest limits accepted for level 30. One instruction fewer, 1023, already
    // drops to 20.
    EXPECT_EQ(30, ComputeShaderLevel(withLimits(1024, 512, 512, 32)));
    EXPECT_EQ(20, ComputeShaderLevel(withLimits(1023, 512, 512, 32)));
    EXPECT_EQ(20, ComputeShaderLevel(withLimits(96, 32, 64, 16)));
    // Level 20 needs 16 temporaries in the case above; with 15 the result falls to 10 although
    // fragment programs exist.
    EXPECT_EQ(10, ComputeShaderLevel(withLimits(96, 32, 64, 15)));

    GraphicsCaps noFragmentPrograms = withLimits(1024, 512, 512, 32);
    noFragmentPrograms.hasFragmentPrograms = false;
    EXPECT_EQ(10, ComputeShaderLevel(noFragmentPrograms));
    GraphicsCaps threeUnits = full;
    threeUnits.maxTexUnits = 3;
    // The levels below 10 follow from units and features: three units give 7, a missing dot3 gives
    // 6, and a single unit gives 5.
    EXPECT_EQ(7, ComputeShaderLevel(threeUnits));
    GraphicsCaps noDot3 = full;
    noDot3.hasDot3 = false;
    EXPECT_EQ(6, ComputeShaderLevel(noDot3));
    GraphicsCaps oneUnit = full;
    oneUnit.maxTexUnits = 1;
    EXPECT_EQ(5, ComputeShaderLevel(oneUnit));
    // An untouched GraphicsCaps also computes to 5, which agrees with the default shaderCaps
    // checked in the next test.
    EXPECT_EQ(5, ComputeShaderLevel(GraphicsCaps()));
}

TEST(GraphicsCapsDefaults, HoldTheValuesBeforeTheProbe)
{
    const GraphicsCaps caps;
    EXPECT_EQ(5, caps.shaderCaps);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(64, caps.maxCubeMapSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_TRUE(caps.hasMipMaxLevel);
    EXPECT_TRUE(caps.useRGBMDecodingWhileDrawing);
    // Formats 0 to 12 count as supported before anything is asked of GL, and the higher ones do
    // not.
    for (int format = 0; format < kTextureFormatCount; ++format)
        EXPECT_EQ(format <= 12, caps.supportsTextureFormat[format]) << format;
}
} // namespace
