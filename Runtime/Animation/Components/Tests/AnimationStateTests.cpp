// The legacy animation state on its own: time wrapping, the stop time, fades and the automatic
// fade-out of a once state, the cursor's reaction to speed changes, mixing transforms, the final
// sample pair, the time left of playing states and the network state interface against untrusted
// records. The clip is a real one; the states are stepped directly with global times.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationPlayables/WrapAnimationTime.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Legacy/AnimationStateSync.h"
#include "Runtime/Animation/Legacy/PlayingStatesTimeLeft.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The stop time of a state that never ends by itself; negated when the state plays backwards.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Steps states by hand: a test calls Update with a global time and reads the state back. The
// Animation is passed to Update but does not drive the states, so the times in a test are the only
// clock after the start.
class AnimationStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Types must be registered before anything below creates an object from its type record.
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        // The states' clocks start at the time manager's time: one of the test's own, at 0.
        m_Time = InstallLegacyTestTimeManager(m_SavedTime);
        ASSERT_NE(m_Time, nullptr);
        Animation::InitializeClass();
        m_Clip = MakeLegacyLineClip("one");
        m_Animation = static_cast<Animation*>(CreateObjectOfType(Animation::GetClassTypeRecord()));
        m_Animation->Reset();
    }
    void TearDown() override
    {
        // The component and the clip go while their classes are still set up. The clip may already
        // be gone: a test that destroys it sets m_Clip to null so that it is not destroyed twice.
        DestroyObjectInstance(m_Animation);
        if (m_Clip != nullptr)
            DestroyObjectInstance(m_Clip);
        Animation::CleanupClass();
        GetTypeTreeCache().Clear();
        RestoreLegacyTestTimeManager(m_Time, m_SavedTime);
    }

    /// A state of the 1 s clip, enabled at weight 1, its clock at 0.
    void Start(AnimationState& state, int32_t wrapMode)
    {
        // The last argument is not a start position: the Init test passes 3.0 and still reads time
        // 0. The flag before it marks a clone, which matters for the automatic clean-up.
        state.Init("one", m_Clip, wrapMode, false, 0.0);
        // Enabling starts the clock at the time manager's time, which stays 0 here, so a first
        // Update at 0.25 moves the state by 0.25.
        state.SetEnabled(true);
        state.SetWeightImmediate(1.0f, false);
    }

    // The manager that was in place before the test; SetUp fills it in and TearDown puts it back.
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    AnimationClip* m_Clip = nullptr;
    Animation* m_Animation = nullptr;
};
} // namespace

