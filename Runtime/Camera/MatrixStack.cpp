#include "Runtime/Camera/MatrixStack.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

MatrixStack::MatrixStack()
{
    m_Slots[0] = Matrix4x4f::identity;
}

bool MatrixStack::CheckRoomForPush() const
{
    if (m_Depth < kMaxDepth)
        return true;
    ErrorString("Matrix stack full depth reached");
    return false;
}

void MatrixStack::PushCopy()
{
    if (!CheckRoomForPush())
        return;
    m_Slots[m_Depth] = m_Slots[m_Depth - 1];
    ++m_Depth;
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (!CheckRoomForPush())
        return;
    m_Slots[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth < 2)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

namespace
{
MatrixStack s_WorldMatrixStack;
MatrixStack s_ViewMatrixStack;
MatrixStack s_ProjectionMatrixStack;
} // namespace

MatrixStack& GetWorldMatrixStack()
{
    return s_WorldMatrixStack;
}

MatrixStack& GetViewMatrixStack()
{
    return s_ViewMatrixStack;
}

MatrixStack& GetProjectionMatrixStack()
{
    return s_ProjectionMatrixStack;
}

void SaveDeviceMatrices(GfxDevice& device)
{
    GetViewMatrixStack().Push(device.GetViewMatrix());
    GetWorldMatrixStack().Push(device.GetWorldMatrix());
    Matrix4x4f projection = device.GetProjectionMatrix();
    // The device reads its projection back flipped for a render texture and
    // flips again when it is set: the stack keeps the one that was set.
    if (device.GetInvertProjectionMatrix())
    {
        projection.m_Data[5] = -projection.m_Data[5];
        projection.m_Data[13] = -projection.m_Data[13];
    }
    GetProjectionMatrixStack().Push(projection);
}

void RestoreDeviceMatrices(GfxDevice& device)
{
    GetWorldMatrixStack().Pop();
    GetViewMatrixStack().Pop();
    GetProjectionMatrixStack().Pop();
    // Setting the view resets the world matrix, so the view goes first.
    device.SetViewMatrix(GetViewMatrixStack().GetTop());
    device.SetWorldMatrix(GetWorldMatrixStack().GetTop());
    device.SetProjectionMatrix(GetProjectionMatrixStack().GetTop());
}
