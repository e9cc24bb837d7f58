#pragma once
// The vertex-lit path's loop: per object the vertex-lit sub-shader for its
// lightmap state, its fixed-function lights and one entry per usable pass;
// a pass is applied once for each run of draws of equal state.

#include "Runtime/Camera/RenderLoops/PassEntries.h"

class LightmapSettings;

struct VertexLitRenderLoop : PassLoopContext
{
    enum : std::uint32_t
    {
        kFirstPassBit = 1u << 16,
        kMultiPassBit = 1u << 17,
    };
};

// Lightmapped here means the index names a lightmap the settings hold.
bool HasUsableLightmap(const LightmapSettings* settings, int lightmapIndex);

VertexLitRenderLoop* CreateVertexLitRenderLoop();
void DeleteVertexLitRenderLoop(VertexLitRenderLoop* context);
void DoVertexLitRenderLoop(VertexLitRenderLoop& context, RenderLoopContext& loop, RenderObjects& objects,
                           bool opaque);
void RenderVertexLitObjects(VertexLitRenderLoop& context);
