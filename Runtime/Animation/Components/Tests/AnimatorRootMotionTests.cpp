// The root-motion pass and the built-in root motion on the real receivers over the 3D physics: a
// kinematic body is moved to the root's pose, a moving body takes the move as velocity, a
// character controller walks by it as a twin moved by hand does, and an object without a receiver
// has its Transform take the move; zero velocities move nothing; the writes of the physics-step
// mode carry the physics-animation change kind and those of the normal mode never do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Components/AnimatorJobs.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Animation/Components/Tests/CurveClipController.h"

namespace
{
class AnimatorRootMotionTest : public AnimatorUpdateTest
{
protected:
    // The Animator's entry of the prepare step.
    AnimatorJob EntryOf(Animator& animator)
    {
        dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
        Animator::GatherJobs(OutputsOf(animator), jobs, nullptr, true, false);
        EXPECT_EQ(jobs.size(), 1u);
        AnimatorJob entry;
        if (jobs.empty())
            return entry;
        entry.transform = jobs[0].transform;
        entry.changeSystemMask = jobs[0].changeSystemMask;
        entry.animator = jobs[0].animator;
        return entry;
    }

    // What the state-machine job leaves for the pass: the frame's move and the root's new pose.
    static void SetFrameMotion(Animator& animator, const Vector3f& delta, const Vector3f& velocity, const Vector3f& rootPosition)
    {
        animator.DeltaPositionRef() = delta;
        animator.VelocityRef() = velocity;
        animator.AngularVelocityRef() = Vector3f();
        AvatarMemory& scratch = *animator.GetEvaluation().m_Scratch;
        scratch.m_AvatarX.t = BlobFloat3{rootPosition.x, rootPosition.y, rootPosition.z, 0.0f};
        scratch.m_AvatarX.q = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    }

    Animator& RootMotionAnimator(const char* name, const Vector3f& position, int32_t updateMode = 0)
    {
        GameObject& gameObject = AddGameObject(name);
        gameObject.GetTransform()->SetPosition(position);
        Animator& animator = *static_cast<Animator*>(gameObject.AddComponentByName("Animator", nullptr));
        animator.SetApplyRootMotion(true);
        animator.SetUpdateMode(updateMode);
        animator.SetRuntimeAnimatorController(Controller());
        EXPECT_TRUE(animator.Prepare());
        EXPECT_NE(animator.GetEvaluation().m_Scratch, nullptr);
        return animator;
    }

    template<typename T>
    static T* Find(GameObject& gameObject)
    {
        return static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
    }

