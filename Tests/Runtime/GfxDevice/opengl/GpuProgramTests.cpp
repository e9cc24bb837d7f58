// GPU programs: the text headers and the program cache, parameter lists and
// built-in names, the ARB fog patches, per-stage binding with its counts, and
// ARB programs drawing into the batch master's pbuffer with their built-ins.
#include "Runtime/GfxDevice/ArbProgramText.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengl/ArbGpuProgram.h"
#include "Runtime/GfxDevice/opengl/DynamicNullVBO.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RecordingGLDispatch.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

int PropertyID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

std::string ErrorText(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::Entry& entry : errors.GetEntries())
        text += entry.message + "|";
    return text;
}

long CountOf(const Calls& calls, const std::string& name)
{
    return std::count(calls.begin(), calls.end(), name);
}

// Values by property name; missing ones read as zero, matrices as identity.
class TestProperties : public GpuProgramProperties
{
public:
    float GetFloatWithGlobalFallback(int name) const override
    {
        const auto found = vectors.find(name);
        return found == vectors.end() ? 0.0f : found->second[0];
    }
    void GetVectorWithGlobalFallback(int name, float value[4]) const override
    {
        const auto found = vectors.find(name);
        for (int i = 0; i < 4; ++i)
            value[i] = found == vectors.end() ? 0.0f : found->second[i];
    }
    void GetMatrixWithGlobalFallback(int, Matrix4x4f& matrix) const override
    {
        matrix = Matrix4x4f::identity;
    }
    void ApplyTexEnvToUnit(int name, int dimension, int unit) const override
    {
        appliedTextures.push_back({name, dimension, unit});
    }

    std::map<int, std::vector<float>> vectors;
    mutable std::vector<std::vector<int>> appliedTextures;
};

// Writes the position through the world matrix of local parameters 0-3.
const char kWorldVertexProgram[] = "!!ARBvp1.0\n"
                                   "PARAM world[4] = { program.local[0..3] };\n"
                                   "TEMP p;\n"
                                   "DP4 p.x, world[0], vertex.position;\n"
                                   "DP4 p.y, world[1], vertex.position;\n"
                                   "DP4 p.z, world[2], vertex.position;\n"
                                   "DP4 p.w, world[3], vertex.position;\n"
                                   "MOV result.position, p;\n"
                                   "END\n";
const char kColorFragmentProgram[] = "!!ARBfp1.0\n"
                                     "PARAM color = program.local[0];\n"
                                     "MOV result.color, color;\n"
                                     "END\n";

const int kImageSize = 8;

