#pragma once
// The scene's registered lights with their world bounds, the main light (the
// brightest directional light), and the choice of lights per drawn object:
// a short list of fixed-function lights for the vertex-lit loop, and for the
// forward loop a block of pixel lights, up to four vertex lights, the base
// directional light and a spherical-harmonics term for the rest. The lights
// are kept in instance-ID order, so that every run chooses alike.
//
// The queries append to the caller's buffers and keep no state; the scratch
// buffer is left at the size it had.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"

#include <cstdint>
#include <span>
#include <vector>

class Light;
class GrowableBuffer;
class Matrix4x4f;
struct SceneNode;

struct LightEntry
{
    AABB bounds;
    Light* light;
};

struct LightCandidate
{
    Light* light;
    float importance;
};

// Followed in the buffer by the pixel lights, then the vertex lights.
struct ForwardLightsBlock
{
    // Coefficient k at sh[k], band 0 first.
    float sh[9][3];
    Light* mainLight;
    int pixelLightCount;
    int vertexLightCount;
    float pixelLightFade;
    float vertexLightFade;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
    int GetLightCount() const { return pixelLightCount + vertexLightCount; }
};

// Followed in the buffer by its lights.
struct VertexLightsBlock
{
    // Padded to a pointer, so that the lights after it are aligned.
    alignas(Light*) int lightCount;

    Light* const* GetLights() const { return reinterpret_cast<Light* const*>(this + 1); }
};

class LightManager
{
public:
    LightManager() = default;
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // A light already in the set keeps its entry.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    // Re-evaluates the main light after a change of one light of the set.
    void UpdateLight(Light& light);
    // Lights not in the set are left out.
    void UpdateLightBounds(Light& light);
    void FindMainLight();

    Light* GetMainLight() const { return m_MainLight; }
    float GetMainLightBrightness() const { return m_MainLightBrightness; }
    const std::vector<LightEntry>& GetLights() const { return m_Lights; }
    // The script's light list: the set's lights of the type that reach the layer.
    void GetLightsOfType(int type, int layer, std::vector<Light*>& out) const;

    // Appends the lights that reach the object to the scratch buffer, by
    // descending importance; returns their count.
    int CollectLightsForObject(const AABB& worldBounds, const AABB& localBounds,
                               const Matrix4x4f& localToWorld, float invScale, std::uint32_t layerMask,
                               GrowableBuffer& scratch, bool excludeLightmappedMode) const;
    // Appends a VertexLightsBlock.
    void FindVertexLightsForObject(const SceneNode& node, bool lightmapped, GrowableBuffer& output,
                                   GrowableBuffer& scratch) const;
    // Appends a ForwardLightsBlock.
    void FindForwardLightsForObject(const SceneNode& node, bool lightmapped, bool vertexLightsOnly,
                                    int pixelLightLimit, bool noPixelLights, const ColorRGBAf& ambient,
                                    GrowableBuffer& output, GrowableBuffer& scratch) const;

private:
    std::vector<LightEntry>::iterator Find(const Light& light);

    std::vector<LightEntry> m_Lights;
    Light* m_MainLight = nullptr;
    float m_MainLightBrightness = 0.0f;
};

// Adds the light's contribution, times the weight, to nine SH coefficients.
void AddLightToSH(const SceneNode& node, const Light& light, float sh[9][3], float weight);

// Binds the first lights to the device's fixed-function lights 0, 1, ...
// and switches the others off.
void SetupVertexLights(int count, Light* const* lights);
// Switches every fixed-function light off.
void DisableVertexLights();
// A script's own list (null entries skipped), with the scene's ambient at half strength.
void SetupScriptVertexLights(std::span<Light* const> lights);
