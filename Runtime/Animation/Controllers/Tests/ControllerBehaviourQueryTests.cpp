// A controller's state machine behaviours looked up by script class on the real managed runtime:
// the class itself and its subclasses in stored order, missing objects skipped, and a class that is
// no state machine behaviour refused with its message.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Works on one controller and the behaviours listed on it. The controller holds instance IDs while
// m_Objects keeps the pointers, so the tests can also list IDs that belong to no object.
class ControllerBehaviourQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        m_Controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
        m_Controller->SetName("Locomotion");
    }
    void TearDown() override
    {
        // The fixture destroys what it created here, while m_Scene is still alive: members are
        // destroyed only after TearDown has returned.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        DestroyObjectInstance(m_Controller);
    }

    // A behaviour object of `className`, listed by the controller.
    int32_t AddBehaviour(const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
        behaviour->SetScriptClass(BehaviourTestClass(className));
        m_Objects.push_back(behaviour);
        // The controller is given the ID and not the pointer; a query has to find the object again
        // through it.
        m_Controller->EditStateMachineBehaviours().push_back(behaviour->GetInstanceID());
        return behaviour->GetInstanceID();
    }

    std::vector<int32_t> Query(const char* className)
    {
        // Copied into a std::vector so that the tests can compare the whole result, order
        // included, with a literal list.
        const dynamic_array<int32_t> found = m_Controller->GetBehavioursOfType(BehaviourTestClass(className));
        return std::vector<int32_t>(found.begin(), found.end());
    }

    BehaviourTestScene m_Scene;
    AnimatorController* m_Controller = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(ControllerBehaviourQueryTest, TheClassAndItsSubclassesAnswerInStoredOrder)
{
    // The subclass is listed before its base class. A lookup that put exact matches first would
    // answer {step, fast} and fail the first check below.
    const int32_t fast = AddBehaviour("FastStepBehaviour");
    const int32_t idle = AddBehaviour("IdleBehaviour");
    // These two entries bypass AddBehaviour, so teardown has nothing to destroy for them. The
    // stored list ends up as fast, idle, 0, 123456789, step.
    m_Controller->EditStateMachineBehaviours().push_back(0);
    m_Controller->EditStateMachineBehaviours().push_back(123456789); // no such object
    const int32_t step = AddBehaviour("StepBehaviour");

    EXPECT_EQ(Query("StepBehaviour"), (std::vector<int32_t>{fast, step}));
    EXPECT_EQ(Query("FastStepBehaviour"), (std::vector<int32_t>{fast}));
    EXPECT_EQ(Query("IdleBehaviour"), (std::vector<int32_t>{idle}));
    // Query finds classes by test script name, so the common base class is passed directly. The
    // three live behaviours answer and the two dead entries drop out.
    const dynamic_array<int32_t> all = m_Controller->GetBehavioursOfType(GetAnimationModuleClasses().stateMachineBehaviour);
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{fast, idle, step}));
}

TEST_F(ControllerBehaviourQueryTest, AClassThatIsNoStateMachineBehaviourIsRefusedWithItsMessage)
{
    // With one behaviour listed, the empty answer below can't come from an empty list.
    AddBehaviour("StepBehaviour");
    // Capturing starts after the setup, so the single entry expected below belongs to the query.
    LogCapture log;
    EXPECT_TRUE(Query("AnimatedScriptBehaviour").empty());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "'AnimatedScriptBehaviour' is not a sub class of 'StateMachineBehaviour'");
    // The message is tied to the controller that was asked, so its ID is the one logged.
    EXPECT_EQ(entries[0].instanceID, m_Controller->GetInstanceID());
}
