// The camera stack state: where a stack draws for each kind of target and option, the
// intermediate texture it takes, the built-in textures by type, and that the pool gets every
// texture back.
#include <algorithm>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"

namespace
{
// The trace files each device call under a slot number, and this one selects the scissor calls in
// ArgumentsOf. It has to agree with the device's own numbering, or the test would compare the
// arguments of some other call.
constexpr int32_t kGfxCameraStackTestSlotSetScissorRect = 52;

// Drives the stack state by hand, step by step, so a test can stop between set-up, target request,
// stack end and release. The fixture adds no teardown of its own: a test that makes the state take
// a texture hands it back with ReleaseTemporaryTextures before it ends.
class CameraStackRenderStateTest : public CameraStackTest
{
protected:
    /// The state of a one-stack pass over `cameras`, the first stack of its pass.
    void SetUpState(std::initializer_list<Camera*> cameras, bool firstStack = true)
    {
        // Stacks are built from instance IDs rather than pointers, so the cameras must be alive
        // and registered as objects when this runs.
        CameraIDList list;
        for (Camera* camera : cameras)
            list.push_back(camera->GetInstanceID());
        BuildCameraStacks(list, m_Stacks);
        // A fatal assertion leaves just this helper, not the calling test. Cameras that split into
        // two stacks, for example through different targets, therefore fail here with the state
        // not set up.
        ASSERT_EQ(m_Stacks.size(), 1u);
        // One state object serves several set-ups in a test, so Init comes first each time and
        // Setup starts from a blank state instead of the previous case's.
        m_State.Init();
        m_State.Setup(m_Stacks[0], firstStack);
        // The first camera listed becomes current. A test that wants the answers for a later
        // camera calls SetCamera itself, as the position in the stack changes the image effect
        // target and the content check.
        m_State.SetCamera(*cameras.begin());
    }

    CameraStackArray m_Stacks;
    // Shared by the whole test, unlike the local states some tests create, so its targets and
    // built-in slots last until the next release or Init.
    CameraStackRenderState m_State;
};

// A plain function, because the colour space hook is passed as a function pointer. The hook is
// global: a test that installs it sets it back to nullptr, or later tests would run under linear
// colour as well.
int CameraStackTestLinearColorSpace()
{
    return 1;
}

// A small square target in which just the format and the sample count vary. Everything else keeps
// the descriptor's defaults, so a differing result can be put down to those two arguments.
RenderTextureDescriptor CameraStackTestTargetDesc(int32_t colorFormat, int32_t antiAliasing)
{
    RenderTextureDescriptor desc;
    desc.width = desc.height = 64;
    desc.colorFormat = colorFormat;
    desc.antiAliasing = antiAliasing;
    return desc;
}
} // namespace