TEST(LegacyWrapTime, EveryModeAtAndAroundTheRangeEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        int mode;
        float start, stop, time, expected;
    };
    // At exactly the stop time a loop is back at its start while once and default stay at the
    // stop. Below the start, clamp-forever gives the start but default leaves -0.5 alone. With the
    // range 0.5 to 1.5, time 3.75 is 3.25 past the start; the remainder 0.25 plus 0.5 gives 0.75.
    // Ping-pong mirrors: 1.25 is 0.25 past the end, hence 0.75.
    const Row rows[] = {
        {kWrapLoop, 0, 1, 1.0f, 0.0f},
        {kWrapOnce, 0, 1, 1.0f, 1.0f},
        {kWrapDefault, 0, 1, 1.0f, 1.0f},
        {kWrapClampForever, 0, 1, -0.5f, 0.0f},
        {kWrapDefault, 0, 1, -0.5f, -0.5f},
        {kWrapLoop, 0, 1, -0.25f, 0.75f},
        {kWrapLoop, 0.5f, 1.5f, 3.75f, 0.75f},
        {kWrapPingPong, 0, 1, 1.25f, 0.75f},
        {kWrapPingPong, 0, 1, 2.25f, 0.25f},
        {kWrapPingPong, 0, 1, -0.25f, 0.25f},
        // A range without length returns its start instead of a division by zero.
        {kWrapLoop, 2, 2, 5.0f, 2.0f},
        {kWrapPingPong, 2, 2, 5.0f, 2.0f},
        {kWrapPingPong, 2, 1, 5.0f, 2.0f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(WrapAnimationTime(row.start, row.stop, row.mode, row.time), row.expected)
            << "mode " << row.mode << " [" << row.start << ", " << row.stop << "] at " << row.time;
    // NaN must come out as NaN in each mode, neither clamped to a range end nor turned into a
    // plausible time.
    for (int mode : {kWrapDefault, kWrapOnce, kWrapLoop, kWrapPingPong, kWrapClampForever})
        EXPECT_TRUE(std::isnan(WrapAnimationTime(0, 1, mode, nan))) << mode;
}

TEST_F(AnimationStateTest, InitLeavesADisabledRewoundStateWithTheStopTimeOfItsMode)
{
    AnimationState state;
    state.Init("one", m_Clip, kWrapOnce, false, 3.0);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_EQ(state.GetSpeed(), 1.0f);
    // A new state counts as changed in both respects, so whoever reads the flags handles it
    // without a special case for new states.
    EXPECT_EQ(state.GetChangeFlags(), kAnimationStateMixingChanged | kAnimationStateLayerChanged);
    EXPECT_EQ(state.GetEventIndex(), -1);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorResync);
    EXPECT_EQ(state.GetStopTime(), 1.0f);
    EXPECT_EQ(state.GetClip(), m_Clip);

    struct Row
    {
        int32_t mode;
        float speed, stopTime;
    };
    // The stop time depends on mode and direction together. Once and default stop at the clip's
    // end, 1, going forward and at 0 going backward; the other modes give an infinity with the
    // sign of the speed, and speed 0 counts as forward. One state runs through all rows, so both
    // setters have to refresh the stop time.
    const Row rows[] = {{kWrapOnce, 1, 1}, {kWrapOnce, -1, 0}, {kWrapDefault, -2, 0}, {kWrapLoop, 1, kInf},
        {kWrapLoop, -1, -kInf}, {kWrapPingPong, -1, -kInf}, {kWrapClampForever, 0, kInf}};
    for (const Row& row : rows)
    {
        state.SetWrapMode(row.mode);
        state.SetSpeed(row.speed);
        EXPECT_EQ(state.GetStopTime(), row.stopTime) << row.mode << " at speed " << row.speed;
    }
}

TEST_F(AnimationStateTest, TheClockStartsWhenTheStateIsEnabledAndTheStepUsesTheSyncedSpeed)
{
    AnimationState state;
    Start(state, kWrapLoop);
    EXPECT_FALSE(state.Update(*m_Animation, 0.25));
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.25);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.25f);
    // Steps scale by the synced speed: 0.25 + 0.25 * 2 = 0.75, then 0.75 + 0.125 * 2 = 1.0.
    state.SetSyncedSpeed(2.0f);
    state.Update(*m_Animation, 0.5);
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.75);
    EXPECT_EQ(state.GetSpeed(), 1.0f) << "the script speed stays";
    state.Update(*m_Animation, 0.625);
    EXPECT_DOUBLE_EQ(state.GetTime(), 1.0);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.0f) << "loop at the stop time is the start";
}

