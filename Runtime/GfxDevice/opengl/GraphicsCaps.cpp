/*
 * Fills a GraphicsCaps record from the current GL context and rates it with a shader level.
 * InitGraphicsCapsGL reads the identifying strings, settles the version number, logs a summary,
 * probes features and limits, applies the driver workarounds and computes the level last, because
 * each step reads what earlier ones wrote. The extension string is kept in file-level state that
 * HasGLExtension searches for the probes and for outside callers. Everything that queries GL needs
 * gGL loaded and a context current.
 */
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

#include "Runtime/GfxDevice/opengl/DriverWorkarounds.h"
#include "Runtime/GfxDevice/opengl/ExtensionString.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cctype>
#include <vector>

GraphicsCaps gGraphicsCaps;

namespace
{
const std::size_t kMaxDriverDescriptionLength = 199;
const float kDefaultVideoMemoryMB = 64.0f;
// Where GL_NVX_gpu_memory_info reports the dedicated video memory, in KB.
const GLenum kDedicatedVideoMemoryNVX = 0x9047;

std::string s_Extensions;
// Kept apart from the string so that an empty extension list also counts as read and isn't queried
// again.
bool s_ExtensionsRead = false;

std::string GetGLString(GLenum name)
{
    const GLubyte* text = gGL->GetString(name);
    // GetString gives null when the query fails, and a std::string must not be built from null.
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void ReadExtensionString()
{
    s_Extensions = GetGLString(GL_EXTENSIONS);
    s_ExtensionsRead = true;
}

// GL leaves the output untouched when it rejects the name, so presetting it makes the fallback
// survive an unknown query.
int GetGLInteger(GLenum name, int fallback)
{
    GLint value = fallback;
    gGL->GetIntegerv(name, &value);
    return value;
}

int GetProgramLimit(GLenum target, GLenum name)
{
    // A rejected query leaves 0, which callers can't tell from a limit that really is 0.
    GLint value = 0;
    gGL->GetProgramivARB(target, name, &value);
    return value;
}

// Only NVIDIA's drivers tell the video memory through GL; others get the
// default that the anti-aliasing and texture budgets were made for.
float ProbeVideoMemoryMB()
{
    if (!HasGLExtension("GL_NVX_gpu_memory_info"))
        return kDefaultVideoMemoryMB;
    const int kilobytes = GetGLInteger(kDedicatedVideoMemoryNVX, 0);
    // 524288 KB gives 512 MB; a failed or zero answer gives the default.
    return kilobytes > 0 ? kilobytes / 1024.0f : kDefaultVideoMemoryMB;
}

// The extension alone isn't enough: the driver must also list DXT1 without alpha, DXT3 and DXT5
// among its compressed formats.
bool ProbeS3TC()
{
    if (!HasGLExtension("GL_EXT_texture_compression_s3tc"))
        return false;
    const int count = GetGLInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS, 0);
    if (count <= 0)
        return false;
    // GL writes as many values as the count query reported, so the buffer has to be sized from it
    // first.
    std::vector<GLint> formats(count);
    gGL->GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    auto listed = [&](GLint format)
    { return std::find(formats.begin(), formats.end(), format) != formats.end(); };
    return listed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT) && listed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) &&
           listed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
}

