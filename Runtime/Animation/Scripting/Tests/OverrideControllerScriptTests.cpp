// The override controller's script API on the real managed runtime over the stand-in override
// controller: made from controllers and from chains of override controllers, its clips read and
// replaced, nesting refused, looping stored chains cut, and every call on a destroyed one raising
// the plain NullReferenceException.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/Scripting/AnimatorOverrideControllerBindings.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
class OverrideControllerScriptTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        SetAnimatorOverrideControllerOperations(&TestOverrideControllerOperations());
        m_Idle = MakeClip("Idle");
        m_Walk = MakeClip("Walk");
        m_Run = MakeClip("Run");
        m_Unused = MakeClip("Jump");
        m_Loco = Make<TestAnimatorController>("Loco");
        // The controller refers to its clips by instance ID, so they have to exist first. Idle
        // before Walk is the order that the clip listings below expect.
        m_Loco->m_ClipIDs.push_back(m_Idle->GetInstanceID());
        m_Loco->m_ClipIDs.push_back(m_Walk->GetInstanceID());
    }
    void TearDown() override
    {
        SetAnimatorOverrideControllerOperations(nullptr);
        // Newest first, so an override controller goes before the controller and the clips it was
        // made from. The lookup by ID gives null for an object a test has already destroyed, which
        // a stored pointer could not tell.
        for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
            if (Object* live = FindRegisteredObject(*object))
                DestroyObjectInstance(live);
        AnimationSceneTest::TearDown();
    }

    // Names the new object because listings and log messages identify objects by name, and records
    // its ID for TearDown.
    template<class Class>
    Class* Make(const char* name)
    {
        Class* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        object->SetName(name);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    AnimationClip* MakeClip(const char* name) { return Make<AnimationClip>(name); }
    static ScriptingObjectPtr Wrapper(Object* object) { return GetOrCreateManagedWrapper(object); }

    // An override controller made by a script from `controller`; its native object is recorded
    // for the tear-down.
    ScriptingObjectPtr MakeOverride(Object* controller, const char* name)
    {
        void* arguments[] = {Wrapper(controller)};
        ScriptingObjectPtr made = CallTestScript("OverrideControllerCalls", "Make", arguments);
        // The native object is needed to set the name and record the ID. ASSERT cannot be used in
        // a method that returns a value, so a missing object is reported, skipped, and the wrapper
        // still returned.
        Object* native = static_cast<Object*>(GetWrapperNativePointer(made));
        EXPECT_NE(native, nullptr);
        if (native != nullptr)
        {
            native->SetName(name);
            m_Objects.push_back(native->GetInstanceID());
        }
        return made;
    }
    std::string Call(const char* method, std::vector<void*> arguments)
    {
        return Text(CallTestScript("OverrideControllerCalls", method, arguments.data()));
    }

    std::vector<int32_t> m_Objects;
    AnimationClip* m_Idle = nullptr;
    AnimationClip* m_Walk = nullptr;
    AnimationClip* m_Run = nullptr;
    // Listed by no controller, so looking up a replacement for it must find nothing.
    AnimationClip* m_Unused = nullptr;
    TestAnimatorController* m_Loco = nullptr;
};

TEST_F(OverrideControllerScriptTest, AnOverrideOfAPlainControllerListsAndReplacesItsClips)
{
    ScriptingObjectPtr overrides = MakeOverride(m_Loco, "A");
    // With two originals, -1 and 2 lie just outside the list; both answer null and raise nothing.
    EXPECT_EQ(Call("Describe", {overrides}),
        "controller=Loco overridesCount=2 original[-1]=null original[0]=Idle original[1]=Walk original[2]=null");
    EXPECT_EQ(Call("Clips", {Wrapper(m_Loco)}), "Idle Walk");
    // Walk is replaced by Run, and the lookups by name and by clip both give the replacement. A
    // clip the controller does not list and an unknown name give null.
    EXPECT_EQ(Call("Override", {overrides, Wrapper(m_Walk), Wrapper(m_Run), Wrapper(m_Unused)}),
        "byName=Run byClip=Run override=Run idle=Idle idleOnly=null unused=null missingName=null");
    EXPECT_EQ(Call("Clips", {overrides}), "Idle Run");
    EXPECT_EQ(Call("Clips", {Wrapper(m_Loco)}), "Idle Walk") << "the plain controller keeps its clips";
}

