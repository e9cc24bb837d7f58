/*
 * Brings up the real GL device on an offscreen context and registers itself as the texture device
 * for as long as it lives. A test uploads pixels, binds the texture, draws the quad and reads the
 * frame back, all on the context made current at construction.
 */
#include "Tests/TestSupport/Graphics/GLTextureDevice.h"

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/TextureDevice.h"

GLTextureDevice::GLTextureDevice(int width, int height) : m_Width(width), m_Height(height)
{
    // Chosen before the device is initialized, since that is when the context is made.
    SetUseOffscreenMasterContext(true);
    m_Valid = InitializeGfxDevice();
    if (!m_Valid)
        return;
    GetGfxDevice().SetViewport(0, 0, width, height);
    SetTextureDevice(this);
}

GLTextureDevice::~GLTextureDevice()
{
    if (!m_Valid)
        return;
    // Undone in reverse order: this is unregistered while the GL device still exists.
    SetTextureDevice(nullptr);
    DestroyGfxDevice();
}

void GLTextureDevice::UploadRGBA(int textureID, int width, int height, const unsigned char* pixels)
{
    GetGfxDevice().UploadTexture2D(textureID, kTexDim2D, pixels, width, height, kTexFormatRGBA32, 1, true, 0,
                                   0);
}

void GLTextureDevice::DrawTexturedQuad()
{
    GfxDevice& device = GetGfxDevice();
    // With both matrices identity, the vertices below are already clip coordinates.
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    DepthStateDesc noDepth;
    noDepth.depthFunc = kFuncDisabled;
    device.SetDepthState(device.CreateDepthState(noDepth));
    device.SetFFLighting(false, false, kColorMatDisabled);
    device.ActivateTextureUnit(0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    device.Clear(kClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.ImmediateBegin(kPrimitiveQuads);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoord(0, corner[0], corner[1], 0);
        // Maps 0 to 1 onto -1 to 1, so corner (1, 0) lands at (1, -1), the bottom right.
        device.ImmediateVertex(corner[0] * 2 - 1, corner[1] * 2 - 1, 0);
    }
    device.ImmediateEnd();
    device.FinishRendering();
}

std::vector<unsigned char> GLTextureDevice::ReadPixels()
{
    std::vector<unsigned char> pixels(static_cast<size_t>(m_Width) * m_Height * 4);
    // Rows are packed tightly to match the buffer: under an alignment of 8, a row of 3 pixels
    // would take 16 bytes, not 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
