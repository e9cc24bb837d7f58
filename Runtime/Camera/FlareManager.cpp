/*
 * Keeps the list of lens flares and, for each added camera, one fade value per flare, and draws
 * the flares whose fade is not zero. m_Entries and the lists in m_Fades run in parallel: index i
 * means the same flare in both, so adding or removing a flare changes them together. A draw first
 * moves the camera's fades by a visibility test, then applies the flare material once and lets
 * each Flare write its quads. A camera must be added before it is drawn, because without a fade
 * list nothing is tested or rendered.
 */
#include "Runtime/Camera/FlareManager.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/CameraSpaceDevice.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFadeInRate = 3.0f;
constexpr float kDirectionalRayLength = 10000.0f;
} // namespace

FlareManager& FlareManager::Instance()
{
    // Allocated once and not deleted here, so it outlives the destruction of static objects at
    // exit.
    static FlareManager* s_Manager = new FlareManager();
    return *s_Manager;
}

FlareManager& FlareManager::Get()
{
    FlareManager& manager = Instance();
    if (static_cast<Material*>(manager.m_Material) == nullptr)
        manager.LoadMaterial();
    return manager;
}

void FlareManager::SetMaterial(Material* material)
{
    m_Material = material;
}

void FlareManager::LoadMaterial()
{
    if (Shader* shader =
            CastWithClassTest<Shader>(GetBuiltinResource(Shader::kClassID, "Internal-Flare.shader")))
        m_Material = Material::CreateMaterial(*shader, Object::kHideAndDontSave);
}

// Linear search; the pointer leads into m_Entries and is good until an entry is added or removed.
FlareEntry* FlareManager::Find(int handle)
{
    const auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [handle](const FlareEntry& entry) { return entry.handle == handle; });
    return found != m_Entries.end() ? &*found : nullptr;
}

int FlareManager::AddFlare()
{
    // Handles rise along the list, so the last one plus one is free. With 1, 2, 3 present,
    // removing 2 makes the next handle 4, while removing 3 hands out 3 again.
    const int handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    // Both masks start with all bits set, so layerBit & ~ignoreMask is 0 and ComputeVisibility
    // leaves the fade at 0 until the first update.
    m_Entries.push_back(
        {Vector3f::zero, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, ColorRGBAf(0, 0, 0, 0), handle, false});
    for (auto& [camera, fades] : m_Fades)
        fades.push_back(0.0f);
    return handle;
}

void FlareManager::UpdateFlare(int handle, Object* flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, std::uint32_t layerBit,
                               std::uint32_t ignoreMask)
{
    // The entry is replaced as a whole but its fades stay, so a moving flare does not start fading
    // in again. The asset is held by instance ID and looked up at each draw.
    FlareEntry* entry = Find(handle);
    if (entry == nullptr)
        return;
    *entry = {position,   flare != nullptr ? flare->GetInstanceID() : 0,
              layerBit,   ignoreMask,
              brightness, color,
              handle,     directional};
}

void FlareManager::RemoveFlare(int handle)
{
    const FlareEntry* entry = Find(handle);
    if (entry == nullptr)
        return;
    // Taken before the erase, since the same index has to go from every camera's fade list to keep
    // the lists parallel.
    const std::ptrdiff_t index = entry - m_Entries.data();
    m_Entries.erase(m_Entries.begin() + index);
    for (auto& [camera, fades] : m_Fades)
        fades.erase(fades.begin() + index);
}

