// A legacy Animation that animates physics moving a kinematic rigid body on the real physics
// module: its fixed-list update writes the Transform before the physics fixed update of the same
// step, which moves the body there as motion; a ray cast at the pose the test computes from the
// clip's keys hits it.
#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Legacy/LegacyAnimationManager.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The clip's x keys: (0, 0) with slope 2 and (1, 3) with slope -1; y and z stay.
double HermiteX(double t)
{
    // With the keys one second apart, s equals t and the slopes need no scaling by the interval;
    // the first key's value is 0, so its term is left out. Valid for t from 0 to 1. At 0.24 the
    // three terms are 0.277248 + 0.435456 + 0.043776 = 0.75648.
    const double s = t;
    return (s * s * s - 2 * s * s + s) * 2.0 + (-2 * s * s * s + 3 * s * s) * 3.0 + (s * s * s - s * s) * -1.0;
}

// Fixture with a real physics scene and PhysicsManager next to the animation module. The tests
// alternate the animation and physics entries of each fixed step themselves, then compare the
// body's pose with HermiteX, which is worked out apart from the engine's curve code.
class LegacyAnimationPhysicsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_SavedSlots = GetPlayerLoopSlots();
        m_SavedState = GetPlayerLoopState();
        m_Time = InstallLegacyTestTimeManager(m_SavedTime);
        ASSERT_NE(m_Time, nullptr);
        // The scene has to exist before the PhysicsManager is made and installed as a global
        // manager, and both come before any Rigidbody that a test adds.
        InitializePhysics();
        ASSERT_NE(GetPhysicsScene(), nullptr);
        m_Physics = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, m_Physics));
        InitializeAnimationModule();
        Animation::InitializeClass();
        GetPlayerLoopState().worldPlayingThisFrame = true;
    }
    void TearDown() override
    {
        // GameObjects go first, while the physics scene and the animation class that their
        // components use are still up. A test that failed early may not have made them, hence the
        // null checks.
        if (m_Mover != nullptr)
            DestroyGameObject(*m_Mover);
        if (m_Floater != nullptr)
            DestroyGameObject(*m_Floater);
        DestroyObjectInstance(m_Clip);
        Animation::CleanupClass();
        CleanupAnimationModule();
        GetTypeTreeCache().Clear();
        // The global slot is emptied before the manager is destroyed, so no lookup can return a
        // dead object; the physics module is shut down after both.
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
        DestroyObjectInstance(m_Physics);
        CleanupPhysics();
        RestoreLegacyTestTimeManager(m_Time, m_SavedTime);
        GetPlayerLoopSlots() = m_SavedSlots;
        GetPlayerLoopState() = m_SavedState;
    }

    void CallEntry(int32_t entry)
    {
        PlayerLoopFunction function = GetPlayerLoopSlots().entries[entry];
        ASSERT_NE(function, nullptr) << entry;
        function();
    }

    PlayerLoopSlots m_SavedSlots{};
    PlayerLoopState m_SavedState{};
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
    // Made by the test body and destroyed by TearDown, so a test may stop at a fatal assertion
    // without leaving objects behind.
    AnimationClip* m_Clip = nullptr;
    GameObject* m_Mover = nullptr;
    GameObject* m_Floater = nullptr;
};
} // namespace

