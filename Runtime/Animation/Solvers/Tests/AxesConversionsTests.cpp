/*
 * Checks the conversions between a bone's three values and its rotation, and the setting up of a
 * bone's axes, against rotations composed in double precision. Expected rotations are built from
 * AxisAngle, ReferenceAxesRotation and Mul, in whose products the right-hand factor acts first;
 * the float results are widened by ToD and compared by ExpectRotation without regard to quaternion
 * sign. The set-up tests run on a ThreeNodeRig, where the order matters: the constructor composes
 * the global pose, SkeletonSetupAxes measures in it and writes the axes of node 1, and only then
 * do GlobalFrame and AxisError have a frame to read.
 */
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Math/Tests/DoubleTransforms.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

namespace AxesConversionsTest
{
using DoubleTransforms::Add;
using DoubleTransforms::Conj;
using DoubleTransforms::Dot;
using DoubleTransforms::DQ;
using DoubleTransforms::DV;
using DoubleTransforms::Length;
using DoubleTransforms::Mul;
using DoubleTransforms::Rotate;
using DoubleTransforms::Scale;
using DoubleTransforms::Sub;
using DoubleTransforms::Unit;

// The quaternion holds the sine and cosine of half the angle, so a quarter turn about y (axis 1)
// gives (0, 0.7071, 0, 0.7071). An axis other than 0 or 1 is taken as z.
DQ AxisAngle(int axis, double angle)
{
    DQ q{0.0, 0.0, 0.0, std::cos(angle / 2.0)};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(angle / 2.0);
    return q;
}
DQ ToD(const BlobFloat4& q)
{
    return DQ{q.x, q.y, q.z, q.w};
}
BlobFloat4 ToF(const DQ& q)
{
    return BlobFloat4{float(q.x), float(q.y), float(q.z), float(q.w)};
}
// How far apart two rotations are, up to the quaternion's sign (about half the angle between them).
double RotationDistance(const DQ& a, const DQ& b)
{
    // q and −q are the same rotation, so the distance is taken to both b and −b and the smaller
    // counts. For a small angle θ between unit quaternions the result is about θ / 2: a tolerance
    // of 1e-6 admits some 2e-6 rad.
    const double minus = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z) +
        (a.w - b.w) * (a.w - b.w));
    const double plus = std::sqrt((a.x + b.x) * (a.x + b.x) + (a.y + b.y) * (a.y + b.y) + (a.z + b.z) * (a.z + b.z) +
        (a.w + b.w) * (a.w + b.w));
    return std::min(minus, plus);
}
// The actual value is normalised before the comparison, so an error in its length alone goes
// unnoticed here. The expected value is used as given and must already be of unit length.
void ExpectRotation(const DQ& expected, const BlobFloat4& actual, double tolerance)
{
    EXPECT_LT(RotationDistance(expected, Unit(ToD(actual))), tolerance)
        << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << ") got (" << actual.x
        << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}
// Four normally distributed components, normalised, spread evenly over all rotations, and w comes
// out negative as often as positive, so both signs of a quaternion reach the code under test. The
// braces fix the order of the four draws.
DQ RandomRotation(std::mt19937& engine)
{
    std::normal_distribution<double> n(0.0, 1.0);
    return Unit(DQ{n(engine), n(engine), n(engine), n(engine)});
}

// The pre- and post-rotation keep their default values; a test that needs others sets them
// afterwards.
SkeletonAxes MakeAxes(int type, BlobFloat3 mn, BlobFloat3 mx, BlobFloat3 sgn = {1.0f, 1.0f, 1.0f, 0.0f})
{
    SkeletonAxes axes;
    axes.m_Type = uint32_t(type);
    axes.m_Limit.m_Min = mn;
    axes.m_Limit.m_Max = mx;
    axes.m_Sgn = sgn;
    return axes;
}

