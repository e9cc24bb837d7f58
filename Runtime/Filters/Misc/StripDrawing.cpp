/*
 * Draws a polyline's ribbon by having BuildLineStrip write camera-space vertices into a chunk of
 * the device's dynamic vertex buffer. The chunk must be obtained, released with its final counts
 * and then drawn, in that order.
 */
#include "Runtime/Filters/Misc/StripDrawing.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"

namespace
{
CurrentCameraMatrixLookup g_CurrentCameraMatrixLookup = nullptr;
} // namespace

void SetCurrentCameraMatrixLookup(CurrentCameraMatrixLookup lookup)
{
    g_CurrentCameraMatrixLookup = lookup;
}

bool DrawStrip(LineParameters& parameters, const Vector3f* points, int count, const ChannelAssigns& channels)
{
    Matrix4x4f worldToCamera;
    if (g_CurrentCameraMatrixLookup == nullptr || !g_CurrentCameraMatrixLookup(worldToCamera))
        return false;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& stream = device.GetDynamicVBO();
    void* vertices = nullptr;
    // The strip needs no indices: three points take 6 vertices, which form 4 triangles.
    if (!stream.GetChunk(kLineVertexChannels, 2 * count, 0, DynamicVBO::kTriangleStrip, &vertices, nullptr))
        return false;
    parameters.outVertices = vertices;
    parameters.cameraTransform = worldToCamera;
    BuildLineStrip(parameters, points, count);
    stream.ReleaseChunk(2 * count, 0);
    // The vertices are in camera space already: only the projection acts.
    const Matrix4x4f view = device.GetViewMatrix();
    device.SetViewMatrix(Matrix4x4f::identity);
    stream.DrawChunk(channels);
    // The view matrix is device state that later draws share, so the old one is put back.
    device.SetViewMatrix(view);
    return true;
}
