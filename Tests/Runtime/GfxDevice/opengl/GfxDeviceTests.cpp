// The device on the batch-mode master context: state blocks checked against
// GL's own answers and against the calls that reached the GL table, context
// switches, statistics and GL error reports.
#include "Runtime/GfxDevice/opengl/GLAssert.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RecordingGLDispatch.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// The odd start value survives when GL rejects the name, because a failing query leaves its output
// alone. A comparison then fails visibly instead of matching a leftover zero.
GLint Integer(GLenum name)
{
    GLint value = -12345;
    glGetIntegerv(name, &value);
    return value;
}

GLfloat Float(GLenum name)
{
    GLfloat value = -12345.0f;
    glGetFloatv(name, &value);
    return value;
}

// Packs the mask as red 8, green 4, blue 2 and alpha 1, the same layout the blend descriptions
// use. A write mask of 14 therefore reads back as 14: red, green and blue on, alpha off.
GLint ColorMaskBits()
{
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    return (mask[0] ? 8 : 0) | (mask[1] ? 4 : 0) | (mask[2] ? 2 : 0) | (mask[3] ? 1 : 0);
}

BlendStateDesc Blend(int src, int dst, int srcAlpha, int dstAlpha, int mask = kColorWriteAll,
                     int alphaTest = kFuncDisabled)
{
    BlendStateDesc desc;
    desc.srcBlend = src;
    desc.dstBlend = dst;
    desc.srcBlendAlpha = srcAlpha;
    desc.dstBlendAlpha = dstAlpha;
    desc.renderTargetWriteMask = mask;
    desc.alphaTest = alphaTest;
    return desc;
}

DepthStateDesc Depth(bool write, int func)
{
    DepthStateDesc desc;
    desc.depthWrite = write;
    desc.depthFunc = func;
    return desc;
}

RasterStateDesc Raster(int cull, int bias, float slope)
{
    RasterStateDesc desc;
    desc.cullMode = cull;
    desc.depthBias = bias;
    desc.slopeScaledDepthBias = slope;
    return desc;
}

// Every front value differs from its back counterpart, and the read and write masks share no bits.
// Swapped faces or swapped masks therefore show up in the stencil tests instead of cancelling out.
StencilStateDesc TwoSidedStencil()
{
    StencilStateDesc desc;
    desc.stencilEnable = true;
    desc.readMask = 0x0F;
    desc.writeMask = 0xF0;
    desc.stencilFuncFront = kFuncEqual;
    desc.stencilFailOpFront = kStencilOpKeep;
    desc.depthFailOpFront = kStencilOpIncrSat;
    desc.stencilPassOpFront = kStencilOpReplace;
    desc.stencilFuncBack = kFuncAlways;
    desc.stencilFailOpBack = kStencilOpZero;
    desc.depthFailOpBack = kStencilOpDecrWrap;
    desc.stencilPassOpBack = kStencilOpInvert;
    return desc;
}

// Blocks are compared by pointer. Equal descriptions have to yield the same block, because callers
// hold these pointers and the device can then recognise a repeated block. A field left out of the
// comparison would make two different states share one block, so each field is changed on its own.
TEST_F(GfxDeviceGL, EqualDescriptionsShareABlockAndAnyChangedFieldMakesAnother)
{
    EXPECT_EQ(device->CreateBlendState(BlendStateDesc()), device->CreateBlendState(BlendStateDesc()));
    EXPECT_EQ(device->CreateDepthState(DepthStateDesc()), device->CreateDepthState(DepthStateDesc()));
    EXPECT_EQ(device->CreateStencilState(TwoSidedStencil()), device->CreateStencilState(TwoSidedStencil()));
    EXPECT_EQ(device->CreateRasterState(RasterStateDesc()), device->CreateRasterState(RasterStateDesc()));

    // Each entry alters one field of a default description, and the value has to differ from that
    // field's default or the inequality below fails. A new field in the description needs an entry
    // here.
    const std::vector<std::function<void(BlendStateDesc&)>> blendChanges = {
        [](BlendStateDesc& d) { d.srcBlend = kBlendSrcAlpha; },
        [](BlendStateDesc& d) { d.dstBlend = kBlendOne; },
        [](BlendStateDesc& d) { d.srcBlendAlpha = kBlendZero; },
        [](BlendStateDesc& d) { d.dstBlendAlpha = kBlendOne; },
        [](BlendStateDesc& d) { d.renderTargetWriteMask = 14; },
        [](BlendStateDesc& d) { d.alphaTest = kFuncGreater; },
        [](BlendStateDesc& d) { d.alphaToMask = true; },
    };
    for (size_t i = 0; i < blendChanges.size(); ++i)
    {
        BlendStateDesc changed;
        blendChanges[i](changed);
        EXPECT_NE(device->CreateBlendState(BlendStateDesc()), device->CreateBlendState(changed)) << i;
        EXPECT_EQ(device->CreateBlendState(changed), device->CreateBlendState(changed)) << i;
    }
    EXPECT_NE(device->CreateDepthState(Depth(true, kFuncLess)),
              device->CreateDepthState(Depth(false, kFuncLess)));
    EXPECT_NE(device->CreateDepthState(Depth(true, kFuncLess)),
              device->CreateDepthState(Depth(true, kFuncLEqual)));

    // These start from the two-sided description, not the default one, so each value only has to
    // differ from what TwoSidedStencil sets. For example, readMask goes from 0x0F to 0x1F.
    const std::vector<std::function<void(StencilStateDesc&)>> stencilChanges = {
        [](StencilStateDesc& d) { d.stencilEnable = false; },
        [](StencilStateDesc& d) { d.readMask = 0x1F; },
        [](StencilStateDesc& d) { d.writeMask = 0xF1; },
        [](StencilStateDesc& d) { d.stencilFuncFront = kFuncLess; },
        [](StencilStateDesc& d) { d.stencilFailOpFront = kStencilOpZero; },
        [](StencilStateDesc& d) { d.depthFailOpFront = kStencilOpZero; },
        [](StencilStateDesc& d) { d.stencilPassOpFront = kStencilOpZero; },
        [](StencilStateDesc& d) { d.stencilFuncBack = kFuncLess; },
        [](StencilStateDesc& d) { d.stencilFailOpBack = kStencilOpKeep; },
        [](StencilStateDesc& d) { d.depthFailOpBack = kStencilOpKeep; },
        [](StencilStateDesc& d) { d.stencilPassOpBack = kStencilOpKeep; },
    };
    for (size_t i = 0; i < stencilChanges.size(); ++i)
    {
        StencilStateDesc changed = TwoSidedStencil();
        stencilChanges[i](changed);
        EXPECT_NE(device->CreateStencilState(TwoSidedStencil()), device->CreateStencilState(changed)) << i;
    }

    // The float cases need a comparison by bits. With ==, 0.0f and -0.0f would share a block, and
    // a NaN would never find its own block again, since it is unequal to itself. NAN and -NAN
    // count as two different slopes here.
    const RasterStateDesc rasters[] = {Raster(kCullBack, 0, 0.0f),  Raster(kCullFront, 0, 0.0f),
                                       Raster(kCullBack, 1, 0.0f),  Raster(kCullBack, 0, 1.0f),
                                       Raster(kCullBack, 0, -0.0f), Raster(kCullBack, 0, NAN),
                                       Raster(kCullBack, 0, -NAN)};
    for (size_t i = 0; i < std::size(rasters); ++i)
    {
        EXPECT_EQ(device->CreateRasterState(rasters[i]), device->CreateRasterState(rasters[i])) << i;
        // Only earlier entries are compared, so each pair is tested once. The two indices print
        // without a separator: "31" means entry 3 against entry 1.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(device->CreateRasterState(rasters[i]), device->CreateRasterState(rasters[j])) << i << j;
    }
}

