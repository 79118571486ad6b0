/*
 * Checks the solver's matrices, vectors, poses and motion sweeps against values worked out by hand
 * or by multiplying a result back. Singular and near-zero inputs are compared exactly, because
 * they must give plain zeros or leave the input alone, while results that carry float rounding get
 * a tolerance. Each test builds its own values and shares only the fixture's checks.
 */
#include <cmath>

#include "Runtime/2D/Solver/Common/SolverMath.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"

namespace solver2d
{
namespace
{

using SolverMathTests = SolverTest;

TEST_F(SolverMathTests, ZeroDeterminantsGiveZeroResults)
{
    // The second column is twice the first and the third is zero, so the 3x3 determinant and the
    // upper 2x2 one (1 * 4 - 2 * 2) are both 0.
    b2Matrix33 singular = {{1, 2, 3}, {2, 4, 6}, {0, 0, 0}};
    b2Vec3 x3 = singular.Solve33({1, 1, 1});
    EXPECT_EQ(x3.x, 0.0f);
    EXPECT_EQ(x3.y, 0.0f);
    EXPECT_EQ(x3.z, 0.0f);
    b2Vec2 x2 = singular.Solve22({1, 1});
    EXPECT_EQ(x2.x, 0.0f);
    EXPECT_EQ(x2.y, 0.0f);

    b2Matrix33 inverse;
    singular.GetInverse22(&inverse);
    for (float v : {inverse.col1.x, inverse.col1.y, inverse.col1.z, inverse.col2.x, inverse.col2.y, inverse.col2.z,
             inverse.col3.x, inverse.col3.y, inverse.col3.z})
        EXPECT_EQ(v, 0.0f);
    singular.GetSymInverse33(&inverse);
    for (float v : {inverse.col1.x, inverse.col1.y, inverse.col1.z, inverse.col2.x, inverse.col2.y, inverse.col2.z,
             inverse.col3.x, inverse.col3.y, inverse.col3.z})
        EXPECT_EQ(v, 0.0f);
}

TEST_F(SolverMathTests, SolvesAndInversesOfRegularMatrices)
{
    // Symmetric, as GetSymInverse33 requires; the determinant is 18, and 4 * 3 - 1 * 1 = 11 for
    // the upper 2x2 part.
    b2Matrix33 m = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
    b2Vec3 x = m.Solve33({1, 2, 3});
    // Check A x = b.
    EXPECT_NEAR(4 * x.x + 1 * x.y + 0 * x.z, 1.0f, 1e-5f);
    EXPECT_NEAR(1 * x.x + 3 * x.y + 1 * x.z, 2.0f, 1e-5f);
    EXPECT_NEAR(0 * x.x + 1 * x.y + 2 * x.z, 3.0f, 1e-5f);
    b2Vec2 y = m.Solve22({5, 4});
    EXPECT_NEAR(4 * y.x + 1 * y.y, 5.0f, 1e-5f);
    EXPECT_NEAR(1 * y.x + 3 * y.y, 4.0f, 1e-5f);

    b2Matrix33 inverse;
    m.GetSymInverse33(&inverse);
    // The matrix times the first column of its inverse, (5, -2, 1) / 18, must give the first unit
    // vector.
    b2Vec3 column = {4 * inverse.col1.x + 1 * inverse.col1.y, 1 * inverse.col1.x + 3 * inverse.col1.y + inverse.col1.z,
        inverse.col1.y + 2 * inverse.col1.z};
    EXPECT_NEAR(column.x, 1.0f, 1e-5f);
    EXPECT_NEAR(column.y, 0.0f, 1e-5f);
    EXPECT_NEAR(column.z, 0.0f, 1e-5f);
    // The matrix is reused on purpose: col3.z still holds 11 / 18 from the 3x3 inverse, so the
    // zero below shows that this call overwrites it.
    m.GetInverse22(&inverse);
    EXPECT_NEAR(4 * inverse.col1.x + 1 * inverse.col1.y, 1.0f, 1e-6f);
    EXPECT_EQ(inverse.col3.z, 0.0f);
}

TEST_F(SolverMathTests, NormalizeLeavesDegenerateVectorsAlone)
{
    b2Vec2 tiny = {1e-8f, 0.0f};
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 1e-8f);
    b2Vec2 v = {3.0f, 4.0f};
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
}

TEST_F(SolverMathTests, PosesApplyAndInvert)
{
    b2Pose a = {{1.0f, 2.0f}, b2Rotation::FromAngle(0.5f)};
    b2Pose b = {{-3.0f, 0.5f}, b2Rotation::FromAngle(-1.2f)};
    b2Vec2 p = {0.7f, -0.2f};
    b2Vec2 back = InvApply(a, Apply(a, p));
    EXPECT_NEAR(back.x, p.x, 1e-6f);
    EXPECT_NEAR(back.y, p.y, 1e-6f);
    // B's pose seen from A maps B's points to the same world points.
    b2Pose relative = RelativePose(a, b);
    b2Vec2 viaA = Apply(a, Apply(relative, p));
    b2Vec2 direct = Apply(b, p);
    EXPECT_NEAR(viaA.x, direct.x, 1e-5f);
    EXPECT_NEAR(viaA.y, direct.y, 1e-5f);
}

TEST_F(SolverMathTests, SweepsInterpolateAdvanceAndNormalise)
{
    // The local centre is (0.5, 0); the centre of mass moves from x = 0 to 2 while the angle goes
    // from 0 to 1. Half way the centre is at (1, 0), and the pose's origin is that point minus the
    // local centre turned by 0.5.
    b2MotionSweep sweep = {{0.5f, 0.0f}, {0.0f, 0.0f}, {2.0f, 0.0f}, 0.0f, 1.0f, 0.0f};
    b2Pose pose;
    sweep.PoseAt(&pose, 0.5f);
    b2Rotation q = b2Rotation::FromAngle(0.5f);
    EXPECT_FLOAT_EQ(pose.position.x, 1.0f - q.cos * 0.5f);
    EXPECT_FLOAT_EQ(pose.position.y, -q.sin * 0.5f);

    sweep.Advance(0.5f);
    EXPECT_FLOAT_EQ(sweep.startCenter.x, 1.0f);
    EXPECT_FLOAT_EQ(sweep.startAngle, 0.5f);
    EXPECT_EQ(sweep.startFraction, 0.5f);

    // Both angles lose the same whole turn, so 7 and 8 become about 0.717 and 1.717 and the sweep
    // still turns by 1.
    b2MotionSweep turned = {{0, 0}, {0, 0}, {0, 0}, 7.0f, 8.0f, 0.0f};
    turned.NormalizeAngles();
    EXPECT_NEAR(turned.startAngle, 7.0f - 6.2831855f, 1e-6f);
    EXPECT_NEAR(turned.endAngle - turned.startAngle, 1.0f, 1e-6f);
}
} // namespace
} // namespace solver2d
