#pragma once
// A fresh device per test on the batch-mode master context, which lives for
// the whole test binary; the capability record is restored after each test.

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

#include "Tests/TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

class GfxDeviceGL : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUseOffscreenMasterContext(true); }

    void SetUp() override
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(InitializeGfxDevice());
        quiet.Finish();
        device = GetGfxDevicePtr();
        savedCaps = gGraphicsCaps;
    }

    void TearDown() override
    {
        gGraphicsCaps = savedCaps;
        SetColorWriteAllowedGL(true);
        DestroyGfxDevice();
        EXPECT_FALSE(IsGfxDeviceCreated());
    }

    GfxDevice* device = nullptr;
    GraphicsCaps savedCaps;
};
