#pragma once
// Full-target quads drawn through a material: the copies and filters that
// scripts and image effects run from one texture into a render texture or
// the screen.

#include "Runtime/Math/Vector2.h"

class Material;
class RenderTexture;
class Texture;

// Every pass of the built-in copy material, made on first use.
void Blit(Texture* source, RenderTexture* destination);
// Pass -1 draws every pass; a pass the material lacks is reported and draws
// nothing. The source becomes the material's "_MainTex" when it has one.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass);
// Every pass; texture unit i gets the quad's coordinates moved by offset i
// in source texels, and "_BlurOffsets" holds the first offset.
void BlitMultiTap(Texture* source, RenderTexture* destination, Material& material, int count,
                  const Vector2f* offsets);
