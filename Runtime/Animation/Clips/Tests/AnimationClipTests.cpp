#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <new>

#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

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
    const float none = std::nanf("");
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
    for (float rate : {0.0f, -5.0f, 0.000009f, std::nanf("")})
    {
        SCOPED_TRACE(rate);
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
        ClipTestHeard().clear();
        clip.AddEvent(EventAt(c.time));
        EXPECT_EQ(ClipTestHeard().size(), c.told ? 2u : 0u);
    }
}

TEST_F(AnimationClipTest, EventsStayInTimeOrder)
{
    AnimationClip& clip = *MakeClip();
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
    state.previous = &head;
    state.next = &head;
    head.next = &state;
    head.previous = &state;
    ClipTestHeard().clear();
    m_Objects.erase(m_Objects.begin());
    DestroyObjectInstance(clip);
    EXPECT_EQ(ClipTestHeard(), (std::vector<std::string>{"hook:0", Id("delete", second), Id("delete", first)}));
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
    GiveMuscleClip(clip, 0.0f, 0.000001f, true);
    AnimationEventFireRequest request;
    request.from = 0.0f;
    request.to = 1.0e6f;
    request.fire = &RecordFired;
    g_Fired.clear();
    clip.FireAnimationEvents(request, nullptr);
    EXPECT_FALSE(g_Fired.empty());
    EXPECT_LE(g_Fired.size(), 1000u);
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
    Clip* blob = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
    stored.muscle->m_Clip = blob;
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
    EXPECT_EQ(stats.totalCurves, 3u + 4u + 1u + 1u + 1u);
    EXPECT_EQ(stats.constantCurves, 10u);
    EXPECT_EQ(stats.denseCurves, 0u);
}