// Each row changes one or two inputs against a plain camera, and the expected type shows which of
// them forces an intermediate texture.
TEST_F(CameraStackRenderStateTest, TheTargetTypeFollowsTheTargetAndTheStacksOptions)
{
    struct Case
    {
        const char* name;
        bool hdr;
        bool msaa;
        // The rows use 1 for the ordinary path and 3 for the deferred one.
        int32_t renderingPath;
        bool forceIntoRT;
        int32_t targetFormat;  // -1: the screen
        // Read just when the row has a target format. The screen rows carry 1 as filler, since no
        // texture is made for them.
        int32_t targetAntiAliasing;
        uint32_t expected;
    };
    // HDR needs an intermediate when the target cannot hold it: the half-float target is drawn
    // directly, the 8-bit one is not, and a depth target has no colour to lose. Deferred goes
    // through an intermediate on the screen or with a 4-sample target, but draws straight into a
    // single-sample texture.
    const Case cases[] = {
        {"plain screen camera", false, false, 1, false, -1, 1, kStereoTargetBackBuffer},
        {"screen with MSAA", false, true, 1, false, -1, 1, kStereoTargetIntermediate},
        {"screen with HDR", true, false, 1, false, -1, 1, kStereoTargetIntermediate},
        {"screen, forced into a texture", false, false, 1, true, -1, 1, kStereoTargetIntermediate},
        {"screen, deferred", false, false, 3, false, -1, 1, kStereoTargetIntermediate},
        {"8-bit target", false, false, 1, false, kRTFormatColor8888, 1, kStereoTargetDirect},
        {"HDR into a float target", true, false, 1, false, kRTFormatColorHalf4, 1, kStereoTargetDirect},
        {"HDR into an 8-bit target", true, false, 1, false, kRTFormatColor8888, 1, kStereoTargetIntermediate},
        {"HDR into a depth target", true, false, 1, false, kRTFormatDepth, 1, kStereoTargetDirect},
        {"deferred into a multisampled target", false, false, 3, false, kRTFormatColor8888, 4, kStereoTargetIntermediate},
        {"deferred into a single-sample target", false, false, 3, false, kRTFormatColor8888, 1, kStereoTargetDirect},
    };
    // Four samples are set for all rows, so the camera's own MSAA switch is what separates "plain
    // screen camera" (back buffer) from "screen with MSAA" (intermediate).
    SetAntiAliasing(4);
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        // A fresh camera per row, so no option or target is carried over from the row before.
        Camera& camera = MakeCamera(0.0f);
        camera.SetHDR(testCase.hdr);
        camera.SetAllowMSAA(testCase.msaa);
        camera.SetRenderingPath(testCase.renderingPath);
        camera.SetForceIntoRT(testCase.forceIntoRT);
        if (testCase.targetFormat >= 0)
            camera.SetTargetTexture(MakeRenderTexture(CameraStackTestTargetDesc(testCase.targetFormat, testCase.targetAntiAliasing)));
        SetUpState({&camera});
        EXPECT_EQ(m_State.GetStereoTargetType(), testCase.expected);

        // A lone camera rendered on its own takes the same type.
        CameraStackRenderState lone;
        // A second state that skips stack building altogether. Comparing it with the same expected
        // value keeps the two set-up paths, Setup and SetupForCamera, in agreement.
        lone.Init();
        lone.SetupForCamera(camera);
        EXPECT_EQ(lone.GetStereoTargetType(), testCase.expected);
        lone.ReleaseTemporaryTextures();
    }
}

// Walks the three kinds of target in turn. A null target stands for the back buffer, so null is a
// valid answer here and not a failure.
TEST_F(CameraStackRenderStateTest, TheTargetIsTheBackBufferTheTextureOrOneIntermediateTexture)
{
    Camera& screen = MakeCamera(0.0f);
    SetUpState({&screen});
    EXPECT_EQ(m_State.GetCurrentTarget(), nullptr);
    EXPECT_EQ(m_State.GetFinalTarget(), nullptr);

    RenderTexture* texture = MakeRenderTexture(CameraStackTestTargetDesc(kRTFormatColor8888, 1));
    Camera& direct = MakeCamera(0.0f);
    direct.SetTargetTexture(texture);
    SetUpState({&direct});
    EXPECT_EQ(m_State.GetCurrentTarget(), texture);
    // With a direct target there is no intermediate step, so even an image effect that is not told
    // to stay in between writes the camera's own texture.
    EXPECT_EQ(m_State.GetImageEffectTarget(false), texture);

    Camera& first = MakeCamera(0.0f);
    Camera& last = MakeCamera(1.0f);
    // Just the first camera asks for a texture, yet the type holds for the whole stack: the second
    // camera draws into the same intermediate.
    first.SetForceIntoRT(true);
    SetUpState({&first, &last});
    ASSERT_EQ(m_State.GetStereoTargetType(), kStereoTargetIntermediate);
    // Under the linear colour space the pool keeps the sRGB bit of the request.
    SetActiveColorSpaceHook(&CameraStackTestLinearColorSpace);
    // The texture is taken from the pool by this request, so the linear hook has to be in place
    // around this call for the sRGB bit to survive in the flags checked below.
    RenderTexture* intermediate = m_State.GetCurrentTarget();
    // Reset before the assertion that follows, so a null texture cannot end the test with the hook
    // still installed.
    SetActiveColorSpaceHook(nullptr);
    ASSERT_NE(intermediate, nullptr);
    EXPECT_EQ(intermediate->GetFlags(), 134u);
    EXPECT_EQ(intermediate->GetDescriptor().depthFormat, 2);
    // Sized to the screen: the pool resolves the screen-relative request.
    EXPECT_EQ(intermediate->GetWidth(), 1920);
    // Asking again returns the texture already held. The used count of 1 confirms that no second
    // one was taken and dropped.
    EXPECT_EQ(m_State.GetCurrentTarget(), intermediate);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u);
    // The last camera's final image effect writes the real target (the screen); the others the
    // intermediate texture.
    EXPECT_EQ(m_State.GetImageEffectTarget(false), intermediate);
    m_State.SetCamera(&last);
    EXPECT_TRUE(m_State.IsLastCamera());
    EXPECT_EQ(m_State.GetImageEffectTarget(false), nullptr);
    // The argument true keeps the result in the intermediate texture even for the last camera.
    // With false, the same camera writes the final target, here null for the screen.
    EXPECT_EQ(m_State.GetImageEffectTarget(true), intermediate);

    // The stack is finished while its textures are still held, because finishing may read them, as
    // the multisample resolve in the XR tests does. Releasing comes second.
    m_State.FinishStack();
    m_State.ReleaseTemporaryTextures();
    EXPECT_FALSE(m_State.GetIntermediateTexture().allocated);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

