#include "Tests/TestSupport/Graphics/GLTextureDevice.h"

#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/GfxDevice/TextureDimension.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/Graphics/Image.h"

#include <algorithm>

namespace
{
GLenum TargetOf(int dimension)
{
    switch (dimension)
    {
    case 1:
        return GL_TEXTURE_1D;
    case 3:
        return GL_TEXTURE_3D;
    case 4:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return GL_TEXTURE_2D;
    }
}
} // namespace

GLTextureDevice::GLTextureDevice(int width, int height) : m_Width(width), m_Height(height)
{
    m_Valid = CreateEGLOffscreenContext(width, height, false, m_Context) &&
              MakeEGLOffscreenContextCurrent(&m_Context);
    if (m_Valid)
        glViewport(0, 0, width, height);
    SetTextureDevice(this);
}

GLTextureDevice::~GLTextureDevice()
{
    SetTextureDevice(nullptr);
    // Not destroyed: terminating the display unloads llvmpipe, which keeps
    // memory past that the leak checker reports. The context lives until exit.
    MakeEGLOffscreenContextCurrent(nullptr);
}

int GLTextureDevice::CreateTextureID()
{
    GLuint id = 0;
    glGenTextures(1, &id);
    return static_cast<int>(id);
}

bool GLTextureDevice::TextureExists(int textureID)
{
    return glIsTexture(static_cast<GLuint>(textureID)) == GL_TRUE;
}

void GLTextureDevice::SetTextureParams(int textureID, int dimension, int filterMode, int wrapMode, int,
                                       bool hasMipMaps)
{
    SetTexture(0, textureID, dimension);
    const GLenum target = TargetOf(dimension);
    const GLint wrap = wrapMode == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    const GLint filter = filterMode == 0 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    GLint minFilter = filter;
    if (hasMipMaps)
        minFilter = filterMode == 0   ? GL_NEAREST_MIPMAP_NEAREST
                    : filterMode == 1 ? GL_LINEAR_MIPMAP_NEAREST
                                      : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
}

void GLTextureDevice::SetTexture(int unit, int textureID, int dimension)
{
    ActivateTextureUnit(unit);
    Unit& cached = m_Units[unit];
    if (cached.dimension != dimension)
    {
        if (cached.dimension != 0)
            glDisable(TargetOf(cached.dimension));
        glEnable(TargetOf(dimension));
        cached.dimension = dimension;
    }
    if (cached.textureID != textureID)
    {
        glBindTexture(TargetOf(dimension), static_cast<GLuint>(textureID));
        cached.textureID = textureID;
    }
}

void GLTextureDevice::ActivateTextureUnit(int unit)
{
    glActiveTexture(GL_TEXTURE0 + unit);
}

void GLTextureDevice::SetTextureTransform(int, int, int, bool, const Matrix4x4f& matrix)
{
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix.m_Data);
    glMatrixMode(GL_MODELVIEW);
}

void GLTextureDevice::SetTextureBias(int unit, float bias)
{
    if (m_Units[unit].bias == bias)
        return;
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bias);
    m_Units[unit].bias = bias;
}

void GLTextureDevice::UploadRGBA(int textureID, int width, int height, const unsigned char* pixels)
{
    SetTexture(0, textureID, 2);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

int GLTextureDevice::ToRGBA(const std::uint8_t* data, int format, int width, int height,
                            std::vector<std::uint8_t>& rgba)
{
    const int rowLength = std::max(width, 4);
    rgba.resize(std::size_t(rowLength) * std::max(height, 4) * 4);
    if (DecompressImageBlocks(format, width, height, data, rowLength, std::max(height, 4), rgba.data(),
                              kBlockColorsLikeGL))
        return rowLength;
    ConvertPixels(data, format, rgba.data(), kTexFormatRGBA32, std::size_t(width) * height);
    return width;
}

void GLTextureDevice::UploadTexture2D(int textureID, int, const std::uint8_t* data, int width, int height,
                                      int format, int mipCount, bool, int skipLevels, int)
{
    SetTexture(0, textureID, 2);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rgba;
    for (int level = 0; level < mipCount; ++level)
    {
        const int w = std::max(width >> level, 1);
        const int h = std::max(height >> level, 1);
        if (level >= skipLevels)
        {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, ToRGBA(data, format, w, h, rgba));
            glTexImage2D(GL_TEXTURE_2D, level - skipLevels, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba.data());
        }
        data += CalculateImageSize(w, h, format);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GLTextureDevice::UploadTextureCube(int textureID, const std::uint8_t* data, int bytesPerFace,
                                        int faceSize, int format, int mipCount)
{
    SetTexture(0, textureID, kTexDimCube);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rgba;
    for (int face = 0; face < 6; ++face)
    {
        const std::uint8_t* level = data + std::size_t(face) * bytesPerFace;
        for (int i = 0; i < mipCount; ++i)
        {
            const int size = std::max(faceSize >> i, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, ToRGBA(level, format, size, size, rgba));
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, i, GL_RGBA8, size, size, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, rgba.data());
            level += CalculateImageSize(size, size, format);
        }
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GLTextureDevice::UploadTexture3D(int textureID, const std::uint8_t* data, int width, int height,
                                      int depth, int format, int)
{
    SetTexture(0, textureID, kTexDim3D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * depth * 4);
    ConvertPixels(data, format, rgba.data(), kTexFormatRGBA32, std::size_t(width) * height * depth);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void GLTextureDevice::DeleteTexture(int textureID)
{
    const GLuint name = GLuint(textureID);
    glDeleteTextures(1, &name);
}

void GLTextureDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                                    int destinationX, int destinationY)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    ImageReference read(width, height, width * 4, kTexFormatRGBA32, rgba.data());
    ImageReference target = image.ClipImage(destinationX, destinationY, width, height);
    target.BlitImage(read);
}

void GLTextureDevice::DrawQuad(const float (*texCoords)[3])
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    ActivateTextureUnit(0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i)
    {
        glTexCoord3fv(texCoords[i]);
        glVertex2fv(corners[i]);
    }
    glEnd();
    glFinish();
}

void GLTextureDevice::DrawTexturedQuad()
{
    const float texCoords[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    DrawQuad(texCoords);
}

void GLTextureDevice::DrawQuadWithTexCoord(float s, float t, float r)
{
    const float texCoords[4][3] = {{s, t, r}, {s, t, r}, {s, t, r}, {s, t, r}};
    DrawQuad(texCoords);
}

std::vector<unsigned char> GLTextureDevice::ReadPixels()
{
    std::vector<unsigned char> pixels(static_cast<size_t>(m_Width) * m_Height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