TEST_F(OverrideControllerScriptTest, TheOverrideControllerClassAnswersTheScriptCalls)
{
    SetAnimatorOverrideControllerOperations(nullptr);
    ScriptingObjectPtr first = MakeOverride(m_Loco, "A");
    Object* native = static_cast<Object*>(GetWrapperNativePointer(first));
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->IsDerivedFrom(*AnimatorOverrideController::GetClassTypeRecord()));
    // The originals come in ascending instance-ID order, whatever the controller's order.
    const bool walkFirst = m_Walk->GetInstanceID() < m_Idle->GetInstanceID();
    EXPECT_EQ(Call("Describe", {first}), std::string("controller=Loco overridesCount=2 original[-1]=null original[0]=") +
        (walkFirst ? "Walk original[1]=Idle" : "Idle original[1]=Walk") + " original[2]=null");
    // Without an override the original clip is its own clip, effective or not.
    EXPECT_EQ(Call("Override", {first, Wrapper(m_Walk), Wrapper(m_Run), Wrapper(m_Unused)}),
        std::string("byName=Run byClip=Run override=Run idle=Idle idleOnly=") + (walkFirst ? "Run" : "Idle") +
            " unused=null missingName=null");
    // The clip list keeps the controller's own order, whatever the order of the originals.
    EXPECT_EQ(Call("Clips", {first}), "Idle Run");

    ScriptingObjectPtr second = MakeOverride(native, "B");
    // rfind at position 0 compares only the beginning of the text, which leaves out the
    // ID-dependent order. The controller shown is Loco and not A, as the chain is followed down to
    // the plain controller.
    EXPECT_EQ(Call("Describe", {second}).rfind("controller=Loco overridesCount=2", 0), 0u) << Call("Describe", {second});
    LogCapture capture;
    CallTestScript("OverrideControllerCalls", "SetController", std::vector<void*>{second, first}.data());
    EXPECT_EQ(capture.CountContaining("Cannot nest AnimatorOverrideController 'A' with 'B'."), 1u);
    // A replaces Walk by Run, yet B, made from A, still lists Walk: replacements are not taken
    // over along the chain.
    EXPECT_EQ(Call("Clips", {second}), "Idle Walk") << "the second keeps its own, empty, overrides";
}

TEST_F(OverrideControllerScriptTest, AnOverrideOfAnOverrideOverridesThePlainControllerUnderTheChain)
{
    ScriptingObjectPtr first = MakeOverride(m_Loco, "A");
    ScriptingObjectPtr second = MakeOverride(static_cast<Object*>(GetWrapperNativePointer(first)), "B");
    EXPECT_EQ(Call("Describe", {second}).rfind("controller=Loco overridesCount=2", 0), 0u) << Call("Describe", {second});

    // Setting an override controller as the controller is refused with both names.
    LogCapture capture;
    CallTestScript("OverrideControllerCalls", "SetController", std::vector<void*>{second, first}.data());
    EXPECT_EQ(capture.CountContaining("Cannot nest AnimatorOverrideController 'B' with 'A'."), 1u);
    EXPECT_EQ(Call("Describe", {second}).rfind("controller=Loco", 0), 0u);
}

TEST_F(OverrideControllerScriptTest, ALoopingStoredChainIsReportedAndResolvesToNone)
{
    TestOverrideController* x = Make<TestOverrideController>("X");
    TestOverrideController* y = Make<TestOverrideController>("Y");
    // The loop is written straight into the stored IDs, since a script that sets an override
    // controller as the controller is refused.
    x->m_Controller = y->GetInstanceID();
    y->m_Controller = x->GetInstanceID();
    LogCapture capture;
    // From X the chain leads to Y and back to X without reaching a plain controller, so the walk
    // has to stop there and report the loop. C is still made, with no controller and no clips.
    ScriptingObjectPtr made = MakeOverride(x, "C");
    EXPECT_EQ(capture.CountContaining("AnimatorOverrideController 'X' is part of a loop of override controllers."), 1u);
    EXPECT_EQ(Call("Describe", {made}), "controller=null overridesCount=0 original[-1]=null original[0]=null");
    // Starting from the loop's other member gives none as well. A plain controller resolves to
    // itself, and null to null.
    EXPECT_EQ(ResolvePlainController(y), nullptr);
    EXPECT_EQ(ResolvePlainController(m_Loco), m_Loco);
    EXPECT_EQ(ResolvePlainController(nullptr), nullptr);
}