// Keeping content matters just when three things hold together: the current camera is the first,
// its clear leaves colour alone, and the stack draws into an intermediate texture that does not
// yet contain the target's picture.
TEST_F(CameraStackRenderStateTest, AFirstCameraThatClearsOnlyDepthKeepsTheTargetsContent)
{
    struct Case
    {
        uint32_t clearFlags;
        bool forceIntoRT;
        bool expected;
    };
    const Case cases[] = {
        {Camera::kClearDepthOnly, true, true},
        {Camera::kClearNothing, true, true},
        {Camera::kClearSkybox, true, false},
        // Straight into the back buffer there is nothing to copy.
        {Camera::kClearDepthOnly, false, false},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message() << "clear flags " << testCase.clearFlags);
        Camera& first = MakeCamera(0.0f);
        Camera& second = MakeCamera(1.0f);
        first.SetClearFlags(testCase.clearFlags);
        // Both cameras get the same flags, so the false answer after SetCamera(&second) comes from
        // the camera's position and not from a different clear.
        second.SetClearFlags(testCase.clearFlags);
        first.SetForceIntoRT(testCase.forceIntoRT);
        SetUpState({&first, &second});
        EXPECT_EQ(m_State.FirstCameraKeepsContent(), testCase.expected);
        m_State.SetCamera(&second);
        EXPECT_FALSE(m_State.FirstCameraKeepsContent());
    }
}

TEST_F(CameraStackRenderStateTest, BuiltinTexturesAreMadeOncePerTypeAndAllGoBackToThePool)
{
    Camera& camera = MakeCamera(0.0f);
    SetUpState({&camera});
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();

    // The arguments begin with the type, width, height, depth format and colour format, and the
    // last one is the sample count, which must be at least 1. The type picks the slot that
    // remembers the texture.
    RenderTexture* normals = m_State.GetBuiltinRenderTexture(7, 128, 64, 0, kRTFormatColor8888, 0, 0, 0, 1);
    ASSERT_NE(normals, nullptr);
    // The slot answers the repeated request, so the pool's used count stays at 1.
    EXPECT_EQ(m_State.GetBuiltinRenderTexture(7, 128, 64, 0, kRTFormatColor8888, 0, 0, 0, 1), normals);
    EXPECT_EQ(m_State.GetBuiltinTexture(7), normals);
    EXPECT_EQ(pool.GetUsedCount(), 1u);
    RenderTexture* depth = m_State.GetBuiltinRenderTexture(6, 128, 64, 2, kRTFormatDepth, 0, 0, 0, 1);
    EXPECT_NE(depth, normals);
    EXPECT_EQ(pool.GetUsedCount(), 2u);
    // Type 1 is the active render texture and fills no slot.
    RenderTexture::SetActive(depth);
    // The requested 8x8 size plays no part: the answer is the active 128x64 texture, and the pool
    // count stays at 2.
    EXPECT_EQ(m_State.GetBuiltinRenderTexture(1, 8, 8, 0, kRTFormatColor8888, 0, 0, 0, 1), depth);
    EXPECT_EQ(pool.GetUsedCount(), 2u);
    // Deactivated before the release below, so the pool does not get back a texture that is still
    // the active one.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(m_State.GetBuiltinTexture(1), nullptr);
    // Type 8 is a valid slot that nobody has filled. The look-up reports it as null and does not
    // create a texture.
    EXPECT_EQ(m_State.GetBuiltinTexture(8), nullptr);

    m_State.FinishStack();
    m_State.ReleaseTemporaryTextures();
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    // The release also empties the slots. Otherwise this look-up would hand out a texture that the
    // pool may already have given to someone else.
    EXPECT_EQ(m_State.GetBuiltinTexture(7), nullptr);
    // A new request after the release takes the texture back from the pool.
    EXPECT_EQ(m_State.GetBuiltinRenderTexture(7, 128, 64, 0, kRTFormatColor8888, 0, 0, 0, 1), normals);
    m_State.ReleaseTemporaryTextures();
}

