// Shader text compiled for the GL device and its passes applied through it
// into the batch master's pbuffer (Mesa llvmpipe): the drawn colours are
// what the combiner formulas, the programs and the chosen variants give.
#include "External/shaderlang/Library/ConvertShader.h"
#include "External/shaderlang/Library/GrabPass.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/opengl/GLShaderDevice.h"
#include "External/shaderlang/Library/opengl/GfxPassDevice.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"

#include <cmath>
#include <cstring>
#include <functional>

using namespace ShaderLang;

namespace
{
// The side of the square view in pixels. It is even, so the left and right halves are four columns
// each.
constexpr int kSize = 8;
using Image = std::vector<std::uint8_t>;

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// The frame's texels 0 and 1 of two-texel textures: the left and right half.
struct Texels
{
    // Four bytes in RGBA order, as SetTexture uploads them.
    std::uint8_t left[4];
    std::uint8_t right[4];
};

// Each pixel of the half against the expected colour, within a step of rounding.
void ExpectHalves(const Image& image, const float left[4], const float right[4], int channels = 3)
{
    // Mismatches are summed so that a wrong image gives one failure with two sample pixels instead
    // of up to 64 x channels messages.
    int mismatches = 0;
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            // The parameters are really pointers, and only the first `channels` floats are read.
            // Callers that keep the default of three may pass arrays of three.
            const float* expected = x < kSize / 2 ? left : right;
            for (int c = 0; c < channels; ++c)
            {
                // Rows are tightly packed RGBA: x 5, y 2, channel 1 is byte (2 * 8 + 5) * 4 + 1 =
                // 85. An expected 0.5 is 127.5, so 125 to 130 pass.
                if (std::abs(image[(y * kSize + x) * 4 + c] - expected[c] * 255.0f) > 2.5f)
                    ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "pixel 0: " << int(image[0]) << " " << int(image[1]) << " " << int(image[2])
                             << ", last: " << int(image[image.size() - 4]) << " "
                             << int(image[image.size() - 3]) << " " << int(image[image.size() - 2]);
}

// Grabs into test textures through the device's copy of the frame.
class DeviceGrabber : public ScreenGrabber
{
public:
    bool GetCurrentCamera(GrabCamera& camera) override
    {
        // The rectangle covers the whole view and the projection is identity, matching the
        // matrices the fixture sets on the device.
        camera.renderRect = Rectf(0, 0, kSize, kSize);
        camera.screenViewportWidth = kSize;
        camera.screenViewportHeight = kSize;
        camera.projection.SetIdentity();
        return true;
    }
    // No render texture is active in these tests; the size arguments are left untouched.
    bool GetActiveRenderTextureSize(int&, int&) override { return false; }
    Texture* GetTemporaryTexture(int width, int height) override
    {
        return NewTestTexture(::kTexDim2D, width, height);
    }
    void ReleaseTemporaryTexture(Texture* texture) override { DestroyObjectLocked(texture); }
    void GrabPixels(Texture& texture, int x, int y, int width, int height) override
    {
        GfxDevice& device = GetGfxDevice();
        // glCopyTexImage2D writes to the texture bound to the active unit, so the target has to be
        // bound before the copy.
        device.SetTexture(0, texture.GetTextureID(), ::kTexDim2D);
        // This defines level 0 at the copied size. GL's default minification filter expects a full
        // mip chain, so the filter set next is also what makes the texture usable.
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, width, height, 0);
        // As a render texture has: no mip levels.
        device.SetTextureParams(texture.GetTextureID(), ::kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1,
                                false);
        grabbed = &texture;
    }

    // The last texture grabbed into, null until a grab happens. The grabber does not destroy it by
    // itself; the test does at its end.
    Texture* grabbed = nullptr;
};

// Holds a pass device and a shader device over the base fixture's GL device, plus what the tests
// make with them: compiled shaders, texture ids and the property sheet that passes read. Tests
// usually compile, fill the sheet, then clear, draw and read back.
class PassesOnDevice : public GfxDeviceGL
{
protected:
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        StartTextureModel();
        InitializeGlobalPropertySheet();
        InstallGfxTextureDevice();
        // The shader device is built on the pass device, so the pass device comes first.
        passDevice = std::make_unique<GfxPassDevice>(*device, GetTextureStageCaps(gGraphicsCaps));
        shaderDevice = std::make_unique<GLShaderDevice>(gGraphicsCaps, *passDevice);
        device->SetViewport(0, 0, kSize, kSize);
        // With all three matrices identity, vertex positions are already clip coordinates: -1 to 1
        // fills the view in x and y.
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        device->SetProjectionMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        // Teardown runs against the order of creation: the shaders go before the devices they were
        // compiled with, and the textures are deleted while the GL device still exists.
        shaders.clear();
        sheet.Clear();
        shaderDevice.reset();
        passDevice.reset();
        for (int id : textureIDs)
            device->DeleteTexture(id);
        RemoveGfxTextureDevice();
        GfxDeviceGL::TearDown();
    }