    static void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
};

TEST_F(AnimatorRootMotionTest, WithoutAReceiverTheTransformTakesTheMoveAndZeroVelocitiesMoveNothing)
{
    struct Case
    {
        const char* name;
        bool applyRootMotion;
        Vector3f velocity;
        bool moves;
    };
    const Case cases[] = {
        {"moving", true, Vector3f(0, 0, 2), true},
        {"zero velocities", true, Vector3f(), false},
        {"root motion off", false, Vector3f(0, 0, 2), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Animator& animator = RootMotionAnimator("Walker", Vector3f(1, 0, 0));
        animator.SetApplyRootMotion(c.applyRootMotion);
        ASSERT_TRUE(animator.Prepare());
        const AnimatorJob entry = EntryOf(animator);
        SetFrameMotion(animator, Vector3f(0, 0, 0.04f), c.velocity, Vector3f(1, 0, 0.04f));
        animator.RunRootMotionPassForJob(entry);
        ExpectNear(animator.GetGameObjectPtr()->GetTransform()->GetPosition(), c.moves ? Vector3f(1, 0, 0.04f) : Vector3f(1, 0, 0),
            1e-6f);
        EXPECT_FALSE(animator.HasStateFlag(kAnimatorInRootMotionPass)) << "the flag lasts the pass only";
    }
}

TEST_F(AnimatorRootMotionTest, TheBuiltinMotionRunsOnlyInsideTheRootMotionPass)
{
    Animator& animator = RootMotionAnimator("Walker", Vector3f(0, 0, 0));
    SetFrameMotion(animator, Vector3f(0, 0, 1), Vector3f(0, 0, 50), Vector3f(0, 0, 1));
    animator.ApplyBuiltinRootMotion();
    ExpectNear(animator.GetGameObjectPtr()->GetTransform()->GetPosition(), Vector3f(), 0.0f);

    animator.SetStateFlag(kAnimatorInRootMotionPass, true);
    animator.ApplyBuiltinRootMotion();
    animator.SetStateFlag(kAnimatorInRootMotionPass, false);
    ExpectNear(animator.GetGameObjectPtr()->GetTransform()->GetPosition(), Vector3f(0, 0, 1), 1e-6f);
}

TEST_F(AnimatorRootMotionTest, AKinematicBodyIsMovedToTheRootAndAMovingBodyTakesTheMoveAsVelocity)
{
    m_Time->SetFrameTime(0.02);
    ASSERT_NEAR(m_Time->GetDeltaTime(), 0.02f, 1e-6f);
    const Vector3f delta(0.1f, 0.0f, 0.03f);

    Animator& kinematic = RootMotionAnimator("Kinematic", Vector3f(0, 2, 0));
    GameObject& kinematicObject = *kinematic.GetGameObjectPtr();
    kinematicObject.AddComponentByName("BoxCollider", nullptr);
    kinematicObject.AddComponentByName("Rigidbody", nullptr);
    Rigidbody* kinematicBody = Find<Rigidbody>(kinematicObject);
    ASSERT_NE(kinematicBody, nullptr);
    kinematicBody->SetIsKinematic(true);

    Animator& moving = RootMotionAnimator("Moving", Vector3f(10, 2, 0));
    GameObject& movingObject = *moving.GetGameObjectPtr();
    movingObject.AddComponentByName("BoxCollider", nullptr);
    movingObject.AddComponentByName("Rigidbody", nullptr);
    Rigidbody* movingBody = Find<Rigidbody>(movingObject);
    ASSERT_NE(movingBody, nullptr);
    movingBody->SetUseGravity(false);

    SetFrameMotion(kinematic, delta, delta / 0.02f, Vector3f(0, 2, 0) + delta);
    SetFrameMotion(moving, delta, delta / 0.02f, Vector3f(10, 2, 0) + delta);
    kinematic.RunRootMotionPassForJob(EntryOf(kinematic));
    moving.RunRootMotionPassForJob(EntryOf(moving));

    const KitTransform pose = kinematicBody->GetActor()->GetGlobalPose();
    ExpectNear(Vector3f(pose.p.x, pose.p.y, pose.p.z), Vector3f(0, 2, 0) + delta, 1e-5f);
    ExpectNear(movingBody->GetActor()->GetLinearVelocity(), delta / 0.02f, 1e-4f);
    // The body took the move: the Animator leaves the Transform to the physics.
    ExpectNear(movingObject.GetTransform()->GetPosition(), Vector3f(10, 2, 0), 1e-6f);
}

// Four keys (time, value, in slope, out slope) with unequal tangents on each side, walking 1.5
// forward over the one-second clip.
const std::vector<float> kWalkKeys = {
    0.0f, 0.0f, 0.5f, 1.2f,
    0.3f, 0.35f, 1.4f, 1.9f,
    0.65f, 0.95f, 2.2f, 1.6f,
    1.0f, 1.5f, 1.3f, 0.7f,
};

// The curve at `t` by the cubic Hermite formula over the segment that holds it, from the keys alone.
double HermiteAt(const std::vector<float>& keys, double t)
{
    const size_t count = keys.size() / 4;
    size_t i = 0;
    while (i + 2 < count && t > keys[4 * (i + 1)])
        ++i;
    const double t0 = keys[4 * i], p0 = keys[4 * i + 1], m0 = keys[4 * i + 3];
    const double t1 = keys[4 * (i + 1)], p1 = keys[4 * (i + 1) + 1], m1 = keys[4 * (i + 1) + 2];
    const double d = t1 - t0, s = (t - t0) / d;
    const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    return h00 * p0 + h10 * d * m0 + h01 * p1 + h11 * d * m1;
}

// A physics-step Animator walks a character controller into a wall by its clip's root curve, in
// the fixed steps of the player loop; a twin controller beside it is moved by hand with the deltas
// the keys give. The two stay level step by step and both stop in front of the wall.
TEST_F(AnimatorRootMotionTest, ACharacterControllerWalksIntoAWallAsItsTwinMovedByHandDoes)
{
    UseRootMotionClip(kWalkKeys, false);
    m_Time->SetFixedDeltaTime(0.02f);
    GameObject& wall = AddGameObject("Wall");
    wall.GetTransform()->SetPosition(Vector3f(0, 1, 1.5f));
    wall.GetTransform()->SetLocalScale(Vector3f(20, 4, 0.2f));
    wall.AddComponentByName("BoxCollider", nullptr);

    Animator& animator = RootMotionAnimator("Walker", Vector3f(-2, 1.1f, 0), 1);
    GameObject& walker = *animator.GetGameObjectPtr();
    ASSERT_NE(walker.AddComponentByName("CharacterController", nullptr), nullptr);
    GameObject& twin = AddGameObject("Twin");
    twin.GetTransform()->SetPosition(Vector3f(2, 1.1f, 0));
    ASSERT_NE(twin.AddComponentByName("CharacterController", nullptr), nullptr);
    CharacterController* twinController = Find<CharacterController>(twin);
    ASSERT_NE(twinController, nullptr);

    PlayableGraphManager& manager = GetPlayableGraphManager();
    int32_t step = 0;
    double frameTime = 0.0, walkedByTheClip = 0.0;
    while (step < 50)
    {
        frameTime += 0.02;
        m_Time->SetFrameTime(frameTime);
        while (step < 50 && m_Time->StepFixedTime())
        {
            const double delta = HermiteAt(kWalkKeys, 0.02 * (step + 1)) - HermiteAt(kWalkKeys, 0.02 * step);
            manager.AdvanceTimes();
            manager.EvaluatePhase(0);
            manager.EvaluatePhase(1);
            twinController->Move(Vector3f(0, 0, float(delta)));
            CallEntry(46);
            ++step;
            walkedByTheClip += delta;
            SCOPED_TRACE(testing::Message() << "step " << step);
            const Vector3f walked = walker.GetTransform()->GetPosition();
            const Vector3f moved = twin.GetTransform()->GetPosition();
            ASSERT_NEAR(walked.z, moved.z, 1e-4f);
            ASSERT_NEAR(walked.y, moved.y, 1e-4f);
            EXPECT_NEAR(walked.x, -2.0f, 1e-4f);
        }
    }
    ASSERT_EQ(step, 50);
    const Vector3f walked = walker.GetTransform()->GetPosition();
    EXPECT_LT(walked.z, 1.4f) << "stopped in front of the wall";
    EXPECT_GT(walked.z, 0.5f) << "it did walk";
    EXPECT_LT(walked.z, walkedByTheClip - 0.1) << "the wall, not the clip's end, stopped it";
}

TEST_F(AnimatorRootMotionTest, TheFrameUpdateMovesAnUnreceivedTransformByTheClipsRootCurve)
{
    UseRootMotionClip(kRootMotionKeys, false);
    Animator& animator = RootMotionAnimator("Walker", Vector3f(0, 0, 0));
    Transform& transform = *animator.GetGameObjectPtr()->GetTransform();
    double time = 0.0;
    for (int frame = 0; frame < 8; ++frame)
    {
        animator.UpdateManually(0.1f);
        time += 0.1;
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        EXPECT_NEAR(transform.GetPosition().z, RootMotionHermiteZ(time) - RootMotionHermiteZ(0.0), 1e-4);
        EXPECT_NEAR(transform.GetPosition().x, 0.0f, 1e-6f);
    }
}

// The graph manager's frame phases reach the Animators through their outputs' two processing
// functions: the root-motion phase moves the Transform by the frame's root motion.
TEST_F(AnimatorRootMotionTest, TheGraphManagersFramePhasesRunTheAnimatorsUpdate)
{
    UseRootMotionClip(kRootMotionKeys, false);
    Animator& animator = RootMotionAnimator("Walker", Vector3f(0, 0, 0));
    Transform& transform = *animator.GetGameObjectPtr()->GetTransform();
    PlayablesTestEnvironment::s_DeltaTime = 0.1f;
    PlayableGraphManager& manager = GetPlayableGraphManager();
    double time = 0.0;
    for (int frame = 0; frame < 4; ++frame)
    {
        manager.PrepareFrameUpdate();
        manager.AdvanceTimes();
        manager.EvaluatePhase(3);
        manager.EvaluatePhase(4);
        time += 0.1;
        EXPECT_NEAR(transform.GetPosition().z, RootMotionHermiteZ(time) - RootMotionHermiteZ(0.0), 1e-4) << "frame " << frame;
    }
    PlayablesTestEnvironment::s_DeltaTime = 0.0f;
}

// Physics-step Animators on bodies: each fixed step of 0.02 s runs the Animator's update and then
// the physics' fixed update.
TEST_F(AnimatorRootMotionTest, InThePhysicsStepBodiesFollowTheClipsRootCurveStepByStep)
{
    UseRootMotionClip(kRootMotionKeys, false);
    m_Time->SetFixedDeltaTime(0.02f);

    Animator& moving = RootMotionAnimator("Moving", Vector3f(0, 2, 0), 1);
    GameObject& movingObject = *moving.GetGameObjectPtr();
    movingObject.AddComponentByName("BoxCollider", nullptr);
    movingObject.AddComponentByName("Rigidbody", nullptr);
    Rigidbody* movingBody = Find<Rigidbody>(movingObject);
    ASSERT_NE(movingBody, nullptr);
    movingBody->SetUseGravity(false);

    Animator& kinematic = RootMotionAnimator("Kinematic", Vector3f(5, 2, 0), 1);
    GameObject& kinematicObject = *kinematic.GetGameObjectPtr();
    kinematicObject.AddComponentByName("BoxCollider", nullptr);
    kinematicObject.AddComponentByName("Rigidbody", nullptr);
    Rigidbody* kinematicBody = Find<Rigidbody>(kinematicObject);
    ASSERT_NE(kinematicBody, nullptr);
    kinematicBody->SetIsKinematic(true);

    int32_t step = 0;
    double frameTime = 0.0;
    while (step < 50)
    {
        frameTime += 0.02;
        m_Time->SetFrameTime(frameTime);
        while (step < 50 && m_Time->StepFixedTime())
        {
            const double t0 = 0.02 * step, t1 = 0.02 * (step + 1);
            moving.UpdateManually(0.02f);
            kinematic.UpdateManually(0.02f);
            CallEntry(46);
            ++step;
            SCOPED_TRACE(testing::Message() << "step " << step);
            const double delta = RootMotionHermiteZ(t1) - RootMotionHermiteZ(t0);
            EXPECT_NEAR(movingBody->GetActor()->GetLinearVelocity().z, delta / 0.02, 1e-4);
            const KitTransform pose = kinematicBody->GetActor()->GetGlobalPose();
            EXPECT_NEAR(pose.p.z, RootMotionHermiteZ(t1) - RootMotionHermiteZ(0.0), 1e-4);
            EXPECT_NEAR(pose.p.x, 5.0f, 1e-5f);
        }
    }
    const KitTransform pose = movingBody->GetActor()->GetGlobalPose();
    EXPECT_NEAR(pose.p.z, RootMotionHermiteZ(1.0) - RootMotionHermiteZ(0.0), 1e-4) << "the sum of the steps' moves";
    EXPECT_NEAR(pose.p.y, 2.0f, 1e-5f);

    // A ray straight down onto the kinematic body's summed position meets it.
    const float origin[3] = {5.0f, 10.0f, float(RootMotionHermiteZ(1.0) - RootMotionHermiteZ(0.0))};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    PhysicsRayHit hit{};
    ASSERT_TRUE(GetPhysicsQueryInterface().Raycast(origin, down, 0xFFFFFFFFu, 0, &hit, 100.0f));
    EXPECT_EQ(hit.gameObjectInstanceID, kinematicObject.GetInstanceID());
}

// A physics-step generic Animator on a falling body (gravity on): the clip's gravity weight is read
// back (its curve's value, else 1 for a hierarchy without a root-motion bone), but without a human
// pose the body's move carries weight 0, so the animation holds its height either way; forward,
// both follow the clip's root curve. The human form falls: AnimatorHumanUpdateTest.
TEST_F(AnimatorRootMotionTest, AGenericAnimatorsGravityWeightIsReadButTheAnimationKeepsTheHeight)
{
    m_Time->SetFixedDeltaTime(0.02f);
    struct Case
    {
        const char* name;
        std::vector<float> gravityKeys;
        float weight;
    };
    const Case cases[] = {
        {"weight curve 0.5", {0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f}, 0.5f},
        {"no weight curve", {}, 1.0f},
    };
    double frameTime = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CurveClipController::Binding> bindings = {CurveClipController::ForwardMotion(kRootMotionKeys)};
        if (!c.gravityKeys.empty())
            bindings.push_back(CurveClipController::GravityWeight(c.gravityKeys));
        CurveClipController clip(bindings);
        ASSERT_NE(clip.Controller(), nullptr);
        GameObject& walker = AddGameObject("Walker");
        walker.GetTransform()->SetPosition(Vector3f(0, 5, 0));
        walker.AddComponentByName("BoxCollider", nullptr);
        walker.AddComponentByName("Rigidbody", nullptr);
        Animator& animator = *static_cast<Animator*>(walker.AddComponentByName("Animator", nullptr));
        animator.SetApplyRootMotion(true);
        animator.SetUpdateMode(1);
        animator.SetRuntimeAnimatorController(clip.Controller());
        ASSERT_TRUE(animator.Prepare());
        Rigidbody* body = Find<Rigidbody>(walker);
        ASSERT_NE(body, nullptr);
        ASSERT_TRUE(body->GetUseGravity());

        GameObject& twin = AddGameObject("Twin");
        twin.GetTransform()->SetPosition(Vector3f(4, 5, 0));
        twin.AddComponentByName("BoxCollider", nullptr);
        twin.AddComponentByName("Rigidbody", nullptr);
        Rigidbody* twinBody = Find<Rigidbody>(twin);
        ASSERT_NE(twinBody, nullptr);

        int32_t step = 0;
        while (step < 50)
        {
            frameTime += 0.02;
            m_Time->SetFrameTime(frameTime);
            while (step < 50 && m_Time->StepFixedTime())
            {
                const double t0 = 0.02 * step, t1 = 0.02 * (step + 1);
                animator.UpdateManually(0.02f);
                CallEntry(46);
                ++step;
                SCOPED_TRACE(testing::Message() << "step " << step);
                EXPECT_NEAR(animator.GetGravityWeight(), c.weight, 1e-6f);
                const Vector3f velocity = body->GetActor()->GetLinearVelocity();
                EXPECT_NEAR(velocity.z, (RootMotionHermiteZ(t1) - RootMotionHermiteZ(t0)) / 0.02, 1e-4);
                const float height = body->GetActor()->GetGlobalPose().p.y;
                EXPECT_NEAR(height, 5.0f, 1e-4f);
            }
        }
        EXPECT_LT(twinBody->GetActor()->GetGlobalPose().p.y, 1.0f) << "the twin fell for a second";
        EXPECT_NEAR(body->GetActor()->GetGlobalPose().p.z, RootMotionHermiteZ(1.0) - RootMotionHermiteZ(0.0), 1e-4);
        DestroyGameObject(twin);
        DestroyGameObject(walker);
        m_Roots.clear();
    }
}

TEST_F(AnimatorRootMotionTest, OnlyThePhysicsStepModesWritesCarryThePhysicsAnimationKind)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    ASSERT_NE(dispatch, nullptr);
    int32_t system = dispatch->RegisterSystem(kAnimatedWithPhysics);
    ASSERT_GE(system, 0);
    for (int32_t mode : {1, 0, 2})
    {
        SCOPED_TRACE(testing::Message() << "update mode " << mode);
        Animator& animator = RootMotionAnimator("Walker", Vector3f(0, 0, 0), mode);
        Transform& transform = *animator.GetGameObjectPtr()->GetTransform();
        dispatch->SetSystemInterested(transform.GetHierarchy(), uint32_t(transform.GetHierarchyIndex()), system, true);
        dynamic_array<TransformHandle> changed(kMemTempAlloc);
        dispatch->GetChangedTransformHandles(system, changed);

        const AnimatorJob entry = EntryOf(animator);
        EXPECT_EQ((entry.changeSystemMask >> system) & 1u, mode == 1 ? 1u : 0u);
        SetFrameMotion(animator, Vector3f(0, 0, 0.1f), Vector3f(0, 0, 5), Vector3f(0, 0, 0.1f));
        animator.RunRootMotionPassForJob(entry);
        ExpectNear(transform.GetPosition(), Vector3f(0, 0, 0.1f), 1e-6f);
        changed.clear();
        dispatch->GetChangedTransformHandles(system, changed);
        EXPECT_EQ(changed.size(), mode == 1 ? 1u : 0u);
        DestroyGameObject(*animator.GetGameObjectPtr());
        m_Roots.pop_back();
    }
    dispatch->UnregisterSystem(system);
}
} // namespace