// Prints only strings and memory size, so those must be filled before the call; the feature flags
// aren't needed yet.
void LogSummary(const GraphicsCaps& caps)
{
    ConsolePrintf("OpenGL:\n");
    ConsolePrintf("    Version:  %s\n", caps.fixedVersionString.c_str());
    ConsolePrintf("    Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("    Vendor:   %s\n", caps.vendorString.c_str());
    ConsolePrintf("    VRAM:     %i MB\n", static_cast<int>(caps.videoMemoryMB));
    ConsolePrintf("    Extensions: %s\n", s_Extensions.c_str());
}

// Reads hasMultitexture and hasFragmentPrograms, so both must be probed first. A driver reporting
// 4 units, 16 image units and 8 coordinate sets gives maxTexUnits 4, maxTexImageUnits 16 and
// maxTexCoords 8; without fragment programs maxTexCoords would be 4.
void ProbeTextureUnits(GraphicsCaps& caps)
{
    if (!caps.hasMultitexture)
    {
        caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = 1;
        return;
    }
    caps.maxTexUnits = std::clamp(GetGLInteger(GL_MAX_TEXTURE_UNITS_ARB, 1), 1, 16);
    const int imageUnits = GetGLInteger(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, 0);
    // Zero means the query was rejected or gave nothing; the fixed-function unit count then stands
    // in.
    caps.maxTexImageUnits = imageUnits != 0 ? imageUnits : caps.maxTexUnits;
    caps.maxTexCoords = caps.hasFragmentPrograms ? GetGLInteger(GL_MAX_TEXTURE_COORDS_ARB, caps.maxTexUnits)
                                                 : caps.maxTexUnits;
}

// Queries limits only for the program kinds already flagged as present; the limits of an absent
// kind keep the values they had, 0 in a fresh record.
void ProbeProgramLimits(GraphicsCaps& caps, int systemVersion)
{
    if (caps.hasVertexPrograms)
    {
        caps.vertexProgramMaxAttributes =
            std::min(GetProgramLimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ATTRIBS_ARB), 16);
        caps.vertexProgramMaxNativeInstructions =
            GetProgramLimit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
        // No native instructions on a system version below 0x1040 is taken to mean vertex programs
        // run in software, so they are turned off. That also holds ComputeShaderLevel to 7 at
        // most.
        if (caps.vertexProgramMaxNativeInstructions == 0 && systemVersion < 0x1040)
        {
            ConsolePrintf("GL: Disabling software vertex programs\n");
            caps.hasVertexPrograms = false;
        }
    }
    if (caps.hasFragmentPrograms)
    {
        caps.fragmentProgramMaxNativeInstructions =
            GetProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
        caps.fragmentProgramMaxNativeTexInstructions =
            GetProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB);
        caps.fragmentProgramMaxNativeALUInstructions =
            GetProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB);
        caps.fragmentProgramMaxNativeTemporaries =
            GetProgramLimit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB);
    }
}