    const SubShader& Compile(const char* text)
    {
        std::unique_ptr<ParserShader> parsed;
        ShaderErrors errors;
        shaders.push_back(CompileShader(text, std::strlen(text), parsed, errors, *shaderDevice));
        // Each message the compiler collected becomes a failure of its own, so a test's shader
        // text must compile without any.
        for (const ShaderErrors::Entry& entry : errors.GetEntries())
            ADD_FAILURE() << entry.message;
        EXPECT_NE(shaders.back(), nullptr);
        // The shader stays owned by the fixture. The vector holds pointers, so a reference
        // returned here stays valid when a later Compile makes the vector grow.
        return *shaders.back()->GetSubShaders()[0];
    }
    // Applies the pass and draws a quad over the view, texture coordinates 0
    // to 1, its front facing the camera (clockwise).
    void Draw(Pass& pass, std::uint32_t keywords = 0, float z = 0.0f)
    {
        // A pass that can be drawn returns something from Apply, while a grab pass returns null.
        // Grab passes are therefore applied directly and not through Draw.
        EXPECT_NE(pass.Apply(sheet, *passDevice, keywords), nullptr);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        device->ImmediateBegin(kPrimitiveQuads);
        for (const auto& corner : corners)
        {
            device->ImmediateTexCoordAll(corner[0], corner[1], 0);
            // Corners 0 and 1 map to -1 and 1, so the quad covers every pixel and leaves nothing
            // of an earlier image unless blending or a mask keeps it.
            device->ImmediateVertex(corner[0] * 2 - 1, corner[1] * 2 - 1, z);
        }
        device->ImmediateEnd();
    }
    void Clear(float r, float g, float b)
    {
        // Depth is cleared along with colour, so an earlier quad's depth cannot reject the next
        // one.
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(r, g, b, 1), 1.0f, 0);
    }
    Image Read()
    {
        Image image(kSize * kSize * 4);
        EXPECT_TRUE(device->ReadScreenPixels(0, 0, kSize, kSize, image.data()));
        return image;
    }
    // A two-texel texture, point sampled, as the sheet's property.
    void SetTexture(const char* name, const Texels& texels)
    {
        const int id = device->CreateTextureID();
        // Remembered so that TearDown can delete it; the sheet receives only the id.
        textureIDs.push_back(id);
        std::uint8_t pixels[8];
        std::copy_n(texels.left, 4, pixels);
        std::copy_n(texels.right, 4, pixels + 4);
        device->UploadTexture2D(id, ::kTexDim2D, pixels, 2, 1, kTexFormatRGBA32, 1, true, 0, 0);
        // Point sampling gives a hard edge in the middle: the centre of column 3 is at 3.5 / 8 =
        // 0.4375, in texel 0, and column 4 at 0.5625, in texel 1.
        device->SetTextureParams(id, ::kTexDim2D, 0, 1, 1, false);
        // The size 2 x 1 is followed by its reciprocals, 0.5 and 1.
        sheet.SetTextureWithTexelSize(Name(name), id, 2, 1, 0.5f, 1.0f, 1.0f, 1.0f);
    }

    std::unique_ptr<GfxPassDevice> passDevice;
    std::unique_ptr<GLShaderDevice> shaderDevice;
    std::vector<std::unique_ptr<IntShader>> shaders;
    std::vector<int> textureIDs;
    PropertySheet sheet;
};

