/*
 * Checks two choices made from the graphics card's data: how many antialiasing samples a surface
 * may have, and which fill rate a card is listed with. The first reads video memory and
 * multisample support from gGraphicsCaps, so its test overwrites those global values and puts them
 * back.
 */
#include "Runtime/GfxDevice/opengl/AntiAliasingSamples.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsFillrate.h"

#include <gtest/gtest.h>

namespace
{
TEST(AntiAliasingSamples, HalvesUntilTheSurfaceFitsTheVideoMemoryBudget)
{
    const GraphicsCaps saved = gGraphicsCaps;
    // The expected counts fit a cost per pixel of samples * (4 + depthBytes) + 4 bytes. At 1024 x
    // 768 that is 768 KB * 68 = 52224 KB for 8 samples; without depth it is 768 KB * 36 = 27648
    // KB, so all 8 fit.
    const struct
    {
        int width;
        int height;
        int depthBytes;
        int samples;
        float videoMemoryMB;
        bool multisample;
        int expected;
    } cases[] = {
        // Budget min(49152, 52428) KB: 8 samples need 52224 KB, 4 need 27648 KB.
        {1024, 768, 4, 8, 64.0f, true, 4},
        {1024, 768, 4, 4, 64.0f, true, 4},
        {640, 480, 4, 8, 256.0f, true, 8},
        {1024, 768, 4, 8, 64.0f, false, 0},
        // 2 samples do not fit and 1 sample means none.
        {4096, 4096, 4, 2, 64.0f, true, 0},
        // At 16 MB the budget is 0 KB.
        {64, 64, 4, 8, 16.0f, true, 0},
        {1024, 768, 0, 8, 64.0f, true, 8},
        {1024, 768, 4, 1, 64.0f, true, 0},
        {1024, 768, 4, 0, 64.0f, true, 0},
        // A negative setting must not reach a pixel format.
        {1024, 768, 4, -4, 64.0f, true, 0},
    };
    for (const auto& c : cases)
    {
        gGraphicsCaps.videoMemoryMB = c.videoMemoryMB;
        gGraphicsCaps.hasMultiSample = c.multisample;
        EXPECT_EQ(c.expected, ChooseAntiAliasingSamples(c.width, c.height, 4, 4, c.depthBytes, c.samples))
            << c.width << "x" << c.height << " " << c.samples << " samples, " << c.videoMemoryMB << " MB";
    }
    gGraphicsCaps = saved;
}

// Vendor and device must match together: 0x0020 is listed under 0x10DE but gives -1 under 0x1234.
TEST(GraphicsPixelFillrate, ListedCardsHaveTheirRateOthersMinusOne)
{
    EXPECT_EQ(180, GetGraphicsPixelFillrate(0x10DE, 0x0020));
    EXPECT_EQ(286, GetGraphicsPixelFillrate(0x10DE, 0x0028));
    EXPECT_EQ(1600, GetGraphicsPixelFillrate(0x1002, 0x3150));
    EXPECT_EQ(1800, GetGraphicsPixelFillrate(0x8086, 0x0046));
    EXPECT_EQ(-1, GetGraphicsPixelFillrate(0x10DE, 0x9999));
    EXPECT_EQ(-1, GetGraphicsPixelFillrate(0x1234, 0x0020));
    EXPECT_EQ(-1, GetGraphicsPixelFillrate(0, 0));
}
} // namespace
