#pragma once
// How each uploadable texture format goes to GL, shared by uploads and
// read-backs.

#include "Runtime/GfxDevice/opengl/GLDispatch.h"

struct TextureFormatGL
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    // What a GL older than 1.2 (no packed pixels, no BGRA) gets instead.
    int fallback;
};

// Formats up to DXT5; other formats are never uploaded.
const TextureFormatGL& GetTextureFormatGL(int format);
