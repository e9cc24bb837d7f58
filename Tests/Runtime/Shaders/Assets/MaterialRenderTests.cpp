// Materials drawn through the GL devices that graphics start-up installs,
// into the batch master's pbuffer (Mesa llvmpipe).
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Runtime/Misc/Player/ShaderDeviceStartUp.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/Shaders/Assets/ShaderAssetsFixture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>

namespace
{
// Side of the square viewport and of the image read back. Draw samples the pixel at (4, 4), which
// starts at byte (4 * 8 + 4) * 4 = 144.
constexpr int kSize = 8;

// What the built-in textures give an unassigned texture property: white.
int g_WhiteTexture = 0;
// The provider is registered as a plain function pointer, so the texture ID it returns has to live
// in a global. The argument is ignored: whichever default is asked for, the answer is the white
// texture.
int WhiteTexture(int)
{
    return g_WhiteTexture;
}

class MaterialsOnDevice : public GfxDeviceGL, protected ShaderAssets
{
protected:
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        StartShaderAssets();
        InstallGfxTextureDevice();
        InstallShaderDevices();
        // The texture is created and filled before the provider that hands out its ID is
        // registered.
        g_WhiteTexture = device->CreateTextureID();
        const std::uint8_t white[4] = {255, 255, 255, 255};
        device->UploadTexture2D(g_WhiteTexture, ::kTexDim2D, white, 1, 1, kTexFormatRGBA32, 1, true, 0, 0);
        SetBuiltinDefaultTextureProvider(&WhiteTexture);
        device->SetViewport(0, 0, kSize, kSize);
        // With all three matrices at identity, vertex positions are already clip coordinates, so a
        // quad from -1 to 1 covers the whole viewport.
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        device->SetProjectionMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        // Undone in dependency order: the shader assets go while the devices are still installed,
        // the provider is cleared before the texture whose ID it returns is deleted, and the base
        // fixture is torn down last.
        FinishShaderAssets();
        SetBuiltinDefaultTextureProvider(nullptr);
        device->DeleteTexture(g_WhiteTexture);
        RemoveShaderDevices();
        RemoveGfxTextureDevice();
        GfxDeviceGL::TearDown();
    }

    // The colour of a quad over the view drawn with the material's passes.
    ColorRGBAf Draw(Material& material)
    {
        // Grey is none of the colours the tests expect, so a draw that leaves the target untouched
        // reads back as 0.5 and fails.
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 1.0f, 0);
        for (int pass = 0; pass < material.GetPassCount(); ++pass)
        {
            material.SetPass(pass);
            const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            device->ImmediateBegin(kPrimitiveQuads);
            // Maps the unit square to clip space: 0 becomes -1 and 1 becomes 1.
            for (const auto& corner : corners)
                device->ImmediateVertex(corner[0] * 2 - 1, corner[1] * 2 - 1, 0);
            device->ImmediateEnd();
        }
        std::vector<std::uint8_t> image(kSize * kSize * 4);
        EXPECT_TRUE(device->ReadScreenPixels(0, 0, kSize, kSize, image.data()));
        const std::uint8_t* centre = &image[(kSize / 2 * kSize + kSize / 2) * 4];
        // Rounding to hundredths lets the tests compare exactly despite 8-bit storage: 254 / 255 =
        // 0.996 becomes 1. Alpha is not taken from the image but set to 1, so the comparisons say
        // nothing about it.
        return ColorRGBAf(std::round(centre[0] / 255.0f * 100) / 100,
                          std::round(centre[1] / 255.0f * 100) / 100,
                          std::round(centre[2] / 255.0f * 100) / 100, 1);
    }
};
} // namespace

TEST_F(MaterialsOnDevice, BrokenShadersDrawMagentaAndMaterialsTheirColoursThroughFallbacksAndBorrowedPasses)
{
    LogCapture log;
    // Made first because the next shaders refer to it by name, one as a fallback and one through
    // UsePass.
    MakeShader(R"(Shader "Diffuse" {
        Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
        SubShader { Pass { Name "BASE" SetTexture [_Dummy] { constantColor [_Color] combine constant } } }
    })");
    // Its own sub-shader has only a program for another device kind.
    Shader* falling = MakeShader(R"(Shader "Falling" {
        Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
        SubShader { Pass { Program "vp" { SubProgram "d3d9 " { "vs_2_0" } } } }
        Fallback "Diffuse"
    })");
    Shader* broken = MakeShader(R"(Shader "Broken" { SubShader { Pass { Blend Nonsense } } })");
    Shader* borrowing = MakeShader(R"(Shader "Borrowing" {
        Properties { _Color ("Main Color", Color) = (1, 1, 1, 1) }
        SubShader { UsePass "Diffuse/BASE" }
    })");
    EXPECT_FALSE(log.Contains("Default Shader has errors"));

    Material* red = MakeMaterial(falling);
    red->SetColor(Name("_Color"), ColorRGBAf(1, 0, 0, 1));
    Material* green = MakeMaterial(borrowing);
    green->SetColor(Name("_Color"), ColorRGBAf(0, 1, 0, 1));
    Material* magenta = MakeMaterial(broken);
    // Set to green on purpose: the magenta result shows that the error pass ignores the material's
    // own colour.
    magenta->SetColor(Name("_Color"), ColorRGBAf(0, 1, 0, 1));
    Material* noShader = MakeMaterial(nullptr);

    EXPECT_TRUE(falling->IsSupported());
    EXPECT_EQ(Draw(*red), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(Draw(*green), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(Draw(*magenta), ColorRGBAf(1, 0, 1, 1));
    EXPECT_EQ(Draw(*noShader), ColorRGBAf(1, 0, 1, 1));

    // A property block changes one draw's colour without touching the material's saved value.
    MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
    block->AddVector(Name("_Color"), Vector4f(0, 0, 1, 1));
    block->ApplyTo(*green);
    EXPECT_EQ(Draw(*green), ColorRGBAf(0, 0, 1, 1));
    block->Release();
    // ApplyTo wrote blue into the runtime sheet, where it would stay after the block is released.
    // Rebuilding takes the saved green again.
    green->RebuildPropertySheet();
    EXPECT_EQ(Draw(*green), ColorRGBAf(0, 1, 0, 1));
}
