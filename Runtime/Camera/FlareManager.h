#pragma once
// The process-wide lens-flare manager: one entry per flare source (lens
// flare components and lights with a flare), and per camera with a flare
// layer one fade value per entry. A camera's flare layer has it fade the
// entries in or out by what that camera sees and draw the visible ones over
// the finished scene.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightHaloFlare.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class CameraSpaceDevice;
class Material;

struct FlareEntry
{
    // For a directional source the world direction it points along.
    Vector3f position;
    // Instance ID of the Flare asset; 0 for none.
    int flare;
    std::uint32_t layerBit;
    // Layers the occlusion ray ignores.
    std::uint32_t ignoreMask;
    float brightness;
    ColorRGBAf color;
    int handle;
    // Infinitely far away, opposite to position.
    bool directional;
};

class FlareManager final : public LightFlareManager
{
public:
    // Created on the first call; while the flare material is missing each
    // call tries the built-in shader again.
    static FlareManager& Get();
    // Makes it the manager lights use, without looking for the material.
    static void InstallForLights();

    // Handles grow by one from the last entry's; the new entry is never seen
    // before its first update.
    int AddFlare() override;
    // An unknown handle does nothing.
    void UpdateFlare(int handle, Object* flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, std::uint32_t layerBit, std::uint32_t ignoreMask) override;
    void RemoveFlare(int handle) override;

    // Every fade of the camera starts (again) at 0.
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);

    // Fades the camera's values towards what it sees over the time step.
    void ComputeVisibility(const Camera& camera, float deltaTime);
    // For the current camera, with the frame's delta time, on the graphics device.
    void RenderFlares();
    void RenderFlares(const Camera& camera, float deltaTime, CameraSpaceDevice& device);

    // In place of the built-in one; null to look for the built-in one again.
    void SetMaterial(Material* material);
    const std::vector<FlareEntry>& GetEntries() const { return m_Entries; }
    // Null when the camera has no fade list.
    const std::vector<float>* GetFades(const Camera& camera) const;

private:
    FlareManager() = default;
    static FlareManager& Instance();
    void LoadMaterial();
    FlareEntry* Find(int handle);

    std::vector<FlareEntry> m_Entries;
    // By the camera's instance ID.
    std::map<int, std::vector<float>> m_Fades;
    // By reference, so that a destroyed material reads as missing.
    PPtr<Material> m_Material;
};
