/*
 * Corrects a reported GL version and a capability record for drivers known to misbehave. Each row
 * compares the renderer, vendor, version or system number and then edits the record in place, so
 * later rows see what earlier ones turned off. ApplyDriverWorkarounds resets the flags first and
 * then runs the groups in a fixed order, with the video memory rows last because they read a
 * capability that an earlier group may clear. Both public fix-ups ask the environment switch
 * before they apply a row.
 */
#include "Runtime/GfxDevice/opengl/DriverWorkarounds.h"

#include "Runtime/GfxDevice/opengl/ExtensionString.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Case-sensitive substring test, so a row that uses it also matches longer names: "ATI Radeon" is
// found in "ATI Radeon HD 4870 OpenGL Engine".
bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Logs the message when workarounds are off.
bool WorkaroundsDisabledLogged()
{
    if (!AreGraphicsDriverWorkaroundsDisabled())
        return false;
    ConsolePrintf("GL: disabling graphics workarounds\n");
    return true;
}

// Takes away render textures completely: the two general flags and each entry of the format table,
// so that code asking about one format gets the same answer as code asking about the feature.
void ClearRenderTextures(GraphicsCaps& caps)
{
    caps.hasRenderToTexture = false;
    caps.hasRenderToCubemap = false;
    // The loop variable must be a reference, or the writes would go to copies and leave the table
    // as it was.
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
}

// Gives the flags a known start, since the rows mostly just set them to true and a value left from
// an earlier use of the record would otherwise stay. A new flag set by a row belongs in this list
// too.
void ClearWorkaroundFlags(GraphicsCaps& caps)
{
    caps.buggyFullscreenToggle = false;
    caps.oldGeForceFX = false;
    caps.isATIVendor = false;
    caps.needsColorAttachmentWithDepthTargets = false;
    caps.oldRadeon8500To9200 = false;
    caps.force24BitDepthFor16BitSurfaces = false;
    caps.buggyPackedDepthStencil = false;
    caps.buggySoftShadows = false;
    caps.implementationUnusable = false;
}

// Rows that depend mainly on the renderer name. Several can match one card: a Radeon HD with
// packed depth stencil takes the last row as well as the HD row when its driver version fits.
void ApplyRendererRows(GraphicsCaps& caps, int systemVersion)
{
    const std::string& renderer = caps.rendererString;
    if (renderer == "ATI Radeon 7000 OpenGL Engine" || renderer == "ATI Radeon 7500 OpenGL Engine")
    {
        ConsolePrintf("GL: disabling 3D textures due to Radeon7x00 quirkiness\n");
        caps.has3DTextures = false;
    }
    if (renderer == "NVIDIA GeForce 8600M GT OpenGL Engine")
    {
        ConsolePrintf(
            "GL: disabling mip map calculation on Render Textures due to memory leak on NVIDIA GeForce "
            "8600 graphics drivers.\n");
        caps.hasAutoMipMapGeneration = false;
    }
    // The version is compared as a whole string, so just this one driver build is affected and
    // another build on the same card keeps its features.
    if (Contains(renderer, "ATI Radeon HD") && caps.driverVersionString == "2.0 ATI-1.5.4")
    {
        ConsolePrintf("GL: broken Radeon HD driver, disabling shadows, render to cubemap, mipmapped render "
                      "textures, FBOs.\n");
        caps.hasRenderToTexture = false;
        // Only the depth entry of the format table is cleared here, which turns off shadows; the
        // other formats keep their entries, unlike in ClearRenderTextures.
        caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
        caps.hasRenderToCubemap = false;
        caps.hasAutoMipMapGeneration = false;
    }
    // System versions hold one decimal digit in each hex digit after the leading 10, so plain
    // integer comparison orders them: 0x1058 (10.5.8) is below 0x1062 (10.6.2) and takes this row,
    // while 0x1062 itself does not.
    if (systemVersion < 0x1062)
        caps.force24BitDepthFor16BitSurfaces = true;
    if (caps.hasPackedDepthStencil && Contains(renderer, "ATI Radeon"))
    {
        ConsolePrintf("GL: buggy packed depth stencil; Deferred rendering will use slower rendering path\n");
        caps.buggyPackedDepthStencil = true;
        caps.slowDeferredPath = true;
    }
}

