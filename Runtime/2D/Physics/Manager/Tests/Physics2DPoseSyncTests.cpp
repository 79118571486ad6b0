// Poses between Transforms and solver bodies, with the transform-change collectors on 0, 1, 3 and 7
// workers: what moves a body and what does not, which bodies the step writes back, kinematic
// children of moving ancestors, interpolation and extrapolation, and MovePosition/MoveRotation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Radians per degree: 90 * kDegrees is about 1.5708. Dividing by it turns a solver angle back into
// degrees.
constexpr float kDegrees = 0.017453292f;

// Takes degrees, while the solver's angles are in radians. The callers pass axes of unit length.
Quaternionf RotationAbout(const Vector3f& axis, float degrees)
{
    return AxisAngleToQuaternion(axis, degrees * kDegrees);
}

// The parameter is the number of worker threads. A crowd of extra bodies moves beside the body
// under test, so the change collection has enough work to split, and TearDown checks that none of
// the crowd was missed.
class Physics2DPoseSyncTest : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        // The queue is created before the scope and destroyed after it, so it exists for as long
        // as the manager may hand out jobs. With 0 there is no queue at all.
        if (GetParam() > 0)
            CreateJobQueue("Physics2D Pose Tests", "Worker Thread", GetParam());
        // The crowd below is far shorter than a queue that goes wide by default.
        m_MinimumBlocksPerJob = GetTransformChangeDispatch()->GetMinimumBlocksPerJob();
        // With a minimum of one block per job, even this small crowd is spread over the workers.
        // The old value is saved first because the dispatch outlives the test.
        GetTransformChangeDispatch()->SetMinimumBlocksPerJob(1);
        m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
        scope = std::make_unique<Physics2DTestScope>();
        // A crowd of moved bodies beside every case, so the collection runs as many jobs as the
        // workers allow and the rows are all used.
        for (int32_t i = 0; i < 48; ++i)
        {
            // Kinematic, so gravity in the stepping tests does not move them and their poses
            // change only through their Transforms.
            Rigidbody2D* body = AddBody("Crowd", Vector3f(float(i), 100.0f, 0.0f), Rigidbody2D::kKinematic);
            crowd.push_back(body);
        }
    }
    void TearDown() override
    {
        // Runs after each test: a crowd body that was skipped, or that received another body's
        // pose during the collection, shows up here as a mismatch.
        for (size_t i = 0; i < crowd.size(); ++i)
        {
            const Vector3f position = TransformOf(crowd[i])->GetPosition();
            EXPECT_FLOAT_EQ(crowd[i]->GetBody()->m_Pose.position.x, position.x) << "crowd body " << i;
            EXPECT_FLOAT_EQ(crowd[i]->GetBody()->m_Pose.position.y, position.y) << "crowd body " << i;
        }
        // The pointers refer to bodies that go with the scope, so they are dropped first.
        crowd.clear();
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
        // Puts the shared dispatch back as it was, so that tests running later do not inherit the
        // lowered limit.
        GetTransformChangeDispatch()->SetMinimumBlocksPerJob(m_MinimumBlocksPerJob);
        if (GetParam() > 0)
            DestroyJobQueue();
    }

    Rigidbody2D* AddBody(const char* name, const Vector3f& position, int32_t type = Rigidbody2D::kDynamic,
        GameObject* parent = nullptr)
    {
        GameObject* node = scope->MakeNode(name, parent);
        node->GetTransform()->SetPosition(position);
        auto* body = scope->Add<Rigidbody2D>(*node);
        body->SetBodyType(type, false);
        return body;
    }
    static Transform* TransformOf(Rigidbody2D* body) { return body->GetGameObjectPtr()->GetTransform(); }
    /// Moves every crowd body, then synchronises.
    void MoveCrowdAndSync(float offset)
    {
        // With an offset of 2, body 3 goes to (5, 102). Each call in a test needs a new offset, or
        // the crowd would stay where it is and add no work.
        for (size_t i = 0; i < crowd.size(); ++i)
            TransformOf(crowd[i])->SetPosition(Vector3f(float(i) + offset, 100.0f + offset, 0.0f));
        scope->Manager().SyncTransforms();
    }

    std::unique_ptr<Physics2DTestScope> scope;
    std::vector<Rigidbody2D*> crowd;
    size_t m_Physics2DBytes = 0;
    int32_t m_MinimumBlocksPerJob = 1;
};

