// The rendering, GUI and audio hooks of compiled script components, through stand-ins of the
// subsystems that call them: a camera's image effects and the render manager's OnRenderObject
// list, the immediate-mode GUI module and the audio module; and what the class's initialisation
// registers: the animation binding of the enabled state and two renamed stored fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourEnabledBinding.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

// What the test audio module hands out for a handle.
class ScriptAudioFilter
{
public:
    // One-based: the filter at index 0 of TestAudioModule::m_Filters has handle 1, which leaves 0
    // free to mean that no filter was made.
    uint64_t handle = 0;
    // Starts as true, so a test that finds false knows the behaviour went through
    // SetScriptFilterBypass.
    bool bypassed = true;
};

namespace
{
// The rendering subsystem's side: GameObjects named "Camera" have a camera (their Transform
// stands for it), whose image effects are recorded; the OnRenderObject list is a plain head.
struct TestRenderer
{
    // One instance for the whole process, because the service functions below are plain function
    // pointers and can carry no state of their own. What a test leaves in it would reach the next
    // one, so SetUp resets both members.
    static TestRenderer& Get()
    {
        static TestRenderer renderer;
        return renderer;
    }
    std::vector<ScriptImageEffect> effects;
    // The list's head, which belongs to no behaviour and so has a null owner. It has to be linked
    // to itself by MakeEmpty before RenderObjectBehaviours may walk it, which SetUp sees to.
    BehaviourListNode renderObjects{nullptr};
};

// Null for another name is how a test gets a GameObject without a camera. The Transform serves as
// the camera because the effect functions ignore which component they are given.
Component* FindTestCamera(GameObject& gameObject)
{
    return std::string(gameObject.GetName()) == "Camera" ? gameObject.GetTransform() : nullptr;
}

void AddTestImageEffect(Component& camera, const ScriptImageEffect& effect)
{
    (void)camera;
    TestRenderer::Get().effects.push_back(effect);
}

// An effect is identified by the pair of userData and callback. The two flags are not compared, so
// a removal need not repeat the values the effect was added with.
void RemoveTestImageEffect(Component& camera, const ScriptImageEffect& effect)
{
    (void)camera;
    std::vector<ScriptImageEffect>& effects = TestRenderer::Get().effects;
    std::erase_if(effects, [&](const ScriptImageEffect& held) { return held.userData == effect.userData && held.callback == effect.callback; });
}

// The head lives in the static renderer, so its address stays valid across tests while nodes link
// to it.
BehaviourListNode* GetTestRenderObjectList()
{
    return &TestRenderer::Get().renderObjects;
}

// The functions are given by position, in the order find, add, remove, list. The table has static
// storage, so the pointer passed to SetScriptRenderServices outlives each test.
constexpr ScriptRenderServices kTestRenderServices{&FindTestCamera, &AddTestImageEffect, &RemoveTestImageEffect, &GetTestRenderObjectList};

// The render manager's pass over its list.
std::vector<MonoBehaviour*> RenderObjectBehaviours()
{
    // The behaviours are copied out before one is called, so a call that unlinks its own node
    // cannot disturb the walk.
    std::vector<MonoBehaviour*> behaviours;
    BehaviourListNode& head = TestRenderer::Get().renderObjects;
    // The list is circular: the walk ends on coming back to the head, and an empty list, whose
    // head points to itself, ends it at once.
    for (BehaviourListNode* node = head.next; node != &head; node = node->next)
        behaviours.push_back(AsMonoBehaviour(node->owner));
    return behaviours;
}

// Stands for the GUI subsystem: it keeps the joined behaviours in its own list, records what the
// last pass was given and runs the script's method, so that a test can follow DoGUI from the
// behaviour to the script and back.
class TestGUIModule : public IMGUIModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    // The 6 is a recognisable answer that the test expects back from the behaviour's
    // GetGUITargetMask.
    int32_t GetGUITargetMask(MonoClass* scriptClass) const override { return scriptClass != nullptr ? 6 : 0; }
    void AddOnGUIBehaviour(BehaviourListNode& node) override
    {
        // A node can be in one list at a time, so it leaves the list it may be in before it is
        // appended here.
        node.Unlink();
        CircularListLinks::Append(m_Behaviours, node);
    }
    // The parameters arrive with the third value first. They are stored back in the caller's
    // order, so DoGUI(1, 2, 3) leaves {1, 2, 3} in m_Arguments.
    int32_t CallOnGUI(int32_t third, ObjectGUIState& state, int32_t first, int32_t second, MonoMethod* onGUI, int32_t instanceID) override
    {
        m_Arguments = {first, second, third};
        m_State = &state;
        // The call names the behaviour by instance ID, so the object is looked up in the registry
        // before its managed instance can be used.
        MonoBehaviour* behaviour = AsMonoBehaviour(FindRegisteredObject(instanceID));
        ScriptingObjectPtr exception = nullptr;
        InvokeScriptingMethod(onGUI, behaviour->GetInstance(), nullptr, &exception);
        // A value nothing else here produces: DoGUI returning 7 shows that the module was reached
        // and that its result was passed on.
        return 7;
    }
    // Compares the nodes' owners, so it tells whether this very behaviour has joined, whatever
    // else is in the list.
    bool Holds(MonoBehaviour& behaviour) const
    {
        for (const BehaviourListNode* node = m_Behaviours.next; node != &m_Behaviours; node = node->next)
            if (node->owner == &behaviour)
                return true;
        return false;
    }
    // Without this the head would not point to itself, and neither Append nor the walk in Holds
    // could rely on its links.
    TestGUIModule() { CircularListLinks::MakeEmpty(m_Behaviours); }