// The version is major * 10 + minor, so 14 means GL 1.4. Features that later joined core GL are
// accepted by version as well as by extension name, since either is enough to use them.
void ProbeFeatures(GraphicsCaps& caps, int version)
{
    caps.hasBlendSquare = HasGLExtension("GL_NV_blend_square");
    caps.hasBlendColor = HasGLExtension("GL_EXT_blend_color") || HasGLExtension("GL_ARB_imaging");
    caps.hasSeparateAlphaBlend = HasGLExtension("GL_EXT_blend_func_separate");
    caps.hasVertexPrograms = HasGLExtension("GL_ARB_vertex_program");
    caps.hasFragmentPrograms = HasGLExtension("GL_ARB_fragment_program");
    // All three are needed: the objects to compile and link, plus both shader stages.
    caps.hasGLSL = HasGLExtension("GL_ARB_shader_objects") && HasGLExtension("GL_ARB_vertex_shader") &&
                   HasGLExtension("GL_ARB_fragment_shader");
    caps.hasCubeMaps = HasGLExtension("GL_ARB_texture_cube_map");
    caps.hasTextureEnvCombine3 = HasGLExtension("GL_ATI_texture_env_combine3");
    caps.hasNVTextureEnvCombine4 = HasGLExtension("GL_NV_texture_env_combine4");
    caps.hasDot3 = HasGLExtension("GL_ARB_texture_env_dot3");
    caps.hasMultitexture = HasGLExtension("GL_ARB_multitexture");
    caps.hasAnisoFilter = HasGLExtension("GL_EXT_texture_filter_anisotropic");
    caps.hasMipLevelBias = version >= 14 || HasGLExtension("GL_EXT_texture_lod_bias");
    // Client storage is never used, whatever the driver offers.
    caps.hasClientStorage = false;
    caps.hasTextureRange = HasGLExtension("GL_APPLE_texture_range");
    caps.hasS3TCCompression = ProbeS3TC();
    caps.hasVertexBufferObjects = HasGLExtension("GL_ARB_vertex_buffer_object");
    caps.hasCompiledVertexArrays = HasGLExtension("GL_EXT_compiled_vertex_array");
    caps.has3DTextures = HasGLExtension("GL_EXT_texture3D") || version >= 12;
    // Held in a local because the choice between restricted and full support needs the fragment
    // program limits, which are probed at the end.
    const bool hasNPOT = HasGLExtension("GL_ARB_texture_non_power_of_two");
    caps.hasEdgeClamp = HasGLExtension("GL_SGIS_texture_edge_clamp") || version >= 12;
    caps.hasFences = HasGLExtension("GL_APPLE_fence");
    caps.hasRescaleNormal = HasGLExtension("GL_EXT_rescale_normal") || version >= 12;
    caps.hasMultiSample = HasGLExtension("GL_ARB_multisample");
    caps.hasRenderToTexture = HasGLExtension("GL_EXT_framebuffer_object");
    caps.hasPackedDepthStencil = HasGLExtension("GL_EXT_packed_depth_stencil");
    const bool hasFloatTextures =
        HasGLExtension("GL_ARB_texture_float") && HasGLExtension("GL_ARB_half_float_pixel");
    const bool hasDepthTextures = HasGLExtension("GL_ARB_depth_texture");
    caps.hasFramebufferBlit = HasGLExtension("GL_EXT_framebuffer_blit");
    caps.hasAutoMipMapGeneration = version >= 14 || HasGLExtension("GL_SGIS_generate_mipmap");

    // The record's current value is the fallback, so a failed query keeps the default of 8; the
    // result stays within 0 to 8.
    caps.maxLights = std::clamp(GetGLInteger(GL_MAX_LIGHTS, caps.maxLights), 0, 8);
    // The enum belongs to the extension, so it is asked for only when the extension is there.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? GetGLInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;
    caps.maxTextureSize = GetGLInteger(GL_MAX_TEXTURE_SIZE, caps.maxTextureSize);
    caps.maxCubeMapSize = GetGLInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, caps.maxCubeMapSize);
    // Copies the size just probed, so it has to come after that query.
    caps.maxRenderTextureSize = caps.maxTextureSize;

    caps.hasTextureCombiners = true;
    caps.hasSeparateSpecular = version >= 12;
    caps.hasPackedPixelFormats = version >= 12;
    caps.hasTwoSidedStencil = version >= 20;
    caps.hasSwappedVertexColors = false;
    // Only switches formats on; entries from index 13 up keep what the record had.
    for (int format = 0; format < kTextureFormatsSupportedByDefault; ++format)
        caps.supportsTextureFormat[format] = true;
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = caps.hasRenderToTexture;
    // Depends on depth textures alone, whereas the two colour formats also need framebuffer
    // objects.
    caps.supportsRenderTextureFormat[kRTFormatDepth] = hasDepthTextures;
    caps.supportsRenderTextureFormat[kRTFormatARGBHalf] = caps.hasRenderToTexture && hasFloatTextures;
    caps.supportsRenderTextureFormat[3] = false;
    caps.hasRenderToCubemap = caps.hasRenderToTexture && caps.hasCubeMaps;
    caps.hasRenderTargetStencil = true;
    caps.hasRenderTargetDepth = true;
    caps.hasRenderTargetThirdFlag = false;

    // These two read flags set above, and the NPOT choice below reads a limit the second one
    // fills, so the order matters.
    ProbeTextureUnits(caps);
    ProbeProgramLimits(caps, kWorkaroundSystemVersion);
    // A limit of 1024 gives 1 (restricted) and 4096 gives 2 (full). Without fragment programs the
    // limit of a fresh record is 0, which gives 1. Without the extension npotTextures isn't
    // touched.
    if (hasNPOT)
        caps.npotTextures = caps.fragmentProgramMaxNativeInstructions <= 4095 ? 1 : 2;
}
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // The array has no initializer in the struct, so it is filled here: indexes 0 to 12 are true,
    // 13 to 34 false.
    for (int format = 0; format < kTextureFormatCount; ++format)
        supportsTextureFormat[format] = format < kTextureFormatsSupportedByDefault;
}