TEST_F(LegacyAnimationPhysicsTest, AKinematicBodyStandsWhereTheFixedListPutItAfterTheSameStep)
{
    m_Clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    m_Clip->SetLegacy(true);
    Vector3Curve curve;
    // These keys must match the constants in HermiteX: x from 0 to 3 with slopes 2 and -1, y held
    // at 1 and z at 5. A change here needs the same change there.
    curve.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 1, 5), Vector3f(2, 0, 0), Vector3f(2, 0, 0)));
    curve.curve.AddKey(Keyframe<Vector3f>(1.0f, Vector3f(3, 1, 5), Vector3f(-1, 0, 0), Vector3f(-1, 0, 0)));
    m_Clip->GetPositionCurves().push_back(curve);
    m_Clip->InvalidateRange();

    m_Mover = &CreateGameObject("Mover", {"Transform"});
    m_Mover->AddComponentByName("BoxCollider", nullptr);
    m_Mover->AddComponentByName("Rigidbody", nullptr);
    Rigidbody* body = static_cast<Rigidbody*>(FindComponentOfType(*m_Mover, *Rigidbody::GetClassTypeRecord()));
    ASSERT_NE(body, nullptr);
    body->SetIsKinematic(true);
    Animation* animation = static_cast<Animation*>(m_Mover->AddComponentByName("Animation", nullptr));
    ASSERT_NE(animation, nullptr);
    // Set before the clip is played, so the component is on the fixed list from its first update
    // on.
    animation->SetAnimatePhysics(true);
    animation->SetDefaultClip(m_Clip->GetInstanceID());
    animation->AddClip(*m_Clip, m_Clip->GetName());
    ASSERT_TRUE(animation->PlayDefault(Animation::kStopAll));

    // The physics step runs only with a body that moves by itself: one floats far away.
    m_Floater = &CreateGameObject("Floater", {"Transform"});
    // At 100 units away it can touch neither the box nor the ray cast at the end, and without
    // gravity it is not pulled out of its place.
    m_Floater->GetTransform()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    m_Floater->AddComponentByName("SphereCollider", nullptr);
    m_Floater->AddComponentByName("Rigidbody", nullptr);
    static_cast<Rigidbody*>(FindComponentOfType(*m_Floater, *Rigidbody::GetClassTypeRecord()))->SetUseGravity(false);

    // Frame time 0.25: the pending step at 0, then twelve more; the last runs at 0.24.
    m_Time->SetFrameTime(0.25);
    int32_t steps = 0;
    while (m_Time->StepFixedTime())
    {
        // The animation entry comes first, so the Transform already holds this step's pose when
        // the physics update moves the body. In the other order the body would stand one step
        // behind, at the pose of 0.22 instead of 0.24.
        CallEntry(kPlayerLoopEntryLegacyAnimationsFixed);
        CallEntry(46);
        ++steps;
    }
    // More than one step is needed, so that the body has really been moved from one animated pose
    // to another.
    ASSERT_GT(steps, 1);
    const double t = m_Time->GetFixedTime();
    const double expectedX = HermiteX(t);
    // Read from the physics actor and not from the Transform, which would hold the right position
    // even if the body had not followed. At 0.24 the expected x is 0.75648.
    const KitTransform pose = body->GetActor()->GetGlobalPose();
    EXPECT_NEAR(pose.p.x, expectedX, 1e-5) << "at the fixed time " << t;
    EXPECT_NEAR(pose.p.y, 1.0, 1e-5);
    EXPECT_NEAR(pose.p.z, 5.0, 1e-5);
    EXPECT_EQ(animation->GetUpdateCount(), steps);

    // A ray straight down onto that position meets the box.
    const float origin[3] = {float(expectedX), 10.0f, 5.0f};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    PhysicsRayHit hit{};
    ASSERT_TRUE(GetPhysicsQueryInterface().Raycast(origin, down, 0xFFFFFFFFu, 0, &hit, 100.0f));
    EXPECT_EQ(hit.gameObjectInstanceID, m_Mover->GetInstanceID());
    // The box is centred at y = 1 and half a unit high on each side, so its top is at 1.5.
    EXPECT_NEAR(hit.point[1], 1.5f, 1e-4) << "the top of the unit box";
}

