// A character controller's hit reaches a compiled C# script on the real managed runtime as the
// managed hit object the physics module made, with its fields in the managed class's order.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Character/ControllerColliderHit.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"

namespace
{
using ControllerColliderHitScriptTest = PhysicsScriptTest;

TEST_F(ControllerColliderHitScriptTest, AHitReachesTheScriptWithItsFields)
{
    GameObject& wall = MakeGameObject("wall", {"BoxCollider"}, Vector3f(2.0f, 0.0f, 0.0f));
    GameObject& mover = MakeGameObject("mover", {}, Vector3f());
    AddScript(mover, "ControllerHitProbe");
    TakeBehaviourLog();
    ControllerHitRecord record;
    record.collider = Get<BoxCollider>(wall);
    record.point = Vector3f(1.5f, 0.0f, 0.0f);
    record.normal = Vector3f(-1.0f, 0.5f, 0.0f);
    record.moveDirection = Vector3f(0.0f, 0.0f, 1.0f);
    record.moveLength = 0.3f;
    ScriptingObjectPtr hit = NewManagedControllerColliderHit(nullptr, record);
    ASSERT_NE(hit, nullptr);
    MessageData data;
    data.m_Type = &GetControllerColliderHitParameterType();
    data.m_ManagedObject = hit;
    mover.SendMessageToComponents(g_OnControllerColliderHitMessage, data);
    EXPECT_EQ(TakeBehaviourLog(), "hit:wall:BoxCollider:15:5:10:3:no controller");
}

// A move into a wall on a floor: the sideways sweep meets the wall, then the down sweep the
// floor, and the script hears both in that order.
class ControllerMoveHitScriptTest : public ControllerColliderHitScriptTest
{
protected:
    CharacterController& MakeScene(const char* script)
    {
        GameObject& floor = MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f));
        Get<BoxCollider>(floor)->SetSize(Vector3f(20.0f, 1.0f, 20.0f));
        // Its face is the plane z = 1.5.
        GameObject& wall = MakeGameObject("wall", {"BoxCollider"}, Vector3f(0.0f, 1.5f, 2.0f));
        Get<BoxCollider>(wall)->SetSize(Vector3f(10.0f, 3.0f, 1.0f));
        GameObject& mover = MakeGameObject("mover", {"CharacterController"}, Vector3f(0.0f, 1.08f, 0.0f));
        AddScript(mover, script);
        TakeBehaviourLog();
        return *Get<CharacterController>(mover);
    }
};

TEST_F(ControllerMoveHitScriptTest, AMoveSendsItsHitsInSweepOrder)
{
    CharacterController& controller = MakeScene("ControllerHitProbe");
    EXPECT_EQ(controller.Move(Vector3f(0.0f, -0.1f, 1.0f)), kControllerCollidedSides | kControllerCollidedBelow);
    // The wall: met at x = 0 moving along z over the whole metre; the floor: met going down by
    // the fall and the step the move rose (0.1 + 0.22).
    EXPECT_EQ(TakeBehaviourLog(), "hit:wall:BoxCollider:0:0:10:10:controller hit:floor:BoxCollider:0:10:0:3:controller");
}

TEST_F(ControllerMoveHitScriptTest, AReceiverThatTakesTheControllerAwayEndsTheMovesMessages)
{
    CharacterController& controller = MakeScene("ControllerHitStopper");
    const Vector3f before = controller.GetGameObjectPtr()->GetTransform()->GetPosition();
    EXPECT_EQ(controller.Move(Vector3f(0.0f, -0.1f, 1.0f)), kControllerCollidedSides | kControllerCollidedBelow);
    EXPECT_EQ(TakeBehaviourLog(), "stop:wall");
    EXPECT_FALSE(controller.HasKitController());
    EXPECT_EQ(controller.GetGameObjectPtr()->GetTransform()->GetPosition(), before);
    EXPECT_EQ(controller.GetCollisionFlags(), 0);
}
} // namespace
