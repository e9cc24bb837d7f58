// GPU programs: the text headers and the program cache, parameter lists and
// built-in names, the ARB fog patches, per-stage binding with its counts, and
// ARB and GLSL programs drawing into the batch master's pbuffer with their
// built-ins and fog variants.
#include "Runtime/GfxDevice/ArbProgramText.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GlslProgramText.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengl/ArbGpuProgram.h"
#include "Runtime/GfxDevice/opengl/DynamicNullVBO.h"
#include "Runtime/GfxDevice/opengl/GlslGpuProgram.h"
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"
#include "Runtime/Math/Matrix4x4.h"

#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RecordingGLDispatch.h"
#include "Tests/TestSupport/LogCapture.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

// The number that FastPropertyName::Init gives the name. The tests depend on equal names giving
// equal numbers, because parameters, property values and scale-offset textures are all compared
// through it.
int PropertyID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// Joins the messages in list order with a bar after each one, so a single comparison checks the
// texts, their order and their number. An empty list gives an empty string.
std::string ErrorText(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::Entry& entry : errors.GetEntries())
        text += entry.message + "|";
    return text;
}

// Matches whole names, so a count of "ProgramEnvParameter4fvARB" leaves out
// "ProgramEnvParameter4fARB". The tests use that difference to tell value uploads from matrix
// rows.
long CountOf(const Calls& calls, const std::string& name)
{
    return std::count(calls.begin(), calls.end(), name);
}

// Values by property name; missing ones read as zero, matrices as identity.
class TestProperties : public GpuProgramProperties
{
public:
    // A float property is the first component of the stored vector, so floats and vectors share
    // one map.
    float GetFloatWithGlobalFallback(int name) const override
    {
        const auto found = vectors.find(name);
        return found == vectors.end() ? 0.0f : found->second[0];
    }
    // Copies four components whatever the parameter's dimension is, so a vector put into the map
    // needs at least four elements.
    void GetVectorWithGlobalFallback(int name, float value[4]) const override
    {
        const auto found = vectors.find(name);
        for (int i = 0; i < 4; ++i)
            value[i] = found == vectors.end() ? 0.0f : found->second[i];
    }
    // The name is ignored: each material matrix reads as identity, which lets _Extra in the GLSL
    // pair leave the sum it multiplies unchanged.
    void GetMatrixWithGlobalFallback(int, Matrix4x4f& matrix) const override
    {
        matrix = Matrix4x4f::identity;
    }
    // Records the request without touching GL. The stored order is name, dimension, unit, which
    // differs from TextureParameter's index, name, dimension.
    void ApplyTexEnvToUnit(int name, int dimension, int unit) const override
    {
        appliedTextures.push_back({name, dimension, unit});
    }

