// The fixed-function device on the batch-mode master context: texture units
// and combiners, transforms, lights, fog and immediate mode, checked against
// GL's own state and against pixels computed from the GL formulas.
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RecordingGLDispatch.h"
#include "Tests/Runtime/GfxDevice/opengl/RenderTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// Counts exact matches. The recorder stores function names without the gl prefix, such as
// "Color4fv", so callers must leave it out.
int CountCalls(const Calls& calls, const char* name)
{
    return int(std::count(calls.begin(), calls.end(), name));
}

// Reads one integer of GL state. Use it only for names that return a single value, because GL
// writes straight into one variable. The odd start value makes a query that GL refused stand out
// from a real 0.
GLint Integer(GLenum name)
{
    GLint value = -12345;
    glGetIntegerv(name, &value);
    return value;
}

// What one texture stage should report to the device: a texture, the two combiner words and the
// constant colour.
struct TestStage
{
    int texture = 0;
    std::uint32_t color = 0;
    std::uint32_t alpha = 0;
    ColorRGBAf constant{0.0f, 0.0f, 0.0f, 0.0f};
    // False makes the stage claim that its texture cannot be used, which must stop the combiners
    // from being created.
    bool usable = true;
};

// Serves a fixed list of stages through the interface the device asks when it creates and applies
// combiners. The property sheet is ignored, so the tests can pass null for it. The device is held
// by reference and must outlive this object.
class TestStages : public TextureCombinerStages
{
public:
    TestStages(GfxDevice& device, std::vector<TestStage> stages)
        : m_Device(device), m_Stages(std::move(stages))
    {
    }

    // The index is not checked here or in the other getters, so a stage must be below Count().
    std::uint32_t GetColorCombiner(int stage) const override { return m_Stages[stage].color; }
    std::uint32_t GetAlphaCombiner(int stage) const override { return m_Stages[stage].alpha; }
    bool IsTextureUsable(int stage, const ShaderLang::PropertySheet*) const override
    {
        return m_Stages[stage].usable;
    }
    void ApplyTexture(int stage, const ShaderLang::PropertySheet*) const override
    {
        // The last argument keeps the owner stamp of the unit, as the texture unit test shows;
        // without it the bind would clear the stamp.
        m_Device.SetTexture(stage, m_Stages[stage].texture, kTexDim2D, true);
        m_Device.SetTextureTransform(stage, kTexDim2D, kTexGenModeNone, true, Matrix4x4f::identity);
    }
    ColorRGBAf GetConstantColor(int stage, const ShaderLang::PropertySheet*) const override
    {
        return m_Stages[stage].constant;
    }
    // Passed to CreateTextureCombiners, so the number of stages asked for cannot differ from the
    // list.
    int Count() const { return int(m_Stages.size()); }

private:
    GfxDevice& m_Device;
    std::vector<TestStage> m_Stages;
};

// Adds a clean fixed-function state and a way to draw texture stages to the general device
// fixture.
class FixedFunctionGL : public GfxDeviceGL
{
protected:
    void SetUp() override
    {
        // The base class has to run first, because the reset on the next line already uses the
        // device.
        GfxDeviceGL::SetUp();
        ResetFixedFunctionState(*device);
    }

    // Draws the stages over the render area and reads its centre.
    Rgba8 DrawStages(const TestStages& stages, const ColorRGBAf& primary)
    {
        // Runs the full life of a combiner object: create, set, draw, delete. The pixel is read
        // after the delete, which is fine because the quad has been drawn by then.
        TextureCombinersGL* combiners = device->CreateTextureCombiners(stages.Count(), stages, nullptr);
        EXPECT_NE(nullptr, combiners);
        device->SetTextureCombiners(combiners, nullptr);
        device->SetColor(primary);
        DrawQuad(*device);
        device->DeleteTextureCombiners(combiners);
        // Deleting takes the pointer by reference and clears it, so the caller cannot go on using
        // a dead object.
        EXPECT_EQ(nullptr, combiners);
        return ReadPixel(kRenderSize / 2, kRenderSize / 2);
    }
};

// Short names keep the combiner tables readable: sources first, then the two operands.
constexpr int kPrev = kCombineSourcePrevious;
constexpr int kTex = kCombineSourceTexture;
constexpr int kConst = kCombineSourceConstant;
constexpr int kPrim = kCombineSourcePrimaryColor;
constexpr int kCol = kCombineOperandColor;
constexpr int kAlpha = kCombineOperandAlpha;

// Alpha straight from one source.
constexpr std::uint32_t AlphaFrom(int source)
{
    // Replace uses only its first argument. The second is filler, since the word has to name two.
    return MakeTextureCombiner(kCombineReplace, source, kAlpha, kPrev, kAlpha);
}

