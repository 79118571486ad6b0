// Reflection probe captures on the tracing device: the capture camera as each face or flat view
// begins to render (clear colour, clip planes, mask, HDR, shadow distance, projection), the
// default reflection's camera set-up, the discards before a cube capture, the probe types that
// render nothing, and the capture camera's hidden GameObject.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/Tests/ReflectionCaptureTestFixture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Numbers that the trace gives to the two device calls of interest. They must match the tracing
// device's own numbering, otherwise DiscardsBeforeFaces stops at the wrong call or counts the
// wrong ones.
constexpr int32_t kReflectionCaptureTestSlotBackfaceMode = 24;
constexpr int32_t kReflectionCaptureTestSlotDiscard = 98;

// The capture camera as one render began.
struct ReflectionCaptureSeenRender
{
    ColorRGBAf background;
    uint32_t clearFlags = 0;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    uint32_t cullingMask = 0;
    bool hdr = false;
    bool occlusionCulling = false;
    bool orthographic = false;
    float orthographicSize = 0.0f;
    float aspect = 0.0f;
    // Stays negative when there are no quality settings, which cannot be confused with a captured
    // distance of 0.
    float shadowDistance = -1.0f;
    Vector3f position;
    int32_t captureDepth = 0;
};
// The render callback is a plain function with no access to the test object, so it finds the
// running test's list through this pointer. It is null outside a test.
std::vector<ReflectionCaptureSeenRender>* s_ReflectionCaptureSeen = nullptr;

// Copies the camera's state at the moment a render begins. Checking the camera after the capture
// would be too late for some values: the shadow distance has been put back by then and the capture
// depth is 0 again.
void ReflectionCaptureHeardRender(Camera& camera)
{
    if (s_ReflectionCaptureSeen == nullptr)
        return;
    ReflectionCaptureSeenRender seen;
    seen.background = camera.GetBackgroundColor();
    seen.clearFlags = camera.GetClearFlags();
    seen.nearPlane = camera.GetNear();
    seen.farPlane = camera.GetFar();
    seen.cullingMask = camera.GetCullingMask();
    seen.hdr = camera.GetHDR();
    seen.occlusionCulling = camera.GetUseOcclusionCulling();
    seen.orthographic = camera.GetOrthographic();
    seen.orthographicSize = camera.GetOrthographicSize();
    seen.aspect = camera.GetAspect();
    // The distance is read from the quality settings rather than the camera, because a capture
    // overrides it there for as long as it renders.
    seen.shadowDistance = GetQualitySettings() != nullptr ? GetQualitySettings()->GetShadowDistance() : -1.0f;
    if (const Transform* transform = GetTransformOfObject(&camera))
        seen.position = transform->GetPosition();
    seen.captureDepth = GetReflectionProbeCaptureDepth();
    s_ReflectionCaptureSeen->push_back(seen);
}

// Adds a recorder to the capture fixture: each camera render that begins during a test appends one
// entry to m_Seen, so the number of entries is the number of faces or views rendered.
class ReflectionProbeCaptureTest : public ReflectionCaptureTest
{
protected:
    void SetUp() override
    {
        // The base must come first, as it provides the quality level used below and the real
        // camera path that raises the render callback.
        ReflectionCaptureTest::SetUp();
        s_ReflectionCaptureSeen = &m_Seen;
        ASSERT_TRUE(GetCallbackRegistry().cameraRender.Register(&ReflectionCaptureHeardRender));
        // A known level that the tests' probes do not ask for, so a test can tell an overridden
        // distance from the restored one.
        m_Quality->SetShadowDistance(40.0f);
    }
    void TearDown() override
    {
        // The recorder is detached before the base tears down, so a later render cannot write to
        // this test's list.
        GetCallbackRegistry().cameraRender.Unregister(&ReflectionCaptureHeardRender);
        s_ReflectionCaptureSeen = nullptr;
        ReflectionCaptureTest::TearDown();
    }
    /// A created render texture of `size`, a cube or flat, in `format`.
    RenderTexture& MakeTarget(int32_t size, bool cube, int32_t format = kRTFormatColor8888)
    {
        RenderTextureDescriptor desc = Desc(size, size);
        desc.dimension = cube ? kRTDimensionCube : kRTDimension2D;
        desc.colorFormat = format;
        RenderTexture* texture = MakeRenderTexture(desc);
        // Created up front so that a capture finds a usable target. EXPECT is used because ASSERT
        // needs a function that returns nothing.
        EXPECT_TRUE(RenderTexture::EnsureCreated(texture));
        return *texture;
    }
    /// Discards the capture made before the cube faces began (the first backface-mode call).
    int32_t DiscardsBeforeFaces() const
    {
        // Counts from the start of the trace, so the trace has to be cleared just before the
        // capture. Without a backface-mode call the loop would run through the whole trace.
        int32_t discards = 0;
        for (const TracedGfxCall& call : m_Device->GetTrace().GetCalls())
        {
            if (call.slot == kReflectionCaptureTestSlotBackfaceMode)
                break;
            if (call.slot == kReflectionCaptureTestSlotDiscard)
                ++discards;
        }
        return discards;
    }