TEST_F(LegacyAnimationPhysicsTest, TurningAnimatePhysicsOnDuringPlayMarksTheNextWritesAndMovesTheBodyInThatStep)
{
    m_Clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    m_Clip->SetLegacy(true);
    m_Clip->SetWrapMode(2);
    Vector3Curve curve;
    curve.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 1, 5), Vector3f(2, 0, 0), Vector3f(2, 0, 0)));
    curve.curve.AddKey(Keyframe<Vector3f>(1.0f, Vector3f(3, 1, 5), Vector3f(-1, 0, 0), Vector3f(-1, 0, 0)));
    m_Clip->GetPositionCurves().push_back(curve);
    m_Clip->InvalidateRange();

    m_Mover = &CreateGameObject("Mover", {"Transform"});
    m_Mover->AddComponentByName("BoxCollider", nullptr);
    m_Mover->AddComponentByName("Rigidbody", nullptr);
    Rigidbody* body = static_cast<Rigidbody*>(FindComponentOfType(*m_Mover, *Rigidbody::GetClassTypeRecord()));
    ASSERT_NE(body, nullptr);
    body->SetIsKinematic(true);
    Animation* animation = static_cast<Animation*>(m_Mover->AddComponentByName("Animation", nullptr));
    ASSERT_NE(animation, nullptr);
    // The physics flag is left alone here, so the component starts on the frame list; the test
    // switches it on in the middle of play.
    animation->AddClip(*m_Clip, m_Clip->GetName());
    ASSERT_TRUE(animation->Play(m_Clip->GetName(), Animation::kStopAll));
    m_Floater = &CreateGameObject("Floater", {"Transform"});
    m_Floater->GetTransform()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    m_Floater->AddComponentByName("SphereCollider", nullptr);
    m_Floater->AddComponentByName("Rigidbody", nullptr);
    static_cast<Rigidbody*>(FindComponentOfType(*m_Floater, *Rigidbody::GetClassTypeRecord()))->SetUseGravity(false);

    // A change system that hears the physics-animation kind alone, on the mover's Transform.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch->RegisterSystem(kAnimatedWithPhysics);
    ASSERT_GE(system, 0);
    Transform& transform = *m_Mover->GetTransform();
    dispatch->SetSystemInterested(transform.GetHierarchy(), uint32_t(transform.GetHierarchyIndex()), system, true);
    // Returns how many watched Transforms changed with the physics kind and clears them by
    // reading, so each call covers just the writes since the one before.
    auto marked = [&] {
        dynamic_array<TransformHandle> handles(kMemTempAlloc);
        dispatch->GetChangedTransformHandles(system, handles);
        return handles.size();
    };
    auto frame = [&](double time) {
        m_Time->SetFrameTime(time);
        while (m_Time->StepFixedTime())
        {
            CallEntry(kPlayerLoopEntryLegacyAnimationsFixed);
            CallEntry(46);
        }
        CallEntry(kPlayerLoopEntryLegacyAnimations);
    };
    // Discards whatever creating and placing the mover has marked.
    marked();
    // The fixed steps run too, but the component is not on their list; the frame entry poses it at
    // 0.1, where HermiteX gives 0.162 + 0.084 + 0.009 = 0.255.
    frame(0.1);
    EXPECT_NEAR(transform.GetLocalPosition().x, HermiteX(0.1), 1e-5) << "the frame list wrote it";
    EXPECT_EQ(marked(), 0u) << "frame-list writes do not carry the physics kind";

    animation->SetAnimatePhysics(true);
    EXPECT_EQ(GetLegacyAnimationManager()->GetFixedList().next->owner, animation);
    m_Time->SetFrameTime(0.15);
    int32_t steps = 0;
    while (m_Time->StepFixedTime())
    {
        CallEntry(kPlayerLoopEntryLegacyAnimationsFixed);
        // Read between the two entries, so the count covers the animation's write and nothing that
        // the physics entry may do to the Transform.
        EXPECT_EQ(marked(), 1u) << "each fixed-step write carries the physics kind";
        CallEntry(46);
        ++steps;
        const double t = m_Time->GetFixedTime();
        const KitTransform pose = body->GetActor()->GetGlobalPose();
        // The state carries on across the change of list without a jump, so its time still equals
        // the time since play began: at the step at 0.12 x is 0.31776.
        EXPECT_NEAR(pose.p.x, HermiteX(t), 1e-5) << "after the physics update of the step at " << t;
    }
    // Without a step the checks inside the loop would pass without having run.
    EXPECT_GT(steps, 0);
    CallEntry(kPlayerLoopEntryLegacyAnimations);
    EXPECT_EQ(marked(), 0u) << "off the frame list now";
    dispatch->UnregisterSystem(system);
}