TEST_F(GfxDeviceGL, OutOfRangeValuesAreReportedAndTakeTheDefaults)
{
    LogCapture reports;
    // Four values are out of range at once. Source factor 99 becomes One, alpha destination -3
    // becomes Zero, test function 42 becomes disabled, and mask 0x1F counts as kColorWriteAll. The
    // result is the very block that the plain One Zero One Zero description gets, so bad input
    // adds no block of its own.
    const DeviceBlendState* blend = device->CreateBlendState(Blend(99, kBlendZero, kBlendOne, -3, 0x1F, 42));
    EXPECT_EQ(device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero)), blend);
    EXPECT_TRUE(reports.Contains("Invalid blend mode 99 in a render state"));
    EXPECT_TRUE(reports.Contains("Invalid alpha test function 42 in a render state"));

    EXPECT_EQ(device->CreateDepthState(Depth(true, 9)), device->CreateDepthState(Depth(true, kFuncLess)));
    EXPECT_EQ(device->CreateRasterState(Raster(-1, 0, 0.0f)),
              device->CreateRasterState(Raster(kCullBack, 0, 0.0f)));
    // Two bad fields in one description, one too high and one negative, both have to fall back, or
    // the block would differ from the default one.
    StencilStateDesc stencil;
    stencil.stencilPassOpBack = 8;
    stencil.stencilFuncFront = -1;
    EXPECT_EQ(device->CreateStencilState(stencil), device->CreateStencilState(StencilStateDesc()));
    EXPECT_TRUE(reports.Contains("Invalid cull mode -1 in a render state"));
    EXPECT_TRUE(reports.Contains("Invalid stencil operation 8 in a render state"));
}

// One application and what it must send to GL, then what GL must hold.
struct Step
{
    const char* what;
    std::function<void(GfxDevice&)> apply;
    // Names of the table entries without their gl prefix, in exact order. Arguments are not part
    // of the list, so wrong values can only be caught by the check.
    Calls calls;
    // May be null when the call list alone proves the step.
    std::function<void()> check;
};

// The steps share one device and build on each other: each list holds only what differs from the
// state left by the step before. Inserting, removing or reordering a step can change the expected
// calls of those that follow.
void RunSteps(GfxDevice& device, const std::vector<Step>& steps)
{
    RecordingGLDispatch recording;
    for (const Step& step : steps)
    {
        step.apply(device);
        // Taking the calls also empties the recording, so the next step starts from nothing. The
        // checks run afterwards and query GL directly, which keeps their queries out of the lists.
        EXPECT_EQ(recording.TakeCalls(), step.calls) << step.what;
        if (step.check)
        {
            SCOPED_TRACE(step.what);
            step.check();
        }
        // Reading the error also clears it, so a failure is charged to the step that caused it and
        // not to a later one.
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << step.what;
    }
}

