// What scripts ask of objects by name and type: calls by method name with their argument checked
// and converted, messages to a GameObject and its relatives, timed calls, destruction from scripts,
// and components and objects found by managed type or class name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Runs script-facing object operations in a live test scene and checks them mostly by what the
// test scripts wrote to one shared text log. A test builds GameObjects, adds scripts through
// m_Scene, performs an operation and compares the text from TakeBehaviourLog, which also empties
// the log. That emptying separates one step from the next, so entries left by set-up have to be
// taken out first. Refusals by the engine show up in a LogCapture instead, which must exist before
// the call it watches. The static helpers turn C++ values and class names into the managed objects
// and type objects the operations expect.
class ScriptObjectOperationsTest : public testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test works on a scene that did
    // not start.
    void SetUp() override { ASSERT_TRUE(m_Scene.Start()); }

    // Boxing gets only an address, so the C++ type must have the layout of the managed class named
    // beside it: int32_t for Int32, and in the next two helpers float for Single and double for
    // Double.
    static ScriptingObjectPtr BoxInt(int32_t value) { return BoxScriptingValue(GetManagedRuntimeApi().mono_get_int32_class(), &value); }
    static ScriptingObjectPtr BoxFloat(float value) { return BoxScriptingValue(GetManagedRuntimeApi().mono_get_single_class(), &value); }
    static ScriptingObjectPtr BoxDouble(double value) { return BoxScriptingValue(GetManagedRuntimeApi().mono_get_double_class(), &value); }
    // A managed string is already an object, so the pointer is reinterpreted and nothing is boxed.
    static ScriptingObjectPtr Text(const char* value) { return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8(value)); }

    // Writes the label straight into the managed field, so that log entries tell receivers on one
    // GameObject apart: the label "m1" and the method Plain give "m1.Plain".
    MonoBehaviour& Receiver(GameObject& gameObject, const char* label)
    {
        MonoBehaviour& receiver = m_Scene.AddScript(gameObject, "MessageReceiver");
        ScriptingFieldPtr field = GetScriptingClassFieldByName(receiver.GetClass(), "label");
        SetScriptingObjectReferenceField(receiver.GetInstance(), field, Text(label));
        return receiver;
    }

    // Gives the managed Type object, which is what the queries take, and not the class pointer
    // itself.
    static ScriptingObjectPtr TypeOf(const char* testClass)
    {
        return GetScriptingTypeObject(BehaviourTestClass(testClass));
    }

    // Looks in the core module rather than the test scripts' assembly, for rows that ask for an
    // engine base class.
    static ScriptingObjectPtr EngineTypeOf(const char* engineClass)
    {
        return GetScriptingTypeObject(FindScriptingClass("QueltEngine.CoreModule.dll", "QueltEngine", engineClass));
    }

    BehaviourTestScene m_Scene;
};
} // namespace

