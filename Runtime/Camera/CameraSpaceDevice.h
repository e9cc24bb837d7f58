#pragma once
// What drawing sprites in camera space needs of the graphics device: the
// view and world matrices saved around the drawing, one texture unit, a
// material pass and the dynamic vertex stream. Flares and halos draw
// through it, so that tests and benchmarks can stand in for the device.

#include "Runtime/Math/Matrix4x4.h"

class ChannelAssigns;
class DynamicVBO;
class Material;
class Shader;

class CameraSpaceDevice
{
public:
    virtual ~CameraSpaceDevice() = default;
    virtual Matrix4x4f GetViewMatrix() const = 0;
    virtual Matrix4x4f GetWorldMatrix() const = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetTexture(int unit, int textureID, int dimension) = 0;
    // Pass 0 of the material with the shader; null when it cannot be applied.
    virtual const ChannelAssigns* ApplyPass(Material& material, Shader& shader) = 0;
    virtual DynamicVBO& GetDynamicVBO() = 0;
};

// The graphics device; it must be running.
CameraSpaceDevice& GetGfxCameraSpaceDevice();

// Vertex of a flare or halo sprite: position, colour, first texture
// coordinate, 24 bytes.
struct CameraSpaceVertex
{
    float x, y, z;
    unsigned char r, g, b, a;
    float u, v;
};
static_assert(sizeof(CameraSpaceVertex) == 24);
// The channels of CameraSpaceVertex: vertex, colour and first texture coordinate.
constexpr unsigned kCameraSpaceVertexChannels = 1 | 4 | 8;