// The first pass has two fragment variants: one outputs local parameter 0, filled from _Color, the
// other a constant blue under the keyword. The second pass is GLSL and writes _Color's red into
// green, so the drawn colour tells which program ran and whether its property arrived.
const char kPrograms[] = R"(Shader "Programs" { SubShader {
    Pass {
        Program "vp" { SubProgram "opengl " { "!!ARBvp1.0
MOV result.position, vertex.position;
END
" } }
        Program "fp" {
            SubProgram "opengl " { Vector 0 [_Color] "!!ARBfp1.0
PARAM c = program.local[0];
MOV result.color, c;
END
" }
            SubProgram "opengl " { Keywords { "PASS_RENDER_BLUE" } "!!ARBfp1.0
MOV result.color, {0, 0, 1, 1};
END
" }
        }
    }
    Pass {
        Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_Vertex; }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
void main() { gl_FragColor = vec4(0.0, _Color.r, 0.0, 1.0); }
#endif
" } }
    }
} })";
} // namespace

TEST_F(PassesOnDevice, TwoCombinerStagesBlendedOverTheBackgroundAreWhatTheFormulasGive)
{
    const SubShader& subShader = Compile(R"(Shader "Stages" { SubShader { Pass {
        Blend SrcAlpha OneMinusSrcAlpha
        SetTexture [_MainTex] { combine texture }
        SetTexture [_Detail] { combine previous * texture }
    } } })");
    // On the left the product is (0.5, 0, 0) with alpha 1, which hides the background. On the
    // right alpha is 0.502 x 0.502 = 0.252, so green is 1 x 0.252 + 0.4 x 0.748 = 0.551, and red
    // and blue are background only, 0.150 and 0.449.
    const Texels main = {{255, 0, 0, 255}, {0, 255, 0, 128}};
    const Texels detail = {{128, 128, 255, 255}, {255, 255, 255, 128}};
    SetTexture("_MainTex", main);
    SetTexture("_Detail", detail);
    const float background[3] = {0.2f, 0.4f, 0.6f};
    Clear(background[0], background[1], background[2]);
    Draw(*subShader.GetPasses()[0]);

    // colour = main x detail, alpha = main alpha x detail alpha, then
    // colour x alpha + background x (1 - alpha).
    float expected[2][4];
    for (int half = 0; half < 2; ++half)
    {
        const std::uint8_t* a = half == 0 ? main.left : main.right;
        const std::uint8_t* b = half == 0 ? detail.left : detail.right;
        const float alpha = a[3] / 255.0f * (b[3] / 255.0f);
        for (int c = 0; c < 3; ++c)
            expected[half][c] = a[c] / 255.0f * (b[c] / 255.0f) * alpha + background[c] * (1 - alpha);
    }
    ExpectHalves(Read(), expected[0], expected[1]);
}

