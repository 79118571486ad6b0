// Clip events fired into script behaviours on the real managed runtime: the argument each handler
// shape receives, the argument error, the component walk, coroutines, exceptions and the destroy
// restriction during a handler.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Scripting/AnimationEventFiring.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Fires clip events at a GameObject carrying script behaviours and compares what their handlers
// heard. Event builds an event, Fire sends it through FireAnimationEvent to the actor's Transform,
// and the handlers write to the behaviour log. TakeBehaviourLog returns that log and empties it,
// so tests also call it to drop earlier entries before the step they measure. LogCapture collects
// the engine's own messages separately, and a refused handler's message is compared with the full
// text built here. The destroy restriction mask outlives a single firing, so tests set it before
// and read it after.
std::string EventArgumentError(const char* function)
{
    return std::string("Failed to call AnimationEvent ") + function +
           " of class EventProbe.\nThe function must have either 0 or 1 parameters and the parameter can only be: string, "
           "float, int, enum, Object and AnimationEvent.";
}

// Nine 32-bit fields as an Animator passes them, and the clip's {instance ID, weight}.
struct EventStateInfo
{
    // The order matters, because the records are handed over as untyped pointers: nine 4-byte
    // fields, 36 bytes without padding. fullPath, the third, and normalizedTime, the fourth, are
    // the ones the WithEvent handler reports.
    int32_t name, path, fullPath;
    float normalizedTime, length, speed, speedMultiplier;
    int32_t tag, loop;
};
struct EventClipInfo
{
    int32_t instanceID;
    float weight;
};

class AnimationEventFiringTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeAnimationModule();
        ASSERT_TRUE(m_Scene.Start());
        m_Actor = &m_Scene.MakeGameObject("Actor");
        m_Probe = &m_Scene.AddScript(*m_Actor, "EventProbe");
        m_Target = &m_Scene.MakeGameObject("Target");
        // Drops whatever the scripts logged while being added, so a test starts with an empty log.
        TakeBehaviourLog();
    }
    void TearDown() override { CleanupAnimationModule(); }

    AnimationEvent Event(const char* function) const
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = function;
        event.data = "step";
        event.floatParameter = 0.5f;
        event.intParameter = 2;
        event.messageOptions = 1;
        // The event holds an instance ID and not a pointer, so it can outlive its target. Event
        // reads m_Target to get it, so it must not be called once the target is destroyed.
        event.objectReferenceParameter = m_Target->GetInstanceID();
        return event;
    }
    // Passes on the result of FireAnimationEvent: true for an active actor even if no handler
    // could be called, false for an inactive one.
    bool Fire(const AnimationEvent& event, AnimationState* state = nullptr, const void* stateInfo = nullptr,
        const void* clipInfo = nullptr)
    {
        return FireAnimationEvent(event, *m_Actor->GetTransform(), state, stateInfo, clipInfo);
    }

    BehaviourTestScene m_Scene;
    GameObject* m_Actor = nullptr;
    MonoBehaviour* m_Probe = nullptr;
    GameObject* m_Target = nullptr;
};

TEST_F(AnimationEventFiringTest, EachHandlerShapeGetsItsArgumentOrTheArgumentError)
{
    struct Case
    {
        const char* function;
        const char* heard;
        bool argumentError;
    };
    // One event feeds all the rows, and the handler's parameter type picks the value: the int 2
    // arrives as 2 in WithInt and as Frantic in WithEnum. The last three numbers of WithEvent come
    // from an Animator's records and are 0 here, since none are passed.
    for (const Case& c : std::initializer_list<Case>{{"Plain", "Plain", false}, {"WithFloat", "WithFloat:0.5", false},
             {"WithInt", "WithInt:2", false}, {"WithString", "WithString:step", false},
             {"WithEnum", "WithEnum:Frantic", false}, {"WithObject", "WithObject:Target", false},
             {"WithGameObject", "WithGameObject:Target", false},
             {"WithEvent", "WithEvent:0.5|WithEvent|step|Target|0.5|2|1|none|nostate|0|0|0", false},
             // The referenced object is a GameObject, not the behaviour class asked for.
             {"WithProbe", "", true}, {"TwoArguments", "", true}, {"WithDouble", "", true},
             // No method of that name: skipped without a word.
             {"NoSuchHandler", "", false}})
    {
        // A new capture for each row keeps one row's messages out of the next row's count.
        LogCapture capture;
        // A refused argument or a missing method still counts as fired, so every row expects true.
        EXPECT_TRUE(Fire(Event(c.function))) << c.function;
        EXPECT_EQ(TakeBehaviourLog(), c.heard) << c.function;
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (c.argumentError)
        {
            // ASSERT stops the test here if there is no message, before entries[0] is read.
            ASSERT_EQ(entries.size(), 1u) << c.function;
            EXPECT_EQ(entries[0].message, EventArgumentError(c.function));
            EXPECT_EQ(entries[0].instanceID, m_Probe->GetInstanceID()) << "the behaviour is the message's context";
        }
        else
        {
            EXPECT_TRUE(entries.empty()) << c.function << ": " << (entries.empty() ? "" : entries[0].message);
        }
    }
}

