/*
 * Chooses the vertex buffer class by the card's capabilities and creates the shared dynamic buffer
 * on first use; the caller of CreateVBO owns the result until DeleteVBO.
 */
#include "Runtime/GfxDevice/opengl/ARBVBO.h"
#include "Runtime/GfxDevice/opengl/DynamicNullVBO.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/NullVBO.h"

VBO* GfxDevice::CreateVBO()
{
    if (gGraphicsCaps.hasVertexBufferObjects)
        return new ARBVBO();
    return new NullVBO();
}

void GfxDevice::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = std::make_unique<DynamicNullVBO>();
    return *m_DynamicVBO;
}
