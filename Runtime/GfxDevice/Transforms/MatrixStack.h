#pragma once
// A fixed-depth stack of 4x4 matrices. The player keeps three (view, world, projection) that the
// GL push and pop operations save the device's matrices on around immediate-mode drawing. Each
// starts at depth 1 with the identity on top. Main thread.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    static constexpr int32_t kMaxDepth = 16;

    /// Depth 1, the identity on top.
    MatrixStack() { Reset(); }
    void Reset();
    /// Saves `matrix` in the top slot and grows by one, so the next Pop makes it the top again; at
    /// full depth logs "Matrix stack full depth reached" and changes nothing.
    void Push(const Matrix4x4f& matrix);
    /// Shrinks by one; below depth 2 logs "Matrix stack empty" and changes nothing.
    void Pop();
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    int32_t GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int32_t m_Depth = 1;
};

/// The player's three stacks.
MatrixStack& GetViewMatrixStack();
MatrixStack& GetWorldMatrixStack();
MatrixStack& GetProjectionMatrixStack();
