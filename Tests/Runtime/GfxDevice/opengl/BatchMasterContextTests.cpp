// The batch-mode master context on EGL (Mesa llvmpipe), and the capability
// probe run on it, checked against GL's own answers.
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"

#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

// Must stand before the EGL header: it keeps the X11 headers out, whose macros such as None and
// Bool clash with names in gtest.
#define EGL_NO_X11 1
#include <EGL/egl.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace
{
// Each test starts its own contexts and TearDown shuts them down, so no test inherits another's.
// Start is called by the test rather than by a SetUp, which leaves room to set an environment
// variable or the reference renderer switch first.
class BatchMasterContext : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ShutDownGraphicsContexts();
        // The variable belongs to the whole process, so it is removed here even when a test stops
        // early; otherwise later tests would start with the workarounds off.
        unsetenv("MIVRA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    }

    // Starts the batch-mode contexts and returns what the console got.
    std::string Start()
    {
        // The capture spans only the start-up, so the returned text holds nothing the test prints
        // afterwards.
        ConsoleCapture console;
        EXPECT_TRUE(StartGraphicsContexts(true));
        return console.Finish();
    }
};

// Needs a current context, so call it after Start: without one glGetString may return null, which
// a std::string cannot be built from.
std::string GLText(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

GLint GLInteger(GLenum name)
{
    // A query that GL rejects leaves the value untouched, so -1 comes back and the comparison
    // fails visibly instead of reading garbage.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// The search resumes one character after each match, so overlapping matches count too. An empty
// part must not be passed, as it would match at every position.
int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(BatchMasterContext, IsA640x480RGBA8D24S8PbufferWithTheCompatibilityProfile)
{
    Start();
    ASSERT_TRUE(IsMasterGraphicsContextValid());
    // In batch mode one handle serves as both master and main context, and it has no window. The
    // tests on destroying contexts below depend on this.
    EXPECT_EQ(GetMasterGraphicsContext(), GetMainGraphicsContext());
    EXPECT_EQ(nullptr, GetGraphicsContextWindow(GetMasterGraphicsContext()));

    // Display and surface are asked of EGL itself, so the size check does not rely on what the
    // context code reports about its own pbuffer.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    ASSERT_NE(EGL_NO_SURFACE, surface);
    EGLint width = 0;
    EGLint height = 0;
    eglQuerySurface(display, surface, EGL_WIDTH, &width);
    eglQuerySurface(display, surface, EGL_HEIGHT, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);

    EXPECT_EQ(8, GLInteger(GL_RED_BITS));
    EXPECT_EQ(8, GLInteger(GL_GREEN_BITS));
    EXPECT_EQ(8, GLInteger(GL_BLUE_BITS));
    EXPECT_EQ(8, GLInteger(GL_ALPHA_BITS));
    EXPECT_EQ(24, GLInteger(GL_DEPTH_BITS));
    EXPECT_EQ(8, GLInteger(GL_STENCIL_BITS));
    // The profile is checked twice, as a bit in the mask and as text in the version string,
    // because the fixed-function queries used below exist only in the compatibility profile.
    EXPECT_NE(0, GLInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
    EXPECT_NE(std::string::npos, GLText(GL_VERSION).find("(Compatibility Profile)"));

    // Framebuffer 0 is the pbuffer: a clear reads back.
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Reads the corner farthest from the origin, the last pixel inside 640 x 480, so the clear is
    // seen to reach the full size.
    glReadPixels(639, 479, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(255, pixel[0]);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(128, pixel[1], 1);
    EXPECT_EQ(0, pixel[2]);
    // GL keeps an error until it is read, so this one check also covers the calls before it.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(BatchMasterContext, LogsTheOpenGLSummary)
{
    const std::string log = Start();
    const std::string version = GLText(GL_VERSION);
    int major = 0;
    int minor = 0;
    // Reads the leading numbers and ignores the rest: "4.5 (Compatibility Profile) Mesa" gives 4
    // and 5.
    ASSERT_EQ(2, std::sscanf(version.c_str(), "%d.%d", &major, &minor));
    std::ostringstream expected;
    expected << "OpenGL:\n"
             << "    Version:  OpenGL " << major << "." << minor << " [" << version << "]\n"
             << "    Renderer: " << GLText(GL_RENDERER) << "\n"
             << "    Vendor:   " << GLText(GL_VENDOR) << "\n"
             << "    VRAM:     64 MB\n"
             << "    Extensions: " << GLText(GL_EXTENSIONS) << "\n";
    // The block is searched for as one string, so the order of the lines, their indentation and
    // the line ends all count.
    EXPECT_NE(std::string::npos, log.find(expected.str())) << log;
    // The expected block above is built from the driver's own strings and would fit another
    // driver. This check and the next tie the test to Mesa's 4.5 compatibility context and
    // llvmpipe.
    EXPECT_NE(std::string::npos, log.find("    Version:  OpenGL 4.5 [4.5 (Compatibility Profile) Mesa "))
        << log;
    EXPECT_NE(std::string::npos, log.find("    Renderer: llvmpipe ")) << log;
}

// Asks GL the same questions as the capability probe and compares field by field. Most expected
// values are computed from the driver's answers, so they follow the driver; the few constants
// state what must hold on this context in particular.
TEST_F(BatchMasterContext, EveryCapabilityAgreesWithGLsOwnAnswers)
{
    Start();
    const GraphicsCaps& caps = gGraphicsCaps;
    // Whole words are compared, not substrings: a plain search for GL_EXT_texture would also
    // succeed on GL_EXT_texture3D.
    std::set<std::string> extensions;
    std::istringstream words(GLText(GL_EXTENSIONS));
    for (std::string word; words >> word;)
        extensions.insert(word);
    auto has = [&](const char* name) { return extensions.count(name) != 0; };
    const std::string version = GLText(GL_VERSION);
    int major = 0;
    int minor = 0;
    std::sscanf(version.c_str(), "%d.%d", &major, &minor);
    // Puts the version into one number for the comparisons below: 4.5 becomes 45, which passes the
    // thresholds 12, 14 and 20.
    const int versionNumber = major * 10 + minor;

    EXPECT_EQ(GLText(GL_RENDERER), caps.rendererString);
    EXPECT_EQ(GLText(GL_VENDOR), caps.vendorString);
    EXPECT_EQ(version, caps.driverVersionString);
    EXPECT_EQ(version, caps.driverLibraryString);
    EXPECT_EQ("OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " [" + version + "]",
              caps.fixedVersionString);
    // Both IDs are 0 on this context, so nothing keyed on a vendor or device number can apply
    // here.
    EXPECT_EQ(0, caps.vendorID);
    EXPECT_EQ(0, caps.rendererID);
    EXPECT_EQ(64.0f, caps.videoMemoryMB);

    // GL reports this limit as a float and the capability is an int, so the table compares the
    // truncated value; 16.0 becomes 16.
    GLfloat anisotropy = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    // Two limits are capped, lights at 8 and texture units at 16, so a driver that offers more
    // still gives the cap. The render texture limit is expected to equal the plain texture limit.
    const struct
    {
        const char* field;
        int actual;
        int expected;
    } integers[] = {
        {"maxLights", caps.maxLights, std::min(GLInteger(GL_MAX_LIGHTS), 8)},
        {"maxAnisoLevel", caps.maxAnisoLevel, static_cast<int>(anisotropy)},
        {"maxTexImageUnits", caps.maxTexImageUnits, GLInteger(GL_MAX_TEXTURE_IMAGE_UNITS)},
        {"maxTexCoords", caps.maxTexCoords, GLInteger(GL_MAX_TEXTURE_COORDS)},
        {"maxTexUnits", caps.maxTexUnits, std::min(GLInteger(GL_MAX_TEXTURE_UNITS), 16)},
        {"maxTextureSize", caps.maxTextureSize, GLInteger(GL_MAX_TEXTURE_SIZE)},
        {"maxCubeMapSize", caps.maxCubeMapSize, GLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE)},
        {"maxRenderTextureSize", caps.maxRenderTextureSize, GLInteger(GL_MAX_TEXTURE_SIZE)},
    };
    for (const auto& field : integers)
        EXPECT_EQ(field.expected, field.actual) << field.field;

    // The function is fetched from EGL rather than taken from the engine's dispatch table, so the
    // expected limits come straight from the driver.
    auto getProgramiv = reinterpret_cast<PFNGLGETPROGRAMIVARBPROC>(eglGetProcAddress("glGetProgramivARB"));
    auto programLimit = [&](GLenum target, GLenum name)
    {
        GLint value = -1;
        getProgramiv(target, name, &value);
        return value;
    };
    // The attribute count alone is capped, at 16. The native limits must come through unchanged,
    // and the texture rule further down reads one of them.
    const struct
    {
        const char* field;
        int actual;
        int expected;
    } programLimits[] = {
        {"vertexProgramMaxAttributes", caps.vertexProgramMaxAttributes,
         std::min(programLimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ATTRIBS_ARB), 16)},
        {"vertexProgramMaxNativeInstructions", caps.vertexProgramMaxNativeInstructions,
         programLimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB)},
        {"fragmentProgramMaxNativeInstructions", caps.fragmentProgramMaxNativeInstructions,
         programLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB)},
        {"fragmentProgramMaxNativeTexInstructions", caps.fragmentProgramMaxNativeTexInstructions,
         programLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB)},
        {"fragmentProgramMaxNativeALUInstructions", caps.fragmentProgramMaxNativeALUInstructions,
         programLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB)},
        {"fragmentProgramMaxNativeTemporaries", caps.fragmentProgramMaxNativeTemporaries,
         programLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB)},
    };
    for (const auto& field : programLimits)
        EXPECT_EQ(field.expected, field.actual) << field.field;

    std::set<GLint> compressedFormats;
    // The count is queried first because the next call writes that many values into the vector
    // without being told its size.
    std::vector<GLint> formats(GLInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS));
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    compressedFormats.insert(formats.begin(), formats.end());
    // The extension alone is not enough: the three DXT formats must also be in the driver's list,
    // and one missing format makes the capability false.
    const bool s3tc = has("GL_EXT_texture_compression_s3tc") &&
                      compressedFormats.count(GL_COMPRESSED_RGB_S3TC_DXT1_EXT) &&
                      compressedFormats.count(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) &&
                      compressedFormats.count(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    const bool fbo = has("GL_EXT_framebuffer_object");
    // Several rows accept either an extension or a GL version that has the feature built in, so at
    // 4.5 hasEdgeClamp is expected with or without its extension. Others, such as hasBlendSquare,
    // follow the extension alone, and hasTwoSidedStencil the version alone.
    const struct
    {
        const char* field;
        bool actual;
        bool expected;
    } flags[] = {
        {"hasAnisoFilter", caps.hasAnisoFilter, has("GL_EXT_texture_filter_anisotropic")},
        {"hasMipLevelBias", caps.hasMipLevelBias, versionNumber >= 14 || has("GL_EXT_texture_lod_bias")},
        {"hasVertexPrograms", caps.hasVertexPrograms, has("GL_ARB_vertex_program")},
        {"hasFragmentPrograms", caps.hasFragmentPrograms, has("GL_ARB_fragment_program")},
        {"hasMultiSample", caps.hasMultiSample, has("GL_ARB_multisample")},
        {"hasBlendColor", caps.hasBlendColor, has("GL_EXT_blend_color") || has("GL_ARB_imaging")},
        {"hasBlendSquare", caps.hasBlendSquare, has("GL_NV_blend_square")},
        {"hasSeparateAlphaBlend", caps.hasSeparateAlphaBlend, has("GL_EXT_blend_func_separate")},
        {"hasEdgeClamp", caps.hasEdgeClamp, has("GL_SGIS_texture_edge_clamp") || versionNumber >= 12},
        {"hasS3TCCompression", caps.hasS3TCCompression, s3tc},
        {"hasTextureCombiners", caps.hasTextureCombiners, true},
        {"hasAutoMipMapGeneration", caps.hasAutoMipMapGeneration,
         versionNumber >= 14 || has("GL_SGIS_generate_mipmap")},
        {"hasMultitexture", caps.hasMultitexture, has("GL_ARB_multitexture")},
        {"RT ARGB32", caps.supportsRenderTextureFormat[kRTFormatARGB32], fbo},
        {"RT Depth", caps.supportsRenderTextureFormat[kRTFormatDepth], has("GL_ARB_depth_texture")},
        {"RT ARGBHalf", caps.supportsRenderTextureFormat[kRTFormatARGBHalf],
         fbo && has("GL_ARB_texture_float") && has("GL_ARB_half_float_pixel")},
        {"RT fourth", caps.supportsRenderTextureFormat[3], false},
        {"hasCubeMaps", caps.hasCubeMaps, has("GL_ARB_texture_cube_map")},
        {"has3DTextures", caps.has3DTextures, has("GL_EXT_texture3D") || versionNumber >= 12},
        {"hasRenderToTexture", caps.hasRenderToTexture, fbo},
        {"hasRenderToCubemap", caps.hasRenderToCubemap, fbo && has("GL_ARB_texture_cube_map")},
        {"hasPackedDepthStencil", caps.hasPackedDepthStencil, has("GL_EXT_packed_depth_stencil")},
        {"hasTwoSidedStencil", caps.hasTwoSidedStencil, versionNumber >= 20},
        {"hasGLSL", caps.hasGLSL,
         has("GL_ARB_shader_objects") && has("GL_ARB_vertex_shader") && has("GL_ARB_fragment_shader")},
        {"hasTextureEnvCombine3", caps.hasTextureEnvCombine3, has("GL_ATI_texture_env_combine3")},
        {"hasNVTextureEnvCombine4", caps.hasNVTextureEnvCombine4, has("GL_NV_texture_env_combine4")},
        {"hasDot3", caps.hasDot3, has("GL_ARB_texture_env_dot3")},
        {"hasSeparateSpecular", caps.hasSeparateSpecular, versionNumber >= 12},
        {"hasVertexBufferObjects", caps.hasVertexBufferObjects, has("GL_ARB_vertex_buffer_object")},
        {"hasCompiledVertexArrays", caps.hasCompiledVertexArrays, has("GL_EXT_compiled_vertex_array")},
        {"hasClientStorage", caps.hasClientStorage, false},
        {"hasTextureRange", caps.hasTextureRange, has("GL_APPLE_texture_range")},
        {"hasFences", caps.hasFences, has("GL_APPLE_fence")},
        {"hasPackedPixelFormats", caps.hasPackedPixelFormats, versionNumber >= 12},
        {"hasRescaleNormal", caps.hasRescaleNormal, has("GL_EXT_rescale_normal") || versionNumber >= 12},
        {"hasFramebufferBlit", caps.hasFramebufferBlit, has("GL_EXT_framebuffer_blit")},
        {"needsColorAttachmentWithDepthTargets", caps.needsColorAttachmentWithDepthTargets, true},
        {"isATIVendor", caps.isATIVendor, false},
        {"buggyPackedDepthStencil", caps.buggyPackedDepthStencil, false},
        {"force24BitDepthFor16BitSurfaces", caps.force24BitDepthFor16BitSurfaces, false},
    };
    for (const auto& flag : flags)
        EXPECT_EQ(flag.expected, flag.actual) << flag.field;

    // Three levels: 0 without the extension, 1 with it but at most 4095 native fragment
    // instructions, 2 above that. A limit of 4095 therefore gives 1 and 4096 gives 2.
    const int npotExpected = !has("GL_ARB_texture_non_power_of_two")             ? 0
                             : caps.fragmentProgramMaxNativeInstructions <= 4095 ? 1
                                                                                 : 2;
    EXPECT_EQ(npotExpected, caps.npotTextures);
    // llvmpipe has all a level-30 card needs.
    EXPECT_EQ(30, caps.shaderCaps);
    // The computed expectations above would also pass on a driver with fewer features. These fixed
    // ones fail if the context loses them.
    EXPECT_EQ(2, caps.npotTextures);
    EXPECT_TRUE(caps.hasS3TCCompression);
}