// The device compares each new block with the values it last sent and forwards the differences.
// The alpha reference matters only while the alpha test is on, so a new one on an untested block
// sends nothing. A NaN reference is sent on every call, since NaN never equals the remembered
// value.
TEST_F(GfxDeviceGL, BlendBlocksReachGLOnlyWithWhatChanged)
{
    const DeviceBlendState* opaque =
        device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero));
    // Blending is off for One Zero One Zero, whatever the other fields.
    const DeviceBlendState* opaqueTested = device->CreateBlendState(
        Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, kColorWriteAll, kFuncGreater));
    const DeviceBlendState* alpha = device->CreateBlendState(
        Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendOneMinusSrcAlpha));
    const DeviceBlendState* additive =
        device->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOne, kBlendOne));
    // Differs from opaque only in its mask, so the last step can expect a single ColorMask.
    const DeviceBlendState* rgbOnly =
        device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, 14));
    RunSteps(*device,
             {
                 {"opaque",
                  [&](GfxDevice& d) { d.SetBlendState(opaque, 0.0f); },
                  {"ColorMask", "Disable", "Disable"},
                  []
                  {
                      // A fresh device has no remembered values, so the first block sends its mask
                      // and both disables even if GL already holds them. The two Disable calls are
                      // for blending and the alpha test.
                      EXPECT_FALSE(glIsEnabled(GL_BLEND));
                      EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
                      EXPECT_EQ(15, ColorMaskBits());
                  }},
                 {"opaque again", [&](GfxDevice& d) { d.SetBlendState(opaque, 0.0f); }, {}, nullptr},
                 {"opaque with a new reference and no test",
                  [&](GfxDevice& d) { d.SetBlendState(opaque, 0.5f); },
                  {},
                  nullptr},
                 {"alpha blending",
                  [&](GfxDevice& d) { d.SetBlendState(alpha, 0.5f); },
                  {"BlendFuncSeparateEXT", "Enable"},
                  []
                  {
                      // The factors go out before blending is enabled. The mask and the alpha test
                      // match the previous block and stay silent. The additive step after this one
                      // sends factors alone, because blending is already on.
                      EXPECT_TRUE(glIsEnabled(GL_BLEND));
                      EXPECT_EQ(GL_SRC_ALPHA, Integer(GL_BLEND_SRC_RGB));
                      EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, Integer(GL_BLEND_DST_RGB));
                      EXPECT_EQ(GL_ONE, Integer(GL_BLEND_SRC_ALPHA));
                      EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, Integer(GL_BLEND_DST_ALPHA));
                  }},
                 {"additive",
                  [&](GfxDevice& d) { d.SetBlendState(additive, 0.5f); },
                  {"BlendFuncSeparateEXT"},
                  [] { EXPECT_EQ(GL_ONE, Integer(GL_BLEND_DST_RGB)); }},
                 {"alpha test",
                  [&](GfxDevice& d) { d.SetBlendState(opaqueTested, 0.5f); },
                  {"Disable", "AlphaFunc", "Enable"},
                  []
                  {
                      // The Disable belongs to blending, and the Enable after AlphaFunc belongs to
                      // the alpha test. The blend factors of a block that does not blend are not
                      // sent, so GL keeps the additive ones.
                      EXPECT_FALSE(glIsEnabled(GL_BLEND));
                      EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
                      EXPECT_EQ(GL_GREATER, Integer(GL_ALPHA_TEST_FUNC));
                      EXPECT_FLOAT_EQ(0.5f, Float(GL_ALPHA_TEST_REF));
                  }},
                 {"alpha reference only",
                  [&](GfxDevice& d) { d.SetBlendState(opaqueTested, 0.25f); },
                  {"AlphaFunc"},
                  [] { EXPECT_FLOAT_EQ(0.25f, Float(GL_ALPHA_TEST_REF)); }},
                 {"NaN reference",
                  [&](GfxDevice& d) { d.SetBlendState(opaqueTested, NAN); },
                  {"AlphaFunc"},
                  nullptr},
                 {"NaN reference again",
                  [&](GfxDevice& d) { d.SetBlendState(opaqueTested, NAN); },
                  {"AlphaFunc"},
                  nullptr},
                 {"test off",
                  [&](GfxDevice& d) { d.SetBlendState(opaque, 0.25f); },
                  {"Disable"},
                  [] { EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST)); }},
                 {"colour mask",
                  [&](GfxDevice& d) { d.SetBlendState(rgbOnly, 0.25f); },
                  {"ColorMask"},
                  [] { EXPECT_EQ(14, ColorMaskBits()); }},
             });
}

TEST_F(GfxDeviceGL, WithoutSeparateBlendingTheAlphaFactorsFollowTheColourOnes)
{
    // Set before the block is created, so that creation and application both see the missing
    // capability. The fixture puts the real record back after the test.
    gGraphicsCaps.hasSeparateAlphaBlend = false;
    const DeviceBlendState* alpha =
        device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero));
    RunSteps(*device, {{"alpha blending",
                        [&](GfxDevice& d) { d.SetBlendState(alpha, 0.0f); },
                        {"ColorMask", "BlendFunc", "Enable", "Disable"},
                        []
                        {
                            // The block asked for One and Zero in alpha, but plain BlendFunc has a
                            // single pair for all four channels, so the colour factors end up in
                            // the alpha slots too.
                            EXPECT_EQ(GL_SRC_ALPHA, Integer(GL_BLEND_SRC_ALPHA));
                            EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, Integer(GL_BLEND_DST_ALPHA));
                        }}});
}

// The mask in GL can differ from the one in the current block for two reasons: a target without
// colour, or a clear that had to open the mask. Setting the same block again must then repair the
// mask, so an early return on an equal block pointer would be wrong here.
TEST_F(GfxDeviceGL, DepthOnlyTargetsAndClearsOverrideTheColourMask)
{
    const DeviceBlendState* rgbOnly =
        device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, 14));
    const DeviceDepthState* noWrite = device->CreateDepthState(Depth(false, kFuncLEqual));
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    RunSteps(*device,
             {
                 {"depth-only target",
                  [&](GfxDevice& d)
                  {
                      // With colour writes not allowed, the block's mask of 14 reaches GL as 0.
                      // The colour clear that follows neither opens the mask nor sends a clear
                      // colour, though the Clear call itself still goes out.
                      SetColorWriteAllowedGL(false);
                      d.SetBlendState(rgbOnly, 0.0f);
                  },
                  {"ColorMask", "Disable", "Disable"},
                  [] { EXPECT_EQ(0, ColorMaskBits()); }},
                 {"colour clear ignored",
                  [&](GfxDevice& d) { d.Clear(kClearColor, red, 1.0f, 0); },
                  {"Clear"},
                  [] { EXPECT_EQ(0, ColorMaskBits()); }},
                 {"colour target again",
                  [&](GfxDevice& d)
                  {
                      // The block is the one already set, yet its mask goes out again, because the
                      // allowed flag changed the effective mask from 0 to 14.
                      SetColorWriteAllowedGL(true);
                      d.SetBlendState(rgbOnly, 0.0f);
                  },
                  {"ColorMask"},
                  [] { EXPECT_EQ(14, ColorMaskBits()); }},
                 {"depth without writes",
                  [&](GfxDevice& d) { d.SetDepthState(noWrite); },
                  {"DepthFunc", "Enable", "DepthMask"},
                  [] { EXPECT_FALSE(Integer(GL_DEPTH_WRITEMASK)); }},
                 {"full clear",
                  [&](GfxDevice& d) { d.Clear(kClearAll, red, 0.75f, 5); },
                  {"ColorMask", "ClearColor", "DepthMask", "ClearDepth", "ClearStencil", "Clear"},
                  []
                  {
                      // GL clears obey the write masks. The mask of 14 and the disabled depth
                      // writes would otherwise keep alpha and depth from being cleared, so Clear
                      // opens both first and leaves them open. The second clear below finds them
                      // open and sends neither again, and it skips ClearStencil because stencil is
                      // not among its flags.
                      EXPECT_EQ(15, ColorMaskBits());
                      EXPECT_TRUE(Integer(GL_DEPTH_WRITEMASK));
                      EXPECT_FLOAT_EQ(0.75f, Float(GL_DEPTH_CLEAR_VALUE));
                      EXPECT_EQ(5, Integer(GL_STENCIL_CLEAR_VALUE));
                      // Reads one pixel back to show that the clear reached the framebuffer and
                      // not just the call list.
                      unsigned char pixel[4] = {};
                      glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
                      EXPECT_EQ(255, pixel[0]);
                      EXPECT_EQ(0, pixel[1]);
                  }},
                 {"second clear",
                  [&](GfxDevice& d) { d.Clear(kClearColor | kClearDepth, red, 1.0f, 0); },
                  {"ClearColor", "ClearDepth", "Clear"},
                  nullptr},
                 {"the same blend block re-applies its mask",
                  [&](GfxDevice& d) { d.SetBlendState(rgbOnly, 0.0f); },
                  {"ColorMask"},
                  [] { EXPECT_EQ(14, ColorMaskBits()); }},
                 {"the same depth block re-applies its writes",
                  [&](GfxDevice& d) { d.SetDepthState(noWrite); },
                  {"DepthMask"},
                  [] { EXPECT_FALSE(Integer(GL_DEPTH_WRITEMASK)); }},
             });
}

