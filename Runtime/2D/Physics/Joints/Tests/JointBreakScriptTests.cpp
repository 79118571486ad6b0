// A hinge breaking under its load, heard by a compiled C# script component on the real managed
// runtime: the load's torque about the pin is computed here, and a joint whose limit it exceeds
// sends "OnJointBreak2D" once and is gone, while one whose limit it stays below holds.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr float kBreakTestGravity = 9.81f;
constexpr float kBreakTestMass = 1.0f;
constexpr float kBreakTestLimit = 5.0f;

class JointBreakScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_WasPlaying = IsWorldPlaying();
        SetWorldPlaying(true);
        m_Scripts = std::make_unique<BehaviourTestScene>();
        ASSERT_TRUE(m_Scripts->Start());
        // The script class's handlers, which the test runner does not install for every class.
        scope = std::make_unique<Physics2DTestScope>([](MessageHandlerTable&) { InstallScriptMessageHandlers(); });
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        // The scripts are no objects of the scope's.
        for (int32_t id : m_ScriptIDs)
            if (Object* script = FindRegisteredObject(id))
                DestroyObject(script);
        scope.reset();
        m_Scripts.reset();
        SetWorldPlaying(m_WasPlaying);
    }

    // An arm of mass 1 pinned to the ground at the world origin, its centre `lever` to the left of
    // the pin and its hinge locked: gravity's torque about the pin, m g lever, is all the hinge's
    // angular row holds, in the positive sense.
    HingeJoint2D* PinnedArm(float lever, float breakTorque)
    {
        GameObject* node = scope->MakeNode("Arm");
        node->GetTransform()->SetPosition(Vector3f(-lever, 0.0f, 0.0f));
        auto* body = scope->Add<Rigidbody2D>(*node);
        body->SetMass(kBreakTestMass);
        scope->Add<BoxCollider2D>(*node)->SetSize(Vector2f(0.2f, 0.2f));
        auto* joint = scope->Add<HingeJoint2D>(*node, false);
        joint->SetAnchor(Vector2f(lever, 0.0f));
        joint->SetAutoConfigureConnectedAnchor(true);
        JointAngleLimits2D locked;
        locked.m_LowerAngle = 0.0f;
        locked.m_UpperAngle = 0.0f;
        joint->SetLimits(locked);
        joint->SetBreakTorque(breakTorque);
        joint->SetEnabled(true);
        MonoBehaviour& script = m_Scripts->LoadScript(*node, "JointBreak2DListener", true);
        m_ScriptIDs.push_back(script.GetInstanceID());
        return joint;
    }

    bool m_WasPlaying = false;
    std::unique_ptr<BehaviourTestScene> m_Scripts;
    std::unique_ptr<Physics2DTestScope> scope;
    std::vector<int32_t> m_ScriptIDs;
};
} // namespace

// The reference the limits are set against: the hinge holds exactly the load's torque, positive.
TEST_F(JointBreakScriptTest, ALockedHingeHoldsTheTorqueOfItsLoadInThePositiveSense)
{
    const float lever = 0.75f;
    HingeJoint2D* joint = PinnedArm(lever, std::numeric_limits<float>::infinity());
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    scope->Step(3);
    EXPECT_NEAR(joint->GetReactionTorque(scope->FixedStep()), kBreakTestMass * kBreakTestGravity * lever, 0.02f);
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(JointBreakScriptTest, AHingeLoadedBeyondItsBreakTorqueTellsTheScriptOnceAndIsDestroyed)
{
    const struct
    {
        float lever;
        bool breaks;
    } cases[] = {
        {0.75f, true},   // 7.36 about the pin
        {0.25f, false},  // 2.45
    };
    for (const auto& row : cases)
    {
        const float torque = kBreakTestMass * kBreakTestGravity * row.lever;
        SCOPED_TRACE(torque);
        ASSERT_EQ(torque > kBreakTestLimit, row.breaks);
        HingeJoint2D* joint = PinnedArm(row.lever, kBreakTestLimit);
        const int32_t id = joint->GetInstanceID();
        GameObject* arm = joint->GetGameObjectPtr();
        scope->Step(10);
        EXPECT_EQ(TakeBehaviourLog(), row.breaks ? "Arm:OnJointBreak2D:" + std::to_string(id) : std::string());
        EXPECT_EQ(FindRegisteredObject(id) == nullptr, row.breaks);
        if (row.breaks)
        {
            EXPECT_TRUE(scope->Manager().GetJoints().IsEmpty());
            EXPECT_EQ(scope->Manager().GetWorld()->GetJointCount(), 0);
        }
        arm->SetActive(false);
    }
}
