#pragma once
// Draws a ribbon built by BuildLineStrip for the render manager's current
// camera through the device's dynamic vertex buffer, in camera space. The
// cameras live in a higher library, which installs the lookup of the current
// camera's matrix before main.

#include "Runtime/Filters/Misc/LineBuilder.h"

struct ChannelAssigns;
class Matrix4x4f;

// Sets the current camera's world-to-camera matrix; false when no camera
// renders now.
using CurrentCameraMatrixLookup = bool (*)(Matrix4x4f& worldToCamera);
void SetCurrentCameraMatrixLookup(CurrentCameraMatrixLookup lookup);

// The parameters' bounds box and gradient are the caller's; the vertex
// output and matrix are set here. False, with nothing built, when there is
// no current camera or the buffer refuses the chunk.
bool DrawStrip(LineParameters& parameters, const Vector3f* points, int count, const ChannelAssigns& channels);