// Draws one stage per case and compares the pixel with the formula worked out on the CPU.
TEST_F(FixedFunctionGL, CombinerStagesGiveTheGLFormulas)
{
    // The same colour as the texture made below, as fractions of 255, so the expected values start
    // from what GL samples.
    const float t[4] = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f};
    const ColorRGBAf p(0.5f, 1.0f, 0.25f, 0.5f);
    const int texture = MakeSolidTexture(*device, 200, 100, 50, 255);
    const ColorRGBAf c(0.2f, 0.4f, 0.6f, 0.25f);
    // Chosen so that the dot product stays inside the 0 to 1 range: the three products are about
    // 0.114, 0.022 and 0.091, and four times their sum is about 0.91. With the constant c the sum
    // would be negative and clamped to 0, which would hide mistakes.
    const ColorRGBAf dotConstant(0.9f, 0.3f, 0.2f, 0.25f);
    const float dot =
        4.0f * ((t[0] - 0.5f) * (dotConstant.r - 0.5f) + (t[1] - 0.5f) * (dotConstant.g - 0.5f) +
                (t[2] - 0.5f) * (dotConstant.b - 0.5f));
    // The third argument is the factor and the second is added: red is 200/255 * 0.25 + 0.5, about
    // 0.70. The same word serves for colour and alpha, so that the stage also fits combine4.
    const std::uint32_t multiplyAdd =
        MakeTextureCombiner3(kCombineModeMultiplyAdd, kTex, kCol, kPrim, kCol, kConst, kAlpha);
    struct Case
    {
        const char* name;
        std::uint32_t color;
        std::uint32_t alpha;
        ColorRGBAf constant;
        Rgba8 expected;
    };
    const Case cases[] = {
        {"modulate", MakeTextureCombiner(kCombineModulate, kTex, kCol, kPrim, kCol), AlphaFrom(kPrim), c,
         ToBytes(t[0] * p.r, t[1] * p.g, t[2] * p.b, p.a)},
        {"modulate x2", MakeTextureCombiner(kCombineModulate, kTex, kCol, kPrim, kCol, 2), AlphaFrom(kPrim),
         c, ToBytes(2 * t[0] * p.r, 2 * t[1] * p.g, 2 * t[2] * p.b, p.a)},
        {"add", MakeTextureCombiner(kCombineAdd, kTex, kCol, kPrim, kCol), AlphaFrom(kConst), c,
         ToBytes(t[0] + p.r, t[1] + p.g, t[2] + p.b, c.a)},
        // The alpha word of a three-operand stage whose third argument is the
        // constant is applied like any other.
        {"interpolate with the constant",
         MakeTextureCombiner3(kCombineModeInterpolate, kTex, kCol, kPrim, kCol, kConst, kAlpha),
         AlphaFrom(kConst), c,
         ToBytes(t[0] * c.a + p.r * (1 - c.a), t[1] * c.a + p.g * (1 - c.a), t[2] * c.a + p.b * (1 - c.a),
                 c.a)},
        {"interpolate with the primary alpha",
         MakeTextureCombiner3(kCombineModeInterpolate, kTex, kCol, kConst, kCol, kPrim, kAlpha),
         AlphaFrom(kTex), c,
         ToBytes(t[0] * p.a + c.r * (1 - p.a), t[1] * p.a + c.g * (1 - p.a), t[2] * p.a + c.b * (1 - p.a),
                 1)},
        // On combine4 both words of the stage run there.
        {"multiply-add", multiplyAdd, multiplyAdd, c,
         ToBytes(t[0] * c.a + p.r, t[1] * c.a + p.g, t[2] * c.a + p.b, t[3] * c.a + p.a)},
        {"dot3", MakeTextureCombiner(kCombineDot3RGBA, kTex, kCol, kConst, kCol), AlphaFrom(kPrim),
         dotConstant, ToBytes(dot, dot, dot, dot)},
    };
    // Runs the whole table twice. The results must agree whichever extension carries out the
    // stage.
    for (bool combine3 : {true, false})
    {
        // Without combine3 the multiply-add runs on combine4.
        gGraphicsCaps.hasTextureEnvCombine3 = combine3;
        for (const Case& test : cases)
        {
            // Built anew for each case, because the stage list is fixed once it is constructed.
            TestStages stages(*device, {{texture, test.color, test.alpha, test.constant}});
            const Rgba8 actual = DrawStages(stages, p);
            EXPECT_TRUE(IsNear(test.expected, actual)) << test.name << (combine3 ? "" : " (combine4)") << ": "
                                                       << test.expected << " drawn as " << actual;
        }
    }
    device->DeleteTexture(texture);
    // A refused GL call may leave the picture looking right, so the error flag is checked as well.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// The first stage passes its texture through and the second multiplies that result by its own