// Covers the same delta rule for depth and raster blocks. Turning the depth test off sends no
// depth function, while turning it back on sends function, enable and write mask, since the off
// block had also stopped the writes.
TEST_F(GfxDeviceGL, DepthAndRasterBlocksReachGLOnlyWithWhatChanged)
{
    const DeviceDepthState* less = device->CreateDepthState(Depth(true, kFuncLess));
    const DeviceDepthState* off = device->CreateDepthState(Depth(false, kFuncDisabled));
    const DeviceDepthState* greater = device->CreateDepthState(Depth(true, kFuncGreater));
    const DeviceDepthState* lequal = device->CreateDepthState(Depth(true, kFuncLEqual));
    const DeviceRasterState* back = device->CreateRasterState(Raster(kCullBack, 0, 0.0f));
    const DeviceRasterState* offset = device->CreateRasterState(Raster(kCullBack, 2, 1.0f));
    // Shares the bias of the block before and changes only the slope, so PolygonOffset goes out
    // without a second Enable.
    const DeviceRasterState* steeper = device->CreateRasterState(Raster(kCullBack, 2, 3.0f));
    const DeviceRasterState* front = device->CreateRasterState(Raster(kCullFront, 0, 0.0f));
    const DeviceRasterState* none = device->CreateRasterState(Raster(kCullOff, 0, 0.0f));
    RunSteps(*device,
             {
                 {"less",
                  [&](GfxDevice& d) { d.SetDepthState(less); },
                  {"DepthFunc", "Enable", "DepthMask"},
                  []
                  {
                      EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
                      EXPECT_EQ(GL_LESS, Integer(GL_DEPTH_FUNC));
                  }},
                 {"less again", [&](GfxDevice& d) { d.SetDepthState(less); }, {}, nullptr},
                 {"greater",
                  [&](GfxDevice& d) { d.SetDepthState(greater); },
                  {"DepthFunc"},
                  [] { EXPECT_EQ(GL_GREATER, Integer(GL_DEPTH_FUNC)); }},
                 {"off",
                  [&](GfxDevice& d) { d.SetDepthState(off); },
                  {"Disable", "DepthMask"},
                  []
                  {
                      EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
                      EXPECT_FALSE(Integer(GL_DEPTH_WRITEMASK));
                  }},
                 {"lequal",
                  [&](GfxDevice& d) { d.SetDepthState(lequal); },
                  {"DepthFunc", "Enable", "DepthMask"},
                  [] { EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)); }},
                 {"cull back",
                  [&](GfxDevice& d) { d.SetRasterState(back); },
                  {"CullFace", "Enable", "PolygonOffset", "Disable"},
                  []
                  {
                      // The first raster block sends everything, including a zero offset and its
                      // Disable. Enable here is for culling and Disable for the polygon offset.
                      EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
                      EXPECT_EQ(GL_BACK, Integer(GL_CULL_FACE_MODE));
                      EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
                  }},
                 {"offset on",
                  [&](GfxDevice& d) { d.SetRasterState(offset); },
                  {"PolygonOffset", "Enable"},
                  []
                  {
                      EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
                      // The slope becomes the factor and the constant bias becomes the units, so
                      // Raster(kCullBack, 2, 1.0f) reads back as factor 1 and units 2. Swapping
                      // the two arguments would fail here.
                      EXPECT_FLOAT_EQ(1.0f, Float(GL_POLYGON_OFFSET_FACTOR));
                      EXPECT_FLOAT_EQ(2.0f, Float(GL_POLYGON_OFFSET_UNITS));
                  }},
                 {"another offset",
                  [&](GfxDevice& d) { d.SetRasterState(steeper); },
                  {"PolygonOffset"},
                  [] { EXPECT_FLOAT_EQ(3.0f, Float(GL_POLYGON_OFFSET_FACTOR)); }},
                 {"forgotten block",
                  [&](GfxDevice& d)
                  {
                      // Null drops the current block but not the remembered GL values. Setting the
                      // block again therefore compares field by field and finds nothing to send.
                      d.SetRasterState(nullptr);
                      d.SetRasterState(steeper);
                  },
                  {},
                  nullptr},
                 {"cull front, offset off",
                  [&](GfxDevice& d) { d.SetRasterState(front); },
                  {"CullFace", "PolygonOffset", "Disable"},
                  []
                  {
                      // Culling is already enabled, so only the face changes. The offset goes back
                      // to zero before it is disabled, which is why the next block, with culling
                      // off and the same zero offset, needs just one Disable.
                      EXPECT_EQ(GL_FRONT, Integer(GL_CULL_FACE_MODE));
                      EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
                  }},
                 {"cull off",
                  [&](GfxDevice& d) { d.SetRasterState(none); },
                  {"Disable"},
                  [] { EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)); }},
             });
}

