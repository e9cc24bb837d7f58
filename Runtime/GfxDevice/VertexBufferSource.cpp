/*
 * Holds one unowned pointer to the registered source; registering again replaces it.
 */
#include "Runtime/GfxDevice/VertexBufferSource.h"

namespace
{
VertexBufferSource* g_Source = nullptr;
}

void SetVertexBufferSource(VertexBufferSource* source)
{
    g_Source = source;
}

VertexBufferSource* GetVertexBufferSource()
{
    return g_Source;
}
