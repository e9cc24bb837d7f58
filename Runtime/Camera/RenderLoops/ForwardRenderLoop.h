#pragma once
// The forward path's loop: per object a sub-shader, its lights from the
// light manager and one entry per usable pass; the sorted entries are drawn
// in order, runs of equal state through the batch queue.

#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Math/AABB.h"

class Light;
class RenderTexture;
class Texture;
struct ShadowCullData;

struct ForwardRenderLoop : PassLoopContext
{
    enum : std::uint32_t
    {
        kFirstPassBit = 1u << 24,
        kMultiPassBit = 1u << 25,
    };

    // Of the objects in shadow range that receive shadows.
    MinMaxBox receiverBounds;
    // The objects in shadow range, drawn into the screen-space shadows.
    std::vector<std::int32_t> receivers;
};

ForwardRenderLoop* CreateForwardRenderLoop();
void DeleteForwardRenderLoop(ForwardRenderLoop* context);
// The given shadow texture is the main light's screen-space shadows, or null.
void DoForwardRenderLoop(ForwardRenderLoop& context, RenderLoopContext& loop, RenderObjects& objects,
                         bool opaque, Texture* shadowTexture);
void RenderForwardObjects(ForwardRenderLoop& context, Light* shadowLight, Texture* shadowTexture);
// The light's shadow map collected into screen space, or null without one.
RenderTexture* RenderForwardLightShadows(ForwardRenderLoop& context, ShadowCullData& data, Light& light,
                                         Matrix4x4f matrices[4], bool softShadows);
// Consumes the shadow map; the result is blurred for soft shadows.
RenderTexture* CollectScreenSpaceShadows(ForwardRenderLoop& context, RenderTexture& shadowMap, Light& light,
                                         const Matrix4x4f matrices[4], const ShadowCullData& data,
                                         bool softShadows);