// The axes' own rotation for angles, composed in double precision from the description of each type.
DQ ReferenceAxesRotation(int type, double ax, double ay, double az, const BlobFloat3& sgn)
{
    // Type 3 composes plain Euler angles, x acting first and z last, and leaves the signs out. The
    // other types work on half-angle tangents.
    if (type == 3)
        return Mul(Mul(AxisAngle(2, az), AxisAngle(1, ay)), AxisAngle(0, ax));
    // (tan(a / 2), 0, 0, 1), once normalised, is the turn by a about x: a quarter turn gives (1,
    // 0, 0, 1) / √2. A negative sign entry reverses the turn about its axis.
    const double tx = std::tan(ax / 2.0) * (sgn.x < 0 ? -1.0 : 1.0);
    const double ty = std::tan(ay / 2.0) * (sgn.y < 0 ? -1.0 : 1.0);
    const double tz = std::tan(az / 2.0) * (sgn.z < 0 ? -1.0 : 1.0);
    const DQ twist{tx, 0.0, 0.0, 1.0}, swing{0.0, ty, tz, 1.0};
    // Type 1 twists about x first and swings afterwards, type 2 the other way round. Type 0 has no
    // order at all, since the three tangents go into a single quaternion.
    if (type == 1)
        return Unit(Mul(swing, twist));
    if (type == 2)
        return Unit(Mul(twist, swing));
    return Unit(DQ{tx, ty, tz, 1.0});
}
// The tests sit in the helpers' namespace: batched builds join test files into one unit.

TEST(AxesConversions, DefaultAxesTakeValuesAsEulerAnglesBothWays)
{
    // Untouched axes have to behave like type 3 without limits: the values are the angles in
    // radians, composed z ⊗ y ⊗ x.
    const SkeletonAxes axes;
    const BlobFloat4 values{0.3f, -0.5f, 1.1f, 0.0f};
    const BlobFloat4 q = AxesLocalRotationFromValues(axes, values);
    ExpectRotation(Mul(Mul(AxisAngle(2, 1.1), AxisAngle(1, -0.5)), AxisAngle(0, 0.3)), q, 1e-6);
    const BlobFloat4 back = AxesValuesFromLocalRotation(axes, q);
    EXPECT_NEAR(back.x, 0.3f, 2e-6);
    EXPECT_NEAR(back.y, -0.5f, 2e-6);
    EXPECT_NEAR(back.z, 1.1f, 2e-6);
}

TEST(AxesConversions, LimitsMapValuesToAnglesAndBack)
{
    // The sign of the value picks the limit: a negative value is scaled by the size of the
    // minimum, any other by the maximum. So −1 in −0.5 .. 1 gives −0.5, and 0.5 in −1 .. 0.8 gives
    // 0.5 × 0.8 = 0.4.
    struct Case
    {
        float value, minimum, maximum, angle;
    };
    const Case cases[] = {
        {-1.0f, -0.5f, 1.0f, -0.5f},
        {-1.0f, 0.0f, 1.0f, 0.0f},
        {-0.25f, 1.0f, 1.0f, -0.25f}, // a minimum above 0 passes the value through
        {0.5f, -1.0f, 0.8f, 0.4f},
        {0.5f, -1.0f, -1.0f, 0.5f}, // a maximum below 0 passes it through
        {0.5f, -1.0f, 0.0f, 0.0f},
        {0.0f, -1.0f, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.minimum << " .. " << c.maximum);
        SkeletonLimit limit;
        limit.m_Min = BlobFloat3{c.minimum, c.minimum, c.minimum, 0.0f};
        limit.m_Max = BlobFloat3{c.maximum, c.maximum, c.maximum, 0.0f};
        const BlobFloat4 angle = AxesValuesToAngles(limit, BlobFloat4{c.value, c.value, c.value, 0.0f});
        // The three components carry the same case; y is read on the way to angles and z on the
        // way back, so the two checks look at different components.
        EXPECT_FLOAT_EQ(angle.y, c.angle);
        // A limit of 0 loses the value; any other comes back.
        const float back = AxesAnglesToValues(limit, angle).z;
        // The inverse divides by the limit the value's sign selected. With −1 in 0 .. 1 that is
        // the minimum of 0: the angle is 0 and the value cannot be recovered, so 0 is expected
        // back.
        EXPECT_FLOAT_EQ(back, (c.value < 0 ? c.minimum : c.maximum) == 0.0f ? 0.0f : c.value);
    }
}

