/*
 * Feeds made-up graphics cards to the driver workaround pass and checks which capabilities it
 * takes away and what it prints. A row names the card, the driver and the system version; Apply
 * lays these over a fully capable card, runs the pass with the console captured, and hands back
 * the changed caps for the row's own check. The same environment variable switches the pass and
 * the GL version fixup off, so the fixture clears it around each test. The remaining tests cover
 * an error that is read through the log capture, the spelling of the variable's value, and the
 * version fixup for SiS chips.
 */
#include "Runtime/GfxDevice/opengl/DriverWorkarounds.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
// The tests set this through setenv and the fixture unsets it, so both sides must use the same
// name. A mismatch would leave the pass switched off for whichever test runs next.
const char* kVariable = "MIVRA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS";

// A capable card whose every feature a row may take away.
GraphicsCaps CapableCard()
{
    GraphicsCaps caps;
    caps.hasPackedDepthStencil = true;
    // The NVIDIA rows depend on this value. The GeForce 7300 rows keep 4096 and are treated as
    // pre-DX10 cards, while the 8600 and 8800 rows raise it to 8192 in prepare.
    caps.maxTextureSize = 4096;
    caps.hasFragmentPrograms = true;
    caps.hasVertexPrograms = true;
    caps.hasVertexBufferObjects = true;
    caps.hasCompiledVertexArrays = true;
    caps.hasMultiSample = true;
    // 128 MB lies well above the 8 MB and 32 MB minimums, so the low memory messages appear just
    // in the rows that lower the amount themselves.
    caps.videoMemoryMB = 128.0f;
    caps.has3DTextures = true;
    caps.hasAutoMipMapGeneration = true;
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    // Starting from true for every format lets a row tell a format the pass removed from one it
    // left alone.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    return caps;
}

// One card, driver and system with the outcome expected of the pass. The fields after check have
// defaults, so a row spells them out only when it departs from them.
struct Row
{
    const char* renderer;
    const char* vendor;
    const char* versionString;
    // Holds the decimal digits of the system version as hex digits: 0x1052 is 10.5.2 and 0x1053 is
    // 10.5.3. The two GMA X3100 rows sit on either side of that step.
    int systemVersion;
    // The whole console text the pass logs.
    const char* log;
    // The table test calls this without testing it, so rows in the table must supply one. Rows
    // handed straight to Apply may leave it null, because Apply does not use it.
    std::function<void(const GraphicsCaps&)> check;
    // Adjusts the capable card before the pass runs, either to give the card other limits or to
    // plant stale flags. Null leaves the card as it is.
    std::function<void(GraphicsCaps&)> prepare = nullptr;
    // Ten times the major version plus the minor. It is passed separately and not parsed from
    // versionString, so a row with "1.3 ATI-1.4.18" still runs as 21 unless it says otherwise.
    int versionNumber = 21;
    // Names the 3D texture extension, so cards keep 3D textures by default. The Savage4 row passes
    // an empty list and loses them.
    const char* extensions = "GL_EXT_texture3D";
};

const char* kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";

// Runs the pass on one row at a time and keeps the environment variable from leaking between
// tests.
class DriverWorkarounds : public ::testing::Test
{
protected:
    // The variable belongs to the whole process and may already be set in the shell that starts
    // the tests. Clearing it here as well as in TearDown makes the result independent of both the
    // shell and the previous test.
    void SetUp() override { unsetenv(kVariable); }
    void TearDown() override { unsetenv(kVariable); }

    // Builds the caps in three layers: the capable card, then the row's strings, then the row's
    // prepare step. The pass edits the caps in place, and the captured console text goes out
    // through log, replacing what was there.
    GraphicsCaps Apply(const Row& row, std::string& log)
    {
        GraphicsCaps caps = CapableCard();
        caps.rendererString = row.renderer;
        caps.vendorString = row.vendor;
        caps.driverVersionString = row.versionString;
        // Runs after the strings are set, so a row can override anything the earlier layers wrote.
        if (row.prepare)
            row.prepare(caps);
        // Capturing starts only now, which keeps output from the preparation out of the text that
        // is compared with the row.
        ConsoleCapture console;
        ApplyDriverWorkarounds(caps, row.versionNumber, row.systemVersion, row.extensions);
        log = console.Finish();
        return caps;
    }
};