TEST_P(Physics2DPoseSyncTest, OnlyMovesAboveTheTolerancesPlaceTheBody)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(1.0f, 2.0f, 0.0f), Rigidbody2D::kKinematic);
    Transform* transform = TransformOf(body);
    struct Case
    {
        Vector3f position;
        Quaternionf rotation;
        float expectedX;
        float expectedAngle;
    };
    // The rows run in order on one body, so each starts from the pose the last one left. The first
    // differs by 0.00009, squared 8.1e-9 and below 1e-8; the fifth by 0.001, squared 1e-6, and is
    // taken. The sixth changes only the rotation.
    const Case cases[] = {
        // 0.00009 is below the 1e-4 tolerance (squared 1e-8).
        {Vector3f(1.00009f, 2.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0.0f},
        // A move in z only, and tilts about x and y, are not 2D moves.
        {Vector3f(1.0f, 2.0f, 5.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0.0f},
        {Vector3f(1.0f, 2.0f, 0.0f), RotationAbout(Vector3f(1.0f, 0.0f, 0.0f), 30.0f), 1.0f, 0.0f},
        {Vector3f(1.0f, 2.0f, 0.0f), RotationAbout(Vector3f(0.0f, 1.0f, 0.0f), 45.0f), 1.0f, 0.0f},
        {Vector3f(1.001f, 2.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1.001f, 0.0f},
        {Vector3f(1.001f, 2.0f, 0.0f), RotationAbout(Vector3f(0.0f, 0.0f, 1.0f), 90.0f), 1.001f, 90.0f * kDegrees},
        // A negative w gives the same angle.
        {Vector3f(1.001f, 2.0f, 0.0f), RotationAbout(Vector3f(0.0f, 0.0f, 1.0f), 90.0f) * -1.0f, 1.001f,
            90.0f * kDegrees},
    };
    float offset = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.z);
        transform->SetPositionAndRotation(c.position, c.rotation);
        // The offset grows with each row, so the crowd really moves every time, including in the
        // rows where the body itself must stay put.
        MoveCrowdAndSync(offset += 1.0f);
        EXPECT_FLOAT_EQ(body->GetBody()->m_Pose.position.x, c.expectedX);
        EXPECT_NEAR(body->GetBody()->GetAngle(), c.expectedAngle, 1e-5f);
    }
}

TEST_P(Physics2DPoseSyncTest, TheWriteBackReplacesOnlyTheAngleAboutZAndKeepsTheTransformsZ)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 3.0f));
    Transform* transform = TransformOf(body);
    const Quaternionf tilt = RotationAbout(Vector3f(1.0f, 0.0f, 0.0f), 30.0f);
    transform->SetRotation(tilt);
    // Reads the tilt in before the step. A turn about x has no part about z, so the body's angle
    // is still 0 and all of the later angle comes from the spin.
    MoveCrowdAndSync(1.0f);
    body->GetBody()->m_AngularVelocity = 1.0f;
    ASSERT_TRUE(scope->Step());
    const float angle = body->GetBody()->GetAngle();
    ASSERT_GT(angle, 0.0f);
    const Quaternionf written = transform->GetRotation();
    // The turn about z multiplies from the left, so it is applied in world space after the tilt.
    // Writing a pure z rotation instead would lose the 30 degrees about x.
    const Quaternionf expected = RotationAbout(Vector3f(0.0f, 0.0f, 1.0f), angle / kDegrees) * tilt;
    EXPECT_NEAR(written.x, expected.x, 1e-5f);
    EXPECT_NEAR(written.y, expected.y, 1e-5f);
    EXPECT_NEAR(written.z, expected.z, 1e-5f);
    EXPECT_NEAR(written.w, expected.w, 1e-5f);
    EXPECT_FLOAT_EQ(transform->GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(transform->GetPosition().y, body->GetBody()->m_Pose.position.y);
    // The write-back is not read back as a change of the user's.
    const float y = body->GetBody()->m_Pose.position.y;
    // Synchronises again with only the crowd moved. If the step's own write counted as a change,
    // the body would be placed once more from its Transform.
    MoveCrowdAndSync(2.0f);
    EXPECT_FLOAT_EQ(body->GetBody()->m_Pose.position.y, y);
}