// A match runs inside the frame update: outside its window the root follows the clip alone; when
// the state's time reaches the window's end the root stands at the match position on the weighted
// axes, whatever the clip did, and the match is over. The target is in world space, the clip's
// motion in the Animator's own: a turned Animator walks along world x and still reaches it.
TEST_F(AnimatorRootMotionTest, AMatchedRootReachesTheTargetByTheWindowsEndWhileTheClipMovesIt)
{
    UseRootMotionClip(kRootMotionKeys, true);
    struct Case
    {
        const char* name;
        float turnDegrees;
        Vector3f walk; // the clip's forward in world space
    };
    const Case cases[] = {{"Walker", 0.0f, Vector3f(0, 0, 1)}, {"TurnedWalker", 90.0f, Vector3f(1, 0, 0)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Animator& animator = RootMotionAnimator(c.name, Vector3f(0, 0, 0));
        Transform& transform = *animator.GetGameObjectPtr()->GetTransform();
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), c.turnDegrees * 3.14159265f / 180.0f));
        const auto along = [&](double distance) { return Vector3f(c.walk.x * float(distance), 0.0f, c.walk.z * float(distance)); };
        animator.UpdateManually(0.1f);
        ExpectNear(transform.GetPosition(), along(RootMotionHermiteZ(0.1) - RootMotionHermiteZ(0.0)), 1e-4f);

        const Vector3f target(0.5f, 7.0f, 3.0f);
        animator.MatchTarget(target, Quaternionf::kIdentity, 0, Vector3f(1, 0, 1), 0.0f, 0.3f, 0.6f);
        ASSERT_TRUE(animator.IsMatchingTarget());
        // Before the window opens the clip alone moves the root.
        animator.UpdateManually(0.1f);
        ExpectNear(transform.GetPosition(), along(RootMotionHermiteZ(0.2) - RootMotionHermiteZ(0.0)), 1e-4f);

        int frames = 0;
        while (animator.IsMatchingTarget() && frames < 10)
        {
            animator.UpdateManually(0.1f);
            ++frames;
        }
        EXPECT_FALSE(animator.IsMatchingTarget());
        EXPECT_LE(frames, 5) << "the window ends at 0.6 of a one-second state";
        EXPECT_NEAR(transform.GetPosition().x, target.x, 1e-4);
        EXPECT_NEAR(transform.GetPosition().z, target.z, 1e-4);
        EXPECT_NEAR(transform.GetPosition().y, 0.0f, 1e-6f) << "an axis of weight 0 is left to the clip";
    }
}