// The first six arguments are names to query and the rest are the values expected there. The value
// mask is fixed at 0x0F, the read mask of TwoSidedStencil, so the helper fits only blocks made
// from that description.
void ExpectStencilFace(GLenum func, GLenum ref, GLenum valueMask, GLenum fail, GLenum depthFail, GLenum pass,
                       GLint expectedFunc, GLint expectedRef, GLint expectedFail, GLint expectedDepthFail,
                       GLint expectedPass)
{
    EXPECT_EQ(expectedFunc, Integer(func));
    EXPECT_EQ(expectedRef, Integer(ref));
    EXPECT_EQ(0x0F, Integer(valueMask));
    EXPECT_EQ(expectedFail, Integer(fail));
    EXPECT_EQ(expectedDepthFail, Integer(depthFail));
    EXPECT_EQ(expectedPass, Integer(pass));
}

void ExpectFrontStencil(GLint ref)
{
    // The saturating increment maps to GL_INCR, which clamps at the maximum. The wrapping variants
    // are separate GL values, such as the GL_DECR_WRAP expected for the back face.
    ExpectStencilFace(GL_STENCIL_FUNC, GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_FAIL,
                      GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS, GL_EQUAL, ref, GL_KEEP, GL_INCR,
                      GL_REPLACE);
}

TEST_F(GfxDeviceGL, StencilBlocksSetBothFacesWithOpenGL2)
{
    // Without this capability the device takes the one-sided path and none of the lists below
    // would match, so the test stops here.
    ASSERT_TRUE(gGraphicsCaps.hasTwoSidedStencil);
    const DeviceStencilState* stencil = device->CreateStencilState(TwoSidedStencil());
    // One function and operation pair for each face, then a single StencilMask that covers both.
    // Stencil state is not split into differences: a new reference alone sends the whole list
    // again, Enable included, and switching off sends it with Disable in front.
    const Calls twoSided = {
        "Enable",     "StencilFuncSeparate", "StencilOpSeparate", "StencilFuncSeparate", "StencilOpSeparate",
        "StencilMask"};
    RunSteps(*device,
             {
                 {"two-sided", [&](GfxDevice& d) { d.SetStencilState(stencil, 3); }, twoSided,
                  []
                  {
                      EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
                      ExpectFrontStencil(3);
                      ExpectStencilFace(GL_STENCIL_BACK_FUNC, GL_STENCIL_BACK_REF, GL_STENCIL_BACK_VALUE_MASK,
                                        GL_STENCIL_BACK_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL,
                                        GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_ALWAYS, 3, GL_ZERO, GL_DECR_WRAP,
                                        GL_INVERT);
                      // StencilMask writes the front and back masks together, so both have to read
                      // 0xF0.
                      EXPECT_EQ(0xF0, Integer(GL_STENCIL_WRITEMASK));
                      EXPECT_EQ(0xF0, Integer(GL_STENCIL_BACK_WRITEMASK));
                  }},
                 {"again", [&](GfxDevice& d) { d.SetStencilState(stencil, 3); }, {}, nullptr},
                 {"new reference", [&](GfxDevice& d) { d.SetStencilState(stencil, 4); }, twoSided,
                  [] { EXPECT_EQ(4, Integer(GL_STENCIL_BACK_REF)); }},
                 {"off",
                  [&](GfxDevice& d) { d.SetStencilState(d.CreateStencilState(StencilStateDesc()), 0); },
                  {"Disable", "StencilFuncSeparate", "StencilOpSeparate", "StencilFuncSeparate",
                   "StencilOpSeparate", "StencilMask"},
                  [] { EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)); }},
             });
}

TEST_F(GfxDeviceGL, WithoutOpenGL2TheBackFaceValuesAreIgnored)
{
    gGraphicsCaps.hasTwoSidedStencil = false;
    const DeviceStencilState* stencil = device->CreateStencilState(TwoSidedStencil());
    // The same two-sided block now sends one StencilFunc and one StencilOp, built from its front
    // values.
    RunSteps(*device, {{"one-sided",
                        [&](GfxDevice& d) { d.SetStencilState(stencil, 7); },
                        {"Enable", "StencilFunc", "StencilOp", "StencilMask"},
                        []
                        {
                            ExpectFrontStencil(7);
                            // glStencilFunc and glStencilOp set both faces alike.
                            EXPECT_EQ(GL_EQUAL, Integer(GL_STENCIL_BACK_FUNC));
                            // The back face would hold GL_INVERT if the block's own back values
                            // had been used.
                            EXPECT_EQ(GL_REPLACE, Integer(GL_STENCIL_BACK_PASS_DEPTH_PASS));
                        }}});
}

TEST_F(GfxDeviceGL, AfterAContextSwitchEveryBlockIsSentAgain)
{
    // The blocks use values away from the defaults, so the baseline list below contains real
    // changes for blend, depth, stencil and raster alike.
    const DeviceBlendState* alpha = device->CreateBlendState(
        Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero, 7, kFuncGEqual));
    const DeviceDepthState* depth = device->CreateDepthState(Depth(false, kFuncLEqual));
    const DeviceStencilState* stencil = device->CreateStencilState(TwoSidedStencil());
    const DeviceRasterState* raster = device->CreateRasterState(Raster(kCullFront, 1, 2.0f));
    auto applyAll = [&]
    {
        device->SetBlendState(alpha, 0.5f);
        device->SetDepthState(depth);
        device->SetStencilState(stencil, 2);
        device->SetRasterState(raster);
    };
    RecordingGLDispatch recording;
    applyAll();
    // The list from the untouched device is the baseline for the resend. The second round must be
    // empty, or the later comparison would also pass with no cache at all.
    const Calls first = recording.TakeCalls();
    applyAll();
    EXPECT_TRUE(recording.TakeCalls().empty());

    // Making a context current invalidates the device, because its remembered values can no longer
    // be trusted to match GL. The blocks themselves stay valid and are applied again through the
    // same pointers.
    MakeGraphicsContextCurrent(GetMainGraphicsContext());
    const Calls invalidation = recording.TakeCalls();
    // None of the four blocks sends Fogf, so finding it shows that the invalidation itself reset
    // GL state.
    EXPECT_NE(invalidation.end(), std::find(invalidation.begin(), invalidation.end(), "Fogf"));
    applyAll();
    EXPECT_EQ(first, recording.TakeCalls());

    // Leaving the device alone keeps the cache.
    ActivateGraphicsContext(GetMainGraphicsContext(), kActivateLeaveDevice);
    // These blocks are unchanged and send nothing, so the one recorded Flush comes from the
    // activation.
    applyAll();
    EXPECT_EQ(Calls({"Flush"}), recording.TakeCalls());
}

