// Character controllers moving on the physics module's real scene: walls slide them, steps up to
// the step offset and slopes up to the slope limit are climbed and higher ones are not, the
// collision flags name what each move met, the fall speed of SimpleMove, teleports, and what the
// moves may hit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Kit/KitController.h"
#include "Runtime/Physics/Kit/KitControllerManager.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr float kFrame = 0.02f;
constexpr float kPi = 3.14159265f;

class CharacterControllerMoveTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        PhysicsModuleTest::SetUp();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        m_Time->SetFrameTime(m_Now);
        NextFrame();
    }
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        PhysicsModuleTest::TearDown();
    }

    void NextFrame()
    {
        m_Now += kFrame;
        m_Time->SetFrameTime(m_Now);
    }

    /// A static box of `size` centred at `centre`, turned by `degrees` about z.
    GameObject& MakeBox(const char* name, const Vector3f& centre, const Vector3f& size, float degrees = 0.0f)
    {
        GameObject& box = MakeGameObject(name, {}, centre);
        box.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * kPi / 180.0f));
        box.AddComponentByName("BoxCollider", nullptr);
        Get<BoxCollider>(box)->SetSize(size);
        return box;
    }

    /// The floor: its top at y = 0.
    GameObject& MakeFloor() { return MakeBox("floor", Vector3f(0.0f, -0.5f, 0.0f), Vector3f(40.0f, 1.0f, 40.0f)); }

    /// Height 2, radius 0.5, step 0.3, skin 0.08, resting on the floor at x, z.
    CharacterController& MakeController(float x = 0.0f, float z = 0.0f, const char* name = "player")
    {
        GameObject& gameObject = MakeGameObject(name, {}, Vector3f(x, 1.08f, z));
        gameObject.AddComponentByName("CharacterController", nullptr);
        CharacterController& controller = *Get<CharacterController>(gameObject);
        controller.SetHeight(2.0f);
        controller.SetRadius(0.5f);
        controller.SetStepOffset(0.3f);
        controller.SetSkinWidth(0.08f);
        EXPECT_TRUE(controller.HasKitController());
        return controller;
    }

    /// Destroys every GameObject made so far, for the next case of a table.
    void ClearScene()
    {
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            DestroyGameObject(**it);
        m_GameObjects.clear();
    }

    static Vector3f PositionOf(const CharacterController& controller)
    {
        return controller.GetGameObjectPtr()->GetTransform()->GetPosition();
    }

    /// SimpleMove at `speed` for `frames` frames.
    void Walk(CharacterController& controller, const Vector3f& speed, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            NextFrame();
            controller.SimpleMove(speed);
        }
    }

    TimeManager* m_Time = nullptr;
    double m_Now = 1.0;
};

TEST_F(CharacterControllerMoveTest, ACapsuleOnTheFloorStaysThereGrounded)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    Walk(controller, Vector3f(), 20);
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_NEAR(PositionOf(controller).y, 1.08f, 2e-3f);
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
}

TEST_F(CharacterControllerMoveTest, AControllerInTheAirFallsAndLands)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    controller.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 3.0f, 0.0f));
    // The first move finds the Transform moved: the controller is placed there and its fall
    // starts again from rest.
    NextFrame();
    EXPECT_FALSE(controller.SimpleMove(Vector3f()));
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
    EXPECT_NEAR(PositionOf(controller).y, 3.0f - 9.81f * kFrame * kFrame, 1e-5f);
    NextFrame();
    EXPECT_FALSE(controller.SimpleMove(Vector3f()));
    EXPECT_FLOAT_EQ(controller.GetVerticalSpeed(), -9.81f * kFrame);
    EXPECT_LT(PositionOf(controller).y, 3.0f);
    Walk(controller, Vector3f(), 60);
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_NEAR(PositionOf(controller).y, 1.08f, 2e-3f);
    // Landing ended the fall.
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
}

struct StepCase
{
    const char* name;
    float stepHeight;
    bool climbed;
};