    std::vector<ReflectionCaptureSeenRender> m_Seen;
};
} // namespace

TEST_F(ReflectionProbeCaptureTest, TheBackgroundIsQuantisedToEightBitsWithAlphaOne)
{
    struct Row
    {
        ColorRGBAf in;
        ColorRGBAf out;
    };
    // Channels are clamped to 0..1, scaled by 255 and rounded to the nearest step. 0.5 gives 127.5
    // and becomes 128, 0.003 gives 0.765 and becomes 1, 0.001 gives 0.255 and becomes 0, and 0.25
    // gives 63.75 and becomes 64. The alpha passed in is ignored.
    const Row rows[] = {
        {ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f), ColorRGBAf(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f)},
        {ColorRGBAf(-1.0f, 2.0f, 0.001f, 0.0f), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f)},
        {ColorRGBAf(0.003f, 0.9990f, 0.25f, 1.0f), ColorRGBAf(1 / 255.0f, 1.0f, 64 / 255.0f, 1.0f)},
    };
    for (const Row& row : rows)
    {
        const ColorRGBAf out = QuantizeReflectionCaptureBackground(row.in);
        EXPECT_FLOAT_EQ(out.r, row.out.r);
        EXPECT_FLOAT_EQ(out.g, row.out.g);
        EXPECT_FLOAT_EQ(out.b, row.out.b);
        EXPECT_FLOAT_EQ(out.a, 1.0f);
    }
}