// Sends the rows one by one to the same receiver. A row ends either with a logged call, showing
// the converted value, or with an empty script log and an engine error.
TEST_F(ScriptObjectOperationsTest, NamedCallsConvertTheirArgumentOrRefuseAWrongParameterCount)
{
    struct Case
    {
        const char* method;
        // A function and not a value, so the managed argument is made just before its row is sent.
        // The row that passes null spells out its return type, because a lambda returning a bare
        // nullptr would not convert to this pointer type.
        ScriptingObjectPtr (*argument)();
        // Tenths keep fractions out of the text: the int 3 given to Heal arrives as 3.0 and logs
        // 30, and 1.5 given to Scale logs 15. Count logs its int unchanged.
        const char* called; // what the receiver logs (fractions in tenths)
        const char* error;  // a logged error, or ""
    };
    // Count does exist; the managed lookup also weighs the argument's type, so a number that
    // cannot become an int is reported as a method not found.
    constexpr const char* kNoCount = "Method 'QueltTests.MessageReceiver.Count' not found.";
    // The limit applies to the truncated value: the double 2147483647.9 becomes 2147483647 and
    // -2147483648.9 becomes -2147483648, both still ints, while 2147483648.0 is the first whole
    // number too large. The float row uses 2147483520 because floats just below 2^31 are 128
    // apart, which makes it the largest one that fits.
    const Case cases[] = {
        {"Heal", [] { return BoxInt(3); }, "r.Heal30", ""},
        // Float to int truncates toward zero.
        {"Count", [] { return BoxFloat(2.9f); }, "r.Count2", ""},
        {"Count", [] { return BoxFloat(-2.9f); }, "r.Count-2", ""},
        // The ends of the int range convert; past them, or NaN, there is no conversion, and the
        // managed call that is asked instead refuses the argument.
        {"Count", [] { return BoxFloat(2147483520.0f); }, "r.Count2147483520", ""},
        {"Count", [] { return BoxDouble(2147483647.9); }, "r.Count2147483647", ""},
        {"Count", [] { return BoxDouble(-2147483648.9); }, "r.Count-2147483648", ""},
        {"Count", [] { return BoxFloat(3e9f); }, "", kNoCount},
        {"Count", [] { return BoxFloat(-3e9f); }, "", kNoCount},
        {"Count", [] { return BoxDouble(2147483648.0); }, "", kNoCount},
        {"Count", [] { return BoxFloat(std::numeric_limits<float>::quiet_NaN()); }, "", kNoCount},
        {"Count", [] { return BoxDouble(std::numeric_limits<double>::infinity()); }, "", kNoCount},
        {"Scale", [] { return BoxFloat(1.5f); }, "r.Scale15", ""},
        {"Named", [] { return Text("hi"); }, "r.Named:hi", ""},
        // A method without parameters ignores the argument.
        {"Plain", [] { return BoxInt(4); }, "r.Plain", ""},
        {"Pair", [] { return BoxInt(1); }, "",
            "Failed to call function Pair of class MessageReceiver\nCalling function Pair with 1 parameter but the function requires 2."},
        {"Hit", []() -> ScriptingObjectPtr { return nullptr; }, "",
            "Failed to call function Hit of class MessageReceiver\nCalling function Hit with no parameters but the function requires 1."},
    };
    GameObject& gameObject = m_Scene.MakeGameObject("Target");
    Receiver(gameObject, "r");
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.method);
        // A fresh capture for the row, so an error from an earlier row cannot satisfy this one.
        LogCapture capture;
        // True even for the refused rows: the result tells that a script has a method of that
        // name, not that the method ran.
        EXPECT_TRUE(SendMessageToGameObject(gameObject, row.method, row.argument()));
        EXPECT_EQ(TakeBehaviourLog(), row.called);
        if (row.error[0] != '\0')
        {
            EXPECT_TRUE(capture.Contains(row.error)) << testing::PrintToString(capture.Messages());
        }
    }
}

// The counterpart of the numeric rows above: an int has no direct route to a string parameter, so
// the method must not run and the refusal must be visible in the log.
TEST_F(ScriptObjectOperationsTest, AnArgumentThatCannotBePassedDirectlyGoesThroughTheManagedCall)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Target");
    Receiver(gameObject, "r");
    LogCapture capture;
    // No conversion from int to string: the managed InvokeMember is asked, and its refusal logged.
    SendMessageToGameObject(gameObject, "Named", BoxInt(5));
    EXPECT_EQ(TakeBehaviourLog(), "");
    // Holds for whatever text the managed side gives; only the presence of an entry is checked.
    EXPECT_FALSE(capture.Empty());
}

