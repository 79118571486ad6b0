// The clip API from scripts on the real managed runtime: a run-time legacy clip sampled onto a
// GameObject matches the positions the test computes itself from the same keys, wrapped by its
// wrap mode; the length, the refused frame rate, the refused curve of a non-legacy clip and the
// exceptions of a null type and a null clip; the clip's events exchanged with scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The test's own reading of the keys: Hermite segments, clamped outside.
double HermiteSegment(double t, double t0, double v0, double out0, double t1, double v1, double in1)
{
    // The slopes are per second while s runs from 0 to 1, so they are scaled by dt. t1 must differ
    // from t0, and callers keep t between the two keys.
    const double dt = t1 - t0;
    const double s = (t - t0) / dt;
    return (2 * s * s * s - 3 * s * s + 1) * v0 + (s * s * s - 2 * s * s + s) * dt * out0 + (-2 * s * s * s + 3 * s * s) * v1 +
           (s * s * s - s * s) * dt * in1;
}

double ExpectedX(double t)
{
    // Keys (0, 0) and (2, 2) with slope 1 at both ends form a straight line, so x equals the time:
    // 0.5 at 0.5.
    return HermiteSegment(t, 0, 0, 1, 2, 2, 1);
}

double ExpectedY(double t)
{
    // Keys (0, 1) with slope 3 and (2, 0) with slope -1 give a real curve. At 0.5, s is 0.25 and
    // the terms are 0.84375 + 0.84375 + 0 + 0.09375 = 1.78125, where a straight line would give
    // 0.75.
    return HermiteSegment(t, 0, 1, 3, 2, 0, -1);
}

class AnimationClipScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        // The test runtime binds only the test scripts' calls: the curves' and the clips' come here.
        RegisterMathBindings();
        RegisterAnimationModuleBindings();
        m_Cube = &m_Scene.MakeGameObject("Cube");
    }
    void TearDown() override
    {
        // The clips the scripts made are engine objects: they go with the test.
        for (ScriptingGCHandleRecord& handle : m_Held)
        {
            // The native object is reached through the wrapper the handle keeps, so the handle is
            // released only afterwards. A wrapper with no native object behind it is passed over.
            if (Object* clip = static_cast<Object*>(GetWrapperNativePointer(GetScriptingGCHandleRecordTarget(handle))))
                DestroyObjectInstance(clip);
            ReleaseScriptingGCHandle(handle);
        }
        // The cache is reached through a global accessor and does not belong to the fixture, so
        // its contents would otherwise outlast the test.
        GetTypeTreeCache().Clear();
    }

    ScriptingObjectPtr MakeClip(int32_t wrap)
    {
        // Arguments follow the managed runtime's calling convention: a value type goes in as a
        // pointer to the value, an object as the object pointer itself.
        void* arguments[] = {&wrap};
        ScriptingObjectPtr clip = CallTestScript("AnimationClipCalls", "MakeRunTimeClip", arguments);
        // The strong handle keeps the wrapper alive through later script calls that may collect
        // garbage, and puts the clip on the list TearDown destroys.
        Hold(clip);
        return clip;
    }

    void Hold(ScriptingObjectPtr clip)
    {
        // The record is created in its place in the vector first, and the handle is then acquired
        // into that element.
        m_Held.emplace_back();
        AcquireStrongScriptingGCHandle(m_Held.back(), clip);
    }

    Vector3f SampleAt(ScriptingObjectPtr clip, float time)
    {
        // Sampling moves m_Cube itself, so the position returned is the one the clip wrote, and it
        // stays until the next sample.
        void* arguments[] = {clip, GetOrCreateManagedWrapper(m_Cube), &time};
        CallTestScript("AnimationClipCalls", "Sample", arguments);
        return m_Cube->GetTransform()->GetLocalPosition();
    }

    BehaviourTestScene m_Scene;
    GameObject* m_Cube = nullptr;
    std::vector<ScriptingGCHandleRecord> m_Held;
};
} // namespace