TEST_F(GfxDeviceGL, InvalidationPutsGLBackToTheDeviceDefaults)
{
    // Dirties GL directly, behind the device's back, so invalidation cannot rely on remembered
    // values to decide what needs resetting. Several device defaults differ from GL's initial
    // state: GL starts with fog density 1, no local viewer and counter-clockwise front faces.
    glEnable(GL_FOG);
    glFogf(GL_FOG_DENSITY, 0.5f);
    glHint(GL_FOG_HINT, GL_FASTEST);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 0.0f);
    glFrontFace(GL_CCW);
    const GLfloat plane[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Texture generation belongs to a texture unit. Unit 1 is used to show that the reset goes
    // beyond the first unit, and it is selected again before the query because invalidation may
    // leave another unit active.
    glActiveTexture(GL_TEXTURE1);
    glTexGenfv(GL_R, GL_EYE_PLANE, plane);
    // The owner stamps and the texture entry live in the device, not in GL. If they survived, the
    // device could take a texture or light for already set after GL has lost it.
    device->GetTextureOwnerStamp(3) = {7, 9};
    device->GetLightOwnerStamp(1) = {8, 2};
    device->GetStateGL().textures[2].texID = 11;

    device->InvalidateState();
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_EQ(0.0f, Float(GL_FOG_DENSITY));
    EXPECT_EQ(GL_NICEST, Integer(GL_FOG_HINT));
    EXPECT_EQ(1.0f, Float(GL_LIGHT_MODEL_LOCAL_VIEWER));
    // No flip flag set: clockwise front faces.
    EXPECT_EQ(GL_CW, Integer(GL_FRONT_FACE));
    GLfloat eyePlane[4] = {};
    glActiveTexture(GL_TEXTURE1);
    // The default R plane is (0, 0, 1, 0), so components 0 and 2 tell it apart from the 1, 2, 3, 4
    // set above. GL transforms an eye plane by the inverse modelview matrix as it is set, so the
    // values read back also depend on that matrix.
    glGetTexGenfv(GL_R, GL_EYE_PLANE, eyePlane);
    EXPECT_EQ(0.0f, eyePlane[0]);
    EXPECT_EQ(1.0f, eyePlane[2]);
    EXPECT_EQ(0, device->GetTextureOwnerStamp(3).owner);
    EXPECT_EQ(0, device->GetLightOwnerStamp(1).stamp);
    // The remembered id 11 gives way to -1, which differs from the GL name 0 of the default
    // texture.
    EXPECT_EQ(-1, device->GetStateGL().textures[2].texID);
    EXPECT_EQ(1000000.0f, device->GetStateGL().textures[2].bias);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxDeviceGL, TheFrontFaceFollowsTheThreeFlipFlags)
{
    // Each flag reverses the winding, so only the parity counts. An odd number of set flags gives
    // counter-clockwise and an even number clockwise: normals and user together cancel to GL_CW,
    // while all three give GL_CCW. The rows cover all eight combinations.
    const struct
    {
        bool normals, user, invert;
        GLint frontFace;
    } rows[] = {{false, false, false, GL_CW}, {true, false, false, GL_CCW}, {false, true, false, GL_CCW},
                {false, false, true, GL_CCW}, {true, true, false, GL_CW},   {true, false, true, GL_CW},
                {false, true, true, GL_CW},   {true, true, true, GL_CCW}};
    DeviceStateGL& state = device->GetStateGL();
    for (const auto& row : rows)
    {
        state.normalsBackfaceFlip = row.normals;
        state.userBackfaceFlip = row.user;
        state.invertProjection = row.invert;
        // Changing the flags does nothing on its own, and GL follows only once this is called.
        ApplyFrontFaceGL(state);
        EXPECT_EQ(row.frontFace, Integer(GL_FRONT_FACE)) << row.normals << row.user << row.invert;
    }
}

TEST_F(GfxDeviceGL, FrameCallsOfABatchDevice)
{
    EXPECT_TRUE(device->CanRenderFrame());
    EXPECT_TRUE(device->UsesOpenGLTextureCoords());
    EXPECT_FALSE(device->UsesHalfTexelOffset());
    EXPECT_EQ(-1, device->GetMaxBufferedFrames());
    RecordingGLDispatch recording;
    // BeginFrame has to be silent too, since the list checked after EndFrame holds both calls.
    device->BeginFrame();
    // The end of the frame only asks for the frame's GL errors.
    device->EndFrame();
    EXPECT_EQ(Calls({"GetError"}), recording.TakeCalls());
    // The pbuffer master has nothing to show.
    device->PresentFrame();
    EXPECT_TRUE(recording.TakeCalls().empty());
    device->FinishRendering();
    EXPECT_EQ(Calls({"Finish"}), recording.TakeCalls());
}

