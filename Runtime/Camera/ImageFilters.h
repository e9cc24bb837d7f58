#pragma once
// Full-target quads drawn through a material: the copies and filters that
// scripts and image effects run from one texture into a render texture or
// the screen.

#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"

#include <vector>

class Material;
class RenderTexture;
class Texture;

// A camera's filters and the two ping-pong textures of its current frame.
// A final target of null is the screen; a 2D render texture as final
// target stands in for one of the temporaries.
class ImageFilters
{
public:
    // After the last filter whose key is not above its own.
    void AddFilter(ImageFilter& filter);
    void RemoveFilter(ImageFilter& filter);
    bool IsEmpty() const { return m_Filters.empty(); }

    // Nothing without render textures or non-power-of-two textures.
    void PrepareRenderTarget(RenderTexture* finalTarget, bool forceIntermediate);
    // Step 0 is where the scene is drawn.
    RenderTexture* GetTarget(int step, RenderTexture* finalTarget, bool forceIntermediate) const;
    // What the filters or a forced copy write to the screen fills the
    // camera's viewport there.
    void RunFilters(RenderTexture* finalTarget, bool forceIntermediate, const ViewportRect& screenViewport);
    void ReleaseTemporaryTextures();

    int GetStepCount(RenderTexture* finalTarget, bool forceIntermediate) const;
    RenderTexture* GetTemporary(int slot) const { return m_Temporary[slot]; }

private:
    RenderTexture* GetStepTarget(int step, int stepCount, RenderTexture* finalTarget) const;
    static void CopyToScreen(RenderTexture& scene, const ViewportRect& viewport);

    std::vector<ImageFilter*> m_Filters;
    RenderTexture* m_Temporary[2] = {};
};

// Whether the camera's filters can run on this device.
bool AreImageFiltersAvailable();

// Every pass of the built-in copy material, made on first use.
void Blit(Texture* source, RenderTexture* destination);
// Pass -1 draws every pass; a pass the material lacks is reported and draws
// nothing. The source becomes the material's "_MainTex" when it has one.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass);
// Every pass; texture unit i gets the quad's coordinates moved by offset i
// in source texels, and "_BlurOffsets" holds the first offset.
void BlitMultiTap(Texture* source, RenderTexture* destination, Material& material, int count,
                  const Vector2f* offsets);
