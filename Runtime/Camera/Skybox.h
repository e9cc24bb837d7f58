#pragma once
// The component that gives one camera its own skybox material, and the
// drawing of a skybox material around a camera: a cube centred on it, ten
// times its far plane away, under a projection without far plane. The
// component registers nowhere and draws nothing itself; camera rendering
// picks the material and calls RenderSkybox.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class Material;
class ChannelAssigns;
class DynamicVBO;

class Skybox : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Skybox, Behaviour, 45)
    MIVRA_DECLARE_SERIALIZE()

    Skybox(BaseAllocator* allocator, ObjectCreationMode mode);

    void SetMaterial(Material* material);
    // Null when unset or not loadable.
    Material* GetMaterial() const;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    PPtr<Material> m_CustomSkybox;
};

// What drawing a skybox needs of its material: the passes of the first
// sub-shader of its shader.
class SkyboxMaterial
{
public:
    virtual ~SkyboxMaterial() = default;
    virtual int GetPassCount() const = 0;
    // Applies the pass with the material's properties; the channels it reads.
    virtual const ChannelAssigns* SetPass(int pass) = 0;
};

// What drawing a skybox needs of the graphics device.
class SkyboxDevice
{
public:
    virtual ~SkyboxDevice() = default;
    virtual Matrix4x4f GetViewMatrix() const = 0;
    virtual Matrix4x4f GetWorldMatrix() const = 0;
    virtual Matrix4x4f GetProjectionMatrix() const = 0;
    // Also resets the world matrix.
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual DynamicVBO& GetDynamicVBO() = 0;
    // Immediate-mode quads.
    virtual void ImmediateBeginQuads() = 0;
    virtual void ImmediateTexCoordAll(float x, float y, float z) = 0;
    virtual void ImmediateVertex(float x, float y, float z) = 0;
    virtual void ImmediateEnd() = 0;
};

// The projection a skybox is drawn with: the camera's own perspective (or,
// for an orthographic camera, the identity) with the near plane moved to
// `nearPlane` and the far plane sent to infinity.
Matrix4x4f GetSkyboxProjection(const Camera& camera, float nearPlane);

// Draws around the camera into the current target, the view matrix already
// set; the device gets back the view, world and projection matrices it had.
// Six passes draw one face each, any other count the whole cube per pass.
// A null material touches nothing.
void RenderSkybox(SkyboxMaterial* material, const Camera& camera, SkyboxDevice& device);
// The same with the passes of the material's shader (the default shader
// when it has none) on the graphics device.
void RenderSkybox(Material* material, const Camera& camera);
