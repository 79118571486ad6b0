#pragma once
// The base of the solver's tests: each test starts and must end with nothing allocated under
// "Physics2D" (every pool block, chunk and spilled array returned), and with the solver-wide
// settings at their defaults, whatever a test changed.
#include <gtest/gtest.h>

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