    std::vector<int32_t> m_Arguments;
    ObjectGUIState* m_State = nullptr;
    BehaviourListNode m_Behaviours{nullptr};
};

// Stands for the audio subsystem. Filters are kept until the module is destroyed, even after their
// release, so tests can still read them and a handle keeps matching its index.
class TestAudioModule : public AudioModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    uint64_t CreateScriptFilter(Object& behaviour) override
    {
        // The size is read before the new filter is appended, so the first one gets handle 1 and
        // sits at index 0.
        m_Filters.push_back(new ScriptAudioFilter{uint64_t(m_Filters.size() + 1), true});
        m_Owners.push_back(&behaviour);
        return m_Filters.back()->handle;
    }
    ScriptAudioFilter* GetCreatedScriptFilter(uint64_t handle) override { return Find(handle); }
    ScriptAudioFilter* GetScriptFilter(uint64_t handle) override { return Find(handle); }
    void SetScriptFilterBypass(ScriptAudioFilter& filter, bool bypass) override { filter.bypassed = bypass; }
    // Only notes the handle. Zero is noted as well, which lets a test see the release made by a
    // behaviour that never had a filter.
    void ReleaseScriptFilter(uint64_t handle) override { m_Released.push_back(handle); }
    ~TestAudioModule() override
    {
        for (ScriptAudioFilter* filter : m_Filters)
            delete filter;
    }
    // With two filters, handle 2 gives index 1, while 0 and 3 give null.
    ScriptAudioFilter* Find(uint64_t handle) const { return handle != 0 && handle <= m_Filters.size() ? m_Filters[handle - 1] : nullptr; }

    std::vector<ScriptAudioFilter*> m_Filters;
    std::vector<Object*> m_Owners;
    std::vector<uint64_t> m_Released;
};

// Remembers the last binding registered and how it was withdrawn. It does not own the binding: the
// class that registers it also frees it.
class TestAnimationModule : public AnimationModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier, CustomFloatPropertyBinding* binding) override
    {
        m_Type = &type;
        m_Identifier = bindingIdentifier;
        m_Binding = binding;
    }
    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier) override
    {
        // A withdrawal counts only with the type and identifier of the registration. Otherwise
        // m_Binding stays set, and the test that expects null fails.
        if (m_Binding == nullptr || &type != m_Type || bindingIdentifier != m_Identifier)
            return;
        // Still alive here, or the owner freed it before withdrawing it.
        uint32_t attribute = 0;
        m_WithdrawnWhileAlive = m_Binding->GenerateBinding("m_Enabled", false, attribute);
        // Kept so that a test can compare the address after the withdrawal. By then the owner may
        // have freed the object, so it must not be dereferenced.
        m_Withdrawn = m_Binding;
        m_Binding = nullptr;
    }
    const TypeRecord* m_Type = nullptr;
    int32_t m_Identifier = 0;
    CustomFloatPropertyBinding* m_Binding = nullptr;
    CustomFloatPropertyBinding* m_Withdrawn = nullptr;
    bool m_WithdrawnWhileAlive = false;
};

class MonoBehaviourHooksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // scene that did not start.
        ASSERT_TRUE(m_Scene.Start());
        TestRenderer::Get().effects.clear();
        CircularListLinks::MakeEmpty(TestRenderer::Get().renderObjects);
    }
    // The modules are locals of the test bodies and are already destroyed here, while m_Scene
    // lives until the fixture's destructor. Clearing the pointers keeps the scene's own clean-up,
    // and the next test, from calling into them.
    void TearDown() override
    {
        SetScriptRenderServices(nullptr);
        SetIMGUIModuleInterface(nullptr);
        SetAudioModuleInterface(nullptr);
        SetAnimationModuleInterface(nullptr);
    }

    BehaviourTestScene m_Scene;
};
} // namespace

TEST_F(MonoBehaviourHooksTest, AnImageEffectIsRegisteredWithTheCameraWithTheFlagsOfItsAttributes)
{
    SetScriptRenderServices(&kTestRenderServices);
    struct Case
    {
        const char* className;
        const char* gameObject;
        bool registered;
        bool transformsToLDR;
        bool opaque;
    };
    // The GameObject's name decides whether FindTestCamera finds a camera, and the class decides
    // whether there is an effect to add. The third row lacks the camera, and the fourth has one
    // but a script that registers no effect.
    const Case cases[] = {
        {"RenderHookProbe", "Camera", true, false, true},
        {"LdrImageEffectProbe", "Camera", true, true, false},
        {"RenderHookProbe", "No camera", false, false, false},
        {"LifecycleProbe", "Camera", false, false, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(std::string(row.className) + " on " + row.gameObject);
        GameObject& gameObject = m_Scene.MakeGameObject(row.gameObject);
        MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, row.className);
        std::vector<ScriptImageEffect>& effects = TestRenderer::Get().effects;
        // Fatal on a mismatch, because the checks below read effects[0].
        ASSERT_EQ(effects.size(), row.registered ? 1u : 0u);
        if (row.registered)
        {
            EXPECT_EQ(effects[0].userData, &behaviour);
            EXPECT_EQ(effects[0].transformsToLDR, row.transformsToLDR);
            EXPECT_EQ(effects[0].opaque, row.opaque);
        }
        // Leaving the managers takes the effect off the camera.
        behaviour.SetEnabled(false);
        EXPECT_TRUE(effects.empty());
        // The rows share the scene, the renderer and the log, so each one removes its GameObject
        // and empties the log for the next.
        DestroyObject(&gameObject);
        TakeBehaviourLog();
    }
}

// Start runs inside the rendering call and destroys the behaviour, so the code that called Start
// must not go on to the script's method or touch the object again.
TEST_F(MonoBehaviourHooksTest, ARenderingCallWhoseStartDestroysTheBehaviourStopsThere)
{
    SetScriptRenderServices(&kTestRenderServices);
    struct Case
    {
        const char* what;
        bool imageEffect;
    };
    const Case cases[] = {
        {"OnRenderImage", true},
        {"OnRenderObject", false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        GameObject& gameObject = m_Scene.MakeGameObject("Camera");
        MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "StartDestroyingRenderHookProbe");
        // Taken while the behaviour exists. After the rendering call the reference dangles, and
        // only the ID can still be asked about.
        const int32_t id = behaviour.GetInstanceID();
        // Drops what adding the script logged, so the check below sees just the calls made by the
        // rendering hook.
        TakeBehaviourLog();
        ASSERT_EQ(TestRenderer::Get().effects.size(), 1u);
        // A copy, not a reference: destroying the behaviour erases the element from the vector
        // while the callback is still running.
        const ScriptImageEffect effect = TestRenderer::Get().effects[0];

        if (row.imageEffect)
            effect.callback(effect.userData, nullptr, nullptr);
        else
            behaviour.CallOnRenderObject();

        // Start alone in the log shows that the rendering method was not called on the destroyed
        // behaviour.
        EXPECT_EQ(TakeBehaviourLog(), "Start");
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        EXPECT_TRUE(TestRenderer::Get().effects.empty());
        // Start destroyed the behaviour and not its GameObject, which still has to go before the
        // next row makes another one.
        DestroyObject(&gameObject);
    }
}

