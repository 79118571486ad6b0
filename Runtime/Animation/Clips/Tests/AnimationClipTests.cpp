/*
 * Tests what a clip does in memory: its time range, frame rate, events, notifications, statistics,
 * reference remapping and quaternion continuity. Many tests run a table of cases, with a trace
 * naming the one that fails. Notifications arrive in the fixture's shared list and fired events in
 * a local one, so a test clears the list right before the step it measures. Muscle clips are put
 * in by a type-checked read of stored data, the way a load does it.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <new>

#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The keys sit at both ends, so the curve's range is exactly `start` to `stop`.
FloatCurve FloatCurveBetween(float start, float stop)
{
    FloatCurve curve;
    curve.path = "Root";
    curve.attribute = "m_Weight";
    curve.curve.m_Curve.push_back(Keyframe<float>(start, 0.0f));
    curve.curve.m_Curve.push_back(Keyframe<float>(stop, 1.0f));
    return curve;
}

AnimationEvent EventAt(float time, const char* function = "Step")
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

// Global because the fire callback is a plain function pointer and cannot capture a list local to
// a test.
std::vector<std::string> g_Fired;

void RecordFired(const AnimationEvent& event, Object*, const void*, const void*)
{
    g_Fired.push_back(event.functionName.c_str());
}

std::string Id(const char* what, const Object& object)
{
    return std::string(what) + ":" + std::to_string(object.GetInstanceID());
}
} // namespace

TEST_F(AnimationClipTest, RangeFollowsCurvesEventsAndTheMuscleClip)
{
    struct Case
    {
        const char* name;
        bool legacy;
        bool muscle;
        float floatStart;
        float floatStop;
        float pptrLastKey;
        std::vector<float> events;
        float start;
        float stop;
    };
    // Marks a curve the case leaves out. It must be tested with std::isnan, since NaN is unequal
    // even to itself. In the NaN event case it is the input under test.
    const float none = std::nanf("");
    // The range is the union of its sources: a muscle clip from 0 to 1 and a curve from 1 to 3
    // give 0 to 3. Without a source it falls back to 0 to 1. A legacy clip leaves the muscle clip
    // out, so the curve's 2 to 5 stands alone.
    const Case cases[] = {
        {"an empty clip", false, false, none, none, none, {}, 0.0f, 1.0f},
        {"curves from 2 to 5", false, false, 2.0f, 5.0f, none, {}, 2.0f, 5.0f},
        {"a legacy clip ignores its muscle clip", true, true, 2.0f, 5.0f, none, {}, 2.0f, 5.0f},
        {"a muscle clip from 0 to 1 and a curve ending at 3", false, true, 1.0f, 3.0f, none, {}, 0.0f, 3.0f},
        {"an object curve ends a frame after its last key", false, false, none, none, 2.0f, {}, 1.0f, 2.0f + 1.0f / 30.0f},
        {"infinite event times count for nothing", false, false, 1.0f, 2.0f, none, {-kInfinity, kInfinity}, 1.0f, 2.0f},
        {"a NaN event time counts for nothing", false, false, 1.0f, 2.0f, none, {none}, 1.0f, 2.0f},
        {"finite events widen the range", false, false, 1.0f, 2.0f, none, {0.5f, 4.0f}, 0.5f, 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = *MakeClip();
        clip.SetLegacy(c.legacy);
        if (c.muscle)
            GiveMuscleClip(clip, 0.0f, 1.0f, false);
        if (!std::isnan(c.floatStart))
            clip.GetFloatCurves().push_back(FloatCurveBetween(c.floatStart, c.floatStop));
        if (!std::isnan(c.pptrLastKey))
        {
            // At 30 frames a second the last key, at 2, holds for one more frame and the range
            // ends at about 2.033. The first key, a second earlier, starts it at 1.
            clip.SetFrameRate(30.0f);
            PPtrCurve curve;
            curve.curve.push_back(PPtrKeyframe{c.pptrLastKey - 1.0f, 0});
            curve.curve.push_back(PPtrKeyframe{c.pptrLastKey, 0});
            clip.GetPPtrCurves().push_back(curve);
        }
        std::vector<AnimationEvent> events;
        for (float time : c.events)
            events.push_back(EventAt(time));
        clip.SetEvents(events.data(), events.size());
        // Curves pushed through the accessors change the clip without its knowledge, so the range
        // has to be invalidated by hand before it is asked for.
        clip.InvalidateRange();
        float start = 0.0f;
        float stop = 0.0f;
        clip.GetRange(start, stop);
        EXPECT_FLOAT_EQ(start, c.start);
        EXPECT_FLOAT_EQ(stop, c.stop);
        EXPECT_FLOAT_EQ(clip.GetLength(), c.stop) << "the length is the stop time";
    }
}

TEST_F(AnimationClipTest, FrameRatesBelowTheLeastAreRefusedAndOthersDropTheMuscleClip)
{
    AnimationClip& clip = *MakeClip();
    GiveMuscleClip(clip, 0.0f, 1.0f, false);
    // A tiny positive rate and NaN are refused like 0 and negative ones. NaN fails every ordered
    // comparison, so a check written as `rate < least` would let it through.
    for (float rate : {0.0f, -5.0f, 0.000009f, std::nanf("")})
    {
        SCOPED_TRACE(rate);
        // A new capture for each rate makes the count of one message apply to that rate alone.
        LogCapture log;
        clip.SetFrameRate(rate);
        EXPECT_EQ(log.CountContaining("Framerate of 0 or less is not allowed"), 1u);
        EXPECT_EQ(clip.GetSampleRate(), 60.0f);
        EXPECT_NE(clip.GetMuscleClip(), nullptr);
    }
    clip.SetFrameRate(30.0f);
    EXPECT_EQ(clip.GetSampleRate(), 30.0f);
    EXPECT_EQ(clip.GetMuscleClip(), nullptr) << "a new rate leaves curves only";
}

TEST_F(AnimationClipTest, UsersAndTheHookHearOfChangesInTheirOrder)
{
    AnimationClip& clip = *MakeClip();
    TestMotionUser& user = *MakeUserOf(clip);
    struct Case
    {
        const char* name;
        void (*change)(AnimationClip&);
        std::vector<std::string> heard;
    };
    const std::string modify = Id("modify", user);
    const std::string hook = Id("hook", clip);
    // The cases run in order on one clip. The first relies on the name "Walk" from MakeClip, so it
    // must precede the renaming. Where both hear of a change, the user's entry comes before the
    // hook's; a rename reaches only the user, and continuity only the hook.
    const Case cases[] = {
        {"renaming to the same name", [](AnimationClip& c) { c.SetName("Walk"); }, {}},
        {"renaming", [](AnimationClip& c) { c.SetName("Run"); }, {modify}},
        {"setting legacy", [](AnimationClip& c) { c.SetLegacy(true); }, {}},
        {"a modification", [](AnimationClip& c) { c.NotifyModified(false); }, {modify, hook}},
        {"after loading", [](AnimationClip& c) { c.ApplyLoadedState(0); }, {modify, hook}},
        {"continuity", [](AnimationClip& c) { c.EnsureQuaternionContinuity(); }, {hook}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipTestHeard().clear();
        c.change(clip);
        EXPECT_EQ(ClipTestHeard(), c.heard);
    }
}

TEST_F(AnimationClipTest, AddedEventsTellOnlyWhenTheStopMovesOrTheClipIsLegacy)
{
    struct Case
    {
        const char* name;
        bool legacy;
        float time;
        bool told;
    };
    // The clip's curve runs to 2.
    const Case cases[] = {
        {"inside the range", false, 1.0f, false},
        {"past the stop", false, 3.0f, true},
        {"legacy, inside the range", true, 1.0f, true},
        {"legacy, past the stop", true, 3.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = *MakeClip();
        clip.GetFloatCurves().push_back(FloatCurveBetween(0.0f, 2.0f));
        clip.SetLegacy(c.legacy);
        clip.InvalidateRange();
        MakeUserOf(clip);
        // Cleared after the set-up, so that what remains comes from AddEvent alone.
        ClipTestHeard().clear();
        clip.AddEvent(EventAt(c.time));
        // A change that is told gives two entries, one from the user and one from the hook.
        EXPECT_EQ(ClipTestHeard().size(), c.told ? 2u : 0u);
    }
}

TEST_F(AnimationClipTest, EventsStayInTimeOrder)
{
    AnimationClip& clip = *MakeClip();
    // Sorting gives d, b, a, c, where a stays ahead of c because both lie at 2 and keep their
    // order. AddEvent then puts e ahead of a, the first event at that time.
    const AnimationEvent unordered[] = {EventAt(2.0f, "a"), EventAt(1.0f, "b"), EventAt(2.0f, "c"), EventAt(0.0f, "d")};
    clip.SetEvents(unordered, 4);
    clip.AddEvent(EventAt(2.0f, "e"));
    std::string order;
    for (const AnimationEvent& event : clip.GetEvents())
        order += event.functionName.c_str();
    EXPECT_EQ(order, "dbeac") << "a stable sort, and an added event goes before equal times";
}

TEST_F(AnimationClipTest, DestroyingTellsTheHookFirstThenEveryUserLastLinkFirst)
{
    AnimationClip* clip = MakeClip();
    TestMotionUser& first = *MakeUserOf(*clip);
    TestMotionUser& second = *MakeUserOf(*clip);
    AnimationClipStateNode state;
    AnimationClipStateNode& head = clip->GetStateList();
    // Links the state into the clip's ring by hand. With one state in it, the head and the state
    // point to each other in both directions.
    state.previous = &head;
    state.next = &head;
    head.next = &state;
    head.previous = &state;
    ClipTestHeard().clear();
    // The clip was made first, so it is the first entry. It has to leave the list before it is
    // destroyed here, or TearDown would destroy it again.
    m_Objects.erase(m_Objects.begin());
    DestroyObjectInstance(clip);
    // The hook is given no clip, hence the 0. Both users are still alive, so their IDs can be read
    // after the clip is gone.
    EXPECT_EQ(ClipTestHeard(), (std::vector<std::string>{"hook:0", Id("delete", second), Id("delete", first)}));
    // A state left linked would point to the list head of a destroyed clip.
    EXPECT_EQ(state.next, nullptr) << "a state still playing the clip is unlinked";
    EXPECT_EQ(state.previous, nullptr);
    EXPECT_EQ(first.m_Uses.GetLinkCount(), 0u);
}

TEST_F(AnimationClipTest, EventsFireOverTheCrossedInterval)
{
    struct Case
    {
        const char* name;
        float from;
        float to;
        float speed;
        bool looping;
        std::vector<std::string> fired;
    };
    // Events "zero" at 0, "half" at 0.5 and "one" at 1.0; the looping clip runs from 0 to 1.
    const Case cases[] = {
        {"forward (0.5, 1.0]", 0.5f, 1.0f, 1.0f, false, {"one"}},
        {"backward [0.5, 1.0)", 1.0f, 0.5f, -1.0f, false, {"half"}},
        {"backward whatever the speed", 1.0f, 0.5f, 1.0f, false, {"half"}},
        {"forward with a negative speed", 0.5f, 1.0f, -1.0f, false, {}},
        {"forward with -0", 0.5f, 1.0f, -0.0f, false, {}},
        {"no interval", 0.5f, 0.5f, 1.0f, false, {}},
        {"looping 0.9 to 2.1", 0.9f, 2.1f, 1.0f, true, {"one", "zero", "half", "one"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = *MakeClip();
        const AnimationEvent events[] = {EventAt(0.0f, "zero"), EventAt(0.5f, "half"), EventAt(1.0f, "one")};
        clip.SetEvents(events, 3);
        // Looping and the loop's bounds come from the muscle clip. The read that puts it in
        // touches only the muscle clip's fields, so the events set above stay.
        if (c.looping)
            GiveMuscleClip(clip, 0.0f, 1.0f, true);
        AnimationEventFireRequest request;
        request.from = c.from;
        request.to = c.to;
        request.speed = c.speed;
        request.fire = &RecordFired;
        g_Fired.clear();
        clip.FireAnimationEvents(request, nullptr);
        EXPECT_EQ(g_Fired, c.fired);
    }
}

TEST_F(AnimationClipTest, ATinyLoopOverAHugeIntervalFiresInBoundedTime)
{
    AnimationClip& clip = *MakeClip();
    clip.AddEvent(EventAt(0.0f, "zero"));
    // The loop lasts a millionth of a second and the interval a million seconds, about 10^12
    // passes over the event at 0. Firing for each would not end in reasonable time, so the number
    // of calls must be capped.
    GiveMuscleClip(clip, 0.0f, 0.000001f, true);
    AnimationEventFireRequest request;
    request.from = 0.0f;
    request.to = 1.0e6f;
    request.fire = &RecordFired;
    g_Fired.clear();
    clip.FireAnimationEvents(request, nullptr);
    EXPECT_FALSE(g_Fired.empty());
    EXPECT_LE(g_Fired.size(), 1000u);
    // The cap must hold for backward play too. Only the upper limit is checked here, so an empty
    // result would also pass.
    request.from = 1.0e6f;
    request.to = 0.5f;
    g_Fired.clear();
    clip.FireAnimationEvents(request, nullptr);
    EXPECT_LE(g_Fired.size(), 1000u);
}

TEST_F(AnimationClipTest, MotionQueriesAnswerNeutrallyWithoutAMuscleClip)
{
    AnimationClip& clip = *MakeClip();
    EXPECT_EQ(clip.GetAverageDuration(), 0.0f);
    EXPECT_EQ(clip.GetAverageSpeed().x, 0.0f);
    EXPECT_FALSE(clip.IsLooping());
    EXPECT_FALSE(clip.IsHumanMotion());
    EXPECT_EQ(clip.GetApparentSpeed(), 0.0f);
    const dynamic_array<int32_t> ids = clip.GetClipInstanceIDs();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], clip.GetInstanceID());
    // The duration is stop minus start, 2.0 - 0.5 = 1.5, whereas the clip's length is its stop
    // time.
    GiveMuscleClip(clip, 0.5f, 2.0f, true);
    EXPECT_EQ(clip.GetAverageDuration(), 1.5f);
    EXPECT_TRUE(clip.IsLooping());
}

TEST_F(AnimationClipTest, StatsCountTheBoundCurvesByKind)
{
    AnimationClip& clip = *MakeClip();
    AnimationClipStats stats;
    clip.GetStats(stats);
    EXPECT_EQ(stats.totalCurves, 0u) << "nothing is counted without a muscle clip";

    StoredMuscleClip stored;
    // Built by placement new in memory of the blob allocator, which owns it, so nothing deletes
    // it.
    Clip* blob = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
    stored.muscle->m_Clip = blob;
    // Ten values match the columns of the bindings below: 3 for the position, 4 for the rotation
    // and 1 for each of the other three.
    AllocateBlobArray(blob->m_ConstantClip.data, 10, stored.blobs);
    AllocateBlobArray(stored.muscle->m_ValueArrayDelta, 10, stored.blobs);
    // A position (3 columns), a rotation (4), an Euler rotation of another class (1 column, a
    // generic curve), a muscle, an object curve.
    const GenericBinding bindings[] = {
        GenericBinding{1, 1, 0, 4, 0, 0},
        GenericBinding{2, 2, 0, 4, 0, 0},
        GenericBinding{3, 4, 0, 23, 0, 0},
        GenericBinding{0, 60, 0, 95, 8, 0},
        GenericBinding{4, 9, 0, 212, 0, 1},
    };
    for (const GenericBinding& binding : bindings)
        stored.bindings.genericBindings.push_back(binding);
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, clip, 0, nullptr, "AnimationClip");
    ASSERT_NE(clip.GetMuscleClip(), nullptr);
    clip.GetStats(stats);
    EXPECT_EQ(stats.size, 1832u);
    EXPECT_EQ(stats.positionCurves, 1u);
    EXPECT_EQ(stats.rotationCurves, 1u);
    EXPECT_EQ(stats.eulerCurves, 0u);
    EXPECT_EQ(stats.genericCurves, 1u);
    EXPECT_EQ(stats.muscleCurves, 1u);
    EXPECT_EQ(stats.pptrCurves, 1u);
    // The total counts columns, not bindings: five bindings give ten, as many as there are
    // constant values.
    EXPECT_EQ(stats.totalCurves, 3u + 4u + 1u + 1u + 1u);
    EXPECT_EQ(stats.constantCurves, 10u);
    EXPECT_EQ(stats.denseCurves, 0u);
}

namespace
{
// Answers each reference with its ID + 1000 and records the order it was asked in.
class RecordingRemap : public RemapFunctor
{
public:
    // The fixed offset makes a stored answer easy to recognise: 12 turns into 1012.
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};
} // namespace

TEST_F(AnimationClipTest, ReferencesAreRemappedInTheirStoredOrder)
{
    AnimationClip& clip = *MakeClip();
    // A consistent muscle clip of two constant columns, bound by two bindings with scripts.
    {
        // Lives only inside this block. After the read the clip has its own data, and the remap
        // has to find the references there.
        StoredMuscleClip stored;
        Clip* blob = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
        stored.muscle->m_Clip = blob;
        AllocateBlobArray(blob->m_ConstantClip.data, 2, stored.blobs);
        AllocateBlobArray(stored.muscle->m_ValueArrayDelta, 2, stored.blobs);
        // Each binding takes one column, which accounts for both constants. The two differ in
        // nothing but their script.
        for (int32_t script : {31, 32})
        {
            GenericBinding binding;
            binding.path = 5;
            binding.attribute = 9;
            binding.script = script;
            binding.typeID = 114;
            stored.bindings.genericBindings.push_back(binding);
        }
        stored.bindings.pptrCurveMapping.push_back(41);
        stored.bindings.pptrCurveMapping.push_back(42);
        StoredObject object = StoreObject(stored);
        ReadTypeChecked(object.tree, object.bytes, clip, 0, nullptr, "AnimationClip");
    }
    ASSERT_NE(clip.GetMuscleClip(), nullptr);
    // Fatal, since elements of this table are indexed at the end of the test.
    ASSERT_EQ(clip.GetBindingConstant().genericBindings.size(), 2u);

    // The tens digit tells where an ID sits: 1 for float curve scripts, 2 for object curves, 3 for
    // bindings, 4 for the curve mapping and 5 for events. A wrong order can be read off the failed
    // comparison.
    for (int32_t script : {11, 12})
    {
        FloatCurve curve = FloatCurveBetween(0.0f, 1.0f);
        curve.script = script;
        clip.GetFloatCurves().push_back(curve);
    }
    PPtrCurve pptr;
    pptr.curve.push_back(PPtrKeyframe{0.0f, 21});
    pptr.curve.push_back(PPtrKeyframe{0.5f, 22});
    pptr.script = 23;
    clip.GetPPtrCurves().push_back(pptr);
    // The clip holds a copy of the first curve, so the local one can be emptied and filled again.
    pptr.curve.clear();
    pptr.curve.push_back(PPtrKeyframe{0.0f, 24});
    pptr.script = 25;
    clip.GetPPtrCurves().push_back(pptr);
    AnimationEvent event = EventAt(0.25f);
    event.objectReferenceParameter = 51;
    clip.AddEvent(event);
    event.objectReferenceParameter = 52;
    // The later time keeps 52 behind 51. At an equal time the added event would go first and turn
    // the expected order around.
    event.time = 0.75f;
    clip.AddEvent(event);

    // Float curve scripts, each object-reference curve's keys then its script, the bindings'
    // scripts, the curve mapping, the events' objects; the rotation and vector curves and the
    // muscle clip hold none.
    const std::vector<int32_t> order = {11, 12, 21, 22, 23, 24, 25, 31, 32, 41, 42, 51, 52};
    // The pass without write-back runs first and must leave the clip unchanged. If it stored its
    // answers, the second pass would ask for 1011 instead of 11 and the order would not match.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        RecordingRemap remap;
        PPtrRemapTransfer transfer;
        transfer.Init(0, writeBack);
        transfer.SetRemapFunctor(&remap);
        transfer.TransferRoot(clip, "AnimationClip");
        EXPECT_EQ(remap.seen, order);
    }
    EXPECT_EQ(clip.GetFloatCurves()[1].script, 1012);
    EXPECT_EQ(clip.GetPPtrCurves()[0].curve[1].value, 1022);
    EXPECT_EQ(clip.GetPPtrCurves()[1].script, 1025);
    EXPECT_EQ(clip.GetBindingConstant().genericBindings[0].script, 1031);
    EXPECT_EQ(clip.GetBindingConstant().pptrCurveMapping[1], 1042);
    EXPECT_EQ(clip.GetEvents()[0].objectReferenceParameter, 1051);
    EXPECT_NE(clip.GetMuscleClip(), nullptr) << "a remap leaves the muscle clip";
}

TEST_F(AnimationClipTest, ContinuityFlipsKeysIntoOneHemisphereAndRecomputesTheirSlopes)
{
    AnimationClip& clip = *MakeClip();
    // Turns about y whose stored signs alternate; the slopes hold rubbish.
    const double angles[] = {0.0, 0.3, 0.7, 1.2};
    const double signs[] = {1.0, -1.0, 1.0, -1.0};
    QuaternionCurve curve;
    curve.path = "Root/Hips";
    for (int i = 0; i < 4; ++i)
    {
        Keyframe<Quaternionf> key;
        key.time = float(i) * 0.5f;
        key.value = Quaternionf(0.0f, float(signs[i] * std::sin(angles[i] * 0.5)), 0.0f, float(signs[i] * std::cos(angles[i] * 0.5)));
        // Every slope starts far from its right value, so one that is not recomputed cannot pass
        // by chance.
        key.inSlope = Quaternionf(7.0f, 7.0f, 7.0f, 7.0f);
        key.outSlope = Quaternionf(-7.0f, -7.0f, -7.0f, -7.0f);
        curve.curve.m_Curve.push_back(key);
    }
    clip.GetRotationCurves().push_back(curve);
    // One key alone: nothing to compare it with but itself, no neighbour for a slope.
    QuaternionCurve single;
    Keyframe<Quaternionf> alone;
    alone.value = Quaternionf(0.0f, 0.0f, 0.0f, -1.0f);
    alone.inSlope = Quaternionf(3.0f, 3.0f, 3.0f, 3.0f);
    alone.outSlope = alone.inSlope;
    single.curve.m_Curve.push_back(alone);
    clip.GetRotationCurves().push_back(single);

    clip.EnsureQuaternionContinuity();

    // The expected keys: walking from the first, with the last key as the first one's
    // predecessor, each key takes the sign that keeps its dot product with its predecessor >= 0.
    double values[4][4];
    // The last key enters with its stored sign, about (0, -0.565, 0, -0.825). Its dot product with
    // the first key (0, 0, 0, 1) is -0.825, so that key flips to w = -1. Key 1 is already negative
    // and stays, key 2 flips and key 3 stays: all four end with a negative w.
    double previous[4] = {0.0, signs[3] * std::sin(angles[3] * 0.5), 0.0, signs[3] * std::cos(angles[3] * 0.5)};
    for (int i = 0; i < 4; ++i)
    {
        double q[4] = {0.0, signs[i] * std::sin(angles[i] * 0.5), 0.0, signs[i] * std::cos(angles[i] * 0.5)};
        const double dot = q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3];
        for (int k = 0; k < 4; ++k)
        {
            values[i][k] = dot < 0.0 ? -q[k] : q[k];
            // The next key is compared with the corrected value, not the stored one, so a flip
            // carries on along the curve.
            previous[k] = values[i][k];
        }
    }
    const auto& keys = clip.GetRotationCurves()[0].curve.m_Curve;
    ASSERT_EQ(keys.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const float got[4] = {keys[i].value.x, keys[i].value.y, keys[i].value.z, keys[i].value.w};
        // Smooth slopes: the secant to the only neighbour at the ends, the mean of both secants between.
        const int before = i == 0 ? 0 : i - 1;
        // At either end one of the two indices is the key itself, so the difference spans a single
        // 0.5 interval and one formula serves both ends. For key 0, y goes from 0 to about -0.149,
        // a slope of about -0.299.
        const int after = i == 3 ? 3 : i + 1;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(got[k], values[i][k], 1e-6);
            double slope;
            if (i == 0 || i == 3)
                slope = (values[after][k] - values[before][k]) / 0.5;
            else
                slope = 0.5 * (values[i][k] - values[before][k]) / 0.5 + 0.5 * (values[after][k] - values[i][k]) / 0.5;
            const float in[4] = {keys[i].inSlope.x, keys[i].inSlope.y, keys[i].inSlope.z, keys[i].inSlope.w};
            const float out[4] = {keys[i].outSlope.x, keys[i].outSlope.y, keys[i].outSlope.z, keys[i].outSlope.w};
            // In and out slopes must agree at each key. The tolerance is wider than for the values
            // because dividing by 0.5 doubles a rounding error.
            EXPECT_NEAR(in[k], slope, 1e-5) << "component " << k;
            EXPECT_NEAR(out[k], slope, 1e-5) << "component " << k;
        }
    }
    const auto& lone = clip.GetRotationCurves()[1].curve.m_Curve;
    ASSERT_EQ(lone.size(), 1u);
    // The key's dot product with itself is positive, so it does not flip, and without a neighbour
    // its slopes are left as they were.
    EXPECT_EQ(lone[0].value.w, -1.0f);
    EXPECT_EQ(lone[0].inSlope.x, 3.0f);
}