// texture.
TEST_F(FixedFunctionGL, TwoStagesCombineThePreviousResult)
{
    const int first = MakeSolidTexture(*device, 255, 128, 0, 255);
    const int second = MakeSolidTexture(*device, 128, 255, 255, 255);
    TestStages stages(
        *device,
        {{first, MakeTextureCombiner(kCombineReplace, kTex, kCol, kPrev, kCol), AlphaFrom(kTex)},
         {second, MakeTextureCombiner(kCombineModulate, kPrev, kCol, kTex, kCol), AlphaFrom(kPrev)}});
    // Red is 255 * 128 / 255 = 128, green is 128 * 255 / 255 = 128 and blue is 0. Swapped or
    // repeated textures would show up in red or blue.
    const Rgba8 actual = DrawStages(stages, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(IsNear(ToBytes(128 / 255.0f, 128 / 255.0f, 0, 1), actual)) << actual;
    // A later program with one stage turns the second unit off.
    TestStages one(*device,
                   {{first, MakeTextureCombiner(kCombineReplace, kTex, kCol, kPrev, kCol), AlphaFrom(kTex)}});
    // If the second unit stayed on, red would still be darkened to 128. A full 255 shows that the
    // leftover stage no longer takes part.
    EXPECT_TRUE(IsNear(ToBytes(1, 128 / 255.0f, 0, 1), DrawStages(one, ColorRGBAf(1, 1, 1, 1))));
    EXPECT_EQ(kTexDimNone, device->GetStateGL().textures[1].texDim);
    device->DeleteTexture(first);
    device->DeleteTexture(second);
}

// Creation must refuse stages the capabilities cannot run. Malformed words are also reported,
// while unsupported but valid ones just give null so that a caller can try something else.
TEST_F(FixedFunctionGL, CombinersThisGLCannotRunAreNotMade)
{
    const std::uint32_t replace = MakeTextureCombiner(kCombineReplace, kTex, kCol, kPrev, kCol);
    const std::uint32_t multiplyAdd =
        MakeTextureCombiner3(kCombineModeMultiplyAdd, kTex, kCol, kPrim, kCol, kConst, kAlpha);
    const std::uint32_t multiplySubtract =
        MakeTextureCombiner3(kCombineModeMultiplySubtract, kTex, kCol, kPrim, kCol, kConst, kAlpha);
    const std::uint32_t dot3 = MakeTextureCombiner(kCombineDot3, kTex, kCol, kConst, kCol);
    struct Case
    {
        const char* name;
        std::uint32_t color;
        std::uint32_t alpha;
        // These override the real card before the combiners are created, so the outcome does not
        // depend on the machine running the test.
        bool combine3, combine4, dot3, usable;
        bool made;
        // True only for words that are wrong on any card, such as operation 8 or a dot3 in the
        // alpha word alone. Missing support and an unusable texture stay silent.
        bool reported;
    };
    const Case cases[] = {
        {"plain", replace, replace, false, false, false, true, true, false},
        {"multiply-add on combine4", multiplyAdd, multiplyAdd, false, true, false, true, true, false},
        // Combine4 is the mode of the whole unit: the other word must run there too.
        {"multiply-add with a plain alpha on combine4", multiplyAdd, replace, false, true, false, true, false,
         false},
        {"a plain colour with a multiply-add alpha on combine4", replace, multiplyAdd, false, true, false,
         true, false, false},
        {"multiply-add with a plain alpha on combine3", multiplyAdd, replace, true, false, false, true, true,
         false},
        {"multiply-add without either", multiplyAdd, replace, false, false, false, true, false, false},
        {"multiply-subtract on combine4", multiplySubtract, replace, false, true, false, true, false, false},
        {"multiply-subtract on combine3", multiplySubtract, replace, true, false, false, true, true, false},
        {"dot3 without dot3", dot3, dot3, true, true, false, true, false, false},
        {"dot3 with its alpha word unused", dot3, dot3, true, true, true, true, true, false},
        {"unusable texture", replace, replace, true, true, true, false, false, false},
        {"scale 3", replace | 0x02000000u, replace, true, true, true, true, false, true},
        {"operand 4", replace | 0x10u, replace, true, true, true, true, false, true},
        {"operation 8", MakeTextureCombiner(8, kTex, kCol, kPrev, kCol), replace, true, true, true, true,
         false, true},
        {"dot3 alpha", replace, dot3, true, true, true, true, false, true},
    };
    for (const Case& test : cases)
    {
        gGraphicsCaps.hasTextureEnvCombine3 = test.combine3;
        gGraphicsCaps.hasNVTextureEnvCombine4 = test.combine4;
        gGraphicsCaps.hasDot3 = test.dot3;
        TestStage stage{1, test.color, test.alpha};
        stage.usable = test.usable;
        TestStages stages(*device, {stage});
        // A new capture for each case starts the count at zero.
        LogCapture log;
        TextureCombinersGL* combiners = device->CreateTextureCombiners(1, stages, nullptr);
        EXPECT_EQ(test.made, combiners != nullptr) << test.name;
        EXPECT_EQ(test.reported, log.Count() == 1) << test.name;
        // The cases that were not made pass null here, so deleting has to accept it.
        device->DeleteTextureCombiners(combiners);
    }
    // More stages than units.
    gGraphicsCaps = savedCaps;
    // One stage more than the card has units, with the real capabilities put back first. The
    // stages themselves are plain, so only their number can be the reason for the refusal.
    TestStages many(*device,
                    std::vector<TestStage>(gGraphicsCaps.maxTexUnits + 1, TestStage{1, replace, replace}));
    EXPECT_EQ(nullptr, device->CreateTextureCombiners(many.Count(), many, nullptr));
}

// Follows binds, enables, statistics and owner stamps through a series of calls on a few units.
// The steps build on one another, so their order matters.
TEST_F(FixedFunctionGL, TextureUnitsBindOnceAndEnableOnlyForTheFixedFunction)
{
    GfxDeviceStats& stats = device->GetFrameStats();
    stats.SetStatsEnabled(true);
    // Clears what the fixture's setup counted, so the numbers below belong to this test alone.
    stats.ResetFrame();
    const int texture = device->CreateTextureID();
    device->SetTexture(3, texture, kTexDim2D);
    device->SetTexture(3, texture, kTexDim2D);
    // The first bind counts as a change and the identical second one as redundant.
    EXPECT_EQ(1, stats.GetStateChanges(GfxDeviceStats::kTextureBinds));
    EXPECT_EQ(1, stats.GetRedundantStateChanges(GfxDeviceStats::kTextureBinds));
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_TEXTURE_2D));
    // Works because SetTexture leaves the unit it changed active, and GL answers for the active
    // unit.
    EXPECT_EQ(texture, Integer(GL_TEXTURE_BINDING_2D));

    // A cube map on the same unit turns 2D off.
    const int cube = device->CreateTextureID();
    // With fixed-function texturing a cube map takes precedence over 2D, but the device still has
    // to switch the old target off so that its record and GL agree.
    device->SetTexture(3, cube, kTexDimCube);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_TEXTURE_CUBE_MAP));
    device->DisableTextureUnit(3);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_CUBE_MAP));
    device->DisableTextureUnit(3);
    // The second disable found nothing to do. Together with the repeated bind above that makes two
    // redundant changes.
    EXPECT_EQ(2, stats.GetRedundantStateChanges(GfxDeviceStats::kTextureBinds));

    // With a fragment program bound the unit binds without enabling a target.
    device->GetStateGL().activeGpuProgramKind[2] = kGpuProgramARBFragment;
    // The program kind is written straight into the tracked state, so no real program is needed to
    // take this path.
    device->SetTexture(4, texture, kTexDim2D);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(texture, Integer(GL_TEXTURE_BINDING_2D));
    // The unit holds a texture without an enabled target, and the record shows -1 for it and not
    // the number of a texture type.
    EXPECT_EQ(-1, device->GetStateGL().textures[4].texDim);
    // Puts the slot back to no program, since the binds that follow are meant to run as fixed
    // function again.
    device->GetStateGL().activeGpuProgramKind[2] = -1;

    // Owner stamps survive a bind that keeps them, not one that does not.
    device->GetTextureOwnerStamp(3) = {7, 9};
    device->SetTexture(3, texture, kTexDim2D, true);
    // The fourth argument asks for the stamp to be kept, even though the texture itself has not
    // changed.
    EXPECT_EQ(7, device->GetTextureOwnerStamp(3).owner);
    device->SetTexture(3, texture, kTexDim2D);
    // The same bind without that argument resets the stamp, so a later comparison cannot mistake
    // the unit for still being set up by the former owner.
    EXPECT_EQ(0, device->GetTextureOwnerStamp(3).owner);

    LogCapture log;
    device->SetTexture(16, texture, kTexDim2D);
    device->SetTexture(-1, texture, kTexDim2D);
    device->SetTexture(0, texture, 7);
    // Unit 16, unit -1 and texture type 7 are each refused with one log entry. The error check at
    // the end shows that none of them upset GL.
    EXPECT_EQ(3u, log.Count());
    device->DeleteTexture(texture);
    device->DeleteTexture(cube);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Checks how a filter, a wrap mode and the presence of mip maps turn into GL's separate