// Runs the table of cards. Neighbouring rows often differ in just the driver build or the system
// version, so that a workaround is seen both to apply and to stay away.
TEST_F(DriverWorkarounds, EachRowMatchesItsCardsAndSystemsOnly)
{
    const Row rows[] = {
        {kLlvmpipe, "Mesa/X.org", "4.5 (Compatibility Profile) Mesa 22.3.6", 0x1062, "",
         [](const GraphicsCaps& caps)
         {
             EXPECT_TRUE(caps.needsColorAttachmentWithDepthTargets);
             // The same renderer on 0x1061 does get the forced 24 bit depth in a later row, so
             // this flag depends on the system and not on the card.
             EXPECT_FALSE(caps.force24BitDepthFor16BitSurfaces);
             EXPECT_TRUE(caps.hasPackedDepthStencil);
             EXPECT_TRUE(caps.hasMultiSample);
             // The one flag the pass does not clear.
             EXPECT_TRUE(caps.slowDeferredPath);
             // Prepare set this to true although the vendor is Mesa. The pass must reset it, or
             // flags from an earlier run would stick to the wrong card.
             EXPECT_FALSE(caps.isATIVendor);
         },
         [](GraphicsCaps& caps)
         {
             caps.slowDeferredPath = true;
             caps.isATIVendor = true;
             caps.buggySoftShadows = true;
         }},
        {"ATI Radeon 7500 OpenGL Engine", "ATI Technologies Inc.", "1.3 ATI-1.4.18", 0x1062,
         "GL: disabling 3D textures due to Radeon7x00 quirkiness\n",
         [](const GraphicsCaps& caps)
         {
             // Prepare removes packed depth stencil for this card, so the expected log holds just
             // the 3D texture line. The HD 2600 rows keep it and also expect the packed depth
             // stencil line.
             EXPECT_FALSE(caps.has3DTextures);
             EXPECT_TRUE(caps.isATIVendor);
         },
         [](GraphicsCaps& caps) { caps.hasPackedDepthStencil = false; }},
        {"NVIDIA GeForce 8600M GT OpenGL Engine", "NVIDIA Corporation", "2.1 NVIDIA-1.5.36", 0x1062,
         "GL: disabling mip map calculation on Render Textures due to memory leak on NVIDIA GeForce 8600 "
         "graphics drivers.\n",
         [](const GraphicsCaps& caps) { EXPECT_FALSE(caps.hasAutoMipMapGeneration); },
         [](GraphicsCaps& caps) { caps.maxTextureSize = 8192; }},
        {"ATI Radeon HD 2600 OpenGL Engine", "ATI Technologies Inc.", "2.0 ATI-1.5.4", 0x1062,
         "GL: broken Radeon HD driver, disabling shadows, render to cubemap, mipmapped render textures, "
         "FBOs.\n"
         "GL: buggy packed depth stencil; Deferred rendering will use slower rendering path\n",
         [](const GraphicsCaps& caps)
         {
             EXPECT_FALSE(caps.hasRenderToTexture);
             // Shadows are lost through the depth format alone. The ARGB32 flag checked next stays
             // true even though render to texture as a whole is off.
             EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatDepth]);
             EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatARGB32]);
             EXPECT_FALSE(caps.hasRenderToCubemap);
             EXPECT_FALSE(caps.hasAutoMipMapGeneration);
             // Comes from a second workaround that is independent of the broken driver one: the
             // following row with driver 1.6.2 still logs it but keeps render to texture.
             EXPECT_TRUE(caps.buggyPackedDepthStencil);
             EXPECT_TRUE(caps.slowDeferredPath);
         }},
        {"ATI Radeon HD 2600 OpenGL Engine", "ATI Technologies Inc.", "2.1 ATI-1.6.2", 0x1062,
         "GL: buggy packed depth stencil; Deferred rendering will use slower rendering path\n",
         [](const GraphicsCaps& caps) { EXPECT_TRUE(caps.hasRenderToTexture); }},
        {kLlvmpipe, "Mesa/X.org", "2.1", 0x1061, "",
         [](const GraphicsCaps& caps) { EXPECT_TRUE(caps.force24BitDepthFor16BitSurfaces); }},
        {"NVIDIA GeForce 7300 GT OpenGL Engine", "NVIDIA Corporation", "2.1 NVIDIA-1.6.6", 0x1062,
         "GL: disabling deferred lighting (buggy packed depth stencil on pre-DX10 GeForce cards)\n",
         [](const GraphicsCaps& caps)
         {
             // Here the feature is removed outright, whereas the Radeon HD keeps it and is only
             // marked as buggy. Both ways end with the slow deferred path.
             EXPECT_FALSE(caps.hasPackedDepthStencil);
             EXPECT_TRUE(caps.slowDeferredPath);
             EXPECT_TRUE(caps.force24BitDepthFor16BitSurfaces);
             // Anti-aliasing survives on 0x1062. The next row has the same card on 0x1061 and
             // loses it.
             EXPECT_TRUE(caps.hasMultiSample);
         }},
        {"NVIDIA GeForce 7300 GT OpenGL Engine", "NVIDIA Corporation", "2.1 NVIDIA-1.5.48", 0x1061,
         "GL: disabling anti-aliasing (buggy drivers on OS X 10.5 on pre-DX10 GeForce cards)\n",
         [](const GraphicsCaps& caps) { EXPECT_FALSE(caps.hasMultiSample); },
         [](GraphicsCaps& caps) { caps.hasPackedDepthStencil = false; }},
        {"NVIDIA GeForce 8800 GT OpenGL Engine", "NVIDIA Corporation", "2.1 NVIDIA-1.6.6", 0x1061, "",
         [](const GraphicsCaps& caps)
         {
             // Same driver build as the first GeForce 7300 row, but the 8192 texture limit marks a
             // newer card, so neither feature is touched and nothing is logged.
             EXPECT_TRUE(caps.hasPackedDepthStencil);
             EXPECT_TRUE(caps.hasMultiSample);
         },
         [](GraphicsCaps& caps) { caps.maxTextureSize = 8192; }},
        {"Intel GMA X3100 OpenGL Engine", "Intel Inc.", "1.2 APPLE-1.5.28", 0x1052,
         "GL: disabling shadows (buggy on GMA X3100 pre-10.5.3)\n"
         "GL: disabling render to cubemap (buggy on GMA X3100 pre-10.5.3)\n"
         "GL: disabling fragment programs (buggy on GMA X3100 pre-10.5.3)\n",
         [](const GraphicsCaps& caps)
         {
             // The three log lines match these three checks. On 0x1053 the same chip logs nothing
             // and keeps its fragment programs.
             EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatDepth]);
             EXPECT_FALSE(caps.hasRenderToCubemap);
             EXPECT_FALSE(caps.hasFragmentPrograms);
             EXPECT_TRUE(caps.force24BitDepthFor16BitSurfaces);
         }},
        {"Intel GMA X3100 OpenGL Engine", "Intel Inc.", "1.2 APPLE-1.5.36", 0x1053, "",
         [](const GraphicsCaps& caps) { EXPECT_TRUE(caps.hasFragmentPrograms); }},
        {"ATI Radeon 9000 OpenGL Engine", "ATI Technologies Inc.", "1.5 ATI-1.4.18", 0x1062, "",
         [](const GraphicsCaps& caps) { EXPECT_TRUE(caps.oldRadeon8500To9200); },
         [](GraphicsCaps& caps) { caps.hasPackedDepthStencil = false; }},
        {"NVIDIA GeForce FX 5200 OpenGL Engine", "NVIDIA Corporation", "2.0 NVIDIA-1.4.18", 0x1062, "",
         [](const GraphicsCaps& caps) { EXPECT_TRUE(caps.oldGeForceFX); },
         [](GraphicsCaps& caps) { caps.maxTextureSize = 8192; }},
        {"Intel GMA 950 OpenGL Engine", "Intel Inc.", "1.2 APPLE-1.4.56", 0x1046,
         "GL: Disabling VBO/VP due to macbook crashes\n"
         "GL: Disabling soft shadows because of GMA950 driver bugs\n"
         "GL: disabling mip map calculation on Render Textures due to GMA950 driver bugs\n",
         [](const GraphicsCaps& caps)
         {
             // The vertex buffer and vertex program losses belong to 0x1046. The following row
             // runs the same chip on 0x1062, where vertex buffers stay and the soft shadow and mip
             // map workarounds remain.
             EXPECT_FALSE(caps.hasVertexBufferObjects);
             EXPECT_FALSE(caps.hasCompiledVertexArrays);
             EXPECT_FALSE(caps.has3DTextures);
             EXPECT_FALSE(caps.hasVertexPrograms);
             EXPECT_TRUE(caps.buggySoftShadows);
             EXPECT_FALSE(caps.hasAutoMipMapGeneration);
         }},
        {"Intel GMA 950 OpenGL Engine", "Intel Inc.", "1.2 APPLE-1.5.28", 0x1062,
         "GL: Disabling soft shadows because of GMA950 driver bugs\n"
         "GL: disabling mip map calculation on Render Textures due to GMA950 driver bugs\n",
         [](const GraphicsCaps& caps)
         {
             EXPECT_TRUE(caps.hasVertexBufferObjects);
             EXPECT_TRUE(caps.buggySoftShadows);
         }},
        {"S3 Savage4", "S3 Graphics", "1.1.0", 0x1062,
         "GL: Disabling fullscreen toggle due to S3 Savage crashes\n"
         "GL: Disabling 3D textures because the card does not actually have them\n",
         [](const GraphicsCaps& caps)
         {
             EXPECT_TRUE(caps.buggyFullscreenToggle);
             // Render textures disappear without a log line of their own, so only these checks
             // would notice if that stopped happening. The row runs with GL version 11 and an
             // empty extension list.
             EXPECT_FALSE(caps.hasRenderToTexture);
             EXPECT_FALSE(caps.hasRenderToCubemap);
             for (bool supported : caps.supportsRenderTextureFormat)
                 EXPECT_FALSE(supported);
             EXPECT_FALSE(caps.has3DTextures);
         },
         nullptr, 11, ""},
        {"S3 ProSavage", "S3 Graphics", "1.2.0", 0x1062, "",
         [](const GraphicsCaps& caps)
         {
             // "S3 ProSavage" contains the word Savage but must not be taken for the Savage4. It
             // also finds the 3D texture extension as the second word of its list.
             EXPECT_FALSE(caps.buggyFullscreenToggle);
             EXPECT_TRUE(caps.has3DTextures);
         },
         nullptr, 12, "GL_ARB_multitexture GL_EXT_texture3D"},
        {kLlvmpipe, "Mesa/X.org", "2.1", 0x1062,
         "D3D: VRAM amount suspiciously low (less than 32MB for fragment program card)\n",
         [](const GraphicsCaps& caps) { EXPECT_EQ(32.0f, caps.videoMemoryMB); },
         [](GraphicsCaps& caps) { caps.videoMemoryMB = 16.0f; }},
        {kLlvmpipe, "Mesa/X.org", "2.1", 0x1062, "D3D: VRAM amount suspiciously low (less than 8MB)\n",
         [](const GraphicsCaps& caps) { EXPECT_EQ(8.0f, caps.videoMemoryMB); },
         [](GraphicsCaps& caps)
         {
             // Without fragment programs the lower minimum counts: 4 MB is raised to 8. The
             // previous row keeps fragment programs, and its 16 MB is raised to 32.
             caps.videoMemoryMB = 4.0f;
             caps.hasFragmentPrograms = false;
         }},
    };
    for (const Row& row : rows)
    {
        // Several rows share a renderer name, so the driver version is added to make a failure
        // traceable to its row.
        SCOPED_TRACE(std::string(row.renderer) + " / " + row.versionString);
        std::string log;
        const GraphicsCaps caps = Apply(row, log);
        // Compares the whole text, so an extra message, a missing one or a changed order fails. An
        // empty log in the row means the pass must be silent.
        EXPECT_EQ(row.log, log);
        row.check(caps);
    }
}

