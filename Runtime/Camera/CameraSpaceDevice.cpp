/*
 * Forwards camera-space drawing calls to the graphics device, which it looks up on each call
 * rather than keeping, so the adapter holds no state and follows whatever GetGfxDevice returns.
 */
#include "Runtime/Camera/CameraSpaceDevice.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Shaders/Assets/Material.h"

namespace
{
class GfxCameraSpaceDevice final : public CameraSpaceDevice
{
public:
    Matrix4x4f GetViewMatrix() const override { return GetGfxDevice().GetViewMatrix(); }
    Matrix4x4f GetWorldMatrix() const override { return GetGfxDevice().GetWorldMatrix(); }
    void SetViewMatrix(const Matrix4x4f& matrix) override { GetGfxDevice().SetViewMatrix(matrix); }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { GetGfxDevice().SetWorldMatrix(matrix); }
    void SetTexture(int unit, int textureID, int dimension) override
    {
        GetGfxDevice().SetTexture(unit, textureID, dimension);
    }
    const ChannelAssigns* ApplyPass(Material& material, Shader& shader) override
    {
        return material.SetPassWithShader(0, shader, 0);
    }
    DynamicVBO& GetDynamicVBO() override { return GetGfxDevice().GetDynamicVBO(); }
};
} // namespace

CameraSpaceDevice& GetGfxCameraSpaceDevice()
{
    // One instance serves all callers. Building it on first use touches no device; only the calls
    // made through it do.
    static GfxCameraSpaceDevice device;
    return device;
}