TEST_F(AnimationStateTest, AOnceStateFadesOutOverItsFadeOutLengthAndStopsRewound)
{
    AnimationState state;
    Start(state, kWrapOnce);
    // On the 1 s clip a fade-out of 0.3 has to begin at 1 - 0.3 = 0.7 to be finished when the clip
    // ends.
    state.SetFadeOutLength(0.3f);
    double t = 0.0;
    bool stopped = false;
    int steps = 0;
    // The limit of 40 steps, 2 s, turns a state that never stops into a failed assertion instead
    // of an endless loop.
    while (!stopped && steps < 40)
    {
        t += 0.05;
        stopped = state.Update(*m_Animation, t);
        ++steps;
        // Adding 0.05 repeatedly is not exact, so the step that lands on about 0.7 is left out of
        // both checks by the 1e-9 margins.
        if (!stopped && t < 0.7 - 1e-9)
        {
            EXPECT_EQ(state.GetWeight(), 1.0f) << "no fade before 0.7, at " << t;
        }
        if (!stopped && t > 0.7 + 1e-9)
        {
            EXPECT_LT(state.GetWeight(), 1.0f) << "fading after 0.7, at " << t;
        }
    }
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_LE(t, 1.0 + 1e-9) << "stopped by the time the clip ends";

    // Without fade-out length it stops in the step that passes the stop time.
    Start(state, kWrapOnce);
    // The second run counts from 0 again although the first ended near 1, because enabling takes
    // the time manager's time. The step to 0.9 is inside the clip; the one to 1.1 crosses the stop
    // time 1.0.
    EXPECT_FALSE(state.Update(*m_Animation, 0.9));
    EXPECT_TRUE(state.Update(*m_Animation, 1.1));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_EQ(state.GetTime(), 0.0);
}

TEST_F(AnimationStateTest, FadesReachTheirTargetAndKeepTheFasterSpeedOfTheSameTarget)
{
    AnimationState state;
    Start(state, kWrapLoop);
    state.SetWeightImmediate(0.0f, false);
    // Length 0: the target is reached in the next step, however short.
    state.FadeTo(0.8f, 0.0f, false);
    // The zero-length fade is so fast that even this 1 ms step would overshoot; the weight must
    // land on exactly 0.8 and the fade must be over.
    EXPECT_FALSE(state.Update(*m_Animation, 0.001));
    EXPECT_EQ(state.GetWeight(), 0.8f);
    EXPECT_FALSE(state.IsFading());

    struct Row
    {
        float length, speed;
    };
    // 0.001 or less counts as no length; above, the speed is the distance over the length.
    const Row rows[] = {{0.001f, -80000.0f}, {0.0011f, -0.8f / 0.0011f}, {2.0f, -0.4f}};
    for (const Row& row : rows)
    {
        // Also ends the previous row's fade. Otherwise the next FadeTo to the same target 0 would
        // keep the faster speed, and the second row would still read -80000.
        state.SetWeightImmediate(0.8f, false);
        state.FadeTo(0.0f, row.length, false);
        EXPECT_FLOAT_EQ(state.GetFadeSpeed(), row.speed) << row.length;
    }
    // Fading again to the same target never slows the fade; another target does change it.
    state.SetWeightImmediate(0.8f, false);
    state.FadeTo(0.0f, 0.5f, false);
    // Over 4 s the speed would be 0.8 / 4 = 0.2, slower than the running 0.8 / 0.5 = 1.6, so the
    // running one stays.
    state.FadeTo(0.0f, 4.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), -1.6f);
    // No step has run, so the weight is still 0.8 and the new target gives (0.1 - 0.8) / 4 =
    // -0.175.
    state.FadeTo(0.1f, 4.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), -0.175f);
    // No distance to go: the fade ends at once in the next step.
    state.SetWeightImmediate(0.5f, false);
    // The last argument asks the state to stop when the fade ends, which is why the next Update
    // returns true even though the weight does not move.
    state.FadeTo(0.5f, 1.0f, true);
    EXPECT_EQ(state.GetFadeSpeed(), 100000.0f);
    EXPECT_TRUE(state.Update(*m_Animation, 0.002)) << "a fade that stops when it ends";
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, AnAutoCleanupStateThatStopsIsFlaggedForDeletion)
{
    AnimationState state;
    Start(state, kWrapLoop);
    state.SetAutoCleanup(true);
    state.Stop();
    EXPECT_TRUE(state.IsPendingDestruction());
    AnimationState waiting;
    // Initialised as a clone and never enabled: Stop must not flag it, or a clone waiting for its
    // turn would be deleted before it played.
    waiting.Init("one", m_Clip, kWrapLoop, true, 0.0);
    waiting.SetAutoCleanup(true);
    waiting.Stop();
    EXPECT_FALSE(waiting.IsPendingDestruction()) << "a clone that never ran waits";
}