TEST_F(CameraStackRenderStateTest, ABuiltinTypeOutsideTheSlotsOrARefusedTextureAnswersNullWithAWarning)
{
    Camera& camera = MakeCamera(0.0f);
    SetUpState({&camera});
    // One value below the slots, one past them, and one large enough that indexing with it would
    // land far outside any array.
    for (int32_t type : {-1, 20, 1 << 30})
    {
        SCOPED_TRACE(type);
        LogCapture capture;
        EXPECT_EQ(m_State.GetBuiltinRenderTexture(type, 64, 64, 0, kRTFormatColor8888, 0, 0, 0, 1), nullptr);
        // The look-up refuses the same type silently: the single log entry expected below belongs
        // to the request above.
        EXPECT_EQ(m_State.GetBuiltinTexture(type), nullptr);
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_TRUE(capture.Contains("out of range"));
    }
    // The pool refuses anti-aliasing below 1: the slot stays empty and the next request asks again.
    LogCapture capture;
    EXPECT_EQ(m_State.GetBuiltinRenderTexture(8, 64, 32, 0, kRTFormatColor8888, 0, 0, 0, 0), nullptr);
    EXPECT_TRUE(capture.Contains(
        "Failed to create temporary builtin render texture (type 8 size 64x32 color format 0 depth format 0)"));
    // Just the sample count differs from the refused request, 1 instead of 0, so success shows
    // that the failure was not remembered in the slot.
    EXPECT_NE(m_State.GetBuiltinRenderTexture(8, 64, 32, 0, kRTFormatColor8888, 0, 0, 0, 1), nullptr);
    m_State.ReleaseTemporaryTextures();
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

// A standalone render may happen while another camera is current, so Begin replaces the manager's
// current camera and stack state, and End puts the earlier camera back.
TEST_F(CameraStackRenderStateTest, AStandaloneRenderIsCurrentBetweenBeginAndEnd)
{
    Camera& before = AddCamera(0.0f);
    Manager().SetCurrentCameraID(before.GetInstanceID());
    Camera& camera = MakeCamera(0.0f);
    camera.SetForceIntoRT(true);
    {
        StandaloneCameraRenderState standalone;
        standalone.Begin(camera);
        EXPECT_EQ(Manager().GetCurrentCameraID(), camera.GetInstanceID());
        EXPECT_EQ(Manager().GetCurrentStackState(), &standalone.GetState());
        EXPECT_EQ(standalone.GetState().GetStereoTargetType(), kStereoTargetIntermediate);
        // Forcing the camera into a texture makes the intermediate visible as its current target.
        // That is also the one texture the pool counts as used.
        EXPECT_NE(camera.GetCurrentTargetTexture(), nullptr);
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u);
        standalone.End();
    }
    EXPECT_EQ(Manager().GetCurrentCameraID(), before.GetInstanceID());
    EXPECT_EQ(Manager().GetCurrentStackState(), nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);

    // The camera current before is destroyed while the other renders: nothing of it is touched
    // afterwards, and no camera resolves as current.
    const int32_t beforeID = before.GetInstanceID();
    StandaloneCameraRenderState standalone;
    standalone.Begin(camera);
    // The manager and the fixture's list drop their pointers before the object is destroyed, so
    // neither is left holding a dangling one.
    Manager().RemoveCamera(&before);
    std::erase(m_Cameras, &before);
    DestroyObjectInstance(&before);
    standalone.End();
    // End restores the plain ID without looking at the object behind it. The ID is therefore the
    // old one, while resolving it to a camera gives null.
    EXPECT_EQ(Manager().GetCurrentCameraID(), beforeID);
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr);
}

