#pragma once
// A texture whose picture a decoder writes frame by frame into a frame buffer
// of ARGB32 pixels, uploaded into a power-of-two device texture after each new
// picture. Every video texture is in one global list through which the player
// advances, pauses and stops them.

#include "Runtime/Graphics/Texture.h"

#include <cstdint>

class BaseVideoTexture : public Texture
{
public:
    // No class of its own: it answers Texture's class ID and serializes
    // nothing beyond the named object's fields.
    BaseVideoTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    // Sets up the frame buffer (opaque black) and the device texture for a
    // picture size; a size of 0 or one whose buffer does not fit in 32-bit
    // sizes leaves the texture without either.
    void InitVideoMemory(int width, int height);
    // Uploads the image after a new picture; nothing without a frame buffer.
    void UploadTextureData();

    int GetDimension() const override;
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    void ReloadToGfxDevice() override {}

    virtual void UpdateFrame() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }

    // The first pixel of the image, bottom row first; null until set up.
    std::uint32_t* GetImageBuffer() const { return m_ImageBuffer; }
    int GetPaddedWidth() const { return m_PaddedWidth; }
    int GetPaddedHeight() const { return m_PaddedHeight; }
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }

    // Once per frame: advances every playing video texture.
    static void UpdateVideoTextures();
    // Before a level loads.
    static void PauseVideoTextures();
    // While the player quits.
    static void StopVideoTextures();

protected:
    bool m_IsPlaying = false;

private:
    void FreeFrameBuffer();

    int m_VideoWidth = 16;
    int m_VideoHeight = 16;
    int m_TextureWidth = 16;
    int m_TextureHeight = 16;
    int m_PaddedWidth = 0;
    int m_PaddedHeight = 0;
    std::uint32_t* m_ImageBuffer = nullptr;
};