    // Keyed by PropertyID. Tests change entries between two SetShaders calls to see whether a new
    // value is sent.
    std::map<int, std::vector<float>> vectors;
    // Mutable because ApplyTexEnvToUnit is const in the interface yet has to log its calls here.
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
// Reads local parameter 0, the index under which SetUpPair registers "_Color". The two have to
// change together.
const char kColorFragmentProgram[] = "!!ARBfp1.0\n"
                                     "PARAM color = program.local[0];\n"
                                     "MOV result.color, color;\n"
                                     "END\n";

// Gives 64 pixels. The tests that move the quad out of view expect exactly that many bytes of 255,
// one alpha per pixel.
const int kImageSize = 8;

// One quad over the whole view, drawn through the device's dynamic stream.
std::vector<std::uint8_t> DrawQuad(GfxDevice& device)
{
    glViewport(0, 0, kImageSize, kImageSize);
    // Alpha is cleared to 1, so a pixel the quad misses still contributes one byte of 255, and an
    // entirely black image holds kImageSize * kImageSize of them.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DynamicVBO& stream = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Four vertices and no indices. Each vertex is three floats of position, which is why twelve
    // floats are copied into the chunk.
    EXPECT_TRUE(stream.GetChunk(1, 4, 0, DynamicVBO::kQuads, &vertices, &indices));
    // The corners are already in clip space at depth 0, so with an identity world matrix the quad
    // covers all 64 pixels.
    const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    std::copy(&corners[0][0], &corners[0][0] + 12, static_cast<float*>(vertices));
    // The chunk has to be released with the number of vertices written before DrawChunk can use
    // it.
    stream.ReleaseChunk(4, 0);
    ChannelAssigns channels;
    // Connects the position source 0 to slot 1, the slot that feeds vertex.position and gl_Vertex.
    channels.Bind(0, 1);
    stream.DrawChunk(channels);
    // Four bytes per pixel, so pixel i has its red at i * 4, green at i * 4 + 1 and blue at i * 4
    // + 2.
    std::vector<std::uint8_t> pixels(kImageSize * kImageSize * 4);
    glReadPixels(0, 0, kImageSize, kImageSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Fixture for tests that need a live device. Programs made through Create are released in
// TearDown, and errors, parameter lists and properties start fresh for each test because they are
// members.
class GpuProgramsOnDevice : public GfxDeviceGL
{
protected:
    void TearDown() override
    {
        // The programs go before the base class takes the device down, since releasing the last
        // reference deletes GL objects.
        for (GpuProgram* program : held)
            ReleaseGpuProgram(program);
        GfxDeviceGL::TearDown();
    }

    // Creates a program and keeps its reference for TearDown. A text that cannot be used gives
    // null and is not held, while a program that failed to compile is a real object with failed
    // set and is held like the others.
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
        // The four rows take local parameters 0 to 3, the range that kWorldVertexProgram declares
        // as world.
        AddMatrixParameter(vertexParams, 0, PropertyID("_Object2World"), 4, 4);
        AddValueParameter(fragmentParams, 0, 4, "_Color");
        // Opaque red, so a drawn pixel reads 255, 0, 0.
        properties.vectors[PropertyID("_Color")] = {1, 0, 0, 1};
    }

    // Collects the errors of all Create calls in one test, so later checks see earlier entries
    // too.
    ShaderErrors errors;
    // One entry per reference: a text created twice is listed twice and released twice.
    std::vector<GpuProgram*> held;
    GpuProgramGL* vertex = nullptr;
    GpuProgramGL* fragment = nullptr;
    // Tests may add to these lists after SetUpPair, but before the SetShaders call that is to use
    // them.
    GpuProgramParameters vertexParams;
    GpuProgramParameters fragmentParams;
    TestProperties properties;
};
} // namespace

TEST(GpuProgramText, HeadersDecideSupport)
{
    // The check rejects known headers of other platforms and lets the rest through. So "vs_2_0" is
    // refused while "VS_2_0", "!!error" and even the empty text count as supported. The comparison
    // is case-sensitive, and creation sorts out the texts that remain unusable.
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

    // The ATIfs1.0 header is refused like the others but also leaves a message. Comparing the
    // whole captured output shows that nothing else was printed.
    ConsoleCapture console;
    EXPECT_FALSE(IsGpuProgramTextSupported("!!ATIfs1.0"));
    EXPECT_EQ(console.Finish(), "@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
}

TEST_F(GpuProgramsOnDevice, CreationByHeaderAndUnusableTextsReportedOnce)
{
    ConsoleCapture console;
    // Asked for twice on purpose: both calls give null, but the console line about disabling the
    // subshader may appear only once.
    EXPECT_EQ(Create("!!error"), nullptr);
    EXPECT_EQ(Create("!!error"), nullptr);
    // Texts with the header of another platform give null without any output.
    EXPECT_EQ(Create("vs_1_1 anything"), nullptr);
    EXPECT_EQ(Create("!!GLES void main"), nullptr);
    EXPECT_EQ(Create("!!ATIfs1.0 x"), nullptr);
    EXPECT_EQ(console.Finish(), "Shader had programs with errors, disabling subshader\n"
                                "@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
    // None of the texts so far may reach the error list; those that said anything said it on the
    // console.
    EXPECT_TRUE(errors.GetEntries().empty());

    // These three pass the header check but fit no program type, so they are reported through the
    // list instead of the console.
    EXPECT_EQ(Create(""), nullptr);
    EXPECT_EQ(Create("!!ARBFP1.0\nEND"), nullptr);
    EXPECT_EQ(Create("abc"), nullptr);
    // The message quotes only the first line of the text: "!!ARBFP1.0\nEND" is shown as
    // "!!ARBFP1.0 ...".
    EXPECT_EQ(ErrorText(errors), "Empty program string|Unrecognized program string: !!ARBFP1.0 ...|"
                                 "Unrecognized program string: abc ...|");
    // A line of -1 stands for an error that belongs to the text as a whole.
    EXPECT_EQ(errors.GetEntries().begin()->line, -1);
    // The empty text was already reported into the other list. The memory belongs to the text and
    // not to the list, so a fresh list stays empty.
    ShaderErrors second;
    EXPECT_EQ(CreateGpuProgram("", second), nullptr);
    EXPECT_TRUE(second.GetEntries().empty());

    // A bare header has no stages to compile. The program object exists and has not failed, yet
    // its GL name is 0, which makes it a cheap GLSL program for the binding test further down.
    GpuProgram* glsl = Create("!!GLSL");
    ASSERT_NE(glsl, nullptr);
    EXPECT_EQ(glsl->kind, kGpuProgramGLSL);
    EXPECT_FALSE(glsl->failed);
    EXPECT_EQ(static_cast<GpuProgramGL*>(glsl)->GetGLProgram(0), 0u);
}

TEST_F(GpuProgramsOnDevice, ArbProgramsCompileWithTheirLevelPrefixSkipped)
{
    // The "3.0-" prefix only states the level needed. GL would not accept it, so the stored source
    // starts at "!!ARBvp1.0".
    GpuProgramGL* vp = Create("3.0-!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->kind, kGpuProgramARBVertex);
    EXPECT_FALSE(vp->failed);
    EXPECT_TRUE(vp->IsSupported());
    EXPECT_EQ(vp->source, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
    EXPECT_NE(vp->glPrograms[0], 0u);

    // With caps of 20 the device is below the 3.0 that the next text asks for. The program is
    // still created with its kind set, but it is marked failed although its instructions are
    // valid.
    gGraphicsCaps.shaderCaps = 20;
    GpuProgramGL* level30 = Create("3.0-!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
    ASSERT_NE(level30, nullptr);
    EXPECT_EQ(level30->kind, kGpuProgramARBFragment);
    EXPECT_TRUE(level30->failed);
    EXPECT_FALSE(level30->IsSupported());

    ConsoleCapture console;
    // A compile error, unlike an unknown header, gives an object: failed is set and the GL name
    // for mode 0 stays 0.
    GpuProgramGL* broken = Create("!!ARBfp1.0\nNOPE;\nEND\n");
    const std::string log = console.Finish();
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->failed);
    EXPECT_EQ(broken->glPrograms[0], 0u);
    // rfind with start 0 returns 0 only if the log begins with this text, so it is a prefix check.
    EXPECT_EQ(log.rfind("ARB shader compile error: ", 0), 0u) << log;
    // The log quotes the whole program text and adds one line break after it.
    EXPECT_NE(log.find(" for !!ARBfp1.0\nNOPE;\nEND\n\n"), std::string::npos) << log;
    // The failed compile sets a GL error. It has to be consumed, or a later unrelated check would
    // pick it up.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuProgramsOnDevice, WorkaroundsRewriteTheTextBeforeCompiling)
{
    // Both flags are set before Create because the text is rewritten before it is compiled;
    // changing them later would not alter an existing program.
    gGraphicsCaps.oldGeForceFX = true;
    gGraphicsCaps.isATIVendor = true;
    GpuProgramGL* fp = Create("!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\nPARAM c = program.local[1];\n"
                              "MOV result.color, program.local[2];\nEND\n");
    ASSERT_NE(fp, nullptr);
    EXPECT_FALSE(fp->failed);
    // In the fragment program the hint disappears but its line break stays, and program.local
    // becomes program.env with the indices 1 and 2 kept.
    EXPECT_EQ(fp->source,
              "!!ARBfp1.0\n\nPARAM c = program.env[1];\nMOV result.color, program.env[2];\nEND\n");
    // The hint stands in a comment to show that it is removed as plain text, leaving just the "#".
    // The vertex program keeps program.local: only fragment programs move to environment
    // parameters.
    GpuProgramGL* vp = Create("!!ARBvp1.0\nMOV result.position, program.local[0];\nEND\n"
                              "#OPTION ARB_precision_hint_fastest;");
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->source, "!!ARBvp1.0\nMOV result.position, program.local[0];\nEND\n#");
}

TEST_F(GpuProgramsOnDevice, OneTextGivesOneSharedObject)
{
    // The trailing comment makes the text differ from similar programs in other tests, so the
    // reference counts below start from a new cache entry.
    const std::string text = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n#shared";
    GpuProgram* first = CreateGpuProgram(text, errors);
    GpuProgram* second = CreateGpuProgram(text, errors);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The second request found the first object by its text and only raised the count.
    EXPECT_EQ(first->referenceCount, 2);
    ReleaseGpuProgram(second);
    EXPECT_EQ(first->referenceCount, 1);
    // One reference is left, so the text is still cached and this call brings the count back to 2.
    // The two releases that follow then drop it to 0.
    EXPECT_EQ(CreateGpuProgram(text, errors), first);
    ReleaseGpuProgram(first);
    ReleaseGpuProgram(first);
    // After the last release the text is created anew, which a count of 1 shows. This one goes
    // through Create so that TearDown releases it.
    GpuProgram* again = Create(text);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->referenceCount, 1);
}

TEST(GpuProgramParameters, NamesSortIntoBuiltinsScaleOffsetsAndMaterialValues)
{
    // The five names take three routes. "_WorldSpaceCameraPos" goes to the built-ins.
    // "_MainTex_ST" with four components is tied to the texture "_MainTex". The same name with
    // three components, and "_ST" with no texture name before the suffix, stay plain material
    // values with a texture of -1.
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
    // One bit per built-in number: the camera position is number 19, so only bit 19 is set.
    EXPECT_EQ(params.builtins.usedVectors, std::uint64_t(1) << 19);
    ASSERT_EQ(params.values.size(), 4u);
    EXPECT_EQ(params.values[0].scaleOffsetTexture, PropertyID("_MainTex"));
    EXPECT_EQ(params.values[0].name, PropertyID("_MainTex_ST"));
    EXPECT_EQ(params.values[1].scaleOffsetTexture, -1);
    EXPECT_EQ(params.values[2].scaleOffsetTexture, -1);
    EXPECT_EQ(params.values[3].dimension, 1);

    // Built-in matrices have one slot per built-in number, so a name added twice keeps the later
    // entry: "_World2Object" ends with index 12 and four rows, not index 8 and three. Slots that
    // were not filled hold -1, and unknown names such as "_MyMatrix" go to the material matrices.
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
    // Forty additions of one built-in name run past the fixed array. The count stops at
    // kBuiltinVectorCount, and the surplus entries are not turned into material values.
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
    // The arguments are the program kind, the parameter index and the texture name. One texture
    // may have several bindings, here the first two.
    EXPECT_TRUE(bindings.Add(0, 4, mainTex));
    EXPECT_TRUE(bindings.Add(1, 2, mainTex));
    EXPECT_TRUE(bindings.Add(0, 5, PropertyID("_BumpMap")));
    const float first[4] = {1, 2, 3, 4};
    const float second[4] = {5, 6, 7, 8};
    // Two calls for the same texture: the second values replace the first, so a binding stays in
    // place after it has been filled.
    SetTextureScaleOffsetParams(bindings, mainTex, first);
    SetTextureScaleOffsetParams(bindings, mainTex, second);
    // -1 is the texture number of values without a scale-offset and must match no binding.
    SetTextureScaleOffsetParams(bindings, -1, first);
    EXPECT_EQ(std::vector<float>(bindings.entries[0].value, bindings.entries[0].value + 4),
              std::vector<float>(second, second + 4));
    EXPECT_EQ(bindings.entries[1].value[0], 5.0f);
    // The "_BumpMap" binding was given no values and still holds its initial zeros.
    EXPECT_EQ(bindings.entries[2].value[0], 0.0f);
    // Three bindings exist already, so filling starts at 3 and ends with the array exactly full.
    // The next Add returns false and leaves the count alone.
    for (int i = 3; i < kMaxParameterBindings; ++i)
        EXPECT_TRUE(bindings.Add(0, i, mainTex));
    EXPECT_FALSE(bindings.Add(0, 99, mainTex));
    EXPECT_EQ(bindings.count, kMaxParameterBindings);
}

TEST(ArbFogPatches, VertexProgramsWriteTheFogCoordinateAfterThePosition)
{
    // A MOV to the position gains a MOV of its source's z. When the position is written row by
    // row, the DP4 of the z row is repeated with result.fogcoord as its target. The new statement
    // goes in one character behind the semicolon, which with "\r\n" puts it between the two
    // characters. A text that already writes the fog coordinate, or has no usable position write,
    // is refused.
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
        // The patch edits its argument in place, so each case works on a copy. A refused text has
        // to come back exactly as it was.
        std::string text = c.text;
        EXPECT_EQ(PatchVertexProgramFog(text), c.patched != nullptr) << c.text;
        EXPECT_EQ(text, c.patched != nullptr ? c.patched : c.text);
    }
}

TEST(ArbFogPatches, FragmentProgramsGetTheOptionOfTheirMode)
{
    // Modes 1, 2 and 3 select the linear, exp and exp2 options. The option is placed before the
    // first line with content after the header line, so blank lines are skipped and "\r\n" is left
    // intact. Refused are a text with a fog option of its own, one with nothing after the header,
    // a vertex program and mode 0.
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
    // The first call binds both stages. The identical second call must be counted as redundant on
    // each stage and not as a change.
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kVertexProgramBinds), 1);
    EXPECT_EQ(stats.GetRedundantStateChanges(GfxDeviceStats::kVertexProgramBinds), 1);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kFragmentProgramBinds), 1);
    EXPECT_EQ(stats.GetRedundantStateChanges(GfxDeviceStats::kFragmentProgramBinds), 1);
    // Stage 1 is the vertex stage and stage 2 the fragment stage, here and in the state's arrays.
    EXPECT_TRUE(device->IsShaderActive(1));
    EXPECT_EQ(state.activeGpuProgramKind[2], kGpuProgramARBFragment);
    // The state keeps GL names as int, so that -1 can mean unknown next to 0 for no program.
    EXPECT_EQ(state.activeGpuProgramName[2], int(fragment->glPrograms[0]));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));

    // Back to fixed function: one change per stage, then redundant.
    device->GetTextureOwnerStamp(3) = {7, 1};
    device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties);
    device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties);
    // The totals include the binds above: one change and one redundant call with programs, then
    // the same again without them.
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kVertexProgramBinds), 2);
    EXPECT_EQ(stats.GetRedundantStateChanges(GfxDeviceStats::kVertexProgramBinds), 2);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kFragmentProgramBinds), 2);
    EXPECT_FALSE(device->IsShaderActive(2));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    // The stamp was set to owner 7 before the switch. Returning to fixed function has to clear it,
    // so that texture state left by the old owner is not taken as current.
    EXPECT_EQ(device->GetTextureOwnerStamp(3).owner, 0);

    // A GLSL program on stage 1 turns the vertex program off and leaves the
    // fragment stage alone.
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    GpuProgram* glsl = Create("!!GLSL");
    {
        // Records the calls that go through the device's GL table. The exact list shows that the
        // fragment stage got no call at all: one Disable for the ARB vertex program and one bind
        // of the GLSL program.
        RecordingGLDispatch recorder;
        device->SetShaders(glsl, nullptr, nullptr, nullptr, properties);
        EXPECT_EQ(recorder.TakeCalls(), (Calls{"Disable", "UseProgramObjectARB"}));
    }
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(state.activeGpuProgramKind[1], kGpuProgramGLSL);
    // With a GLSL program on stage 1, a null fragment program does not switch stage 2 off, so its
    // ARB program is still recorded as active.
    EXPECT_EQ(state.activeGpuProgramKind[2], kGpuProgramARBFragment);

    // A context switch forgets the stages; the next bind reaches GL.
    device->InvalidateState();
    // -1 matches no GL name, 0 included, so even a bind of nothing would count as a change
    // afterwards.
    EXPECT_EQ(state.activeGpuProgramName[1], -1);
    stats.ResetFrame();
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kVertexProgramBinds), 1);
    EXPECT_EQ(stats.GetStateChanges(GfxDeviceStats::kFragmentProgramBinds), 1);
}