// parameters.
TEST_F(FixedFunctionGL, TextureParamsPickTheFiltersAndWraps)
{
    struct Case
    {
        int filter;
        int wrap;
        // Decides whether a minifying filter with mip maps may be chosen. In GL a texture without
        // its mip levels is incomplete under such a filter and does not sample properly.
        bool mips;
        GLint mag, min, wrapValue;
    };
    const Case cases[] = {
        {kTexFilterNearest, kTexWrapRepeat, false, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {kTexFilterNearest, kTexWrapClamp, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE},
        {kTexFilterBilinear, kTexWrapClamp, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE},
        {kTexFilterTrilinear, kTexWrapRepeat, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT},
        // Trilinear without mip maps is bilinear.
        {kTexFilterTrilinear, kTexWrapRepeat, false, GL_LINEAR, GL_LINEAR, GL_REPEAT},
    };
    // The parameters belong to the texture object, so one texture can be reused; each pass
    // overwrites the values of the previous one.
    const int texture = MakeSolidTexture(*device, 1, 2, 3, 4);
    for (const Case& test : cases)
    {
        device->SetTextureParams(texture, kTexDim2D, test.filter, test.wrap, 4, test.mips);
        // Zero is not a valid filter or wrap value among those expected, so a query that wrote
        // nothing would fail the comparison.
        GLint mag = 0, min = 0, wrapS = 0, wrapT = 0, aniso = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
        EXPECT_EQ(test.mag, mag);
        EXPECT_EQ(test.min, min);
        EXPECT_EQ(test.wrapValue, wrapS);
        EXPECT_EQ(test.wrapValue, wrapT);
        EXPECT_EQ(4, aniso);
        // Setting the parameters leaves texturing as it was.
        EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_2D));
    }
    const int cube = device->CreateTextureID();
    device->SetTextureParams(cube, kTexDimCube, kTexFilterBilinear, kTexWrapClamp, 1, false);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_CUBE_MAP));
    // The cube map stays bound after its parameters are set, although its target is not enabled
    // for drawing.
    EXPECT_EQ(cube, Integer(GL_TEXTURE_BINDING_CUBE_MAP));
    device->DeleteTexture(cube);
    device->DeleteTexture(texture);
}

// Each generation mode must switch on the right coordinates and load the right GL mode, and the
// texture matrix must arrive along the way.
TEST_F(FixedFunctionGL, TextureTransformsSetTheMatrixAndTheCoordinateGeneration)
{
    struct Case
    {
        int mode;
        bool s, t, r;
        // Zero stands for no generation. The mode is then not queried, because GL keeps the last
        // one even while generation is off.
        GLint generation;
    };
    const Case cases[] = {
        {kTexGenModeNone, false, false, false, 0},
        {kTexGenModeSphereMap, true, true, false, GL_SPHERE_MAP},
        {kTexGenModeObjectLinear, true, true, true, GL_OBJECT_LINEAR},
        {kTexGenModeEyeLinear, true, true, true, GL_EYE_LINEAR},
        {kTexGenModeCubeReflect, true, true, true, GL_REFLECTION_MAP},
        {kTexGenModeCubeNormal, true, true, true, GL_NORMAL_MAP},
    };
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Element 12 is the x translation in GL's column order, which makes it easy to recognise when
    // read back.
    matrix.m_Data[12] = 0.5f;
    // The enables, the generation mode and the texture matrix are read from the active unit, so
    // unit 2 has to be active for the queries below.
    device->ActivateTextureUnit(2);
    for (const Case& test : cases)
    {
        device->SetTextureTransform(2, kTexDim2D, test.mode, false, matrix);
        EXPECT_EQ(test.s, glIsEnabled(GL_TEXTURE_GEN_S) == GL_TRUE) << test.mode;
        EXPECT_EQ(test.t, glIsEnabled(GL_TEXTURE_GEN_T) == GL_TRUE) << test.mode;
        // Sphere mapping generates only two coordinates, so R must go off for it and come on again
        // for the modes that follow.
        EXPECT_EQ(test.r, glIsEnabled(GL_TEXTURE_GEN_R) == GL_TRUE) << test.mode;
        if (test.generation != 0)
        {
            GLint generation = 0;
            glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &generation);
            EXPECT_EQ(test.generation, generation) << test.mode;
        }
    }
    GLfloat loaded[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, loaded);
    EXPECT_EQ(0.5f, loaded[12]);
    // Loading a texture matrix needs another matrix mode. The device must return to modelview, or
    // the next matrix load would land in the wrong stack.
    EXPECT_EQ(GL_MODELVIEW, Integer(GL_MATRIX_MODE));

    // A bound vertex program turns the generation off.
    device->SetTextureTransform(2, kTexDim2D, kTexGenModeSphereMap, false, matrix);
    device->GetStateGL().activeGpuProgramKind[1] = kGpuProgramARBVertex;
    // Generation was on from the sphere map call just before, so finding it off now is the work of
    // this call and not a leftover.
    device->SetTextureTransform(2, kTexDim2D, kTexGenModeSphereMap, false, matrix);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_TEXTURE_GEN_S));
    device->GetStateGL().activeGpuProgramKind[1] = -1;
    // Leaves unit 2 without generation and with an identity matrix, so the rest of the test does
    // not run on the sphere map setup.
    device->SetTextureTransform(2, kTexDim2D, kTexGenModeNone, false, Matrix4x4f::identity);

    device->SetTextureBias(2, -0.5f);
    GLfloat bias = 0.0f;
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
    EXPECT_EQ(-0.5f, bias);
    // Installed after the first bias call, so it sees just the repeated one, which must not reach
    // GL.
    RecordingGLDispatch recorder;
    device->SetTextureBias(2, -0.5f);
    EXPECT_TRUE(recorder.TakeCalls().empty());
    device->ActivateTextureUnit(0);
}

// The device stores view and world apart, but GL has a single modelview matrix that must hold
// their product.
TEST_F(FixedFunctionGL, ViewAndWorldMatricesMakeTheModelview)
{
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f world;
    world.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    device->SetWorldMatrix(world);
    device->SetViewMatrix(view);
    // Setting the view resets the world matrix to identity, even though one was set just before. A
    // caller therefore has to set the view first and the world after it. The 64 bytes are 16
    // floats.
    EXPECT_EQ(0, std::memcmp(Matrix4x4f::identity.m_Data, device->GetWorldMatrix().m_Data, 64));
    device->SetWorldMatrix(world);
    EXPECT_EQ(0, std::memcmp(view.m_Data, device->GetViewMatrix().m_Data, 64));
    Matrix4x4f modelview;
    device->ReadModelViewMatrix(modelview);
    // The world transform applies first: a point at x = 1 is scaled to 2 and then moved by 1,
    // ending at 3. The reverse order would give 4.
    const Matrix4x4f expected = view * world;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected.m_Data[i], modelview.m_Data[i]) << i;
}

