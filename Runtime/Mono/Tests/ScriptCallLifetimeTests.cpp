// Engine calls into scripts that change the world under the caller: a behaviour destroyed by its
// own Start, Main, OnDisable, Awake or message method, a GameObject deactivated by Start, children
// destroyed while their parent's destruction disables them, and coroutines of a behaviour
// destroyed on an inactive GameObject. The engine must read nothing of what the call freed.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ParameterTypes.h"

namespace
{
class ScriptCallLifetimeTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Scene.Start()); }

    BehaviourTestScene m_Scene;
};
} // namespace

TEST_F(ScriptCallLifetimeTest, ABehaviourDestroyedByItsOwnCallIsNotCalledOrStartedAgain)
{
    struct Case
    {
        const char* script;
        const char* added; // logged while the script is added
        const char* frame; // logged in the first frame
    };
    const Case cases[] = {
        {"StartDestroyingProbe", "", "Start"},
        {"MainDestroyingProbe", "", "Main"},
        // The enumerator the destroying call hands back starts no coroutine.
        {"MainCoroutineDestroyingProbe", "", "Main"},
        {"ThrowingDestroyingAwakeProbe", "Awake", ""},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.script);
        LogCapture capture;
        GameObject& gameObject = m_Scene.MakeGameObject(row.script);
        // The reference AddScript answers is not used: Awake may have destroyed the behaviour.
        m_Scene.AddScript(gameObject, row.script);
        EXPECT_EQ(TakeBehaviourLog(), row.added);
        m_Scene.RunFrame();
        m_Scene.RunFrame();
        EXPECT_EQ(TakeBehaviourLog(), row.frame);
        // Only the Transform is left.
        EXPECT_EQ(gameObject.GetComponentCount(), 1);
    }
}

TEST_F(ScriptCallLifetimeTest, OnDisableThatDestroysItsBehaviourEndsTheDisable)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "DisableDestroyingProbe");
    const int32_t id = behaviour.GetInstanceID();
    behaviour.SetEnabled(false);
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable OnDestroy");
}

// Animation applies its properties with mode 0x10; the behaviour's answer may destroy it.
TEST_F(ScriptCallLifetimeTest, ABehaviourThatDestroysItselfWhenAnimationPropertiesAreAppliedIsLeftAlone)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "AnimationPropertiesDestroyingProbe");
    const int32_t id = behaviour.GetInstanceID();
    TakeBehaviourLog();
    behaviour.ApplyLoadedState(0x10);
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "OnDidApplyAnimationProperties OnDestroy");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "");
    EXPECT_EQ(gameObject.GetComponentCount(), 1);
}

TEST_F(ScriptCallLifetimeTest, AMessageMethodThatDestroysItsBehaviourStartsNoCoroutineOnIt)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "MessageDestroyingProbe");
    const int32_t id = behaviour.GetInstanceID();
    MessageData data = MessageData::Make(MessageParameterClass(kGameObjectClassID), static_cast<Object*>(&gameObject));
    MonoBehaviourMessageDispatch(behaviour, g_OnParticleCollisionMessage.m_Index, &data);
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "message");
}

TEST_F(ScriptCallLifetimeTest, CoroutinesOfABehaviourDestroyedOnAnInactiveGameObjectEndWithIt)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "InvokedCoroutineProbe");
    InvokeRepeatingFromScript(behaviour, "Routine", 0.0f, 0.0f);
    gameObject.SetActive(false);
    // The timed call still runs on the inactive GameObject and starts the coroutine there.
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "routine");
    DestroyObject(&gameObject);
    m_Scene.RunFrame();
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(ScriptCallLifetimeTest, AMessageGivesAManagedObjectOnlyToAParameterItsClassFits)
{
    LogCapture capture;
    GameObject& gameObject = m_Scene.MakeGameObject("Target");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "ParticleMessageProbe");
    const TypeRecord* managedObject = &GetParameterTypeRecord(3);
    ASSERT_STREQ(managedObject->className, "MonoObject");

    MessageData fitting;
    fitting.m_Type = managedObject;
    fitting.m_ManagedObject = GetOrCreateManagedWrapper(&gameObject);
    MonoBehaviourMessageDispatch(behaviour, g_OnParticleCollisionMessage.m_Index, &fitting);
    EXPECT_EQ(TakeBehaviourLog(), "particle:Target");

    MessageData mismatched;
    mismatched.m_Type = managedObject;
    mismatched.m_ManagedObject = ScriptingStringFromUTF8("not a GameObject");
    MonoBehaviourMessageDispatch(behaviour, g_OnParticleCollisionMessage.m_Index, &mismatched);
    EXPECT_EQ(TakeBehaviourLog(), "");
    EXPECT_TRUE(capture.Contains("OnParticleCollision couldn't be called because the expected parameter GameObject doesn't match String."));
}

