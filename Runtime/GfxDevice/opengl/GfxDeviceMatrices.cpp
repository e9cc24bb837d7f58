#include "Runtime/GfxDevice/opengl/GfxDevice.h"

// GL's matrix mode stays GL_MODELVIEW outside the device's own operations.
void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    gGL->MatrixMode(GL_MODELVIEW);
    gGL->LoadMatrixf(matrix.m_Data);
    m_State->viewMatrix = matrix;
    m_State->worldMatrix = Matrix4x4f::identity;
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State->worldMatrix = matrix;
    gGL->LoadMatrixf(m_State->viewMatrix.m_Data);
    gGL->MultMatrixf(matrix.m_Data);
}