// A recording run with a negative speed plays its own frames back: each frame update seeks one
// frame's delta back from the recorder's current frame, and the frame input gets the playback
// delta instead of the frame's.
TEST_F(AnimatorRootMotionTest, ARecordingRunBackwardsSeeksOneFramesDeltaBackEachUpdate)
{
    UseRootMotionClip(kRootMotionKeys, true);
    Animator& animator = RootMotionAnimator("Walker", Vector3f(0, 0, 0));
    animator.UpdateManually(0.1f);
    animator.StartRecording(20);
    ASSERT_EQ(animator.GetRecorderMode(), Animator::kRecorderRecord);
    for (int frame = 0; frame < 6; ++frame)
        animator.UpdateManually(0.1f);
    ASSERT_NEAR(animator.GetRecorderStopTime(), 0.5f, 1e-5f);

    animator.SetSpeed(-1.0f);
    ASSERT_EQ(animator.GetSpeed(), -1.0f) << "kept while recording";
    for (int frame = 0; frame < 4; ++frame)
    {
        animator.UpdateManually(0.1f);
        SCOPED_TRACE(testing::Message() << "backward frame " << frame);
        EXPECT_NEAR(animator.PlaybackTime(), 0.4f - 0.1f * float(frame), 1e-5f);
        EXPECT_EQ(animator.PlaybackDelta(), 0.0f) << "taken by the frame input";
        EXPECT_NEAR(animator.GetEvaluation().m_FrameInput->deltaTime, 0.0f, 1e-5f) << "the frame's own time, not -0.1";
    }
    EXPECT_NEAR(animator.GetRecorderStopTime(), 0.5f, 1e-5f) << "nothing is recorded while running backwards";
    animator.StopRecording();
}