TEST_F(AnimationStateTest, ASignChangeOfTheSpeedReFindsTheCursorButNormalizedSpeedDoesNot)
{
    AnimationState state;
    Start(state, kWrapLoop);
    state.Update(*m_Animation, 0.1);
    // Without events the cursor stays in the resync state, so an event added later is looked for
    // in a following step.
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorResync) << "no events: nothing found yet";
    m_Clip->AddEvent(AnimationEvent{0.5f});
    m_Clip->NotifyModified(false);
    ASSERT_TRUE(state.HasEvents());
    // Moves from 0.1 to 0.2; the search finds event 0 at 0.5 ahead.
    state.Update(*m_Animation, 0.2);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorValid);
    EXPECT_EQ(state.GetEventIndex(), 0);
    state.SetSpeed(2.0f);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorValid) << "same sign";
    // The next event lies on the other side once the direction turns, so the found index is no
    // longer usable and must be searched again.
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorResync);
    // Runs backwards from 0.2 to 0.15, and the only event, at 0.5, is not on that side.
    state.Update(*m_Animation, 0.25);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorNoEventAhead) << "nothing behind 0.25 - 0.05";
    state.SetSpeed(1.0f);
    state.Update(*m_Animation, 0.3);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorValid);
    // Bypasses what SetSpeed does on a change of sign: the cursor is kept, and the stop time stays
    // at plus infinity where SetSpeed(-1) would make it minus infinity for a loop.
    state.SetSpeedValues(-1.0f);
    EXPECT_EQ(state.GetEventCursor(), AnimationState::kCursorValid) << "normalizedSpeed writes the speeds directly";
    EXPECT_EQ(state.GetStopTime(), kInf) << "and leaves the stop time";
}

TEST_F(AnimationStateTest, ADestroyedClipLeavesTheStateRunningOnItsLastRange)
{
    AnimationState state;
    Start(state, kWrapLoop);
    m_Clip->AddEvent(AnimationEvent{0.5f});
    m_Clip->NotifyModified(false);
    EXPECT_TRUE(state.HasEvents());
    // Cleared so that the flags checked below can only come from the destruction of the clip.
    state.ClearChangeFlags();
    DestroyObjectInstance(m_Clip);
    m_Clip = nullptr;
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_EQ(state.GetClipInstanceID(), 0);
    EXPECT_FALSE(state.HasEvents());
    EXPECT_EQ(state.GetChangeFlags(), kAnimationStateMixingChanged);
    // The range 0 to 1 is remembered without the clip, so 1.5 still wraps to 0.5.
    state.Update(*m_Animation, 1.5);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
}

TEST_F(AnimationStateTest, AnUnknownWrapModeIsReportedAndLeavesTheWrappedTime)
{
    AnimationState state;
    // 3 is none of the wrap modes the wrap-time test lists, and Init accepts it without complaint;
    // the error appears when a step tries to wrap the time.
    Start(state, 3);
    LogCapture log;
    state.Update(*m_Animation, 0.5);
    EXPECT_TRUE(log.Contains("Unknown wrapMode"));
    // The wrapped time keeps its value from Init while the unwrapped time still advances to 0.5.
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.5);
}

