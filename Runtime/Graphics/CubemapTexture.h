#pragma once
// A cube map: a Texture2D of six square power-of-two images, the faces +X,
// -X, +Y, -Y, +Z, -Z, that goes to the device as one cube texture. It is
// stored exactly as a Texture2D; only its class ID tells it apart.

#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    MIVRA_DECLARE_OBJECT_CLASS(Cubemap, Texture2D, 89)

    Cubemap(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode) {}

    int GetDimension() const override { return kTexDimCube; }
    // Square power-of-two faces only; always six of them.
    bool InitTexture(int width, int height, int format, int flags = 0, int imageCount = 1) override;
    // All faces at once, whatever the index; clamps the wrap mode every time.
    void UploadTexture(int imageIndex, bool force) override;
};

// A new cube map made by code, reset and past its after-load step.
Cubemap* CreateCubemapObject(int afterLoadMode);
