#pragma once
// Geometry for a pass whose render state is already set: one sub-mesh
// through the mesh's vertex buffer, or a whole mesh at once at a pose under
// the current camera's view.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cstdint>

class Mesh;
class VBO;

// A sub-mesh index past the end draws the last sub-mesh. The missing and
// buffer channel masks (-1: the mesh's uploaded channels) are the caller's
// record; this device draws without them.
void DrawVBOSubMesh(VBO& vbo, Mesh& mesh, const ChannelAssigns& channels, int subMesh, std::uint32_t missing,
                    std::int64_t bufferChannels = -1);
// Nothing for a mesh without indices.
void DrawMeshSubMesh(const ChannelAssigns& channels, Mesh& mesh, int subMesh);
// Sub-mesh -1 draws all of them. The matrix form takes the normal handling
// and winding from the matrix's scale, the pose form has none. The device's
// view and world matrices and its normal handling are the same afterwards.
void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position,
                 const Quaternionf& rotation, int subMesh);
void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);

// The render manager hands out its current camera's world-to-camera matrix,
// false outside camera rendering; without a function there is no camera.
using CurrentCameraViewFunction = bool (*)(Matrix4x4f& worldToCamera);
void SetCurrentCameraViewFunction(CurrentCameraViewFunction function);
