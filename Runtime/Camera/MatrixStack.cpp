#include "Runtime/Camera/MatrixStack.h"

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
