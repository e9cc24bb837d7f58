// The probe's branches that llvmpipe never takes, on a table of fake GL
// functions that answer like an old card.
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

#include "Tests/TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// FakeGetString returns this for any name other than the version, renderer and vendor. SetUp does
// not reset it, so a test sets it before calling Probe or it inherits the string of the test
// before.
const char* s_Extensions = "";
std::map<GLenum, GLint> s_Integers;
std::map<GLenum, GLint> s_FragmentLimits;

const GLubyte* FakeGetString(GLenum name)
{
    const char* text = name == GL_VERSION    ? "1.5.8 Fake"
                       : name == GL_RENDERER ? "Fake Renderer"
                       : name == GL_VENDOR   ? "Fake Vendor"
                                             : s_Extensions;
    return reinterpret_cast<const GLubyte*>(text);
}

void FakeGetIntegerv(GLenum name, GLint* value)
{
    // Two values are written without asking for the size of the caller's array, so this list and
    // the count of 2 that SetUp stores for GL_NUM_COMPRESSED_TEXTURE_FORMATS must change together.
    if (name == GL_COMPRESSED_TEXTURE_FORMATS)
    {
        // Only DXT1 and DXT5: not enough for S3TC.
        value[0] = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        value[1] = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        return;
    }
    // A name that is not in the map leaves the caller's variable as it was, as real GL does when
    // it rejects an enum.
    if (auto found = s_Integers.find(name); found != s_Integers.end())
        *value = found->second;
}

void FakeGetProgramiv(GLenum target, GLenum name, GLint* value)
{
    // Queries about vertex programs get no answer; only the fragment limits are faked.
    if (target != GL_FRAGMENT_PROGRAM_ARB)
        return;
    if (auto found = s_FragmentLimits.find(name); found != s_FragmentLimits.end())
        *value = found->second;
}

class ProbeOnFakeGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The live table is kept so that TearDown can put it back; later tests in the same process
        // need the real functions.
        m_Saved = gGL;
        m_Table.GetString = FakeGetString;
        m_Table.GetIntegerv = FakeGetIntegerv;
        m_Table.GetProgramivARB = FakeGetProgramiv;
        gGL = &m_Table;
        // Both maps are assigned whole, so nothing a test changes in them reaches the next one.
        s_Integers = {{GL_MAX_TEXTURE_UNITS_ARB, 4},         {GL_MAX_TEXTURE_IMAGE_UNITS_ARB, 0},
                      {GL_MAX_TEXTURE_COORDS_ARB, 6},        {GL_MAX_LIGHTS, 12},
                      {GL_MAX_TEXTURE_SIZE, 2048},           {GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, 512},
                      {GL_NUM_COMPRESSED_TEXTURE_FORMATS, 2}};
        s_FragmentLimits = {{GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, 4095}};
    }
    void TearDown() override { gGL = m_Saved; }

    GraphicsCaps Probe()
    {
        // The capture starts before the probe runs and is finished before the return, so m_Log
        // holds just what this probe printed.
        GraphicsCaps caps;
        ConsoleCapture console;
        InitGraphicsCapsGL(caps);
        m_Log = console.Finish();
        return caps;
    }

    GLDispatch m_Table;
    GLDispatch* m_Saved = nullptr;
    std::string m_Log;
};

TEST_F(ProbeOnFakeGL, OldCardWithoutCubeMapsGetsRestrictedNPOTAndShaderLevel6)
{
    s_Extensions = "GL_ARB_multitexture GL_ARB_texture_non_power_of_two GL_ARB_fragment_program "
                   "GL_EXT_texture_compression_s3tc GL_EXT_framebuffer_object";
    const GraphicsCaps caps = Probe();

    EXPECT_EQ("OpenGL 1.5 [1.5.8 Fake]", caps.fixedVersionString);
    EXPECT_EQ("1.5.8 Fake", caps.driverLibraryString);
    EXPECT_EQ(64.0f, caps.videoMemoryMB);
    // The fake reports 12 lights; the caps stop at 8.
    EXPECT_EQ(8, caps.maxLights);
    EXPECT_EQ(4, caps.maxTexUnits);
    // The fake answers 0 image units, and the caps take the 4 texture units instead. The 6
    // coordinate sets are passed on as they are.
    EXPECT_EQ(4, caps.maxTexImageUnits);
    EXPECT_EQ(6, caps.maxTexCoords);
    EXPECT_EQ(2048, caps.maxRenderTextureSize);
    EXPECT_EQ(1, caps.maxAnisoLevel);
    EXPECT_EQ(1, caps.npotTextures);
    // The extension is in the string, so the list of formats is what turns this off.
    EXPECT_FALSE(caps.hasS3TCCompression);
    // The extension string names neither of these two; they come with the GL version, 1.5.
    EXPECT_TRUE(caps.hasMipLevelBias);
    EXPECT_TRUE(caps.has3DTextures);
    EXPECT_FALSE(caps.hasTwoSidedStencil);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatARGB32]);
    // Framebuffer objects are listed but cube maps are not, so ordinary render textures work while
    // cube ones do not.
    EXPECT_FALSE(caps.hasRenderToCubemap);
    EXPECT_FALSE(caps.hasVertexPrograms);
    EXPECT_EQ(0, caps.vertexProgramMaxAttributes);
    EXPECT_EQ(6, caps.shaderCaps);
    EXPECT_NE(std::string::npos, m_Log.find("    VRAM:     64 MB\n"));
}

TEST_F(ProbeOnFakeGL, WithoutMultitextureEverythingHasOneUnit)
{
    // The fake still answers 4, 0 and 6 for the units, so the ones below show that those answers
    // do not count without GL_ARB_multitexture.
    s_Extensions = "GL_ARB_fragment_program";
    const GraphicsCaps caps = Probe();
    EXPECT_EQ(1, caps.maxTexUnits);
    EXPECT_EQ(1, caps.maxTexImageUnits);
    EXPECT_EQ(1, caps.maxTexCoords);
    EXPECT_EQ(0, caps.npotTextures);
    EXPECT_EQ(5, caps.shaderCaps);
}
} // namespace