namespace
{
// Adds a fake stereo device with one texture per eye to the stack fixture. Tests change the
// device's fields directly before they set up a state.
class CameraStackXRTest : public CameraStackRenderStateTest
{
protected:
    void SetUp() override
    {
        CameraStackRenderStateTest::SetUp();
        // Each eye texture gets the size the device's descriptor announces, since the tests
        // compare intermediate sizes with that descriptor. They are made before the device is
        // installed, so it is complete from its first use.
        for (RenderTexture*& eye : m_XR.eyeTextures)
            eye = MakeRenderTexture(Desc(m_XR.eyeTextureDescriptor.width, m_XR.eyeTextureDescriptor.height));
        m_XR.Install();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the device goes first, while the base fixture it
        // was installed on still stands.
        m_XR.Uninstall();
        CameraStackRenderStateTest::TearDown();
    }

    FakeVRDevice m_XR;
};
} // namespace

TEST_F(CameraStackXRTest, AStereoStackDrawsIntoTheEyeTexturesOnlyWhenNothingNeedsAnIntermediate)
{
    struct Case
    {
        const char* name;
        Rectf viewport;
        bool hdr;
        bool msaa;
        bool firstStack;
        // True when the eye textures cannot take samples themselves. It matters just for a camera
        // that allows MSAA.
        bool needsResolve;
        // Whether the graphics device resolves multisampled textures by itself, set through its
        // capabilities rather than through the XR device.
        bool autoResolve;
        uint32_t expected;
    };
    const Rectf full(0.0f, 0.0f, 1.0f, 1.0f);
    // Eye textures are used directly for a full view in the first stack without HDR. With MSAA
    // they also need needsResolve false and autoResolve true; if either differs, the type becomes
    // the multisampled intermediate. The last row has both unfavourable but no MSAA, and still
    // draws into the eyes.
    const Case cases[] = {
        {"full view, first stack", full, false, false, true, false, true, kStereoTargetXREyes},
        {"within the full-view tolerance", Rectf(1e-7f, 0.0f, 1.0f - 1e-7f, 1.0f), false, false, true, false, true,
            kStereoTargetXREyes},
        {"partial view", Rectf(0.0f, 0.0f, 0.5f, 1.0f), false, false, true, false, true, kStereoTargetXRIntermediate},
        {"second stack of the pass", full, false, false, false, false, true, kStereoTargetXRIntermediate},
        {"HDR", full, true, false, true, false, true, kStereoTargetXRIntermediate},
        {"MSAA the eye textures take", full, false, true, true, false, true, kStereoTargetXREyes},
        {"MSAA the device cannot resolve by itself", full, false, true, true, false, false,
            kStereoTargetXRMultisampledIntermediate},
        {"MSAA the eye textures cannot take", full, false, true, true, true, true, kStereoTargetXRMultisampledIntermediate},
        {"no MSAA, whatever the device", full, false, false, true, true, false, kStereoTargetXREyes},
    };
    SetAntiAliasing(4);
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        m_XR.needsMultisampleResolve = testCase.needsResolve;
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.supportsMultisampleAutoResolve = testCase.autoResolve;
        // The preset is rebuilt for each row and then changed, so one row's resolve capability
        // does not leak into the next.
        m_Device->SetCaps(caps);
        Camera& camera = MakeCamera(0.0f);
        camera.SetNormalizedViewportRect(testCase.viewport);
        camera.SetHDR(testCase.hdr);
        camera.SetAllowMSAA(testCase.msaa);
        ASSERT_TRUE(camera.GetStereoEnabled());
        SetUpState({&camera}, testCase.firstStack);
        EXPECT_EQ(m_State.GetStereoTargetType(), testCase.expected);
    }
}