// One quad over the whole view, drawn through the device's dynamic stream.
std::vector<std::uint8_t> DrawQuad(GfxDevice& device)
{
    glViewport(0, 0, kImageSize, kImageSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DynamicVBO& stream = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    EXPECT_TRUE(stream.GetChunk(1, 4, 0, DynamicVBO::kQuads, &vertices, &indices));
    const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    std::copy(&corners[0][0], &corners[0][0] + 12, static_cast<float*>(vertices));
    stream.ReleaseChunk(4, 0);
    ChannelAssigns channels;
    channels.Bind(0, 1);
    stream.DrawChunk(channels);
    std::vector<std::uint8_t> pixels(kImageSize * kImageSize * 4);
    glReadPixels(0, 0, kImageSize, kImageSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class GpuProgramsOnDevice : public GfxDeviceGL
{
protected:
    void TearDown() override
    {
        for (GpuProgram* program : held)
            ReleaseGpuProgram(program);
        GfxDeviceGL::TearDown();
    }

    GpuProgramGL* Create(const std::string& text)
    {
        GpuProgram* program = CreateGpuProgram(text, errors);
        if (program != nullptr)
            held.push_back(program);
        return static_cast<GpuProgramGL*>(program);
    }

    // The pair of the drawing tests: the world matrix built-in on the vertex
    // stage and the material colour "_Color" on the fragment stage.
    void SetUpPair()
    {
        vertex = Create(kWorldVertexProgram);
        fragment = Create(kColorFragmentProgram);
        ASSERT_TRUE(vertex != nullptr && fragment != nullptr);
        ASSERT_FALSE(vertex->failed);
        ASSERT_FALSE(fragment->failed);
        AddMatrixParameter(vertexParams, 0, PropertyID("_Object2World"), 4, 4);
        AddValueParameter(fragmentParams, 0, 4, "_Color");
        properties.vectors[PropertyID("_Color")] = {1, 0, 0, 1};
    }

    ShaderErrors errors;
    std::vector<GpuProgram*> held;
    GpuProgramGL* vertex = nullptr;
    GpuProgramGL* fragment = nullptr;
    GpuProgramParameters vertexParams;
    GpuProgramParameters fragmentParams;
    TestProperties properties;
};
} // namespace

TEST(GpuProgramText, HeadersDecideSupport)
{
    const struct
    {
        const char* text;
        bool supported;
    } cases[] = {
        {"!!ARBvp1.0\nEND\n", true},
        {"3.0-!!ARBvp1.0", true},
        {"!!ARBfp1.0", true},
        {"3.0-!!ARBfp1.0", true},
        {"!!GLSL", true},
        {"!!GLES", false},
        {"vs_2_0", false},
        {"sce_fp_rsx x", false},
        {"ps_dx11", false},
        {"!!error", true},
        {"", true},
        {"!!ARBVP1.0", true},
        {"VS_2_0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGpuProgramTextSupported(c.text), c.supported) << c.text;

    ConsoleCapture console;
    EXPECT_FALSE(IsGpuProgramTextSupported("!!ATIfs1.0"));
    EXPECT_EQ(console.Finish(), "@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
}

TEST_F(GpuProgramsOnDevice, CreationByHeaderAndUnusableTextsReportedOnce)
{
    ConsoleCapture console;
    EXPECT_EQ(Create("!!error"), nullptr);
    EXPECT_EQ(Create("!!error"), nullptr);
    EXPECT_EQ(Create("vs_1_1 anything"), nullptr);
    EXPECT_EQ(Create("!!GLES void main"), nullptr);
    EXPECT_EQ(Create("!!ATIfs1.0 x"), nullptr);
    EXPECT_EQ(console.Finish(), "Shader had programs with errors, disabling subshader\n"
                                "@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
    EXPECT_TRUE(errors.GetEntries().empty());

    EXPECT_EQ(Create(""), nullptr);
    EXPECT_EQ(Create("!!ARBFP1.0\nEND"), nullptr);
    EXPECT_EQ(Create("abc"), nullptr);
    EXPECT_EQ(ErrorText(errors), "Empty program string|Unrecognized program string: !!ARBFP1.0 ...|"
                                 "Unrecognized program string: abc ...|");
    EXPECT_EQ(errors.GetEntries().begin()->line, -1);
    ShaderErrors second;
    EXPECT_EQ(CreateGpuProgram("", second), nullptr);
    EXPECT_TRUE(second.GetEntries().empty());

    GpuProgram* glsl = Create("!!GLSL");
    ASSERT_NE(glsl, nullptr);
    EXPECT_EQ(glsl->kind, kGpuProgramGLSL);
    EXPECT_FALSE(glsl->failed);
    EXPECT_EQ(static_cast<GpuProgramGL*>(glsl)->GetGLProgram(0), 0u);
}

TEST_F(GpuProgramsOnDevice, ArbProgramsCompileWithTheirLevelPrefixSkipped)
{
    GpuProgramGL* vp = Create("3.0-!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->kind, kGpuProgramARBVertex);
    EXPECT_FALSE(vp->failed);
    EXPECT_TRUE(vp->IsSupported());
    EXPECT_EQ(vp->source, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    EXPECT_NE(vp->glPrograms[0], 0u);

    gGraphicsCaps.shaderCaps = 20;
    GpuProgramGL* level30 = Create("3.0-!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
    ASSERT_NE(level30, nullptr);
    EXPECT_EQ(level30->kind, kGpuProgramARBFragment);
    EXPECT_TRUE(level30->failed);
    EXPECT_FALSE(level30->IsSupported());

    ConsoleCapture console;
    GpuProgramGL* broken = Create("!!ARBfp1.0\nNOPE;\nEND\n");
    const std::string log = console.Finish();
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->failed);
    EXPECT_EQ(broken->glPrograms[0], 0u);
    EXPECT_EQ(log.rfind("ARB shader compile error: ", 0), 0u) << log;
    EXPECT_NE(log.find(" for !!ARBfp1.0\nNOPE;\nEND\n\n"), std::string::npos) << log;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuProgramsOnDevice, WorkaroundsRewriteTheTextBeforeCompiling)
{
    gGraphicsCaps.oldGeForceFX = true;
    gGraphicsCaps.isATIVendor = true;
    GpuProgramGL* fp = Create("!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\nPARAM c = program.local[1];\n"
                              "MOV result.color, program.local[2];\nEND\n");
    ASSERT_NE(fp, nullptr);
    EXPECT_FALSE(fp->failed);
    EXPECT_EQ(fp->source,
              "!!ARBfp1.0\n\nPARAM c = program.env[1];\nMOV result.color, program.env[2];\nEND\n");
    GpuProgramGL* vp = Create("!!ARBvp1.0\nMOV result.position, program.local[0];\nEND\n"
                              "#OPTION ARB_precision_hint_fastest;");
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->source, "!!ARBvp1.0\nMOV result.position, program.local[0];\nEND\n#");
}

TEST_F(GpuProgramsOnDevice, OneTextGivesOneSharedObject)
{
    const std::string text = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n#shared";
    GpuProgram* first = CreateGpuProgram(text, errors);
    GpuProgram* second = CreateGpuProgram(text, errors);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->referenceCount, 2);
    ReleaseGpuProgram(second);
    EXPECT_EQ(first->referenceCount, 1);
    EXPECT_EQ(CreateGpuProgram(text, errors), first);
    ReleaseGpuProgram(first);
    ReleaseGpuProgram(first);
    GpuProgram* again = Create(text);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->referenceCount, 1);
}

TEST(GpuProgramParameters, NamesSortIntoBuiltinsScaleOffsetsAndMaterialValues)
{
    GpuProgramParameters params;
    AddValueParameter(params, 7, 3, "_WorldSpaceCameraPos");
    AddValueParameter(params, 2, 4, "_MainTex_ST");
    AddValueParameter(params, 3, 3, "_MainTex_ST");
    AddValueParameter(params, 4, 4, "_ST");
    AddValueParameter(params, 5, 1, "_Shininess");
    ASSERT_EQ(params.builtins.vectorCount, 1);
    EXPECT_EQ(params.builtins.vectors[0].index, 7);
    EXPECT_EQ(params.builtins.vectors[0].builtin, 19);
    EXPECT_EQ(params.builtins.vectors[0].dimension, 3);
    EXPECT_EQ(params.builtins.usedVectors, std::uint64_t(1) << 19);
    ASSERT_EQ(params.values.size(), 4u);
    EXPECT_EQ(params.values[0].scaleOffsetTexture, PropertyID("_MainTex"));
    EXPECT_EQ(params.values[0].name, PropertyID("_MainTex_ST"));
    EXPECT_EQ(params.values[1].scaleOffsetTexture, -1);
    EXPECT_EQ(params.values[2].scaleOffsetTexture, -1);
    EXPECT_EQ(params.values[3].dimension, 1);

    AddMatrixParameter(params, 0, PropertyID("glstate_matrix_mvp"), 4, 4);
    AddMatrixParameter(params, 8, PropertyID("_World2Object"), 3, 4);
    AddMatrixParameter(params, 12, PropertyID("_World2Object"), 4, 4);
    AddMatrixParameter(params, 16, PropertyID("_MyMatrix"), 4, 4);
    EXPECT_EQ(params.builtins.matrices[0].index, 0);
    EXPECT_EQ(params.builtins.matrices[4].index, 12);
    EXPECT_EQ(params.builtins.matrices[4].rowCount, 4);
    EXPECT_EQ(params.builtins.matrices[2].index, -1);
    ASSERT_EQ(params.matrices.size(), 1u);
    EXPECT_EQ(params.matrices[0].index, 16);

    // The tables by number, and the 39th built-in entry dropped.
    EXPECT_EQ(GetBuiltinVectorParamIDs()[0], PropertyID("glstate_light0_diffuse"));
    EXPECT_EQ(GetBuiltinVectorParamIDs()[30], PropertyID("mivra_Scale"));
    EXPECT_EQ(GetBuiltinVectorParamIDs()[37], PropertyID("mivra_SHC"));
    EXPECT_EQ(GetBuiltinMatrixParamIDs()[14], PropertyID("glstate_matrix_texture7"));
    GpuProgramParameters full;
    for (int i = 0; i < 40; ++i)
        AddValueParameter(full, i, 4, "mivra_SHC");
    EXPECT_EQ(full.builtins.vectorCount, kBuiltinVectorCount);
    EXPECT_TRUE(full.values.empty());
}

TEST(GpuProgramParameters, ScaleOffsetBindingsTakeTheValuesOfTheirTexture)
{
    GpuProgramParameterBindings bindings;
    const int mainTex = PropertyID("_MainTex");
    EXPECT_TRUE(bindings.Add(0, 4, mainTex));
    EXPECT_TRUE(bindings.Add(1, 2, mainTex));
    EXPECT_TRUE(bindings.Add(0, 5, PropertyID("_BumpMap")));
    const float first[4] = {1, 2, 3, 4};
    const float second[4] = {5, 6, 7, 8};
    SetTextureScaleOffsetParams(bindings, mainTex, first);
    SetTextureScaleOffsetParams(bindings, mainTex, second);
    SetTextureScaleOffsetParams(bindings, -1, first);
    EXPECT_EQ(std::vector<float>(bindings.entries[0].value, bindings.entries[0].value + 4),
              std::vector<float>(second, second + 4));
    EXPECT_EQ(bindings.entries[1].value[0], 5.0f);
    EXPECT_EQ(bindings.entries[2].value[0], 0.0f);
    for (int i = 3; i < kMaxParameterBindings; ++i)
        EXPECT_TRUE(bindings.Add(0, i, mainTex));
    EXPECT_FALSE(bindings.Add(0, 99, mainTex));
    EXPECT_EQ(bindings.count, kMaxParameterBindings);
}

TEST(ArbFogPatches, VertexProgramsWriteTheFogCoordinateAfterThePosition)
{
    const struct
    {
        const char* text;
        const char* patched; // null: refused
    } cases[] = {
        {"!!ARBvp1.0\nMOV result.position, p;\nEND\n",
         "!!ARBvp1.0\nMOV result.position, p;\nMOV result.fogcoord, p.z;\nEND\n"},
        {"!!ARBvp1.0\r\nDP4 result.position.z, m, v;\r\nEND",
         "!!ARBvp1.0\r\nDP4 result.position.z, m, v;\rDP4 result.fogcoord, m, v;\n\nEND"},
        {"!!ARBvp1.0\nDP4 result.position.x, m, v;\nDP4 result.position.z, m, v;\nEND",
         "!!ARBvp1.0\nDP4 result.position.x, m, v;\nDP4 result.position.z, m, v;\nDP4 result.fogcoord, m, "
         "v;\n"
         "END"},
        {"MOV result.position, p;", "MOV result.position, p;MOV result.fogcoord, p.z;\n"},
        {"MOV result.position, p;\nMOV result.fogcoord.x, p.z;\n", nullptr},
        {"MOV result.position, p; # out\n", nullptr},
        {"result.position", nullptr},
        {"!!ARBvp1.0\nMOV result.color, p;\nEND\n", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(PatchVertexProgramFog(text), c.patched != nullptr) << c.text;
        EXPECT_EQ(text, c.patched != nullptr ? c.patched : c.text);
    }
}

TEST(ArbFogPatches, FragmentProgramsGetTheOptionOfTheirMode)
{
    const struct
    {
        const char* text;
        int mode;
        const char* patched; // null: refused
    } cases[] = {
        {"!!ARBfp1.0\nMOV result.color, c;\nEND\n", 3,
         "!!ARBfp1.0\nOPTION ARB_fog_exp2;\nMOV result.color, c;\nEND\n"},
        {"!!ARBfp1.0 # x\r\n\r\nEND", 1, "!!ARBfp1.0 # x\r\n\r\nOPTION ARB_fog_linear;\nEND"},
        {"!!ARBfp1.0\nEND", 2, "!!ARBfp1.0\nOPTION ARB_fog_exp;\nEND"},
        {"!!ARBfp1.0\nOPTION ARB_fog_exp2;\nEND\n", 1, nullptr},
        {"!!ARBfp1.0\n\n", 3, nullptr},
        {"!!ARBfp1.0", 3, nullptr},
        {"!!ARBvp1.0\nEND\n", 3, nullptr},
        {"!!ARBfp1.0\nEND\n", 0, nullptr},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(PatchFragmentProgramFog(text, c.mode), c.patched != nullptr) << c.text;
        EXPECT_EQ(text, c.patched != nullptr ? c.patched : c.text);
    }
}

TEST_F(GpuProgramsOnDevice, StagesCountBindsAndRedundantBinds)
{
    SetUpPair();
    DeviceStateGL& state = device->GetStateGL();
    GfxDeviceStats& stats = device->GetFrameStats();
    stats.SetStatsEnabled(true);
    stats.ResetFrame();
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kVertexProgramBinds), 1);
    EXPECT_EQ(stats.GetRedundantStateChanges(GfxDeviceStats::kVertexProgramBinds), 1);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kFragmentProgramBinds), 1);
    EXPECT_EQ(stats.GetRedundantStateChanges(GfxDeviceStats::kFragmentProgramBinds), 1);
    EXPECT_TRUE(device->IsShaderActive(1));
    EXPECT_EQ(state.activeGpuProgramKind[2], kGpuProgramARBFragment);
    EXPECT_EQ(state.activeGpuProgramName[2], int(fragment->glPrograms[0]));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));

    // Back to fixed function: one change per stage, then redundant.
    device->GetTextureOwnerStamp(3) = {7, 1};
    device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties);
    device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kVertexProgramBinds), 2);
    EXPECT_EQ(stats.GetRedundantStateChanges(GfxDeviceStats::kVertexProgramBinds), 2);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kFragmentProgramBinds), 2);
    EXPECT_FALSE(device->IsShaderActive(2));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(device->GetTextureOwnerStamp(3).owner, 0);

    // A GLSL program on stage 1 turns the vertex program off and leaves the
    // fragment stage alone.
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    GpuProgram* glsl = Create("!!GLSL");
    {
        RecordingGLDispatch recorder;
        device->SetShaders(glsl, nullptr, nullptr, nullptr, properties);
        EXPECT_EQ(recorder.TakeCalls(), (Calls{"Disable", "UseProgramObjectARB"}));
    }
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(state.activeGpuProgramKind[1], kGpuProgramGLSL);
    EXPECT_EQ(state.activeGpuProgramKind[2], kGpuProgramARBFragment);

    // A context switch forgets the stages; the next bind reaches GL.
    device->InvalidateState();
    EXPECT_EQ(state.activeGpuProgramName[1], -1);
    stats.ResetFrame();
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kVertexProgramBinds), 1);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kFragmentProgramBinds), 1);
}

