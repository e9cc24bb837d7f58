/*
 * Brings the device to a plain state, draws quads, makes uniform textures and turns framebuffer
 * pixels into values that tests can compare. The state, quads and textures go through the device,
 * while pixels are read straight from GL, so a context must be current. ToBytes brings a computed
 * colour to the same integer channels that ReadPixel returns, and IsNear compares the two.
 */
#include "Tests/Runtime/GfxDevice/opengl/RenderTestSupport.h"

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cmath>
#include <cstdlib>

void ResetFixedFunctionState(GfxDevice& device)
{
    device.SetTextureCombiners(nullptr, nullptr);
    device.SetFFLighting(false, false, kColorMatDisabled);
    device.DisableLights(0);
    device.DisableFog();
    device.SetBlendState(device.CreateBlendState(BlendStateDesc()), 0.0f);
    DepthStateDesc depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(depth));
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetViewport(0, 0, kRenderSize, kRenderSize);
    device.SetScissorEnabled(false);
    device.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
}

void DrawQuad(GfxDevice& device, float x0, float y0, float x1, float y1, float z)
{
    device.ImmediateBegin(kPrimitiveQuads);
    // Each row is x, y, u, v. With x0 < x1 and y0 < y1 the corners run counter-clockwise.
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    for (const auto& corner : corners)
    {
        device.ImmediateNormal(0.0f, 0.0f, 1.0f);
        device.ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], z);
    }
    device.ImmediateEnd();
}

int MakeSolidTexture(GfxDevice& device, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    const int id = device.CreateTextureID();
    device.UploadTexture2D(id, kTexDim2D, pixels.data(), 4, 4, kTexFormatRGBA32, 1, true, 0, 0);
    device.SetTextureParams(id, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
    return id;
}

std::vector<std::uint8_t> ReadPixelsRGBA(int x, int y, int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    // GL pads rows to this alignment; at 8 an odd width would get 4 more bytes a row than the
    // buffer holds.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgba8 ReadPixel(int x, int y)
{
    const std::vector<std::uint8_t> pixel = ReadPixelsRGBA(x, y, 1, 1);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

Rgba8 ToBytes(float r, float g, float b, float a)
{
    auto byte = [](float value)
    { return int(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f)); };
    return {byte(r), byte(g), byte(b), byte(a)};
}

bool IsNear(const Rgba8& expected, const Rgba8& actual, int tolerance)
{
    // The channels are ints, so a difference may go negative without wrapping.
    return std::abs(expected.r - actual.r) <= tolerance && std::abs(expected.g - actual.g) <= tolerance &&
           std::abs(expected.b - actual.b) <= tolerance && std::abs(expected.a - actual.a) <= tolerance;
}

std::ostream& operator<<(std::ostream& out, const Rgba8& color)
{
    return out << "(" << color.r << ", " << color.g << ", " << color.b << ", " << color.a << ")";
}
