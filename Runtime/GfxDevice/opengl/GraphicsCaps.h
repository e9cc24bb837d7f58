#pragma once
// What the GL can do: one global record that the whole engine reads,
// holding its defaults from process start and filled once, on the master
// context, when the device is created.

#include "Runtime/GfxDevice/RenderTextureFormat.h"

#include <string>

enum
{
    kTextureFormatCount = 35,
    kTextureFormatsSupportedByDefault = 13,
    kRenderTextureFormatCount = 4,
};

struct GraphicsCaps
{
    GraphicsCaps();

    std::string rendererString;
    std::string vendorString;
    std::string driverVersionString;
    // "OpenGL major.minor [version string]".
    std::string fixedVersionString;
    std::string driverLibraryString;
    int vendorID = 0;
    int rendererID = 0;
    int shaderCaps = 5;
    float videoMemoryMB = 16.0f;

    int maxLights = 8;
    int maxAnisoLevel = 1;
    int maxTexImageUnits = 1;
    int maxTexCoords = 1;
    int maxTexUnits = 1;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;

    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = true;
    bool hasVertexPrograms = false;
    bool hasFragmentPrograms = false;
    bool hasMultiSample = false;
    bool hasBlendColor = false;
    bool hasBlendSquare = false;
    bool hasSeparateAlphaBlend = false;
    bool hasEdgeClamp = false;
    bool hasS3TCCompression = false;
    bool hasTextureCombiners = false;
    bool hasAutoMipMapGeneration = false;
    bool hasMultitexture = false;
    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount] = {};
    bool hasCubeMaps = false;
    bool has3DTextures = false;
    // 0 none, 1 restricted, 2 full.
    int npotTextures = 0;
    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasPackedDepthStencil = false;
    bool hasRenderTargetStencil = false;
    bool hasRenderTargetDepth = false;
    bool hasRenderTargetThirdFlag = false;
    bool hasTwoSidedStencil = false;
    bool useRGBMDecodingWhileDrawing = true;
    bool hasSwappedVertexColors = false;

    int vertexProgramMaxAttributes = 0;
    int vertexProgramMaxNativeInstructions = 0;
    int fragmentProgramMaxNativeInstructions = 0;
    int fragmentProgramMaxNativeTexInstructions = 0;
    int fragmentProgramMaxNativeALUInstructions = 0;
    int fragmentProgramMaxNativeTemporaries = 0;

    bool hasGLSL = false;
    bool hasTextureEnvCombine3 = false;
    bool hasNVTextureEnvCombine4 = false;
    bool hasDot3 = false;
    bool hasSeparateSpecular = false;
    bool hasVertexBufferObjects = false;
    bool hasCompiledVertexArrays = false;
    bool hasClientStorage = false;
    bool hasTextureRange = false;
    bool hasFences = false;
    bool hasPackedPixelFormats = false;
    bool hasRescaleNormal = false;
    bool hasFramebufferBlit = false;

    // Driver workarounds, chosen by renderer, vendor and system version.
    bool buggyFullscreenToggle = false;
    bool oldGeForceFX = false;
    bool isATIVendor = false;
    bool needsColorAttachmentWithDepthTargets = false;
    bool oldRadeon8500To9200 = false;
    bool force24BitDepthFor16BitSurfaces = false;
    bool buggyPackedDepthStencil = false;
    bool buggySoftShadows = false;
    bool implementationUnusable = false;
    bool slowDeferredPath = false;
};

extern GraphicsCaps gGraphicsCaps;

// Probes the GL of the current context through gGL into the record and logs
// the summary. The entry points must be loaded.
void InitGraphicsCapsGL(GraphicsCaps& caps);

// Whether the current context's extension string names the extension. The
// string is read on the first call and kept for the process's life.
bool HasGLExtension(const char* name);

// Major from the digits before the first '.', minor from the first digit
// after it; the version number is major * 10 + minor ("2.1 ATI-1.5.4" gives 21).
void ParseGLVersion(const char* version, int& major, int& minor, int& versionNumber);

// The shader level of what the record says the GL has: 5, 6, 7, 10, 20 or 30.
int ComputeShaderLevel(const GraphicsCaps& caps);