TEST(AxesConversions, EveryTypeMatchesItsCompositionAndInvertsWithinTheLimits)
{
    std::mt19937 engine(43133);
    // Values up to 0.9 of a limit of at most 170° keep each angle within 153°, short of the half
    // turn where the half-angle tangent runs off to infinity. For type 3 the values are radians,
    // and 0.9 about y stays clear of the quarter turn at which Euler angles lock.
    std::uniform_real_distribution<float> value(-0.9f, 0.9f), degrees(10.0f, 170.0f), coin(0.0f, 1.0f);
    for (int type = 0; type <= 3; ++type)
    {
        SCOPED_TRACE(testing::Message() << "type " << type);
        for (int i = 0; i < 300; ++i)
        {
            const float r = 0.017453292f;
            const BlobFloat3 mn{-degrees(engine) * r, -degrees(engine) * r, -degrees(engine) * r, 0.0f};
            const BlobFloat3 mx{degrees(engine) * r, degrees(engine) * r, degrees(engine) * r, 0.0f};
            const BlobFloat3 sgn{coin(engine) < 0.5f ? -1.0f : 1.0f, coin(engine) < 0.5f ? -1.0f : 1.0f,
                coin(engine) < 0.5f ? -1.0f : 1.0f, 0.0f};
            // Type 3 keeps the default limits and signs and ignores the random ones. They are
            // drawn all the same, so each type uses up the same count of random numbers per round.
            SkeletonAxes axes = type == 3 ? SkeletonAxes{} : MakeAxes(type, mn, mx, sgn);
            axes.m_Type = uint32_t(type);
            const DQ pre = RandomRotation(engine), post = RandomRotation(engine);
            axes.m_PreQ = ToF(pre);
            axes.m_PostQ = ToF(post);
            const BlobFloat4 v{value(engine), value(engine), value(engine), 0.0f};
            const SkeletonLimit& l = axes.m_Limit;
            // The limit rule written out independently: −0.5 with a minimum of −1 gives −(−0.5) ×
            // (−1) = −0.5, so the angle keeps the sign of the value.
            const double ax = type == 3 ? v.x : (v.x < 0 ? -v.x * l.m_Min.x : v.x * l.m_Max.x);
            const double ay = type == 3 ? v.y : (v.y < 0 ? -v.y * l.m_Min.y : v.y * l.m_Max.y);
            const double az = type == 3 ? v.z : (v.z < 0 ? -v.z * l.m_Min.z : v.z * l.m_Max.z);
            // The axes' rotation sits between the two frames: the post-rotation is undone first
            // and the pre-rotation acts last. Random, unrelated frames show up a swapped or
            // missing factor that identity frames would hide.
            const DQ expected = Unit(Mul(Mul(pre, ReferenceAxesRotation(type, ax, ay, az, axes.m_Sgn)), Conj(post)));
            const BlobFloat4 q = AxesLocalRotationFromValues(axes, v);
            ExpectRotation(expected, q, 2e-6);
            const BlobFloat4 back = AxesValuesFromLocalRotation(axes, q);
            // The way back is held to a looser tolerance because it divides by the limit: at 10°
            // (0.1745 rad) an error in the angle grows almost sixfold in the value.
            EXPECT_NEAR(back.x, v.x, 1e-3);
            EXPECT_NEAR(back.y, v.y, 1e-3);
            EXPECT_NEAR(back.z, v.z, 1e-3);
        }
    }
}