// Root holds Middle, which holds Leaf, and the messages start at Middle, so the log shows which
// way a delivery went and in what order.
TEST_F(ScriptObjectOperationsTest, MessagesReachTheScriptsOfTheGameObjectItsParentsOrItsDescendants)
{
    GameObject& root = m_Scene.MakeGameObject("Root");
    GameObject& middle = m_Scene.MakeGameObject("Middle", &root);
    GameObject& leaf = m_Scene.MakeGameObject("Leaf", &middle);
    Receiver(root, "root");
    Receiver(middle, "m1");
    // Two receivers on one GameObject show that delivery does not stop at the first script, and
    // that scripts are called in the order they were added.
    Receiver(middle, "m2");
    Receiver(leaf, "leaf");
    // Drops anything logged while the receivers were added, so the first comparison sees
    // deliveries alone.
    TakeBehaviourLog();

    EXPECT_TRUE(SendMessageToGameObject(middle, "Plain", nullptr));
    EXPECT_EQ(TakeBehaviourLog(), "m1.Plain m2.Plain");
    // Upwards means the GameObject itself first and then its ancestors; Leaf, below it, stays out.
    EXPECT_TRUE(SendMessageUpwardsFromGameObject(middle, "Plain", nullptr));
    EXPECT_EQ(TakeBehaviourLog(), "m1.Plain m2.Plain root.Plain");
    // The broadcast also begins with the GameObject's own scripts, then goes down; Root is not
    // called.
    EXPECT_TRUE(BroadcastMessageFromGameObject(middle, "Plain", nullptr));
    EXPECT_EQ(TakeBehaviourLog(), "m1.Plain m2.Plain leaf.Plain");
    // False because neither script on Middle has the method.
    EXPECT_FALSE(SendMessageToGameObject(middle, "NoSuchMethod", nullptr));

    // Leaf has a script with Plain, but an inactive GameObject gets no delivery, and the result is
    // the same as when nobody has the method.
    leaf.SetActive(false);
    EXPECT_FALSE(SendMessageToGameObject(leaf, "Plain", nullptr));
    EXPECT_EQ(TakeBehaviourLog(), "");
}

// The handler destroys the GameObject during the call, taking the second receiver with it. The
// delivery loop must notice this before it moves on, or it would call a script that is gone.
TEST_F(ScriptObjectOperationsTest, AReceiverThatDestroysItsGameObjectEndsTheDelivery)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Target");
    Receiver(gameObject, "first");
    Receiver(gameObject, "second");
    // Read beforehand, because the reference is dead after the send; the registry can still be
    // asked by ID.
    const int32_t id = gameObject.GetInstanceID();
    TakeBehaviourLog();
    // Still true, since the first receiver took the message before the GameObject went away.
    EXPECT_TRUE(SendMessageToGameObject(gameObject, "DestroyOwner", nullptr));
    EXPECT_EQ(TakeBehaviourLog(), "first.DestroyOwner");
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
}

// Takes the delay and then the repeat rate, in seconds. The expected frames agree with a step of a
// quarter second: Pong is due at 0.25, Ping at 0.5 and, repeating, again at 0.75.
TEST_F(ScriptObjectOperationsTest, InvokeRunsOnceOrRepeatsAndCancellingByNameLeavesTheOthers)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Invoker");
    MonoBehaviour& probe = m_Scene.AddScript(gameObject, "InvokeProbe");
    InvokeRepeatingFromScript(probe, "Ping", 0.5f, 0.25f);
    // A rate of zero means a single call, which is why Pong is no longer pending after the frames.
    InvokeRepeatingFromScript(probe, "Pong", 0.25f, 0.0f);
    // With no delay this would come due in the first frame, where the log shows "pong" alone.
    InvokeRepeatingFromScript(probe, "WithParameter", 0.0f, 0.0f);
    EXPECT_TRUE(IsInvokingByName(probe, "Ping"));
    EXPECT_TRUE(IsInvokingAny(probe));
    const char* frames[] = {"pong", "ping", "ping"};
    for (const char* expected : frames)
    {
        m_Scene.RunFrame();
        EXPECT_EQ(TakeBehaviourLog(), expected);
    }
    // The one-shot calls are gone; the method with a parameter was never called.
    EXPECT_FALSE(IsInvokingByName(probe, "Pong"));
    EXPECT_FALSE(IsInvokingByName(probe, "WithParameter"));
    // Ten seconds away, so Pong is certainly still waiting when Ping is cancelled by name.
    InvokeRepeatingFromScript(probe, "Pong", 10.0f, 0.0f);
    CancelInvokeByName(probe, "Ping");
    EXPECT_FALSE(IsInvokingByName(probe, "Ping"));
    EXPECT_TRUE(IsInvokingByName(probe, "Pong"));
    CancelAllInvokes(probe);
    EXPECT_FALSE(IsInvokingAny(probe));
}