// Failed texts are remembered so that they are reported once, until the
// shut-down empties the cache.
TEST_F(GpuProgramsOnDevice, ClearingTheCacheForgetsEveryText)
{
    const std::string failing = "!!unknown program 171";
    // Two rounds with the same text. In each, the first request reports the error and the second
    // stays silent. The second round can report again only because the cache was cleared at the
    // end of the first.
    for (bool cleared : {false, true})
    {
        SCOPED_TRACE(cleared);
        ShaderErrors first;
        EXPECT_EQ(CreateGpuProgram(failing, first), nullptr);
        EXPECT_EQ(first.GetEntries().size(), 1u);
        ShaderErrors again;
        EXPECT_EQ(CreateGpuProgram(failing, again), nullptr);
        EXPECT_TRUE(again.GetEntries().empty());
        ClearGpuProgramCache();
    }
}

TEST_F(GpuProgramsOnDevice, DeletingABoundProgramForgetsItsStage)
{
    // The trailing comment keeps this text separate in the cache, so the reference here is the
    // only one and the release below really deletes the program.
    const std::string text = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n#deleted";
    GpuProgram* program = CreateGpuProgram(text, errors);
    ASSERT_NE(program, nullptr);
    GpuProgramParameters params;
    device->SetShaders(program, &params, nullptr, nullptr, properties);
    EXPECT_NE(device->GetStateGL().activeGpuProgramName[1], -1);
    // Deletes the program while it is bound. GL may hand the freed name to a new program, and a
    // stage that still recorded it would take the new program for already bound.
    ReleaseGpuProgram(program);
    EXPECT_EQ(device->GetStateGL().activeGpuProgramKind[1], -1);
    EXPECT_EQ(device->GetStateGL().activeGpuProgramName[1], -1);
    // Nothing was bound to the fragment stage, so it keeps 0 and is not marked unknown.
    EXPECT_EQ(device->GetStateGL().activeGpuProgramName[2], 0);
}

