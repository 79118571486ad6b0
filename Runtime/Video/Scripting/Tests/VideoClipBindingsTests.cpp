// The clip's internal calls on the fake runtime: they read the clip's stored values, its length is
// 0 for a frame rate of 0, a track beyond the clip's answers 0 and an empty language, and a null or
// destroyed clip raises an empty NullReferenceException.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Scripting/VideoBindings.h"

namespace
{
using Obj = ScriptingObjectPtr;

// Finds a registered call by its full managed name, so a test gives just the member. The caller's
// Signature has to match the bound function. EXPECT is used because the fatal ASSERT macros only
// work in functions returning void.
template<class Signature>
Signature* Bound(const char* member)
{
    Signature* found = FindRegisteredBindingAs<Signature>(&RegisterVideoClipBindings, std::string("QueltEngine.Video.VideoClip::") + member);
    EXPECT_NE(found, nullptr) << member;
    return found;
}

class VideoClipBindingsTest : public testing::Test
{
protected:
    // The order matters: the clip is created through its class record, so the classes are
    // registered first, and the wrapper needs both the fake runtime and the clip it stands for.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Fake = std::make_unique<FakeScriptingRuntime>();
        m_Clip = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
        ASSERT_NE(m_Clip, nullptr);
        m_Clip->Reset();
        m_Self = m_Fake->NewWrapper(ManagedClass(), m_Clip);
    }
    // The fixture holds the clip by raw pointer, so it has to be destroyed explicitly; only the
    // fake runtime is owned by a smart pointer.
    void TearDown() override
    {
        DestroyObjectInstance(m_Clip);
        m_Fake.reset();
    }
    ScriptingClassPtr ManagedClass() { return m_Fake->Class("QueltEngine.Video", "VideoClip"); }

    std::unique_ptr<FakeScriptingRuntime> m_Fake;
    VideoClip* m_Clip = nullptr;
    Obj m_Self = nullptr;
};
} // namespace

TEST_F(VideoClipBindingsTest, TheCallsReadTheClipsStoredValues)
{
    m_Clip->SetOriginalPath("Assets/Intro.webm");
    m_Clip->SetFrameCount(45);
    m_Clip->SetFrameRate(30.0);
    m_Clip->SetSize(320, 240);
    m_Clip->SetPixelAspectRatio(4, 3);
    // Tracks count from 0, so with two tracks index 1 is the last valid one and index 2, used
    // further down, is the first beyond the end.
    m_Clip->SetAudioTrackCount(2);
    m_Clip->SetAudioChannelCount(1, 6);
    m_Clip->SetAudioSampleRate(1, 48000);
    m_Clip->SetAudioLanguage(1, "fr");

    EXPECT_EQ(m_Fake->StringText(Bound<ScriptingStringPtr(Obj)>("get_originalPath")(m_Self)), "Assets/Intro.webm");
    EXPECT_EQ(Bound<uint64_t(Obj)>("get_frameCount")(m_Self), 45u);
    EXPECT_EQ(Bound<double(Obj)>("get_frameRate")(m_Self), 30.0);
    // 45 frames at 30 per second last 1.5 seconds.
    EXPECT_DOUBLE_EQ(Bound<double(Obj)>("get_length")(m_Self), 1.5);
    EXPECT_EQ(Bound<uint32_t(Obj)>("get_width")(m_Self), 320u);
    EXPECT_EQ(Bound<uint32_t(Obj)>("get_height")(m_Self), 240u);
    EXPECT_EQ(Bound<uint32_t(Obj)>("get_pixelAspectRatioNumerator")(m_Self), 4u);
    EXPECT_EQ(Bound<uint32_t(Obj)>("get_pixelAspectRatioDenominator")(m_Self), 3u);
    EXPECT_EQ(Bound<uint16_t(Obj)>("get_audioTrackCount")(m_Self), 2u);
    // The extra parentheses keep the comma in the template arguments from being read by the macro
    // as an argument separator.
    EXPECT_EQ((Bound<uint16_t(Obj, uint16_t)>("INTERNAL_CALL_GetAudioChannelCount")(m_Self, 1)), 6u);
    EXPECT_EQ((Bound<uint32_t(Obj, uint16_t)>("INTERNAL_CALL_GetAudioSampleRate")(m_Self, 1)), 48000u);
    EXPECT_EQ(m_Fake->StringText(Bound<ScriptingStringPtr(Obj, uint16_t)>("GetAudioLanguage")(m_Self, 1)), "fr");

    // Beyond the clip's tracks.
    EXPECT_EQ((Bound<uint16_t(Obj, uint16_t)>("INTERNAL_CALL_GetAudioChannelCount")(m_Self, 2)), 0u);
    // 65535 is the largest track number a uint16_t can carry.
    EXPECT_EQ((Bound<uint32_t(Obj, uint16_t)>("INTERNAL_CALL_GetAudioSampleRate")(m_Self, 65535)), 0u);
    EXPECT_EQ(m_Fake->StringText(Bound<ScriptingStringPtr(Obj, uint16_t)>("GetAudioLanguage")(m_Self, 7)), "");
}

TEST_F(VideoClipBindingsTest, ALengthIsZeroWithoutAPositiveFrameRate)
{
    // The frame count is not 0, so a length of 0 can only come from the rate. NaN is in the list
    // because every ordered comparison with it is false: a check for rate <= 0 would let it
    // through, while one for rate > 0 turns it away.
    m_Clip->SetFrameCount(45);
    for (const double rate : {0.0, -30.0, double(NAN)})
    {
        m_Clip->SetFrameRate(rate);
        EXPECT_EQ(Bound<double(Obj)>("get_length")(m_Self), 0.0) << rate;
    }
}

TEST_F(VideoClipBindingsTest, ANullOrDestroyedClipRaisesAnEmptyNullReferenceException)
{
    for (const Obj self : {Obj(nullptr), m_Fake->DestroyedWrapper(ManagedClass())})
    {
        // The call runs inside CatchManaged, which hands back the raised exception as an optional.
        // The ASSERT after it stops the test before an empty optional is dereferenced.
        const auto length = CatchManaged([&] { Bound<double(Obj)>("get_length")(self); });
        ASSERT_TRUE(length.has_value());
        EXPECT_EQ(length->className, "NullReferenceException");
        EXPECT_EQ(length->message, "");
        const auto language = CatchManaged([&] { Bound<ScriptingStringPtr(Obj, uint16_t)>("GetAudioLanguage")(self, 0); });
        ASSERT_TRUE(language.has_value());
        EXPECT_EQ(language->className, "NullReferenceException");
    }
}
