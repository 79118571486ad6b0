// Script components driven through their lifecycle frame by frame: the order of the engine's
// calls, Start before the first update and its cancellation, Awake failures, destruction inside
// Awake, and the calls that disabling, deactivating and destroying make.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Gives each test a scene of its own. The tests compare the whole text of TakeBehaviourLog, which
// also empties the log, so each comparison covers just the calls since the previous one.
class MonoBehaviourTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Scene.Start()); }

    BehaviourTestScene m_Scene;
};
} // namespace

TEST_F(MonoBehaviourTest, AnAddedBehaviourIsWokenEnabledAndStartedOnceBeforeItsUpdates)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    m_Scene.AddScript(gameObject, "LifecycleProbe");
    EXPECT_EQ(TakeBehaviourLog(), "Awake OnEnable");
    m_Scene.RunFrame();
    // Start waits for the first frame and comes before FixedUpdate, not merely before Update. The
    // second frame shows that it is not repeated.
    EXPECT_EQ(TakeBehaviourLog(), "Start FixedUpdate Update LateUpdate");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "FixedUpdate Update LateUpdate");
    DestroyObject(&gameObject);
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable OnDestroy");
}

TEST_F(MonoBehaviourTest, LoadedBehavioursAreWokenByTheirGameObjectsStateAndEnabledFlag)
{
    struct Case
    {
        const char* name;
        bool active;      // the GameObject's state when the behaviour is loaded
        bool enabled;     // the behaviour's flag
        const char* load; // the calls while loading
        const char* frame;
        const char* activate; // after the GameObject becomes active and the behaviour enabled
    };
    const Case cases[] = {
        {"enabled on an active GameObject", true, true, "Awake OnEnable", "Start FixedUpdate Update LateUpdate", ""},
        // Awake without OnEnable; enabling later enables and starts it before its first update.
        {"disabled on an active GameObject", true, false, "Awake", "", "OnEnable"},
        // Nothing at all until the GameObject is active.
        {"enabled on an inactive GameObject", false, true, "", "", "Awake OnEnable"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        GameObject& gameObject = m_Scene.MakeGameObject(row.name);
        // Deactivated before the script is loaded, so that loading meets a GameObject that is
        // already inactive.
        if (!row.active)
            gameObject.SetActive(false);
        MonoBehaviour& behaviour = m_Scene.LoadScript(gameObject, "LifecycleProbe", row.enabled);
        EXPECT_EQ(TakeBehaviourLog(), row.load);
        m_Scene.RunFrame();
        EXPECT_EQ(TakeBehaviourLog(), row.frame);
        // Both calls are made for each row, though a row lacks at most one of them. No frame
        // follows, so a Start that is now due does not appear in the log.
        gameObject.SetActive(true);
        behaviour.SetEnabled(true);
        EXPECT_EQ(TakeBehaviourLog(), row.activate);
        DestroyObject(&gameObject);
        TakeBehaviourLog();
    }
}

TEST_F(MonoBehaviourTest, DisablingBeforeStartCancelsItAndEnablingSchedulesItAgain)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "StartOnlyProbe");
    behaviour.SetEnabled(false);
    m_Scene.RunFrame();
    // A second frame, so that a Start which was merely put off by one frame would be noticed too.
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "");
    EXPECT_FALSE(behaviour.DidStart());
    behaviour.SetEnabled(true);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Start");
    // Once Start has run, another round of disabling and enabling must not schedule it again.
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(MonoBehaviourTest, AnExceptionInAwakeIsLoggedAndDisablesTheBehaviour)
{
    // Awake runs inside AddScript, so the capture has to exist before that call.
    LogCapture capture;
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "ThrowingAwakeProbe");
    // OnEnable is missing: the exception disabled the behaviour before it could be enabled.
    EXPECT_EQ(TakeBehaviourLog(), "Awake");
    EXPECT_FALSE(behaviour.GetEnabled());
    EXPECT_TRUE(capture.Contains("Awake failed on purpose"));
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(MonoBehaviourTest, AwakeThatDisablesOrDestroysItsBehaviourEndsTheLifecycleThere)
{
    GameObject& disabling = m_Scene.MakeGameObject("Disabling");
    m_Scene.AddScript(disabling, "DisablingAwakeProbe");
    m_Scene.RunFrame();
    // Disabled within Awake, the behaviour gets neither OnEnable nor Start, and no OnDisable
    // either, since it was never enabled.
    EXPECT_EQ(TakeBehaviourLog(), "Awake");

    // The behaviour is gone once AddScript returns: only its GameObject is looked at.
    GameObject& destroying = m_Scene.MakeGameObject("Destroying");
    m_Scene.AddScript(destroying, "DestroyingAwakeProbe");
    m_Scene.RunFrame();
    // The script has left the GameObject's component list as well, so no entry for a destroyed
    // object remains there.
    EXPECT_EQ(destroying.GetComponentCount(), 1);
    // OnDestroy comes without OnDisable, because the behaviour was destroyed before OnEnable.
    EXPECT_EQ(TakeBehaviourLog(), "Awake OnDestroy");
}

TEST_F(MonoBehaviourTest, DeactivatingTheGameObjectDisablesAndReactivatingEnablesWithoutAnotherAwakeOrStart)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Probe");
    m_Scene.AddScript(gameObject, "LifecycleProbe");
    m_Scene.RunFrame();
    TakeBehaviourLog();
    gameObject.SetActive(false);
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "");
    // The behaviour was woken and started before, so coming back costs it just OnEnable, and the
    // frame goes straight to the updates.
    gameObject.SetActive(true);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "OnEnable FixedUpdate Update LateUpdate");
}

TEST_F(MonoBehaviourTest, NamesComeFromTheGameObjectWhenAttachedAndFromTheBehaviourOtherwise)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Holder");
    MonoBehaviour& attached = m_Scene.AddScript(gameObject, "OtherComponent");
    EXPECT_STREQ(attached.GetName(), "Holder");
    EXPECT_EQ(attached.GetScriptClassName(), "OtherComponent");
    EXPECT_EQ(attached.GetScriptFullClassName(), "QueltTests.OtherComponent");

    // Created without a GameObject, so the name set on the behaviour itself is what GetName
    // returns. No GameObject will destroy it, hence the explicit call at the end.
    auto* loose = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
    loose->SetName("Loose");
    EXPECT_STREQ(loose->GetName(), "Loose");
    DestroyObjectInstance(loose);
}
