#pragma once
// The engine's textures' device over the real GL device, on the batch-mode
// offscreen context, with helpers to draw a textured quad over a frame of
// a given size and read it back.

#include "Runtime/Graphics/opengl/GfxTextureDevice.h"

#include <vector>

class GLTextureDevice : public GfxTextureDevice
{
public:
    // Makes the device with its context current and installs this; check
    // IsValid. One at a time.
    GLTextureDevice(int width, int height);
    ~GLTextureDevice() override;
    bool IsValid() const { return m_Valid; }

    // Uploads RGBA32 pixels (rows bottom-up) as level 0 of a 2D texture.
    void UploadRGBA(int textureID, int width, int height, const unsigned char* pixels);
    // Draws a quad over the whole frame with texture coordinates 0 to 1 on
    // unit 0, replacing the colour by the texture's.
    void DrawTexturedQuad();
    // The frame's RGBA pixels, rows bottom-up.
    std::vector<unsigned char> ReadPixels();

private:
    bool m_Valid = false;
    int m_Width, m_Height;
};