TEST_F(GpuProgramsOnDevice, DeletingABoundProgramForgetsItsStage)
{
    const std::string text = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n#deleted";
    GpuProgram* program = CreateGpuProgram(text, errors);
    ASSERT_NE(program, nullptr);
    GpuProgramParameters params;
    device->SetShaders(program, &params, nullptr, nullptr, properties);
    EXPECT_NE(device->GetStateGL().activeGpuProgramName[1], -1);
    ReleaseGpuProgram(program);
    EXPECT_EQ(device->GetStateGL().activeGpuProgramKind[1], -1);
    EXPECT_EQ(device->GetStateGL().activeGpuProgramName[1], -1);
    EXPECT_EQ(device->GetStateGL().activeGpuProgramName[2], 0);
}

TEST_F(GpuProgramsOnDevice, AnArbPairDrawsTheMaterialColour)
{
    SetUpPair();
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    for (int i = 0; i < kImageSize * kImageSize; ++i)
    {
        ASSERT_EQ(image[i * 4], 255) << i;
        ASSERT_EQ(image[i * 4 + 1], 0) << i;
        ASSERT_EQ(image[i * 4 + 2], 0) << i;
    }
    // The world matrix reaches the program before each draw: moved off the
    // view, the quad leaves the image black.
    device->GetStateGL().worldMatrix.Get(0, 3) = 2.5f;
    const std::vector<std::uint8_t> moved = DrawQuad(*device);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), 255), kImageSize * kImageSize);
}

