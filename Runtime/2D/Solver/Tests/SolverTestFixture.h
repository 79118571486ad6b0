#pragma once
// The base of the solver's tests: each test starts and must end with nothing allocated under
// "Physics2D" (every pool block, chunk and spilled array returned), and with the solver-wide
// settings at their defaults, whatever a test changed.
#include <gtest/gtest.h>

#include "Runtime/2D/Solver/Common/SolverMath.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/Memory/Allocation.h"

class SolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetMemoryLabelLiveBytes(kMemPhysics2D), 0) << "a previous test left Physics2D blocks";
    }
    void TearDown() override
    {
        solver2d::gSolverSettings = solver2d::b2SolverSettings();
        solver2d::b2DefaultContactOffset = 0.01f;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics2D), 0) << "the test leaked Physics2D blocks";
    }
};

namespace solver2d
{
/// The pose of a shape that has not moved.
inline constexpr b2Pose kIdentityPose = {{0.0f, 0.0f}, {0.0f, 1.0f}};
/// A pose at (x, y) turned by angle.
inline b2Pose PoseAt(float x, float y, float angle = 0.0f)
{
    return {{x, y}, b2Rotation::FromAngle(angle)};
}
} // namespace solver2d
