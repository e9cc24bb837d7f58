#pragma once
// Driver workarounds: capability fix-ups chosen by the renderer and vendor
// names, the version string and the system version. Pure functions of their
// arguments (and of "MIVRA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS"), so that
// every row can be tested without the driver it is meant for.

#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

#include <string>

// The table's system versions are those of the system the workarounds were
// found on (0x1062 means 10.6.2). Here every system counts as 10.6.2, past
// all of the old-system rows.
const int kWorkaroundSystemVersion = 0x1062;

// "MIVRA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS" is "yes" in any case.
bool AreGraphicsDriverWorkaroundsDisabled();

// Treats the old SiS chips that report 2.0 as GL 1.1.
void FixupGLVersion(const std::string& renderer, const std::string& vendor, int& versionNumber, int& major,
                    int& minor);

// Clears the workaround flags of the record (all but the slow deferred path)
// and applies the rows that match, logging each. Reads the record's
// renderer, vendor and version strings and the capabilities it may turn off.
void ApplyDriverWorkarounds(GraphicsCaps& caps, int versionNumber, int systemVersion, const char* extensions);