TEST_F(PassesOnDevice, ArbAndGlslPassesDrawTheirColourAndKeywordsPickTheVariant)
{
    const SubShader& subShader = Compile(kPrograms);
    ASSERT_EQ(subShader.GetPassCount(), 2);
    // Red is 1 so that the GLSL pass gives full green; the 0.5 in green shows that the ARB pass
    // receives the whole vector.
    sheet.SetVector(Name("_Color"), Vector4f(1, 0.5f, 0, 1));
    const float red[4] = {1, 0.5f, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    const float green[4] = {0, 1, 0, 1};
    Clear(0, 0, 0);
    Draw(*subShader.GetPasses()[0]);
    ExpectHalves(Read(), red, red);
    // Keywords travel as a mask with one bit for each keyword index. The sheet is unchanged, so
    // only the bit can turn the result blue.
    Draw(*subShader.GetPasses()[0], 1u << GetShaderKeywordIndex("PASS_RENDER_BLUE"));
    ExpectHalves(Read(), blue, blue);
    Draw(*subShader.GetPasses()[1]);
    ExpectHalves(Read(), green, green);
}

TEST_F(PassesOnDevice, AGrabbedFrameIsSampledAtEachFragmentsScreenPosition)
{
    const SubShader& subShader = Compile(R"(Shader "Grab" { SubShader {
        GrabPass { }
        Pass { SetTexture [_GrabTexture] { constantColor (0.5, 0.5, 0.5, 1) combine texture * constant } }
    } })");
    DeviceGrabber grabber;
    SetScreenGrabber(&grabber);
    Clear(1, 0, 0);
    // GL clears obey the scissor rectangle, so the second clear touches columns 4 to 7 only and
    // the frame becomes red on the left and green on the right.
    glEnable(GL_SCISSOR_TEST);
    glScissor(kSize / 2, 0, kSize / 2, kSize);
    Clear(0, 1, 0);
    // Left enabled, the scissor would also cut the quad drawn below down to the right half.
    glDisable(GL_SCISSOR_TEST);

    // Applying the grab pass copies the frame and returns null, as there is nothing to draw with
    // it. It must run before the second pass, which samples _GrabTexture.
    EXPECT_EQ(subShader.GetPasses()[0]->Apply(sheet, *passDevice, 0), nullptr);
    ASSERT_NE(grabber.grabbed, nullptr);
    Draw(*subShader.GetPasses()[1]);
    // The constant halves the grabbed colour, so a quad that failed to draw would leave 1 where
    // 0.5 is expected, and a mirrored lookup would swap the halves.
    const float left[3] = {0.5f, 0, 0};
    const float right[3] = {0, 0.5f, 0};
    ExpectHalves(Read(), left, right);

    // The grabber is a local, so it is uninstalled before it goes out of scope. The grab texture
    // is forgotten before it is destroyed, so that no later pass is given it.
    SetScreenGrabber(nullptr);
    ForgetGrabTexture();
    DestroyObjectLocked(grabber.grabbed);
}

TEST_F(PassesOnDevice, TheCapabilityRecordDecidesWhichPassesRun)
{
    gGraphicsCaps.hasBlendSquare = false;
    gGraphicsCaps.has3DTextures = false;
    gGraphicsCaps.npotTextures = 0;
    gGraphicsCaps.hasTextureCombiners = false;
    // The device reads the record when it is made.
    passDevice = std::make_unique<GfxPassDevice>(*device, GetTextureStageCaps(gGraphicsCaps));
    // The earlier shader device was built on the pass device just replaced, so it has to be made
    // anew as well.
    shaderDevice = std::make_unique<GLShaderDevice>(gGraphicsCaps, *passDevice);
    const PassSupportCaps caps = GetPassSupportCaps(gGraphicsCaps);
    EXPECT_FALSE(caps.imageEffects);
    EXPECT_FALSE(caps.blend.hasBlendSquare);
    EXPECT_TRUE(caps.fixedFunction);
    EXPECT_FALSE(GetTextureStageCaps(gGraphicsCaps).hasLightTextureStages);

    const SubShader& subShader = Compile(R"(Shader "Caps" {
        Properties { _Volume ("", 3D) = "" {} }
        SubShader { Pass { Tags { "LightMode" = "ShadowCaster" } Blend SrcColor Zero } Pass { } }
        SubShader { GrabPass { } Pass { } }
        SubShader { Pass { SetTexture [_Volume] { combine texture } } }
        SubShader { Pass { SetTexture [_LightTexture0] { combine texture } } }
        SubShader { Pass { Name "Plain" } }
    })");
    // Blend-square: the shadow caster is kept but not counted; the grab
    // pass, the 3D stage and the light texture's stage remove their
    // sub-shaders.
    const auto& subShaders = shaders.back()->GetSubShaders();
    // Five sub-shaders go in. The first and the last remain, so index 1 is the plain one.
    ASSERT_EQ(subShaders.size(), 2u);
    EXPECT_EQ(subShader.GetPassCount(), 1);
    // The name is written "Plain" in the text and held in upper case.
    EXPECT_EQ(subShaders[1]->GetPasses()[0]->name, "PLAIN");
}