TEST_F(GpuProgramsOnDevice, AnArbPairDrawsTheMaterialColour)
{
    SetUpPair();
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    // Each pixel is checked, because the quad covers the whole view and the fragment program
    // writes one constant colour.
    for (int i = 0; i < kImageSize * kImageSize; ++i)
    {
        ASSERT_EQ(image[i * 4], 255) << i;
        ASSERT_EQ(image[i * 4 + 1], 0) << i;
        ASSERT_EQ(image[i * 4 + 2], 0) << i;
    }
    // The world matrix reaches the program before each draw: moved off the
    // view, the quad leaves the image black.
    device->GetStateGL().worldMatrix.Get(0, 3) = 2.5f;
    // SetShaders is not called again, so the moved matrix can only arrive through the draw. The
    // corners at x -1 and 1 land at 1.5 and 3.5, beyond the right edge at 1.
    const std::vector<std::uint8_t> moved = DrawQuad(*device);
    // Only the 64 alpha bytes are 255. A quad that was still fully visible would add 64 red ones
    // and make it 128.
    EXPECT_EQ(std::count(moved.begin(), moved.end(), 255), kImageSize * kImageSize);
}

TEST_F(GpuProgramsOnDevice, TheExp2FogVariantDrawsFogged)
{
    SetUpPair();
    // Moves the quad to z 0.5. The patched vertex program writes that z as the fog coordinate.
    device->GetStateGL().worldMatrix.Get(2, 3) = 0.5f;
    const float fogColor[4] = {0, 0, 1, 1};
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogf(GL_FOG_DENSITY, 2.0f);
    // The device's fog mode is not set, so this binds the plain programs. The direct calls below
    // then ask for mode 3 on each stage.
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    DeviceStateGL& state = device->GetStateGL();
    BindGpuProgramStageGL(state, device->GetFrameStats(), &device->GetTextureOwnerStamp(0), 3, 1, vertex);
    BindGpuProgramStageGL(state, device->GetFrameStats(), &device->GetTextureOwnerStamp(0), 3, 2, fragment);
    // Local parameters belong to each GL program: the variant needs the
    // material colour too, as SetShaders gives it under a fog mode.
    fragment->ApplyGpuProgram(fragmentParams, properties);
    // The variants are made when their mode is first bound, and each one is kept in the slot of
    // its mode.
    ASSERT_NE(fragment->glPrograms[3], 0u);
    ASSERT_NE(vertex->glPrograms[3], 0u);
    EXPECT_EQ(state.activeGpuProgramName[2], int(fragment->glPrograms[3]));

    // Fog coordinate 0.5 at density 2: the factor is exp(-1).
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    // The exp2 factor is exp(-(2 * 0.5)^2), about 0.368. Red keeps 0.368 * 255, about 94, and the
    // blue fog adds 0.632 * 255, about 161. The tolerance of 3 allows for less exact fog
    // arithmetic.
    EXPECT_NEAR(image[0], 94, 3);
    EXPECT_EQ(image[1], 0);
    EXPECT_NEAR(image[2], 161, 3);

    // The unfogged variant is still the mode 0 one.
    BindGpuProgramStageGL(state, device->GetFrameStats(), &device->GetTextureOwnerStamp(0), 0, 2, fragment);
    EXPECT_EQ(state.activeGpuProgramName[2], int(fragment->glPrograms[0]));
}

TEST_F(GpuProgramsOnDevice, ProgramsThatHandleFogThemselvesGetNoVariant)
{
    // One program has its own fog option and the other writes result.fogcoord, so both patches
    // refuse them.
    GpuProgramGL* fp = Create("!!ARBfp1.0\nOPTION ARB_fog_exp2;\nMOV result.color, fragment.color;\nEND\n");
    GpuProgramGL* vp = Create("!!ARBvp1.0\nMOV result.position, vertex.position;\n"
                              "MOV result.fogcoord, vertex.position.z;\nEND\n");
    ASSERT_TRUE(fp != nullptr && vp != nullptr);
    // For each fogged mode the plain program is returned, and the slot of that mode stays 0
    // instead of holding a copy of the name. A copy could lead to the same GL program being
    // deleted twice.
    for (int mode = 1; mode < kFogModeCount; ++mode)
    {
        EXPECT_EQ(fp->GetGLProgram(mode), fp->glPrograms[0]);
        EXPECT_EQ(vp->GetGLProgram(mode), vp->glPrograms[0]);
        EXPECT_EQ(fp->glPrograms[mode], 0u);
    }
}

TEST_F(GpuProgramsOnDevice, LocalValuesReachTheBoundProgramOnlyWhenTheyMayDiffer)
{
    SetUpPair();
    RecordingGLDispatch recorder;
    // Counts the local parameter uploads since the last call, because TakeCalls empties the
    // record. Vectors and matrix rows use different entry points, so both are added up.
    const auto sent = [&recorder]
    {
        const Calls calls = recorder.TakeCalls();
        return CountOf(calls, "ProgramLocalParameter4fvARB") + CountOf(calls, "ProgramLocalParameter4fARB");
    };
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    // Only the colour. The world matrix is a built-in and waits for the draw.
    EXPECT_EQ(sent(), 1);
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    device->BeforeDrawCall();
    // The unchanged colour adds nothing, so all four uploads are the rows of the world matrix.
    EXPECT_EQ(sent(), 4) << "only the world matrix rows, once";
    device->BeforeDrawCall();
    // Neither the matrix nor the binding changed since the last draw call, so nothing is sent.
    EXPECT_EQ(sent(), 0);
    properties.vectors[PropertyID("_Color")] = {0, 1, 0, 1};
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(sent(), 1);
    // Another binding, a context switch or a program bound behind the
    // device's back: the values are sent again.
    device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties);
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(sent(), 1);
    device->InvalidateState();
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(sent(), 1);
    // Only the fragment stage is forgotten. Its one value is the colour, which is therefore sent
    // again.
    device->ForgetBoundProgram(2);
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(sent(), 1);
    // Green shows that the skipped uploads did not leave the older red in the program.
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[1], 255);
}