// Tells the older GeForce cards by their texture limit instead of a list of names: a card
// reporting 4096 goes on, one reporting 8192 returns at once.
void ApplyPreDX10GeForceRows(GraphicsCaps& caps, int systemVersion)
{
    if (!Contains(caps.vendorString, "NVIDIA") || caps.maxTextureSize > 8191)
        return;
    // Here the capability itself is withdrawn, whereas the Radeon row keeps it and raises a flag.
    // The slow deferred path is chosen in both cases.
    if (caps.hasPackedDepthStencil)
    {
        ConsolePrintf(
            "GL: disabling deferred lighting (buggy packed depth stencil on pre-DX10 GeForce cards)\n");
        caps.hasPackedDepthStencil = false;
        caps.slowDeferredPath = true;
        caps.force24BitDepthFor16BitSurfaces = true;
    }
    if (systemVersion <= 0x1061)
    {
        ConsolePrintf("GL: disabling anti-aliasing (buggy drivers on OS X 10.5 on pre-DX10 GeForce cards)\n");
        caps.hasMultiSample = false;
    }
}

// Rows for single old chips, mixed with one setting that applies to all cards. Fragment programs
// may be cleared here, which later decides the video memory floor.
void ApplyOldCardRows(GraphicsCaps& caps, int systemVersion)
{
    const std::string& renderer = caps.rendererString;
    if (renderer == "Intel GMA X3100 OpenGL Engine" && systemVersion <= 0x1052)
    {
        ConsolePrintf("GL: disabling shadows (buggy on GMA X3100 pre-10.5.3)\n");
        ConsolePrintf("GL: disabling render to cubemap (buggy on GMA X3100 pre-10.5.3)\n");
        ConsolePrintf("GL: disabling fragment programs (buggy on GMA X3100 pre-10.5.3)\n");
        caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
        caps.hasRenderToCubemap = false;
        caps.hasFragmentPrograms = false;
    }
    // Stays 0 unless the version string has the expected form. "2.0 ATI-1.5.28" yields 28 and
    // matches; "2.0 ATI-1.5.30" yields 30 and does not. The row just logs an error and leaves the
    // record unchanged.
    int radeonX1Build = 0;
    if (Contains(renderer, "ATI Radeon X1") && systemVersion > 0x1052 &&
        std::sscanf(caps.driverVersionString.c_str(), "2.0 ATI-1.5.%i", &radeonX1Build) == 1 &&
        (radeonX1Build == 28 || radeonX1Build == 29))
        ErrorString(
            "GL: broken Radeon X1xxx driver, shadows and render textures might behave funny. Wait for "
            "Apple to fix it...");
    // Outside any condition: every renderer gets this flag unless the workarounds are switched
    // off.
    caps.needsColorAttachmentWithDepthTargets = true;
    if (renderer == "ATI Radeon 8500 OpenGL Engine" || renderer == "ATI Radeon 9000 OpenGL Engine" ||
        renderer == "ATI Radeon 9200 OpenGL Engine")
        caps.oldRadeon8500To9200 = true;
    if (Contains(renderer, "NVIDIA NV34MAP OpenGL Engine") || Contains(renderer, "NVIDIA GeForce FX 5200"))
        caps.oldGeForceFX = true;
    if (renderer == "Intel GMA 950 OpenGL Engine")
    {
        // This inner row holds for systems before 10.4.7, so 0x1046 takes it and 0x1047 does not.
        // The soft shadow and mip map settings after it apply to the GMA 950 on every system
        // version.
        if (systemVersion < 0x1047)
        {
            ConsolePrintf("GL: Disabling VBO/VP due to macbook crashes\n");
            caps.hasVertexBufferObjects = false;
            caps.hasCompiledVertexArrays = false;
            caps.has3DTextures = false;
            caps.hasVertexPrograms = false;
        }
        ConsolePrintf("GL: Disabling soft shadows because of GMA950 driver bugs\n");
        ConsolePrintf("GL: disabling mip map calculation on Render Textures due to GMA950 driver bugs\n");
        caps.buggySoftShadows = true;
        caps.hasAutoMipMapGeneration = false;
    }
}