TEST_F(GpuProgramsOnDevice, TheExp2FogVariantDrawsFogged)
{
    SetUpPair();
    device->GetStateGL().worldMatrix.Get(2, 3) = 0.5f;
    const float fogColor[4] = {0, 0, 1, 1};
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_DENSITY, 2.0f);
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    DeviceStateGL& state = device->GetStateGL();
    BindGpuProgramStageGL(state, device->GetFrameStats(), &device->GetTextureOwnerStamp(0), 3, 1, vertex);
    BindGpuProgramStageGL(state, device->GetFrameStats(), &device->GetTextureOwnerStamp(0), 3, 2, fragment);
    // Local parameters belong to each GL program: the variant needs the
    // material colour too, as SetShaders gives it under a fog mode.
    fragment->ApplyGpuProgram(fragmentParams, properties);
    ASSERT_NE(fragment->glPrograms[3], 0u);
    ASSERT_NE(vertex->glPrograms[3], 0u);
    EXPECT_EQ(state.activeGpuProgramName[2], int(fragment->glPrograms[3]));

    // Fog coordinate 0.5 at density 2: the factor is exp(-1).
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    EXPECT_NEAR(image[0], 94, 3);
    EXPECT_EQ(image[1], 0);
    EXPECT_NEAR(image[2], 161, 3);

    // The unfogged variant is still the mode 0 one.
    BindGpuProgramStageGL(state, device->GetFrameStats(), &device->GetTextureOwnerStamp(0), 0, 2, fragment);
    EXPECT_EQ(state.activeGpuProgramName[2], int(fragment->glPrograms[0]));
}

