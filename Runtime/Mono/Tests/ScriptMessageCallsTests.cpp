// Engine messages delivered to a compiled script component through the object model: each
// parameter type's conversion (numbers, engine objects, and the collision records that only the
// physics modules can turn into managed objects), the enabled-only rule and message coroutines.
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"

namespace
{
// A 2D collision message of the tests' own: the player declares none while 2D physics is absent.
MessageDescriptor s_TestCollision2DMessage("OnTestCollision2D", kMessageForScripts, MessageParameterType(kCollision2DParameterID));

// A FakeCollision whose record is the native record's value plus `offset`, so that the test sees
// which module made it.
ScriptingObjectPtr MakeFakeCollision(uint64_t record, int64_t offset)
{
    ScriptingClassPtr klass = TestScriptClass("FakeCollision");
    ScriptingObjectPtr collision = NewScriptingObject(klass);
    int64_t value = static_cast<int64_t>(record) + offset;
    SetScriptingFieldValue(collision, GetScriptingClassFieldByName(klass, "record"), &value);
    return collision;
}

class TestPhysicsModule : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    MonoObject* CreateManagedCollision(uint64_t collisionRecord) override { return MakeFakeCollision(collisionRecord, 0); }
};

class TestPhysics2DModule : public Physics2DModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    MonoObject* ConvertCollision2DToManaged(uint64_t collisionRecord) override
    {
        return MakeFakeCollision(collisionRecord, 1000);
    }
};

class ScriptMessageCallsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        // The script class's initialisation, which the test runner does not run for every class.
        InstallScriptMessageHandlers();
        m_GameObject = &m_Scene.MakeGameObject("Receiver");
        m_Behaviour = &m_Scene.AddScript(*m_GameObject, "MessageProbe");
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        SetPhysicsModuleInterface(nullptr);
        SetPhysics2DModuleInterface(nullptr);
    }

    std::string Send(const MessageDescriptor& message, MessageData data)
    {
        m_GameObject->SendMessageToComponents(message, data);
        return TakeBehaviourLog();
    }

    BehaviourTestScene m_Scene;
    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
};
} // namespace

TEST_F(ScriptMessageCallsTest, EachParameterTypeArrivesConverted)
{
    TestPhysicsModule physics;
    TestPhysics2DModule physics2D;
    SetPhysicsModuleInterface(&physics);
    SetPhysics2DModuleInterface(&physics2D);
    struct Case
    {
        const MessageDescriptor* message;
        MessageData data;
        const char* received;
    };
    const Case cases[] = {
        {&g_OnJointBreakMessage, MessageData::Make(MessageParameterType(kFloatParameterID), 2.5f), "OnJointBreak 25"},
        {&g_OnAnimatorIKMessage, MessageData::Make(MessageParameterType(kIntParameterID), int32_t{-3}), "OnAnimatorIK -3"},
        {&g_OnCollisionEnterMessage, MessageData::Make(MessageParameterType(kCollisionParameterID), uint64_t{42}),
            "OnCollisionEnter 42"},
        {&s_TestCollision2DMessage, MessageData::Make(MessageParameterType(kCollision2DParameterID), uint64_t{42}),
            "OnTestCollision2D 1042"},
        // Any other type is an engine object, passed as its managed wrapper.
        {&g_OnParticleCollisionMessage,
            MessageData::Make(MessageParameterClass(kGameObjectClassID), static_cast<Object*>(m_GameObject)), "OnParticleCollision self"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.message->m_Name);
        EXPECT_EQ(Send(*row.message, row.data), row.received);
    }
}

TEST_F(ScriptMessageCallsTest, WithoutAPhysicsModuleACollisionArrivesAsNull)
{
    EXPECT_EQ(Send(g_OnCollisionEnterMessage, MessageData::Make(MessageParameterType(kCollisionParameterID), uint64_t{42})),
        "OnCollisionEnter null");
    EXPECT_EQ(Send(s_TestCollision2DMessage, MessageData::Make(MessageParameterType(kCollision2DParameterID), uint64_t{42})),
        "OnTestCollision2D null");
}

TEST_F(ScriptMessageCallsTest, ADisabledBehaviourMissesOnlyEnabledOnlyMessages)
{
    m_Behaviour->SetEnabled(false);
    TakeBehaviourLog();
    EXPECT_EQ(Send(g_OnAnimatorIKMessage, MessageData::Make(MessageParameterType(kIntParameterID), int32_t{1})), "");
    EXPECT_EQ(Send(g_OnJointBreakMessage, MessageData::Make(MessageParameterType(kFloatParameterID), 1.0f)), "OnJointBreak 10");
}

TEST_F(ScriptMessageCallsTest, AMessageMethodReturningAnEnumeratorRunsAsACoroutine)
{
    EXPECT_EQ(Send(g_OnParticleTriggerMessage, MessageData{}), "OnParticleTrigger");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "resumed");
}
