#include "Runtime/GfxDevice/opengl/GLAssert.h"
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"

bool GfxDevice::ReadScreenPixels(int x, int y, int width, int height, unsigned char* rgba)
{
    // Errors left queued by earlier calls would be taken for the read's own.
    CheckGLError("Before reading the screen", __FILE__, __LINE__);
    // RGBA rows are whole words: the default pack alignment adds no padding.
    gGL->ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return gGL->GetError() == GL_NO_ERROR;
}