TEST_F(ReflectionProbeCaptureTest, ACubeCaptureRendersEveryFaceWithTheProbesSettings)
{
    struct Row
    {
        const char* what;
        int32_t format;
        float shadowDistance;
        bool hdr;
        float capturedShadowDistance;
    };
    // HDR follows the target's format, not a probe setting: off for the 8-bit target, on for half
    // and float. A negative shadow distance is captured as 0.
    const Row rows[] = {
        {"8-bit target, shadow distance 25", kRTFormatColor8888, 25.0f, false, 25.0f},
        {"half target, negative shadow distance", kRTFormatColorHalf4, -3.0f, true, 0.0f},
        {"float target", kRTFormatColorFloat4, 10.0f, true, 10.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RenderTexture& target = MakeTarget(16, true, row.format);
        // A record built around a target counts as in use from the start, unlike a default one.
        ReflectionProbeCaptureRecord record(&target, nullptr, true);
        EXPECT_FALSE(record.free);
        ReflectionProbeCaptureProbe probe;
        probe.nearClip = 0.5f;
        probe.farClip = 50.0f;
        probe.shadowDistance = row.shadowDistance;
        probe.cullingMask = 0x5u;
        probe.clearFlags = 2;
        // Blue above 1 is clamped even for the half and float targets, since the background is
        // quantised whatever the format.
        probe.backgroundColor = ColorRGBAf(0.5f, 0.25f, 1.5f, 0.0f);
        probe.position = Vector3f(1.0f, 2.0f, 3.0f);
        m_Seen.clear();

        // The mask has one bit per face, and 63 sets the six lowest.
        ReflectionProbeCapture::Capture(record, &probe, 63, false);

        ASSERT_EQ(m_Seen.size(), 6u);
        for (const ReflectionCaptureSeenRender& seen : m_Seen)
        {
            EXPECT_FLOAT_EQ(seen.background.r, 128 / 255.0f);
            EXPECT_FLOAT_EQ(seen.background.g, 64 / 255.0f);
            EXPECT_FLOAT_EQ(seen.background.b, 1.0f);
            EXPECT_FLOAT_EQ(seen.background.a, 1.0f);
            EXPECT_EQ(seen.clearFlags, 2u);
            EXPECT_FLOAT_EQ(seen.nearPlane, 0.5f);
            EXPECT_FLOAT_EQ(seen.farPlane, 50.0f);
            EXPECT_EQ(seen.cullingMask, 0x5u);
            EXPECT_EQ(seen.hdr, row.hdr);
            EXPECT_FALSE(seen.occlusionCulling);
            EXPECT_FALSE(seen.orthographic);
            EXPECT_FLOAT_EQ(seen.aspect, 1.0f);
            EXPECT_FLOAT_EQ(seen.shadowDistance, row.capturedShadowDistance);
            EXPECT_FLOAT_EQ(seen.position.x, 1.0f);
            EXPECT_FLOAT_EQ(seen.position.z, 3.0f);
            // The depth is raised only while the cube is being captured; the check after the loop
            // expects it back at 0.
            EXPECT_EQ(seen.captureDepth, 1);
        }
        EXPECT_FLOAT_EQ(m_Quality->GetShadowDistance(), 40.0f) << "the quality level's distance is put back";
        EXPECT_EQ(GetReflectionProbeCaptureDepth(), 0);
    }
}

TEST_F(ReflectionProbeCaptureTest, AllSixFacesDiscardColourAndDepthFewerFacesOnlyDepth)
{
    struct Row
    {
        int32_t faceMask;
        int32_t discards;
        size_t faces;
    };
    // Mask 63 covers the whole cube, so the old colour can be dropped together with the depth.
    // Mask 1 | 4 renders two faces, and the four others must keep their colour, which leaves only
    // the depth discard.
    const Row rows[] = {{63, 2, 6}, {1 | 4, 1, 2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.faceMask);
        RenderTexture& target = MakeTarget(16, true);
        ReflectionProbeCaptureRecord record(&target, nullptr, true);
        ReflectionProbeCaptureProbe probe;
        m_Seen.clear();
        // Cleared after the target is made, so that calls from creating it cannot be counted as
        // discards of the capture.
        m_Device->GetTrace().Clear();
        ReflectionProbeCapture::Capture(record, &probe, row.faceMask, true);
        EXPECT_EQ(DiscardsBeforeFaces(), row.discards);
        EXPECT_EQ(m_Seen.size(), row.faces);
    }
}

// A null probe asks for the default reflection. The capture camera is first given unusual values,
// which shows what the capture overrides (clear flags 3 become 1, the position returns to the
// origin) and what it leaves alone (near plane and culling mask).
TEST_F(ReflectionProbeCaptureTest, TheDefaultReflectionClearsWithTheSkyAtTheOriginAndKeepsTheRest)
{
    Camera* camera = GetReflectionProbes()->GetCaptureCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetNear(2.0f);
    camera->SetCullingMask(0x30u);
    camera->SetClearFlags(3);
    GetTransformOfObject(camera)->SetPosition(Vector3f(5.0f, 5.0f, 5.0f));
    RenderTexture& target = MakeTarget(16, true);
    ReflectionProbeCaptureRecord record(&target, nullptr, true);
    ReflectionProbeCapture::Capture(record, nullptr, 63, true);
    ASSERT_EQ(m_Seen.size(), 6u);
    for (const ReflectionCaptureSeenRender& seen : m_Seen)
    {
        EXPECT_EQ(seen.clearFlags, 1u);
        EXPECT_FLOAT_EQ(seen.nearPlane, 2.0f);
        EXPECT_EQ(seen.cullingMask, 0x30u);
        // With no probe there is no distance to override, so the quality level's own 40 applies.
        EXPECT_FLOAT_EQ(seen.shadowDistance, 40.0f);
        EXPECT_FLOAT_EQ(seen.position.x, 0.0f);
        EXPECT_FLOAT_EQ(seen.aspect, 1.0f);
    }
}

// Type 1 renders a single flat view even though the mask passed has six faces set. The probe's y
// scale of 2 becomes the orthographic size, and its x scale of 0 still gives a small positive
// aspect of 0.005 rather than 0.
TEST_F(ReflectionProbeCaptureTest, AFlatCaptureLooksBackAlongTheProbeWithItsScaleAsTheOrthographicFrame)
{
    RenderTexture& target = MakeTarget(32, false);
    ReflectionProbeCaptureRecord record(&target, nullptr, true);
    ReflectionProbeCaptureProbe probe;
    probe.type = 1;
    probe.nearClip = 0.5f;
    probe.shadowDistance = -1.0f;
    probe.position = Vector3f(0.0f, 1.0f, 0.0f);
    probe.scale = Vector3f(0.0f, 2.0f, 1.0f);
    ReflectionProbeCapture::Capture(record, &probe, 63, false);
    ASSERT_EQ(m_Seen.size(), 1u);
    const ReflectionCaptureSeenRender& seen = m_Seen[0];
    EXPECT_TRUE(seen.orthographic);
    EXPECT_FLOAT_EQ(seen.orthographicSize, 2.0f);
    EXPECT_FLOAT_EQ(seen.aspect, 0.005f);
    EXPECT_FLOAT_EQ(seen.shadowDistance, 0.0f);
    EXPECT_EQ(seen.captureDepth, 0) << "only cube captures count as capture depth";
    // Forward is +Z: the camera sits the near distance in front of the probe.
    EXPECT_FLOAT_EQ(seen.position.y, 1.0f);
    EXPECT_FLOAT_EQ(seen.position.z, 0.5f);
    EXPECT_FLOAT_EQ(m_Quality->GetShadowDistance(), 40.0f);
    Camera* camera = GetReflectionProbes()->GetCaptureCamera();
    // The camera still points at the target once the capture is over, so its target is not reset
    // between captures.
    EXPECT_EQ(camera->GetTargetTextureID(), target.GetInstanceID());
}

// Two ways to render nothing share one check: a probe of type 2 with a valid target, and a default
// record that has no textures. An entry from either would make m_Seen non-empty.
TEST_F(ReflectionProbeCaptureTest, OtherProbeTypesAndMissingTexturesRenderNothing)
{
    RenderTexture& target = MakeTarget(16, true);
    ReflectionProbeCaptureRecord record(&target, nullptr, true);
    ReflectionProbeCaptureProbe probe;
    probe.type = 2;
    ReflectionProbeCapture::Capture(record, &probe, 63, true);
    ReflectionProbeCaptureRecord empty;
    EXPECT_TRUE(empty.free);
    EXPECT_FALSE(empty.texturesCreated);
    EXPECT_EQ(empty.key.hashData.u64[0], 0u);
    ReflectionProbeCapture::Capture(empty, nullptr, 63, true);
    EXPECT_TRUE(m_Seen.empty());
    // Filtering a texture without mips does nothing either (and needs no output texture).
    ReflectionProbeCapture::FilterAllFaces(record);
}

TEST_F(ReflectionProbeCaptureTest, TheCaptureCameraIsAHiddenDisabledCameraMadeOnce)
{
    Camera* camera = GetReflectionProbes()->GetCaptureCamera();
    ASSERT_NE(camera, nullptr);
    // Asking again must return the same camera, as settings placed on it carry over from one
    // capture to the next.
    EXPECT_EQ(GetReflectionProbes()->GetCaptureCamera(), camera);
    GameObject* gameObject = camera->GetGameObjectPtr();
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "Reflection Probes Camera");
    EXPECT_EQ(gameObject->GetHideFlags(), 61u);
    // Captures drive this camera directly, so it works while disabled.
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetCameraType(), 16) << "the reflection camera type";
    EXPECT_NE(GetTransformOfObject(camera), nullptr);
}
