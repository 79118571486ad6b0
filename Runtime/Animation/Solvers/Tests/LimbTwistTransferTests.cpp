/*
 * Checks how a leg's twist and swing are moved between neighbouring bones without disturbing what
 * the leg looks like from outside. Each test builds a procedural rig with a bent left knee and a
 * foot of known twist, records rotations, calls one of the transfer, end-rotation or straightening
 * functions, and compares. The accessors for global rotations refresh the global pose first, so
 * they can be called straight after a solver has changed the local one. Cases that must do
 * nothing, or must match another function, are compared byte for byte.
 */
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanSetup.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/LimbIK.h"
#include "Runtime/Animation/Solvers/LimbTwistTransfer.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace LimbTwistTransferTest
{
// A set-up procedural rig with its left leg bent and its foot rolled by `twistDegrees`.
struct Leg
{
    ProceduralHumanoid rig{ProceduralHumanoidOptions{.fingers = false}};
    SkeletonPose* scratch = nullptr;
    int32_t knee = -1, foot = -1;

    // The order matters: the axes are set up before the foot's axes are read, and the stored pose
    // is copied in before the knee and foot are overwritten, or it would wipe them out.
    explicit Leg(float twistDegrees)
    {
        scratch = CreateSkeletonPose(*rig.skeleton, rig.allocator);
        HumanSetupAxes(rig.human, *rig.global);
        SkeletonPoseCopy(*rig.human.m_SkeletonPose.Get(), *rig.local);
        knee = rig.Node(kHumanLeftLowerLeg);
        foot = rig.Node(kHumanLeftFoot);
        SkeletonNodeRotationFromDoF(*rig.skeleton, *rig.local, BlobFloat4{0.3f, 0.0f, 0.5f, 0.0f}, knee);
        const SkeletonAxes& axes = *SkeletonNodeAxes(*rig.skeleton, foot);
        // Tangent of half the twist in radians: 35 degrees gives tan(17.5°), about 0.315.
        const float t = std::tan(twistDegrees * 3.14159265f / 360.0f);
        const BlobFloat4 p = QuaternionNormalize(QuaternionMultiply(BlobFloat4{0.0f, 0.2f, -0.1f, 1.0f}, BlobFloat4{t, 0.0f, 0.0f, 1.0f}));
        // A rotation in the axes frame becomes a local one as pre * p * conjugate(post). FootTwist
        // reads it back through the same axes, so the two must stay inverse to each other.
        rig.local->m_X[foot].q =
            QuaternionNormalize(QuaternionMultiply(QuaternionMultiply(axes.m_PreQ, p), QuaternionConjugate(axes.m_PostQ)));
        rig.RefreshGlobal();
    }
    // The scratch pose came from the rig's allocator and is freed here while the rig still exists,
    // since members are destroyed after this body.
    ~Leg() { DestroySkeletonPose(scratch, rig.allocator); }
    float FootTwist() const
    {
        const BlobFloat4 t = AxesTwistSwingTangents(*SkeletonNodeAxes(*rig.skeleton, foot), rig.local->m_X[foot].q);
        // Undoes the half-angle tangent and converts to degrees. The sign is dropped, so callers
        // learn how much twist is left but not which way.
        return std::fabs(2.0f * std::atan(t.x)) * 57.29578f;
    }
    BlobFloat4 Global(int32_t node)
    {
        rig.RefreshGlobal();
        return rig.global->m_X[node].q;
    }
    BlobFloat4 KneeDirection()
    {
        const BlobFloat4 q = Global(knee);
        // The bone's direction is the x axis of its axes frame. Rolling the bone around itself
        // leaves this vector alone, while a change of bend moves it.
        return QuaternionXAxis(QuaternionMultiply(q, SkeletonNodeAxes(*rig.skeleton, knee)->m_PostQ));
    }
};

float Gap(const BlobFloat4& a, const BlobFloat4& b)
{
    const float s = QuaternionDot(a, b) < 0.0f ? -1.0f : 1.0f;
    return std::fabs(a.x - s * b.x) + std::fabs(a.y - s * b.y) + std::fabs(a.z - s * b.z) + std::fabs(a.w - s * b.w);
}

TEST(LimbTwistTransfer, TheFootsRollMovesIntoTheLowerLegAndTheFootStaysPut)
{
    for (int32_t passes : {1, 5})
    {
        SCOPED_TRACE(passes);
        Leg leg(35.0f);
        const BlobFloat4 footGlobal = leg.Global(leg.foot), direction = leg.KneeDirection();
        const float before = leg.FootTwist();
        HumanLimbTransferEndTwist(leg.rig.human, *leg.rig.local, *leg.scratch, kHumanLeftLowerLeg, kHumanLeftFoot, passes, 0.1f);
        EXPECT_LT(Gap(leg.Global(leg.foot), footGlobal), 1e-5f);
        const BlobFloat4 after = leg.KneeDirection();
        // Both directions have length 1, so this allows them to differ by about 0.08 degrees. The
        // lower leg may roll but must not swing.
        EXPECT_GT(Dot3(after, direction), 1.0f - 1e-6f);
        // One pass has to remove more than half, so 35 degrees must drop below 17.5. Five passes
        // have to get under the tolerance of 0.1.
        EXPECT_LT(leg.FootTwist(), before * 0.5f);
        if (passes == 5)
        {
            EXPECT_LT(leg.FootTwist(), 0.1f);
        }
    }
}

TEST(LimbTwistTransfer, NoPassesOrNoTwistLeaveTheRotations)
{
    struct Case
    {
        float twist;
        int32_t passes;
    };
    // No twist with passes to spare, then plenty of twist with no passes. A negative count must
    // act like zero.
    const Case cases[] = {{0.0f, 5}, {35.0f, 0}, {35.0f, -3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.twist << "° in " << c.passes);
        Leg leg(c.twist);
        const BlobFloat4 knee = leg.rig.local->m_X[leg.knee].q, foot = leg.rig.local->m_X[leg.foot].q;
        HumanLimbTransferEndTwist(leg.rig.human, *leg.rig.local, *leg.scratch, kHumanLeftLowerLeg, kHumanLeftFoot, c.passes, 0.1f);
        EXPECT_EQ(std::memcmp(&knee, &leg.rig.local->m_X[leg.knee].q, sizeof knee), 0);
        EXPECT_EQ(std::memcmp(&foot, &leg.rig.local->m_X[leg.foot].q, sizeof foot), 0);
    }
}

TEST(LimbTwistTransfer, ATwistEqualToTheToleranceStillMoves)
{
    Leg at(0.1f);
    // The tolerance is taken from the measured twist, as 0.1 degrees does not come back as exactly
    // 0.1f after the trip through tangents and quaternions.
    const float angle = at.FootTwist();
    const BlobFloat4 knee = at.rig.local->m_X[at.knee].q;
    HumanLimbTransferEndTwist(at.rig.human, *at.rig.local, *at.scratch, kHumanLeftLowerLeg, kHumanLeftFoot, 1, angle);
    EXPECT_NE(std::memcmp(&knee, &at.rig.local->m_X[at.knee].q, sizeof knee), 0);
    Leg above(0.1f);
    // nextafter gives the smallest float above the angle, so the twist is now just under the
    // tolerance and must stay. Together the two calls pin the limit as inclusive.
    HumanLimbTransferEndTwist(above.rig.human, *above.rig.local, *above.scratch, kHumanLeftLowerLeg, kHumanLeftFoot, 1,
        std::nextafter(angle, 1.0f));
    // The knee saved from the first leg can serve here because both legs are built from the same
    // input by the same steps.
    EXPECT_EQ(std::memcmp(&knee, &above.rig.local->m_X[above.knee].q, sizeof knee), 0);
}

TEST(LimbTwistTransfer, SettingTheEndRotationGivesTheFootTheWantedGlobalRotation)
{
    std::mt19937 engine(43122);
    std::normal_distribution<float> n(0.0f, 0.4f);
    for (int i = 0; i < 20; ++i)
    {
        Leg leg(0.0f);
        // The random turn is multiplied on the left, so it turns the foot's present global
        // rotation in global space.
        const BlobFloat4 wanted = QuaternionNormalize(QuaternionMultiply(BlobFloat4{n(engine), n(engine), n(engine), 1.0f}, leg.Global(leg.foot)));
        HumanLimbSetEndRotation(leg.rig.human, wanted, 0, *leg.rig.local, *leg.rig.global, *leg.scratch);
        EXPECT_LT(Gap(leg.Global(leg.foot), wanted), 2e-5f);
    }
}

TEST(LimbTwistTransfer, TheLimitedStraighteningWithTenPassesIsThePlainOne)
{
    Leg a(20.0f), b(20.0f);
    // A half-angle tangent of 0.2 adds about 23 degrees around y, so that there is a swing to
    // straighten. The second leg copies the result to start from identical bytes.
    a.rig.local->m_X[a.knee].q = QuaternionNormalize(QuaternionMultiply(a.rig.local->m_X[a.knee].q, BlobFloat4{0.0f, 0.2f, 0.0f, 1.0f}));
    b.rig.local->m_X[b.knee].q = a.rig.local->m_X[a.knee].q;
    HumanLimbStraightenMidSwing(a.rig.human, *a.rig.local, *a.scratch, kHumanLeftUpperLeg, kHumanLeftLowerLeg);
    HumanLimbStraightenMidSwingLimited(b.rig.human, *b.rig.local, *b.scratch, kHumanLeftUpperLeg, kHumanLeftLowerLeg, 10, 0.1f);
    // Covers every node's whole transform, so a difference anywhere in the skeleton fails, not
    // just one in the leg.
    EXPECT_EQ(std::memcmp(a.rig.local->m_X.data(), b.rig.local->m_X.data(), sizeof(Xform) * a.rig.skeleton->m_Count), 0);
    const BlobFloat4 before = a.rig.local->m_X[a.knee].q;
    HumanLimbStraightenMidSwingLimited(a.rig.human, *a.rig.local, *a.scratch, kHumanLeftUpperLeg, kHumanLeftLowerLeg, 0, 0.1f);
    EXPECT_EQ(std::memcmp(&before, &a.rig.local->m_X[a.knee].q, sizeof before), 0);
}
} // namespace LimbTwistTransferTest
