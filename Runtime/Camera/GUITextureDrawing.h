#pragma once
// A texture drawn at once over a screen rectangle, its borders kept at their
// pixel size while the middle stretches: the quads of GUI elements and of
// Graphics.DrawTexture, under the matrices the caller set.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Material;
class Texture;

struct GUITextureBorders
{
    int left, right, top, bottom;
};

// The rectangle's y runs downwards, the texture rectangle's upwards. A null
// texture is reported and draws nothing; a null material is the default GUI
// texture material (nothing is drawn when it cannot be loaded).
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect,
                    const GUITextureBorders& borders, const ColorRGBA32& color, Material* material);