TEST_P(Physics2DPoseSyncTest, SleepingBodiesAreWrittenOnlyWhenStaticBelowTheRoot)
{
    GameObject* holder = scope->MakeNode("Holder");
    Rigidbody2D* sleeper = AddBody("Sleeper", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* rootStatic = AddBody("RootStatic", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kStatic);
    // The holder has no body; having a parent Transform is what sets this static body apart from
    // the one at the root.
    Rigidbody2D* childStatic = AddBody("ChildStatic", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kStatic, holder);
    for (Rigidbody2D* body : {sleeper, rootStatic, childStatic})
    {
        // Moves the solver bodies only, so the Transforms stay at x = 0, and an x of 4 after the
        // step means that the pose was written back.
        body->GetBody()->PlaceAt({4.0f, 5.0f}, 0.0f);
        body->GetBody()->PutToSleep();
    }
    ASSERT_TRUE(scope->Step());
    EXPECT_FLOAT_EQ(TransformOf(sleeper)->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(TransformOf(rootStatic)->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(TransformOf(childStatic)->GetPosition().x, 4.0f);
}

TEST_P(Physics2DPoseSyncTest, AKinematicChildOfAnAwakeAncestorFollowsItsTransform)
{
    Rigidbody2D* parent = AddBody("Parent", Vector3f(0.0f, 10.0f, 0.0f));
    Rigidbody2D* child = AddBody("Child", Vector3f(2.0f, 10.0f, 0.0f), Rigidbody2D::kKinematic,
        parent->GetGameObjectPtr());
    ASSERT_EQ(child->GetParentRigidbody(), parent);
    // Left to itself, the child would drift along x at 5 units per second. Staying at x = 2 shows
    // that following its Transform wins over its own velocity.
    child->GetBody()->m_LinearVelocity = {5.0f, 0.0f};
    // Repeated over several steps, because an error of one step between the parent's write-back
    // and the child's placement would show as a lag in y.
    for (int32_t step = 0; step < 3; ++step)
    {
        ASSERT_TRUE(scope->Step());
        const Vector3f position = TransformOf(child)->GetPosition();
        // The parent fell and carried the child's Transform; the child's body went where it is.
        EXPECT_FLOAT_EQ(position.x, 2.0f);
        EXPECT_FLOAT_EQ(position.y, TransformOf(parent)->GetPosition().y);
        EXPECT_FLOAT_EQ(child->GetBody()->m_Pose.position.x, 2.0f);
        EXPECT_FLOAT_EQ(child->GetBody()->m_Pose.position.y, position.y);
    }
    EXPECT_LT(TransformOf(parent)->GetPosition().y, 10.0f);
}

TEST_P(Physics2DPoseSyncTest, InterpolationBlendsTheLastTwoStepsAndExtrapolationRunsAhead)
{
    Rigidbody2D* blended = AddBody("Interpolated", Vector3f(0.0f, 10.0f, 7.0f));
    Rigidbody2D* ahead = AddBody("Extrapolated", Vector3f(5.0f, 10.0f, -2.0f));
    blended->SetInterpolation(Rigidbody2D::kInterpolate);
    ahead->SetInterpolation(Rigidbody2D::kExtrapolate);
    // The first step puts the bodies in the interpolation list, and the later ones fill the two
    // poses that the blend needs.
    ASSERT_TRUE(scope->Step(3));
    const Rigidbody2DPoseRecord& record = blended->GetPoseRecord();
    ASSERT_TRUE(record.historyValid);
    const float step = scope->FixedStep();
    const double stepTime = scope->Manager().GetLastStepTime();
    struct Case
    {
        double elapsed;
        float t;
    };
    // The blend factor is held between 0 and 1: a time before the last step gives the previous
    // pose, and ten steps later still gives the current one.
    for (const Case c : {Case{0.25 * step, 0.25f}, Case{-1.0, 0.0f}, Case{10.0 * step, 1.0f}})
    {
        SCOPED_TRACE(c.t);
        scope->Time().SetFrameTime(stepTime + c.elapsed);
        // Read back from the time manager and not clamped: unlike the blend, extrapolation goes on
        // with the velocity for the whole elapsed time.
        const float elapsed = float(scope->Time().GetCurTime() - stepTime);
        scope->Manager().InterpolatePoses();
        const Vector3f position = TransformOf(blended)->GetPosition();
        // At t = 0.25 the height is three quarters of the previous pose plus one quarter of the
        // current one.
        const float expectedY = record.previousPose.position.y * (1.0f - c.t) + record.currentPose.position.y * c.t;
        EXPECT_NEAR(position.y, expectedY, 1e-5f);
        EXPECT_FLOAT_EQ(position.z, 7.0f);
        const Rigidbody2DPoseRecord& aheadRecord = ahead->GetPoseRecord();
        const Vector3f aheadPosition = TransformOf(ahead)->GetPosition();
        EXPECT_NEAR(aheadPosition.y, aheadRecord.currentPose.position.y + ahead->GetVelocity().y * elapsed, 1e-4f);
        EXPECT_FLOAT_EQ(aheadPosition.z, -2.0f);
    }
}

TEST_P(Physics2DPoseSyncTest, MovePositionLandsOnTheTargetInOneStepAndGivesItsVelocityAndDragBack)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(1.0f, 1.0f, 0.0f));
    body->SetGravityScale(0.0f);
    body->SetLinearDrag(0.25f);
    body->GetBody()->m_LinearVelocity = {0.5f, -0.5f};
    // A step first: its write-back must not read as a Transform change that cancels the move.
    ASSERT_TRUE(scope->Step());
    // The drag has already slowed the body in this step, so the velocity to be given back is the
    // one read here, not the 0.5 set above.
    const solver2d::b2Vec2 own = body->GetBody()->m_LinearVelocity;
    ASSERT_LT(own.x, 0.5f) << "the drag slowed the body";
    body->MovePosition(Vector2f(3.0f, -2.0f));
    EXPECT_FLOAT_EQ(body->GetVelocity().x, own.x) << "the saved velocity is reported while pending";
    ASSERT_TRUE(scope->Step());
    // The target is reached in a single step in spite of the drag, which is back at 0.25
    // afterwards along with the body's own velocity.
    EXPECT_NEAR(body->GetBody()->m_Pose.position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(body->GetBody()->m_Pose.position.y, -2.0f, 1e-5f);
    EXPECT_FALSE(body->GetPoseRecord().movePositionPending);
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearVelocity.x, own.x);
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearVelocity.y, own.y);
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearDamping, 0.25f);

    // A Transform change before the step cancels a pending move.
    body->MovePosition(Vector2f(10.0f, 10.0f));
    TransformOf(body)->SetPosition(Vector3f(-4.0f, 0.0f, 0.0f));
    MoveCrowdAndSync(1.0f);
    EXPECT_FALSE(body->GetPoseRecord().movePositionPending);
    // Cancelling also has to return the saved velocity; otherwise the body would keep the speed
    // meant to carry it to the target.
    EXPECT_FLOAT_EQ(body->GetBody()->m_LinearVelocity.x, own.x);
    ASSERT_TRUE(scope->Step());
    // From x = -4 the small velocity left cannot reach 0 in one step, while a move that was still
    // pending would end at x = 10.
    EXPECT_LT(body->GetBody()->m_Pose.position.x, 0.0f);
}

TEST_P(Physics2DPoseSyncTest, MoveRotationTurnsTheShortWayRound)
{
    Rigidbody2D* body = AddBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    body->SetGravityScale(0.0f);
    body->SetAngularDrag(1.0f);
    body->GetBody()->m_AngularVelocity = 0.3f;
    // 350 degrees is the same heading as -10, so from 0 the body turns back by 10 degrees and its
    // angle ends at about -0.1745 radians, not at 6.1.
    body->MoveRotation(350.0f);
    ASSERT_TRUE(scope->Step());
    EXPECT_NEAR(body->GetBody()->GetAngle(), -10.0f * kDegrees, 1e-5f);
    // The saved spin comes back exactly as set, so the drag of 1 does not act on it during the
    // step that carries out the turn.
    EXPECT_FLOAT_EQ(body->GetBody()->m_AngularVelocity, 0.3f);
    EXPECT_FLOAT_EQ(body->GetBody()->m_AngularDamping, 1.0f);
}

// Each test runs once per worker count: 0 covers the path without a job queue, and the others
// split the collection in different ways. The results must not depend on the count.
INSTANTIATE_TEST_SUITE_P(Workers, Physics2DPoseSyncTest, testing::Values(0, 1, 3, 7));
} // namespace
