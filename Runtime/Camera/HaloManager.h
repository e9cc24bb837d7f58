#pragma once
// The scene's halos: one entry per halo component or light with a halo,
// all drawn in one triangle strip when a camera's render loop reaches the
// halo queue. Each halo is a fan of eight triangles facing the camera that
// fades in between one and two sizes in front of it.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/LightHaloFlare.h"
#include "Runtime/Camera/RenderManager.h"

#include <vector>

class Camera;
class CameraSpaceDevice;
class Material;

struct HaloEntry
{
    Vector3f position;
    ColorRGBA32 color;
    // Half the width of the halo square.
    float size;
    int handle;
    std::uint32_t layerMask;
};

class HaloManager : public LevelGameManager, public Renderable
{
    MIVRA_DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, 127)
    MIVRA_DECLARE_SERIALIZE()

    static constexpr int kRenderQueue = 3000;
    // A strip of at most 65520 vertices stays below 65536.
    static constexpr int kMaxHalos = 3120;
    static constexpr int kVerticesPerHalo = 21;

    HaloManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~HaloManager() override;

    // Joins the render manager's renderables and looks for the halo material.
    void OnAfterLoad(int mode) override;

    // Handles grow by one from the last entry's.
    int AddHalo();
    // An unknown handle does nothing.
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size,
                    std::uint32_t layerMask);
    void RemoveHalo(int handle);
    const std::vector<HaloEntry>& GetEntries() const { return m_Entries; }

    // For the current camera on the graphics device.
    void RenderRenderable() override;
    void Render(const Camera& camera, CameraSpaceDevice& device);

    // Process-wide; in place of the built-in one, or null.
    static void SetHaloMaterial(Material* material);

private:
    std::vector<HaloEntry> m_Entries;
};

// The manager of the loaded scene; null when it has none.
HaloManager* GetHaloManager();
// Has lights reach the loaded scene's manager; without one they get no halo.
void InstallLightHaloManager();