TEST_F(FixedFunctionGL, TheInvertedProjectionFlipsOnlyTheVerticalTerms)
{
    Matrix4x4f projection;
    projection.SetFrustum(-1.0f, 1.0f, -0.5f, 1.5f, 1.0f, 10.0f);
    ASSERT_NE(0.0f, projection.Get(1, 2));
    device->SetInvertProjectionMatrix(true);
    device->SetProjectionMatrix(projection);
    const Matrix4x4f& loaded = device->GetProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(i == 5 || i == 13 ? -projection.m_Data[i] : projection.m_Data[i], loaded.m_Data[i])
            << i;
    EXPECT_EQ(GL_MODELVIEW, Integer(GL_MATRIX_MODE));
    device->SetInvertProjectionMatrix(false);
    device->SetProjectionMatrix(projection);
    // With the flag off the projection must come back byte for byte, which also shows that the
    // earlier inversion left nothing behind.
    EXPECT_EQ(0, std::memcmp(projection.m_Data, device->GetDeviceProjectionMatrix().m_Data, 64));
}

// Walks through the eight combinations of three flags that are set by three different calls.
TEST_F(FixedFunctionGL, TheFrontFaceFollowsTheThreeFlipFlags)
{
    for (int flags = 0; flags < 8; ++flags)
    {
        const bool normals = (flags & 1) != 0;
        const bool user = (flags & 2) != 0;
        const bool invert = (flags & 4) != 0;
        device->SetNormalizationBackface(1, normals);
        device->SetUserBackfaceMode(user);
        device->SetInvertProjectionMatrix(invert);
        // Clockwise with no flag set, and each flag set reverses it.
        const GLint expected = std::popcount(unsigned(flags)) % 2 == 0 ? GL_CW : GL_CCW;
        EXPECT_EQ(expected, Integer(GL_FRONT_FACE)) << flags;
    }
    // Clears the flags left by the last round, where the three were set. Otherwise the call
    // counted below would start from another winding.
    device->SetUserBackfaceMode(false);
    device->SetInvertProjectionMatrix(false);
    device->SetNormalizationBackface(1, false);
    EXPECT_EQ(GL_CW, Integer(GL_FRONT_FACE));
    // A flag set twice changes the winding once.
    RecordingGLDispatch recorder;
    device->SetUserBackfaceMode(true);
    device->SetUserBackfaceMode(true);
    // The second identical call must be filtered out before it reaches GL.
    EXPECT_EQ(1, CountCalls(recorder.TakeCalls(), "FrontFace"));
    device->SetUserBackfaceMode(false);
}

// Mode 1 normalizes and mode 2 rescales where the card can do it; these are GL's two ways of
// repairing normals under a scaled matrix.
TEST_F(FixedFunctionGL, NormalizationModes)
{
    struct Case
    {
        int mode;
        bool rescaleCap;
        bool normalize, rescale;
    };
    const Case cases[] = {
        {0, true, false, false},
        {1, true, true, false},
        {2, true, false, true},
        {0, false, false, false},
        // Without rescale-normal, mode 2 normalizes.
        {2, false, true, false},
    };
    for (const Case& test : cases)
    {
        gGraphicsCaps.hasRescaleNormal = test.rescaleCap;
        // Done directly in GL because the second case's capability may be gone in later ones.
        // Rescaling left on by the mode 2 case would otherwise carry over into a case where the
        // device has no reason to touch it.
        glDisable(GL_RESCALE_NORMAL);
        device->SetNormalizationBackface(test.mode, false);
        EXPECT_EQ(test.normalize, glIsEnabled(GL_NORMALIZE) == GL_TRUE) << test.mode;
        EXPECT_EQ(test.rescale, glIsEnabled(GL_RESCALE_NORMAL) == GL_TRUE) << test.mode;
        // The record keeps the mode that was asked for, so it still says 2 when normalizing has
        // taken the place of rescaling.
        EXPECT_EQ(test.mode, device->GetStateGL().normalization);
    }
}

// The rectangles remembered by the device must match GL's own, and bad or repeated settings must
// not get through.
TEST_F(FixedFunctionGL, ViewportAndScissor)
{
    device->SetViewport(1, 2, 30, 40);
    device->SetScissorRect(3, 4, 10, 20);
    int viewport[4] = {};
    int scissor[4] = {};
    device->GetViewport(viewport);
    device->GetScissorRect(scissor);
    GLint glViewport[4] = {};
    GLint glScissor[4] = {};
    glGetIntegerv(GL_VIEWPORT, glViewport);
    glGetIntegerv(GL_SCISSOR_BOX, glScissor);
    // Comparing the two answers and not only the constants catches a device that remembers one
    // rectangle and sends another.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(viewport[i], glViewport[i]);
        EXPECT_EQ(scissor[i], glScissor[i]);
    }
    EXPECT_EQ(30, viewport[2]);
    EXPECT_EQ(20, scissor[3]);
    device->SetScissorEnabled(true);
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_SCISSOR_TEST));
    RecordingGLDispatch recorder;
    device->SetScissorEnabled(true);
    // Scissoring is already on, so the repeated call must not produce any GL call.
    EXPECT_TRUE(recorder.TakeCalls().empty());
    device->SetScissorEnabled(false);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_SCISSOR_TEST));

    LogCapture log;
    // A negative width is an error in GL. The device logs it, keeps the old 30 and sends nothing,
    // which the clean error flag at the end confirms.
    device->SetViewport(0, 0, -1, 5);
    EXPECT_EQ(1u, log.Count());
    device->GetViewport(viewport);
    EXPECT_EQ(30, viewport[2]);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Follows one light through position, spot cone, enabling and disabling, reading the values back
