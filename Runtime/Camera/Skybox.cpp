/*
 * Stores a camera's skybox material and draws such a material as a cube around the camera. The
 * drawing code talks to two small interfaces, one for the material's passes and one for the
 * device; the adapters at the end bind them to a real Material and the graphics device.
 * RenderSkybox saves the matrices, installs its own world and projection, picks a drawing path by
 * pass count and puts the matrices back. Both paths read the same vertex table, so its face order
 * and layout bind them together.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <cstring>

MIVRA_IMPLEMENT_OBJECT_CLASS(Skybox, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(Skybox)

namespace
{
constexpr TransferMetaFlags kMaterialReferenceMetaFlag = 0x800;

// Five floats without padding, 20 bytes a vertex. DrawFacesOneByOne copies them raw into a vertex
// chunk, so the member order has to match the channels asked for there: position, then texture
// coordinate.
struct SkyboxVertex
{
    float x, y, z, u, v;
};

// Six faces of four corners; each face's corners carry (0,1), (1,1), (1,0), (0,0).
constexpr SkyboxVertex kSkyboxCube[24] = {
    {-1, 1, 1, 0, 1},  {1, 1, 1, 1, 1},   {1, -1, 1, 1, 0},   {-1, -1, 1, 0, 0},   // +Z
    {1, 1, -1, 0, 1},  {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0},   // -Z
    {1, 1, 1, 0, 1},   {1, 1, -1, 1, 1},  {1, -1, -1, 1, 0},  {1, -1, 1, 0, 0},    // +X
    {-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1},  {-1, -1, 1, 1, 0},  {-1, -1, -1, 0, 0},  // -X
    {-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1},  {1, 1, 1, 1, 0},    {-1, 1, 1, 0, 0},    // +Y
    {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1},  {1, -1, -1, 1, 0},  {-1, -1, -1, 0, 0}}; // -Y

constexpr int kFaceCount = 6;
constexpr int kFaceVertexCount = 4;
// Position and first texture coordinate.
constexpr std::uint32_t kSkyboxChannels = 1 | 8;
} // namespace

template <class TransferFunction> void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_CustomSkybox, "m_CustomSkybox", "PPtr<Material>",
                                    kMaterialReferenceMetaFlag);
}

Skybox::Skybox(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = material;
}

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

Matrix4x4f GetSkyboxProjection(const Camera& camera, float nearPlane)
{
    Matrix4x4f projection;
    // Starting from the identity leaves entry (3, 3) at 1, so w becomes distance + 1 here instead
    // of the plain distance of the perspective case.
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        camera.GetProjectionMatrixWithNear(nearPlane, projection);
    // With m33 = 0 (perspective) distance n' lands on depth -1 and infinity
    // just inside the far end.
    projection.Get(2, 2) = -0.999999f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = -1.999999f * nearPlane;
    return projection;
}

namespace
{
// The pass number doubles as the face number: pass 0 draws the +Z face, pass 5 the -Y face, in the
// order of kSkyboxCube. The caller must therefore have checked that there are exactly six passes.
void DrawFacesOneByOne(SkyboxMaterial& material, DynamicVBO& vbo)
{
    for (int face = 0; face < kFaceCount; ++face)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        // A face whose chunk cannot be had is skipped before anything is written or released; the
        // remaining faces are still tried.
        if (!vbo.GetChunk(kSkyboxChannels, kFaceVertexCount, 0, DynamicVBO::kQuads, &vertices, &indices))
            continue;
        std::memcpy(vertices, &kSkyboxCube[face * kFaceVertexCount], sizeof(SkyboxVertex) * kFaceVertexCount);
        // The count handed back is the four vertices just written, with no indices, since the
        // chunk is drawn as quads.
        vbo.ReleaseChunk(kFaceVertexCount, 0);
        // The pass is applied before drawing because it returns the channel assignment DrawChunk
        // needs. Null means the face is left out, although its vertices are already filled.
        const ChannelAssigns* channels = material.SetPass(face);
        if (channels != nullptr)
            vbo.DrawChunk(*channels);
    }
}

// Every pass draws the whole cube, the direction from the centre as a
// three-component texture coordinate.
void DrawCubePerPass(SkyboxMaterial& material, SkyboxDevice& device, int passCount)
{
    for (int pass = 0; pass < passCount; ++pass)
    {
        material.SetPass(pass);
        device.ImmediateBeginQuads();
        for (const SkyboxVertex& vertex : kSkyboxCube)
        {
            // The coordinate goes ahead of its vertex, since in immediate mode a vertex takes the
            // coordinate current when it is issued. The cube is centred on the origin, so a
            // corner's position is also its direction.
            device.ImmediateTexCoordAll(vertex.x, vertex.y, vertex.z);
            device.ImmediateVertex(vertex.x, vertex.y, vertex.z);
        }
        device.ImmediateEnd();
    }
}
} // namespace

void RenderSkybox(SkyboxMaterial* material, const Camera& camera, SkyboxDevice& device)
{
    if (material == nullptr)
        return;
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    // The near plane moves in and the cube out in proportion to the camera's own planes. Near 0.3
    // and far 1000 give a near plane of 0.003 and faces 10000 units away, which the usual far
    // plane would cut off; GetSkyboxProjection has none.
    const float nearPlane = camera.GetNear() * 0.01f;
    const float cubeScale = camera.GetFar() * 10.0f;
    Matrix4x4f world;
    world.SetTranslate(camera.GetPosition());
    world.Scale(Vector3f(cubeScale, cubeScale, cubeScale));
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(GetSkyboxProjection(camera, nearPlane));

    // With no passes neither path runs, and the matrices are simply set and restored.
    const int passCount = material->GetPassCount();
    if (passCount == kFaceCount)
        DrawFacesOneByOne(*material, device.GetDynamicVBO());
    else if (passCount > 0)
        DrawCubePerPass(*material, device, passCount);

    // The view goes back first because setting it also resets the world matrix; restoring the
    // world before it would lose the saved one.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetProjectionMatrix(savedProjection);
}

namespace
{
// Forwards to the graphics device and keeps only a reference, so it must not outlive the device.
// It is built on the stack for a single draw.
class GfxSkyboxDevice final : public SkyboxDevice
{
public:
    explicit GfxSkyboxDevice(GfxDevice& device) : m_Device(device) {}
    Matrix4x4f GetViewMatrix() const override { return m_Device.GetViewMatrix(); }
    Matrix4x4f GetWorldMatrix() const override { return m_Device.GetWorldMatrix(); }
    Matrix4x4f GetProjectionMatrix() const override { return m_Device.GetProjectionMatrix(); }
    void SetViewMatrix(const Matrix4x4f& matrix) override { m_Device.SetViewMatrix(matrix); }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_Device.SetWorldMatrix(matrix); }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { m_Device.SetProjectionMatrix(matrix); }
    DynamicVBO& GetDynamicVBO() override { return m_Device.GetDynamicVBO(); }
    void ImmediateBeginQuads() override { m_Device.ImmediateBegin(kPrimitiveQuads); }
    void ImmediateTexCoordAll(float x, float y, float z) override { m_Device.ImmediateTexCoordAll(x, y, z); }
    void ImmediateVertex(float x, float y, float z) override { m_Device.ImmediateVertex(x, y, z); }
    void ImmediateEnd() override { m_Device.ImmediateEnd(); }

private:
    GfxDevice& m_Device;
};

// Passes of the first sub-shader of the shader, with the material's values.
class MaterialSkyboxPasses final : public SkyboxMaterial
{
public:
    MaterialSkyboxPasses(Material& material, Shader& shader) : m_Material(material), m_Shader(shader) {}
    int GetPassCount() const override { return m_Material.GetPassCount(); }
    const ChannelAssigns* SetPass(int pass) override
    {
        return m_Material.SetPassWithShader(pass, m_Shader, 0);
    }

private:
    Material& m_Material;
    Shader& m_Shader;
};
} // namespace

void RenderSkybox(Material* material, const Camera& camera)
{
    // Tested here as well as in the other overload, because the adapter below dereferences the
    // material before that overload is reached.
    if (material == nullptr)
        return;
    MaterialSkyboxPasses passes(*material, *material->GetShader());
    GfxSkyboxDevice device(GetGfxDevice());
    RenderSkybox(&passes, camera, device);
}