// This message is an error in the log and is read with LogCapture, where its type can be checked
// too.
TEST_F(DriverWorkarounds, BrokenRadeonX1DriverIsReportedAsAnError)
{
    const Row row = {
        "ATI Radeon X1600 OpenGL Engine", "ATI Technologies Inc.", "2.0 ATI-1.5.28", 0x1053, "", nullptr};
    LogCapture reports;
    std::string log;
    Apply(row, log);
    // An assert and not an expect, because the next lines index the first entry and would read
    // past the end if nothing was reported.
    ASSERT_EQ(1u, reports.Count());
    EXPECT_EQ(
        "GL: broken Radeon X1xxx driver, shadows and render textures might behave funny. Wait for Apple to "
        "fix it...",
        reports.Entries()[0].message);
    EXPECT_EQ(kLogTypeError, reports.Entries()[0].logType);

    reports.Clear();
    // A newer driver build on the same system, and a different build on the system before it, both
    // stay silent. The renderer name alone is therefore not enough to cause the report.
    Apply({"ATI Radeon X1600 OpenGL Engine", "ATI Technologies Inc.", "2.0 ATI-1.5.30", 0x1053, "", nullptr},
          log);
    Apply({"ATI Radeon X1600 OpenGL Engine", "ATI Technologies Inc.", "2.0 ATI-1.5.29", 0x1052, "", nullptr},
          log);
    EXPECT_EQ(0u, reports.Count());
}