TEST(AxesConversions, ExtremeAnglesAndRotationsStayFinite)
{
    // Half of π lies beyond the tangent's clamp: the rotation turns by nearly half a turn.
    const SkeletonAxes wide = MakeAxes(0, {-3.1415927f, -1.0f, -1.0f, 0.0f}, {3.1415927f, 1.0f, 1.0f, 0.0f});
    const BlobFloat4 turned = AxesLocalRotationFromValues(wide, BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(std::isfinite(turned.x) && std::isfinite(turned.w));
    // The distance allowed is 1e-6, so the clamp may hold the rotation back from the half turn by
    // no more than about 2e-6 rad.
    ExpectRotation(AxisAngle(0, M_PI), turned, 1e-6);
    // An angle of several turns wraps into one.
    const BlobFloat4 wrapped = AxesLocalRotationFromValues(MakeAxes(0, {-20.0f, -1.0f, -1.0f, 0.0f}, {20.0f, 1.0f, 1.0f, 0.0f}),
        BlobFloat4{0.5f + 0.0125f, 0.0f, 0.0f, 0.0f});
    // The value 0.5125 times the limit 20 is 10.25 rad; less two whole turns that is about −2.316
    // rad, inside −π .. π.
    ExpectRotation(AxisAngle(0, 10.25 - 4.0 * M_PI), wrapped, 1e-6);

    // A half turn has w 0 in the axes' frame: the inverse divides by 1e-6 and gives a finite angle.
    const BlobFloat4 back = AxesValuesFromLocalRotation(wide, BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f});
    // With x = 1 the tangent is 1 / 1e-6 = 1e6 and the angle 2 · atan(1e6), some 2e-6 short of π.
    // Divided by the limit of π, the value comes back as nearly 1.
    EXPECT_NEAR(back.x, 2.0 * std::atan(1e6) / 3.1415927, 1e-5);
    EXPECT_FLOAT_EQ(back.y, 0.0f);
}

TEST(AxesConversions, EulerDecompositionRecomposesAndLocksAtAQuarterTurnAboutY)
{
    // A quarter turn about y makes the x and z turns act about the same line, so only their
    // combination is defined. The decomposition settles this by returning z as exactly 0 and
    // leaving any remaining turn to x.
    const BlobFloat4 quarter = QuaternionToEulerXYZ(BlobFloat4{0.0f, 0.70710678f, 0.0f, 0.70710678f});
    EXPECT_EQ(quarter.z, 0.0f);
    // The sine is flat at a quarter turn: one that is off by 1e-6 already moves the angle by about
    // 1.4e-3, hence the wide tolerance on y.
    EXPECT_NEAR(quarter.y, M_PI / 2.0, 2e-3);
    EXPECT_NEAR(quarter.x, 0.0f, 1e-6);
    const BlobFloat4 down = QuaternionToEulerXYZ(BlobFloat4{0.0f, -0.70710678f, 0.0f, 0.70710678f});
    EXPECT_EQ(down.z, 0.0f);
    EXPECT_NEAR(down.y, -M_PI / 2.0, 2e-3);

    std::mt19937 engine(7);
    for (int i = 0; i < 500; ++i)
    {
        const DQ q = RandomRotation(engine);
        const BlobFloat4 e = QuaternionToEulerXYZ(ToF(q));
        // The angles are recomposed and compared as a rotation, because different angle triples
        // can describe the same one.
        ExpectRotation(q, ToF(Mul(Mul(AxisAngle(2, e.z), AxisAngle(1, e.y)), AxisAngle(0, e.x))), 1e-5);
    }
}

