/*
 * Keeps one lookup function for the whole program and calls it afresh for each request.
 */
#include "Runtime/Filters/RendererScene.h"

namespace
{
RendererSceneLookup g_RendererSceneLookup = nullptr;
} // namespace

void SetRendererSceneLookup(RendererSceneLookup lookup)
{
    g_RendererSceneLookup = lookup;
}

RendererScene* GetRendererScene()
{
    return g_RendererSceneLookup != nullptr ? g_RendererSceneLookup() : nullptr;
}