TEST_F(GpuProgramsOnDevice, BuiltinsAndScaleOffsetsUploadBeforeEachDraw)
{
    SetUpPair();
    // The inverse takes vertex locals 4 to 7, next to the world matrix in 0 to 3. Camera position
    // and scale-offset follow at 8 and 9, so no two parameters overlap.
    AddMatrixParameter(vertexParams, 4, PropertyID("_World2Object"), 4, 4);
    AddValueParameter(vertexParams, 8, 4, "_WorldSpaceCameraPos");
    AddValueParameter(vertexParams, 9, 4, "_MainTex_ST");
    AddValueParameter(fragmentParams, 1, 4, "_LightColor0");
    // A reference to the device's own table: writing here sets what the next draw uploads. Entry
    // 19 is the camera position and entry 18 the light colour.
    float(&builtins)[kBuiltinVectorCount][4] = device->GetBuiltinVectors();
    std::copy_n((const float[]){1, 2, 3, 4}, 4, builtins[19]);
    std::copy_n((const float[]){0.5f, 0.25f, 0, 1}, 4, builtins[18]);
    // The world matrix below shrinks by 0.5, and this scale of 2 undoes it before the inverse is
    // taken: 0.5 * 2 is 1, so the first row of the inverse is 1, 0, 0, -3. The plain inverse would
    // have 2, 0, 0, -6.
    builtins[kBuiltinVectorObjectScale][3] = 2.0f;
    DeviceStateGL& state = device->GetStateGL();
    state.normalization = 2;
    state.worldMatrix.Get(0, 0) = 0.5f;
    state.worldMatrix.Get(1, 1) = 0.5f;
    state.worldMatrix.Get(2, 2) = 0.5f;
    state.worldMatrix.Get(0, 3) = 3.0f;

    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    const float scaleOffset[4] = {2, 3, 0.5f, 0.25f};
    // Has to follow SetShaders, because binding programs starts a new set of waiting bindings and
    // values given earlier would have nothing to go to.
    SetTextureScaleOffsetParams(device->GetParameterBindings(), PropertyID("_MainTex"), scaleOffset);
    DrawQuad(*device);

    // Not in the device's table: the device never reads parameters back.
    const auto getLocal = reinterpret_cast<PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC>(
        eglGetProcAddress("glGetProgramLocalParameterfvARB"));
    // Reads from the program currently bound to the target, so it is only meaningful while the
    // pair stays bound.
    const auto local = [getLocal](GLenum target, int index)
    {
        float value[4];
        getLocal(target, index, value);
        return std::vector<float>(value, value + 4);
    };
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 0), (std::vector<float>{0.5f, 0, 0, 3}));
    // The inverse of the world matrix with its 3x3 part scaled by 2.
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 4), (std::vector<float>{1, 0, 0, -3}));
    // The last row of the inverse, the fourth of the rows starting at local 4, shows that the
    // whole matrix was uploaded.
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 7), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 8), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 9), (std::vector<float>{2, 3, 0.5f, 0.25f}));
    EXPECT_EQ(local(GL_FRAGMENT_PROGRAM_ARB, 1), (std::vector<float>{0.5f, 0.25f, 0, 1}));
    // A moved object gets its own inverse; moved back, the old one again.
    state.worldMatrix.Get(0, 3) = 5.0f;
    // BeforeDrawCall is enough to upload the changed built-ins, without drawing anything.
    device->BeforeDrawCall();
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 4), (std::vector<float>{1, 0, 0, -5}));
    // Going back to an earlier matrix must not leave the inverse for 5 in place, which a cached
    // inverse could do if it were not compared with the current world matrix.
    state.worldMatrix.Get(0, 3) = 3.0f;
    device->BeforeDrawCall();
    EXPECT_EQ(local(GL_VERTEX_PROGRAM_ARB, 4), (std::vector<float>{1, 0, 0, -3}));

    // Binding programs again starts a new set of waiting bindings; binding
    // none, or a context switch, ends them with the built-in lists.
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"no programs bound", [&] { device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties); }},
        {"the device's state forgotten", [&] { device->InvalidateState(); }},
    };
    for (const auto& [what, end] : ends)
    {
        SCOPED_TRACE(what);
        device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
        // Still 1 in the second round: the binding for "_MainTex_ST" is replaced with the set and
        // does not pile up.
        EXPECT_EQ(device->GetParameterBindings().count, 1);
        end();
        EXPECT_EQ(device->GetParameterBindings().count, 0);
        // The recorder starts after the binding has ended, so it sees only the calls of
        // BeforeDrawCall. There must be none, because neither built-in lists nor waiting bindings
        // may outlive the programs.
        RecordingGLDispatch recorder;
        device->BeforeDrawCall();
        EXPECT_TRUE(recorder.TakeCalls().empty());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(GpuProgramsOnDevice, FragmentTexturesApplyToTheirUnits)
{
    SetUpPair();
    // The fields are index, name and dimension. For an ARB fragment program the index is the
    // texture unit, so the recorded call reads name, 2, 3.
    fragmentParams.textures.push_back({3, PropertyID("_MainTex"), 2});
    // A texture on the vertex list must not be applied; the expected list holds the fragment one
    // alone.
    vertexParams.textures.push_back({1, PropertyID("_Other"), 2});
    device->SetShaders(vertex, &vertexParams, fragment, &fragmentParams, properties);
    EXPECT_EQ(properties.appliedTextures, (std::vector<std::vector<int>>{{PropertyID("_MainTex"), 2, 3}}));
}

TEST_F(GpuProgramsOnDevice, TheAtiEnvironmentCacheSendsEqualValuesOnce)
{
    // Set before any parameter is sent and before the program is created: it sends fragment values
    // to the environment parameters and also rewrites program.local in the text.
    gGraphicsCaps.isATIVendor = true;
    const float value[4] = {1, 2, 3, 4};
    // Differs from value in the last component only, so a comparison of fewer than four components
    // would miss the change.
    const float other[4] = {1, 2, 3, 5};
    RecordingGLDispatch recorder;
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, value);
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, value);
    EXPECT_EQ(recorder.TakeCalls(), Calls{"ProgramEnvParameter4fvARB"});
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, other);
    SetProgramParameterGL(kGpuProgramARBFragment, 40, 4, value);
    SetProgramParameterGL(kGpuProgramARBFragment, 40, 4, value);
    // One upload for the changed entry 3 and two for entry 40. Entry 40 lies outside the cache, so
    // equal values there are sent each time.
    EXPECT_EQ(CountOf(recorder.TakeCalls(), "ProgramEnvParameter4fvARB"), 3);
    device->InvalidateState();
    // Drops the calls that the invalidation itself may have made, so that the next check sees one
    // upload only.
    recorder.TakeCalls();
    // The same value that entry 3 received last. It is sent again because the invalidation emptied
    // the cache.
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, other);
    EXPECT_EQ(recorder.TakeCalls(), Calls{"ProgramEnvParameter4fvARB"});

    // The program's own values go the same way, the matrices past the cache.
    GpuProgramGL* fp = Create("!!ARBfp1.0\nPARAM c = program.local[0];\nMOV result.color, c;\nEND\n#ati");
    ASSERT_NE(fp, nullptr);
    ASSERT_FALSE(fp->failed);
    GpuProgramParameters params;
    AddValueParameter(params, 0, 4, "_Color");
    // The four rows take entries 3 to 6, on purpose over the entry used above.
    AddMatrixParameter(params, 3, PropertyID("_Matrix"), 4, 4);
    properties.vectors[PropertyID("_Color")] = {1, 2, 3, 4};
    recorder.TakeCalls();
    fp->ApplyGpuProgram(params, properties);
    fp->ApplyGpuProgram(params, properties);
    const Calls calls = recorder.TakeCalls();
    // Two applications send the unchanged colour once, but the matrix both times: 2 * 4 rows make
    // 8 calls.
    EXPECT_EQ(CountOf(calls, "ProgramEnvParameter4fvARB"), 1);
    EXPECT_EQ(CountOf(calls, "ProgramEnvParameter4fARB"), 8);
    // The matrix rows overwrote entry 3: the next value there is sent.
    SetProgramParameterGL(kGpuProgramARBFragment, 3, 4, other);
    // Entry 3 had this very value before the matrix was sent. Without forgetting the overwritten
    // entries the cache would skip it and leave a matrix row in its place.
    EXPECT_EQ(recorder.TakeCalls(), Calls{"ProgramEnvParameter4fvARB"});
}

namespace
{
// Both stages in one text: the position through the world matrix built-in,
// the colour from a material value, an array, a matrix, a sampler and a
// generic tangent input that the compiler must keep.
const char kGlslPair[] = "!!GLSL\n"
                         "uniform mat4 _Object2World;\n"
                         "uniform vec4 _Color;\n"
                         "uniform vec4 lights[4];\n"
                         "uniform mat4 _Extra;\n"
                         "uniform sampler2D _MainTex;\n"
                         "#ifdef VERTEX\n"
                         "attribute vec4 tangent;\n"
                         "void main() {\n"
                         "  gl_Position = _Object2World * gl_Vertex + min(abs(tangent), vec4(0.0));\n"
                         "}\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\n"
                         "void main() {\n"
                         "  gl_FragColor = _Color + _Extra * lights[3] + vec4(min(texture2D(_MainTex, "
                         "vec2(0.5)).rgb, vec3(0.0)), 0.0);\n"
                         "}\n"
                         "#endif\n";

// Finds a material value by name, or gives null. The pointer leads into the vector, so it holds
// only while the list is not changed.
const ValueParameter* FindValue(const GpuProgramParameters& params, const char* name)
{
    for (const ValueParameter& value : params.values)
        if (value.name == PropertyID(name))
            return &value;
    return nullptr;
}
} // namespace