TEST_F(GpuProgramsOnDevice, ProgramsThatHandleFogThemselvesGetNoVariant)
{
    GpuProgramGL* fp = Create("!!ARBfp1.0\nOPTION ARB_fog_exp2;\nMOV result.color, fragment.color;\nEND\n");
    GpuProgramGL* vp = Create("!!ARBvp1.0\nMOV result.position, vertex.position;\n"
                              "MOV result.fogcoord, vertex.position.z;\nEND\n");
    ASSERT_TRUE(fp != nullptr && vp != nullptr);
    for (int mode = 1; mode < kFogModeCount; ++mode)
    {
        EXPECT_EQ(fp->GetGLProgram(mode), fp->glPrograms[0]);
        EXPECT_EQ(vp->GetGLProgram(mode), vp->glPrograms[0]);
        EXPECT_EQ(fp->glPrograms[mode], 0u);
    }
}

TEST_F(GpuProgramsOnDevice, BuiltinsAndScaleOffsetsUploadBeforeEachDraw)
{
    SetUpPair();
    AddMatrixParameter(vertexParams, 4, PropertyID("_World2Object"), 4, 4);
    AddValueParameter(vertexParams, 8, 4, "_WorldSpaceCameraPos");
    AddValueParameter(vertexParams, 9, 4, "_MainTex_ST");
    AddValueParameter(fragmentParams, 1, 4, "_LightColor0");
    float(&builtins)[kBuiltinVectorCount][4] = device->GetBuiltinVectors();
    std::copy_n((const float[]){1, 2, 3, 4}, 4, builtins[19]);
    std::copy_n((const float[]){0.5f, 0.25f, 0, 1}, 4, builtins[18]);
    builtins[kBuiltinVectorObjectScale][3] = 2.0f;
    DeviceStateGL& state = device->GetStateGL();
    state.normalization = 2;
    state.worldMatrix.Get(0, 0) = 0.5f;
    state.worldMatrix.Get(1, 1) = 0.5f;
    state.worldMatrix.Get(2, 2) = 0.5f;
    state.worldMatrix.Get(0, 3) = 3.0f;

    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    const float scaleOffset[4] = {2, 3, 0.5f, 0.25f};
    SetTextureScaleOffsetParams(device->GetParameterBindings(), PropertyID("_MainTex"), scaleOffset);
    DrawQuad(*device);

    // Not in the device's table: the device never reads parameters back.
    const auto getLocal = reinterpret_cast<PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC>(
        eglGetProcAddress("glGetProgramLocalParameterfvARB"));
    const auto local = [getLocal](GLenum target, int index)
    {
        float value[4];
        getLocal(target, index, value);
        return std::vector<float>(value, value + 4);
    };
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 0), (std::vector<float>{0.5f, 0, 0, 3}));
    // The inverse of the world matrix with its 3x3 part scaled by 2.
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 4), (std::vector<float>{1, 0, 0, -3}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 7), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 8), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 9), (std::vector<float>{2, 3, 0.5f, 0.25f}));
    EXPECT_EQ(local(GL_FRAGMENT_PROGRAM_ARB, 1), (std::vector<float>{0.5f, 0.25f, 0, 1}));
    // A moved object gets its own inverse; moved back, the old one again.
    state.worldMatrix.Get(0, 3) = 5.0f;
    device->BeforeDrawCall();
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 4), (std::vector<float>{1, 0, 0, -5}));
    state.worldMatrix.Get(0, 3) = 3.0f;
    device->BeforeDrawCall();
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 4), (std::vector<float>{1, 0, 0, -3}));

    // Binding programs again starts a new set of waiting bindings.
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(device->GetParameterBindings().count, 1);
    device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties);
    EXPECT_EQ(device->GetParameterBindings().count, 0);
    RecordingGLDispatch recorder;
    device->BeforeDrawCall();
    EXPECT_TRUE(recorder.TakeCalls().empty());
}

