#pragma once
// The level's registry of renderers, as the renderers reach it. The scene
// lives with the cameras, a higher library, which installs its lookup before
// main; without one no renderer is in a scene.

class BaseRenderer;
struct SceneNode;

class RendererScene
{
public:
    virtual void AddRenderer(BaseRenderer& renderer) = 0;
    // Only for a registered node; sends nothing.
    virtual void RemoveRenderer(SceneNode& node) = 0;
    virtual void UpdateRendererBounds(SceneNode& node) = 0;
    virtual void UpdateRendererLayer(SceneNode& node) = 0;

protected:
    ~RendererScene() = default;
};

using RendererSceneLookup = RendererScene* (*)();
void SetRendererSceneLookup(RendererSceneLookup lookup);
// Null while no level provides a scene.
RendererScene* GetRendererScene();