// Follows one device through three stacks: straight into the eyes, through one intermediate per
// eye, and through an intermediate shared by both.
TEST_F(CameraStackXRTest, EyeTargetsAndIntermediatesPerEyeAndTheDeviceHearsTheStackEnd)
{
    Camera& direct = MakeCamera(0.0f);
    SetUpState({&direct});
    ASSERT_EQ(m_State.GetStereoTargetType(), kStereoTargetXREyes);
    EXPECT_EQ(m_State.GetCurrentTarget(), m_XR.eyeTextures[0]);
    // The eye is part of the state: the same getters answer for the other eye once it is switched,
    // with no new set-up.
    m_State.SetCurrentEye(1);
    EXPECT_EQ(m_State.GetCurrentTarget(), m_XR.eyeTextures[1]);
    EXPECT_EQ(m_State.GetFinalTarget(), m_XR.eyeTextures[1]);
    m_State.FinishStack();
    // The device is told which camera closed the stack, and separately that the stereo output is
    // done.
    EXPECT_EQ(m_XR.finishedStacks, (std::vector<Object*> {&direct}));
    EXPECT_EQ(m_XR.stereoOutputsDone, 1);
    m_State.ReleaseTemporaryTextures();

    // A half-width view draws into an intermediate texture of half the eye texture's width; its
    // last camera's final pass writes the eye texture.
    Camera& half = MakeCamera(0.0f);
    half.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    SetUpState({&half});
    ASSERT_EQ(m_State.GetStereoTargetType(), kStereoTargetXRIntermediate);
    RenderTexture* intermediate = m_State.GetCurrentTarget();
    ASSERT_NE(intermediate, nullptr);
    EXPECT_EQ(intermediate->GetWidth(), m_XR.eyeTextureDescriptor.width / 2);
    EXPECT_EQ(intermediate->GetHeight(), m_XR.eyeTextureDescriptor.height);
    EXPECT_EQ(m_State.GetImageEffectTarget(true), intermediate);
    // This camera is alone in its stack and so already the last, which is why its final pass goes
    // to the eye texture without a further SetCamera call.
    EXPECT_EQ(m_State.GetImageEffectTarget(false), m_XR.eyeTextures[0]);
    // The eye descriptor's XR usage 1 asks for a texture per eye: the right eye draws into its own.
    m_State.SetCurrentEye(1);
    RenderTexture* right = m_State.GetCurrentTarget();
    ASSERT_NE(right, nullptr);
    EXPECT_NE(right, intermediate);
    EXPECT_EQ(right->GetWidth(), intermediate->GetWidth());
    EXPECT_EQ(m_State.GetImageEffectTarget(false), m_XR.eyeTextures[1]);
    // Back to the left eye, so the built-in request and the stack end start from the same eye as
    // at set-up.
    m_State.SetCurrentEye(0);
    // Built-in textures asked for at the screen's size take the eye texture's share instead.
    RenderTexture* builtin = m_State.GetBuiltinRenderTexture(4, -1, -1, 2, kRTFormatColor8888, 0, 0, 0, 1);
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->GetWidth(), m_XR.eyeTextureDescriptor.width / 2);
    m_State.FinishStack();
    m_State.ReleaseTemporaryTextures();
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    // One from the direct stack and one from this one: the count rises by one for each finished
    // stack, not for each eye.
    EXPECT_EQ(m_XR.stereoOutputsDone, 2);

    // With any other XR usage one texture serves both eyes.
    m_XR.eyeTextureDescriptor.vrUsage = 2;
    SetUpState({&half});
    RenderTexture* shared = m_State.GetCurrentTarget();
    ASSERT_NE(shared, nullptr);
    m_State.SetCurrentEye(1);
    EXPECT_EQ(m_State.GetCurrentTarget(), shared);
    m_State.ReleaseTemporaryTextures();
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

