// The character controller's settings on the physics module's scene: their checks and messages,
// the kit's validity test at creation with the settings' messages, the stored form's older slopes,
// and Move and SimpleMove of a controller that has no kit controller.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Physics/Character/CharacterController.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Character/Tests/ControllerStoredFixtures.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/RootMotionData.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Builds controllers with the component's own default settings, so each test changes only what it
// is about. The root motion fixture below derives from it and adds a clock and the message table.
class CharacterControllerTest : public PhysicsModuleTest
{
protected:
    // The component is added after the GameObject has its place and scale, so the capsule is first
    // made with both. Repeated calls put further controllers at the same (1, 2, 3).
    CharacterController& MakeController(const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject& gameObject = MakeGameObject("player", {}, Vector3f(1.0f, 2.0f, 3.0f), scale);
        gameObject.AddComponentByName("CharacterController", nullptr);
        return *Get<CharacterController>(gameObject);
    }
};

TEST_F(CharacterControllerTest, ANewControllerFitsTheDefaultCapsule)
{
    CharacterController& controller = MakeController();
    EXPECT_EQ(controller.GetRadius(), 0.5f);
    EXPECT_EQ(controller.GetHeight(), 2.0f);
    EXPECT_EQ(controller.GetSlopeLimit(), 45.0f);
    EXPECT_EQ(controller.GetStepOffset(), 0.3f);
    EXPECT_EQ(controller.GetSkinWidth(), 0.08f);
    float radius = 0.0f, height = 0.0f;
    // The scaled height is the straight part between the two end caps, not the full height: 2.0 -
    // 2 * 0.5 = 1.0 at a scale of 1.
    controller.ComputeScaledSize(radius, height);
    EXPECT_EQ(radius, 0.5f);
    EXPECT_EQ(height, 1.0f);
}

TEST_F(CharacterControllerTest, StepOffsetsAreKeptWithinZeroAndTheHeight)
{
    CharacterController& controller = MakeController();
    LogCapture capture;
    // Out of range values are clamped to the nearer bound rather than refused: 3.0 becomes the
    // height, 2.0, and -1.0 becomes 0. Each clamp of the step offset logs one message.
    controller.SetStepOffset(3.0f);
    EXPECT_EQ(controller.GetStepOffset(), 2.0f);
    EXPECT_EQ(capture.CountContaining("Step offset can't be greater than the height of the character controller"), 1u);
    controller.SetStepOffset(-1.0f);
    EXPECT_EQ(controller.GetStepOffset(), 0.0f);
    EXPECT_EQ(capture.CountContaining("Step offset can't be negative"), 1u);
    // The skin width and the smallest move are clamped at 0 as well; no message is asked for here.
    controller.SetSkinWidth(-0.5f);
    EXPECT_EQ(controller.GetSkinWidth(), 0.0f);
    controller.SetMinMoveDistance(-2.0f);
    EXPECT_EQ(controller.GetMinMoveDistance(), 0.0f);
}

TEST_F(CharacterControllerTest, AControllerIsNeverATrigger)
{
    CharacterController& controller = MakeController();
    LogCapture capture;
    // The request is reported and dropped, so the flag still reads false afterwards.
    controller.SetIsTrigger(true);
    EXPECT_EQ(capture.CountContaining("A Character Controller cannot be a trigger."), 1u);
    EXPECT_FALSE(controller.GetIsTrigger());
}

struct ValidationCase
{
    // Passed to SCOPED_TRACE, so a failure inside the loop names its case.
    const char* name;
    float slope;
    float skin;
    float step;
    Vector3f scale;
    // The messages expected from the creation. An empty list means the description is accepted,
    // which the loop also checks through IsDescriptionValid.
    std::vector<std::string> messages;
};