TEST_F(OverrideControllerScriptTest, SendingTheNotificationTellsTheUsers)
{
    RegisterControllerUserHandlers();
    GetMessageHandlerTable().Build();
    // The record is reached through a function and is not part of the fixture; entries from
    // earlier would break the exact comparison at the end.
    ControllerUsersHeard().clear();
    ScriptingObjectPtr overrides = MakeOverride(m_Loco, "A");
    TestControllerUser* user = Make<TestControllerUser>("User");
    user->m_ControllerLink.LinkTo(static_cast<RuntimeAnimatorController*>(GetWrapperNativePointer(overrides))->GetUsers());
    // The binding is looked up by its registered name and called directly, without a script. The
    // function type given here must match the binding's own signature.
    auto* notify = FindRegisteredBindingAs<void(ScriptingObjectPtr)>(&RegisterAnimatorOverrideControllerBindings,
        "QueltEngine.AnimatorOverrideController::SendNotification");
    ASSERT_NE(notify, nullptr);
    notify(overrides);
    EXPECT_EQ(ControllerUsersHeard(),
        (std::vector<std::string>{"OnDidModifyOverrideClip:" + std::to_string(user->GetInstanceID())}));
}

TEST_F(OverrideControllerScriptTest, EveryCallOnADestroyedOverrideControllerRaises)
{
    ScriptingObjectPtr overrides = MakeOverride(m_Loco, "A");
    // The first round shows that all ten calls succeed on a live controller, so the exceptions of
    // the second round come from the destruction alone.
    EXPECT_EQ(Call("EveryCall", {overrides, Wrapper(m_Walk)}), "ok ok ok ok ok ok ok ok ok ok");
    DestroyObjectInstance(static_cast<Object*>(GetWrapperNativePointer(overrides)));
    EXPECT_EQ(Call("EveryCall", {overrides, Wrapper(m_Walk)}),
        "NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
        "NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
        "NullReferenceException NullReferenceException");
}
} // namespace

TEST_F(OverrideControllerScriptTest, AnAnimatorRefusesAnOverrideWithNothingBeneathIt)
{
    GameObject& holder = m_Scene.MakeGameObject("Animated");
    void* addArguments[] = {GetOrCreateManagedWrapper(&holder)};
    ScriptingObjectPtr animator = CallTestScript("AnimatorCalls", "Add", addArguments);
    ASSERT_NE(animator, nullptr);
    ScriptingObjectPtr overLoco = MakeOverride(m_Loco, "Over");
    TestOverrideController* empty = Make<TestOverrideController>("Empty");

    // Answers the name of the controller the animator holds after the assignment, so a refused
    // controller shows up as the earlier name.
    auto assign = [&](ScriptingObjectPtr controller) {
        void* arguments[] = {animator, controller};
        return Text(CallTestScript("AnimatorCalls", "Assign", arguments));
    };
    LogCapture log;
    EXPECT_EQ(assign(overLoco), "Over");
    EXPECT_EQ(assign(Wrapper(empty)), "Over") << "refused: the assignment stays";
    EXPECT_EQ(log.CountContaining("Could not set Runtime Animator Controller. The controller Empty is an "
                                  "AnimatorOverrideController with no AnimatorController to override."),
        1u);
    EXPECT_EQ(assign(Wrapper(m_Loco)), "Loco");
    EXPECT_EQ(assign(nullptr), "none");
}

TEST_F(OverrideControllerScriptTest, AnAnimatorsStatisticsCountTheClipsItsPlayablesPlay)
{
    GameObject& holder = m_Scene.MakeGameObject("Animated");
    void* addArguments[] = {GetOrCreateManagedWrapper(&holder)};
    ScriptingObjectPtr animator = CallTestScript("AnimatorCalls", "Add", addArguments);
    ASSERT_NE(animator, nullptr);
    // The whole report when no clip plays. The shares must read 0.0% even though the total they
    // are taken from is 0.
    const std::string noCurves = "Curves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
                                 "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n";
    void* looseArguments[] = {animator, nullptr};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "Stats", looseArguments)), "Clip Count: 0\n" + noCurves);
    // The clips are those the bound playables play: a controller without its compiled data (the
    // playable reports it invalid) plays none of the two it lists.
    void* arguments[] = {animator, Wrapper(m_Loco)};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "Stats", arguments)), "Clip Count: 0\n" + noCurves);
}
