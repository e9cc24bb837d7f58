#pragma once
// Drawing helpers for render tests on the batch-mode master context: a
// known fixed-function state, full-area quads through immediate mode, and
// pixels read back for comparison with colours computed from the GL
// formulas.

#include "Runtime/GfxDevice/opengl/GfxDevice.h"

#include <cstdint>
#include <ostream>
#include <vector>

struct Rgba8
{
    int r, g, b, a;
};
std::ostream& operator<<(std::ostream& out, const Rgba8& color);

// The size of the square area the render tests draw into.
constexpr int kRenderSize = 32;

// No texture, lighting, fog, blending, depth test or culling; identity
// matrices; the viewport over the render area.
void ResetFixedFunctionState(GfxDevice& device);
// A square in the z plane from (x0, y0) to (x1, y1) in clip space, with
// texture coordinates 0 to 1 on every unit and the normal +z.
void DrawQuad(GfxDevice& device, float x0 = -1.0f, float y0 = -1.0f, float x1 = 1.0f, float y1 = 1.0f,
              float z = 0.0f);
// A solid 4 x 4 RGBA texture, its sampling set to point and clamp.
int MakeSolidTexture(GfxDevice& device, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

Rgba8 ReadPixel(int x, int y);
// Tight RGBA rows, bottom row first.
std::vector<std::uint8_t> ReadPixelsRGBA(int x, int y, int width, int height);
// 0..1 colour to bytes, as GL rounds.
Rgba8 ToBytes(float r, float g, float b, float a);
// Whether every channel is within the tolerance.
bool IsNear(const Rgba8& expected, const Rgba8& actual, int tolerance = 2);
