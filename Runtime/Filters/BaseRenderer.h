#pragma once
// The interface through which the scene, the culler and the render loops see
// anything that draws: the renderer components and the one-frame
// intermediate renderers. It carries what every drawn thing shares (scene
// node, lightmap index and tiling, shadow flags, a renderer-type code).

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <vector>

class Material;
class Shader;
struct ChannelAssigns;

// The class of the renderer components, whose objects are BaseRenderers.
constexpr int kRendererClassID = 25;

enum RendererType
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererCloth = 3,
    kRendererParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererIntermediate = 7,
};

// A material slot that casts shadows, as the shadow gathering found it.
struct ShadowCasterSlot
{
    Material* material;
    Shader* shader;
    std::int32_t subsetIndex;
    std::int32_t materialIndex;
};

// A renderer's casting slots and the shader-bindings version they were
// found at; 0 has them found again.
struct ShadowCasterSlots
{
    std::vector<ShadowCasterSlot> slots;
    std::uint32_t version = 0;
};

class BaseRenderer
{
public:
    // Stored lightmap index of a renderer without a lightmap.
    static constexpr std::uint8_t kNoLightmap = 255;
    // The highest index that counts as lightmapped is one below this.
    static constexpr std::uint8_t kLightmapIndexLimit = 254;

    explicit BaseRenderer(RendererType type);
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;
    // The scene node's link leaves the scene's list with it.
    virtual ~BaseRenderer() = default;

    // Draws one material slot with the pass applied now.
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    // Applies per-renderer properties to a slot's material; false when there are none.
    virtual bool ApplyCustomProperties(int /*materialIndex*/) { return false; }
    virtual void GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const = 0;
    // The world matrix and the inverse of its unscaled part.
    virtual void GetWorldAndUnscaledMatrix(Matrix4x4f& world, Matrix4x4f& inverse) const = 0;
    virtual void GetWorldMatrix(Matrix4x4f& world) const = 0;
    virtual void GetWorldAABB(AABB& out) const = 0;
    virtual void GetLocalAABB(AABB& out) const = 0;
    // Refreshes the parts of the node the flags ask for (VisibleNode bits).
    virtual void UpdateTransformInfo(VisibleNode& node, int flags) = 0;
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    // After a cull that found the renderer, when its node asks for it.
    virtual void OnWillRenderObject() {}
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    virtual int GetStaticBatchIndex() const { return 0; }

    // -1 means none; other values outside 0 to 255 are reported and mean none.
    void SetLightmapIndex(int index);
    // -1 for none.
    int GetLightmapIndex() const { return m_LightmapIndex == kNoLightmap ? -1 : m_LightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex < kLightmapIndexLimit; }
    bool HasLightmapIndex() const { return m_LightmapIndex != kNoLightmap; }
    bool IsVisible() const { return m_SceneNode.visibleNode != nullptr; }
    // Leaves the scene when registered; a renderer that was visible then
    // hears that it is not.
    void RemoveFromScene();

    // What the shadow gathering keeps of the slots that cast. A subclass
    // calls InvalidateShadowCasterSlots whenever what GetMaterialCount,
    // GetMaterial or GetSubsetIndex answer changes.
    ShadowCasterSlots& GetShadowCasterSlots() { return m_ShadowCasterSlots; }
    void InvalidateShadowCasterSlots() { m_ShadowCasterSlots.version = 0; }

    RendererType GetRendererType() const { return m_RendererType; }
    SceneNode& GetSceneNode() { return m_SceneNode; }
    const SceneNode& GetSceneNode() const { return m_SceneNode; }

    Vector4f m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;

private:
    SceneNode m_SceneNode;
    RendererType m_RendererType;
    std::uint8_t m_LightmapIndex = kNoLightmap;
    ShadowCasterSlots m_ShadowCasterSlots;
};
