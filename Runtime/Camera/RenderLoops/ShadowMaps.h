#pragma once
// Shadow maps: what a loop keeps of its camera for shadows, the cascade
// splits, the map's size from the screen, the light's coverage and the free
// video memory, the gathering of a light's casters and the drawing of their
// caster passes into a pooled render texture as the light sees them.

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <vector>

class BaseRenderer;
class Camera;
class Light;
class RenderTexture;
class Shader;
struct SceneNode;
namespace ShaderLang
{
class PropertySheet;
}

// The device's built-in vectors that shadow maps set, by their slot in its
// table: "_LightPositionRange" and "mivra_LightShadowBias".
enum
{
    kBuiltinVectorLightPositionRange = 23,
    kBuiltinVectorLightShadowBias = 27,
};

// The quality level's shadow settings, as the player tells them.
struct ShadowQuality
{
    // 0 off, 1 hard, 2 soft.
    int shadows = 0;
    // 0 low, 1 medium, 2 high.
    int resolution = 2;
    // 1, 2 or 4.
    int cascades = 1;
    float distance = 0.0f;
};

// Without a function shadows are off.
void SetShadowQualityFunction(ShadowQuality (*function)());
ShadowQuality GetShadowQuality();

struct ShadowCullData
{
    Matrix4x4f clipToWorld;
    Matrix4x4f worldToClip;
    Vector3f eyePosition;
    Vector3f viewDirection;
    IntermediateRenderers* intermediates = nullptr;
    Camera* camera = nullptr;
    Plane frustumPlanes[6];
    float layerCullOffsets[32] = {};
    float baseFarDistance = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float shadowDistance = 0.0f;
    std::int32_t cascadeCount = 1;
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    std::int32_t resolutionShift = 0;
    std::uint32_t cameraCullingMask = 0;
    bool skipLightmappedCasters = false;
};

struct ShadowCasterPart
{
    std::int32_t subsetIndex;
    std::int32_t materialIndex;
    Shader* shader;
    ShaderLang::PropertySheet* properties;
};

struct ShadowCaster
{
    SceneNode* node;
    BaseRenderer* renderer;
    std::int32_t firstPart;
    std::int32_t endPart;
    // Bit 0: culled for the face or cascade being drawn.
    std::uint32_t flags;
};

struct ShadowCasters
{
    ShadowCasters();
    std::vector<ShadowCaster> casters;
    std::vector<ShadowCasterPart> parts;
};

// Render textures, shader level 20, depth textures, cube-map targets and
// non-power-of-two textures.
bool AreShadowsSupported();

// Distances and fractions of count + 1 entries; the inner fractions exist
// for 2 and 4 cascades.
void CalculateShadowCascadeSplits(float nearClip, float farClip, int count, float distances[],
                                  float fractions[]);

void SetupShadowCullData(Camera& camera, const Vector3f& eyePosition, ShadowCullData& data,
                         bool skipLightmappedCasters);

// Viewport units 0..1 of what the light's volume covers.
Rectf CalculateLightScreenRect(const Matrix4x4f& worldToClip, const Light& light);

struct ShadowMapSize
{
    int width = 0;
    int height = 0;
};

// Before the memory budget: from the screen for directional lights, from
// the light's screen rectangle for the others.
ShadowMapSize CalculateShadowMapSize(const ShadowCullData& data, const Light& light, int cascadeCount);
// Kilobytes of video memory a map may take: 30 % of what the screen and the
// render textures leave free.
int CalculateShadowMemoryBudgetKB(float videoMemoryMB, int screenBytes, int renderTextureBytes);
// The estimate of a map in kilobytes; a cube map counts six colour faces.
int EstimateShadowMapKB(int width, int height, bool cubeMap);
// Halves the size until it fits the budget; false when either side ends at
// 4 texels or fewer.
bool FitShadowMapToBudget(ShadowMapSize& size, bool cubeMap, int budgetKB);

// Gathers the renderers that cast shadows for the light, growing the
// caster bounds by those in the camera's frustum (directional lights).
void CullShadowCasters(const Light& light, MinMaxBox& casterBounds, ShadowCasters& casters,
                       const ShadowCullData& data, int frameIndex);
// False when no slot of the renderer can cast.
bool AddShadowCaster(SceneNode& node, ShadowCasters& casters, MinMaxBox* casterBounds);
void RenderShadowCasters(ShadowCasters& casters);

// World corners of the clip cube, near face first.
void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
// Near corners move a, far corners b of the way from near to far.
void InterpolateFrustumSlice(const Vector3f corners[8], float a, float b, Vector3f out[8]);
// The slice's faces clipped by the box, with the caps the cuts leave.
std::vector<Vector3f> ClipFrustumSliceToBox(const Vector3f slice[8], const MinMaxBox& box);

// A pooled texture the caller releases, or null: the matrices take world
// positions into it (one per cascade for directional lights).
RenderTexture* RenderShadowMap(ShadowCullData& data, const MinMaxBox& receiverBounds, Light& light,
                               Matrix4x4f matrices[4]);