// from GL.
TEST_F(FixedFunctionGL, LightsReachGLAsTheFixedFunctionTakesThem)
{
    GfxVertexLight light;
    light.position[0] = 0.0f;
    light.position[1] = 0.0f;
    light.position[2] = 1.0f;
    // A zero in the fourth component makes this a directional light.
    light.position[3] = 0.0f;
    light.color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    device->SetLight(2, light);
    GLfloat value[4] = {};
    glGetLightfv(GL_LIGHT2, GL_POSITION, value);
    EXPECT_EQ(0.0f, value[0]);
    // The caller gives the direction the light travels in, while GL wants the direction towards
    // the light, so z turns from 1 into -1.
    EXPECT_EQ(-1.0f, value[2]);
    EXPECT_EQ(0.0f, value[3]);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, value);
    // GL uses a cutoff of 180 to mean that a light is not a spot, and this is what an untouched
    // spot angle must give.
    EXPECT_EQ(180.0f, value[0]);

    light.spotAngle = 60.0f;
    device->SetLight(2, light);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, value);
    // The caller's angle spans the whole cone, but GL measures from the axis: 60 becomes 30.
    EXPECT_FLOAT_EQ(30.0f, value[0]);
    glGetLightfv(GL_LIGHT2, GL_SPOT_EXPONENT, value);
    EXPECT_FLOAT_EQ(12.0f, value[0]);
    light.spotAngle = -1.0f;
    device->SetLight(2, light);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, value);
    // A spot angle of -1 has to restore 180; leaving the 30 from the previous call would keep the
    // light a spot.
    EXPECT_EQ(180.0f, value[0]);

    GfxDeviceStats& stats = device->GetFrameStats();
    stats.SetStatsEnabled(true);
    stats.ResetFrame();
    device->GetLightOwnerStamp(2) = {5, 6};
    device->EnableLight(2);
    device->EnableLight(2);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_LIGHT2));
    // Enabling a light clears its owner stamp, so an owner that set it up earlier does not assume
    // it is still its own.
    EXPECT_EQ(0, device->GetLightOwnerStamp(2).owner);
    EXPECT_EQ(1, stats.GetStateChanges(GfxDeviceStats::kLightEnables));
    // The second enable is counted as redundant, in the same way as a repeated texture bind.
    EXPECT_EQ(1, stats.GetRedundantStateChanges(GfxDeviceStats::kLightEnables));
    device->DisableLights(2);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_LIGHT2));
    glGetLightfv(GL_LIGHT2, GL_DIFFUSE, value);
    // Disabling also blackens the light's diffuse colour, so its old colour is not left behind in
    // GL.
    EXPECT_EQ(0.0f, value[0]);

    LogCapture log;
    device->SetLight(8, light);
    device->EnableLight(-1);
    // Light 8 and light -1 lie outside the device's range and are logged once each.
    EXPECT_EQ(2u, log.Count());
}

// Checks the scaling of shininess and how colour material changes which material values can be
// skipped as repeated.
TEST_F(FixedFunctionGL, MaterialShininessAndColourMaterial)
{
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    struct Case
    {
        float shininess;
        float sent;
    };
    // Shininess is limited to 0 to 1 and multiplied by 128, the largest value GL accepts: 2 gives
    // 128, -1 gives 0 and 0.5 gives 64.
    for (const Case& test : {Case{2.0f, 128.0f}, Case{-1.0f, 0.0f}, Case{0.5f, 64.0f}})
    {
        device->SetMaterial(grey, grey, grey, grey, test.shininess);
        GLfloat shininess = -1.0f;
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
        EXPECT_EQ(test.sent, shininess) << test.shininess;
    }
    device->SetFFLighting(true, false, kColorMatAmbientAndDiffuse);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(GL_AMBIENT_AND_DIFFUSE, Integer(GL_COLOR_MATERIAL_PARAMETER));
    // Sets the material once before recording starts, so the next identical call shows what is
    // sent again despite being a repeat.
    device->SetMaterial(grey, grey, grey, grey, 0.5f);
    {
        RecordingGLDispatch recorder;
        device->SetMaterial(grey, grey, grey, grey, 0.5f);
        // Colour material owns ambient and diffuse: both are sent again.
        EXPECT_EQ(2, CountCalls(recorder.TakeCalls(), "Materialfv"));
        // After colour material is switched off, GL still holds whatever the vertex colour wrote
        // into the material. The four colours are therefore sent afresh, and only the call after
        // that can be skipped.
        device->SetFFLighting(true, false, kColorMatDisabled);
        device->SetMaterial(grey, grey, grey, grey, 0.5f);
        EXPECT_EQ(4, CountCalls(recorder.TakeCalls(), "Materialfv"));
        device->SetMaterial(grey, grey, grey, grey, 0.5f);
        EXPECT_TRUE(recorder.TakeCalls().empty());
    }
    device->SetFFLighting(true, true, kColorMatDisabled);
    // Separate specular adds the highlight after texturing. It must be switched back when lighting
    // is set without it, as the next check shows.
    EXPECT_EQ(GL_SEPARATE_SPECULAR_COLOR, Integer(GL_LIGHT_MODEL_COLOR_CONTROL));
    device->SetFFLighting(false, false, kColorMatDisabled);
    EXPECT_EQ(GL_SINGLE_COLOR, Integer(GL_LIGHT_MODEL_COLOR_CONTROL));
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_LIGHTING));
}