// Uses a card that loses its 3D textures in the table, so keeping them here shows that the
// variable stopped the workarounds.
TEST_F(DriverWorkarounds, TheVariableSetToYesInAnyCaseTurnsThemAllOff)
{
    // Must come after SetUp, which unsets the variable, and before Apply, which runs the pass. The
    // last argument overwrites a value that is already there.
    setenv(kVariable, "YES", 1);
    const Row row = {"ATI Radeon 7500 OpenGL Engine",
                     "ATI Technologies Inc.",
                     "1.3",
                     0x1040,
                     "",
                     nullptr,
                     [](GraphicsCaps& caps) { caps.oldGeForceFX = true; }};
    std::string log;
    const GraphicsCaps caps = Apply(row, log);
    EXPECT_EQ("GL: disabling graphics workarounds\n", log);
    EXPECT_TRUE(caps.has3DTextures);
    EXPECT_FALSE(caps.isATIVendor);
    // Even the flag that the llvmpipe row receives stays off, and so does the ATI vendor flag:
    // with the variable set the pass stops before it recognises a card.
    EXPECT_FALSE(caps.needsColorAttachmentWithDepthTargets);
    // Cleared before the variable is looked at.
    EXPECT_FALSE(caps.oldGeForceFX);

    // The whole value has to be "yes", in upper or lower case. A longer word such as "yess", a "1"
    // and an empty value leave the workarounds on.
    const struct
    {
        const char* value;
        bool disabled;
    } values[] = {{"YES", true}, {"yes", true},   {"yEs", true}, {"no", false},
                  {"", false},   {"yess", false}, {"1", false}};
    for (const auto& value : values)
    {
        setenv(kVariable, value.value, 1);
        // The value changes between calls in one process, so the function has to read the
        // environment afresh. A cached answer from the first "YES" would fail at "no".
        EXPECT_EQ(value.disabled, AreGraphicsDriverWorkaroundsDisabled()) << value.value;
    }
}

