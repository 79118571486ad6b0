// The event cursor of legacy states on the real managed runtime: a probe script receives the
// events of a 1 s clip played by an Animation on its GameObject, over loop and ping-pong turns,
// and handlers that halt the state, turn it round, move its time or remove its clip.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// One event for Play to put on the clip. The text travels as the event's data and comes back in
// the behaviour log after the handler's name, so the row {0.9f, "Mark", "0.9"} is expected as
// "Mark:0.9".
struct EventRow
{
    float time;
    const char* function;
    const char* text;
    // Sent as the event's float parameter; the Jump row carries the time its handler moves the
    // state to, 0.05.
    float value = 0.0f;
};

class LegacyStateEventTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would run on a half-built scene.
        if (HasFatalFailure())
            return;
        Animation::InitializeClass();
        m_Actor = &m_Scene.MakeGameObject("Actor");
        m_Scene.AddScript(*m_Actor, "LegacyEventProbe");
        m_Animation = static_cast<Animation*>(m_Actor->AddComponentByName("Animation", nullptr));
        ASSERT_NE(m_Animation, nullptr);
        m_Clip = MakeLegacyLineClip("one");
        // Taking the log also empties it, so whatever the script wrote during setup cannot show up
        // in a test's first comparison.
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        DestroyObjectInstance(m_Clip);
        Animation::CleanupClass();
        GetTypeTreeCache().Clear();
        AnimationSceneTest::TearDown();
    }

    /// Plays the clip with these events in `wrapMode` from `start`; the state's clock is the
    /// time manager's, read back as the steps' base.
    AnimationState& Play(int32_t wrapMode, std::initializer_list<EventRow> events, double start)
    {
        m_Clip->ClearEvents();
        for (const EventRow& row : events)
        {
            AnimationEvent event;
            event.time = row.time;
            event.functionName = row.function;
            event.data = row.text;
            event.floatParameter = row.value;
            m_Clip->AddEvent(event);
        }
        m_Clip->NotifyModified(false);
        m_Clip->SetWrapMode(wrapMode);
        m_Animation->AddClip(*m_Clip, "one");
        EXPECT_TRUE(m_Animation->Play("one", Animation::kStopAll));
        AnimationState& state = *m_Animation->FindState("one");
        // Set after Play, so a test can begin in mid-clip: from 0.8, an event at 0.1 is not
        // reached until the loop comes round.
        state.SetTime(start);
        // The clock's value at the start; StepTo adds its argument to this, so the tests' numbers
        // do not depend on what the time manager reads.
        m_Base = GetTimeManager() != nullptr ? GetTimeManager()->GetCurTime() : 0.0;
        return state;
    }
    // The argument counts from Play, not from the previous step: StepTo(0.4) followed by
    // StepTo(1.15) advances the state by 0.75 s at speed 1. A test's arguments therefore have to
    // grow, even when the state runs backwards.
    void StepTo(double localTime) { m_Animation->UpdateAnimation(m_Base + localTime); }

    GameObject* m_Actor = nullptr;
    Animation* m_Animation = nullptr;
    AnimationClip* m_Clip = nullptr;
    double m_Base = 0.0;
};
} // namespace

TEST_F(LegacyStateEventTest, ALoopStepAcrossTheEndFiresTheLastEventThenTheFirst)
{
    // From 0.8 the first step reaches 1.2, which wraps to 0.2 and passes 0.9 and then 1.1, the
    // second pass's 0.1. The next one ends at 0.95.
    AnimationState& state = Play(kWrapLoop, {{0.1f, "Mark", "0.1"}, {0.9f, "Mark", "0.9"}}, 0.8);
    StepTo(0.4);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.9 Mark:0.1");
    EXPECT_NEAR(state.GetWrappedTime(), 0.2f, 1e-5);
    StepTo(1.15);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.9") << "each event once per pass";
    // Backwards the cursor is found again behind the time, and the start is crossed the other way.
    state.SetSpeed(-1.0f);
    // 0.3 s backwards from 0.95 ends at 0.65, so 0.9 is passed a second time, now from above.
    StepTo(1.45);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.9");
    // 0.7 s backwards from 0.65 gives -0.05, which wraps to 0.95. That is still above 0.9, so only
    // 0.1 fires.
    StepTo(2.15);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.1");
    EXPECT_NEAR(state.GetWrappedTime(), 0.95f, 1e-5);
}

