#pragma once
// Test helper: a small world for script components. The test runtime with a MonoManager, a
// delayed-call manager on a clock of the scene's own, GameObjects made through the object model,
// and frames run in the player loop's order (start-of-frame calls, one fixed step, Update and its
// calls, LateUpdate and its calls, end-of-frame calls). What the test scripts log is read back
// with TakeLog. Main thread.
//
//     BehaviourTestScene scene;
//     ASSERT_TRUE(scene.Start());
//     MonoBehaviour& probe = scene.AddScript(scene.MakeGameObject("Probe"), "LifecycleProbe");
//     scene.RunFrame();
//     EXPECT_EQ(TakeBehaviourLog(), "Start FixedUpdate Update LateUpdate");
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallClock.h"

class DelayedCallManager;
class GameObject;
class MonoBehaviour;

class BehaviourTestScene
{
public:
    BehaviourTestScene() = default;
    /// Destroys every GameObject it made that still exists, then the managers.
    ~BehaviourTestScene();
    BehaviourTestScene(const BehaviourTestScene&) = delete;
    BehaviourTestScene& operator=(const BehaviourTestScene&) = delete;

    /// False when the runtime or the managers cannot be had.
    bool Start();

    /// An active GameObject with a Transform (under `parent` when given).
    GameObject& MakeGameObject(const char* name, GameObject* parent = nullptr);
    /// Adds a script component of the test scripts' class as AddComponent does: attached, state
    /// applied, then the class set (Awake and OnEnable run here when the GameObject is active).
    MonoBehaviour& AddScript(GameObject& gameObject, const char* className);
    /// A script component as a scene load makes it: the class set first, enabled or not, then
    /// attached and its loaded state applied.
    MonoBehaviour& LoadScript(GameObject& gameObject, const char* className, bool enabled);

    /// One frame of `frameSeconds` on the clock.
    void RunFrame(double frameSeconds = 0.25);
    DelayedCallManager& GetDelayedCalls() { return *m_DelayedCalls; }

private:
    MonoManagerTestScope m_Manager;
    DelayedCallManager* m_DelayedCalls = nullptr;
    DelayedCallClockHook m_PreviousClock = nullptr;
    std::vector<int32_t> m_GameObjects;
};

/// What the test scripts logged since the last call, entries separated by one space.
std::string TakeBehaviourLog();
/// The class of the test scripts.
ScriptingClassPtr BehaviourTestClass(const char* name);
/// Calls a public instance method of the behaviour's script with at most one argument.
void CallBehaviourScript(MonoBehaviour& behaviour, const char* methodName, void** arguments);