// Needs a non-null, terminated text. One that doesn't start with a digit gives 0 throughout, and
// "3" alone gives 3, 0 and 30.
void ParseGLVersion(const char* version, int& major, int& minor, int& versionNumber)
{
    major = 0;
    minor = 0;
    const char* cursor = version;
    // The cast matters because isdigit is undefined for negative values, which a plain char above
    // 127 can be.
    for (; std::isdigit(static_cast<unsigned char>(*cursor)); ++cursor)
        major = major * 10 + (*cursor - '0');
    // Just one digit is taken, so the minor stays below 10 and can't spill into the major part of
    // the number: "1.4.2" gives 14.
    if (*cursor == '.' && std::isdigit(static_cast<unsigned char>(cursor[1])))
        minor = cursor[1] - '0';
    versionNumber = major * 10 + minor % 10;
}

bool HasGLExtension(const char* name)
{
    // Whatever the first read returns is kept, so that call needs a current context.
    // InitGraphicsCapsGL reads the string again regardless.
    if (!s_ExtensionsRead)
        ReadExtensionString();
    return ExtensionListHas(s_Extensions.c_str(), name);
}

// Tests run from the lowest demands to the highest, and the first one missed decides the level. It
// works from the record alone, so it must run after the probes and workarounds have settled it.
int ComputeShaderLevel(const GraphicsCaps& caps)
{
    if (!caps.hasMultitexture || caps.maxTexUnits < 2)
        return 5;
    if (!caps.hasCubeMaps || !caps.hasDot3)
        return 6;
    // Getting past level 7 takes at least four texture units along with vertex programs, 3D
    // textures and combiners.
    if (!caps.hasVertexPrograms || caps.maxTexUnits <= 3 || !caps.has3DTextures || !caps.hasTextureCombiners)
        return 7;
    // All four limits must be met together. With 1024 total, 512 texture and 512 ALU instructions
    // and 32 temporaries the level is 30; with 511 ALU instructions the first test fails and the
    // second gives 20.
    auto reaches = [&](int instructions, int texInstructions, int aluInstructions, int temporaries)
    {
        return caps.hasFragmentPrograms && caps.fragmentProgramMaxNativeInstructions >= instructions &&
               caps.fragmentProgramMaxNativeTexInstructions >= texInstructions &&
               caps.fragmentProgramMaxNativeALUInstructions >= aluInstructions &&
               caps.fragmentProgramMaxNativeTemporaries >= temporaries;
    };
    if (reaches(1024, 512, 512, 32))
        return 30;
    if (reaches(96, 32, 64, 16))
        return 20;
    // Everything but the fragment programs is good enough: they are absent or under the limits for
    // level 20.
    return 10;
}

void InitGraphicsCapsGL(GraphicsCaps& caps)
{
    // The probe is the extension string's first reader on a new context.
    ReadExtensionString();
    caps.driverVersionString = GetGLString(GL_VERSION);
    int major = 0;
    int minor = 0;
    int version = 0;
    ParseGLVersion(caps.driverVersionString.c_str(), major, minor, version);
    caps.rendererString = GetGLString(GL_RENDERER);
    caps.vendorString = GetGLString(GL_VENDOR);
    // Runs before the version is formatted or compared, so the logged text and the feature tests
    // both use the numbers it leaves. The raw driver text stays in driverVersionString.
    FixupGLVersion(caps.rendererString, caps.vendorString, version, major, minor);

    caps.fixedVersionString =
        FormatString("OpenGL %d.%d [%s]", major, minor, caps.driverVersionString.c_str());
    // Cuts the text to 199 characters, as the driver's part can be of any length.
    if (caps.fixedVersionString.size() > kMaxDriverDescriptionLength)
        caps.fixedVersionString.resize(kMaxDriverDescriptionLength);
    // No portable way leads from a GL renderer to its PCI device; the fill
    // rate table answers -1 for these.
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.videoMemoryMB = ProbeVideoMemoryMB();
    caps.driverLibraryString = caps.driverVersionString;
    LogSummary(caps);

    ProbeFeatures(caps, version);
    // Comes after the probe, which would otherwise overwrite its changes, and before the level,
    // which has to reflect them.
    ApplyDriverWorkarounds(caps, version, kWorkaroundSystemVersion, s_Extensions.c_str());
    // ProbeProgramLimits stores the attribute count before it may turn vertex programs off, so a
    // leftover count is cleared here.
    if (!caps.hasVertexPrograms)
        caps.vertexProgramMaxAttributes = 0;
    caps.shaderCaps = ComputeShaderLevel(caps);
}