TEST_F(MonoBehaviourHooksTest, RenderingCallsRunStartFirstAndStopWhenTheBehaviourLeaves)
{
    SetScriptRenderServices(&kTestRenderServices);
    GameObject& gameObject = m_Scene.MakeGameObject("Camera");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "RenderHookProbe");
    TakeBehaviourLog();
    ASSERT_EQ(RenderObjectBehaviours(), std::vector<MonoBehaviour*>{&behaviour});
    RenderObjectBehaviours()[0]->CallOnRenderObject();
    // No frame has run yet, so the rendering call itself has to bring Start about, and before the
    // script's method.
    EXPECT_EQ(TakeBehaviourLog(), "Start OnRenderObject");

    const ScriptImageEffect effect = TestRenderer::Get().effects.at(0);
    effect.callback(effect.userData, nullptr, nullptr);
    // Start is not repeated by the second hook. The two null arguments passed to the callback
    // reach the script, which logs them.
    EXPECT_EQ(TakeBehaviourLog(), "OnRenderImage null null");

    behaviour.SetEnabled(false);
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable");
    EXPECT_TRUE(RenderObjectBehaviours().empty());
    behaviour.SetEnabled(true);
    // Exactly one entry after enabling again: the behaviour rejoins without leaving an older node
    // behind.
    EXPECT_EQ(RenderObjectBehaviours(), std::vector<MonoBehaviour*>{&behaviour});
    DestroyObject(&gameObject);
    EXPECT_TRUE(RenderObjectBehaviours().empty());
}

// No services are set, and the previous test's TearDown cleared its own. The script has both hooks
// and the GameObject has the camera's name, so the missing services are the one reason for nothing
// being registered.
TEST_F(MonoBehaviourHooksTest, WithoutRenderingServicesNothingIsRegistered)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Camera");
    m_Scene.AddScript(gameObject, "RenderHookProbe");
    EXPECT_TRUE(TestRenderer::Get().effects.empty());
    EXPECT_TRUE(RenderObjectBehaviours().empty());
}

TEST_F(MonoBehaviourHooksTest, OnGUIGoesThroughTheGUIModuleAfterStart)
{
    TestGUIModule gui;
    SetIMGUIModuleInterface(&gui);
    GameObject& gameObject = m_Scene.MakeGameObject("Panel");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "GUIProbe");
    TakeBehaviourLog();
    EXPECT_TRUE(gui.Holds(behaviour));
    EXPECT_EQ(behaviour.GetGUITargetMask(), 6);

    // The first pass comes before any frame, so it runs Start ahead of OnGUI. The second pass
    // below logs OnGUI alone.
    EXPECT_EQ(behaviour.DoGUI(1, 2, 3), 7);
    EXPECT_EQ(TakeBehaviourLog(), "Start OnGUI");
    EXPECT_EQ(gui.m_Arguments, (std::vector<int32_t>{1, 2, 3}));
    // One record per behaviour, kept between passes.
    EXPECT_EQ(gui.m_State, &behaviour.GetOrCreateGUIState());
    behaviour.DoGUI(0, 0, 0);
    EXPECT_EQ(gui.m_State, &behaviour.GetOrCreateGUIState());
    EXPECT_EQ(TakeBehaviourLog(), "OnGUI");

    // This also takes the node off the list whose head is inside the local module, which is gone
    // once the test returns.
    behaviour.SetEnabled(false);
    EXPECT_FALSE(gui.Holds(behaviour));
    // A script without OnGUI has no pass to run.
    MonoBehaviour& plain = m_Scene.AddScript(gameObject, "StartOnlyProbe");
    // The module would have answered 7, so 0 shows that the pass ended before reaching it.
    EXPECT_EQ(plain.DoGUI(1, 2, 3), 0);
    EXPECT_FALSE(gui.Holds(plain));
}