void FlareManager::AddCamera(const Camera& camera)
{
    m_Fades[camera.GetInstanceID()].assign(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    m_Fades.erase(camera.GetInstanceID());
}

const std::vector<float>* FlareManager::GetFades(const Camera& camera) const
{
    const auto found = m_Fades.find(camera.GetInstanceID());
    return found != m_Fades.end() ? &found->second : nullptr;
}

namespace
{
// Whether the camera sees the entry's point: on screen, before the far
// plane (positional entries) and not hidden behind a collider.
bool IsFlareVisible(const Camera& camera, const FlareEntry& entry)
{
    const Vector3f eye = camera.GetPosition();
    Vector3f viewport;
    if (entry.directional)
        viewport = camera.WorldToViewportPoint(eye + entry.position);
    else
    {
        viewport = camera.WorldToViewportPoint(entry.position);
        if (!(camera.GetFar() > viewport.z))
            return false;
    }
    // Written as a negated test so that NaN coordinates count as off screen too.
    if (!(viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f))
        return false;
    Ray ray;
    float length;
    if (entry.directional)
    {
        ray = Ray(eye, -entry.position);
        length = kDirectionalRayLength;
    }
    else
    {
        const Vector3f toFlare = entry.position - eye;
        length = Magnitude(toFlare);
        // A flare exactly at the eye has no direction to cast along; it counts as visible, and the
        // division below never sees a zero length.
        if (!(length > 0.0f))
            return true;
        ray = Ray(eye, toFlare / length);
    }
    // Without a physics manager nothing can hide a flare.
    GameManager* physics = GetManagerByIndex(kPhysicsManagerSlot);
    return physics == nullptr || !physics->RaycastAny(ray, length, int(~entry.ignoreMask));
}
} // namespace

void FlareManager::ComputeVisibility(const Camera& camera, float deltaTime)
{
    const auto found = m_Fades.find(camera.GetInstanceID());
    if (found == m_Fades.end())
        return;
    // Fading in takes a third of a second and fading out twice as long. A step of 0.1 s adds 0.3
    // or takes away 0.15, clamped to the range 0 to 1.
    const float fadeIn = kFadeInRate * deltaTime;
    const float fadeOut = kFadeInRate * deltaTime * 0.5f;
    std::vector<float>& fades = found->second;
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if ((entry.layerBit & ~entry.ignoreMask) == 0)
            continue;
        const float target = IsFlareVisible(camera, entry) ? 1.0f : 0.0f;
        float& fade = fades[i];
        if (target > fade)
            fade = std::min(fade + fadeIn, 1.0f);
        else if (target < fade)
            fade = std::max(fade - fadeOut, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    const Camera* camera = FindCurrentCamera();
    if (camera == nullptr)
        return;
    const TimeManagerInterface* time = GetTimeManagerInterface();
    // Without a time manager the step is 0, so the fades stand still and the flares are drawn as
    // they are.
    RenderFlares(*camera, time != nullptr ? time->GetDeltaTime() : 0.0f, GetGfxCameraSpaceDevice());
}

void FlareManager::RenderFlares(const Camera& camera, float deltaTime, CameraSpaceDevice& device)
{
    Material* material = m_Material;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
        return;
    // A directional flare has no position, so it is placed along its direction at twice the near
    // distance, in front of the near plane's cut: with near at 0.3 and a unit direction, 0.6 from
    // the eye.
    const float twiceNear = 2.0f * camera.GetNear();
    ComputeVisibility(camera, deltaTime);
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The quads are written in camera space already; the camera's own view matrix would transform
    // them a second time.
    device.SetViewMatrix(Matrix4x4f::identity);

    const std::vector<float>* fades = GetFades(camera);
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    static const FastPropertyName s_FlareTexture = MakePropertyName("_FlareTexture");
    const ChannelAssigns* channels = nullptr;
    bool first = true;
    const Texture* lastTexture = nullptr;
    for (std::size_t i = 0; fades != nullptr && i < m_Entries.size(); ++i)
    {
        const float fade = (*fades)[i];
        if (fade == 0.0f)
            continue;
        const FlareEntry& entry = m_Entries[i];
        Flare* flare = PPtr<Flare>(entry.flare);
        if (flare == nullptr)
            continue;
        const Vector3f view = entry.directional ? worldToCamera.MultiplyVector3(-entry.position * twiceNear)
                                                : worldToCamera.MultiplyPoint3(entry.position);
        Texture* texture = flare->GetTexture();
        // The pass is applied at the first flare that gets this far, so a frame with none leaves
        // the device's pass alone.
        if (first)
        {
            if (!material->HasPropertySheet())
                material->RebuildPropertySheet();
            material->GetProperties().SetTexture(s_FlareTexture, texture);
            channels = device.ApplyPass(*material, *shader);
            first = false;
        }
        // A flare without texture draws with the one bound before it.
        if (texture != lastTexture && texture != nullptr)
            device.SetTexture(0, texture->GetTextureID(), texture->GetDimension());
        // Also set to null by a flare without texture, so the next textured flare binds again even
        // if its texture is the one still bound.
        lastTexture = texture;
        if (channels != nullptr)
            flare->Render(view, fade * entry.brightness, entry.color, *channels, device.GetDynamicVBO());
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void FlareManager::InstallForLights()
{
    // Instance rather than Get, so that installing does not trigger the search for the built-in
    // shader.
    SetLightFlareManager(&Instance());
}
