/*
 * Holds the scene's halos and draws them all as one triangle strip. Components and lights add,
 * update and remove entries by handle; the lights go through a small adapter that is installed
 * once. Drawing moves each centre into camera space, drops halos that are too near or on culled
 * layers, writes the remaining ones to the dynamic stream and draws them under an identity view
 * matrix. The material is shared by all managers and is looked for when a manager loads, not when
 * it draws.
 */
#include "Runtime/Camera/HaloManager.h"

#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/CameraSpaceDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS(HaloManager, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(HaloManager)

namespace
{
// By reference, so that a destroyed material reads as missing.
PPtr<Material> s_HaloMaterial;

// The corners around the centre in strip order, as offsets in sizes and
// texture coordinates.
struct HaloCorner
{
    float x, y, u, v;
};
// Texture coordinates are (offset + 1) / 2, so the image spans the whole square. The corners go
// once around from the left middle, which lets WriteHalo close the ring by repeating the first.
constexpr HaloCorner kHaloCorners[] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0},
                                       {1, 0, 1, 0.5f},  {1, 1, 1, 1},   {0, 1, 0.5f, 1},  {-1, 1, 0, 1}};

// Brings the colour in between one and two sizes in front of the camera.
ColorRGBA32 FadedColor(ColorRGBA32 color, float z, float size)
{
    if (z <= -2.0f * size)
        return color;
    // The factor runs from 0 at one size to 255 at two. At z = -1.5 and size 1 it is floor(127.5 +
    // 0.5) = 128, which turns a channel of 200 into 200 * 128 / 256 = 100. Alpha is scaled along
    // with the colour.
    const int m = int(std::floor((-255.0f * z / size - 255.0f) + 0.5f));
    const auto scale = [m](std::uint8_t c) { return std::uint8_t((c * m) >> 8); };
    return ColorRGBA32(scale(color.r), scale(color.g), scale(color.b), scale(color.a));
}

// O, O, then each corner followed by O, closing with L, O, O: eight
// triangles around O, joined to the next halo by degenerate ones.
CameraSpaceVertex* WriteHalo(CameraSpaceVertex* out, const Vector3f& view, float size, ColorRGBA32 color)
{
    // The camera looks along -z, so adding a third of the size brings the centre nearer than the
    // rim and makes the halo a shallow cone. Since z is at most -size, the centre still lies in
    // front of the camera.
    const CameraSpaceVertex center = {
        view.x, view.y, view.z + 0.333f * size, color.r, color.g, color.b, color.a, 0.5f, 0.5f};
    const auto corner = [&](const HaloCorner& c)
    {
        return CameraSpaceVertex{
            view.x + c.x * size, view.y + c.y * size, view.z, color.r, color.g, color.b, color.a, c.u, c.v};
    };
    *out++ = center;
    // Each halo takes 1 + 8 * 2 + 4 = 21 vertices; kVerticesPerHalo, which sizes the chunk, must
    // not be less than that.
    for (const HaloCorner& c : kHaloCorners)
    {
        *out++ = center;
        *out++ = corner(c);
    }
    *out++ = center;
    *out++ = corner(kHaloCorners[0]);
    *out++ = center;
    *out++ = center;
    return out;
}
} // namespace

template <class TransferFunction> void HaloManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

HaloManager::HaloManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : LevelGameManager(allocator, mode)
{
}

HaloManager::~HaloManager()
{
    // The render queue refers to this object, so it has to leave before it is gone.
    if (RenderManager* renderManager = GetRenderManagerPtr())
        renderManager->RemoveRenderable(*this);
}

void HaloManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (RenderManager* renderManager = GetRenderManagerPtr())
    {
        // Loaded again, it keeps one place in the queue.
        renderManager->RemoveRenderable(*this);
        renderManager->AddRenderable(*this, kRenderQueue);
    }
    // The material is static, so a later manager or a second load uses the one already made.
    if (static_cast<Material*>(s_HaloMaterial) != nullptr)
        return;
    if (Shader* shader =
            CastWithClassTest<Shader>(GetBuiltinResource(Shader::kClassID, "Internal-Halo.shader")))
        s_HaloMaterial = Material::CreateMaterial(*shader, Object::kHideAndDontSave);
}