TEST_F(LegacyStateEventTest, APingPongTurnFiresTheLegsInTheirDirectionsAndTheTurningEventOnce)
{
    AnimationState& state = Play(kWrapPingPong, {{0.2f, "Mark", "0.2"}, {0.8f, "Mark", "0.8"}, {1.0f, "Mark", "1"}}, 0.7);
    // 0.7 + 0.6 = 1.3 folds back to 0.7. The way there passes 0.8, the turn at 1 and 0.8 again;
    // the event on the turn belongs to both legs but may fire only once.
    StepTo(0.6);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.8 Mark:1 Mark:0.8");
    EXPECT_NEAR(state.GetWrappedTime(), 0.7f, 1e-5);
    StepTo(1.2);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.2") << "the backward leg runs on towards the start";
    // Unfolded, this step runs from 1.9 to 2.3: down from 0.1 to 0, then up to 0.3, passing 0.2 on
    // the forward leg.
    StepTo(1.6);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.2") << "and turns at the start";
}

TEST_F(LegacyStateEventTest, AHandlerThatSetsSpeedZeroHaltsOnItsEventAndANewSpeedResumesFromTheNext)
{
    AnimationState& state = Play(kWrapLoop, {{0.3f, "Mark", "0.3"}, {0.5f, "Halt", "0.5"}, {0.7f, "Mark", "0.7"}}, 0.4);
    // Without the halt this step would end at 0.8 and also fire 0.7.
    StepTo(0.4);
    EXPECT_EQ(TakeBehaviourLog(), "Halt:0.5") << "the run stops at the halting event";
    EXPECT_EQ(state.GetSpeed(), 0.0f);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorHalted);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f) << "put at the event";
    EXPECT_NEAR(state.GetTime(), 0.5, 1e-6);
    // The 0.6 s that pass while halted are not made up later: the resumed step below covers only
    // its own 0.3 s, from 0.5 to 0.8.
    StepTo(1.0);
    EXPECT_EQ(TakeBehaviourLog(), "");
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);

    state.SetSpeed(1.0f);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorValid);
    StepTo(1.3);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.7") << "not the halting event again";
    EXPECT_NEAR(state.GetWrappedTime(), 0.8f, 1e-5);
}

TEST_F(LegacyStateEventTest, AHandlerThatTurnsTheStateContinuesFromTheEventInTheNewDirection)
{
    AnimationState& state = Play(kWrapLoop, {{0.3f, "Mark", "0.3"}, {0.5f, "Reverse", "0.5"}, {0.7f, "Mark", "0.7"}}, 0.4);
    StepTo(0.4);
    EXPECT_EQ(TakeBehaviourLog(), "Reverse:0.5");
    EXPECT_EQ(state.GetSpeed(), -1.0f);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    // The rest of the first step was dropped at the turn, so this one starts at 0.5 and runs 0.3 s
    // back to 0.2, past 0.3.
    StepTo(0.7);
    EXPECT_EQ(TakeBehaviourLog(), "Mark:0.3");
    EXPECT_NEAR(state.GetWrappedTime(), 0.2f, 1e-5);
}

TEST_F(LegacyStateEventTest, AHandlerThatMovesTheTimeEndsTheRunAndKeepsItsTime)
{
    AnimationState& state = Play(kWrapLoop, {{0.5f, "Jump", "0.5", 0.05f}, {0.6f, "Mark", "0.6"}}, 0.4);
    // The full step would reach 0.7 and pass 0.6 as well; the jump ends the run first, so Mark
    // stays silent.
    StepTo(0.3);
    EXPECT_EQ(TakeBehaviourLog(), "Jump:0.5");
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.05f) << "the step does not overwrite the handler's time";
    // From 0.05 this step would end at 0.65. It meets 0.5 first and the handler jumps again, so
    // 0.6 is not reached this time either.
    StepTo(0.9);
    EXPECT_EQ(TakeBehaviourLog(), "Jump:0.5") << "the cursor found its place again from 0.05";
}

TEST_F(LegacyStateEventTest, AHandlerThatRemovesThePlayingStatesClipLeavesNothingBehind)
{
    // The returned state is not kept, because the handler deletes it during the step and a
    // reference would dangle.
    Play(kWrapLoop, {{0.5f, "RemoveOwnClip", "0.5"}, {0.6f, "Mark", "0.6"}}, 0.4);
    // Queues a clone of the playing state, so the removal has to clear a queue entry as well as
    // the state list.
    ASSERT_NE(m_Animation->QueueCrossFade("one", 0.0f, Animation::kCompleteOthers, 0), nullptr);
    StepTo(0.3);
    EXPECT_EQ(TakeBehaviourLog(), "Remove:0.5");
    EXPECT_TRUE(m_Animation->GetStates().empty());
    EXPECT_TRUE(m_Animation->GetQueue().empty()) << "the deleted clone's entry went with it";
    // A further step must find nothing left to play; the event at 0.6 never fires.
    StepTo(0.6);
    EXPECT_EQ(TakeBehaviourLog(), "");
}