TEST_F(AnimationEventFiringTest, AMissingObjectIsPassedAsNull)
{
    AnimationEvent event = Event("WithObject");
    // An ID of 0 refers to no object, so the handler receives null without any error.
    event.objectReferenceParameter = 0;
    Fire(event);
    // Read before the destruction, after which m_Target no longer points to a live object.
    const int32_t goneID = m_Target->GetInstanceID();
    // The whole GameObject, its Transform with it.
    DestroyGameObject(*m_Target);
    event.objectReferenceParameter = goneID;
    Fire(event);
    // With a live GameObject this handler gave the argument error, because the type did not fit. A
    // vanished object is passed as null, which fits any object parameter, so now the handler runs.
    event.functionName = "WithProbe";
    Fire(event);
    EXPECT_EQ(TakeBehaviourLog(), "WithObject:null WithObject:null WithProbe:null");
}

TEST_F(AnimationEventFiringTest, TheEventArgumentCarriesTheAnimatorsRecordsAndTheFiringFieldsAreClearedAfter)
{
    // The values the handler reports are recognisable in its output: 77 is fullPath, 0.25 the
    // normalized time and 0.75 the clip's weight.
    const EventStateInfo stateInfo{1, 2, 77, 0.25f, 1.0f, 1.0f, 1.0f, 0, 1};
    const EventClipInfo clipInfo{0, 0.75f};
    const AnimationEvent event = Event("WithEvent");
    Fire(event, nullptr, &stateInfo, &clipInfo);
    EXPECT_EQ(TakeBehaviourLog(), "WithEvent:0.5|WithEvent|step|Target|0.5|2|1|animator|nostate|77|0.25|0.75");
    // While firing, the event points at the caller's records, here locals of this test. Left set,
    // these pointers would dangle once the records are gone.
    EXPECT_EQ(event.firingState, nullptr);
    EXPECT_EQ(event.firingStateInfo, nullptr);
    EXPECT_EQ(event.firingClipInfo, nullptr);
}

TEST_F(AnimationEventFiringTest, EveryBehaviourIsCalledInComponentOrderDisabledOnesAndAddedOnesToo)
{
    MonoBehaviour& second = m_Scene.AddScript(*m_Actor, "SecondEventProbe");
    // Disabling a behaviour does not shut it out: Second.Plain is still expected below, after the
    // probe that was added first.
    second.SetEnabled(false);
    TakeBehaviourLog();
    Fire(Event("Plain"));
    EXPECT_EQ(TakeBehaviourLog(), "Plain Second.Plain");

    // A GameObject without the second probe gets it during the firing, and it hears the event.
    GameObject& other = m_Scene.MakeGameObject("Other");
    m_Scene.AddScript(other, "EventProbe");
    TakeBehaviourLog();
    // AddsSecond adds a component while the components are being walked. The walk must cope with
    // the list growing and go on to the new behaviour.
    EXPECT_TRUE(FireAnimationEvent(Event("AddsSecond"), *other.GetTransform(), nullptr, nullptr, nullptr));
    EXPECT_EQ(TakeBehaviourLog(), "AddsSecond Second.AddsSecond");
    // The Transform, the EventProbe and the probe added by the handler.
    EXPECT_EQ(other.GetComponentCount(), 3);
}

