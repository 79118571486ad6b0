// The Gizmos and SplashScreen bindings through the functions their registrars bind: gizmo draws
// read nothing and the state reads back as white and the identity; the splash calls start, poll
// and draw the process's sequence, clearing only before its fade-out and presenting nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Rendering/Core/SplashScreen.h"

namespace
{
// Both slots are handed to CountCalls on the tracing device. The present slot is only expected to
// count zero, so a wrong number there would still pass; change it together with the device's own
// numbering.
constexpr int32_t kSplashClearSlot = 8;
constexpr int32_t kSplashPresentFrameSlot = 146;

// The caller spells out the signature and the lookup hands back a pointer of that type, so each
// call site must match the bound function's parameters. A missing name is recorded as a failure
// that names the member, but EXPECT_NE does not stop the test and the null pointer is still
// returned.
template<class Function>
Function* GizmosBinding(const char* member)
{
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterGizmosBindings, std::string("QueltEngine.Gizmos::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

// Works like GizmosBinding over the other registrar. The splash tests keep the pointer in a
// variable and assert on it before calling, which ends the test on a missing name.
template<class Function>
Function* SplashBinding(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterSplashScreenBindings, std::string("QueltEngine.Rendering.SplashScreen::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}
} // namespace

// Checks each family twice: first that every expected name is registered exactly once, then that
// the captured sequence equals the expected one. The vector comparison also fails on an extra name
// or on two swapped names.
TEST(GizmosBindings, TheRegistrarsBindTheFamiliesNamesInTheirOrderEachOnce)
{
    struct GizmosSplashFamily
    {
        void (*registrar)();
        const char* prefix;
        std::vector<const char*> members;
    };
    const GizmosSplashFamily families[] = {
        {&RegisterGizmosBindings, "QueltEngine.Gizmos::",
            {"INTERNAL_CALL_DrawLine", "INTERNAL_CALL_DrawWireSphere", "INTERNAL_CALL_DrawSphere", "INTERNAL_CALL_DrawWireCube",
                "INTERNAL_CALL_DrawCube", "INTERNAL_CALL_DrawMesh", "INTERNAL_CALL_DrawWireMesh", "INTERNAL_CALL_DrawIcon",
                "INTERNAL_CALL_DrawGUITexture", "INTERNAL_CALL_DrawFrustum", "INTERNAL_get_color", "INTERNAL_set_color",
                "INTERNAL_get_matrix", "INTERNAL_set_matrix"}},
        {&RegisterSplashScreenBindings, "QueltEngine.Rendering.SplashScreen::", {"get_isFinished", "Begin", "Draw"}},
    };
    for (const GizmosSplashFamily& family : families)
    {
        std::vector<std::string> expected;
        for (const char* member : family.members)
            expected.push_back(std::string(family.prefix) + member);
        EXPECT_TRUE(RegistersExactlyOnce(family.registrar, expected)) << family.prefix;
        std::vector<std::string> registered;
        for (const CapturedRegistration& registration : CaptureRegistrations(family.registrar))
            registered.push_back(registration.name);
        EXPECT_EQ(registered, expected) << family.prefix << " in the family's order";
    }
}

TEST(GizmosBindings, DrawsReadNothingAndTheStateReadsBackAsWhiteAndIdentity)
{
    // Null arguments prove the draws never look at them.
    GizmosBinding<void(const void*, const void*)>("INTERNAL_CALL_DrawLine")(nullptr, nullptr);
    GizmosBinding<void(const void*, float)>("INTERNAL_CALL_DrawWireSphere")(nullptr, 1.0f);
    GizmosBinding<void(ScriptingObjectPtr, const void*, const void*, const void*, int32_t)>("INTERNAL_CALL_DrawMesh")(
        nullptr, nullptr, nullptr, nullptr, -1);
    GizmosBinding<void(const void*, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingObjectPtr)>(
        "INTERNAL_CALL_DrawGUITexture")(nullptr, nullptr, 0, 0, 0, 0, nullptr);

    // Red is stored first and the output starts as all zeros, so white can come neither from the
    // setter nor from an output left untouched.
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    GizmosBinding<void(const ColorRGBAf*)>("INTERNAL_set_color")(&red);
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    GizmosBinding<void(ColorRGBAf*)>("INTERNAL_get_color")(&color);
    EXPECT_EQ(color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    // The output matrix starts as the moved one, so a getter that wrote nothing would fail. The
    // tolerance of zero demands the exact identity.
    Matrix4x4f moved = Matrix4x4f::identity;
    moved.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    GizmosBinding<void(const Matrix4x4f*)>("INTERNAL_set_matrix")(&moved);
    Matrix4x4f matrix = moved;
    GizmosBinding<void(Matrix4x4f*)>("INTERNAL_get_matrix")(&matrix);
    EXPECT_TRUE(CompareApproximately(matrix, Matrix4x4f::identity, 0.0f));
}

class SplashScreenBindingsTest : public testing::Test
{
protected:
    // The splash sequence is shared by the whole process, so it is reset before each test and
    // again afterwards; otherwise a sequence begun in one test would still be running in the next.
    void SetUp() override
    {
        GetSplashScreen().Reset();
    }
    void TearDown() override
    {
        GetSplashScreen().Reset();
    }

    // As a fixture member the device is constructed before SetUp and destroyed after TearDown, so
    // both resets run within its lifetime.
    InstalledTracingGfxDevice m_Device;
};

TEST_F(SplashScreenBindingsTest, WithNoSplashInTheSettingsTheSequenceIsFinishedBeforeBegin)
{
    // The poll answers true while the state is still not started, so a script waiting for the end
    // does not have to call Begin first.
    auto* isFinished = SplashBinding<bool()>("get_isFinished");
    ASSERT_NE(isFinished, nullptr);
    EXPECT_TRUE(isFinished());
    EXPECT_EQ(GetSplashScreen().GetState(), SplashScreen::kStateNotStarted) << "polling starts nothing";
}

TEST_F(SplashScreenBindingsTest, BeginStartsTheSequenceAndDrawClearsOnlyBeforeTheFadeOut)
{
    auto* begin = SplashBinding<void()>("Begin");
    auto* draw = SplashBinding<void()>("Draw");
    ASSERT_TRUE(begin && draw);
    begin();
    EXPECT_EQ(GetSplashScreen().GetState(), SplashScreen::kStateShowingLogos);

    draw();
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kSplashClearSlot), 1) << "showing logos: cleared";
    GetSplashScreen().FadeOut();
    // Drops the clear counted for the first draw, so the zero counts below describe the second
    // draw alone.
    m_Device.GetTrace().Clear();
    draw();
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kSplashClearSlot), 0) << "fading out: drawn over the game";
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kSplashPresentFrameSlot), 0) << "the player presents the script's frame";
}
