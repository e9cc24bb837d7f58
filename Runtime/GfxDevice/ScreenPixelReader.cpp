/*
 * Holds the one registered reader as a plain pointer, without owning it.
 */
#include "Runtime/GfxDevice/ScreenPixelReader.h"

namespace
{
ScreenPixelReader* g_Reader = nullptr;
}

void SetScreenPixelReader(ScreenPixelReader* reader)
{
    g_Reader = reader;
}

ScreenPixelReader* GetScreenPixelReader()
{
    return g_Reader;
}
