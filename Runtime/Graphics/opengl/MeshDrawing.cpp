/*
 * Draws sub-meshes through the mesh's vertex buffers on the GL device. The immediate draws end in
 * one helper that sets view and world matrices on the device, draws one sub-mesh or all of them,
 * and puts the saved matrices back. Each sub-mesh draw asks the mesh for a VBO matching the
 * channels in use, then hands it the range and topology. An installed camera function may replace
 * the view matrix for the length of such a draw.
 */
#include "Runtime/Graphics/opengl/MeshDrawing.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"

#include <algorithm>

namespace
{
CurrentCameraViewFunction gCurrentCameraView = nullptr;

// A `subMesh` of -1 draws them all; a mesh without sub-meshes then draws nothing.
void DrawMeshWithMatrix(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f worldToCamera;
    // With no function installed, or one that returns false, the device's present view stays in
    // force.
    if (gCurrentCameraView != nullptr && gCurrentCameraView(worldToCamera))
        device.SetViewMatrix(worldToCamera);
    device.SetWorldMatrix(matrix);
    const int first = subMesh == -1 ? 0 : subMesh;
    const int end = subMesh == -1 ? static_cast<int>(mesh.GetSubMeshCount()) : subMesh + 1;
    for (int i = first; i < end; ++i)
        DrawMeshSubMesh(channels, mesh, i);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

void DrawVBOSubMesh(VBO& vbo, Mesh& mesh, const ChannelAssigns& channels, int subMesh,
                    std::uint32_t /*missing*/, std::int64_t /*bufferChannels*/)
{
    // A stored mesh may have no sub-mesh at all: nothing to read.
    if (mesh.GetSubMeshCount() == 0)
        return;
    const size_t last = mesh.GetSubMeshCount() - 1;
    // The unsigned cast turns a negative index into a huge one, so it is clamped like one past the
    // end: with 3 sub-meshes, -1 and 7 both pick 2.
    const size_t index = std::min(static_cast<size_t>(static_cast<unsigned>(subMesh)), last);
    const SubMesh& sub = mesh.GetSubMesh(index);
    // Strips are stored as 2, which the device would take for quads.
    const int topology = sub.isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    vbo.DrawVBO(channels, static_cast<int>(sub.firstByte), static_cast<int>(sub.indexCount), topology,
                static_cast<int>(sub.triangleCount), static_cast<int>(sub.vertexCount));
}

void DrawMeshSubMesh(const ChannelAssigns& channels, Mesh& mesh, int subMesh)
{
    std::uint32_t missing;
    // Without a VBO for these channels nothing is drawn.
    if (VBO* vbo = mesh.GetVBO(channels.usedChannels, missing))
        DrawVBOSubMesh(*vbo, mesh, channels, subMesh, missing);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position,
                 const Quaternionf& rotation, int subMesh)
{
    Matrix4x4f matrix;
    QuaternionToMatrix4x4(rotation, matrix);
    // The position fills the fourth column, so points are rotated first and then moved.
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    DrawMeshWithMatrix(channels, mesh, matrix, subMesh);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    DrawMeshWithMatrix(channels, mesh, matrix, subMesh);
}

void SetCurrentCameraViewFunction(CurrentCameraViewFunction function)
{
    gCurrentCameraView = function;
}
