#pragma once
// A texture drawn at once over a screen rectangle, its borders kept at their
// pixel size while the middle stretches: the quads of GUI elements and of
// Graphics.DrawTexture, under the matrices the caller set, through the
// device's dynamic vertex stream. Textures whose data is not a power of two
// are sampled over their data only.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Material;
class Shader;
class Texture;
namespace ShaderLang
{
class PropertySheet;
}

struct GUITextureBorders
{
    int left, right, top, bottom;
};

// The rectangle's y runs downwards, the texture rectangle's upwards. A null
// texture is reported and draws nothing; a null material is the default GUI
// texture material (nothing is drawn when it cannot be loaded).
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect,
                    const GUITextureBorders& borders, const ColorRGBA32& color, Material* material);
// The same with y running upwards, always as nine quads, drawn with each
// pass of the shader's first sub-shader and the sheet: screen GUI textures.
void DrawGUITextureYUp(const Rectf& screenRect, Texture& texture, const GUITextureBorders& borders,
                       const ColorRGBA32& color, Shader& shader, const ShaderLang::PropertySheet& sheet);
// The default material's shader, or null when it cannot be loaded.
Shader* GetGUITextureShader();
// Points the sheet's "_MainTex" at the texture; one that is not a power of
// two lies in a larger GL texture and is sampled over its data only.
void SetGUITextureOnSheet(ShaderLang::PropertySheet& sheet, Texture& texture, bool powerOfTwo);
// The default material is made again at its next use.
void ForgetGUITextureMaterial();