// Goes through the managed TryRepeat, which logs either the exception's message or "scheduled".
// The minimum itself is refused, and so is NaN, so the check must not let a value through merely
// because a comparison with it is false. Zero is exempt, as it asks for one call.
TEST_F(ScriptObjectOperationsTest, ARepeatRateAtOrBelowTheMinimumRaisesAndSchedulesNothing)
{
    struct Case
    {
        float rate;
        const char* logged;
    };
    const Case cases[] = {
        {0.00001f, "raised:Invoke repeat rate has to be larger than 0.00001F)"},
        {-1.0f, "raised:Invoke repeat rate has to be larger than 0.00001F)"},
        {std::numeric_limits<float>::quiet_NaN(), "raised:Invoke repeat rate has to be larger than 0.00001F)"},
        {0.0f, "scheduled"},
        {0.00002f, "scheduled"},
    };
    GameObject& gameObject = m_Scene.MakeGameObject("Invoker");
    MonoBehaviour& probe = m_Scene.AddScript(gameObject, "InvokeProbe");
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.rate);
        // The row is const, and the argument array needs a plain pointer; a value type is passed
        // to managed code by address.
        float rate = row.rate;
        void* arguments[] = {&rate};
        CallBehaviourScript(probe, "TryRepeat", arguments);
        EXPECT_EQ(TakeBehaviourLog(), row.logged);
        EXPECT_EQ(IsInvokingByName(probe, "Ping"), std::string(row.logged) == "scheduled");
        // Without this, the call scheduled by the 0.0 row would still be pending and make the next
        // row's check pass by itself.
        CancelAllInvokes(probe);
    }
}

// Destruction from a script has two stages: behaviours are disabled during the call, and the
// objects go away when a frame runs. The first stage reaches the GameObject and its direct
// children but no deeper, so the grandchild's behaviour stays enabled.
TEST_F(ScriptObjectOperationsTest, DestroyWithoutDelayDisablesTheBehavioursOfTheGameObjectAndItsChildrenAtOnce)
{
    GameObject& root = m_Scene.MakeGameObject("Root");
    GameObject& child = m_Scene.MakeGameObject("Child", &root);
    GameObject& grandchild = m_Scene.MakeGameObject("Grandchild", &child);
    MonoBehaviour& onRoot = m_Scene.AddScript(root, "OtherComponent");
    MonoBehaviour& onChild = m_Scene.AddScript(child, "OtherComponent");
    MonoBehaviour& onGrandchild = m_Scene.AddScript(grandchild, "OtherComponent");
    const int32_t rootID = root.GetInstanceID();
    DestroyObjectFromScript(rootID, 0.0f);
    EXPECT_FALSE(onRoot.GetEnabled());
    EXPECT_FALSE(onChild.GetEnabled());
    EXPECT_TRUE(onGrandchild.GetEnabled());
    // Still registered after the call, so scripts can reach the object until the frame has run.
    EXPECT_NE(FindRegisteredObject(rootID), nullptr);
    m_Scene.RunFrame();
    EXPECT_EQ(FindRegisteredObject(rootID), nullptr);
}