TEST_F(BatchMasterContext, DisablingTheWorkaroundsLogsTheMessageTwice)
{
    // Set before Start because the start-up acts on it; the final 1 replaces a value that is
    // already there.
    setenv("MIVRA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "YES", 1);
    const std::string log = Start();
    // Exactly two messages are expected, so a start-up that logs it once, or a third time, fails.
    EXPECT_EQ(2, CountOccurrences(log, "GL: disabling graphics workarounds\n")) << log;
    // The same flag is expected to be true after an ordinary start, which shows that the variable
    // changes the capabilities and not just the log.
    EXPECT_FALSE(gGraphicsCaps.needsColorAttachmentWithDepthTargets);
}

TEST_F(BatchMasterContext, TheReferenceRendererIsLlvmpipe)
{
    // The switch must be on before the contexts start, and it is turned off at the end because it
    // outlives the fixture.
    SetForceReferenceRenderer(true);
    Start();
    // rfind limited to position 0 is a prefix test: it returns 0 only if the name begins with
    // "llvmpipe".
    EXPECT_EQ(0, gGraphicsCaps.rendererString.rfind("llvmpipe", 0)) << gGraphicsCaps.rendererString;
    ASSERT_NE(nullptr, std::getenv("LIBGL_ALWAYS_SOFTWARE"));
    EXPECT_STREQ("1", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
    SetForceReferenceRenderer(false);
}

// The counters stand outside the test because the lambdas that raise them capture nothing. They
// are not reset between the steps, so the expected numbers are running totals.
int s_Unbinds = 0;
int s_Invalidations = 0;
int s_Flushes = 0;

TEST_F(BatchMasterContext, ActivationTouchesTheDeviceUnlessAskedNotTo)
{
    Start();
    const GraphicsContextDeviceHooks hooks = {[] { ++s_Unbinds; }, [] { ++s_Invalidations; }};
    SetGraphicsContextDeviceHooks(&hooks);
    // A copy of the dispatch table with only Flush replaced: flushes are counted instead of
    // carried out, and all other calls still reach GL.
    GLDispatch recording = *gGL;
    recording.Flush = [] { ++s_Flushes; };
    GLDispatch* saved = gGL;
    gGL = &recording;

    GraphicsContextHandle* master = GetMasterGraphicsContext();
    // Leaving the device alone skips both hooks but still flushes, so only the flush count moves.
    ActivateGraphicsContext(master, kActivateLeaveDevice);
    EXPECT_EQ(0, s_Unbinds);
    EXPECT_EQ(0, s_Invalidations);
    EXPECT_EQ(1, s_Flushes);

    // The opposite case: both hooks run and the flush count stays at 1.
    ActivateGraphicsContext(master, kActivateNoFlush);
    EXPECT_EQ(1, s_Unbinds);
    EXPECT_EQ(1, s_Invalidations);
    EXPECT_EQ(1, s_Flushes);

    // Without either flag both happen, taking invalidations and flushes to 2.
    EXPECT_TRUE(ActivateMainGraphicsContext());
    EXPECT_EQ(2, s_Invalidations);
    EXPECT_EQ(2, s_Flushes);

    // Without a device nothing is touched.
    SetGraphicsContextDeviceHooks(nullptr);
    MakeGraphicsContextCurrent(master);
    EXPECT_EQ(2, s_Invalidations);
    // The table must be put back before the local copy goes out of scope, since TearDown still
    // shuts the contexts down.
    gGL = saved;
}

// Main and master are the same handle here, so destroying the main context would take the master
// with it. The call leaves both handles and the capabilities as they were.
TEST_F(BatchMasterContext, DestroyingTheMainContextWhileItIsTheMasterDoesNothing)
{
    Start();
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    DestroyMainGraphicsContext();
    EXPECT_TRUE(IsMasterGraphicsContextValid());
    EXPECT_EQ(master, GetMainGraphicsContext());
    EXPECT_EQ(GLText(GL_RENDERER), gGraphicsCaps.rendererString);
}

TEST_F(BatchMasterContext, DestroyingTheMasterAsAnyContextIsReportedAndLeavesNothingDangling)
{
    Start();
    LogCapture reports;
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    DestroyGraphicsContext(master);
    // The function clears the caller's own pointer, so the local variable cannot be used by
    // mistake afterwards.
    EXPECT_EQ(nullptr, master);
    EXPECT_TRUE(reports.Contains("GetMasterGraphicsContext () == contextHandle"));
    EXPECT_FALSE(IsMasterGraphicsContextValid());
    EXPECT_EQ(nullptr, GetMainGraphicsContext());
    // The context is also released from the thread, not just forgotten by the engine.
    EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());

    // Emptied so that the next check can only be met by a report from the activation that follows.
    reports.Clear();
    ActivateMasterGraphicsContext();
    EXPECT_TRUE(reports.Contains("!ctx.IsValid()"));
    EXPECT_FALSE(ActivateMainGraphicsContext());
}

TEST_F(BatchMasterContext, WindowContextsCannotShareWithAPbufferMaster)
{
    Start();
    LogCapture reports;
    ConsoleCapture console;
    // A failed creation returns null and is reported, and the check after it shows that the
    // existing master and main context stay as they are.
    EXPECT_EQ(nullptr, CreateGraphicsContext(320, 240, false, true, false, kContextDepth24Stencil8, 0));
    EXPECT_TRUE(reports.Contains("Unable to create OpenGL context."));
    EXPECT_EQ(GetMasterGraphicsContext(), GetMainGraphicsContext());
}
} // namespace
