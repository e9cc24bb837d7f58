#pragma once

// Texture dimension codes shared by the device, the textures and the shaders;
// "any" is only a shader property's wish, never a texture's.
enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};