TEST_F(AnimationStateTest, MixingTransformsKeepTheFirstFlagAndMatchDescendantsOfRecursiveOnes)
{
    GameObject& root = CreateGameObject("Root", {"Transform"});
    GameObject& arm = CreateGameObject("Arm", {"Transform"});
    GameObject& hand = CreateGameObject("Hand", {"Transform"});
    arm.GetTransform()->SetParent(root.GetTransform(), 0);
    hand.GetTransform()->SetParent(arm.GetTransform(), 0);
    AnimationState state;
    Start(state, kWrapLoop);
    EXPECT_TRUE(state.ShouldMixTransform(*hand.GetTransform())) << "no mixing transforms: everything";
    state.AddMixingTransform(arm.GetTransform()->GetInstanceID(), false);
    // Adding a listed transform again neither makes a second entry nor turns its flag to
    // recursive, so the hand below the arm stays out.
    state.AddMixingTransform(arm.GetTransform()->GetInstanceID(), true);
    EXPECT_EQ(state.GetMixingTransformCount(), 1);
    EXPECT_TRUE(state.ShouldMixTransform(*arm.GetTransform()));
    EXPECT_FALSE(state.ShouldMixTransform(*hand.GetTransform())) << "the first, non-recursive flag stays";
    EXPECT_FALSE(state.ShouldMixTransform(*root.GetTransform()));
    // The hand now matches through the root two levels up; the non-recursive arm between them does
    // not block it.
    state.AddMixingTransform(root.GetTransform()->GetInstanceID(), true);
    EXPECT_TRUE(state.ShouldMixTransform(*hand.GetTransform()));

    state.ClearChangeFlags();
    LogCapture log;
    // A removal that finds nothing returns false and logs the transform's name, yet it still
    // raises the mixing flag.
    EXPECT_FALSE(state.RemoveMixingTransform(hand.GetTransform()->GetInstanceID()));
    EXPECT_TRUE(log.Contains("RemoveMixingTransform couldn't find transform 'Hand' in a list of mixing transforms."));
    EXPECT_EQ(state.GetChangeFlags(), kAnimationStateMixingChanged);
    EXPECT_TRUE(state.RemoveMixingTransform(root.GetTransform()->GetInstanceID()));
    EXPECT_FALSE(state.ShouldMixTransform(*hand.GetTransform()));
    // A listed transform that is gone matches nothing.
    DestroyGameObject(arm);
    // The dead entry still counts as an entry: an empty list would mix everything and return true
    // for the root.
    EXPECT_FALSE(state.ShouldMixTransform(*root.GetTransform()));
    DestroyGameObject(root);
}

TEST_F(AnimationStateTest, TheFinalSampleShowsTheStopTimeJustAboveTheThresholdAndPutsBackEverything)
{
    AnimationState state;
    Start(state, kWrapOnce);
    state.SetWeightImmediate(0.7f, false);
    // The fade from 0.7 takes 0.1 s and stops the state at its end, so the single step to 0.5 both
    // finishes the fade and rewinds the state.
    state.FadeTo(0.0f, 0.1f, true);
    state.Update(*m_Animation, 0.5);
    ASSERT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    // Shows the rewound state once more at the 0.5 where it stopped, enabled and with a small
    // fixed weight. EndFinalSample has to follow, or the stopped state would go on playing.
    state.BeginFinalSample();
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    EXPECT_EQ(state.GetWeight(), kFinalSampleWeight);
    state.EndFinalSample();
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_EQ(state.GetWeight(), 0.0f);
}