TEST_F(AnimationClipScriptTest, ARunTimeLegacyClipSamplesItsKeysAtTheWrappedTime)
{
    ScriptingObjectPtr once = MakeClip(0);
    const Vector3f half = SampleAt(once, 0.5f);
    EXPECT_FLOAT_EQ(half.x, 0.5f);
    EXPECT_NEAR(half.y, ExpectedY(0.5), 1e-5);

    ScriptingObjectPtr loop = MakeClip(2);
    // The clip is 2 seconds long, so 5 wraps to 5 - 2 * 2 = 1, where x is 1.
    EXPECT_NEAR(SampleAt(loop, 5.0f).x, 1.0, 1e-5) << "looped back to 1";
    const float times[] = {0.1f, 0.75f, 1.3f, 1.99f, 2.5f, 3.1f, 4.25f, 6.6f, 7.9f, -0.4f};
    for (float time : times)
    {
        // floor rounds towards minus infinity, so negative times wrap forwards as well: -0.4 gives
        // -0.4 + 2 = 1.6, and 7.9 gives 7.9 - 6 = 1.9.
        const double wrapped = time - 2.0 * std::floor(time / 2.0);
        const Vector3f position = SampleAt(loop, time);
        EXPECT_NEAR(position.x, ExpectedX(wrapped), 1e-5) << time;
        EXPECT_NEAR(position.y, ExpectedY(wrapped), 1e-5) << time;
    }
    void* arguments[] = {loop};
    ScriptingObjectPtr length = CallTestScript("AnimationClipCalls", "Length", arguments);
    ASSERT_NE(length, nullptr);
    // The script returns a boxed float, and unboxing yields a pointer to the value inside it. The
    // length is the time of the last key, 2.
    EXPECT_FLOAT_EQ(*static_cast<float*>(GetManagedRuntimeApi().mono_object_unbox(length)), 2.0f);
}

TEST_F(AnimationClipScriptTest, RefusedSettingsAreLoggedAndLeaveTheClipAsItWas)
{
    ScriptingObjectPtr clip = MakeClip(0);
    LogCapture log;
    // Zero is the edge of the refused range: the message speaks of "0 or less".
    float rate = 0.0f;
    void* rateArguments[] = {clip, &rate};
    ScriptingObjectPtr kept = CallTestScript("AnimationClipCalls", "FrameRateAfterSetting", rateArguments);
    EXPECT_TRUE(log.Contains("Framerate of 0 or less is not allowed"));
    // Checks only that the refused 0 was not stored, without fixing the rate a new clip starts
    // with.
    EXPECT_GT(*static_cast<float*>(GetManagedRuntimeApi().mono_object_unbox(kept)), 0.0f);

    ScriptingObjectPtr nonLegacy = CallTestScript("AnimationClipCalls", "SetCurveOnNonLegacyClip", nullptr);
    // The clip exists although its curve was refused, so it is held for TearDown to destroy like
    // the others.
    Hold(nonLegacy);
    EXPECT_TRUE(log.Contains("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"));

    void* clearArguments[] = {clip};
    ScriptingObjectPtr empty = CallTestScript("AnimationClipCalls", "EmptyAfterClear", clearArguments);
    EXPECT_TRUE(*static_cast<bool*>(GetManagedRuntimeApi().mono_object_unbox(empty)));
    EXPECT_EQ(SampleAt(clip, 1.0f), m_Cube->GetTransform()->GetLocalPosition());
}