TEST_F(MonoBehaviourHooksTest, OnGUIWithoutTheGUIModuleIsReportedEachTimeTheBehaviourJoins)
{
    // Made before the script is added, because the first report comes while the behaviour joins.
    ConsoleCapture console;
    GameObject& gameObject = m_Scene.MakeGameObject("Panel");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "GUIProbe");
    // Leaving and joining again brings the second report.
    behaviour.SetEnabled(false);
    behaviour.SetEnabled(true);
    const std::string line = "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";
    // The fixture adds the component before its class, which is reported on its own line first.
    const std::string text = console.Text();
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // Everything from the first report on must be the line twice, so a third report or a message
    // from the disabling would fail as well.
    EXPECT_EQ(text.substr(first), line + line);
}

TEST_F(MonoBehaviourHooksTest, AnAudioFilterRunsWhileTheBehaviourIsEnabledAndIsReleasedWithIt)
{
    TestAudioModule audio;
    SetAudioModuleInterface(&audio);
    GameObject& gameObject = m_Scene.MakeGameObject("Speaker");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "AudioFilterProbe");
    ASSERT_EQ(audio.m_Filters.size(), 1u);
    EXPECT_EQ(audio.m_Owners[0], &behaviour);
    // The module creates filters bypassed, so false means that enabling the behaviour switched
    // this one on.
    EXPECT_FALSE(audio.m_Filters[0]->bypassed);
    EXPECT_EQ(behaviour.GetAudioScriptFilter(), audio.m_Filters[0]);

    behaviour.SetEnabled(false);
    // Disabling keeps the filter and bypasses it. Enabling then lifts the bypass on the same
    // filter, and the count stays at one.
    EXPECT_TRUE(audio.m_Filters[0]->bypassed);
    behaviour.SetEnabled(true);
    EXPECT_FALSE(audio.m_Filters[0]->bypassed);
    EXPECT_EQ(audio.m_Filters.size(), 1u);

    // A script without the method makes no filter.
    MonoBehaviour& plain = m_Scene.AddScript(gameObject, "StartOnlyProbe");
    // Asks outright for a filter to be made, so the null comes from the script's lack of the
    // method and not from nobody having asked.
    EXPECT_EQ(plain.GetOrCreateAudioScriptFilter(), nullptr);
    EXPECT_EQ(audio.m_Filters.size(), 1u);

    // Destroys both behaviours on the GameObject, and each one releases its handle.
    DestroyObject(&gameObject);
    // The plain behaviour releases the handle it never made (0).
    std::sort(audio.m_Released.begin(), audio.m_Released.end());
    EXPECT_EQ(audio.m_Released, (std::vector<uint64_t>{0, 1}));
}

// The script does have the audio method, so null from both getters is down to the missing module.
TEST_F(MonoBehaviourHooksTest, WithoutTheAudioModuleThereIsNoFilter)
{
    GameObject& gameObject = m_Scene.MakeGameObject("Speaker");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "AudioFilterProbe");
    EXPECT_EQ(behaviour.GetOrCreateAudioScriptFilter(), nullptr);
    EXPECT_EQ(behaviour.GetAudioScriptFilter(), nullptr);
}

