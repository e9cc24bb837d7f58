#pragma once
// A volume texture: a Texture2D whose images are the slices, uploaded to the
// device as one 3D texture. Stored exactly as a Texture2D.

#include "Runtime/Graphics/Texture2D.h"

class Texture3D : public Texture2D
{
    MIVRA_DECLARE_OBJECT_CLASS(Texture3D, Texture2D, 117)

    Texture3D(BaseAllocator* allocator, ObjectCreationMode mode) : Texture2D(allocator, mode) {}

    int GetDimension() const override { return kTexDim3D; }
    // Width, height and depth (the image count) powers of two.
    bool InitTexture(int width, int height, int format, int flags = 0, int imageCount = 1) override;
    // Level 0 of every slice: the slices keep their mip chains one by one,
    // which is not the level-by-level volume the device takes.
    void UploadTexture(int imageIndex, bool force) override;
    // The device's volume has no mip levels to sample.
    void ApplySettings() override;
};

Texture3D* CreateTexture3DObject(int afterLoadMode);
