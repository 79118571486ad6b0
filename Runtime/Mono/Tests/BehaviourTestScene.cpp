/*
 * Builds a small running world for script tests, drives it frame by frame and takes it down again.
 * Start brings up the managers and puts a clock owned by this code behind the delayed-call hook;
 * RunFrame then moves that clock and calls the managers in a fixed order. Scripts are attached in
 * one of two ways, which differ in when the class is set. Start has to succeed before frames are
 * run, because RunFrame uses the delayed-call manager without a check. The clock is shared by all
 * scenes, so one scene should live at a time.
 */
#include "Runtime/Mono/Tests/BehaviourTestScene.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
DelayedCallClockReading s_BehaviourSceneClock;

DelayedCallClockReading ReadBehaviourSceneClock()
{
    return s_BehaviourSceneClock;
}
} // namespace

bool BehaviourTestScene::Start()
{
    if (!m_Manager.Start())
        return false;
    CreateBehaviourManagers();
    // Kept so that the destructor can put the earlier hook back.
    m_PreviousClock = GetDelayedCallClockHook();
    s_BehaviourSceneClock = DelayedCallClockReading{};
    SetDelayedCallClockHook(&ReadBehaviourSceneClock);
    m_DelayedCalls = static_cast<DelayedCallManager*>(CreateObjectOfType(DelayedCallManager::GetClassTypeRecord()));
    if (m_DelayedCalls == nullptr || !SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_DelayedCalls))
        return false;
    // Drops what earlier tests logged, so the first log a test takes holds this scene's entries.
    TakeBehaviourLog();
    return true;
}

BehaviourTestScene::~BehaviourTestScene()
{
    // Newest first, so a child made under a parent goes before it. IDs are kept instead of
    // pointers because a test may have destroyed an object already; its ID then finds nothing and
    // is skipped.
    for (auto id = m_GameObjects.rbegin(); id != m_GameObjects.rend(); ++id)
    {
        if (Object* gameObject = FindRegisteredObject(*id))
            DestroyObject(gameObject);
    }
    if (m_DelayedCalls != nullptr)
        DestroyObjectInstance(m_DelayedCalls);
    SetDelayedCallClockHook(m_PreviousClock);
    TakeBehaviourLog();
}

GameObject& BehaviourTestScene::MakeGameObject(const char* name, GameObject* parent)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform"});
    if (parent != nullptr)
        gameObject.GetTransform()->SetParent(parent->GetTransform(), 0);
    m_GameObjects.push_back(gameObject.GetInstanceID());
    return gameObject;
}

MonoBehaviour& BehaviourTestScene::AddScript(GameObject& gameObject, const char* className)
{
    Component* added = gameObject.AddComponentInternal(MonoBehaviour::GetClassTypeRecord(), nullptr, nullptr);
    EXPECT_NE(added, nullptr) << className;
    auto& behaviour = static_cast<MonoBehaviour&>(*added);
    behaviour.SetScriptClass(BehaviourTestClass(className));
    return behaviour;
}

MonoBehaviour& BehaviourTestScene::LoadScript(GameObject& gameObject, const char* className, bool enabled)
{
    auto* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
    behaviour->SetScriptClass(BehaviourTestClass(className));
    // Class and enabled flag are both in place before the component is attached and its state
    // applied.
    behaviour->SetEnabled(enabled);
    gameObject.AppendComponent(*behaviour);
    behaviour->ApplyLoadedState(0);
    return *behaviour;
}

void BehaviourTestScene::RunFrame(double frameSeconds)
{
    // Three default frames add 0.75 s to frameTime.
    s_BehaviourSceneClock.frameCount += 1;
    s_BehaviourSceneClock.frameTime += frameSeconds;
    s_BehaviourSceneClock.currentTime = s_BehaviourSceneClock.frameTime;
    m_DelayedCalls->Update(kDelayedCallStartOfFrame);
    // Fixed time jumps to the frame's time, so a frame of any length runs one fixed step, not
    // several.
    s_BehaviourSceneClock.fixedTime = s_BehaviourSceneClock.frameTime;
    s_BehaviourSceneClock.currentTime = s_BehaviourSceneClock.fixedTime;
    GetFixedUpdateBehaviourManager()->Update();
    m_DelayedCalls->Update(kDelayedCallFixedStep);
    s_BehaviourSceneClock.currentTime = s_BehaviourSceneClock.frameTime;
    GetUpdateBehaviourManager()->Update();
    m_DelayedCalls->Update(kDelayedCallFrameUpdate);
    GetLateUpdateBehaviourManager()->Update();
    // A second pass in the same frame, so calls that LateUpdate leaves due need not wait for the
    // next frame.
    m_DelayedCalls->Update(kDelayedCallFrameUpdate);
    m_DelayedCalls->Update(kDelayedCallEndOfFrame);
}

std::string TakeBehaviourLog()
{
    // The cast relies on Take returning a managed string.
    ScriptingObjectPtr entries = CallTestScript("BehaviourLog", "Take", nullptr);
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(entries)).c_str();
}

ScriptingClassPtr BehaviourTestClass(const char* name)
{
    ScriptingClassPtr klass = TestScriptClass(name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

void CallBehaviourScript(MonoBehaviour& behaviour, const char* methodName, void** arguments)
{
    // -1 accepts any parameter count.
    ScriptingMethodPtr method = FindScriptingMethod(behaviour.GetClass(), methodName, -1);
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_NE(method, nullptr) << methodName;
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(method, behaviour.GetInstance(), arguments, &exception);
    EXPECT_EQ(exception, nullptr) << methodName << " threw";
}
