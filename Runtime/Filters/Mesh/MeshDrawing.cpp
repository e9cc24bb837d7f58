#include "Runtime/Filters/Mesh/MeshDrawing.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/ScaleKind.h"

#include <algorithm>
#include <cmath>

namespace
{
CurrentCameraViewFunction gCurrentCameraView = nullptr;

constexpr float kScaleEpsilon = 1e-4f;

// A matrix's own scale: uniform unless its axes differ in length, and
// mirrored (with non-uniform, as for transforms) when it turns the winding.
int ScaleKindOfMatrix(const Matrix4x4f& m)
{
    float length[3];
    for (int column = 0; column < 3; ++column)
        length[column] = std::sqrt(m.Get(0, column) * m.Get(0, column) + m.Get(1, column) * m.Get(1, column) +
                                   m.Get(2, column) * m.Get(2, column));
    const float determinant = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
                              m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
                              m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
    if (determinant < 0.0f)
        return kNonUniformScale | kOddNegativeScale;
    const bool uniform =
        std::fabs(length[0] - length[1]) < kScaleEpsilon && std::fabs(length[1] - length[2]) < kScaleEpsilon;
    return uniform ? kUniformScale : kNonUniformScale;
}

// The world matrix, and the normal handling and winding its scale asks for.
void SetObjectMatrixWithScaleKind(GfxDevice& device, const Matrix4x4f& matrix, int scaleKind)
{
    device.SetWorldMatrix(matrix);
    const int normalization = (scaleKind & kNonUniformScale) ? 1 : (scaleKind & kUniformScale) ? 2 : 0;
    device.SetNormalizationBackface(normalization, (scaleKind & kOddNegativeScale) != 0);
}

void DrawMeshWithMatrix(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int scaleKind,
                        int subMesh)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const DeviceStateGL& state = device.GetStateGL();
    const int savedNormalization = state.normalization;
    const bool savedBackface = state.normalsBackfaceFlip;
    Matrix4x4f worldToCamera;
    if (gCurrentCameraView != nullptr && gCurrentCameraView(worldToCamera))
        device.SetViewMatrix(worldToCamera);
    SetObjectMatrixWithScaleKind(device, matrix, scaleKind);
    const int first = subMesh == -1 ? 0 : subMesh;
    const int end = subMesh == -1 ? static_cast<int>(mesh.GetSubMeshCount()) : subMesh + 1;
    for (int i = first; i < end; ++i)
        DrawMeshSubMesh(channels, mesh, i);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    // A mirrored mesh must not leave later draws with turned winding. An
    // unknown mode is GL's default after the state was reset: none.
    device.SetNormalizationBackface(std::max(savedNormalization, 0), savedBackface);
}
} // namespace

void DrawVBOSubMesh(VBO& vbo, Mesh& mesh, const ChannelAssigns& channels, int subMesh,
                    std::uint32_t /*missing*/, std::int64_t /*bufferChannels*/)
{
    // A stored mesh may have no sub-mesh at all: nothing to read.
    if (mesh.GetSubMeshCount() == 0)
        return;
    const size_t last = mesh.GetSubMeshCount() - 1;
    const size_t index = std::min(static_cast<size_t>(static_cast<unsigned>(subMesh)), last);
    const SubMesh& sub = mesh.GetSubMesh(index);
    // Strips are stored as 2, which the device would take for quads.
    const int topology = sub.isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    // Only the part of the range inside the index buffer goes to the device.
    const auto [first, count] = mesh.GetSubMeshIndices(index);
    vbo.DrawVBO(channels, static_cast<int>(first * mesh.GetIndexSize()), static_cast<int>(count), topology,
                static_cast<int>(sub.triangleCount), static_cast<int>(sub.vertexCount));
}

void DrawMeshSubMesh(const ChannelAssigns& channels, Mesh& mesh, int subMesh)
{
    std::uint32_t missing;
    if (VBO* vbo = mesh.GetVBO(channels.usedChannels, missing))
        DrawVBOSubMesh(*vbo, mesh, channels, subMesh, missing);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position,
                 const Quaternionf& rotation, int subMesh)
{
    Matrix4x4f matrix;
    QuaternionToMatrix4x4(rotation, matrix);
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    DrawMeshWithMatrix(channels, mesh, matrix, kUnitScale, subMesh);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    DrawMeshWithMatrix(channels, mesh, matrix, ScaleKindOfMatrix(matrix), subMesh);
}

void SetCurrentCameraViewFunction(CurrentCameraViewFunction function)
{
    gCurrentCameraView = function;
}