// A SiS chip that reports GL 2.0 or later is put back to 1.1, while the one reporting 1.5 keeps
// its version. A renderer called "Compatible VGA" without the SiS name is left alone.
TEST_F(DriverWorkarounds, OldSiSChipsAreTreatedAsGL11)
{
    const struct
    {
        const char* renderer;
        const char* vendor;
        int version;
        int expected;
    } cases[] = {
        {"SiS Compatible VGA", "SiS", 20, 11}, {"SiS 630/730", "SiS Inc.", 21, 11},
        {"SiS 630/730", "SiS", 15, 15},        {"Compatible VGA", "Silicon Integrated", 20, 20},
        {kLlvmpipe, "Mesa/X.org", 45, 45},
    };
    for (const auto& c : cases)
    {
        int version = c.version;
        // Splits the number the way it was built: 21 gives major 2 and minor 1.
        int major = version / 10;
        int minor = version % 10;
        ConsoleCapture console;
        // The three version values are changed in place and must stay in step: 21 with 2 and 1
        // becomes 11 with 1 and 1.
        FixupGLVersion(c.renderer, c.vendor, version, major, minor);
        const std::string log = console.Finish();
        EXPECT_EQ(c.expected, version) << c.renderer;
        EXPECT_EQ(c.expected / 10, major) << c.renderer;
        EXPECT_EQ(c.expected % 10, minor) << c.renderer;
        // A message is expected exactly when the version changes, so the 15, 20 and 45 cases that
        // pass through must print nothing.
        EXPECT_EQ(c.expected != c.version ? "GL: Wrong GL version reported, treating as GL 1.1\n" : "", log);
    }

    // The variable governs the version fixup too. The chip that was lowered to 11 above now keeps
    // its 20 and only the notice is printed.
    setenv(kVariable, "yes", 1);
    int version = 20;
    int major = 2;
    int minor = 0;
    ConsoleCapture console;
    FixupGLVersion("SiS Compatible VGA", "SiS", version, major, minor);
    EXPECT_EQ("GL: disabling graphics workarounds\n", console.Finish());
    EXPECT_EQ(20, version);
}
} // namespace