TEST_F(CharacterControllerMoveTest, StepsUpToTheStepOffsetAreClimbed)
{
    const StepCase cases[] = {{"a 0.25 step", 0.25f, true}, {"a 0.35 step", 0.35f, false}};
    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeFloor();
        // Its face towards the controller at x = 1.5.
        MakeBox("step", Vector3f(3.5f, 0.5f * c.stepHeight, 0.0f), Vector3f(4.0f, c.stepHeight, 4.0f));
        CharacterController& controller = MakeController();
        Walk(controller, Vector3f(2.0f, 0.0f, 0.0f), 75);
        const Vector3f at = PositionOf(controller);
        if (c.climbed)
        {
            EXPECT_GT(at.x, 2.5f);
            EXPECT_NEAR(at.y, 1.08f + c.stepHeight, 5e-3f);
        }
        else
        {
            // The curved foot meets the step's edge, whose contact lies above the step offset.
            EXPECT_GT(at.x, 1.5f - 0.5f - 0.08f - 0.02f);
            EXPECT_LT(at.x, 1.5f - 0.5f + 0.02f);
            EXPECT_NEAR(at.y, 1.08f, 5e-3f);
            EXPECT_EQ(controller.GetCollisionFlags(), kControllerCollidedSides | kControllerCollidedBelow);
        }
        EXPECT_TRUE(controller.IsGrounded());
        ClearScene();
    }
}

struct RampCase
{
    const char* name;
    float degrees;
    bool walkable;
};

TEST_F(CharacterControllerMoveTest, RampsUpToTheSlopeLimitAreWalked)
{
    const RampCase cases[] = {{"a 40 degree ramp", 40.0f, true}, {"a 50 degree ramp", 50.0f, false}};
    for (const RampCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeFloor();
        // The ramp's top face rises in +x from its foot at x = 2 to a plateau.
        const float angle = c.degrees * kPi / 180.0f;
        const float halfLength = 1.5f, halfThickness = 0.5f;
        const Vector3f along(std::cos(angle), std::sin(angle), 0.0f);
        const Vector3f normal(-std::sin(angle), std::cos(angle), 0.0f);
        const Vector3f foot(2.0f, 0.0f, 0.0f);
        MakeBox("ramp", foot + along * halfLength - normal * halfThickness,
            Vector3f(2.0f * halfLength, 2.0f * halfThickness, 4.0f), c.degrees);
        const Vector3f top = foot + along * (2.0f * halfLength);
        MakeBox("plateau", Vector3f(top.x + 5.0f, 0.5f * top.y, 0.0f), Vector3f(10.0f, top.y, 4.0f));
        CharacterController& controller = MakeController();
        controller.SetSlopeLimit(45.0f);
        Walk(controller, Vector3f(2.0f, 0.0f, 0.0f), 200);
        const Vector3f at = PositionOf(controller);
        if (c.walkable)
        {
            EXPECT_GT(at.x, top.x);
            EXPECT_NEAR(at.y, top.y + 1.08f, 5e-3f);
        }
        else
        {
            EXPECT_LT(at.x, foot.x);
            EXPECT_GT(at.x, foot.x - 0.5f - 0.08f);
            EXPECT_NEAR(at.y, 1.08f, 5e-3f);
        }
        ClearScene();
    }
}

TEST_F(CharacterControllerMoveTest, WalkingIntoAWallSlidesAlongIt)
{
    MakeFloor();
    // A wall whose face is the plane x = 2.
    MakeBox("wall", Vector3f(2.5f, 1.5f, 0.0f), Vector3f(1.0f, 3.0f, 20.0f));
    CharacterController& controller = MakeController();
    Walk(controller, Vector3f(2.0f, 0.0f, 2.0f), 50);
    const Vector3f at = PositionOf(controller);
    EXPECT_NEAR(at.x, 2.0f - 0.5f - 0.08f, 0.02f);
    // Along the wall at the speed's part along it (one second at 2 m/s), less the approach.
    EXPECT_GT(at.z, 1.9f);
    EXPECT_LE(at.z, 2.0f + 1e-3f);
    EXPECT_NEAR(at.y, 1.08f, 5e-3f);
    EXPECT_EQ(controller.GetCollisionFlags(), kControllerCollidedSides | kControllerCollidedBelow);
}

struct FlagCase
{
    const char* name;
    bool floor;
    bool wall;
    bool ceiling;
    Vector3f motion;
    uint8_t flags;
};

