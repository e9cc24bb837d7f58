/*
 * Checks that ScreenGUIMatrices gives the device a pixel projection with identity view and world
 * matrices, and puts the previous three back when its scope ends. The tests load recognisable
 * scene matrices, take a snapshot of the device, open one or more scopes and compare afterwards.
 * One device on an offscreen context serves the whole suite, so state left on it carries over
 * between tests.
 */
#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Tests/TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Compares bits, without tolerance: a restored matrix must be the saved one and not a recomputed
// near match.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

Matrix4x4f Ortho(float width, float height)
{
    Matrix4x4f m;
    m.SetOrtho(0, width, 0, height, -1, 100);
    return m;
}

class ScreenGUIMatricesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Has to precede InitializeGfxDevice, which relies on the choice of context.
        SetUseOffscreenMasterContext(true);
        ConsoleCapture quiet;
        ASSERT_TRUE(InitializeGfxDevice());
        quiet.Finish();
    }
    static void TearDownTestSuite() { DestroyGfxDevice(); }

    // The inversion flag belongs to the shared device, and the render texture pass leaves it on.
    void TearDown() override { GetGfxDevice().SetInvertProjectionMatrix(false); }

    // What the device held before the scope, compared with what it holds now.
    struct DeviceMatrices
    {
        DeviceMatrices()
            : view(GetGfxDevice().GetViewMatrix()), world(GetGfxDevice().GetWorldMatrix()),
              projection(GetGfxDevice().GetProjectionMatrix())
        {
        }
        Matrix4x4f view, world, projection;
    };
    void ExpectRestored(const DeviceMatrices& before)
    {
        const DeviceMatrices now;
        EXPECT_TRUE(SameMatrix(now.view, before.view));
        EXPECT_TRUE(SameMatrix(now.world, before.world));
        EXPECT_TRUE(SameMatrix(now.projection, before.projection));
    }
    // Each of the three matrices differs from identity and from the others, so one that is not
    // restored is noticed.
    void LoadSceneMatrices()
    {
        Matrix4x4f view, world;
        view.SetTranslate(Vector3f(1, 2, 3));
        world.SetTranslate(Vector3f(-4, 5, 0));
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(Ortho(7, 9));
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
};
} // namespace

TEST_F(ScreenGUIMatricesTest, PixelMatrixInsideAndEveryMatrixBackAfterwards)
{
    for (bool renderTexture : {false, true})
    {
        SCOPED_TRACE(renderTexture ? "into a render texture" : "into the window");
        GetGfxDevice().SetInvertProjectionMatrix(renderTexture);
        LoadSceneMatrices();
        const DeviceMatrices before;
        {
            ScreenGUIMatrices matrices;
            // Only the size shapes the projection; the offset 10, 20 must leave no trace in it.
            matrices.LoadPixelMatrix(Rectf(10, 20, 64, 32));
            Matrix4x4f pixels = Ortho(64, 32);
            // Render textures are drawn upside down.
            if (renderTexture)
            {
                // Elements 5 and 13 are the vertical scale and offset. For height 32 they go from
                // 0.0625 and -1 to -0.0625 and 1, which mirrors the picture vertically.
                pixels.m_Data[5] = -pixels.m_Data[5];
                pixels.m_Data[13] = -pixels.m_Data[13];
            }
            EXPECT_TRUE(SameMatrix(GetGfxDevice().GetProjectionMatrix(), pixels));
            EXPECT_TRUE(SameMatrix(GetGfxDevice().GetViewMatrix(), Matrix4x4f::identity));
            EXPECT_TRUE(SameMatrix(GetGfxDevice().GetWorldMatrix(), Matrix4x4f::identity));
        }
        ExpectRestored(before);
    }
}

TEST_F(ScreenGUIMatricesTest, NestedScopesOfTheSamePixelMatrixRestoreTheOuterOne)
{
    LoadSceneMatrices();
    const DeviceMatrices before;
    {
        ScreenGUIMatrices layer;
        layer.LoadPixelMatrix(Rectf(0, 0, 64, 64));
        const DeviceMatrices pixels;
        for (int element = 0; element < 2; ++element)
        {
            // Loads the matrix the outer scope already set, then changes view and projection. Its
            // end must bring back the outer pixel matrices, not the scene's, and the second round
            // starts from that restored state.
            ScreenGUIMatrices own;
            own.LoadPixelMatrix(Rectf(0, 0, 64, 64));
            Matrix4x4f textView;
            textView.SetTranslate(Vector3f(3, 4, 0));
            GetGfxDevice().SetViewMatrix(textView);
            own.LoadProjectionMatrix(Ortho(1, 1));
        }
        ExpectRestored(pixels);
    }
    ExpectRestored(before);
}