TEST_F(GpuProgramsOnDevice, FragmentTexturesApplyToTheirUnits)
{
    SetUpPair();
    fragmentParams.textures.push_back({3, PropertyID("_MainTex"), 2});
    vertexParams.textures.push_back({1, PropertyID("_Other"), 2});
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(properties.appliedTextures, (std::vector<std::vector<int>>{{PropertyID("_MainTex"), 2, 3}}));
}

TEST_F(GpuProgramsOnDevice, TheAtiEnvironmentCacheSendsEqualValuesOnce)
{
    gGraphicsCaps.isATIVendor = true;
    const float value[4] = {1, 2, 3, 4};
    const float other[4] = {1, 2, 3, 5};
    RecordingGLDispatch recorder;
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, value);
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, value);
    EXPECT_EQ(recorder.TakeCalls(), Calls{"ProgramEnvParameter4fvARB"});
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, other);
    SetProgramParameterGL(kGpuProgramARBFragment, 40, 4, value);
    SetProgramParameterGL(kGpuProgramARBFragment, 40, 4, value);
    EXPECT_EQ(CountOf(recorder.TakeCalls(), "ProgramEnvParameter4fvARB"), 3);
    device->InvalidateState();
    recorder.TakeCalls();
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, other);
    EXPECT_EQ(recorder.TakeCalls(), Calls{"ProgramEnvParameter4fvARB"});

    // The program's own values go the same way, the matrices past the cache.
    GpuProgramGL* fp = Create("!!ARBfp1.0\nPARAM c = program.local[0];\nMOV result.color, c;\nEND\n#ati");
    ASSERT_NE(fp, nullptr);
    ASSERT_FALSE(fp->failed);
    GpuProgramParameters params;
    AddValueParameter(params, 0, 4, "_Color");
    AddMatrixParameter(params, 3, PropertyID("_Matrix"), 4, 4);
    properties.vectors[PropertyID("_Color")] = {1, 2, 3, 4};
    recorder.TakeCalls();
    fp->ApplyGpuProgram(params, properties);
    fp->ApplyGpuProgram(params, properties);
    const Calls calls = recorder.TakeCalls();
    EXPECT_EQ(CountOf(calls, "ProgramEnvParameter4fvARB"), 1);
    EXPECT_EQ(CountOf(calls, "ProgramEnvParameter4fARB"), 8);
    // The matrix rows overwrote entry 3: the next value there is sent.
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, other);
    EXPECT_EQ(recorder.TakeCalls(), Calls{"ProgramEnvParameter4fvARB"});
}