TEST_F(AnimationClipScriptTest, ANullTypeAndANullClipRaiseTheirNullReferenceExceptions)
{
    ScriptingObjectPtr clip = MakeClip(0);
    void* arguments[] = {clip};
    // Passing this pointer hands the managed exception back to the test, which can then check its
    // class and message.
    ScriptingObjectPtr thrown = nullptr;
    CallTestScript("AnimationClipCalls", "SetCurveWithNullType", arguments, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException");
    // The type argument is null and no text comes with the exception, so its message reads
    // literally "(null)".
    EXPECT_EQ(ExceptionMessage(thrown), "(null)");

    // Cleared so that the exception of the first call cannot satisfy the assertion on the second.
    thrown = nullptr;
    CallTestScript("AnimationClipCalls", "LengthOfNull", nullptr, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException");
}

TEST_F(AnimationClipScriptTest, EventsAddedFromScriptsReadBackInTimeOrderWithEveryParameter)
{
    ScriptingObjectPtr clip = MakeClip(0);
    GameObject& target = m_Scene.MakeGameObject("Target");
    ScriptingObjectPtr targetWrapper = GetOrCreateManagedWrapper(&target);
    // Both scripts take the same pair: AddThreeEvents stores the target in one event, and
    // DescribeEvents needs it to recognise that object and print "target".
    void* arguments[] = {clip, targetWrapper};
    CallTestScript("AnimationClipCalls", "AddThreeEvents", arguments);
    // An entry starts with time, function, quoted string, object, float and int. The entries stand
    // in time order, 0.25, 0.75, 1.50, and Middle is the only one with an object, while its string
    // is empty and its numbers are 0.
    const std::string expected = "0.25 Early 'a' null -1.0 -3 0 False none;"
                                 "0.75 Middle '' target 0.0 0 1 False none;"
                                 "1.50 Late 'b' null 2.5 7 1 False none;";
    EXPECT_EQ(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(CallTestScript("AnimationClipCalls", "DescribeEvents", arguments))).c_str(),
        expected);

    // The object parameter is stored as an instance ID: once its object is gone it reads back null.
    DestroyGameObject(target);
    // The target is gone, so null takes its place in the arguments; its old wrapper is not used
    // again.
    void* afterArguments[] = {clip, nullptr};
    const std::string afterDestroy = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(
        CallTestScript("AnimationClipCalls", "DescribeEvents", afterArguments))).c_str();
    EXPECT_NE(afterDestroy.find("0.75 Middle '' null"), std::string::npos) << afterDestroy;
}

TEST_F(AnimationClipScriptTest, SettingEventsReplacesThemANullArrayClearsThemAndANullElementIsRefused)
{
    ScriptingObjectPtr clip = MakeClip(0);
    // No target is needed here, since the test looks only at how many events there are.
    void* arguments[] = {clip, nullptr};
    CallTestScript("AnimationClipCalls", "AddThreeEvents", arguments);

    ScriptingObjectPtr thrown = nullptr;
    // The index in the message counts from zero, so the third element is reported as "Element 2".
    CallTestScript("AnimationClipCalls", "SetEventsWithThirdNull", arguments, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException");
    EXPECT_EQ(ExceptionMessage(thrown), "Element 2 is null");
    // The 3 are those from AddThreeEvents. A null element must be found before the stored events
    // are touched, or a refused array would leave the clip partly changed.
    EXPECT_EQ(*static_cast<int32_t*>(GetManagedRuntimeApi().mono_object_unbox(CallTestScript("AnimationClipCalls", "EventCount", arguments))), 3)
        << "a refused array leaves the events as they were";

    // A null array, unlike a null element, is no error: the count goes from 3 to 0.
    EXPECT_EQ(*static_cast<int32_t*>(
                  GetManagedRuntimeApi().mono_object_unbox(CallTestScript("AnimationClipCalls", "EventCountAfterSettingNull", arguments))),
        0);
}

TEST_F(AnimationClipScriptTest, ANullEventOrANullClipRaisesANullReferenceException)
{
    ScriptingObjectPtr clip = MakeClip(0);
    void* arguments[] = {clip};
    ScriptingObjectPtr thrown = nullptr;
    CallTestScript("AnimationClipCalls", "AddNullEvent", arguments, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException");
    // The exception comes before anything is stored, so the clip still has no events.
    EXPECT_EQ(*static_cast<int32_t*>(GetManagedRuntimeApi().mono_object_unbox(CallTestScript("AnimationClipCalls", "EventCount", arguments))), 0);

    thrown = nullptr;
    CallTestScript("AnimationClipCalls", "AddEventToNullClip", nullptr, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException");
}