// Checks the flags the intermediates are requested with and counts the resolves made at the
// stack's end.
TEST_F(CameraStackXRTest, EyeIntermediatesCarryTheirFlagsAndAMultisampledOneIsResolvedIntoTheEyes)
{
    constexpr int32_t kGfxCameraStackTestSlotResolveColorSurface = 96;
    struct Case
    {
        const char* name;
        bool partialView;
        bool needsResolve;
        bool autoResolve;
        bool eyeFlips;
        uint32_t expectedType;
        uint32_t expectedFlags;
        // Counts the explicit resolve calls FinishStack makes: two where the multisampled
        // intermediate is resolved into the two eyes, none for the ordinary intermediate.
        int32_t expectedResolves;
    };
    // The last two rows differ just in whether the eyes flip, and their flags differ by 390 - 262
    // = 128, the flip bit copied from the eye textures. The multisampled type adds 390 - 134 = 256
    // to the flags of the ordinary intermediate.
    const Case cases[] = {
        {"a partial view", true, false, true, true, kStereoTargetXRIntermediate, 134u, 0},
        {"eye textures that cannot take samples", false, true, true, true, kStereoTargetXRMultisampledIntermediate, 390u, 2},
        {"no automatic resolve, eyes that flip", false, false, false, true, kStereoTargetXRMultisampledIntermediate, 390u, 2},
        {"no automatic resolve, eyes that do not flip", false, false, false, false,
            kStereoTargetXRMultisampledIntermediate, 262u, 2},
    };
    SetAntiAliasing(4);
    // The untouched flags are kept, so each row sets or clears the flip bit on the original value
    // and not on the previous row's result.
    const uint32_t eyeFlags = m_XR.eyeTextureDescriptor.flags;
    // The device's eye textures exist, and the pool keeps the sRGB bit only under linear colour.
    for (RenderTexture* eye : m_XR.eyeTextures)
        ASSERT_TRUE(RenderTexture::EnsureCreated(eye));
    SetActiveColorSpaceHook(&CameraStackTestLinearColorSpace);
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        m_XR.needsMultisampleResolve = testCase.needsResolve;
        m_XR.eyeTextureDescriptor.flags =
            testCase.eyeFlips ? eyeFlags | kRTFlagFlipProjectionInTexture : eyeFlags & ~uint32_t(kRTFlagFlipProjectionInTexture);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.supportsMultisampleAutoResolve = testCase.autoResolve;
        m_Device->SetCaps(caps);
        Camera& camera = MakeCamera(0.0f);
        camera.SetAllowMSAA(true);
        if (testCase.partialView)
            camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
        SetUpState({&camera});
        ASSERT_EQ(m_State.GetStereoTargetType(), testCase.expectedType);
        RenderTexture* intermediate = m_State.GetCurrentTarget();
        ASSERT_NE(intermediate, nullptr);
        EXPECT_EQ(intermediate->GetFlags(), testCase.expectedFlags);
        // Holds for the ordinary intermediate too: the partial view is drawn with four samples,
        // although it expects no explicit resolve at the stack's end.
        EXPECT_EQ(intermediate->GetAntiAliasing(), 4);
        GfxCallTrace& trace = m_Device->GetTrace();
        // Cleared after the target was requested, so the count below covers the calls of
        // FinishStack alone.
        trace.Clear();
        m_State.FinishStack();
        EXPECT_EQ(trace.CountCalls(kGfxCameraStackTestSlotResolveColorSurface), testCase.expectedResolves);
        // The stack end may leave one of its textures active, so the active one is dropped before
        // they return to the pool and are destroyed.
        RenderTexture::SetActive(nullptr);
        m_State.ReleaseTemporaryTextures();
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
        // The pool hands a returned texture out again whatever its flip bit; the next case asks anew.
        GetTempRenderTexturePool()->DestroyAll();
    }
    SetActiveColorSpaceHook(nullptr);
}

TEST_F(CameraStackXRTest, AFarOversizedViewportAsksForNoEyeShareBeyondTheIntegerRange)
{
    // Stored rects are untrusted: a width of 1e30 still counts as valid to render, and its share
    // of the eye texture has no integer size.
    Camera& wide = MakeCamera(0.0f);
    wide.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1e30f, 1.0f));
    ASSERT_TRUE(wide.IsValidToRender());
    SetUpState({&wide});
    ASSERT_EQ(m_State.GetStereoTargetType(), kStereoTargetXRIntermediate);
    // Starts after the set-up, so the message looked for comes from the two texture requests and
    // not from building the stack.
    LogCapture capture;
    RenderTexture* intermediate = m_State.GetCurrentTarget();
    RenderTexture* builtin = m_State.GetBuiltinRenderTexture(4, -1, -1, 2, kRTFormatColor8888, 0, 0, 0, 1);
    // The request is refused as too large; it never turns into a texture of the screen's size.
    EXPECT_TRUE(capture.Contains("requested size is too large"));
    // Either request may be refused with null, which is accepted. If a texture does come back, it
    // must be wider than the eye texture and keep its height, which rules out a fallback to some
    // ordinary size.
    for (const RenderTexture* texture : {intermediate, builtin})
    {
        if (texture == nullptr)
            continue;
        EXPECT_GT(texture->GetWidth(), m_XR.eyeTextureDescriptor.width);
        EXPECT_EQ(texture->GetHeight(), m_XR.eyeTextureDescriptor.height);
    }
    m_State.ReleaseTemporaryTextures();
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(CameraStackXRTest, AStereoCameraIsDrawnOnlyWhileTheDeviceRenders)
{
    Camera& stereo = AddCamera(0.0f);
    m_XR.rendering = false;
    Manager().RenderCameras(0);
    EXPECT_TRUE(m_Seam.renders.empty());
    m_XR.rendering = true;
    Manager().RenderCameras(0);
    // Exactly one render is recorded after both calls, so the pass made while the device was idle
    // left nothing behind to be drawn later.
    EXPECT_EQ(RenderedIDs(), IDs({&stereo}));
}