TEST_F(PassesOnDevice, AFixedFunctionColourIsReadFromTheSheetAtEachApplication)
{
    const SubShader& subShader = Compile(R"(Shader "Tint" { SubShader { Pass { Color [_Tint] } } })");
    Pass& pass = *subShader.GetPasses()[0];
    const float colors[2][4] = {{0.25f, 0.5f, 1, 1}, {1, 0.75f, 0, 1}};
    // The same compiled pass is used in both rounds. The colours differ in red, green and blue, so
    // a value kept from the first round fails the second.
    for (const auto& color : colors)
    {
        sheet.SetVector(Name("_Tint"), Vector4f(color[0], color[1], color[2], color[3]));
        Clear(0, 0, 0);
        Draw(pass);
        ExpectHalves(Read(), color, color);
    }
}

// A pass applied again sends nothing when nothing changed since: whatever
// changed in between must still reach the drawing. The fragment program
// multiplies the pass's colour by a value, so both show.
TEST_F(PassesOnDevice, APassAppliedAgainDrawsWhatChangedSinceItsLastApplication)
{
    const SubShader& repeated = Compile(R"(Shader "Repeat" { SubShader { Pass {
        Color [_RepeatTint]
        Program "vp" { SubProgram "opengl " { "!!ARBvp1.0
MOV result.position, vertex.position;
MOV result.color, vertex.color;
END
" } }
        Program "fp" { SubProgram "opengl " { Vector 0 [_RepeatScale] "!!ARBfp1.0
MUL result.color, fragment.color, program.local[0];
END
" } }
    } } })");
    const SubShader& programs = Compile(kPrograms);
    Pass& pass = *repeated.GetPasses()[0];
    PropertySheet& global = *GetGlobalProperties();
    // Adding the source to the 0.5 grey clear would turn the tint (0.25, 0.5, 1) into (0.75, 1,
    // 1), so a blend state the pass failed to put back shows at once.
    BlendStateDesc additiveDesc;
    additiveDesc.srcBlend = kBlendOne;
    additiveDesc.dstBlend = kBlendOne;
    const DeviceBlendState* additive = device->CreateBlendState(additiveDesc);
    const float tint[4] = {0.25f, 0.5f, 1, 1};
    // Both sheets hold _RepeatTint with different values. The pass's own sheet is expected to win,
    // and the global red shows only once that sheet is cleared.
    global.SetVector(Name("_RepeatTint"), Vector4f(1, 0, 0, 1));
    global.SetVector(Name("_RepeatScale"), Vector4f(1, 1, 1, 1));
    sheet.SetVector(Name("_RepeatTint"), Vector4f(tint[0], tint[1], tint[2], tint[3]));
    // Each change is something that could make remembered state differ from what the device really
    // holds; the first entry, which does nothing, is the plain repeat.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"nothing", [] {}},
        {"the device's colour", [&] { device->SetColor(ColorRGBAf(0, 1, 0, 1)); }},
        {"an immediate colour",
         [&]
         {
             // No vertex is sent, so this draws nothing and only moves the current colour to
             // green.
             device->ImmediateBegin(kPrimitiveQuads);
             device->ImmediateColor(0, 1, 0, 1);
             device->ImmediateEnd();
         }},
        {"another blend block", [&] { device->SetBlendState(additive, 0.0f); }},
        {"another pass", [&] { programs.GetPasses()[1]->Apply(sheet, *passDevice, 0); }},
        {"the device's state forgotten", [&] { device->InvalidateState(); }},
    };
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE(what);
        Clear(0.5f, 0.5f, 0.5f);
        // The first application sets the state, the change disturbs it, and Draw applies the same
        // pass again. That second application is the one under test.
        pass.Apply(sheet, *passDevice, 0);
        change();
        Draw(pass);
        ExpectHalves(Read(), tint, tint);
    }

    // A value of the sheet; then, without it, the global sheet's; then a
    // program's value.
    const float green[4] = {0, 1, 0, 1};
    // There are no clears from here on. Each expected colour differs from the one before it, so an
    // application that kept old values would leave the previous image and fail.
    sheet.SetVector(Name("_RepeatTint"), Vector4f(0, 1, 0, 1));
    Draw(pass);
    ExpectHalves(Read(), green, green);
    // This removes the sheet's tint, and the lookup falls back to the global sheet's red.
    sheet.Clear();
    const float red[4] = {1, 0, 0, 1};
    Draw(pass);
    ExpectHalves(Read(), red, red);
    global.SetVector(Name("_RepeatTint"), Vector4f(0, 0, 1, 1));
    const float blue[4] = {0, 0, 1, 1};
    Draw(pass);
    ExpectHalves(Read(), blue, blue);
    // The tint stays the global blue; only the fragment program's parameter changes, giving 1 x
    // 0.5 = 0.5.
    sheet.SetVector(Name("_RepeatScale"), Vector4f(0.5f, 0.5f, 0.5f, 1));
    const float halfBlue[4] = {0, 0, 0.5f, 1};
    Draw(pass);
    ExpectHalves(Read(), halfBlue, halfBlue);
}