// The screen reader is the device while it exists; rows come bottom first.
TEST_F(GfxDeviceGL, TheScreenIsReadBackThroughTheRegisteredDevice)
{
    // The cast makes both sides the same pointer type, so the comparison stays right even if the
    // base class does not sit at the start of the device.
    ASSERT_EQ(static_cast<ScreenPixelReader*>(device), GetScreenPixelReader());
    device->Clear(kClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // GL clears obey the scissor box, so the second clear paints only the bottom row red and
    // leaves the rest blue. This gives the image a known top and bottom.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 640, 1);
    device->Clear(kClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    glDisable(GL_SCISSOR_TEST);

    // The buffer starts at 7, a value neither colour contains, so bytes the read leaves out are
    // noticed.
    std::vector<unsigned char> rgba(640 * 480 * 4, 7);
    ASSERT_TRUE(GetScreenPixelReader()->ReadScreenPixels(0, 0, 640, 480, rgba.data()));
    const std::vector<unsigned char> red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    // A row takes 640 * 4 = 2560 bytes. Offsets 0 and 2556 are the ends of the bottom row and must
    // be red. Offset 2560 starts the second row and must be blue, as must the last pixel of the
    // image.
    EXPECT_EQ(red, std::vector<unsigned char>(rgba.begin(), rgba.begin() + 4));
    EXPECT_EQ(red, std::vector<unsigned char>(rgba.begin() + 639 * 4, rgba.begin() + 640 * 4));
    EXPECT_EQ(blue, std::vector<unsigned char>(rgba.begin() + 640 * 4, rgba.begin() + 641 * 4));
    EXPECT_EQ(blue, std::vector<unsigned char>(rgba.end() - 4, rgba.end()));

    // An error left by someone else is reported, not taken for the read's.
    LogCapture reports;
    // Leaves an error pending in GL before the read. The read has to collect it first, or it would
    // mistake it for its own failure and return false.
    glEnable(0x7fff);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 1, 1, rgba.data()));
    EXPECT_TRUE(reports.Contains("Before reading the screen: invalid enumerant"));
    // A negative width makes the read itself fail, and that error does decide the result.
    EXPECT_FALSE(device->ReadScreenPixels(0, 0, -1, 1, rgba.data()));

    // The reader has to be unregistered along with the device, or callers would reach a destroyed
    // object. The fixture destroys the device again after the test, so that call must cope with
    // there being none.
    DestroyGfxDevice();
    EXPECT_EQ(nullptr, GetScreenPixelReader());
}

TEST(GfxDeviceStats, CountersMoveOnlyWhileGathering)
{
    GfxDeviceStats stats;
    // Gathering starts switched off, so every add below must leave the counters at zero.
    stats.AddStateChange(GfxDeviceStats::kTextureBinds);
    stats.AddRedundantStateChange(GfxDeviceStats::kTextureBinds);
    stats.AddDrawCall(10, 30, 5);
    stats.AddImmediateDrawCall(kPrimitiveTriangles, 9);
    EXPECT_EQ(0, stats.GetStateChanges(GfxDeviceStats::kTextureBinds));
    EXPECT_EQ(0, stats.GetRedundantStateChanges(GfxDeviceStats::kTextureBinds));
    EXPECT_EQ(0, stats.GetDrawCalls());
    EXPECT_EQ(0, stats.GetVertices());

    stats.SetStatsEnabled(true);
    stats.AddStateChange(GfxDeviceStats::kTextureBinds);
    // The optional second argument is an amount, so one call can add 4096 bytes, while the plain
    // form counts 1.
    stats.AddStateChange(GfxDeviceStats::kVertexBufferBytes, 4096);
    stats.AddRedundantStateChange(GfxDeviceStats::kLightEnables);
    stats.AddDrawCall(10, 30, 5);
    EXPECT_EQ(1, stats.GetStateChanges(GfxDeviceStats::kTextureBinds));
    EXPECT_EQ(4096, stats.GetStateChanges(GfxDeviceStats::kVertexBufferBytes));
    EXPECT_EQ(1, stats.GetRedundantStateChanges(GfxDeviceStats::kLightEnables));
    EXPECT_EQ(1, stats.GetDrawCalls());
    // The draw call arguments are triangles, vertices and time. The first also feeds the primitive
    // count, so both read 10.
    EXPECT_EQ(10, stats.GetTriangles());
    EXPECT_EQ(10, stats.GetPrimitives());
    EXPECT_EQ(30, stats.GetVertices());
    EXPECT_EQ(5u, stats.GetDrawTime());

    stats.SetStatsEnabled(false);
    const float gathered = stats.GetGatheringTime();
    EXPECT_GE(gathered, 0.0f);
    // Switching off twice adds the time once.
    stats.SetStatsEnabled(false);
    // The stopped total must not grow, so a second switch-off may not add the time since the last
    // start again.
    EXPECT_EQ(gathered, stats.GetGatheringTime());
    stats.AddDrawCall(1, 3, 0);
    EXPECT_EQ(1, stats.GetDrawCalls());
}

TEST(GfxDeviceStats, AnImmediateBatchCountsOneDrawCallAndItsPrimitives)
{
    // Leftover vertices are dropped. Seven triangle vertices give 7 / 3 = 2, a strip of six gives
    // 6 - 2 = 4, and a strip of one gives 0 instead of -1. Nine quad vertices make two quads,
    // counted as 4 triangles.
    const struct
    {
        int primitive, vertices, primitives;
    } rows[] = {{kPrimitiveTriangles, 7, 2}, {kPrimitiveTriangleStrip, 6, 4}, {kPrimitiveTriangleStrip, 1, 0},
                {kPrimitiveQuads, 9, 4},     {kPrimitiveLines, 5, 2},         {kPrimitiveLineStrip, 6, 0}};
    for (const auto& row : rows)
    {
        // A fresh object per row keeps the counts from adding up across rows.
        GfxDeviceStats stats;
        stats.SetStatsEnabled(true);
        stats.AddImmediateDrawCall(row.primitive, row.vertices);
        EXPECT_EQ(1, stats.GetDrawCalls()) << row.primitive;
        EXPECT_EQ(row.primitives, stats.GetTriangles()) << row.primitive << " " << row.vertices;
        EXPECT_EQ(row.primitives, stats.GetPrimitives()) << row.primitive;
        EXPECT_EQ(row.vertices, stats.GetVertices()) << row.primitive;
        EXPECT_EQ(0u, stats.GetDrawTime());
    }
}

