/*
 * Checks MatrixStack's push and pop order and its limits at both ends. A new stack has depth 1 and
 * holds the identity; a push or pop beyond the limits logs a message and leaves the stack as it
 * was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Transforms/MatrixStack.h"

namespace
{
Matrix4x4f MatrixStackTestTranslation(float x)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Element 12 holds the x offset, so each pushed matrix can be told apart by one number.
    matrix.m_Data[12] = x;
    return matrix;
}
} // namespace

TEST(MatrixStack, PushThenPopGivesBackThePushedMatrix)
{
    MatrixStack stack;
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(CompareApproximately(stack.GetMatrix(), Matrix4x4f::identity, 0.0f));
    stack.Push(MatrixStackTestTranslation(1));
    stack.Push(MatrixStackTestTranslation(2));
    EXPECT_EQ(stack.GetDepth(), 3);
    // A pop makes the most recently pushed matrix current, not the one pushed before it: depth
    // goes from 3 to 2 and the matrix read is 2.
    stack.Pop();
    EXPECT_TRUE(CompareApproximately(stack.GetMatrix(), MatrixStackTestTranslation(2), 0.0f));
    stack.Pop();
    EXPECT_TRUE(CompareApproximately(stack.GetMatrix(), MatrixStackTestTranslation(1), 0.0f));
}

TEST(MatrixStack, FifteenPushesFitTheSixteenthAndAPopTooManyAreRefused)
{
    MatrixStack stack;
    LogCapture capture;
    for (int i = 1; i <= 15; ++i)
        stack.Push(MatrixStackTestTranslation(float(i)));
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_EQ(stack.GetDepth(), MatrixStack::kMaxDepth);
    stack.Push(MatrixStackTestTranslation(16));
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Matrix stack full depth reached"});
    EXPECT_EQ(stack.GetDepth(), MatrixStack::kMaxDepth);
    // Starting at 15 shows that the refused matrix 16 was not stored.
    for (int i = 15; i >= 1; --i)
    {
        stack.Pop();
        EXPECT_TRUE(CompareApproximately(stack.GetMatrix(), MatrixStackTestTranslation(float(i)), 0.0f)) << i;
    }
    capture.Clear();
    stack.Pop();
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Matrix stack empty"});
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_TRUE(CompareApproximately(stack.GetMatrix(), MatrixStackTestTranslation(1), 0.0f))
        << "a refused pop changes nothing";
}
