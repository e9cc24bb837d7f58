#pragma once
// The deferred lighting path's loop: a base pass writes normals and per-pixel
// stencil bits with the camera target's depth, every light is drawn as a
// screen rectangle or a box into a light buffer that reads depth and
// normals, and a final pass draws the objects again reading that buffer.
// Objects without a deferred sub-shader go back to the forward loop.

#include "Runtime/Camera/RenderLoops/DrawBatchQueue.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"

class Light;
class RenderTexture;
struct ShadowCullData;

struct PrePassRenderLoop
{
    RenderLoop* loop = nullptr;
    RenderObjects* objects = nullptr;
    DrawBatchQueue batch;
};

PrePassRenderLoop* CreatePrePassRenderLoop();
void DeletePrePassRenderLoop(PrePassRenderLoop* context);

// What the deferred loop hands to the rest of the camera's scene.
struct PrePassResults
{
    // The texture through whose depth the scene depth was drawn.
    RenderTexture* depthTarget = nullptr;
    RenderTexture* depthNormals = nullptr;
    // The main directional light's screen-space shadows, or null.
    RenderTexture* shadowTexture = nullptr;
    bool depthDrawnSeparately = false;
};

// Layer to stencil bit (3 to 6), -1 for layers without one.
using PrePassLayerTable = int[32];
// The first four layers that some light's culling mask excludes, lights
// with an empty mask ignored.
void BuildPrePassLayerTable(std::uint32_t excludedLayers, PrePassLayerTable& table);

void DoPrePassRenderLoop(PrePassRenderLoop& context, RenderLoop& loop, RenderObjects& objects,
                         RenderObjects& handedBack, PrePassResults& results);

// What a light's stencil test compares: pass iterations by lightmapping
// mode and lightmap mode, with the bits of the layers it excludes.
struct PrePassLightIteration
{
    int reference;
    int readMask;
};
int GetPrePassLightIterations(int lightmappingMode, bool dualLightmaps, std::uint32_t excludedLayerBits,
                              PrePassLightIteration out[2]);