// A refused description lists every setting's message in order; a slope above 90 alone is
// accepted (its cosine is clamped to 0).
TEST_F(CharacterControllerTest, ARefusedCreationListsWhatIsWrong)
{
    // In the scaled case the radius is 0.5 * 0.5 = 0.25 and the straight part 2 * 0.5 - 2 * 0.25 =
    // 0.5, so the limit is 0.5 + 0.25 * 2 = 1.0. The step of 1.5 passes the setter, whose bound is
    // the unscaled height of 2, and fails only at creation. "Uncaught error" is expected where the
    // description is refused but none of the settings' own messages applies.
    const ValidationCase cases[] = {
        {"steep slope alone", 100.0f, 0.08f, 0.3f, Vector3f(1.0f, 1.0f, 1.0f), {}},
        {"no skin", 45.0f, 0.0f, 0.3f, Vector3f(1.0f, 1.0f, 1.0f), {"Skin Width must be positive."}},
        {"no skin and a steep slope", 100.0f, 0.0f, 0.3f, Vector3f(1.0f, 1.0f, 1.0f),
            {"Slope Limit must be smaller than 90 degrees.", "Skin Width must be positive."}},
        {"no skin and no step", 45.0f, 0.0f, 0.0f, Vector3f(1.0f, 1.0f, 1.0f), {"Skin Width must be positive.", "Step Offset must be positive."}},
        {"step above the scaled capsule", 45.0f, 0.08f, 1.5f, Vector3f(0.5f, 0.5f, 0.5f), {"Step Offset must be less or equal to 0.5 + 0.25 * 2"}},
        {"a slope that is not a number", std::nanf(""), 0.08f, 0.3f, Vector3f(1.0f, 1.0f, 1.0f), {"Uncaught error"}},
        {"a capsule past the sizes simulated", 45.0f, 0.08f, 0.3f, Vector3f(1e25f, 1e25f, 1e25f), {"Uncaught error"}},
    };
    for (const ValidationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CharacterController& controller = MakeController(c.scale);
        controller.SetSlopeLimit(c.slope);
        controller.SetSkinWidth(c.skin);
        controller.SetStepOffset(c.step);
        // The capture starts after the setters, so whatever they log is left out and only the
        // messages of CreateIfActive are compared.
        LogCapture capture;
        controller.CreateIfActive();
        std::vector<std::string> heard;
        // `heard` follows the order of this list, not that of the log, so the table must name its
        // messages in the same order: the slope's before the skin's, the skin's before the step's.
        for (const char* message : {"Slope Limit must be smaller than 90 degrees.", "Skin Width must be positive.",
                 "Step Offset must be positive.", "Step Offset must be less or equal to 0.5 + 0.25 * 2", "Uncaught error"})
            if (capture.Contains(message))
                heard.push_back(message);
        EXPECT_EQ(heard, c.messages);
        EXPECT_EQ(controller.IsDescriptionValid(), c.messages.empty());
    }
}