TEST_F(CameraStackXRTest, ACameraDestroyedWhileItRendersIsNotHandedToTheDeviceAtTheStacksEnd)
{
    // Two stereo cameras of one stack: the last destroys itself while it renders, so the stack
    // ends with no live current camera; the device still hears that the stereo output is done.
    Camera& first = AddCamera(0.0f);
    Camera& last = AddCamera(1.0f);
    // Used as a bare address to search the device's list. It is not dereferenced, as the camera no
    // longer exists by then.
    const Object* lastAddress = &last;
    m_Seam.onRender = [&](Camera& camera) {
        // The callback runs for both cameras of the stack, and the first has to come through
        // unharmed.
        if (&camera != &last)
            return;
        Manager().RemoveCamera(&last);
        std::erase(m_Cameras, &last);
        DestroyObjectInstance(&last);
    };
    Manager().RenderCameras(0);
    // Compared by count, because building the expected list would read the instance ID of a
    // destroyed camera.
    EXPECT_EQ(RenderedIDs().size(), 2u);
    EXPECT_EQ(std::count(m_XR.finishedStacks.begin(), m_XR.finishedStacks.end(), lastAddress), 0);
    // One stack was drawn, so one signal is due even though its last camera died on the way.
    EXPECT_EQ(m_XR.stereoOutputsDone, 1);
    EXPECT_EQ(IDs(Manager().GetOnScreenCameras()), IDs({&first}));
}

TEST_F(CameraStackRenderStateTest, TheDefaultCameraRenderClearsTheCamerasRectAndLeavesAnEmptyRectAlone)
{
    SetCameraRenderSeam(nullptr);
    // The full camera render culls first, and culling skips a camera without an active
    // GameObject: these cameras live on GameObjects.
    GameObject& visibleObject = CreateGameObject("Visible camera", {"Transform", "Camera"});
    GameObject& outsideObject = CreateGameObject("Outside camera", {"Transform", "Camera"});
    Camera& visible = *static_cast<Camera*>(FindComponentOfType(visibleObject, *Camera::GetClassTypeRecord()));
    Camera& outside = *static_cast<Camera*>(FindComponentOfType(outsideObject, *Camera::GetClassTypeRecord()));
    // The depths put the outside camera last, which the check of the current camera ID relies on.
    visible.SetDepth(0.0f);
    outside.SetDepth(1.0f);
    visible.SetClearFlags(2);
    outside.SetClearFlags(2);
    // Starts at twice the target's width and height, so the rect has no overlap with the target
    // and comes out empty once clipped.
    outside.SetNormalizedViewportRect(Rectf(2.0f, 2.0f, 1.0f, 1.0f));
    GfxCallTrace& trace = m_Device->GetTrace();
    trace.Clear();
    Manager().RenderCameras(0);
    // Only the visible camera scissors its clears (its target's, and, as it draws through a texture
    // of its own, the window's depth before and after its final effects): the one outside the
    // target is never cleared.
    EXPECT_EQ(trace.ArgumentsOf(kGfxCameraStackTestSlotSetScissorRect),
        (std::vector<std::string> {"{0 0 1920 1080}", "{0 0 1920 1080}", "{0 0 1920 1080}"}));
    // Shows that the outside camera did take its turn and was not simply skipped: it became
    // current, yet added no scissor call.
    EXPECT_EQ(Manager().GetCurrentCameraID(), outside.GetInstanceID());
    // These objects were created by the test itself, so it destroys them, and their cameras with
    // them, before the fixture is torn down.
    DestroyGameObject(outsideObject);
    DestroyGameObject(visibleObject);
}