// Each move's flags name what its sweeps met: the sideways pass a wall, the up pass a ceiling
// within the rise asked for, the down pass the ground.
TEST_F(CharacterControllerMoveTest, EachMoveFlagsWhatItMet)
{
    const FlagCase cases[] = {
        {"in the air", false, false, false, Vector3f(0.0f, -0.1f, 0.0f), 0},
        {"onto the floor", true, false, false, Vector3f(0.0f, -0.1f, 0.0f), kControllerCollidedBelow},
        {"along the floor", true, false, false, Vector3f(0.5f, -0.1f, 0.0f), kControllerCollidedBelow},
        {"into a wall on the floor", true, true, false, Vector3f(1.0f, -0.1f, 0.0f), kControllerCollidedSides | kControllerCollidedBelow},
        {"into a wall in the air", false, true, false, Vector3f(1.0f, 0.0f, 0.0f), kControllerCollidedSides},
        {"up into a ceiling", true, false, true, Vector3f(0.0f, 0.5f, 0.0f), kControllerCollidedAbove},
        {"up and sideways under a ceiling", true, true, true, Vector3f(1.0f, 0.5f, 0.0f), kControllerCollidedAbove | kControllerCollidedSides},
        {"sideways under a ceiling above the step", true, false, true, Vector3f(0.5f, -0.1f, 0.0f), kControllerCollidedBelow},
    };
    for (const FlagCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.floor)
            MakeFloor();
        if (c.wall)
            MakeBox("wall", Vector3f(1.5f, 1.5f, 0.0f), Vector3f(1.0f, 3.0f, 10.0f));
        // Its underside 0.3 above the capsule's top.
        if (c.ceiling)
            MakeBox("ceiling", Vector3f(0.0f, 2.66f + 0.5f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
        CharacterController& controller = MakeController();
        NextFrame();
        EXPECT_EQ(controller.Move(c.motion), c.flags);
        EXPECT_EQ(controller.GetCollisionFlags(), c.flags);
        ClearScene();
    }
}

TEST_F(CharacterControllerMoveTest, ACeilingStopsTheRiseAtTheSkinWidth)
{
    MakeFloor();
    MakeBox("ceiling", Vector3f(0.0f, 3.16f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    CharacterController& controller = MakeController();
    EXPECT_EQ(controller.Move(Vector3f(0.0f, 1.0f, 0.0f)), kControllerCollidedAbove);
    // The capsule's top at 2.66 - 0.08.
    EXPECT_NEAR(PositionOf(controller).y, 2.66f - 0.08f - 1.0f, 2e-3f);
}

TEST_F(CharacterControllerMoveTest, AirborneSimpleMoveKeepsTheLastGroundedSpeed)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    Walk(controller, Vector3f(2.0f, 0.0f, 0.0f), 3);
    ASSERT_TRUE(controller.IsGrounded());
    const Vector3f grounded = PositionOf(controller);
    // Lifted into the air: the next moves keep going at 2 m/s along x, whatever they are given.
    controller.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(grounded.x, 5.0f, grounded.z));
    NextFrame();
    EXPECT_EQ(controller.Move(Vector3f()), 0);
    ASSERT_FALSE(controller.IsGrounded());
    const Vector3f start = PositionOf(controller);
    Walk(controller, Vector3f(0.0f, 7.0f, 3.0f), 10);
    const Vector3f end = PositionOf(controller);
    EXPECT_NEAR(end.x - start.x, 2.0f * 10 * kFrame, 1e-4f);
    EXPECT_NEAR(end.z, start.z, 1e-6f);
    EXPECT_LT(end.y, start.y);
    EXPECT_NEAR(controller.GetVelocity().x, 2.0f, 1e-2f);
}

// A script's speed that is not finite cannot move the capsule; it must not become the remembered
// grounded speed either, or every later move, grounded or not, would be refused with it.
TEST_F(CharacterControllerMoveTest, ASimpleMoveWithASpeedThatIsNotFiniteLeavesLaterMovesWorking)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Vector3f& bad : {Vector3f(nan, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, infinity), Vector3f(-infinity, 0.0f, nan)})
    {
        SCOPED_TRACE(testing::Message() << bad.x << " " << bad.z);
        MakeFloor();
        CharacterController& controller = MakeController();
        Walk(controller, Vector3f(), 3);
        ASSERT_TRUE(controller.IsGrounded());
        {
            LogCapture capture;
            Walk(controller, bad, 1);
        }
        const Vector3f start = PositionOf(controller);
        EXPECT_TRUE(std::isfinite(start.x) && std::isfinite(start.y) && std::isfinite(start.z));
        Walk(controller, Vector3f(2.0f, 0.0f, 0.0f), 10);
        const Vector3f end = PositionOf(controller);
        // The refused move left the capsule ungrounded: the first frame lands it at the speed
        // remembered before, the others walk.
        EXPECT_GT(end.x - start.x, 2.0f * 9 * kFrame - 1e-3f);
        EXPECT_TRUE(controller.IsGrounded());
        ClearScene();
    }
}

