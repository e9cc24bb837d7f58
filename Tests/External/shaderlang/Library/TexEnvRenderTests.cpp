// A texture environment bound to a unit of a real GL (Mesa llvmpipe on an
// offscreen EGL context): the drawn frame is the one its matrix computes.
#include "External/shaderlang/Library/PropertySheet.h"
#include "Tests/TestSupport/Graphics/GLTextureDevice.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace ShaderLang;

namespace
{
// With a scale of 2 the 64 pixels span 16 texels, so each texel covers 4 pixels a side.
constexpr int kFrameSize = 64;
constexpr int kCheckerSize = 8;
const unsigned char kEven[4] = {255, 0, 0, 255};
const unsigned char kOdd[4] = {0, 0, 255, 255};

const unsigned char* CheckerColor(int x, int y)
{
    return (x + y) % 2 == 0 ? kEven : kOdd;
}

// Gives the texel a repeating texture shows at a coordinate. The second modulo is for negatives:
// -0.1 * 8 floors to -1, whose remainder -1 becomes 7.
int Wrap(float coordinate)
{
    const int texel = static_cast<int>(std::floor(coordinate * kCheckerSize));
    return ((texel % kCheckerSize) + kCheckerSize) % kCheckerSize;
}

TEST(TexEnvRenderTest, ACheckerDrawnWithScaleAndOffsetIsWhatTheTextureMatrixGives)
{
    StartTextureModel();
    GLTextureDevice device(kFrameSize, kFrameSize);
    ASSERT_TRUE(device.IsValid());

    TestTexture* checker = NewTestTexture(2, kCheckerSize, kCheckerSize);
    unsigned char pixels[kCheckerSize * kCheckerSize * 4];
    for (int y = 0; y < kCheckerSize; ++y)
    {
        for (int x = 0; x < kCheckerSize; ++x)
            std::copy_n(CheckerColor(x, y), 4, pixels + (y * kCheckerSize + x) * 4);
    }
    device.UploadRGBA(checker->GetTextureID(), kCheckerSize, kCheckerSize, pixels);
    checker->SetFilterMode(0);

    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    PropertySheet sheet;
    // The two scales come first, then the offsets; they end up on the matrix diagonal and in its
    // last column.
    sheet.SetTextureWithTransform(mainTex, checker, 2, 2, 0.5f, 0, 0, 0, 0);
    TexEnv* texEnv = sheet.GetTexEnvWithGlobalFallback(mainTex, 2);
    texEnv->ApplyToUnit(0, -1, sheet);
    device.DrawTexturedQuad();
    const std::vector<unsigned char> frame = device.ReadPixels();

    // Pixel centres map to texel centres or quarters, never to an edge.
    const Matrix4x4f& m = texEnv->GetMatrix();
    int mismatches = 0;
    for (int y = 0; y < kFrameSize; ++y)
    {
        for (int x = 0; x < kFrameSize; ++x)
        {
            const float u = (x + 0.5f) / kFrameSize;
            const float v = (y + 0.5f) / kFrameSize;
            // For x = 0, u is 0.5 / 64 = 0.0078125, mapped to 2 * u + 0.5 = 0.515625, which is
            // 4.125 texels and so texel 4.
            const float mappedU = m.Get(0, 0) * u + m.Get(0, 1) * v + m.Get(0, 3);
            const float mappedV = m.Get(1, 0) * u + m.Get(1, 1) * v + m.Get(1, 3);
            const unsigned char* expected = CheckerColor(Wrap(mappedU), Wrap(mappedV));
            // The same y gives v and the frame row, so the frame has to start with the row where v
            // is near 0; flipping 16 texel rows would swap the colours.
            const unsigned char* actual = &frame[(y * kFrameSize + x) * 4];
            for (int channel = 0; channel < 4; ++channel)
            {
                if (std::abs(actual[channel] - expected[channel]) > 1)
                {
                    ++mismatches;
                    // Counts a pixel once, however many channels differ.
                    break;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The expected frame came from this same matrix, so its values need a check of their own.
    EXPECT_FLOAT_EQ(m.Get(0, 0), 2);
    EXPECT_FLOAT_EQ(m.Get(0, 3), 0.5f);
    DestroyObjectLocked(checker);
}
} // namespace
