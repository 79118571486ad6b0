// The object model's own operations on script components, answered by the scripting layer:
// adding a script class (and refusing scripts that cannot be components), finding a component
// by its script, destroying, cloning, and the shutdown's release of the execution-order table.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ClassLoadOrderTable.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptComponentServicesInstaller.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
// The object model's name for a managed class pointer differs from the scripting layer's.
#define ScriptingClassPtr ObjectModelClassPtr
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#undef ScriptingClassPtr

namespace
{
// The object model's raising forms, called from a script: the message is copied out first, since
// a raise leaves this frame without running destructors.
void RaiseThroughObjectModel(int32_t kind, ScriptingStringPtr message)
{
    // Zero-filled, and the copy below fills at most 255 of its 256 bytes, so the text always ends
    // in a zero; a longer message is cut there.
    char text[256] = {};
    {
        // The string lives in its own block so that it is destroyed before either raise. Declared
        // beside the buffer, its destructor would be skipped when the raise leaves the function.
        const core::string copy = ScriptingStringToUTF8(message);
        std::strncpy(text, copy.c_str(), sizeof(text) - 1);
    }
    // The one-argument forms are the object model's; the runtime's formatting ones share the names.
    void (*raiseArgument)(const char*) = &RaiseArgumentException;
    void (*raiseQuelt)(const char*) = &RaiseQueltException;
    // Kind 0 raises the argument exception and any other value the engine's own exception.
    if (kind == 0)
        raiseArgument(text);
    else
        raiseQuelt(text);
}

// The test class in the pointer type that AddComponentInternal takes. The two layers name the same
// managed class differently, so the cast changes the type and not the pointer.
ScriptingClass* ObjectModelClass(const char* name)
{
    return reinterpret_cast<ScriptingClass*>(BehaviourTestClass(name));
}

// Components are added here through GameObject's own AddComponentInternal, not through the scene's
// AddScript, so each addition passes through the installed script component services.
class ScriptComponentServicesTest : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may take a started scene
    // for granted.
    void SetUp() override { ASSERT_TRUE(m_Scene.Start()); }

    // The scripts go while the scene's manager is still there; the behaviours keep their own
    // references to the scripts' caches.
    void TearDown() override
    {
        // Looked up by id because a test may already have destroyed a script; such an id finds
        // nothing and is skipped, where a kept pointer would dangle.
        for (int32_t id : m_Scripts)
            if (Object* script = FindRegisteredObject(id))
                DestroyObjectInstance(script);
    }

    // Answers null when the class is refused; the reason then goes to the error string, if the
    // caller passed one.
    MonoBehaviour* Add(GameObject& gameObject, const char* className, core::string* error = nullptr)
    {
        Component* added = gameObject.AddComponentInternal(MonoBehaviour::GetClassTypeRecord(), ObjectModelClass(className), error);
        return AsMonoBehaviour(added);
    }

    /// A script of the class, destroyed at the end of the test.
    MonoScript* MakeScript(const char* className)
    {
        // May answer null, in which case nothing is remembered for TearDown. Callers that need the
        // script assert on the result.
        MonoScript* script = CreateMonoScriptForClass(BehaviourTestClass(className));
        if (script != nullptr)
            m_Scripts.push_back(script->GetInstanceID());
        return script;
    }

    BehaviourTestScene m_Scene;
    std::vector<int32_t> m_Scripts;
};

TEST_F(ScriptComponentServicesTest, AddingAScriptClassTakesItsScriptAndWakesTheBehaviour)
{
    // The script has to exist before the component is added, since adding looks for the class's
    // script at that moment.
    MonoScript* script = MakeScript("LifecycleProbe");
    ASSERT_NE(script, nullptr);
    GameObject& gameObject = m_Scene.MakeGameObject("Added");
    MonoBehaviour* behaviour = Add(gameObject, "LifecycleProbe");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_EQ(behaviour->GetClass(), BehaviourTestClass("LifecycleProbe"));
    EXPECT_TRUE(behaviour->IsInstanceValid());
    // No frame has run: both calls happen inside the addition itself.
    EXPECT_EQ(TakeBehaviourLog(), "Awake OnEnable");
}

TEST_F(ScriptComponentServicesTest, AClassWithoutAScriptIsAddedByTheClassAlone)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Unlisted");
    MonoBehaviour* behaviour = Add(gameObject, "StartOnlyProbe");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClass(), BehaviourTestClass("StartOnlyProbe"));
    EXPECT_TRUE(behaviour->IsInstanceValid());
}

TEST_F(ScriptComponentServicesTest, AComponentIsFoundByItsOwnScriptOnly)
{
    MonoScript* markedScript = MakeScript("MarkedComponent");
    MonoScript* otherScript = MakeScript("OtherComponent");
    ASSERT_NE(markedScript, nullptr);
    ASSERT_NE(otherScript, nullptr);
    GameObject& gameObject = m_Scene.MakeGameObject("Marked");
    MonoBehaviour* marked = Add(gameObject, "MarkedComponent");
    ASSERT_NE(marked, nullptr);
    // Both scripts' components share this one native type, so only the script argument can tell
    // them apart in the searches below.
    const TypeRecord& type = *MonoBehaviour::GetClassTypeRecord();
    EXPECT_EQ(gameObject.FindComponentOrScript(type, markedScript), marked);
    EXPECT_EQ(gameObject.FindComponentOrScript(type, otherScript), nullptr);
    EXPECT_EQ(m_Scene.MakeGameObject("Empty").FindComponentOrScript(type, markedScript), nullptr);
}