TEST(GlslFogPatches, VertexStagesPassTheDepthAfterThePositionWrite)
{
    struct Case
    {
        const char* text;
        const char* patched; // null: refused
    };
    // The added line goes behind the line break that ends the position statement, so a "\r\n"
    // stays whole. The position write must come after the stage marker, be closed by a semicolon
    // and have further text on a later line; otherwise the patch is refused.
    const Case cases[] = {
        {"#ifdef VERTEX\nvoid main(){\n  gl_Position = p;\r\n}\n",
         "#ifdef VERTEX\nvoid main(){\n  gl_Position = p;\r\n_mivra_FogVar = gl_Position.z;\n}\n"},
        {"#ifdef VERTEX\ngl_Position = p;", nullptr},      // nothing after the statement
        {"#ifdef VERTEX\ngl_Position = p;\n\n", nullptr},  // only line breaks after it
        {"#ifdef VERTEX\ngl_Position = p\n}", nullptr},    // no statement end
        {"#ifdef VERTEX", nullptr},                        // marker on the last line
        {"gl_Position = p;\n#ifdef VERTEX\n}\n", nullptr}, // position before the stage
        {"#ifdef FRAGMENT\ngl_Position = p;\n}\n", nullptr},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(PatchGlslVertexFog(text), c.patched != nullptr) << c.text;
        EXPECT_EQ(text, c.patched != nullptr ? c.patched : c.text) << c.text;
    }
}

TEST(GlslFogPatches, FragmentStagesMixTheirFirstOutputTowardsTheFogColour)
{
    // mix gives the fog colour at a factor of 0 and the untouched output at 1, the same sense as
    // the fixed function fog factor.
    const std::string mix =
        "gl_FragData[0].rgb = mix (_mivra_FogColor.rgb, gl_FragData[0].rgb, _patchFog);\n";
    // Indexed by fog mode; the empty first entry keeps the numbers in line. Linear computes z *
    // depth + w, exp raises 2 to the negative scaled depth, and exp2 squares the scaled depth
    // first. Each ends clamped to the range 0 to 1.
    const std::string factors[] = {
        "",
        "  float _patchFog = clamp (_mivra_FogParams.z * _mivra_FogVar + _mivra_FogParams.w, 0.0, 1.0);\n  ",
        "  float _patchFog = _mivra_FogParams.y * _mivra_FogVar;\n"
        "  _patchFog = clamp (exp2(-_patchFog), 0.0, 1.0);\n  ",
        "  float _patchFog = _mivra_FogParams.x * _mivra_FogVar;\n  _patchFog = _patchFog * _patchFog;\n"
        "  _patchFog = clamp (exp2(-_patchFog), 0.0, 1.0);\n  ",
    };
    // gl_FragData[0] wins over an earlier gl_FragColor.
    const std::string head = "#ifdef FRAGMENT\n\ngl_FragColor = a;\ngl_FragData[0] = b;\n";
    // The text is inserted between the output statement and the line after it, so head and the
    // closing "x;" must both survive unchanged.
    for (int mode = 1; mode < kFogModeCount; ++mode)
    {
        std::string text = head + "x;\n";
        EXPECT_TRUE(PatchGlslFragmentFog(text, mode));
        EXPECT_EQ(text, head + factors[mode] + mix + "x;\n") << mode;
    }
    std::string unchanged = head + "x;\n";
    // Mode 0 needs no patch, which counts as success and not as a refusal.
    EXPECT_TRUE(PatchGlslFragmentFog(unchanged, 0));
    EXPECT_EQ(unchanged, head + "x;\n");

    std::string color = "#ifdef FRAGMENT\ngl_FragColor = a;\n}";
    EXPECT_TRUE(PatchGlslFragmentFog(color, 2));
    EXPECT_NE(color.find("gl_FragColor.rgb = mix (_mivra_FogColor.rgb, gl_FragColor.rgb, _patchFog);\n}"),
              std::string::npos);
    // In order: no output is written, nothing follows the output statement, the write stands
    // before the stage marker, and the marker is for the other stage.
    for (const char* refused : {"#ifdef FRAGMENT\nvoid main(){}\n", "#ifdef FRAGMENT\ngl_FragColor = a;",
                                "gl_FragColor = a;\n#ifdef FRAGMENT", "#ifdef VERTEX\ngl_FragColor = a;\n}"})
    {
        std::string text = refused;
        EXPECT_FALSE(PatchGlslFragmentFog(text, 3)) << refused;
        EXPECT_EQ(text, refused);
    }
    // The marker has 8 characters and the two "\r\n" pairs add 4, so the next line with content
    // starts at 12. Without such a line the result is -1.
    EXPECT_EQ(FindLineAfterMarker("#ifdef X\r\n\r\nabc", "#ifdef X"), 12);
    EXPECT_EQ(FindLineAfterMarker("#ifdef X\n\n", "#ifdef X"), -1);
}