TEST_F(CharacterControllerMoveTest, AChildColliderIsNeverHit)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    // A box carried in front of the controller, in its way.
    GameObject& carried = CreateGameObject("carried", {"Transform"});
    ASSERT_TRUE(carried.GetTransform()->SetParent(controller.GetGameObjectPtr()->GetTransform(), 0));
    carried.GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    carried.AddComponentByName("BoxCollider", nullptr);
    NextFrame();
    EXPECT_EQ(controller.Move(Vector3f(0.5f, -0.1f, 0.0f)), kControllerCollidedBelow);
    EXPECT_NEAR(PositionOf(controller).x, 0.5f, 1e-5f);
}

TEST_F(CharacterControllerMoveTest, TransformMovesBeyondATolerancePlaceTheController)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    Walk(controller, Vector3f(), 2);
    Transform& transform = *controller.GetGameObjectPtr()->GetTransform();
    double kit[3];
    controller.GetKitController()->GetPosition(kit);
    // Within 1e-5 the controller keeps its own place (and its fall).
    transform.SetPosition(Vector3f(static_cast<float>(kit[0]) + 5e-6f, static_cast<float>(kit[1]), static_cast<float>(kit[2])));
    controller.TransformChanged();
    double kept[3];
    controller.GetKitController()->GetPosition(kept);
    EXPECT_EQ(kept[0], kit[0]);
    transform.SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    controller.TransformChanged();
    controller.GetKitController()->GetPosition(kept);
    EXPECT_EQ(kept[0], 3.0);
    EXPECT_EQ(kept[1], 4.0);
    EXPECT_EQ(kept[2], 5.0);
    EXPECT_EQ(controller.GetVerticalSpeed(), 0.0f);
}

TEST_F(CharacterControllerMoveTest, TheFirstMovePassesNoElapsedTime)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    NextFrame();
    while (m_Time->StepFixedTime())
    {
    }
    ASSERT_GT(m_Time->GetFixedTime(), 0.0);
    controller.Move(Vector3f(0.0f, -0.01f, 0.0f));
    EXPECT_EQ(controller.GetKitController()->GetLastElapsedTime(), 0.0f);
    const double first = m_Time->GetFixedTime();
    NextFrame();
    NextFrame();
    while (m_Time->StepFixedTime())
    {
    }
    controller.Move(Vector3f(0.0f, -0.01f, 0.0f));
    EXPECT_FLOAT_EQ(controller.GetKitController()->GetLastElapsedTime(), static_cast<float>(m_Time->GetFixedTime() - first));
    EXPECT_GT(controller.GetKitController()->GetLastElapsedTime(), 0.0f);
}

TEST_F(CharacterControllerMoveTest, ResizingAndRecentringReachTheKitController)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    KitController& kit = *controller.GetKitController();
    controller.SetRadius(0.4f);
    EXPECT_FLOAT_EQ(kit.GetRadius(), 0.4f);
    EXPECT_FLOAT_EQ(kit.GetHeight(), 2.0f - 0.8f);
    controller.GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    controller.ScaleChanged();
    EXPECT_FLOAT_EQ(kit.GetRadius(), 0.8f);
    EXPECT_FLOAT_EQ(kit.GetHeight(), 4.0f - 1.6f);
    controller.SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    double centre[3];
    kit.GetPosition(centre);
    EXPECT_NEAR(centre[1], 1.08 + 2.0, 1e-5);
    controller.SetStepOffset(0.2f);
    EXPECT_FLOAT_EQ(kit.GetStepOffset(), 0.2f);
    controller.SetSkinWidth(0.05f);
    EXPECT_FLOAT_EQ(kit.GetContactOffset(), 0.05f);
    // A new slope makes a new kit controller.
    controller.SetSlopeLimit(30.0f);
    ASSERT_TRUE(controller.HasKitController());
    EXPECT_NEAR(controller.GetKitController()->GetSlopeLimit(), std::cos(30.0f * kPi / 180.0f), 1e-6f);
    controller.SetEnableOverlapRecovery(false);
    EXPECT_FALSE(controller.GetKitController()->GetManager().IsOverlapRecoveryEnabled());
}

TEST_F(CharacterControllerMoveTest, AControllerSunkIntoTheFloorIsPushedOut)
{
    MakeFloor();
    CharacterController& controller = MakeController();
    controller.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0.0f, 0.8f, 0.0f));
    NextFrame();
    controller.Move(Vector3f(0.0f, -0.01f, 0.0f));
    EXPECT_NEAR(PositionOf(controller).y, 1.08f, 0.01f);
    EXPECT_TRUE(controller.IsGrounded());
}