// Skipping a repeated colour is right only while GL still holds it. The test goes through the
// events that break this and expects one new call after each.
TEST_F(FixedFunctionGL, TheCurrentColourIsSentOnlyWhenGLMayHaveAnother)
{
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    // Asks GL for its current colour, so the cached value is checked against the real one.
    const auto current = []
    {
        GLfloat color[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, color);
        return std::vector<float>(color, color + 4);
    };
    // The recorder notes the calls and GL still receives them, because the later queries expect
    // the new colours. TakeCalls also empties the list, so each count covers just the steps since
    // the last one.
    RecordingGLDispatch recorder;
    device->SetColor(red);
    device->SetColor(red);
    EXPECT_EQ(1, CountCalls(recorder.TakeCalls(), "Color4fv"));
    // Immediate vertex colours change it.
    device->ImmediateBegin(kPrimitiveLines);
    // Green goes to GL without passing through SetColor. If the device went on trusting its cached
    // red, the following draw would come out green.
    device->ImmediateColor(0.0f, 1.0f, 0.0f, 1.0f);
    device->ImmediateEnd();
    device->SetColor(red);
    EXPECT_EQ(1, CountCalls(recorder.TakeCalls(), "Color4fv"));
    EXPECT_EQ(current(), (std::vector<float>{1, 0, 0, 1}));
    // Under colour material, a material sent replaces the tracked colour.
    device->SetFFLighting(true, false, kColorMatAmbientAndDiffuse);
    device->SetMaterial(grey, grey, grey, grey, 0.5f);
    // The colour is red as before, but the grey material has overwritten what GL tracks from it.
    // It must be sent again for the diffuse value to return to red.
    device->SetColor(red);
    EXPECT_EQ(1, CountCalls(recorder.TakeCalls(), "Color4fv"));
    GLfloat diffuse[4] = {};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4), (std::vector<float>{1, 0, 0, 1}));
    device->SetFFLighting(false, false, kColorMatDisabled);
    device->InvalidateState();
    // Throws away the calls made while lighting was changed and the state was invalidated, so that
    // only the next SetColor is counted.
    recorder.TakeCalls();
    device->SetColor(red);
    EXPECT_EQ(1, CountCalls(recorder.TakeCalls(), "Color4fv"));
}

// The clip-space centre of a pixel of the render area.
float PixelCentre(int pixel)
{
    // Maps pixel indices to the range -1 to 1, using the middle of the pixel: pixel 0 lies half a
    // pixel, or 1 / kRenderSize, inside the left edge.
    return (pixel + 0.5f) * 2.0f / kRenderSize - 1.0f;
}

// Half the side of the quads drawn around one pixel centre: 0.6 pixels.
constexpr float kLitQuadHalf = 1.2f / kRenderSize;

// A small quad around a pixel centre; the pixel is lit per vertex.
Rgba8 DrawLitPixel(GfxDevice& device, int x, int y)
{
    // One pixel is 2 / kRenderSize wide in clip space, so 0.6 pixels is 1.2 / kRenderSize. The
    // quad is then 1.2 pixels across and is sure to cover the centre of its pixel.
    const float h = kLitQuadHalf;
    DrawQuad(device, PixelCentre(x) - h, PixelCentre(y) - h, PixelCentre(x) + h, PixelCentre(y) + h);
    return ReadPixel(x, y);
}

// Compares drawn pixels with the lighting equation worked out by hand, first for a directional
// light and then across the edge of a spot.
TEST_F(FixedFunctionGL, DirectionalAndSpotLightsLightAsGLComputes)
{
    const ColorRGBAf black(0, 0, 0, 0);
    const ColorRGBAf white(1, 1, 1, 1);
    device->SetFFLighting(true, false, kColorMatDisabled);
    device->SetAmbient(black);
    // With black ambient, specular and emission, the diffuse term is the only one left, so the
    // expected colour is the light's colour times its strength.
    device->SetMaterial(black, white, black, black, 0.0f);
    GfxVertexLight sun;
    // Shining down and away at 0.8 of full strength on a +z facing quad.
    sun.position[0] = 0.0f;
    sun.position[1] = -0.6f;
    // The direction has length 1, and its z part against a +z normal gives 0.8. The light's 0.5,
    // 0.25 and 1.0 become 0.4, 0.2 and 0.8.
    sun.position[2] = -0.8f;
    sun.position[3] = 0.0f;
    sun.color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    device->SetLight(0, sun);
    device->EnableLight(0);
    device->DisableLights(1);
    DrawQuad(*device);
    // A directional light strikes the flat quad evenly, so any pixel will do.
    EXPECT_TRUE(IsNear(ToBytes(0.4f, 0.2f, 0.8f, 1.0f), ReadPixel(5, 7))) << ReadPixel(5, 7);

    // A 60 degree spot one unit in front of the quad, pointing at it.
    GfxVertexLight spot;
    spot.position[2] = 1.0f;
    spot.spotDirection[2] = -1.0f;
    spot.spotAngle = 60.0f;
    spot.color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    device->SetLight(0, spot);
    const float kDegrees = 3.14159265f / 180.0f;
    // Points at about 0, 15, 25 and 35 degrees from the spot's axis; the
    // quads stay clear of the 30 degree cutoff.
    const auto spotStrength = [&](float x, float y)
    {
        // Diffuse cos, times the spot factor cos^12 inside the cutoff.
        const float cosine = 1.0f / std::sqrt(1.0f + x * x + y * y);
        // The diffuse term and the spot's falloff use the same angle here, so cos times cos^12
        // becomes cos^13. The 12 is the exponent the device sends for a 60 degree spot.
        return std::acos(cosine) < 30.0f * kDegrees ? std::pow(cosine, 13.0f) : 0.0f;
    };
    for (float angle : {0.0f, 15.0f, 25.0f, 35.0f})
    {
        // At distance 1 the tangent of the angle is the offset from the axis in clip units.
        const float radius = std::tan(angle * kDegrees);
        // The factors 0.6 and 0.8 move the point diagonally without changing its distance, as
        // their squares add up to 1. Half of kRenderSize converts to pixels, and the 0.5 picks the
        // pixel whose centre is nearest. At 0 degrees lround(-0.5) gives -1, the pixel just before
        // the middle.
        const int px = kRenderSize / 2 + int(std::lround(radius * 0.6f * kRenderSize / 2 - 0.5f));
        const int py = kRenderSize / 2 + int(std::lround(radius * 0.8f * kRenderSize / 2 - 0.5f));
        // The pixel between the quad's corners: their mean, whichever
        // diagonal splits the quad.
        const float x = PixelCentre(px);
        const float y = PixelCentre(py);
        const float h = kLitQuadHalf;
        // Fixed-function lighting is computed at the corners and blended between them, so the
        // expected value is the mean of the four corners and not the strength at the centre.
        const float strength = (spotStrength(x - h, y - h) + spotStrength(x + h, y - h) +
                                spotStrength(x + h, y + h) + spotStrength(x - h, y + h)) /
                               4.0f;
        const Rgba8 actual = DrawLitPixel(*device, px, py);
        // The other channels follow the light's colour, half and a quarter of red. The tolerance
        // is widened to 3 because powers and blending add rounding.
        EXPECT_TRUE(IsNear(ToBytes(strength, 0.5f * strength, 0.25f * strength, 1.0f), actual, 3))
            << angle << " degrees: " << actual;
    }
    device->DisableLights(0);
    device->SetFFLighting(false, false, kColorMatDisabled);
}