TEST(GlslProgramText, StageDefinesGoAfterAVersionLine)
{
    // GLSL wants "#version" before anything but blanks and comments, so the define goes on the
    // line after it, and a missing line break is added first. In the last case "#version" stands
    // behind other code on its line and does not count, so the define goes to the front.
    const char* const cases[][2] = {
        {"\nvoid main(){}\n", "#define VERTEX\n\nvoid main(){}\n"},
        {"\n  #version 120\nvoid main(){}\n", "\n  #version 120\n#define VERTEX\nvoid main(){}\n"},
        {"#version 120", "#version 120\n#define VERTEX\n"},
        {"", "#define VERTEX\n"},
        {"void f(); #version", "#define VERTEX\nvoid f(); #version"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithStageDefine("#define VERTEX\n", c[0]), c[1]) << c[0];
}

TEST(GlslFogPatches, FogParametersFollowTheMode)
{
    float params[4];
    // Density 2 gives 2 / sqrt(ln 2) and 2 / ln 2, which turn the shader's exp2 into a power of e.
    // Start 10 and end 20 give -1 / 10 and 20 / 10, so the linear factor is 1 at depth 10 and 0 at
    // depth 20.
    ComputeGlslFogParams(1, 2.0f, 10.0f, 20.0f, params);
    EXPECT_FLOAT_EQ(params[0], 2.4022448f);
    EXPECT_FLOAT_EQ(params[1], 2.88539f);
    EXPECT_FLOAT_EQ(params[2], -0.1f);
    EXPECT_FLOAT_EQ(params[3], 2.0f);
    // A range too small to divide by gives a constant factor of 0.
    ComputeGlslFogParams(1, 1.0f, 5.0f, 5.00005f, params);
    EXPECT_EQ(params[2], 0.0f);
    EXPECT_EQ(params[3], 0.0f);
    // Mode 3 does not use the linear pair, so both stay 0 even though the range is valid.
    ComputeGlslFogParams(3, 1.0f, 10.0f, 20.0f, params);
    EXPECT_EQ(params[2], 0.0f);
    EXPECT_EQ(params[3], 0.0f);
}

TEST_F(GpuProgramsOnDevice, GlslProgramsLinkAndReadTheirUniformsAndAttributes)
{
    GpuProgramGL* program = Create(kGlslPair);
    ASSERT_NE(program, nullptr);
    ASSERT_FALSE(program->failed) << ErrorText(errors);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_NE(program->glPrograms[0], 0u);
    // Only the six characters of "!!GLSL" are cut, so the stored source still begins with the line
    // break after the header.
    EXPECT_EQ(program->source, std::string(kGlslPair).substr(6));

    const GpuProgramParameters& params = *program->GetParams();
    // Location 0 is valid for a uniform, and -1 marks a built-in that the program does not have.
    EXPECT_GE(params.builtins.matrices[kBuiltinMatrixObjectToWorld].index, 0);
    ASSERT_NE(FindValue(params, "_Color"), nullptr);
    // An array becomes one value per element, with the element number appended to the name. The
    // locations follow on from that of the first element, and there is no entry under the bare
    // name "lights".
    const ValueParameter* first = FindValue(params, "lights0");
    ASSERT_NE(first, nullptr);
    for (int k = 1; k < 4; ++k)
    {
        const ValueParameter* element = FindValue(params, ("lights" + std::to_string(k)).c_str());
        ASSERT_NE(element, nullptr) << k;
        EXPECT_EQ(element->index, first->index + k);
        EXPECT_EQ(element->dimension, 4);
    }
    EXPECT_EQ(FindValue(params, "lights"), nullptr);
    // "_Object2World" is a built-in, so "_Extra" is the only matrix left for the material.
    ASSERT_EQ(params.matrices.size(), 1u);
    EXPECT_EQ(params.matrices[0].name, PropertyID("_Extra"));
    ASSERT_EQ(params.textures.size(), 1u);
    EXPECT_EQ(params.textures[0].name, PropertyID("_MainTex"));
    EXPECT_EQ(params.textures[0].dimension, 2);

    // A "#version" line stays first in both stages and in the fog variants.
    GpuProgramGL* versioned =
        Create("!!GLSL\n#version 120\n#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    ASSERT_FALSE(versioned->failed) << ErrorText(errors);
    // If the fog variant had failed to compile, GetGLProgram would have returned the plain
    // program.
    EXPECT_NE(versioned->GetGLProgram(2), versioned->glPrograms[0]);

    // gl_Vertex is slot 1; the lower-case tangent is generic, at its location + 13.
    const ChannelAssigns& channels = *program->GetChannelAssigns();
    EXPECT_EQ(channels.sources[1], ShaderChannelFromName("VERTEX"));
    // The linker chooses the location, so it is asked for here and not assumed.
    const GLint tangent =
        gGL->GetAttribLocationARB(static_cast<GLhandleARB>(program->glPrograms[0]), "tangent");
    ASSERT_GE(tangent, 0);
    EXPECT_EQ(channels.sources[tangent + 13], ShaderChannelFromName("TANGENT"));
}

TEST_F(GpuProgramsOnDevice, GlslProgramsDrawTheMaterialColourAndNumberTheirSamplers)
{
    GpuProgramGL* program = Create(kGlslPair);
    ASSERT_TRUE(program != nullptr && !program->failed) << ErrorText(errors);
    properties.vectors[PropertyID("_Color")] = {0, 1, 0, 1};
    // A GLSL program holds both stages and its own parameter list, so it goes in the vertex place
    // with null for the rest.
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    EXPECT_EQ(device->GetStateGL().activeGpuProgramName[1], int(program->glPrograms[0]));
    // "lights" has no value and reads as zero, and the shader cancels the sampler with min, so the
    // image is the material colour alone.
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    for (int i = 0; i < kImageSize * kImageSize; ++i)
    {
        ASSERT_EQ(image[i * 4], 0) << i;
        ASSERT_EQ(image[i * 4 + 1], 255) << i;
    }
    // Moved off the view by the world matrix built-in.
    device->GetStateGL().worldMatrix.Get(0, 3) = 2.5f;
    const std::vector<std::uint8_t> moved = DrawQuad(*device);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), 255), kImageSize * kImageSize);

    // The sampler gets unit 0 at every application.
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    // One entry per SetShaders call: textures are applied again even when the program and its
    // values are unchanged.
    ASSERT_EQ(properties.appliedTextures.size(), 2u);
    EXPECT_EQ(properties.appliedTextures[1], (std::vector<int>{PropertyID("_MainTex"), 2, 0}));
    // Starts at -1 so that a read that did not take place cannot pass for unit 0.
    GLint unit = -1;
    glGetUniformiv(program->glPrograms[0], program->GetParams()->textures[0].index, &unit);
    EXPECT_EQ(unit, 0);
}

TEST_F(GpuProgramsOnDevice, GlslValuesReachTheProgramOnlyWhenTheyMayDiffer)
{
    GpuProgramGL* program = Create(kGlslPair);
    ASSERT_TRUE(program != nullptr && !program->failed) << ErrorText(errors);
    properties.vectors[PropertyID("_Color")] = {0, 1, 0, 1};
    RecordingGLDispatch recorder;
    // Adds up the uploads of floats and vectors since the last call. Matrices and samplers use
    // other entry points and are left out.
    const auto vectors = [&recorder]
    {
        const Calls calls = recorder.TakeCalls();
        return CountOf(calls, "Uniform1fvARB") + CountOf(calls, "Uniform2fvARB") +
               CountOf(calls, "Uniform3fvARB") + CountOf(calls, "Uniform4fvARB");
    };
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    // The number is not fixed, because a GL implementation may drop array elements that the shader
    // does not use. It serves as the mark for a complete upload.
    const int first = vectors();
    EXPECT_GE(first, 1);
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    EXPECT_EQ(vectors(), 0);
    properties.vectors[PropertyID("_Color")] = {1, 0, 0, 1};
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    // Only the changed colour is sent, not the full set.
    EXPECT_EQ(vectors(), 1);
    device->SetShaders(nullptr, nullptr, nullptr, nullptr, properties);
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    // After another binding the program gets the full set again, as on the first bind.
    EXPECT_EQ(vectors(), first);
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    EXPECT_EQ(image[0], 255);
    EXPECT_EQ(image[1], 0);
}