TEST_F(AnimationStateTest, TimeLeftIsInfiniteForWrappingStatesAndNeverRaisedByAPassedOne)
{
    AnimationState once, other, looping;
    dynamic_array<AnimationState*> states(kMemAnimation);
    states.push_back(&once);
    states.push_back(&other);
    states.push_back(&looping);
    once.Init("a", m_Clip, kWrapOnce, false, 0.0);
    other.Init("b", m_Clip, kWrapDefault, false, 0.0);
    looping.Init("c", m_Clip, kWrapLoop, false, 0.0);
    PlayingStatesTimeLeft left = GetPlayingStatesTimeLeft(states, 0);
    EXPECT_EQ(left.all, 0.0f) << "nothing enabled";
    EXPECT_EQ(left.layer, 0.0f);

    once.SetEnabled(true);
    once.SetTime(0.25);
    other.SetEnabled(true);
    other.SetLayer(1);
    other.SetTime(0.5);
    // The first state has 1 - 0.25 = 0.75 left on layer 0, the second 1 - 0.5 = 0.5 on layer 1.
    // The total takes the longest, the layer value looks at layer 1 alone.
    left = GetPlayingStatesTimeLeft(states, 1);
    EXPECT_FLOAT_EQ(left.all, 0.75f);
    EXPECT_FLOAT_EQ(left.layer, 0.5f);
    // Both are past the end, with 1 - 3 = -2 and 1 - 2 = -1 left, and the result is held at 0.
    once.SetTime(3.0);
    other.SetTime(2.0);
    left = GetPlayingStatesTimeLeft(states, 0);
    EXPECT_EQ(left.all, 0.0f) << "passed states never raise the result above 0";
    EXPECT_EQ(left.layer, 0.0f);

    for (int32_t mode : {kWrapLoop, kWrapPingPong, kWrapClampForever})
    {
        looping.SetWrapMode(mode);
        looping.SetEnabled(true);
        looping.SetLayer(2);
        left = GetPlayingStatesTimeLeft(states, 2);
        EXPECT_EQ(left.all, kInf) << mode;
        EXPECT_EQ(left.layer, kInf) << mode;
        // The endless state is on layer 2, so layer 0 sees only the passed once state and stays at
        // 0.
        EXPECT_EQ(GetPlayingStatesTimeLeft(states, 0).layer, 0.0f) << mode;
    }
}

TEST_F(AnimationStateTest, TheNetworkInterfaceClampsTheCountAndIgnoresValuesThatAreNotFinite)
{
    AnimationSyncInterface& sync = GetAnimationSyncInterface();
    ASSERT_TRUE(sync.IsModulePresent());
    m_Animation->AddClip(*m_Clip, "one");
    // Must come before GetStates below: the list is built by this call, and the first element is
    // taken from it.
    ASSERT_EQ(sync.GetStateCount(*m_Animation), 1) << "the count builds the states";
    AnimationState& state = *m_Animation->GetStates()[0];
    state.SetEnabled(true);
    state.SetWeight(0.5f);
    state.SetTime(0.25);

    AnimationStateSyncRecord records[3];
    // Three records are asked for but one state exists, so only the first is written.
    sync.FetchStates(*m_Animation, records, 3);
    EXPECT_TRUE(records[0].enabled);
    EXPECT_EQ(records[0].weight, 0.5f);
    EXPECT_EQ(records[0].time, 0.25f);
    EXPECT_FALSE(records[1].enabled) << "records past the list are left alone";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const AnimationStateSyncRecord remote[] = {{false, nan, kInf}, {true, 1.0f, 1.0f}};
    // The count of 1000 is cut to the one state, so only the first record is used and nothing is
    // read beyond the array. Each value is judged separately: the flag false is applied, while the
    // NaN weight and the infinite time leave 0.5 and 0.25 in place.
    sync.ApplyStates(*m_Animation, remote, 1000);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(state.GetWeight(), 0.5f);
    EXPECT_EQ(state.GetTime(), 0.25);
    const AnimationStateSyncRecord good = {true, 0.75f, 0.5f};
    sync.ApplyStates(*m_Animation, &good, 1);
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_EQ(state.GetWeight(), 0.75f);
    EXPECT_EQ(state.GetTime(), 0.5);
    // No expectation follows the negative counts; the calls only have to return without touching
    // memory outside the records.
    sync.ApplyStates(*m_Animation, &good, -5);
    sync.FetchStates(*m_Animation, records, -1);

    Animation::CleanupClass();
    EXPECT_FALSE(GetAnimationSyncInterface().IsModulePresent()) << "withdrawn by the clean-up";
    // Set up again because TearDown destroys the component and then calls the clean-up itself.
    Animation::InitializeClass();
}
