#pragma once
// Around the shadow maps: the keyword set that picks a shader's shadow
// variant for a light, and the eight-tap blur that softens collected
// screen-space shadows.

class RenderTexture;

void SetNoShadowKeywords();
// Light type as the light's, shadow type 1 hard or 2 soft; screen space when
// receivers read collected screen-space shadows; soft only when allowed.
void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed);

// How far the taps reach, in source texels, for a window of that size: wider
// on larger screens so that softness looks alike.
float CalculateShadowBlurTapScale(float windowWidth, float windowHeight);

// A new pooled texture of the camera's size, left as the render target; the
// source goes back to the pool. Without a texture or the blur shader the
// source itself comes back, unblurred.
RenderTexture* BlurScreenSpaceShadows(RenderTexture& source, float farClip);