TEST_F(MonoBehaviourHooksTest, TheEnabledBindingReadsAndWritesTheEnabledStateOnly)
{
    MonoBehaviourEnabledBinding* binding = CreateMonoBehaviourEnabledBinding();
    uint32_t attribute = 0;
    struct NameCase
    {
        const char* name;
        int32_t flag;
        bool binds;
    };
    // The name has to match in full and in case, and the flag has to be false: the other three
    // rows each break one of these conditions.
    for (const NameCase& row : {NameCase{"m_Enabled", 0, true}, NameCase{"m_Enabled", 1, false}, NameCase{"m_enabled", 0, false},
             NameCase{"m_EnabledX", 0, false}})
    {
        SCOPED_TRACE(std::string(row.name) + " flag " + std::to_string(row.flag));
        EXPECT_EQ(binding->GenerateBinding(row.name, row.flag != 0, attribute), row.binds);
    }

    GameObject& gameObject = m_Scene.MakeGameObject("Animated");
    MonoBehaviour& behaviour = m_Scene.AddScript(gameObject, "LifecycleProbe");
    CustomBoundCurve curve;
    // The binding reads and writes through the curve alone, so the curve has to carry the
    // behaviour.
    curve.target = &behaviour;
    EXPECT_EQ(binding->BindValue(behaviour, attribute, curve), MessageParameterType(kBoolParameterID));

    TakeBehaviourLog();
    EXPECT_EQ(binding->GetFloatValue(curve), 1.0f);
    struct WriteCase
    {
        float value;
        bool enabled;
    };
    // The size of the value decides, not its sign: 0.002 and -0.5 enable, while 0.0005 and -0.001
    // disable. The rows alternate between the two states so that each write is a real change.
    for (const WriteCase& row : {WriteCase{0.0f, false}, WriteCase{0.002f, true}, WriteCase{0.0005f, false}, WriteCase{-0.5f, true},
             WriteCase{-0.001f, false}})
    {
        SCOPED_TRACE(row.value);
        binding->SetFloatValue(curve, row.value);
        EXPECT_EQ(behaviour.GetEnabled(), row.enabled);
        EXPECT_EQ(binding->GetFloatValue(curve), row.enabled ? 1.0f : 0.0f);
    }
    // The behaviour starts enabled and the five writes flip it five times, so each one shows as a
    // single call.
    EXPECT_EQ(TakeBehaviourLog(), "OnDisable OnEnable OnDisable OnEnable OnDisable");
    // The binding came from the create function, so the test owns it and gives it back through the
    // matching one.
    DestroyMonoBehaviourEnabledBinding(binding);
}

TEST_F(MonoBehaviourHooksTest, TheClassInitialisationBindsTheEnabledStateAndRenamesTwoStoredFields)
{
    TestAnimationModule animation;
    // Has to be in place before InitializeClass, which hands its binding to the module that is set
    // at that moment.
    SetAnimationModuleInterface(&animation);
    MonoBehaviour::InitializeClass();
    EXPECT_EQ(animation.m_Type, MonoBehaviour::GetClassTypeRecord());
    EXPECT_EQ(animation.m_Identifier, 24);
    ASSERT_NE(animation.m_Binding, nullptr);
    uint32_t attribute = 0;
    EXPECT_TRUE(animation.m_Binding->GenerateBinding("m_Enabled", false, attribute));

    struct Case
    {
        const char* className;
        const char* stored;
        const char* current;
    };
    // Renames are looked up by class and current name, and the set found must hold the older
    // stored name: for GUISkin, asking for "m_CustomStyles" must give a set with "customStyles".
    for (const Case& row : {Case{"GUISkin", "customStyles", "m_CustomStyles"},
             Case{"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"}})
    {
        SCOPED_TRACE(row.className);
        EXPECT_TRUE(FieldRenameSetContains(FindFieldRenames(GetFieldRenameRegistry(), row.className, row.current), row.stored));
    }
    // Remembered now because the withdrawal sets m_Binding to null. It is only compared
    // afterwards, never followed.
    CustomFloatPropertyBinding* const registered = animation.m_Binding;
    MonoBehaviour::CleanupClass();
    EXPECT_EQ(animation.m_Binding, nullptr);
    EXPECT_EQ(animation.m_Withdrawn, registered);
    // Recorded during the withdrawal itself, by a call on the binding, so it tells that
    // CleanupClass withdraws first and frees later.
    EXPECT_TRUE(animation.m_WithdrawnWhileAlive);
}
