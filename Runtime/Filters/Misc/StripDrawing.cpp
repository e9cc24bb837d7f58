#include "Runtime/Filters/Misc/StripDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"

bool DrawStrip(LineParameters& parameters, const Vector3f* points, int count, const ChannelAssigns& channels)
{
    const Camera* camera = FindCurrentCamera();
    if (camera == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& stream = device.GetDynamicVBO();
    void* vertices = nullptr;
    if (!stream.GetChunk(kLineVertexChannels, 2 * count, 0, DynamicVBO::kTriangleStrip, &vertices, nullptr))
        return false;
    parameters.outVertices = vertices;
    parameters.cameraTransform = camera->GetWorldToCameraMatrix();
    BuildLineStrip(parameters, points, count);
    stream.ReleaseChunk(2 * count, 0);
    // The vertices are in camera space already: only the projection acts.
    const Matrix4x4f view = device.GetViewMatrix();
    device.SetViewMatrix(Matrix4x4f::identity);
    stream.DrawChunk(channels);
    device.SetViewMatrix(view);
    return true;
}