// Draws a yellow quad in blue fog, so the share of the quad and the share of the fog land in
// different channels.
TEST_F(FixedFunctionGL, FogModesBlendTowardsTheFogColour)
{
    struct Case
    {
        int mode;
        // The share of the quad's own colour that remains; the fog colour gets the rest.
        float factor;
    };
    // A quad at eye depth 0.5: linear from 0 to 1, exp and exp2 with density 1.
    const Case cases[] = {{kFogLinear, 0.5f}, {kFogExp, std::exp(-0.5f)}, {kFogExp2, std::exp(-0.25f)}};
    for (const Case& test : cases)
    {
        GfxFogParams fog;
        fog.mode = test.mode;
        fog.color = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
        fog.start = 0.0f;
        fog.end = 1.0f;
        fog.density = 1.0f;
        device->EnableFog(fog);
        device->SetColor(ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f));
        // At depth 0.5 linear fog leaves (1 - 0.5) / 1 = 0.5, exp leaves e^-0.5, about 0.61, and
        // exp2 squares the depth and leaves e^-0.25, about 0.78.
        DrawQuad(*device, -1, -1, 1, 1, -0.5f);
        const float f = test.factor;
        const Rgba8 actual = ReadPixel(10, 10);
        // Red and green carry the factor and blue carries one minus it, so a swapped blend would
        // fail in each mode except linear, where both are one half.
        EXPECT_TRUE(IsNear(ToBytes(f, f, 1.0f - f, 1.0f), actual, 3)) << test.mode << ": " << actual;
    }
    // The same mode after DisableFog turns GL fog on again.
    GfxFogParams fog;
    fog.mode = kFogExp;
    device->EnableFog(fog);
    device->DisableFog();
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_FOG));
    // The parameters are the same as in the first call, so a device that still remembered them
    // after DisableFog would skip this one and leave fog off.
    device->EnableFog(fog);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_FOG));
    // Mode 0 is no fog.
    fog.mode = kFogDisabled;
    // Fog is on at this point, so the call has to switch it off, and the device must report the
    // disabled mode afterwards.
    device->EnableFog(fog);
    EXPECT_EQ(GL_FALSE, glIsEnabled(GL_FOG));
    EXPECT_EQ(kFogDisabled, device->GetFogMode());
}

// Immediate mode gives the device no primitive count, so it has to work the number out from the
// vertices between begin and end.
TEST_F(FixedFunctionGL, ImmediateBatchesCountTheirPrimitives)
{
    struct Case
    {
        int type;
        int vertices;
        // Leftover vertices are dropped: 7 vertices give 2 triangles. A strip of 5 gives 5 - 2 =
        // 3, 8 quad vertices make 2 quads counted as 4 triangles, and 6 line vertices give 3. A
        // line strip is counted as 0.
        int primitives;
    };
    const Case cases[] = {{kPrimitiveTriangles, 7, 2},
                          {kPrimitiveTriangleStrip, 5, 3},
                          {kPrimitiveQuads, 8, 4},
                          {kPrimitiveLines, 6, 3},
                          {kPrimitiveLineStrip, 5, 0}};
    GfxDeviceStats& stats = device->GetFrameStats();
    stats.SetStatsEnabled(true);
    for (const Case& test : cases)
    {
        // Each case expects exactly one draw call, so the counts of the previous batch have to be
        // cleared.
        stats.ResetFrame();
        device->ImmediateBegin(test.type);
        for (int i = 0; i < test.vertices; ++i)
            device->ImmediateVertex(float(i % 2), float(i / 2), 0.0f);
        device->ImmediateEnd();
        EXPECT_EQ(1, stats.GetDrawCalls()) << test.type;
        EXPECT_EQ(test.vertices, stats.GetVertices()) << test.type;
        EXPECT_EQ(test.primitives, stats.GetTriangles()) << test.type;
        EXPECT_EQ(test.primitives, stats.GetPrimitives()) << test.type;
    }
    LogCapture log;
    // An end without a begin and an unknown primitive type are logged and not passed on. GL would
    // flag an error for either, which the last check rules out.
    device->ImmediateEnd();
    device->ImmediateBegin(9);
    EXPECT_EQ(2u, log.Count());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A unit that generates its own coordinates must keep its current ones when a coordinate is set
// for all units at once.
TEST_F(FixedFunctionGL, ImmediateTexCoordAllSkipsUnitsWithGeneration)
{
    device->ActivateTextureUnit(1);
    device->SetTextureTransform(1, kTexDim2D, kTexGenModeSphereMap, false, Matrix4x4f::identity);
    device->ActivateTextureUnit(0);
    device->SetTextureTransform(0, kTexDim2D, kTexGenModeNone, false, Matrix4x4f::identity);
    // Puts a marker on unit 1 by calling GL directly, so that a write by the device would be
    // visible.
    glMultiTexCoord3f(GL_TEXTURE1, 9.0f, 9.0f, 9.0f);
    device->ImmediateTexCoordAll(0.25f, 0.5f, 0.75f);
    // Naming a single unit after setting them together must change just that one: unit 2 reads 0.5
    // while unit 3 keeps 0.25.
    device->ImmediateTexCoord(2, 0.5f, 0.5f, 0.5f);
    GLfloat coords[4] = {};
    auto read = [&](int unit)
    {
        // GL returns the coordinates of the active unit, so the helper switches units itself,
        // without the device knowing.
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
        return coords[0];
    };
    EXPECT_EQ(0.25f, read(0));
    EXPECT_EQ(9.0f, read(1));
    EXPECT_EQ(0.5f, read(2));
    EXPECT_EQ(0.25f, read(3));
    // Returns GL to unit 0, the one the device last activated. Otherwise the device's idea of the
    // active unit would be wrong for the calls that follow.
    glActiveTexture(GL_TEXTURE0);
    device->ActivateTextureUnit(1);
    // Turns generation on unit 1 off again, so the sphere map does not stay behind in the device's
    // state.
    device->SetTextureTransform(1, kTexDim2D, kTexGenModeNone, false, Matrix4x4f::identity);
}
} // namespace