TEST_F(ScriptCallLifetimeTest, ACollisionMessageCarriesWhatThePhysicsModuleMakesOfItsDataNeverAnEngineObject)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Target");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "ParticleMessageProbe");
    // Collision data, not an Object: wrapping it would read it as one. Without a physics module
    // the script is called with null.
    int collisionData[8] = {};
    MessageData data = MessageData::Make(MessageParameterType(kCollision2DParameterID), static_cast<void*>(collisionData));
    MonoBehaviourMessageDispatch(behaviour, g_OnCollisionEnter2DMessage.m_Index, &data);
    EXPECT_EQ(TakeBehaviourLog(), "collision2D");
}

// Added after the frame's start-of-frame calls, the behaviour starts in its first update call.
TEST_F(ScriptCallLifetimeTest, AStartThatDeactivatesItsGameObjectInTheFirstUpdateCallSkipsThatUpdate)
{
    const struct
    {
        const char* name;
        BehaviourManager* (*manager)();
        const char* update;
    } cases[] = {
        {"FixedUpdate", &GetFixedUpdateBehaviourManager, "FixedUpdate"},
        {"Update", &GetUpdateBehaviourManager, "Update"},
        {"LateUpdate", &GetLateUpdateBehaviourManager, "LateUpdate"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        GameObject& gameObject = m_Scene.MakeGameObject(row.name);
        m_Scene.AddScript(gameObject, "StartDeactivatingProbe");
        row.manager()->Update();
        EXPECT_EQ(TakeBehaviourLog(), "Start");
        EXPECT_FALSE(gameObject.IsActiveInHierarchy());
        // Once started, an active GameObject's updates run as before.
        gameObject.SetActive(true);
        row.manager()->Update();
        EXPECT_EQ(TakeBehaviourLog(), row.update);
        DestroyObject(&gameObject);
    }
}

TEST_F(ScriptCallLifetimeTest, DestroyingAGameObjectDisablesEveryChildEvenWhenOneDestroysItselfMeanwhile)
{
    GameObject& root = m_Scene.MakeGameObject("Root");
    m_Scene.AddScript(m_Scene.MakeGameObject("A", &root), "GameObjectDestroyingDisableProbe");
    m_Scene.AddScript(m_Scene.MakeGameObject("B", &root), "NamedDisableProbe");
    m_Scene.AddScript(m_Scene.MakeGameObject("C", &root), "NamedDisableProbe");
    DestroyObjectFromScript(root.GetInstanceID(), 0.0f);
    EXPECT_EQ(TakeBehaviourLog(), "A.OnDisable B.OnDisable C.OnDisable");
    m_Scene.RunFrame();
}

TEST_F(ScriptCallLifetimeTest, UnloadingAnAssetWhoseOnDisableDestroysItDeletesItOnce)
{
    auto* asset = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
    asset->SetScriptClass(BehaviourTestClass("DisableDestroyingAsset"));
    ASSERT_TRUE(asset->IsScriptableObjectKind());
    asset->SetIsPersistent(true);
    const int32_t id = asset->GetInstanceID();
    UnloadAssetFromScript(asset);
    EXPECT_EQ(TakeBehaviourLog(), "asset.OnDisable");
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
}
