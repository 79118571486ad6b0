/*
 * Drives SetCurve, GetCurve and ClearCurves and checks which curve array an edit lands in.
 * Transform components are merged into one vector or rotation record per path, while other
 * properties become float records with a script in their key. Passing a null curve removes instead
 * of assigning. The tests also watch two side channels: messages, through LogCapture, and notices
 * to a clip's users, through ClipTestHeard, which is emptied after the setup so that it holds just
 * what the edit under test caused.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Keys at times 0 and 1, so evaluating at 1 gives the second value and ramps merged into one
// record line up key for key.
AnimationCurveFloat Ramp(float first, float second)
{
    AnimationCurveFloat curve;
    curve.AddKey(Keyframe<float>(0.0f, first));
    curve.AddKey(Keyframe<float>(1.0f, second));
    return curve;
}

const TypeRecord* TransformType()
{
    return Transform::GetClassTypeRecord();
}

// Stands for a class derived from Transform, whose scale goes into the vector records while its
// position stays a float curve.
const TypeRecord* RectTransformType()
{
    return FindTypeByPersistentID(224);
}

core::string Text(const char* text)
{
    return core::string(text);
}
} // namespace

TEST_F(AnimationClipTest, SetCurveRefusesClipsThatAreNotLegacyAndTypesThatAreNotObjects)
{
    struct Case
    {
        const char* name;
        bool legacy;
        const TypeRecord* type;
        const char* message;
    };
    const Case cases[] = {
        {"not legacy", false, TransformType(), "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"},
        {"no type", true, nullptr, "Can't assign curve because the type does not inherit from Object."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = *MakeClip();
        clip.SetLegacy(c.legacy);
        // Gives the clip a user that would be told of a change; with the list cleared afterwards,
        // an empty list means that the refused call sent nothing.
        MakeUserOf(clip);
        ClipTestHeard().clear();
        const AnimationCurveFloat ramp = Ramp(0.0f, 1.0f);
        LogCapture log;
        clip.SetCurve(Text("Root"), c.type, 0, Text("localPosition.x"), &ramp);
        EXPECT_EQ(log.CountContaining(c.message), 1u);
        EXPECT_TRUE(clip.GetPositionCurves().empty());
        EXPECT_TRUE(clip.GetFloatCurves().empty());
        EXPECT_TRUE(ClipTestHeard().empty());
    }
}

TEST_F(AnimationClipTest, TransformComponentsShareOneRecordPerPath)
{
    EnsureAllClassesRegistered();
    struct Case
    {
        const char* name;
        const TypeRecord* type;
        std::vector<const char*> attributes;
        // Getter of the array in which the row expects its curve, so one loop body can check
        // position, scale and Euler rows alike.
        dynamic_array<Vector3Curve>& (AnimationClip::*records)();
        // Expected value of each component at time 1 (ramps end at 10, 20, 30, 40 in the order assigned).
        std::vector<float> atEnd;
    };
    const Case cases[] = {
        {"position x then y", TransformType(), {"localPosition.x", "localPosition.y"}, &AnimationClip::GetPositionCurves,
            {10.0f, 20.0f, 0.0f}},
        {"scale z alone", TransformType(), {"m_LocalScale.z"}, &AnimationClip::GetScaleCurves, {1.0f, 1.0f, 10.0f}},
        {"Euler y", TransformType(), {"localEulerAnglesRaw.y"}, &AnimationClip::GetEulerCurves, {0.0f, 10.0f, 0.0f}},
        {"scale of a derived class", RectTransformType(), {"localScale.x"}, &AnimationClip::GetScaleCurves,
            {10.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = *MakeClip();
        clip.SetLegacy(true);
        float end = 10.0f;
        for (const char* attribute : c.attributes)
        {
            const AnimationCurveFloat ramp = Ramp(0.0f, end);
            clip.SetCurve(Text("Root/Arm"), c.type, 0, Text(attribute), &ramp);
            end += 10.0f;
        }
        dynamic_array<Vector3Curve>& records = (clip.*c.records)();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].path, "Root/Arm");
        // Both ramps have keys at the same two times, so the second component joins the existing
        // keys and the count stays 2.
        ASSERT_EQ(records[0].curve.m_Curve.size(), 2u);
        // Components without a ramp of their own hold a default: 0 for position and Euler, 1 for
        // scale. Thus m_LocalScale.z alone reads 1, 1, 10.
        const Vector3f value = records[0].curve.m_Curve[1].value;
        EXPECT_EQ(value.x, c.atEnd[0]);
        EXPECT_EQ(value.y, c.atEnd[1]);
        EXPECT_EQ(value.z, c.atEnd[2]);
        EXPECT_TRUE(clip.GetFloatCurves().empty());
    }

    // A rotation component alone leaves the others at 0; a derived class's position is a float curve.
    AnimationClip& clip = *MakeClip();
    clip.SetLegacy(true);
    const AnimationCurveFloat ramp = Ramp(1.0f, 0.5f);
    clip.SetCurve(Text("Root"), TransformType(), 0, Text("localRotation.w"), &ramp);
    ASSERT_EQ(clip.GetRotationCurves().size(), 1u);
    const Quaternionf first = clip.GetRotationCurves()[0].curve.m_Curve[0].value;
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(first.z, 0.0f);
    EXPECT_EQ(first.w, 1.0f);
    // Here the type decides, not the name: the same attribute on Transform itself makes a position
    // record.
    clip.SetCurve(Text("Panel"), RectTransformType(), 0, Text("localPosition.x"), &ramp);
    ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip.GetFloatCurves()[0].attribute, "localPosition.x");
    EXPECT_EQ(clip.GetFloatCurves()[0].classID, RectTransformType());
    EXPECT_TRUE(clip.GetPositionCurves().empty());
}

TEST_F(AnimationClipTest, RemovalsAndBadComponentsFollowTheirRules)
{
    struct Case
    {
        const char* name;
        const char* attribute;
        bool assign;
        const char* message;
        size_t rotationsLeft;
        // True where the call must notify the clip's users, which shows up as two notices below.
        // The assignment with a bad letter counts too, although it also logs an error.
        bool told;
    };
    // The clip starts with a rotation curve on "Root".
    const Case cases[] = {
        {"removing one component", "localRotation.x", false,
            "Can't remove individual animation rotation curve localRotation.x you must remove the entire animation curve "
            "with m_LocalRotation.",
            1, false},
        {"removing the whole rotation", "localRotation", false, nullptr, 0, true},
        {"removing a scale the path lacks", "m_LocalScale", false, nullptr, 1, false},
        {"removing one scale component", "m_LocalScale.y", false,
            "Can't remove individual scale animation curve m_LocalScale.y you must remove the entire animation curve with "
            "m_LocalScale.",
            1, false},
        {"assigning a component that is no letter of it", "m_LocalRotation.q", true,
            "Can't assign curve because m_LocalRotation.q is not a valid Transform property.", 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = *MakeClip();
        clip.SetLegacy(true);
        const AnimationCurveFloat ramp = Ramp(0.0f, 1.0f);
        // Sets up the rotation that the rows work against. It comes before MakeUserOf and the
        // clear, so its own notices are not counted.
        clip.SetCurve(Text("Root"), TransformType(), 0, Text("localRotation.y"), &ramp);
        MakeUserOf(clip);
        ClipTestHeard().clear();
        LogCapture log;
        // A null curve asks for removal, and just a whole property can go: localRotation takes the
        // record away, localRotation.x logs an error and leaves it.
        clip.SetCurve(Text("Root"), TransformType(), 0, Text(c.attribute), c.assign ? &ramp : nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.CountContaining(c.message), 1u);
        }
        else
        {
            EXPECT_TRUE(log.Entries().empty());
        }
        EXPECT_EQ(clip.GetRotationCurves().size(), c.rotationsLeft);
        EXPECT_EQ(ClipTestHeard().size(), c.told ? 2u : 0u);
    }

    // A bad component on a path without a curve leaves a new, empty record.
    AnimationClip& clip = *MakeClip();
    clip.SetLegacy(true);
    const AnimationCurveFloat ramp = Ramp(0.0f, 1.0f);
    LogCapture log;
    clip.SetCurve(Text("Leg"), TransformType(), 0, Text("localRotation.v"), &ramp);
    ASSERT_EQ(clip.GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip.GetRotationCurves()[0].path, "Leg");
    EXPECT_TRUE(clip.GetRotationCurves()[0].curve.m_Curve.empty());
}

TEST_F(AnimationClipTest, FloatCurvesAreKeyedByPathClassScriptAndAttribute)
{
    AnimationClip& clip = *MakeClip();
    clip.SetLegacy(true);
    const TypeRecord* behaviour = FindTypeByPersistentID(114);
    ASSERT_NE(behaviour, nullptr);
    const AnimationCurveFloat first = Ramp(0.0f, 1.0f);
    const AnimationCurveFloat second = Ramp(0.0f, 2.0f);
    // Path, class and attribute are equal and only the script differs, 11 against 12, which is
    // enough to keep the records apart.
    clip.SetCurve(Text("Root"), behaviour, 11, Text("speed"), &first);
    clip.SetCurve(Text("Root"), behaviour, 12, Text("speed"), &second);
    ASSERT_EQ(clip.GetFloatCurves().size(), 2u) << "two scripts, two records";
    AnimationCurveFloat out;
    ASSERT_TRUE(clip.GetCurve(Text("Root"), behaviour, 12, Text("speed"), out));
    EXPECT_FLOAT_EQ(out.Evaluate(1.0f), 2.0f);
    // Script 13 finds nothing and returns false, although path, class and attribute match.
    EXPECT_FALSE(clip.GetCurve(Text("Root"), behaviour, 13, Text("speed"), out));
    clip.SetCurve(Text("Root"), behaviour, 11, Text("speed"), &second);
    ASSERT_EQ(clip.GetFloatCurves().size(), 2u) << "assigning again replaces the curve";
    ASSERT_TRUE(clip.GetCurve(Text("Root"), behaviour, 11, Text("speed"), out));
    EXPECT_FLOAT_EQ(out.Evaluate(1.0f), 2.0f);
    // Null removes just the record with script 11; the one left must be script 12.
    clip.SetCurve(Text("Root"), behaviour, 11, Text("speed"), nullptr);
    ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip.GetFloatCurves()[0].script, 12);

    // Transform components read back one at a time.
    const AnimationCurveFloat y = Ramp(3.0f, 4.0f);
    clip.SetCurve(Text("Root"), TransformType(), 0, Text("m_LocalPosition.y"), &y);
    // The component is taken back out of the vector record: y ends at 4, although x and z were
    // given no curve of their own.
    ASSERT_TRUE(clip.GetCurve(Text("Root"), TransformType(), 0, Text("m_LocalPosition.y"), out));
    EXPECT_FLOAT_EQ(out.Evaluate(1.0f), 4.0f);
    LogCapture log;
    // A position has no w, so the read fails and logs an error instead of returning some other
    // component.
    EXPECT_FALSE(clip.GetCurve(Text("Root"), TransformType(), 0, Text("m_LocalPosition.w"), out));
    EXPECT_EQ(log.CountContaining("Can't get curve because m_LocalPosition.w is not a valid Transform property."), 1u);
}

TEST_F(AnimationClipTest, EditsDiscardTheMuscleClipAndClearingKeepsTheEvents)
{
    AnimationClip& clip = *MakeClip();
    clip.SetLegacy(true);
    // The clip first counts as non-empty because of the muscle clip. The edit drops that, and the
    // position curve just added does not make the clip non-empty again.
    GiveMuscleClip(clip, 0.0f, 1.0f, false, true);
    EXPECT_FALSE(clip.IsEmpty());
    const AnimationCurveFloat ramp = Ramp(0.0f, 1.0f);
    clip.SetCurve(Text("Root"), TransformType(), 0, Text("localPosition.x"), &ramp);
    EXPECT_EQ(clip.GetMuscleClip(), nullptr);
    EXPECT_TRUE(clip.IsEmpty()) << "curves kept for the legacy path do not count";
    AnimationEvent event;
    event.time = 0.25f;
    clip.AddEvent(event);
    MakeUserOf(clip);
    ClipTestHeard().clear();
    // Clearing drops the curves but leaves the event at 0.25, and sends two notices, as a
    // successful edit does.
    clip.ClearCurves();
    EXPECT_TRUE(clip.GetPositionCurves().empty());
    EXPECT_EQ(clip.GetEvents().size(), 1u);
    EXPECT_EQ(ClipTestHeard().size(), 2u);
}