TEST_F(GpuProgramsOnDevice, GlslCompileAndLinkErrorsReachThePassList)
{
    GpuProgramGL* broken =
        Create("!!GLSL\n#ifdef VERTEX\nvoid main() {\n  gl_Position = nonsense;\n}\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->failed);
    EXPECT_FALSE(broken->IsSupported());
    // The source of a failed program is given up, while the object itself stays so that its
    // failure is remembered.
    EXPECT_TRUE(broken->source.empty());
    ASSERT_EQ(errors.GetEntries().size(), 1u);
    const ShaderErrors::Entry& entry = *errors.GetEntries().begin();
    EXPECT_TRUE(entry.message.starts_with("GLSL Error in Vertex Shader: ")) << entry.message;
    // The line in the program text, counting its header line.
    EXPECT_EQ(entry.line, 4);
    EXPECT_FALSE(entry.warning);

    // A list of its own, so that the compile error above does not count here.
    ShaderErrors linkErrors;
    // helper is declared but has no body. Each stage compiles, and the error appears only when
    // they are linked.
    GpuProgram* unlinked =
        CreateGpuProgram("!!GLSL\nvoid helper();\n#ifdef VERTEX\nvoid main() {\n"
                         "  helper(); gl_Position = gl_Vertex;\n}\n#endif\n"
                         "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
                         linkErrors);
    // Made without the fixture's Create because of the separate list, so it has to be held by hand
    // for TearDown.
    held.push_back(unlinked);
    EXPECT_TRUE(unlinked->failed);
    ASSERT_EQ(linkErrors.GetEntries().size(), 1u);
    EXPECT_TRUE(linkErrors.GetEntries().begin()->message.starts_with("GLSL Error while linking: "));
    // A link error belongs to no source line and reports 0.
    EXPECT_EQ(linkErrors.GetEntries().begin()->line, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuProgramsOnDevice, GlslArraysAbove99ElementsAreCut)
{
    LogCapture reports;
    // The shader uses the last element of both arrays so that the linker keeps them at full
    // length.
    GpuProgramGL* program = Create("!!GLSL\nuniform vec4 big[120];\nuniform float weights[12];\n"
                                   "#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex + big[119] + "
                                   "vec4(weights[11]); }\n#endif\n"
                                   "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    ASSERT_TRUE(program != nullptr && !program->failed) << ErrorText(errors);
    EXPECT_TRUE(reports.Contains("GLSL: array sizes larger than 99 not supported"));
    const GpuProgramParameters& params = *program->GetParams();
    // 99 elements are kept, numbered 0 to 98. The cut is only logged, and the program stays
    // usable.
    EXPECT_NE(FindValue(params, "big98"), nullptr);
    EXPECT_EQ(FindValue(params, "big99"), nullptr);
    // A number of two digits checks that the suffix is more than a single character.
    const ValueParameter* eleventh = FindValue(params, "weights11");
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(eleventh->dimension, 1);
    EXPECT_EQ(eleventh->index, FindValue(params, "weights0")->index + 11);
}

TEST_F(GpuProgramsOnDevice, UnknownGlAttributesAreReportedAndLeftUnbound)
{
    LogCapture reports;
    // gl_SecondaryColor is a valid GLSL input, so the program links, but it has no channel here.
    GpuProgramGL* program =
        Create("!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex + gl_SecondaryColor; }\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    ASSERT_TRUE(program != nullptr && !program->failed) << ErrorText(errors);
    EXPECT_TRUE(reports.Contains("Unrecognized vertex attribute: gl_SecondaryColor"));
    const ChannelAssigns& channels = *program->GetChannelAssigns();
    // Only gl_Vertex is bound. The unknown attribute must not claim a slot.
    EXPECT_EQ(std::popcount(channels.boundSlots), 1);
    EXPECT_EQ(channels.sources[1], ShaderChannelFromName("VERTEX"));
}

TEST_F(GpuProgramsOnDevice, GlslExp2FogVariantDrawsFogged)
{
    GpuProgramGL* program = Create(kGlslPair);
    ASSERT_TRUE(program != nullptr && !program->failed) << ErrorText(errors);
    properties.vectors[PropertyID("_Color")] = {1, 0, 0, 1};
    device->GetStateGL().worldMatrix.Get(2, 3) = 0.5f;
    // A reference to the device's own fog state. It has to be filled before SetShaders, which
    // picks the variant from the mode and passes the fog values on.
    GfxDevice::FogState& fog = device->GetFogState();
    fog.mode = 3;
    fog.density = 2.0f; // at depth 0.5 the exp2 factor is exp(-1)
    fog.color = {0, 0, 1, 1};
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    ASSERT_NE(program->glPrograms[3], 0u);
    EXPECT_EQ(device->GetStateGL().activeGpuProgramName[1], int(program->glPrograms[3]));
    const std::vector<std::uint8_t> image = DrawQuad(*device);
    // The same numbers as in the ARB fog test: exp(-1) of 255 is about 94 for red, and the rest,
    // about 161, is blue fog.
    EXPECT_NEAR(image[0], 94, 3);
    EXPECT_EQ(image[1], 0);
    EXPECT_NEAR(image[2], 161, 3);
}

TEST_F(GpuProgramsOnDevice, GlslFogVariantsThatFailFallBackQuietly)
{
    // The first position write found is a comment ending the text, so no
    // variant can be patched; the other one's variants do not compile.
    GpuProgramGL* unpatchable = Create("!!GLSL\n#define POSITION gl_Position\n#ifdef VERTEX\n"
                                       "void main() { POSITION = gl_Vertex; }\n#endif\n#ifdef FRAGMENT\n"
                                       "void main() { gl_FragColor = vec4(1.0); }\n#endif\n// gl_Position;");
    // Its own float _mivra_FogColor gets in the way of the colour of that name used by the patch,
    // so the plain program compiles and its fogged variants do not.
    GpuProgramGL* uncompilable =
        Create("!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n"
               "#ifdef FRAGMENT\nfloat _mivra_FogColor;\n"
               "void main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    ASSERT_TRUE(unpatchable != nullptr && !unpatchable->failed) << ErrorText(errors);
    ASSERT_TRUE(uncompilable != nullptr && !uncompilable->failed) << ErrorText(errors);
    // Taken after both programs exist, so that any entry added by a failing variant would show.
    const size_t errorCount = errors.GetEntries().size();
    for (GpuProgramGL* program : {unpatchable, uncompilable})
        for (int mode = 1; mode < kFogModeCount; ++mode)
        {
            device->GetFogState().mode = mode;
            device->SetShaders(program, nullptr, nullptr, nullptr, properties);
            // The plain program is bound in place of the missing variant, and the slot of the mode
            // stays 0.
            EXPECT_EQ(device->GetStateGL().activeGpuProgramName[1], int(program->glPrograms[0])) << mode;
            EXPECT_EQ(program->glPrograms[mode], 0u);
            // The parameters have to fall back as well: locations of a variant would not fit the
            // plain program that is bound.
            EXPECT_EQ(program->ApplyParams(properties), &program->GetParams()->builtins);
        }
    EXPECT_EQ(errors.GetEntries().size(), errorCount);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuProgramsOnDevice, GlslParametersUploadByDimensionAndSamplersCountUnits)
{
    // One uniform for each upload path: a float, a vec3, a scale-offset, a matrix and two
    // samplers. All are used by the shader, because unused ones would not be listed after linking.
    GpuProgramGL* program = Create(
        "!!GLSL\nuniform float _Shininess;\nuniform vec3 _Tint;\nuniform vec4 _MainTex_ST;\n"
        "uniform mat4 _Extra;\nuniform sampler2D _MainTex;\nuniform sampler2D _BumpMap;\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = _Extra * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() {\n"
        "  vec2 uv = gl_FragCoord.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
        "  gl_FragColor = texture2D(_MainTex, uv) + texture2D(_BumpMap, uv) + vec4(_Tint, _Shininess);\n"
        "}\n#endif\n");
    ASSERT_TRUE(program != nullptr && !program->failed) << ErrorText(errors);
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    // Drops the textures of the first binding, so that only those of the second call are checked.
    properties.appliedTextures.clear();

    // Values the program may not have yet: all of them are sent.
    InvalidateBoundProgramValues(1);
    RecordingGLDispatch recorder;
    device->SetShaders(program, nullptr, nullptr, nullptr, properties);
    const Calls calls = recorder.TakeCalls();
    // The program itself is still bound. Only its values were declared unknown, so they are sent
    // without a new bind.
    EXPECT_EQ(CountOf(calls, "UseProgramObjectARB"), 0);
    EXPECT_EQ(CountOf(calls, "Uniform1fvARB"), 1);
    EXPECT_EQ(CountOf(calls, "Uniform3fvARB"), 1);
    EXPECT_EQ(CountOf(calls, "UniformMatrix4fvARB"), 1);
    // One call per sampler, each giving the unit it reads from.
    EXPECT_EQ(CountOf(calls, "Uniform1ivARB"), 2);
    // The scale-offset value waits for its texture instead of uploading.
    EXPECT_EQ(CountOf(calls, "Uniform4fvARB"), 0);
    ASSERT_EQ(device->GetParameterBindings().count, 1);
    EXPECT_EQ(device->GetParameterBindings().entries[0].programKind, kGpuProgramGLSL);
    EXPECT_EQ(device->GetParameterBindings().entries[0].textureName, PropertyID("_MainTex"));

    ASSERT_EQ(properties.appliedTextures.size(), 2u);
    // Units are handed out in the order of this list. The test follows it and does not assume
    // which sampler the linker names first.
    const std::vector<TextureParameter>& textures = program->GetParams()->textures;
    for (int unit = 0; unit < 2; ++unit)
    {
        EXPECT_EQ(properties.appliedTextures[unit][2], unit);
        EXPECT_EQ(properties.appliedTextures[unit][0], textures[unit].name);
        GLint read = -1;
        // Reads the unit back from GL, which shows that the number given to the sampler is the one
        // its texture was applied to.
        glGetUniformiv(program->glPrograms[0], textures[unit].index, &read);
        EXPECT_EQ(read, unit);
    }
}