TEST_F(AnimationEventFiringTest, AnInactiveGameObjectCallsNothing)
{
    m_Actor->SetActive(false);
    // Drops anything the scripts logged on being deactivated, so the empty log below speaks for
    // the firing alone.
    TakeBehaviourLog();
    EXPECT_FALSE(Fire(Event("Plain")));
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(AnimationEventFiringTest, AnEnumeratorHandlerRunsOnAsACoroutine)
{
    Fire(Event("Walking"));
    // The part before the first yield runs inside the firing itself; the rest waits for a frame.
    EXPECT_EQ(TakeBehaviourLog(), "Walking:start");
    m_Scene.RunFrame();
    // Searches for the entry instead of comparing the whole log, because a frame may bring entries
    // from other script calls.
    EXPECT_NE(TakeBehaviourLog().find("Walking:resumed"), std::string::npos);
}

TEST_F(AnimationEventFiringTest, AThrowingHandlerIsLoggedAndTheNextBehaviourStillHearsTheEvent)
{
    m_Scene.AddScript(*m_Actor, "SecondEventProbe");
    TakeBehaviourLog();
    // Gives the mask a known value, so the 0 read after the exception shows that it was restored.
    SetDestroyRestrictionFlags(0);
    LogCapture capture;
    EXPECT_TRUE(Fire(Event("Throws")));
    // The exception ends only the first handler; the second behaviour is still called.
    EXPECT_EQ(TakeBehaviourLog(), "Throws Second.Throws");
    EXPECT_EQ(capture.CountContaining("the handler failed"), 1u);
    EXPECT_EQ(GetDestroyRestrictionFlags(), 0u) << "the mask is restored after a throwing handler";
}

TEST_F(AnimationEventFiringTest, DestroyingImmediatelyIsRefusedDuringTheHandlerAndDeferredDestructionGoesOn)
{
    // Runs once with an empty mask and once with another restriction already set: the firing must
    // put back the earlier value, not simply clear the mask.
    for (uint32_t previous : {0u, kDestroyRestrictedApplyingLoadedState})
    {
        SetDestroyRestrictionFlags(previous);
        LogCapture capture;
        Fire(Event("DestroysNow"));
        EXPECT_EQ(TakeBehaviourLog(), "DestroysNow:kept");
        EXPECT_EQ(capture.CountContaining("Destroying GameObjects immediately is not permitted during physics "
                                          "trigger/contact, animation event callbacks or OnValidate. You must use "
                                          "Destroy instead."),
            1u);
        EXPECT_NE(FindRegisteredObject(m_Actor->GetInstanceID()), nullptr);
        EXPECT_EQ(GetDestroyRestrictionFlags(), previous);
    }
    // The loop ends with a restriction still set, so it is lifted before deferred destruction is
    // tried.
    SetDestroyRestrictionFlags(0);

    // Taken now because the actor is gone after RunFrame, and m_Actor must not be used to ask for
    // it then.
    const int32_t actorID = m_Actor->GetInstanceID();
    Fire(Event("DestroysLater"));
    EXPECT_EQ(TakeBehaviourLog(), "DestroysLater");
    EXPECT_NE(FindRegisteredObject(actorID), nullptr) << "Destroy waits for the end of the frame";
    m_Scene.RunFrame();
    EXPECT_EQ(FindRegisteredObject(actorID), nullptr);
}

TEST_F(AnimationEventFiringTest, AnEventClassOfAnotherLayoutIsRefusedOnceWithAMessage)
{
    LogCapture capture;
    EXPECT_FALSE(AnimationEventClassHasExpectedLayout(BehaviourTestClass("EventProbe")));
    EXPECT_FALSE(AnimationEventClassHasExpectedLayout(BehaviourTestClass("SecondEventProbe")));
    // Two classes are refused, yet at most one message may appear. Zero passes too, as when an
    // earlier refusal has already given the message.
    EXPECT_LE(capture.CountContaining("The managed class AnimationEvent does not have the expected layout; "
                                      "AnimationEvent arguments are passed as null."),
        1u);
    // The engine's own class matches, so its handlers keep getting filled arguments.
    Fire(Event("WithEvent"));
    EXPECT_EQ(TakeBehaviourLog(), "WithEvent:0.5|WithEvent|step|Target|0.5|2|1|none|nostate|0|0|0");
}
} // namespace