TEST_F(CharacterControllerMoveTest, ControllersMeetEachOtherUnlessTheirLayersDoNot)
{
    MakeFloor();
    CharacterController& first = MakeController(0.0f, 0.0f, "first");
    CharacterController& second = MakeController(2.0f, 0.0f, "second");
    NextFrame();
    EXPECT_EQ(first.Move(Vector3f(2.0f, -0.01f, 0.0f)) & kControllerCollidedSides, kControllerCollidedSides);
    EXPECT_NEAR(PositionOf(first).x, 2.0f - 1.0f - 0.08f, 0.02f);
    second.GetGameObjectPtr()->SetLayer(9);
    m_Manager->IgnoreLayerCollision(0, 9, true);
    EXPECT_EQ(first.Move(Vector3f(2.0f, -0.01f, 0.0f)), kControllerCollidedBelow);
    EXPECT_GT(PositionOf(first).x, 2.5f);
}

// Far from the origin the Transform's floats lie further than the teleport tolerance from the kit
// controller's doubles: the controller's own moves must not read as teleports that end its fall.
TEST_F(CharacterControllerMoveTest, FarFromTheOriginAFallKeepsItsSpeed)
{
    MakeBox("far floor", Vector3f(1000.3f, -0.5f, 2000.7f), Vector3f(40.0f, 1.0f, 40.0f));
    GameObject& gameObject = MakeGameObject("far player", {"CharacterController"}, Vector3f(1000.3f, 1.08f, 2000.7f));
    CharacterController& controller = *Get<CharacterController>(gameObject);
    Walk(controller, Vector3f(1.3f, 0.0f, 0.7f), 10);
    ASSERT_TRUE(controller.IsGrounded());
    // Off the ground, still going at the grounded speed.
    const Vector3f at = PositionOf(controller);
    gameObject.GetTransform()->SetPosition(Vector3f(at.x, 10.0f, at.z));
    EXPECT_EQ(controller.Move(Vector3f()), 0);
    Walk(controller, Vector3f(), 10);
    EXPECT_FLOAT_EQ(controller.GetVerticalSpeed(), -9.81f * kFrame * 10);
    Walk(controller, Vector3f(), 100);
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_NEAR(PositionOf(controller).y, 1.08f, 5e-3f);
}

// The capsule is a body of the scene: a falling box lands on it, unless it detects no collisions.
TEST_F(CharacterControllerMoveTest, BodiesLandOnTheCapsuleWhileItDetectsCollisions)
{
    for (const bool detect : {true, false})
    {
        SCOPED_TRACE(detect ? "detecting collisions" : "detecting none");
        MakeFloor();
        CharacterController& controller = MakeController();
        controller.SetDetectCollisions(detect);
        GameObject& box = MakeGameObject("box", {"Rigidbody", "BoxCollider"}, Vector3f(0.0f, 3.0f, 0.0f));
        Get<BoxCollider>(box)->SetSize(Vector3f(0.4f, 0.4f, 0.4f));
        for (int i = 0; i < 100; ++i)
            m_Manager->Simulate(kFrame);
        const float y = box.GetTransform()->GetPosition().y;
        // On the capsule's top (2.08) or on the floor.
        if (detect)
            EXPECT_NEAR(y, 2.08f + 0.2f, 0.05f);
        else
            EXPECT_NEAR(y, 0.2f, 0.05f);
        ClearScene();
    }
}

// Moves from scripts may be anything: one that is not finite is refused with the kit's message,
// and one that would leave the floats stops short; the capsule stays finite either way.
TEST_F(CharacterControllerMoveTest, MovesBeyondTheFiniteNumbersLeaveTheCapsuleFinite)
{
    CharacterController& controller = MakeController();
    LogCapture capture;
    EXPECT_EQ(controller.Move(Vector3f(std::nanf(""), 0.0f, 0.0f)), 0);
    EXPECT_EQ(capture.CountContaining("KitController::Move"), 1u);
    EXPECT_EQ(PositionOf(controller), Vector3f(0.0f, 1.08f, 0.0f));
    controller.Move(Vector3f(3e38f, 3e38f, 0.0f));
    controller.Move(Vector3f(3e38f, 3e38f, 0.0f));
    const Vector3f at = PositionOf(controller);
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    double kit[3];
    controller.GetKitController()->GetPosition(kit);
    EXPECT_TRUE(std::isfinite(kit[0]) && std::isfinite(kit[1]) && std::isfinite(kit[2]));
}
} // namespace
