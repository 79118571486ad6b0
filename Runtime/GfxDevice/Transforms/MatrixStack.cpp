/*
 * Holds the top at index m_Depth - 1 of a fixed array and provides the three shared stacks; misuse
 * is reported and leaves the stack unchanged.
 */
#include "Runtime/GfxDevice/Transforms/MatrixStack.h"

#include "Runtime/Core/Logging/ReportError.h"

void MatrixStack::Reset()
{
    m_Matrices[0] = Matrix4x4f::identity;
    m_Depth = 1;
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kMaxDepth)
    {
        ReportError("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    // The slot that becomes the top is not written, so GetMatrix returns the pushed matrix only
    // after the matching Pop.
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth < 2)
    {
        ReportError("Matrix stack empty");
        return;
    }
    --m_Depth;
}

namespace
{
MatrixStack s_ViewMatrixStack;
MatrixStack s_WorldMatrixStack;
MatrixStack s_ProjectionMatrixStack;
} // namespace

MatrixStack& GetViewMatrixStack()
{
    return s_ViewMatrixStack;
}

MatrixStack& GetWorldMatrixStack()
{
    return s_WorldMatrixStack;
}

MatrixStack& GetProjectionMatrixStack()
{
    return s_ProjectionMatrixStack;
}
