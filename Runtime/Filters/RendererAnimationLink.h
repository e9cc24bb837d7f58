#pragma once
// What a renderer tells the animation that animates only while one of its
// renderers is visible. The animation installs itself on the renderers of
// its hierarchy; the renderer knows it only through this interface.

class Renderer;

class RendererAnimationLink
{
public:
    virtual void SetVisibleRenderers(bool visible) = 0;
    // Asks every linked renderer again.
    virtual void CheckRendererVisibility() = 0;
    // The renderer is going away.
    virtual void RemoveContainedRenderer(Renderer* renderer) = 0;

protected:
    ~RendererAnimationLink() = default;
};
