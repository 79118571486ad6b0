// The distance joint: the measured distance and its floor, live length changes that keep the
// solver joint, rod and rope as two kinds, and older data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/2D/Physics/Joints/DistanceJoint2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Solver/Joints/DistanceJoint.h"
#include "Runtime/2D/Solver/Joints/RopeJoint.h"

namespace
{
class DistanceJoint2DTest : public JointComponentTest
{
};
} // namespace

TEST_F(DistanceJoint2DTest, AutomaticDistanceIsMeasuredBetweenTheAnchorsWithAFloor)
{
    // The position (3, 4) measures sqrt(9 + 16) = 5, while 0 and 0.001 both lie under the floor
    // and give 0.005.
    const struct
    {
        Vector3f position;
        float distance;
    } cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), 0.005f},  // coincident anchors: not 0
        {Vector3f(3.0f, 4.0f, 0.0f), 5.0f},
        {Vector3f(0.001f, 0.0f, 0.0f), 0.005f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.position.x << " " << row.position.y);
        Rigidbody2D* body = Box("Bob", row.position);
        // The connected anchor is the world origin: the reset leaves it where it is put.
        auto* joint = Add<DistanceJoint2D>(*body);
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
        // The kind is asserted, not just expected, because the cast to b2DistanceJoint below
        // depends on it.
        ASSERT_EQ(joint->GetSolverJoint()->GetKind(), solver2d::kJointDistance);
        EXPECT_NEAR(joint->GetDistance(), row.distance, 1e-6f);
        // The component and the solver joint are checked separately, since the floored distance
        // has to reach both.
        EXPECT_NEAR(static_cast<solver2d::b2DistanceJoint*>(joint->GetSolverJoint())->m_Length, row.distance, 1e-6f);
        // Takes this row's body out of play before the next row adds its own.
        body->GetGameObjectPtr()->SetActive(false);
    }
}

// A rebuild would measure the distance again (5 here): only the live write keeps the new one.
TEST_F(DistanceJoint2DTest, SettingTheDistanceWritesTheLiveJointOfEitherKindWithoutARebuild)
{
    for (const bool rope : {false, true})
    {
        SCOPED_TRACE(rope);
        Rigidbody2D* body = Box("Bob", Vector3f(3.0f, -4.0f, 0.0f));
        auto* joint = Add<DistanceJoint2D>(*body);
        joint->SetMaxDistanceOnly(rope);
        scope->Step();
        // Looks up the solver joint on each call instead of holding a pointer, so a replaced joint
        // would not leave it stale. The field differs by kind: a rope has a largest length, a rod
        // a fixed one.
        const auto length = [&] {
            solver2d::b2Joint* solver = joint->GetSolverJoint();
            return rope ? static_cast<solver2d::b2RopeJoint*>(solver)->m_MaxLength
                        : static_cast<solver2d::b2DistanceJoint*>(solver)->m_Length;
        };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The rows run in order on one joint. NaN and infinity leave the distance alone, so they
        // expect the 1000000 that the 2e6 row was clamped to; the last row shows that ordinary
        // values are still taken afterwards.
        const struct
        {
            float set, stored;
        } cases[] = {{2.5f, 2.5f}, {0.001f, 0.005f}, {2e6f, 1000000.0f}, {nan, 1000000.0f},
            {std::numeric_limits<float>::infinity(), 1000000.0f}, {4.0f, 4.0f}};
        for (const auto& row : cases)
        {
            SCOPED_TRACE(row.set);
            joint->SetDistance(row.set);
            EXPECT_EQ(joint->GetDistance(), row.stored);
            EXPECT_EQ(length(), row.stored);
        }
        // The kind must still be the one chosen before the writes; the casts in the lambda rest on
        // it.
        EXPECT_EQ(joint->GetSolverJoint()->GetKind(), rope ? solver2d::kJointRope : solver2d::kJointDistance);
        body->GetGameObjectPtr()->SetActive(false);
    }
}

TEST_F(DistanceJoint2DTest, SwitchingMaxDistanceOnlyRebuildsAsTheOtherKind)
{
    Rigidbody2D* body = Box("Bob", Vector3f(0.0f, -2.0f, 0.0f));
    auto* joint = Add<DistanceJoint2D>(*body);
    // The second row asks for the kind already in place and must still find a rope.
    const struct
    {
        bool maxDistanceOnly;
        solver2d::b2JointKind kind;
    } cases[] = {{true, solver2d::kJointRope}, {true, solver2d::kJointRope}, {false, solver2d::kJointDistance}};
    for (const auto& row : cases)
    {
        joint->SetMaxDistanceOnly(row.maxDistanceOnly);
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
        EXPECT_EQ(joint->GetSolverJoint()->GetKind(), row.kind);
        EXPECT_EQ(joint->GetMaxDistanceOnly(), row.maxDistanceOnly);
    }
    // A rope lets the bob come closer; a rod holds it at the distance.
    joint->SetMaxDistanceOnly(true);
    // Gravity points up, towards the connected anchor at the origin. The bob starts 2 below it, so
    // rising past -1.5 needs slack, which a rod of length 2 would not give.
    scope->Settings().SetGravity(Vector2f(0.0f, 9.81f));
    scope->Step(20);
    EXPECT_GT(body->GetBody()->m_Pose.position.y, -1.5f);
}

TEST_F(DistanceJoint2DTest, StoredDataOfVersion3AndBelowMeasuresNoDistanceAndBadDistancesAreRepaired)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two columns are what is stored, the last two what must be loaded. The first three
    // rows find the version boundary: 4 keeps the automatic distance, 3 and 1 turn it off. The
    // others stay at version 4 and vary only the distance: -1 rises to the floor, NaN becomes the
    // default and 3e7 falls to the cap.
    const struct
    {
        int16_t version;
        float distance;
        bool autoDistance;
        float loadedDistance;
    } cases[] = {
        {4, 2.0f, true, 2.0f},
        {3, 2.0f, false, 2.0f},
        {1, 2.0f, false, 2.0f},
        {4, -1.0f, true, 0.005f},
        {4, nan, true, 1.0f},
        {4, 3e7f, true, 1000000.0f},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.version << " " << row.distance);
        auto* source = static_cast<DistanceJoint2D*>(scope->MakeObject(DistanceJoint2D::GetClassTypeRecord()));
        // This 2 is the value that ReplaceStoredFloat looks for in the stored data below, so the
        // two must match.
        source->SetDistance(2.0f);
        StoredObject patched = StoreJointAtVersion(*source, row.version);
        // The class's setter would not store these: they come from a file.
        ASSERT_TRUE(ReplaceStoredFloat(patched, 2.0f, row.distance));
        auto* joint = LoadStoredJoint<DistanceJoint2D>(*scope, patched);
        EXPECT_EQ(joint->GetAutoConfigureDistance(), row.autoDistance);
        // A stored NaN loads as 1, whereas SetDistance given NaN keeps the distance it had.
        EXPECT_EQ(joint->GetDistance(), row.loadedDistance);
    }
}