TEST_F(ScriptComponentServicesTest, ScriptsThatCannotBeComponentsAreRefusedWithTheirReason)
{
    struct Case
    {
        const char* className;
        const char* reason;
    };
    const Case cases[] = {
        {"CacheAbstract", "The script class can't be abstract!"},
        {"NotAScriptProbe", "The script needs to derive from MonoBehaviour!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        // Making a script succeeds even for a class that cannot be a component; the refusal comes
        // only when it is added.
        ASSERT_NE(MakeScript(c.className), nullptr);
        GameObject& gameObject = m_Scene.MakeGameObject("Refusing");
        core::string error;
        EXPECT_EQ(Add(gameObject, c.className, &error), nullptr);
        // The reason is searched for within the error, which may hold more text around it.
        EXPECT_NE(std::string(error.c_str()).find(c.reason), std::string::npos) << error.c_str();
        // The one component is the Transform, so a refused addition leaves nothing half-made
        // behind.
        EXPECT_EQ(gameObject.GetComponentCount(), 1);
    }
}

TEST_F(ScriptComponentServicesTest, DestroyingRunsTheScriptsLastCallsAndRefusesASecondDestroyFromOnDestroy)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Destroyed");
    MonoBehaviour* behaviour = Add(gameObject, "LifecycleProbe");
    ASSERT_NE(behaviour, nullptr);
    // Empties the log of the calls made while adding, so that the next check sees only those of
    // the destruction.
    TakeBehaviourLog();
    // Read beforehand, because the behaviour's memory is gone after DestroyObject and only its id
    // can still be asked about.
    const int32_t id = behaviour->GetInstanceID();
    DestroyObject(behaviour);
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable OnDestroy");
    EXPECT_EQ(FindRegisteredObject(id), nullptr);

    LogCapture log;
    MonoBehaviour* again = Add(gameObject, "DestroyAgainProbe");
    ASSERT_NE(again, nullptr);
    DestroyObject(again);
    // A single entry shows that the destroy requested from inside OnDestroy did not run the method
    // a second time.
    EXPECT_EQ(TakeBehaviourLog(), "OnDestroy");
    EXPECT_TRUE(log.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."));
    EXPECT_EQ(gameObject.GetComponentCount(), 1);
}

TEST_F(ScriptComponentServicesTest, AClonedGameObjectsBehaviourHasTheSameScriptAndItsOwnInstance)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Original");
    MonoBehaviour* original = Add(gameObject, "LifecycleProbe");
    ASSERT_NE(original, nullptr);
    TakeBehaviourLog();

    Object* copy = CloneObject(gameObject);
    ASSERT_NE(copy, nullptr);
    GameObject& clone = static_cast<GameObject&>(*copy);
    // Index 0 is the Transform, so the copied script component is at index 1.
    MonoBehaviour* cloned = AsMonoBehaviour(clone.GetComponentPtrAtIndex(1));
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, original);
    EXPECT_EQ(cloned->GetScriptInstanceID(), original->GetScriptInstanceID());
    EXPECT_EQ(cloned->GetClass(), original->GetClass());
    EXPECT_TRUE(cloned->IsInstanceValid());
    EXPECT_NE(cloned->GetInstance(), original->GetInstance());
    EXPECT_EQ(TakeBehaviourLog(), "Awake OnEnable");
    DestroyObject(&clone);
    // One pair of calls, from the clone's behaviour; the original is not touched by its copy's
    // destruction.
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable OnDestroy");
}

TEST_F(ScriptComponentServicesTest, WithoutTheServicesAnAddedScriptComponentHasNoScript)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Unscripted");
    WithdrawScriptComponentServices();
    MonoBehaviour* behaviour = Add(gameObject, "LifecycleProbe");
    // Put back before the first assertion: a failing ASSERT returns from the test at once and
    // would leave later tests without the services.
    InstallScriptComponentServices();
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClass(), nullptr);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(ScriptComponentServicesTest, ExceptionsRaisedByTheObjectModelReachTheCallingScript)
{
    // Binds the managed method of this name to the native function above. It must be registered
    // before the script calls it.
    RegisterInternalCall("QueltTests.NativeCalls::RaiseThroughObjectModel", reinterpret_cast<const void*>(&RaiseThroughObjectModel));
    struct Case
    {
        int32_t kind;
        const char* caught;
    };
    // The percent sign must come through unchanged, which shows that the message is passed on as
    // plain text and not read as a format. The part before the colon shows which exception type
    // was raised.
    const Case cases[] = {
        {0, "System.ArgumentException: 100% of 'x'"},
        {1, "QueltEngine.QueltException: 100% of 'x'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caught);
        // A value-type argument is handed to the runtime by address, so it needs a modifiable
        // local; the string, a managed object, is passed as the pointer itself.
        int32_t kind = c.kind;
        void* arguments[] = {&kind, ScriptingStringFromUTF8("100% of 'x'")};
        EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(
                      CallTestScript("Scenarios", "CatchFromObjectModel", arguments))).c_str()),
            c.caught);
    }
}

TEST_F(ScriptComponentServicesTest, TheShutdownReleasesTheExecutionOrderTable)
{
    CreateClassLoadOrderTable();
    ASSERT_NE(GetClassLoadOrderTable(), nullptr);
    // Taken from the services, as the shutdown reaches it, so this also checks that the scripting
    // layer filled in the entry.
    auto release = GetScriptComponentServices().releaseExecutionOrderTable;
    ASSERT_NE(release, nullptr);
    release();
    EXPECT_EQ(GetClassLoadOrderTable(), nullptr);
}
} // namespace