TEST(GfxDeviceStats, TheFrameResetKeepsTheScreenFigures)
{
    GfxDeviceStats stats;
    EXPECT_EQ(64, stats.GetScreenWidth());
    EXPECT_EQ(64, stats.GetScreenHeight());
    EXPECT_EQ(0, stats.GetScreenSamples());
    // The default 64 by 64 screen at 12 bytes a pixel: 64 * 64 * 12 = 49152.
    EXPECT_EQ(49152, stats.GetScreenBytes());

    // No samples count colour and depth once.
    stats.SetScreenParams(640, 480, 4, 4, 4, 0);
    EXPECT_EQ(640 * 480 * 12, stats.GetScreenBytes());
    stats.SetScreenParams(640, 480, 4, 4, 4, 4);
    // Each sample costs 8 bytes and the resolved image another 4, so four samples make 8 * 4 + 4 =
    // 36 bytes a pixel, or 11059200 bytes in all.
    EXPECT_EQ(640 * 480 * (8 * 4 + 4), stats.GetScreenBytes());
    EXPECT_EQ(4, stats.GetScreenSamples());
    // Ten billion pixels at 8 * 8 + 4 = 68 bytes are far beyond an int. The size has to be
    // computed in a wider type and clamped, since int arithmetic would overflow before any clamp.
    stats.SetScreenParams(100000, 100000, 4, 4, 4, 8);
    EXPECT_EQ(std::numeric_limits<int>::max(), stats.GetScreenBytes());
    stats.SetScreenParams(640, 480, 4, 4, 4, 4);
    stats.ChangeRenderTextureBytes(1024);

    stats.SetStatsEnabled(true);
    stats.AddDrawCall(2, 6, 10);
    stats.AddStateChange(GfxDeviceStats::kRenderTargetSwitches);
    stats.AddRedundantStateChange(GfxDeviceStats::kRenderTargetSwitches);
    // Per-frame counters go to zero, while figures that describe lasting things stay: the screen,
    // the render texture memory and the enabled flag. Clearing the memory figure here would lose
    // textures that live across frames.
    stats.ResetFrame();
    EXPECT_EQ(0, stats.GetDrawCalls());
    EXPECT_EQ(0, stats.GetTriangles());
    EXPECT_EQ(0, stats.GetPrimitives());
    EXPECT_EQ(0, stats.GetVertices());
    EXPECT_EQ(0u, stats.GetDrawTime());
    EXPECT_EQ(0, stats.GetStateChanges(GfxDeviceStats::kRenderTargetSwitches));
    EXPECT_EQ(0, stats.GetRedundantStateChanges(GfxDeviceStats::kRenderTargetSwitches));
    EXPECT_EQ(640, stats.GetScreenWidth());
    EXPECT_EQ(4, stats.GetScreenSamples());
    EXPECT_EQ(1024, stats.GetRenderTextureBytes());
    EXPECT_TRUE(stats.IsStatsEnabled());

    stats.ResetScreenParams();
    EXPECT_EQ(49152, stats.GetScreenBytes());
    // This wider reset also drops the render texture bytes, which the frame reset keeps.
    EXPECT_EQ(0, stats.GetRenderTextureBytes());
}

// GL errors from a fake queue.
std::deque<GLenum> s_PendingErrors;

// Behaves like glGetError: each call removes and returns one error, and GL_NO_ERROR marks the end.
// A caller that loops until GL_NO_ERROR therefore terminates.
GLenum FakeGetError()
{
    if (s_PendingErrors.empty())
        return GL_NO_ERROR;
    const GLenum error = s_PendingErrors.front();
    s_PendingErrors.pop_front();
    return error;
}

class GLErrorCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table pointer is global, so the old one is kept for TearDown. Without that, later
        // tests would call through a fixture object that no longer exists.
        saved = gGL;
        // Only this entry is filled in, so the code under test may call nothing else through the
        // table.
        fake.GetError = &FakeGetError;
        gGL = &fake;
    }
    void TearDown() override
    {
        gGL = saved;
        // The queue outlives the fixture and one test leaves an error in it on purpose, so it is
        // emptied here.
        s_PendingErrors.clear();
    }

    GLDispatch fake;
    GLDispatch* saved = nullptr;
};

TEST_F(GLErrorCheck, ReportsEachPendingErrorWithItsText)
{
    LogCapture reports;
    CheckGLError("Texture upload", "Runtime/Here.cpp", 12);
    EXPECT_EQ(0u, reports.Count());
    // No entry points loaded yet: nothing to ask, nothing reported.
    GLDispatch unloaded;
    gGL = &unloaded;
    CheckGLError("Texture upload", "Runtime/Here.cpp", 12);
    EXPECT_EQ(0u, reports.Count());
    gGL = &fake;

    // Three errors from one check must give three reports in queue order. A code without a known
    // text is reported by its hexadecimal value.
    s_PendingErrors = {GL_INVALID_ENUM, GL_OUT_OF_MEMORY, 0x1234};
    CheckGLError("Texture upload", "Runtime/Here.cpp", 12);
    s_PendingErrors = {GL_INVALID_OPERATION};
    // With no context text the message is the bare error, without a leading colon.
    CheckGLError(nullptr, "Runtime/There.cpp", 40);
    const std::vector<LogCapture::Entry> entries = reports.Entries();
    // Stops here on a wrong count, because the lines below index up to entry 3.
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("Texture upload: invalid enumerant", entries[0].message);
    EXPECT_EQ("Texture upload: out of memory", entries[1].message);
    EXPECT_EQ("Texture upload: unknown error 0x1234", entries[2].message);
    EXPECT_EQ("invalid operation", entries[3].message);
    EXPECT_EQ(kLogModeAssert, entries[0].mode);
    EXPECT_EQ("Runtime/Here.cpp", entries[0].file);
    EXPECT_EQ(12, entries[0].line);
    EXPECT_EQ(40, entries[3].line);
}

TEST_F(GLErrorCheck, StopsAfterElevenReports)
{
    // One more error than the check will report, so stopping early is visible in what remains.
    s_PendingErrors.assign(12, GL_INVALID_VALUE);
    LogCapture reports;
    ConsoleCapture console;
    CheckGLError(nullptr, "File.cpp", 1);
    const std::string printed = console.Finish();
    // The eleventh error is still reported and the check then gives up. The closing notice goes to
    // the console and is not among the captured reports, or the count would be 12.
    EXPECT_EQ(11u, reports.Count());
    EXPECT_NE(std::string::npos, printed.find("GL: error count exceeds 10, stop reporting errors\n"))
        << printed;
    // Twelve queued minus eleven taken leaves one, so the check stops asking GL as well as
    // reporting. This keeps it from looping forever when GetError never returns GL_NO_ERROR.
    EXPECT_EQ(1u, s_PendingErrors.size());
}
} // namespace
