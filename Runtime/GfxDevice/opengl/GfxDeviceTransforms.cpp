// The transform state: view and world matrices (GL's modelview), the
// projection with its flip for render textures, the front-face winding,
// normal normalization, viewport and scissor.
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    gGL->MatrixMode(GL_MODELVIEW);
    gGL->LoadMatrixf(matrix.m_Data);
    m_State->viewMatrix = matrix;
    m_State->worldMatrix = Matrix4x4f::identity;
    // The lights' positions were sent in the old view's eye space.
    for (OwnerStamp& stamp : m_LightOwnerStamps)
        stamp = OwnerStamp();
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State->worldMatrix = matrix;
    gGL->LoadMatrixf(m_State->viewMatrix.m_Data);
    gGL->MultMatrixf(matrix.m_Data);
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f loaded = matrix;
    // Render textures are stored upside down: only y and the off-centre y
    // term change sign, so the depth range stays as it was.
    if (m_State->invertProjection)
    {
        loaded.m_Data[5] = -loaded.m_Data[5];
        loaded.m_Data[13] = -loaded.m_Data[13];
    }
    gGL->MatrixMode(GL_PROJECTION);
    gGL->LoadMatrixf(loaded.m_Data);
    gGL->MatrixMode(GL_MODELVIEW);
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix()
{
    gGL->GetFloatv(GL_PROJECTION_MATRIX, m_ProjectionReadback.m_Data);
    return m_ProjectionReadback;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix()
{
    return GetProjectionMatrix();
}

void GfxDevice::ReadModelViewMatrix(Matrix4x4f& out) const
{
    gGL->GetFloatv(GL_MODELVIEW_MATRIX, out.m_Data);
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_State->invertProjection)
        return;
    m_State->invertProjection = invert;
    ApplyFrontFaceGL(*m_State);
}

void GfxDevice::SetNormalizationBackface(int mode, bool backface)
{
    if (mode < 0 || mode > 2)
    {
        ErrorString(FormatString("Invalid normalization mode %d", mode));
        mode = 1;
    }
    if (mode != m_State->normalization)
    {
        const bool rescale = gGraphicsCaps.hasRescaleNormal;
        if (mode == 2 && rescale)
        {
            gGL->Disable(GL_NORMALIZE);
            gGL->Enable(GL_RESCALE_NORMAL);
        }
        else
        {
            if (mode == 0)
                gGL->Disable(GL_NORMALIZE);
            else
                gGL->Enable(GL_NORMALIZE);
            if (rescale)
                gGL->Disable(GL_RESCALE_NORMAL);
        }
        m_State->normalization = mode;
    }
    if (backface != m_State->normalsBackfaceFlip)
    {
        m_State->normalsBackfaceFlip = backface;
        ApplyFrontFaceGL(*m_State);
    }
}

void GfxDevice::SetUserBackfaceMode(bool enable)
{
    if (enable == m_State->userBackfaceFlip)
        return;
    m_State->userBackfaceFlip = enable;
    ApplyFrontFaceGL(*m_State);
}

namespace
{
// GL refuses a negative size and keeps its old rectangle: the stored one
// changes only when GL's does.
bool StoreRect(int rect[4], int x, int y, int width, int height, const char* what)
{
    if (width < 0 || height < 0)
    {
        ErrorString(FormatString("Invalid %s size %dx%d", what, width, height));
        return false;
    }
    rect[0] = x;
    rect[1] = y;
    rect[2] = width;
    rect[3] = height;
    return true;
}
} // namespace

void GfxDevice::SetViewport(int x, int y, int width, int height)
{
    if (StoreRect(m_State->viewport, x, y, width, height, "viewport"))
        gGL->Viewport(x, y, width, height);
}

void GfxDevice::GetViewport(int out[4]) const
{
    std::copy(m_State->viewport, m_State->viewport + 4, out);
}

void GfxDevice::SetScissorRect(int x, int y, int width, int height)
{
    if (StoreRect(m_State->scissorRect, x, y, width, height, "scissor"))
        gGL->Scissor(x, y, width, height);
}

void GfxDevice::GetScissorRect(int out[4]) const
{
    std::copy(m_State->scissorRect, m_State->scissorRect + 4, out);
}

void GfxDevice::SetScissorEnabled(bool enabled)
{
    const int value = enabled ? 1 : 0;
    if (value == m_State->scissor)
        return;
    if (enabled)
        gGL->Enable(GL_SCISSOR_TEST);
    else
        gGL->Disable(GL_SCISSOR_TEST);
    m_State->scissor = value;
}