// Root has OtherComponent, and its children Child and Hidden have MarkedComponent, with Hidden
// inactive. The counts follow from that: Behaviour matches the scripts on Root and Child and gives
// 2, while MarkedComponent gives 1, or 2 with inactive ones included.
TEST_F(ScriptObjectOperationsTest, ComponentQueriesMatchEngineClassesScriptClassesAndInterfaces)
{
    GameObject& root = m_Scene.MakeGameObject("Root");
    GameObject& child = m_Scene.MakeGameObject("Child", &root);
    GameObject& hidden = m_Scene.MakeGameObject("Hidden", &root);
    m_Scene.AddScript(root, "OtherComponent");
    m_Scene.AddScript(child, "MarkedComponent");
    m_Scene.AddScript(hidden, "MarkedComponent");
    hidden.SetActive(false);

    struct Case
    {
        const char* name;
        ScriptingObjectPtr type;
        GameObject* from;
        bool recursive;
        bool includeInactive;
        // 0 searches down through the children and 1 up through the parents; any other value, such
        // as 5, finds nothing.
        int32_t direction;
        int matches;
    };
    const Case cases[] = {
        {"script class on the GameObject alone", TypeOf("MarkedComponent"), &root, false, false, 0, 0},
        {"script class in the active children", TypeOf("MarkedComponent"), &root, true, false, 0, 1},
        {"script class in every child", TypeOf("MarkedComponent"), &root, true, true, 0, 2},
        {"an interface in every child", TypeOf("IProbeMarker"), &root, true, true, 0, 2},
        // Every script component is a Behaviour, the engine class.
        {"engine class in the active children", EngineTypeOf("Behaviour"), &root, true, false, 0, 2},
        {"script class in the parents", TypeOf("OtherComponent"), &child, true, false, 1, 1},
        // An inactive GameObject's own components are still searched by a children query.
        {"from an inactive GameObject", TypeOf("MarkedComponent"), &hidden, true, false, 0, 1},
        {"an unknown direction", TypeOf("MarkedComponent"), &root, true, true, 5, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        ComponentQuery query;
        query.gameObject = row.from;
        query.type = row.type;
        query.recursive = row.recursive;
        query.includeInactive = row.includeInactive;
        query.direction = row.direction;
        // Without singleResult the answer is a managed array, hence the cast. The same query is
        // then run again for one object, which must be null exactly when the array was empty.
        ScriptingArrayPtr all = reinterpret_cast<ScriptingArrayPtr>(ExecuteComponentQuery(query));
        EXPECT_EQ(GetScriptingArrayLength(all), row.matches);
        query.singleResult = true;
        EXPECT_EQ(ExecuteComponentQuery(query) != nullptr, row.matches != 0);
    }
    EXPECT_NE(GetComponentByManagedTypeFast(child, TypeOf("IProbeMarker")), nullptr);
    // The fast lookup stays on the GameObject it is given: Child has the component, yet asking
    // Root gives null.
    EXPECT_EQ(GetComponentByManagedTypeFast(root, TypeOf("MarkedComponent")), nullptr);
}

// Engine classes are asked for by bare name and script classes with their namespace. A script
// match gives back the managed instance the component already has.
TEST_F(ScriptObjectOperationsTest, ComponentsAreFoundByEngineClassNameOrScriptClassName)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Holder");
    MonoBehaviour& marked = m_Scene.AddScript(gameObject, "MarkedComponent");
    EXPECT_EQ(GetComponentByName(gameObject, "QueltTests.MarkedComponent"), marked.GetInstance());
    EXPECT_NE(GetComponentByName(gameObject, "Transform"), nullptr);
    // An engine component class the GameObject lacks: no script is searched.
    EXPECT_EQ(GetComponentByName(gameObject, "Camera"), nullptr);
    EXPECT_EQ(GetComponentByName(gameObject, "QueltTests.OtherComponent"), nullptr);
    EXPECT_EQ(GetComponentByName(gameObject, ""), nullptr);
}

// Two scripts of one class, one on an inactive GameObject, give 1 for the scene search and 2 for
// the search of all objects.
TEST_F(ScriptObjectOperationsTest, FindingObjectsInTheSceneLeavesOutThoseOfInactiveGameObjects)
{
    GameObject& shown = m_Scene.MakeGameObject("Shown");
    GameObject& hidden = m_Scene.MakeGameObject("Hidden");
    m_Scene.AddScript(shown, "MarkedComponent");
    m_Scene.AddScript(hidden, "MarkedComponent");
    hidden.SetActive(false);
    EXPECT_EQ(GetScriptingArrayLength(FindAllObjectsOfType(TypeOf("MarkedComponent"), kFindObjectsInScene)), 1);
    EXPECT_EQ(GetScriptingArrayLength(FindAllObjectsOfType(TypeOf("MarkedComponent"), kFindObjectsAll)), 2);

    LogCapture capture;
    // An invalid type gives null and a logged error, not an empty array.
    EXPECT_EQ(FindAllObjectsOfType(nullptr, kFindObjectsAll), nullptr);
    EXPECT_TRUE(capture.Contains("FindAllObjectsOfType: Invalid Type"));
    // A real managed type, but not derived from the engine's Object; the error names it without
    // its namespace.
    ScriptingObjectPtr plain = GetScriptingTypeObject(GetCommonScriptingClasses().string);
    EXPECT_EQ(FindAllObjectsOfType(plain, kFindObjectsAll), nullptr);
    EXPECT_TRUE(capture.Contains("The type has to be derived from QueltEngine.Object. Type is String."));
}