// A live controller in empty space goes the whole way and meets nothing; without a kit
// controller (disabled, inactive, or refused) a move answers 0 and leaves the Transform.
TEST_F(CharacterControllerTest, MoveWithoutAKitControllerAnswersZeroAndLeavesTheTransform)
{
    CharacterController& controller = MakeController();
    ASSERT_TRUE(controller.HasKitController());
    // 0 is also the answer of a move that met nothing, so the Transform has to be checked too:
    // here x goes from 1 to 2, while the moves below leave it at 2.
    EXPECT_EQ(controller.Move(Vector3f(1.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(controller.GetGameObjectPtr()->GetTransform()->GetPosition(), Vector3f(2.0f, 2.0f, 3.0f));

    controller.SetEnabled(false);
    EXPECT_FALSE(controller.HasKitController());
    EXPECT_EQ(controller.Move(Vector3f(1.0f, 0.0f, 0.0f)), 0);
    EXPECT_FALSE(controller.SimpleMove(Vector3f(2.0f, 5.0f, 0.0f)));
    EXPECT_EQ(controller.GetGameObjectPtr()->GetTransform()->GetPosition(), Vector3f(2.0f, 2.0f, 3.0f));

    // Enabling makes the kit controller again, and deactivating the GameObject takes it away
    // although the component itself stays enabled.
    controller.SetEnabled(true);
    ASSERT_TRUE(controller.HasKitController());
    controller.GetGameObjectPtr()->SetActive(false);
    EXPECT_FALSE(controller.HasKitController());
    EXPECT_EQ(controller.Move(Vector3f(1.0f, 0.0f, 0.0f)), 0);
    controller.GetGameObjectPtr()->Activate();

    // This controller starts with a working kit controller from the default settings. With the
    // skin at 0, CreateIfActive must leave it with none rather than keep the earlier one.
    CharacterController& refused = MakeController();
    LogCapture capture;
    refused.SetSkinWidth(0.0f);
    refused.CreateIfActive();
    EXPECT_FALSE(refused.HasKitController());
    EXPECT_EQ(refused.Move(Vector3f(1.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(refused.GetGameObjectPtr()->GetTransform()->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
}

// A stored controller that says it is a trigger.
struct TriggerCharacterController
{
    // Writes a single field under the controller's type name, so the stored data carries the
    // trigger flag and none of the other settings.
    bool trigger = true;
    static const char* GetTypeString() { return "CharacterController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(trigger, "m_IsTrigger");
    }
};

TEST_F(CharacterControllerTest, AStoredTriggerLoadsAsASolidCapsule)
{
    TriggerCharacterController old;
    StoredObject stored = StoreObject(old);
    CharacterController& controller = MakeController();
    ReadTypeChecked(stored.tree, stored.bytes, controller, 0, GetFieldRenameRegistry(), "CharacterController");
    // The capture starts between the read and ApplyLoadedState, so the one message counted comes
    // from applying the state.
    LogCapture capture;
    controller.ApplyLoadedState(0);
    EXPECT_EQ(capture.CountContaining("A Character Controller cannot be a trigger."), 1u);
    EXPECT_FALSE(controller.GetIsTrigger());
    ASSERT_TRUE(controller.HasKitController());
    // Masking with both bits checks two things at once: the shape takes part in the simulation and
    // is not a trigger.
    EXPECT_EQ(controller.GetShape()->GetFlags() & (kKitShapeSimulation | kKitShapeTrigger), kKitShapeSimulation);
}

TEST_F(CharacterControllerTest, VersionOneSlopesAreAtMost45Degrees)
{
    VersionOneCharacterController old;
    StoredObject stored = StoreObject(old);
    CharacterController& controller = MakeController();
    // The slope is checked right after the read, with no ApplyLoadedState between, so the limit
    // must hold as soon as the fields are in.
    ReadTypeChecked(stored.tree, stored.bytes, controller, 0, GetFieldRenameRegistry(), "CharacterController");
    EXPECT_EQ(controller.GetSlopeLimit(), 45.0f);
}
// Root motion through "OnAnimatorMoveBuiltin": the root's rotation is taken and the motion marked
// handled; the fall speed grows by the frame's gravity; a disabled controller leaves it all.
class CharacterControllerRootMotionTest : public CharacterControllerTest
{
protected:
    void SetUp() override
    {
        CharacterControllerTest::SetUp();
        // Order matters: the table is initialized from the type registry, InitializeClass runs on
        // the initialized table, and Build comes last, before any message is sent.
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        CharacterController::InitializeClass();
        table.Build();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        // Two frame times are needed for a frame to have elapsed between them. The test reads
        // GetDeltaTime instead of assuming the difference of 0.25.
        m_Time->SetFrameTime(1.0);
        m_Time->SetFrameTime(1.25);
    }
    void TearDown() override
    {
        // The manager's slot is emptied before the object is destroyed, so it never points at a
        // dead TimeManager.
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        CharacterControllerTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
    TimeManager* m_Time = nullptr;
};

TEST_F(CharacterControllerRootMotionTest, RootMotionTurnsTheControllerAndFallsUnderGravity)
{
    CharacterController& controller = MakeController();
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.5f, 0.2f, 0.0f);
    motion.targetRotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    // The weight is 2, yet the speed expected below is one plain step of gravity from rest, -9.81
    // times the delta time: the weight does not scale the fall speed.
    motion.gravityWeight = 2.0f;
    // The message carries the address of `motion`, so the handler's `handled` mark can be read
    // from the local afterwards.
    MessageData data = MessageData::Make(g_OnAnimatorMoveBuiltinMessage.m_ParameterType, &motion);
    controller.GetGameObjectPtr()->SendMessageToComponents(g_OnAnimatorMoveBuiltinMessage, data);
    EXPECT_TRUE(motion.handled);
    EXPECT_TRUE(CompareRotationApproximately(controller.GetGameObjectPtr()->GetTransform()->GetRotation(), motion.targetRotation));
    ASSERT_GT(m_Time->GetDeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(controller.GetVerticalSpeed(), -9.81f * m_Time->GetDeltaTime());

    RootMotionData ignored;
    controller.SetEnabled(false);
    MessageData ignoredData = MessageData::Make(g_OnAnimatorMoveBuiltinMessage.m_ParameterType, &ignored);
    controller.GetGameObjectPtr()->SendMessageToComponents(g_OnAnimatorMoveBuiltinMessage, ignoredData);
    EXPECT_FALSE(ignored.handled);
    // The clock has not advanced, so an unchanged speed shows that the disabled controller added
    // nothing; a second step like the first would have doubled it.
    EXPECT_FLOAT_EQ(controller.GetVerticalSpeed(), -9.81f * m_Time->GetDeltaTime());
}
} // namespace