TEST(AxesConversions, ANodeWithoutAxesTakesTheRawValues)
{
    CountingBlobAllocator allocator;
    // One node and no axes: the values then become the x, y and z of a quaternion with w 1, which
    // is normalised. Reading them back divides by w, so w returns as exactly 1.
    Skeleton* skeleton = CreateSkeleton(1, 0, allocator);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    SkeletonNodeRotationFromDoF(*skeleton, *pose, BlobFloat4{0.2f, -0.1f, 0.3f, 0.0f}, 0);
    ExpectRotation(Unit(DQ{0.2, -0.1, 0.3, 1.0}), pose->m_X[0].q, 1e-7);
    const BlobFloat4 back = SkeletonNodeDoFFromRotation(*skeleton, *pose, 0);
    EXPECT_NEAR(back.x, 0.2f, 1e-6);
    EXPECT_NEAR(back.z, 0.3f, 1e-6);
    EXPECT_EQ(back.w, 1.0f);
    DestroySkeletonPose(pose, allocator);
    DestroySkeleton(skeleton, allocator);
    // The pose and the skeleton come from the counting allocator and are both released by hand; a
    // block left behind shows up here.
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

// Root → bone → child, the bone turned and placed off the origin, with axes on the bone.
struct ThreeNodeRig
{
    // The rig owns the skeleton and both poses, all taken from this allocator, which as a member
    // outlives the destructor's body where they are released.
    CountingBlobAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    // Node 1 hangs from the root and uses axes entry 0; node 2 hangs from node 1 and has no axes
    // (−1). The global pose is composed here once, so a later change to the local pose does not
    // reach it.
    ThreeNodeRig(const DQ& rootQ, const DQ& boneQ, BlobFloat3 childT)
    {
        skeleton = CreateSkeleton(3, 1, allocator);
        skeleton->m_Node.Get()[1] = SkeletonNode{0, 0};
        skeleton->m_Node.Get()[2] = SkeletonNode{1, -1};
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        local->m_X[0].q = ToF(rootQ);
        // Away from the origin, a position used where a direction from the bone is meant gives a
        // wrong result instead of passing by chance.
        local->m_X[1].t = BlobFloat3{0.1f, 1.0f, -0.2f, 0.0f};
        local->m_X[1].q = ToF(boneQ);
        local->m_X[2].t = childT;
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    }
    ~ThreeNodeRig()
    {
        // Poses go before the skeleton they were created for, and the count is read only after the
        // last release.
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
        EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
    }
    const SkeletonAxes& Axes() const { return skeleton->m_AxesArray.Get()[0]; }
};

// Undefined in meaning until SkeletonSetupAxes has run on the rig, as it reads the post-rotation
// that call stores.
DQ GlobalFrame(const ThreeNodeRig& rig)
{
    return Mul(ToD(rig.global->m_X[1].q), ToD(rig.Axes().m_PostQ));
}

// The given column of the frame is the unit vector turned by it. Summed absolute differences keep
// the sign: an axis pointing the opposite way scores at least 2, not 0.
double AxisError(const DQ& frame, int column, const BlobFloat4& expected)
{
    const DQ unit = column == 0 ? DQ{1, 0, 0, 0} : column == 1 ? DQ{0, 1, 0, 0} : DQ{0, 0, 1, 0};
    const DQ r = Mul(Mul(frame, unit), Conj(frame));
    return std::fabs(r.x - expected.x) + std::fabs(r.y - expected.y) + std::fabs(r.z - expected.z);
}

// Limits are in degrees here and are turned into radians by the set-up. They are equal on all
// axes, as are the signs, so a test overrides just the entries it is about.
AxesDescription Description(BlobFloat4 preQ, BlobFloat3 mainAxis, int selector = 0)
{
    AxesDescription d{};
    d.preQ = preQ;
    d.mainAxis[0] = mainAxis.x;
    d.mainAxis[1] = mainAxis.y;
    d.mainAxis[2] = mainAxis.z;
    for (int k = 0; k < 3; ++k)
    {
        d.minimum[k] = -10.0f;
        d.maximum[k] = 10.0f;
        d.signs[k] = 1.0f;
    }
    d.type = 1;
    d.selector = selector;
    return d;
}

TEST(AxesConversions, SetupAxesBuildsTheBoneFrameFromItsChild)
{
    const DQ rootQ = Unit(DQ{0.1, 0.3, -0.2, 0.9}), boneQ = Unit(DQ{-0.3, 0.1, 0.4, 0.8});
    ThreeNodeRig rig(rootQ, boneQ, BlobFloat3{0.4f, 0.3f, 0.0f, 0.0f});
    AxesDescription description =
        Description(BlobFloat4{0.0f, 0.0f, 0.38268343f, 0.9238795f}, BlobFloat3{0.0f, 0.0f, 1.0f, 0.0f});
    const float minimum[3] = {-40.0f, -90.0f, -30.0f}, maximum[3] = {40.0f, 90.0f, 120.0f};
    for (int k = 0; k < 3; ++k)
    {
        description.minimum[k] = minimum[k];
        description.maximum[k] = maximum[k];
    }
    description.signs[1] = -1.0f;
    SkeletonSetupAxes(*rig.skeleton, *rig.global, description, 1, 2, true, 2.0f);
    const SkeletonAxes& axes = rig.Axes();
    // The child's offset (0.4, 0.3, 0) is 0.5 long and the rotations keep that length, so a scale
    // of 2 gives 4 × 0.5 = 2.
    EXPECT_NEAR(axes.m_Length, 2.0 * 2.0 * 0.5, 1e-6); // scale² × distance
    EXPECT_NEAR(axes.m_Limit.m_Min.y, -M_PI / 2.0, 1e-6);
    EXPECT_NEAR(axes.m_Limit.m_Max.z, 120.0 * M_PI / 180.0, 1e-6);
    EXPECT_EQ(axes.m_Type, 1u);
    EXPECT_EQ(axes.m_Sgn.y, -1.0f);
    // The frame's x axis points at the child and its y axis is normalise(main axis × direction).
    const BlobFloat3& b = rig.global->m_X[1].t;
    const BlobFloat3& c = rig.global->m_X[2].t;
    const double dx = c.x - b.x, dy = c.y - b.y, dz = c.z - b.z, d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const BlobFloat4 direction{float(dx / d), float(dy / d), float(dz / d), 0.0f};
    const DQ frame = GlobalFrame(rig);
    EXPECT_LT(AxisError(frame, 0, direction), 1e-5);
    // The main axis is z, and (0, 0, 1) × (x, y, z) = (−y, x, 0). Normalising is needed because
    // the direction is not square to z.
    const double hx = -direction.y, hy = direction.x, hn = std::sqrt(hx * hx + hy * hy);
    EXPECT_LT(AxisError(frame, 1, BlobFloat4{float(hx / hn), float(hy / hn), 0.0f, 0.0f}), 1e-5);
    // m_PreQ carries the parent's frame: parent global ⊗ m_PreQ = the pre-rotation ⊗ the frame.
    ExpectRotation(Mul(ToD(description.preQ), frame), ToF(Mul(ToD(rig.global->m_X[0].q), ToD(axes.m_PreQ))), 1e-6);
    // Values 0 give the bone's T-pose rotation with the pre-rotation applied in the parent's frame.
    ThreeNodeRig same(rootQ, boneQ, BlobFloat3{0.4f, 0.3f, 0.0f, 0.0f});
    // A second rig from the same inputs has the same global pose but is set up at scale 1, where
    // the stored length equals the distance to the child. At scale 2 the bone's end would lie four
    // times as far out.
    SkeletonSetupAxes(*same.skeleton, *same.global, description, 1, 2, true, 1.0f);
    const BlobFloat4 rest = AxesLocalRotationFromValues(same.Axes(), BlobFloat4{});
    ExpectRotation(Mul(Mul(Conj(ToD(same.global->m_X[0].q)), ToD(description.preQ)), ToD(same.global->m_X[1].q)), rest, 1e-6);
    // The bone's end lies on its child at scale 1.
    const BlobFloat4 end = SkeletonNodeEndPosition(*same.skeleton, 1, *same.global);
    EXPECT_NEAR(end.x, c.x, 1e-5);
    EXPECT_NEAR(end.y, c.y, 1e-5);
    EXPECT_NEAR(end.z, c.z, 1e-5);
}

TEST(AxesConversions, SetupAxesFallsBackToTheIdentityFrameAndSelectsAxes)
{
    // Turns about x keep the child exactly on global +x, the main axis of most cases.
    const DQ rootQ = AxisAngle(0, 0.3), boneQ = AxisAngle(0, 0.5);
    // The axis that a selector must give the frame's x. A selector of 0 asks for the child's
    // direction instead, which fails here: main axis and direction coincide and their cross
    // product vanishes.
    struct Case
    {
        int selector;
        BlobFloat3 mainAxis;
        BlobFloat4 frameX; // in the bone's own rotated space; (0,0,0) for the identity frame
    };
    const BlobFloat3 alongX{1.0f, 0.0f, 0.0f, 0.0f};
    const Case cases[] = {
        {0, alongX, {}},
        {1, alongX, {}}, // +x lies on the main axis: the selection is refused
        {2, alongX, {0.0f, 1.0f, 0.0f, 0.0f}},
        {3, alongX, {0.0f, 0.0f, 1.0f, 0.0f}},
        {-1, BlobFloat3{0.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}},
        {-2, alongX, {0.0f, -1.0f, 0.0f, 0.0f}},
        {7, alongX, {0.0f, 0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "selector " << c.selector);
        ThreeNodeRig rig(rootQ, boneQ, BlobFloat3{0.5f, 0.0f, 0.0f, 0.0f});
        const AxesDescription description = Description(BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}, c.mainAxis, c.selector);
        // The case whose main axis is y runs without an end node (−1), so its frame can come only
        // from the selector.
        SkeletonSetupAxes(*rig.skeleton, *rig.global, description, 1, c.mainAxis.x == 1.0f ? 2 : -1, true, -1.5f);
        const SkeletonAxes& axes = rig.Axes();
        // The stored length is the size of the scale, −1.5 giving 1.5. The distance of 0.5 to the
        // child plays no part: scale² × distance would be 1.125.
        EXPECT_FLOAT_EQ(axes.m_Length, 1.5f);
        const DQ frame = GlobalFrame(rig); // global q ⊗ m_PostQ = the frame N
        // No unit axis is all zero, so that value can mark the identity frame, and then the whole
        // rotation is compared and not one axis.
        if (c.frameX.x == 0.0f && c.frameX.y == 0.0f && c.frameX.z == 0.0f)
            EXPECT_LT(RotationDistance(frame, DQ{0, 0, 0, 1}), 1e-6);
        else
            EXPECT_LT(AxisError(frame, 0, c.frameX), 1e-6);
    }
}

TEST(AxesConversions, TheMirroredSetupFlipsSignsAndThePreRotation)
{
    ThreeNodeRig left(DQ{0, 0, 0, 1}, DQ{0, 0, 0, 1}, BlobFloat3{0.0f, 0.5f, 0.0f, 0.0f});
    ThreeNodeRig right(DQ{0, 0, 0, 1}, DQ{0, 0, 0, 1}, BlobFloat3{0.0f, 0.5f, 0.0f, 0.0f});
    AxesDescription description =
        Description(BlobFloat4{0.0f, 0.0f, 0.38268343f, 0.9238795f}, BlobFloat3{0.0f, 0.0f, 1.0f, 0.0f});
    description.signs[1] = -1.0f;
    description.signs[2] = -1.0f;
    // The rigs and the description are the same; only the side flag differs, so any difference in
    // the stored axes comes from mirroring.
    SkeletonSetupAxes(*left.skeleton, *left.global, description, 1, 2, true, 1.0f);
    SkeletonSetupAxes(*right.skeleton, *right.global, description, 1, 2, false, 1.0f);
    // The description's signs are (1, −1, −1). The mirrored side turns x and z around and leaves
    // y, giving (−1, −1, 1).
    EXPECT_EQ(right.Axes().m_Sgn.x, -1.0f);
    EXPECT_EQ(right.Axes().m_Sgn.y, -1.0f);
    EXPECT_EQ(right.Axes().m_Sgn.z, 1.0f);
    // Identity parents: m_PreQ = F ⊗ N, the same N on both sides, F's w negated (its conjugate).
    const DQ n = ToD(left.Axes().m_PostQ);
    // The pre-rotation is 45° about z, so the other side must show −45°. With the bone unturned,
    // the post-rotation read from the left rig is N itself.
    ExpectRotation(Mul(ToD(description.preQ), n), left.Axes().m_PreQ, 1e-7);
    ExpectRotation(Mul(Conj(ToD(description.preQ)), n), right.Axes().m_PreQ, 1e-7);
}

TEST(AxesConversions, AligningABoneTakesTheReferenceDirectionAndKeepsItsRoll)
{
    std::mt19937 engine(9);
    ThreeNodeRig rig(DQ{0, 0, 0, 1}, DQ{0, 0, 0, 1}, BlobFloat3{0.3f, 0.4f, 0.0f, 0.0f});
    const AxesDescription description = Description(BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}, BlobFloat3{0.0f, 0.0f, 1.0f, 0.0f});
    SkeletonSetupAxes(*rig.skeleton, *rig.global, description, 1, 2, true, 1.0f);
    const DQ post = ToD(rig.Axes().m_PostQ);
    for (int i = 0; i < 100; ++i)
    {
        const DQ reference = RandomRotation(engine), start = RandomRotation(engine);
        BlobFloat4 q = ToF(start);
        // The start rotation is passed in and overwritten with the aligned one, which is why it is
        // kept apart in `start` for the checks on the turn.
        SkeletonAlignBoneAxis(*rig.skeleton, ToF(reference), q, 1);
        // The bone points along the x axis of its frame, and the post-rotation leads from the
        // bone's rotation to that frame. Only this axis has to match the reference; the roll about
        // it may differ.
        const DQ wanted = Mul(reference, post), got = Mul(ToD(q), post);
        const DQ wantedX = Mul(Mul(wanted, DQ{1, 0, 0, 0}), Conj(wanted));
        EXPECT_LT(AxisError(got, 0, BlobFloat4{float(wantedX.x), float(wantedX.y), float(wantedX.z), 0.0f}), 2e-5);
        // The correction turns about an axis square to both bone directions: no roll of its own.
        const DQ turn = Mul(ToD(q), Conj(start));
        const DQ from = Mul(Mul(Mul(start, post), DQ{1, 0, 0, 0}), Conj(Mul(start, post)));
        // The vector part of the turn lies along its axis, so a zero dot product with the bone's
        // old and new direction shows that the axis is square to both.
        EXPECT_NEAR(turn.x * from.x + turn.y * from.y + turn.z * from.z, 0.0, 2e-5);
        EXPECT_NEAR(turn.x * wantedX.x + turn.y * wantedX.y + turn.z * wantedX.z, 0.0, 2e-5);
    }
    // A node without axes is left as it is.
    BlobFloat4 q = ToF(RandomRotation(engine));
    const BlobFloat4 before = q;
    SkeletonAlignBoneAxis(*rig.skeleton, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}, q, 2);
    // Compared byte by byte, so even a renormalised or negated quaternion, though the same
    // rotation, would count as a change.
    EXPECT_EQ(std::memcmp(&q, &before, sizeof q), 0);
}
} // namespace AxesConversionsTest
