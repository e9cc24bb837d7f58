#pragma once
// The forward path's loop: per object a sub-shader, its lights from the
// light manager and one entry per usable pass; the sorted entries are drawn
// in order, runs of equal state through the batch queue.

#include "Runtime/Camera/RenderLoops/PassEntries.h"

class Light;
class Texture;

struct ForwardRenderLoop : PassLoopContext
{
    enum : std::uint32_t
    {
        kFirstPassBit = 1u << 24,
        kMultiPassBit = 1u << 25,
    };
};

ForwardRenderLoop* CreateForwardRenderLoop();
void DeleteForwardRenderLoop(ForwardRenderLoop* context);
// The given shadow texture is the main light's screen-space shadows, or null.
void DoForwardRenderLoop(ForwardRenderLoop& context, RenderLoopContext& loop, RenderObjects& objects,
                         bool opaque, Texture* shadowTexture);
void RenderForwardObjects(ForwardRenderLoop& context, Light* shadowLight, Texture* shadowTexture);