// Rows that go by the vendor name, with the GL version and the extension list as further evidence.
void ApplyVendorRows(GraphicsCaps& caps, int versionNumber, const char* extensions)
{
    const std::string& vendor = caps.vendorString;
    if (Contains(vendor, "ATI Technologies"))
        caps.isATIVendor = true;
    // The version number is major times ten plus minor, so below 12 means GL 1.1 or older. The
    // blank in the "S3 " prefix keeps out vendors whose name merely begins with the same two
    // characters.
    if (versionNumber < 12 && Contains(caps.rendererString, "Savage") && HasPrefix(vendor, "S3 "))
    {
        ConsolePrintf("GL: Disabling fullscreen toggle due to S3 Savage crashes\n");
        caps.buggyFullscreenToggle = true;
        ClearRenderTextures(caps);
    }
    // Trusts the extension list over the capability already recorded. A null list counts as not
    // having the extension, so 3D textures are turned off then as well.
    if (HasPrefix(vendor, "S3 ") && !ExtensionListHas(extensions, "GL_EXT_texture3D"))
    {
        ConsolePrintf("GL: Disabling 3D textures because the card does not actually have them\n");
        caps.has3DTextures = false;
    }
}

// Raises implausibly small memory amounts to a floor that depends on fragment program support. A
// reported 16 MB becomes 32 with fragment programs but stays 16 without; 4 MB without them becomes
// 8. An amount equal to the floor is left alone.
void ApplyVideoMemoryRows(GraphicsCaps& caps)
{
    if (caps.hasFragmentPrograms && caps.videoMemoryMB < 32.0f)
    {
        ConsolePrintf("D3D: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
        caps.videoMemoryMB = 32.0f;
    }
    if (!caps.hasFragmentPrograms && caps.videoMemoryMB < 8.0f)
    {
        ConsolePrintf("D3D: VRAM amount suspiciously low (less than 8MB)\n");
        caps.videoMemoryMB = 8.0f;
    }
}
} // namespace

bool AreGraphicsDriverWorkaroundsDisabled()
{
    // Read from the environment on each call and not cached. An unset variable gives null and
    // counts as not disabled; "YES" disables the workarounds, while "1" does not.
    const char* value = std::getenv("MIVRA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    return value != nullptr && CompareStringsNoCase(value, "yes") == 0;
}

void FixupGLVersion(const std::string& renderer, const std::string& vendor, int& versionNumber, int& major,
                    int& minor)
{
    if (WorkaroundsDisabledLogged())
        return;
    // Needs the vendor, one of the two renderer names and a reported version of at least 2.0. A
    // chip of this kind that reports 1.4, passed as 14, keeps its version.
    if (HasPrefix(vendor, "SiS") && (Contains(renderer, "Compatible VGA") || Contains(renderer, "630/730")) &&
        versionNumber >= 20)
    {
        ConsolePrintf("GL: Wrong GL version reported, treating as GL 1.1\n");
        // The combined number and its two parts describe the same version, so all three have to
        // change together.
        versionNumber = 11;
        major = 1;
        minor = 1;
    }
}

void ApplyDriverWorkarounds(GraphicsCaps& caps, int versionNumber, int systemVersion, const char* extensions)
{
    // Done before the switch is asked, so that the flags are defined even when no row is applied.
    ClearWorkaroundFlags(caps);
    if (WorkaroundsDisabledLogged())
        return;
    ApplyRendererRows(caps, systemVersion);
    ApplyPreDX10GeForceRows(caps, systemVersion);
    ApplyOldCardRows(caps, systemVersion);
    ApplyVendorRows(caps, versionNumber, extensions);
    // Must follow ApplyOldCardRows: a GMA X3100 that has just lost its fragment programs is held
    // to the 8 MB floor, not the 32 MB one.
    ApplyVideoMemoryRows(caps);
}
