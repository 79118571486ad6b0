/*
 * Exercises the limb solvers one by one on a small five-node chain: two-bone IK, hint, stretch,
 * pivot aim, reach and mid-swing straightening. A test sets local translations and rotations,
 * refreshes the global pose, calls a solver, and then measures the local pose it leaves. Solvers
 * read both poses, so the refresh has to come between editing the local pose and solving.
 * Positions are mostly checked by composing the chain again in double precision, and cases that
 * must do nothing are checked by bytes or a tiny quaternion gap.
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
#include "Runtime/Animation/Solvers/LimbIK.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace LimbIKTest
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

// Both vectors must have a length above zero. The clamp is there because rounding can give
// parallel vectors a cosine slightly over 1, for which acos returns NaN.
double AngleDegrees(const DV& a, const DV& b)
{
    const double c = Dot(a, b) / (Length(a) * Length(b));
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}
DQ ToD(const BlobFloat4& q)
{
    return DQ{q.x, q.y, q.z, q.w};
}
BlobFloat4 ToF(const DQ& q)
{
    return BlobFloat4{float(q.x), float(q.y), float(q.z), float(q.w)};
}
BlobFloat4 ToF(const DV& v)
{
    return BlobFloat4{float(v.x), float(v.y), float(v.z), 0.0f};
}
// Sum of the component differences after flipping b to a's side, as q and -q are the same
// rotation. For (0, 0, 0, 1) and (0, 0, 0, -1) the sign is -1 and the gap 0, where a plain
// difference would give 2.
double QuaternionGap(const BlobFloat4& a, const BlobFloat4& b)
{
    const double s = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0 ? -1.0 : 1.0;
    return std::fabs(a.x - s * b.x) + std::fabs(a.y - s * b.y) + std::fabs(a.z - s * b.z) + std::fabs(a.w - s * b.w);
}

// Root → top → middle → end → tip, all with an axes record of their own (the defaults).
struct Limb
{
    CountingBlobAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    // Node i gets parent i - 1, which makes node 0 the root with parent -1, and axes record i,
    // which is what lets Axes index the records by node. Tests pass 1, 2, 3 as top, middle and
    // end.
    Limb()
    {
        skeleton = CreateSkeleton(5, 5, allocator);
        for (int i = 0; i < 5; ++i)
            skeleton->m_Node.Get()[i] = SkeletonNode{i - 1, i};
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
    }
    // The poses and the skeleton go back to the allocator they came from before its live blocks
    // are counted, so a block leaked by the fixture or by a solver using this allocator fails the
    // test that built the limb.
    ~Limb()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
        EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
    }
    // Needed after a change to the local pose and before anything reads the global one.
    void Refresh() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
    SkeletonAxes& Axes(int node) { return skeleton->m_AxesArray.Get()[node]; }
    // The global position of a node composed from the local pose in double precision.
    DV Composed(int node) const
    {
        // Walking the indices from 0 to node is the same as walking the ancestors, because each
        // node's parent is the one before it. Scale is left out, so the result holds only while
        // the nodes have a scale of 1.
        DV t{0, 0, 0};
        DQ q{0, 0, 0, 1};
        for (int i = 0; i <= node; ++i)
        {
            const Xform& x = local->m_X[i];
            const DV moved = Rotate(q, DV{x.t.x, x.t.y, x.t.z});
            t = DV{t.x + moved.x, t.y + moved.y, t.z + moved.z};
            q = Mul(q, ToD(x.q));
        }
        return t;
    }
};

// With w fixed at 1 the length of the vector part is the tangent of half the angle. A draw of
// (0.5, 0, 0) is a turn of 2 * atan(0.5), about 53 degrees, and no draw reaches 180.
DQ RandomTurn(std::mt19937& engine, double spread)
{
    std::normal_distribution<double> n(0.0, spread);
    return Unit(DQ{n(engine), n(engine), n(engine), 1.0});
}

// Normal draws on three axes favour no direction once normalised, unlike uniform draws from a
// cube, which crowd towards its corners.
DV RandomDirection(std::mt19937& engine)
{
    std::normal_distribution<double> n(0.0, 1.0);
    DV v{n(engine), n(engine), n(engine)};
    const double l = Length(v);
    return DV{v.x / l, v.y / l, v.z / l};
}

// A random bent limb: bone lengths and turns drawn from the engine.
void RandomLimb(Limb& limb, std::mt19937& engine)
{
    // Both limb bones lie along the local x axis, so tests can read a bone's length straight from
    // t.x. The raised root and its random rotation make local and global space differ, which
    // exposes a solver that mixes them up.
    std::uniform_real_distribution<float> length(0.3f, 0.6f);
    limb.local->m_X[0].t = BlobFloat3{0.2f, 1.0f, -0.1f, 0.0f};
    limb.local->m_X[0].q = ToF(RandomTurn(engine, 0.5));
    limb.local->m_X[1].t = BlobFloat3{0.1f, 0.0f, 0.0f, 0.0f};
    limb.local->m_X[1].q = ToF(RandomTurn(engine, 0.5));
    limb.local->m_X[2].t = BlobFloat3{length(engine), 0.0f, 0.0f, 0.0f};
    // The sine and cosine of 0.4 make a bend of 0.8 rad, about 46 degrees, around z. The small
    // random turn on top varies the bend and its plane.
    limb.local->m_X[2].q = ToF(Mul(DQ{0, 0, std::sin(0.4), std::cos(0.4)}, RandomTurn(engine, 0.2)));
    limb.local->m_X[3].t = BlobFloat3{length(engine), 0.0f, 0.0f, 0.0f};
    limb.local->m_X[3].q = ToF(RandomTurn(engine, 0.3));
    limb.local->m_X[4].t = BlobFloat3{0.1f, 0.0f, 0.0f, 0.0f};
    limb.Refresh();
}

TEST(LimbIK, TwoBoneReachesReachableTargetsAndStraightensTowardsFarOnes)
{
    std::mt19937 engine(43134);
    std::uniform_real_distribution<double> share(0.05, 0.95);
    double worstReach = 0.0, worstStraight = 0.0, worstAim = 0.0;
    for (int i = 0; i < 500; ++i)
    {
        Limb limb;
        RandomLimb(limb, engine);
        const double a = limb.local->m_X[2].t.x, b = limb.local->m_X[3].t.x;
        const DV T = limb.Composed(1);
        const DV direction = RandomDirection(engine);
        // Two bones can reach from |a - b| to a + b. With 0.5 and 0.3 that is 0.2 to 0.8, and the
        // share of 0.05 to 0.95 puts the distance between 0.248 and 0.752. The margin avoids the
        // fully folded and fully straight poses, where a tiny change in distance makes a large
        // change in angle.
        const double shortest = std::fabs(a - b), longest = a + b;
        const double distance = shortest + 0.02 + share(engine) * (longest - shortest - 0.04);
        const DV target{T.x + direction.x * distance, T.y + direction.y * distance, T.z + direction.z * distance};
        LimbSolveTwoBone(*limb.skeleton, 1, 2, 3, ToF(target), *limb.local, 1.0f, *limb.global);
        worstReach = std::max(worstReach, Length(Sub(limb.Composed(3), target)));

        // Beyond reach: the limb ends straight and points at the target.
        Limb far;
        RandomLimb(far, engine);
        const DV farT = far.Composed(1);
        // A fifth further than the limb can reach, so the target can only be approached. The miss
        // distance says nothing here, and the test measures straightness and aim instead.
        const double beyond = 1.2 * (far.local->m_X[2].t.x + far.local->m_X[3].t.x);
        const DV target2{farT.x + direction.x * beyond, farT.y + direction.y * beyond, farT.z + direction.z * beyond};
        LimbSolveTwoBone(*far.skeleton, 1, 2, 3, ToF(target2), *far.local, 1.0f, *far.global);
        const DV M = far.Composed(2), E = far.Composed(3);
        // The limb is straight when the upper and lower bone point the same way, so this is the
        // bend left at the middle node.
        worstStraight = std::max(worstStraight, AngleDegrees(Sub(M, farT), Sub(E, M)));
        worstAim = std::max(worstAim, AngleDegrees(Sub(E, farT), Sub(target2, farT)));
    }
    EXPECT_LT(worstReach, 1e-4);
    EXPECT_LT(worstStraight, 0.1);
    EXPECT_LT(worstAim, 0.1);
}

TEST(LimbIK, TwoBoneAtWeightZeroKeepsTheRotations)
{
    std::mt19937 engine(5);
    for (int i = 0; i < 20; ++i)
    {
        Limb limb;
        RandomLimb(limb, engine);
        const BlobFloat4 top = limb.local->m_X[1].q, middle = limb.local->m_X[2].q;
        LimbSolveTwoBone(*limb.skeleton, 1, 2, 3, BlobFloat4{0.3f, 0.5f, 0.2f, 0.0f}, *limb.local, 0.0f, *limb.global);
        // A gap rather than a byte comparison, so the solver may renormalise or flip the sign of a
        // rotation it does not turn.
        EXPECT_LT(QuaternionGap(limb.local->m_X[1].q, top), 1e-6);
        EXPECT_LT(QuaternionGap(limb.local->m_X[2].q, middle), 1e-6);
    }
}

namespace
{
// A limb hanging from the origin along −y with its knee pushed out along +x by `bend`.
void BentLimb(Limb& limb, float bend)
{
    // The two offsets cancel along x, so the end stays at (0, -1, 0) for every bend. Only
    // translations are written, and a bend of 0 gives a straight limb of length 1.
    limb.local->m_X[2].t = BlobFloat3{bend, -0.5f, 0.0f, 0.0f};
    limb.local->m_X[3].t = BlobFloat3{-bend, -0.5f, 0.0f, 0.0f};
    limb.Refresh();
}

// tan of half the angle the top node turned by.
double TopTurnHalfTangent(const Limb& limb)
{
    // For a unit quaternion the vector part is sin(θ/2) and w is cos(θ/2). Dividing gives the
    // tangent without needing exact unit length, and the absolute value makes q and -q agree.
    const BlobFloat4& q = limb.local->m_X[1].q;
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z) / std::fabs(q.w);
}
} // namespace

TEST(LimbIK, HintsTurnTheBendAboveOneThresholdAndRampUpToTwo)
{
    const float bend = 0.1f;
    // Each bone spans 0.5 down and the bend sideways. For 0.1 that is sqrt(0.26), about 0.51, so
    // the limb is about 1.02 long.
    const float limbLength = 2.0f * std::sqrt(0.25f + bend * bend);
    struct Case
    {
        const char* what;
        float bendPerThreshold; // |u| / e
        BlobFloat4 hint;
        float share; // of the weight
    };
    const BlobFloat4 front{0.0f, -0.5f, 1.0f, 0.0f};
    // The expected share is bendPerThreshold - 1 held between 0 and 1: 1.25 gives 0.25 and 3 gives
    // 1. The last case has plenty of bend, but its hint has no part sideways of the limb and so
    // gives no direction to turn to.
    const Case cases[] = {
        {"well above two thresholds", 3.0f, front, 1.0f},
        {"at two thresholds", 2.0f, front, 1.0f},
        {"halfway", 1.5f, front, 0.5f},
        {"a quarter of the way", 1.25f, front, 0.25f},
        {"at one threshold", 1.0f, front, 0.0f},
        {"below one threshold", 0.8f, front, 0.0f},
        {"a hint on the limb's line", 3.0f, BlobFloat4{0.0f, -2.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Limb limb;
        BentLimb(limb, bend);
        // The threshold is relative to the limb's length. With a bend of 0.1 and three thresholds
        // wanted, it is 0.1 / 3 / 1.02, about 0.033.
        const float threshold = bend / c.bendPerThreshold / limbLength;
        LimbApplyHint(*limb.skeleton, 1, 2, 3, c.hint, *limb.local, 0.8f, threshold, *limb.global);
        // The full turn brings the knee from +x to +z: a quarter turn, tan(π/4) = 1.
        EXPECT_NEAR(TopTurnHalfTangent(limb), 0.8 * c.share, 2e-5);
        if (c.share > 0.0f && c.share == 1.0f)
        {
            SkeletonPoseComputeGlobal(*limb.skeleton, *limb.local, *limb.global);
            const DV knee = limb.Composed(2);
            // The weight scales the tangent of the half angle, not the angle. At 0.8 the knee
            // therefore turns by 2 * atan(0.8), about 77 degrees, and not by 0.8 of 90, which is
            // 72.
            EXPECT_NEAR(std::atan2(knee.z, knee.x), std::atan(0.8) * 2.0, 1e-5);
        }
    }
    // A straight limb has no bend to turn.
    Limb straight;
    BentLimb(straight, 0.0f);
    // With a threshold of 0 and full weight, only the missing bend can stop the turn. The exact
    // comparison with 0 also rejects a NaN rotation.
    LimbApplyHint(*straight.skeleton, 1, 2, 3, front, *straight.local, 1.0f, 0.0f, *straight.global);
    EXPECT_EQ(TopTurnHalfTangent(straight), 0.0);
}

TEST(LimbIK, StretchLengthensTheLowerBonesOnlyNearFullReach)
{
    struct Case
    {
        float reach; // target distance per limb length
        float factor;
    };
    // The limb is 1 long, so reach is also the target's distance. The factor stays 1 up to at
    // least 0.9, is already 1.025 at exactly full length, and stops at 1.1, which is 1 plus the
    // 0.1 passed as the stretch amount.
    const Case cases[] = {{0.5f, 1.0f}, {0.9f, 1.0f}, {1.0f, 1.025f}, {1.1f, 1.1f}, {2.0f, 1.1f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reach);
        Limb limb;
        BentLimb(limb, 0.0f);
        LimbStretch(1, 2, 3, BlobFloat4{0.0f, -c.reach, 0.0f, 0.0f}, BlobFloat4{0.1f, 0.0f, 0.0f, 0.0f}, *limb.local, *limb.global);
        EXPECT_NEAR(limb.local->m_X[2].t.y, -0.5f * c.factor, 1e-6);
        EXPECT_NEAR(limb.local->m_X[3].t.y, -0.5f * c.factor, 1e-6);
        // The top node's own offset places the limb on the body, so stretching must not move it.
        EXPECT_EQ(limb.local->m_X[1].t.y, 0.0f);
    }
}

TEST(LimbIK, PivotAimBringsTheOffsetPointOntoTheTarget)
{
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        const BlobFloat4 pivot{coordinate(engine), coordinate(engine), coordinate(engine), 0.0f};
        const BlobFloat4 point{coordinate(engine), coordinate(engine), coordinate(engine), 0.0f};
        const BlobFloat4 target{coordinate(engine), coordinate(engine), coordinate(engine), 0.0f};
        const DV direction = RandomDirection(engine);
        const DQ rotation = RandomTurn(engine, 0.6);
        // Four ones give full weight on each axis, which is what allows an exact aim to be
        // expected.
        const BlobFloat4 R = PivotAimRotation(pivot, point, ToF(rotation), ToF(direction), target, BlobFloat4{1.0f, 1.0f, 1.0f, 1.0f});
        // b = point − rotation(direction × |target − point|) − pivot turned by R lies along target − pivot.
        const DV p{point.x, point.y, point.z}, t{target.x, target.y, target.z}, v{pivot.x, pivot.y, pivot.z};
        const double reach = Length(Sub(t, p));
        // The direction is given in the rotated frame and scaled to the distance between point and
        // target. Subtracting this offset from the point gives the spot that has to swing onto the
        // line from pivot to target.
        const DV offset = Rotate(rotation, DV{direction.x * reach, direction.y * reach, direction.z * reach});
        const DV b = Sub(Sub(p, offset), v);
        // Only the angle is compared. A rotation about the pivot keeps lengths, so the turned
        // vector need not end at the target itself.
        EXPECT_LT(AngleDegrees(Rotate(ToD(R), b), Sub(t, v)), 1e-2);
        // Weight 0 on every axis turns nothing.
        const BlobFloat4 none = PivotAimRotation(pivot, point, ToF(rotation), ToF(direction), target, BlobFloat4{});
        EXPECT_LT(QuaternionGap(none, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}), 1e-6);
    }
}

TEST(LimbIK, ReachOpensTheLimbByTheTargetsShareOfItsLengthAndAimsItsEnd)
{
    Limb limb;
    BentLimb(limb, 0.1f);
    // The end node's length counts too: three times 0.5 makes the 1.5 that the target's distance
    // is measured against.
    for (int node : {1, 2, 3})
        limb.Axes(node).m_Length = 0.5f;
    const BlobFloat4 before = limb.local->m_X[2].q;
    LimbSolveReach(*limb.skeleton, 1, 2, 3, BlobFloat4{0.5f, -0.5f, 0.0f, 0.0f}, *limb.local, 0.0f, *limb.global);
    // A NaN weight has to behave like 0. Both calls run before the one byte comparison, so either
    // of them changing the middle rotation fails it.
    LimbSolveReach(*limb.skeleton, 1, 2, 3, BlobFloat4{0.5f, -0.5f, 0.0f, 0.0f}, *limb.local, std::nanf(""), *limb.global);
    EXPECT_EQ(std::memcmp(&before, &limb.local->m_X[2].q, sizeof before), 0);

    // At the full 1.5 of length the bones open to value 1 (the default axes take it as 1 rad).
    const BlobFloat4 target{0.0f, -1.5f, 0.0f, 0.0f};
    LimbSolveReach(*limb.skeleton, 1, 2, 3, target, *limb.local, 1.0f, *limb.global);
    // 1 rad around z has a half angle of 0.5, so z is sin(0.5), about 0.479.
    EXPECT_NEAR(limb.local->m_X[2].q.z, std::sin(0.5), 1e-5);
    EXPECT_NEAR(limb.local->m_X[3].q.z, std::sin(0.5), 1e-5);
    SkeletonPoseComputeGlobal(*limb.skeleton, *limb.local, *limb.global);
    // This end lies beyond node 3's own position, by that node's axes length, and it is the point
    // that has to line up with the target.
    const BlobFloat4 end = SkeletonNodeEndPosition(*limb.skeleton, 3, *limb.global);
    EXPECT_LT(AngleDegrees(DV{end.x, end.y, end.z}, DV{0.0, -1.5, 0.0}), 1e-3);
}

namespace
{
// The middle node bent by type-1 axes values (twist, swing y, swing z) in degrees.
void SwungLimb(Limb& limb, double twist, double swingY, double swingZ)
{
    // The translations are straight, so whatever bend the limb has comes from the middle node's
    // rotation.
    BentLimb(limb, 0.0f);
    SkeletonAxes& axes = limb.Axes(2);
    axes.m_Type = 1;
    // Degrees times π / 360 is half the angle in radians: a swing of 40 degrees becomes tan(20°),
    // about 0.364.
    const double tx = std::tan(twist * M_PI / 360.0), ty = std::tan(swingY * M_PI / 360.0), tz = std::tan(swingZ * M_PI / 360.0);
    // The twist is the right-hand factor and so applies first, with the swing on top. Swapping the
    // factors would give a rotation with other twist and swing values.
    limb.local->m_X[2].q = ToF(Unit(Mul(DQ{0.0, ty, tz, 1.0}, DQ{tx, 0.0, 0.0, 1.0})));
    // A turned top bone makes its local and global axes differ, so the direction check has
    // something to catch.
    limb.local->m_X[1].q = ToF(Unit(DQ{0.1, 0.2, -0.1, 1.0}));
    limb.Refresh();
}
} // namespace

TEST(LimbIK, StraighteningMovesTheMiddleSwingIntoTheTopBoneAndKeepsTheMiddleRotation)
{
    Limb limb;
    SwungLimb(limb, 20.0, 25.0, 40.0);
    const BlobFloat4 middleGlobal = limb.global->m_X[2].q;
    const BlobFloat4 topAxisBefore = QuaternionXAxis(limb.global->m_X[1].q);
    // Up to ten passes with a tolerance of 0.1 degrees. The test asks only for less than 1 degree.
    LimbStraightenMidSwing(*limb.skeleton, *limb.local, *limb.global, 1, 2, 10, 0.1f);
    SkeletonPoseComputeGlobal(*limb.skeleton, *limb.local, *limb.global);
    // The passes stop once the swing is below 1 degree and no longer shrinking.
    EXPECT_LT(std::fabs(LimbMidSwingDegrees(limb.Axes(2), limb.local->m_X[2].q)), 1.0f);
    // What the top bone gains the middle one has to give back, so the middle node's global
    // rotation, and with it all that hangs below, stays put.
    EXPECT_LT(QuaternionGap(limb.global->m_X[2].q, middleGlobal), 1e-5);
    const BlobFloat4 topAxisAfter = QuaternionXAxis(limb.global->m_X[1].q);
    // The top bone may only roll around its own x axis, so that axis must point where it did
    // before.
    EXPECT_LT(AngleDegrees(DV{topAxisBefore.x, topAxisBefore.y, topAxisBefore.z}, DV{topAxisAfter.x, topAxisAfter.y, topAxisAfter.z}), 1e-2);

    // More passes never leave more swing, and a swing below the tolerance is left as it is.
    float previous = 360.0f;
    // Zero passes is included as the starting point, and 360 as the first previous value lets any
    // swing through there. The small slack in the comparison absorbs float noise once further
    // passes gain nothing.
    for (int passes = 0; passes <= 12; ++passes)
    {
        SCOPED_TRACE(passes);
        Limb again;
        SwungLimb(again, 20.0, 25.0, 40.0);
        LimbStraightenMidSwing(*again.skeleton, *again.local, *again.global, 1, 2, passes, 0.1f);
        const float left = std::fabs(LimbMidSwingDegrees(again.Axes(2), again.local->m_X[2].q));
        EXPECT_LE(left, previous + 1e-4f);
        previous = left;
    }
    Limb small;
    // The y swing of 0.05 is under the tolerance of 0.1 while the z swing is still 40 degrees.
    // That nothing moves shows that the measured swing is the one around y and that a plain bend
    // around z does not count.
    SwungLimb(small, 20.0, 0.05, 40.0);
    const BlobFloat4 top = small.local->m_X[1].q, middle = small.local->m_X[2].q;
    LimbStraightenMidSwing(*small.skeleton, *small.local, *small.global, 1, 2, 10, 0.1f);
    EXPECT_EQ(std::memcmp(&top, &small.local->m_X[1].q, sizeof top), 0);
    EXPECT_EQ(std::memcmp(&middle, &small.local->m_X[2].q, sizeof middle), 0);
}
} // namespace LimbIKTest