// A clear writes every colour channel and depth: the pass applied after it
// must put its own masks back, although nothing else came in between.
TEST_F(PassesOnDevice, AClearBetweenTwoApplicationsOfAPassKeepsItsWriteMasks)
{
    const SubShader& masked = Compile(R"(Shader "Masked" { SubShader { Pass {
        ColorMask RGB
        ZWrite Off
        Program "vp" { SubProgram "opengl " { "!!ARBvp1.0
MOV result.position, vertex.position;
END
" } }
        Program "fp" { SubProgram "opengl " { "!!ARBfp1.0
MOV result.color, {1, 0, 0, 1};
END
" } }
    } } })");
    Pass& pass = *masked.GetPasses()[0];
    // The second round is the one that matters: by then the pass has already been applied once,
    // and only the clear lies between.
    for (int application = 0; application < 2; ++application)
    {
        SCOPED_TRACE(application);
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(0, 0, 1, 0.5f), 1.0f, 0);
        Draw(pass);
        const Image image = Read();
        EXPECT_EQ(image[0], 255);
        EXPECT_EQ(image[2], 0);
        // The program outputs alpha 1, so an alpha write that got through would read 255 instead
        // of the clear's 0.5 x 255, about 128.
        EXPECT_NEAR(image[3], 128, 1) << "the alpha the clear left";
        float depth = 0.0f;
        // The quad lies at z 0, which is window depth 0.5 with the default depth range. A depth
        // write would therefore show as 0.5 instead of the cleared 1.
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_EQ(depth, 1.0f) << "the depth the clear left";
    }
}

TEST_F(PassesOnDevice, FogOfThePassOrOfTheSceneIsSentBeforeDrawing)
{
    const SubShader& subShader = Compile(R"(Shader "Fog" { SubShader {
        Pass { Color (1, 0, 0, 1) Fog { Mode Linear Color [_FogTint] Range 0, 1 } }
        Pass { Color (1, 0, 0, 1) Fog { Mode Global Color (0, 1, 0, 1) Range 0, 1 } }
    } })");
    sheet.SetVector(Name("_FogTint"), Vector4f(0, 0, 1, 1));
    // Half-way into the linear range at eye depth 0.5.
    Clear(0, 0, 0);
    Draw(*subShader.GetPasses()[0], 0, -0.5f);
    // The linear factor is (1 - 0.5) / (1 - 0) = 0.5, so half of the pass's red mixes with half of
    // the blue fog colour taken from the sheet.
    const float fogged[3] = {0.5f, 0, 0.5f};
    ExpectHalves(Read(), fogged, fogged);

    // The scene's mode: off, then linear.
    const float red[3] = {1, 0, 0};
    const float greenFogged[3] = {0.5f, 0.5f, 0};
    // The pairs hold pointers to the arrays above. With mode 0 the red stays unfogged; with mode 1
    // it mixes evenly with the pass's own green fog colour.
    for (const auto& [mode, expected] : {std::pair{0, red}, std::pair{1, greenFogged}})
    {
        // Set before Draw, because applying the pass is what sends the fog state.
        SetGlobalFogMode(mode);
        Clear(0, 0, 0);
        Draw(*subShader.GetPasses()[1], 0, -0.5f);
        ExpectHalves(Read(), expected, expected);
    }
    // The scene's mode is global and would otherwise carry over into later tests.
    SetGlobalFogMode(0);
}
