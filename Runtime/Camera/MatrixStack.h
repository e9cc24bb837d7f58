#pragma once
// A fixed-depth stack of matrices. Three process-wide ones keep the world,
// view and projection matrices that immediate-mode drawing saves and
// restores.

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

class MatrixStack
{
public:
    static constexpr int kMaxDepth = 16;

    // Depth 1 with the identity on top.
    MatrixStack();

    // Both report and change nothing once the stack is full.
    void PushCopy();
    // Stores the matrix in the slot that was the top before the push, so that
    // after a pop the top is that matrix again.
    void Push(const Matrix4x4f& matrix);
    // Reports and changes nothing at depth 1.
    void Pop();

    void SetTop(const Matrix4x4f& matrix) { GetTop() = matrix; }
    void LoadIdentity() { GetTop() = Matrix4x4f::identity; }
    // top = top * matrix.
    void MultiplyTop(const Matrix4x4f& matrix) { GetTop() *= matrix; }
    Matrix4x4f& GetTop() { return m_Slots[m_Depth - 1]; }
    // Any slot, whatever the depth.
    Matrix4x4f& GetSlot(int index) { return m_Slots[index]; }
    int GetDepth() const { return m_Depth; }

private:
    bool CheckRoomForPush() const;

    Matrix4x4f m_Slots[kMaxDepth];
    int m_Depth = 1;
};

MatrixStack& GetWorldMatrixStack();
MatrixStack& GetViewMatrixStack();
MatrixStack& GetProjectionMatrixStack();

// Pushes the device's view, world and projection matrices on the global
// stacks; the restore pops them and sets the tops back on the device.
void SaveDeviceMatrices(GfxDevice& device);
void RestoreDeviceMatrices(GfxDevice& device);