// After null, nothing is drawn until a manager is loaded and fetches the built-in shader again.
void HaloManager::SetHaloMaterial(Material* material)
{
    s_HaloMaterial = material;
}

int HaloManager::AddHalo()
{
    // New entries go to the end, so the last handle is the highest in use. Removing the last entry
    // frees its number for the next halo, so a handle must not be used after its removal.
    const int handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    // Until its first update the halo is black, of size 1, at the origin and on layer 0.
    m_Entries.push_back({Vector3f::zero, ColorRGBA32(0, 0, 0, 255), 1.0f, handle, 1});
    return handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                             std::uint32_t layerMask)
{
    const auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [handle](const HaloEntry& entry) { return entry.handle == handle; });
    // An unknown handle, 0 included, changes nothing, because handles start at 1.
    if (found != m_Entries.end())
        *found = {position, color, size, handle, layerMask};
}

void HaloManager::RemoveHalo(int handle)
{
    const auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [handle](const HaloEntry& entry) { return entry.handle == handle; });
    if (found != m_Entries.end())
        m_Entries.erase(found);
}

void HaloManager::RenderRenderable()
{
    if (const Camera* camera = FindCurrentCamera())
        Render(*camera, GetGfxCameraSpaceDevice());
}

void HaloManager::Render(const Camera& camera, CameraSpaceDevice& device)
{
    Material* material = s_HaloMaterial;
    if (m_Entries.empty() || material == nullptr)
        return;
    // The cap applies to entries before culling: those past the first kMaxHalos are not drawn,
    // even if earlier ones turn out to be hidden.
    const int count = std::min(int(m_Entries.size()), kMaxHalos);
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Reserved for the case that all of them are visible. No indices are needed, as the strip uses
    // the vertices in order.
    if (!vbo.GetChunk(kCameraSpaceVertexChannels, kVerticesPerHalo * count, 0, DynamicVBO::kTriangleStrip,
                      &vertices, &indices))
        return;
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    const std::uint32_t cullingMask = camera.GetCullingMask();
    CameraSpaceVertex* const first = static_cast<CameraSpaceVertex*>(vertices);
    CameraSpaceVertex* out = first;
    for (int i = 0; i < count; ++i)
    {
        const HaloEntry& entry = m_Entries[i];
        const Vector3f view = worldToCamera.MultiplyPoint3(entry.position);
        // The whole halo lies in front of the camera, which looks along -z.
        if (view.z <= -entry.size && (entry.layerMask & cullingMask) != 0)
            out = WriteHalo(out, view, entry.size, FadedColor(entry.color, view.z, entry.size));
    }
    // Only the vertices really written are handed over, so culled halos leave no gaps in the
    // strip.
    vbo.ReleaseChunk(int(out - first), 0);

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The vertices are in camera space already, so the view matrix must not move them again.
    device.SetViewMatrix(Matrix4x4f::identity);
    Shader* shader = material->GetShader();
    const ChannelAssigns* channels = shader != nullptr ? device.ApplyPass(*material, *shader) : nullptr;
    if (channels != nullptr)
        vbo.DrawChunk(*channels);
    // Put back even when no pass could be applied, so later drawing finds the matrices it had.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

HaloManager* GetHaloManager()
{
    return GetManagerOfClass<HaloManager>(kHaloManagerSlot);
}

namespace
{
// Passes the lights' calls on to the current scene's manager. It looks the manager up on each call
// and stores nothing, so it keeps working when the manager is replaced; while there is none,
// adding returns 0 and the other calls do nothing.
class SceneHalos final : public LightHaloManager
{
public:
    int AddHalo() override
    {
        HaloManager* manager = GetHaloManager();
        return manager != nullptr ? manager->AddHalo() : 0;
    }
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                    std::uint32_t layerMask) override
    {
        if (HaloManager* manager = GetHaloManager())
            manager->UpdateHalo(handle, position, color, size, layerMask);
    }
    void RemoveHalo(int handle) override
    {
        if (HaloManager* manager = GetHaloManager())
            manager->RemoveHalo(handle);
    }
};
} // namespace

void InstallLightHaloManager()
{
    // Static because the lights keep a pointer to it; installing again sets the same object.
    static SceneHalos s_SceneHalos;
    SetLightHaloManager(&s_SceneHalos);
}
