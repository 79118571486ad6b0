/*
 * Checks the transform arithmetic in two ways: the four-lane functions against the scalar ones by
 * bytes, and the scalar ones against separate double-precision arithmetic within tolerances.
 * Random quaternions and transforms come from fixed seeds, and SCOPED_TRACE names the round that
 * failed. The last test covers scale lanes near or at zero, where the reciprocal is replaced by 0.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Math/XformMath.h"

namespace
{
// The test's own quaternion arithmetic, in double precision.
struct Q
{
    double x, y, z, w;
};
struct V
{
    double x, y, z;
};

// Hamilton product. Its terms are summed in another order than QuaternionMultiply uses, so results
// are compared within a tolerance and not for equality.
Q Product(const Q& a, const Q& b)
{
    return Q{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// q v q* through the product itself.
V Rotate(const Q& q, const V& v)
{
    const Q r = Product(Product(q, Q{v.x, v.y, v.z, 0.0}), Q{-q.x, -q.y, -q.z, q.w});
    return V{r.x, r.y, r.z};
}

Q ToQ(const BlobFloat4& q)
{
    return Q{q.x, q.y, q.z, q.w};
}

// Four normal draws divided by their length give a direction with no preferred axis. The division
// is done in float, so the length is 1 only up to rounding.
BlobFloat4 UnitQuaternion(std::mt19937& engine)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    BlobFloat4 q{normal(engine), normal(engine), normal(engine), normal(engine)};
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return BlobFloat4{q.x / length, q.y / length, q.z / length, q.w / length};
}

// Scale magnitudes stay between 0.5 and 2, far above the 1e-9 threshold, so XformInverseMultiply
// can undo the composition. About 15% of the transforms get a negative x scale, which brings
// mirrored parents into the tests.
Xform RandomXform(std::mt19937& engine)
{
    std::uniform_real_distribution<float> position(-5.0f, 5.0f);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    std::bernoulli_distribution negative(0.15);
    Xform x;
    x.t = BlobFloat3{position(engine), position(engine), position(engine), 0.0f};
    x.q = UnitQuaternion(engine);
    x.s = BlobFloat3{scale(engine) * (negative(engine) ? -1.0f : 1.0f), scale(engine), scale(engine), 1.0f};
    return x;
}

// Stricter than == for zeros, since −0 and +0 differ, and looser for NaN, since equal NaN patterns
// match.
bool SameBits(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}
} // namespace

TEST(XformMath, TheFourLaneFormsGiveTheScalarFormsBits)
{
    std::mt19937 engine(20270102);
    std::uniform_real_distribution<float> wide(-3.0f, 3.0f);
    for (int i = 0; i < 2000; ++i)
    {
        SCOPED_TRACE(i);
        // These quaternions are deliberately not of unit length: matching bits do not depend on
        // the result being a true rotation.
        const BlobFloat4 a{wide(engine), wide(engine), wide(engine), wide(engine)};
        const BlobFloat4 b{wide(engine), wide(engine), wide(engine), wide(engine)};
        // The fourth lane is random too, so the comparison below also shows that both forms carry
        // it through alike.
        const BlobFloat3 v{wide(engine), wide(engine), wide(engine), wide(engine)};
        const BlobFloat4 product = QuaternionMultiply(a, b);
        const BlobFloat4 product4 = StoreFloat4(QuaternionMultiply4(LoadLanes(a), LoadLanes(b)));
        ASSERT_TRUE(SameBits(&product, &product4, 16));
        const BlobFloat3 rotated = QuaternionRotate(a, v);
        const BlobFloat3 rotated4 = StoreFloat3(QuaternionRotate4(LoadLanes(a), LoadLanes(v)));
        ASSERT_TRUE(SameBits(&rotated, &rotated4, 16));
        const BlobFloat4 unit = QuaternionNormalize(a);
        const BlobFloat4 unit4 = StoreFloat4(QuaternionNormalize4(LoadLanes(a)));
        ASSERT_TRUE(SameBits(&unit, &unit4, 16));
        const BlobFloat4 conjugate = QuaternionConjugate(a);
        const BlobFloat4 conjugate4 = StoreFloat4(QuaternionConjugate4(LoadLanes(a)));
        ASSERT_TRUE(SameBits(&conjugate, &conjugate4, 16));
        const Xform parent = RandomXform(engine);
        const Xform local = RandomXform(engine);
        const Xform composed = XformMultiply(parent, local);
        const Xform composed4 = XformMultiply4(parent, local);
        // Comparing the whole struct takes in the fourth lanes of t and s, so the two forms have
        // to agree there as well.
        ASSERT_TRUE(SameBits(&composed, &composed4, sizeof(Xform)));
        const Xform back = XformInverseMultiply(parent, composed);
        const Xform back4 = XformInverseMultiply4(parent, composed);
        ASSERT_TRUE(SameBits(&back, &back4, sizeof(Xform)));
    }
    // One lane per case: 1e-10 is below the threshold and gives 0, −2 gives −0.5, NaN gives 0, and
    // −1e-9 sits exactly on the threshold and is still inverted.
    const BlobFloat3 odd{1e-10f, -2.0f, std::numeric_limits<float>::quiet_NaN(), -1e-9f};
    const BlobFloat3 reciprocal = SafeReciprocal(odd);
    const BlobFloat3 reciprocal4 = StoreFloat3(SafeReciprocal4(LoadLanes(odd)));
    EXPECT_TRUE(SameBits(&reciprocal, &reciprocal4, 16));
}

TEST(XformMath, ProductsRotationsAndNormalisingAgreeWithDoublePrecision)
{
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> offset(-1e-3f, 1e-3f);
    std::uniform_real_distribution<float> wide(-3.0f, 3.0f);
    for (int i = 0; i < 500; ++i)
    {
        SCOPED_TRACE(i);
        const BlobFloat4 a = UnitQuaternion(engine);
        const BlobFloat4 b = UnitQuaternion(engine);
        const BlobFloat3 v{wide(engine), wide(engine), wide(engine), 7.0f};
        // b applied first: rotating by a ⊗ b is rotating by b, then by a.
        const V expected = Rotate(ToQ(a), Rotate(ToQ(b), V{v.x, v.y, v.z}));
        // One rotation by the float product is held against two rotations in double, so a swapped
        // operand order in QuaternionMultiply would show here.
        const BlobFloat3 got = QuaternionRotate(QuaternionMultiply(a, b), v);
        EXPECT_NEAR(got.x, expected.x, 1e-5);
        EXPECT_NEAR(got.y, expected.y, 1e-5);
        EXPECT_NEAR(got.z, expected.z, 1e-5);
        EXPECT_EQ(got.w, 7.0f) << "the fourth lane is kept";

        // Denormalised by up to 1e-3 per lane: unit length within 1e-6, the same direction.
        const BlobFloat4 off{a.x + offset(engine), a.y + offset(engine), a.z + offset(engine), a.w + offset(engine)};
        const BlobFloat4 unit = QuaternionNormalize(off);
        const double length = std::sqrt(double(unit.x) * unit.x + double(unit.y) * unit.y + double(unit.z) * unit.z +
                                        double(unit.w) * unit.w);
        // Measured in double so that the check's own rounding does not hide an error near 1e-6.
        EXPECT_LT(std::fabs(1.0 - length), 1e-6);
        const double offLength = std::sqrt(double(off.x) * off.x + double(off.y) * off.y + double(off.z) * off.z +
                                           double(off.w) * off.w);
        EXPECT_NEAR(unit.y, off.y / offLength, 1e-6);
    }
}

TEST(XformMath, ComposingAndTakingApartReturnTheLocalTransform)
{
    std::mt19937 engine(11);
    for (int i = 0; i < 500; ++i)
    {
        SCOPED_TRACE(i);
        const Xform parent = RandomXform(engine);
        const Xform local = RandomXform(engine);
        // The expected translation is built in the same order: scale local.t by the parent, rotate
        // it, then add the parent's translation.
        const Xform global = XformMultiply(parent, local);
        // Against the test's own composition.
        const V moved = Rotate(ToQ(parent.q), V{double(parent.s.x) * local.t.x, double(parent.s.y) * local.t.y,
                                                  double(parent.s.z) * local.t.z});
        EXPECT_NEAR(global.t.x, parent.t.x + moved.x, 1e-4);
        EXPECT_NEAR(global.t.z, parent.t.z + moved.z, 1e-4);
        const Q q = Product(ToQ(parent.q), ToQ(local.q));
        EXPECT_NEAR(global.q.w, q.w, 1e-6);
        // Exact, because both sides are the same single float multiplication.
        EXPECT_EQ(global.s.x, parent.s.x * local.s.x);

        // Multiplying by the parent's conjugate cancels its rotation, and the reciprocal cancels
        // its scale, so local should come back up to rounding. The quaternion returns with its own
        // sign, so its lanes can be compared directly.
        const Xform back = XformInverseMultiply(parent, global);
        EXPECT_NEAR(back.t.x, local.t.x, 1e-4);
        EXPECT_NEAR(back.t.y, local.t.y, 1e-4);
        EXPECT_NEAR(back.t.z, local.t.z, 1e-4);
        EXPECT_NEAR(back.q.x, local.q.x, 1e-5);
        EXPECT_NEAR(back.q.w, local.q.w, 1e-5);
        EXPECT_NEAR(back.s.x, local.s.x, 1e-5);
        EXPECT_NEAR(back.s.z, local.s.z, 1e-5);
    }
}

TEST(XformMath, AScaleLaneBelowTheThresholdGivesZeroNeverInfinity)
{
    struct Case
    {
        float lane;
        float reciprocal;
    };
    // The threshold itself is included: 1e-9 is inverted while 9.9e-10 gives 0. The −0 case is
    // compared with ==, so a zero of either sign would pass.
    const Case cases[] = {
        {2.0f, 0.5f}, {-4.0f, -0.25f}, {1e-9f, 1e9f}, {9.9e-10f, 0.0f}, {-1e-10f, 0.0f}, {0.0f, 0.0f}, {-0.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lane);
        const BlobFloat3 r = SafeReciprocal(BlobFloat3{c.lane, 1.0f, 1.0f, 1.0f});
        EXPECT_EQ(r.x, c.reciprocal);
    }
    // A parent of zero scale takes its children apart to zero, not to infinity.
    Xform parent;
    // Lane x is exactly zero and lane z is nonzero but under the threshold; both have to give 0.
    // Lane y, with scale 1, shows that an ordinary lane beside them keeps its value of 3.
    parent.s = BlobFloat3{0.0f, 1.0f, 1e-12f, 0.0f};
    Xform global;
    global.t = BlobFloat3{3.0f, 3.0f, 3.0f, 0.0f};
    const Xform local = XformInverseMultiply(parent, global);
    EXPECT_EQ(local.t.x, 0.0f);
    EXPECT_EQ(local.t.y, 3.0f);
    EXPECT_EQ(local.s.z, 0.0f);
    EXPECT_TRUE(std::isfinite(local.s.x));
}
