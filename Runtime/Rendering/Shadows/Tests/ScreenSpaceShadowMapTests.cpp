// The screen-space collection on a recording device with the built-in collector: the target (a
// camera-sized pooled texture, or the eye texture's size scaled by the viewport with two slices
// for an array eye texture), the (1, 0, 1, 0) clear before the quad, the quad's corners and the
// camera-space far-plane rays (also for a camera placed by an explicit view), the second eye's
// rays from the XR device's second-eye projection in single-pass stereo, the keywords left for the
// light pass, who keeps the shadow map, the feature switched off, no pool, and the pass chosen by
// the "ShadowmapFilter" tag for each quality level, shadow type and projection.
#include "Runtime/Rendering/Shadows/Tests/ScreenSpaceShadowTestFixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    // The tolerance grows with the expected vector: 0.001 around the origin, but 0.1 for (0, 0,
    // 99), as float error in a far-plane ray grows with its length.
    const float tolerance = 1e-3f * (1.0f + std::fabs(expected.x) + std::fabs(expected.y) + std::fabs(expected.z));
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The far-plane corners of a symmetric perspective at distance `far`, in the quad's corner order.
std::vector<Vector3f> SymmetricFarCorners(float fieldOfView, float aspect, float far)
{
    // Half the vertical angle, turned from degrees into radians, gives the half height: 90 degrees
    // at distance 100 gives 100, and an aspect of 2 then gives a half width of 200.
    const float halfHeight = far * std::tan(fieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * aspect;
    // Bottom left, bottom right, top right, top left. The tests compare by index, so this order
    // has to match the order in which the quad's vertices are sent.
    return {Vector3f(-halfWidth, -halfHeight, far), Vector3f(halfWidth, -halfHeight, far), Vector3f(halfWidth, halfHeight, far),
        Vector3f(-halfWidth, halfHeight, far)};
}

TEST_F(ScreenSpaceShadowTest, OneClearedQuadWithTheFarPlaneRaysFillsACameraSizedTexture)
{
    RenderTexture* shadowMap = TakeShadowMap();
    RenderTexture* collected = Collect(shadowMap);
    ASSERT_NE(collected, nullptr);
    EXPECT_STREQ(collected->GetName(), "Screenspace ShadowMap");
    EXPECT_EQ(collected->GetWidth(), 640);
    EXPECT_EQ(collected->GetHeight(), 480);
    // The one texture still in use is the collected one, as Collect has already released the
    // shadow map.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u) << "a mono camera's shadow map goes back to the pool";

    ASSERT_EQ(m_Device->clears.size(), 1u);
    EXPECT_EQ(m_Device->clears[0].flags, 1u) << "colour only";
    const ColorRGBAf& color = m_Device->clears[0].color;
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.0f);
    EXPECT_EQ(color.b, 1.0f);
    EXPECT_EQ(color.a, 0.0f);

    ASSERT_EQ(m_Device->primitives, std::vector<int32_t>({kImmediateQuads}));
    EXPECT_EQ(m_Device->quadsEnded, 1);
    // The unit square's corners serve as both positions and uvs, in the same winding as
    // SymmetricFarCorners, so one index picks a corner and its ray.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_EQ(m_Device->vertices.size(), 4u);
    const std::vector<Vector3f> uvs = m_Device->TexCoords(0);
    const std::vector<Vector3f> rays = m_Device->TexCoords(1);
    ASSERT_EQ(uvs.size(), 4u);
    ASSERT_EQ(rays.size(), 4u);
    EXPECT_TRUE(m_Device->TexCoords(2).empty()) << "no second eye without single-pass stereo";
    const std::vector<Vector3f> far = SymmetricFarCorners(kShadowTestFieldOfView, kShadowTestAspect, kShadowTestFar);
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        // The positions lie at depth 0.1 while the uvs keep 0 in their third component, so the two
        // need separate expectations.
        ExpectNear(m_Device->vertices[corner], Vector3f(corners[corner][0], corners[corner][1], 0.1f), "position");
        ExpectNear(uvs[corner], Vector3f(corners[corner][0], corners[corner][1], 0.0f), "uv");
        ExpectNear(rays[corner], far[corner], "far-plane ray");
    }
    // The collected texture belongs to the caller, so each test that gets one has to release it.
    GetTempRenderTexturePool()->ReleaseTempBuffer(collected);
}

TEST_F(ScreenSpaceShadowTest, TheLightsMaskEventsRunBeforeAndAfterTheQuadWhateverPassesTheyWereAddedFor)
{
    // The plugin event callback is a lambda without captures, so it can reach the test's list and
    // device only through statics.
    static std::vector<std::string>* s_Heard = nullptr;
    static const CollectionRecordingDevice* s_Device = nullptr;
    std::vector<std::string> heard;
    s_Heard = &heard;
    s_Device = m_Device.get();
    std::vector<RenderingCommandBuffer*> buffers;
    // The spot light's pass bit: the mask events hand every bit.
    for (const int32_t event : {3, 2})
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        // The event number doubles as the callback's id, so each entry names its event and how
        // many quads had been finished when it ran.
        buffer->IssuePluginEventInternal(
            [](int32_t id) { s_Heard->push_back(std::to_string(id) + " after " + std::to_string(s_Device->quadsEnded) + " quads"); },
            event);
        ASSERT_TRUE(m_Light->AddCommandBuffer(event, buffer, 1024));
        buffers.push_back(buffer);
    }
    RenderTexture* collected = Collect(TakeShadowMap());
    ASSERT_NE(collected, nullptr);
    // Event 3 was added first but is heard last: the event's place around the quad decides, not
    // the order of adding.
    EXPECT_EQ(heard, (std::vector<std::string> {"2 after 0 quads", "3 after 1 quads"}));
    GetTempRenderTexturePool()->ReleaseTempBuffer(collected);
    // The buffers come off the light before the loop releases them, so that the light is not left
    // with one whose last reference has gone.
    m_Light->GetLightData().RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
    // The list is a local of this test, so the static must not keep pointing at it after the
    // return.
    s_Heard = nullptr;
}

TEST_F(ScreenSpaceShadowTest, TheRaysStayInCameraSpaceWhereverAnExplicitViewPlacesTheCamera)
{
    Matrix4x4f view;
    // Moves and turns the camera at once, so rays given in world space would miss the expected
    // corners. The quaternion is normalised because its squared length is 1.0056, not 1.
    view.SetTRS(Vector3f(3.0f, -2.0f, 7.0f), Normalize(Quaternionf(0.2f, 0.5f, -0.1f, 0.84f)), Vector3f(1.0f, 1.0f, 1.0f));
    m_Camera->SetWorldToCameraMatrix(view);
    Vector3f rays[4];
    // The expected corners are the ones an unmoved camera has, since the view should have no part
    // in the rays.
    GetScreenSpaceShadowFarPlaneRays(*m_Camera, rays);
    const std::vector<Vector3f> far = SymmetricFarCorners(kShadowTestFieldOfView, kShadowTestAspect, kShadowTestFar);
    for (int32_t corner = 0; corner < 4; ++corner)
        ExpectNear(rays[corner], far[corner], "far-plane ray");
}

TEST_F(ScreenSpaceShadowTest, TheLightPassKeepsScreenSpaceKeywordsSoftOnlyForASoftLight)
{
    struct Case
    {
        int32_t shadowType;
        int32_t selector;
        bool soft;
        bool splitSpheres;
    };
    // The cases vary one thing at a time: hard to soft with selector 0, then the selector with a
    // soft light, so a failure points at one keyword.
    for (const Case& c : {Case {kLightShadowsHard, 0, false, false}, Case {kLightShadowsSoft, 0, true, false},
             Case {kLightShadowsSoft, kShadowCascadeSelectorSplitSpheres, true, true}})
    {
        // Packs both inputs into one number, so the cases show up in a failure as 10, 20 and 21.
        SCOPED_TRACE(c.shadowType * 10 + c.selector);
        RenderTexture* collected = Collect(TakeShadowMap(), c.shadowType, c.selector);
        ASSERT_NE(collected, nullptr);
        // Read after Collect has returned, so these are the keywords the light pass finds, not
        // those used while collecting.
        EXPECT_TRUE(Keyword(kShadowsScreenKeyword));
        EXPECT_FALSE(Keyword(kShadowsDepthKeyword));
        EXPECT_FALSE(Keyword(kShadowsCubeKeyword));
        EXPECT_EQ(Keyword(kShadowsSoftKeyword), c.soft);
        EXPECT_EQ(Keyword(kShadowsSplitSpheresKeyword), c.splitSpheres);
        GetTempRenderTexturePool()->ReleaseTempBuffer(collected);
    }
}

TEST_F(ScreenSpaceShadowTest, TheFilterTagChoosesThePassByQualityShadowTypeAndProjection)
{
    struct Case
    {
        const char* name;
        int32_t qualityShadows;
        float shadowDistance;
        int32_t shadowType;
        bool explicitProjection;
        int32_t pass;
    };
    // Passes 0 and 1 are hard and soft with the camera's own projection, 2 and 3 soft and hard
    // with an explicit one. A soft light falls back to the hard pass when the quality level is 1
    // or the shadow distance is 0.
    const Case cases[] = {
        {"hard light, implicit projection", 2, 40.0f, kLightShadowsHard, false, 0},
        {"soft light", 2, 40.0f, kLightShadowsSoft, false, 1},
        {"soft light, script projection", 2, 40.0f, kLightShadowsSoft, true, 2},
        {"hard light, script projection", 2, 40.0f, kLightShadowsHard, true, 3},
        {"hard shadows only in the quality level", 1, 40.0f, kLightShadowsSoft, false, 0},
        {"hard shadows only, script projection", 1, 40.0f, kLightShadowsSoft, true, 3},
        {"no shadow distance", 2, 0.0f, kLightShadowsSoft, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Quality->SetShadows(c.qualityShadows);
        m_Quality->SetShadowDistance(c.shadowDistance);
        // Each case either sets or resets the projection, because the camera is shared and would
        // otherwise keep the one from the case before.
        if (c.explicitProjection)
        {
            Matrix4x4f projection;
            // Built from the fixture's own field of view, aspect and far distance: being set
            // explicitly is what selects passes 2 and 3, not an unusual shape.
            projection.SetPerspective(kShadowTestFieldOfView, kShadowTestAspect, 0.3f, kShadowTestFar);
            m_Camera->SetProjectionMatrix(projection);
        }
        else
            m_Camera->ResetProjectionMatrix();
        // The softness comes from the real quality settings written above rather than from the
        // table, so this checks the decision together with the pass lookup.
        const bool soft = ScreenSpaceShadowsSoftFiltering(c.shadowType);
        EXPECT_EQ(FindScreenSpaceShadowPass(*m_Collector, soft, ScreenSpaceShadowsForceInverseProjection(*m_Camera)), c.pass);
    }
}

TEST_F(ScreenSpaceShadowTest, AnOrthographicScriptProjectionFollowsTheRaysAndAShaderWithoutTagsUsesPassZero)
{
    Matrix4x4f orthographic;
    orthographic.SetOrtho(-4.0f, 4.0f, -2.0f, 2.0f, 0.3f, kShadowTestFar);
    m_Camera->SetProjectionMatrix(orthographic);
    // An explicit projection alone does not force the inverse-projection passes; an orthographic
    // one is still served by the rays, so a soft light stays on pass 1.
    EXPECT_FALSE(ScreenSpaceShadowsForceInverseProjection(*m_Camera));
    EXPECT_EQ(FindScreenSpaceShadowPass(*m_Collector, true, false), 1);

    Material* copy = GetBlitMaterial(kBlitMaterialCopy);
    ASSERT_NE(copy, nullptr);
    // All four combinations are tried, since a shader without the tag must fall back to pass 0
    // whatever was asked for.
    for (const bool soft : {false, true})
        for (const bool forced : {false, true})
            EXPECT_EQ(FindScreenSpaceShadowPass(*copy->GetShader(), soft, forced), 0);
}

TEST_F(ScreenSpaceShadowTest, SoftFilteringNeedsTheDeviceCapability)
{
    // The capabilities are global, so the old value is kept and put back at the end. The checks
    // between are EXPECTs, which do not return early and so cannot skip the restore.
    const uint32_t caps = GetGpuCapabilities().shaderCaps;
    // Only this bit is set and later cleared, with the others kept, so the change in the answer
    // can come from nothing else.
    GetGpuCapabilities().shaderCaps = caps | 0x80u;
    EXPECT_TRUE(ScreenSpaceShadowsSoftFiltering(kLightShadowsSoft));
    EXPECT_FALSE(ScreenSpaceShadowsSoftFiltering(kLightShadowsHard));
    GetGpuCapabilities().shaderCaps = caps & ~0x80u;
    EXPECT_FALSE(ScreenSpaceShadowsSoftFiltering(kLightShadowsSoft));
    GetGpuCapabilities().shaderCaps = caps;
}

TEST_F(ScreenSpaceShadowTest, SwitchedOffOrWithoutAShaderItWarnsDrawsNothingAndStillReturnsTheMap)
{
    for (const bool switchedOff : {true, false})
    {
        SCOPED_TRACE(switchedOff ? "mode 0" : "no shader");
        // Each round leaves one cause in place: first the mode is off with a valid shader, then
        // the mode is the default with shader id 0. Either one alone has to stop the collection.
        CollectorSettings().mode = switchedOff ? BuiltinShaderSettings::kModeDisabled : BuiltinShaderSettings::kModeDefault;
        CollectorSettings().shader.m_InstanceID = switchedOff ? m_Collector->GetInstanceID() : 0;
        // Drops the remembered material so that Collect has to go by the settings just changed.
        ForgetScreenSpaceShadowMaterial();
        // A new capture for each round, so the expected count of one warning applies to that round
        // alone.
        LogCapture capture;
        EXPECT_EQ(Collect(TakeShadowMap()), nullptr);
        EXPECT_EQ(capture.CountContaining("Screenspace cascaded shadow map support is disabled in graphics settings"), 1u);
        // Collect takes over a mono camera's shadow map even when it fails, so nothing may remain
        // in use in the pool.
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
        EXPECT_TRUE(m_Device->primitives.empty());
        EXPECT_TRUE(m_Device->clears.empty());
    }
    // The last round leaves the shader id at 0, so both settings are put back to a working
    // collector.
    CollectorSettings().mode = BuiltinShaderSettings::kModeDefault;
    CollectorSettings().shader.m_InstanceID = m_Collector->GetInstanceID();
}

TEST_F(ScreenSpaceShadowTest, WithoutATextureFromThePoolNothingIsCollected)
{
    // This map is made outside the pool, because a pooled one would be destroyed along with it in
    // the next lines.
    RenderTexture& shadowMap = MakeRenderTexture(64, 64);
    GetTempRenderTexturePool()->DestroyAll();
    DestroyTempRenderTexturePool();
    EXPECT_EQ(Collect(&shadowMap), nullptr);
    EXPECT_TRUE(m_Device->clears.empty());
    EXPECT_TRUE(m_Device->primitives.empty());
    EXPECT_TRUE(m_Device->texCoords.empty());
    // The pool is global, so it is created again for whatever uses it after this test.
    CreateTempRenderTexturePool();
}

TEST_F(ScreenSpaceShadowTest, AStereoCameraCollectsAtTheEyeSizeOnBothSlicesWithTheSecondEyesRaysAndKeepsItsMap)
{
    m_XR.Install();
    m_XR.singlePassStereoMode = 2;
    // With the viewport of 0.5 x 0.75 set below, the 1000 x 800 eye texture should give a target
    // of 500 x 600. The unequal factors would show up swapped axes.
    m_XR.eyeTextureDescriptor.width = 1000;
    m_XR.eyeTextureDescriptor.height = 800;
    m_XR.eyeTextureDescriptor.dimension = kRTDimension2DArray;
    // The second eye looks through an off-centre frustum: its rays are not the mono camera's.
    constexpr float kNear = 0.5f;
    m_XR.eyeProjections[1].SetFrustum(-0.2f, 0.4f, -0.25f, 0.3f, kNear, 100.0f);
    m_Device->SetSinglePassStereo(true);
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.75f));
    // A precondition: without stereo enabled the camera would be treated as mono and the checks
    // below would mean nothing.
    ASSERT_TRUE(m_Camera->GetStereoEnabled());

    RenderTexture* shadowMap = TakeShadowMap();
    RenderTexture* collected = Collect(shadowMap);
    ASSERT_NE(collected, nullptr);
    EXPECT_EQ(collected->GetWidth(), 500);
    EXPECT_EQ(collected->GetHeight(), 600);
    EXPECT_EQ(collected->GetVolumeDepth(), 2);
    EXPECT_EQ(collected->GetDimension(), kRTDimension2DArray);
    ASSERT_FALSE(m_Device->targetSlices.empty());
    EXPECT_EQ(m_Device->targetSlices.back(), -1) << "every slice bound";
    // The two in use are the collected texture and the shadow map, which is why this test releases
    // both at the end.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 2u) << "a stereo camera's caller keeps its shadow map";

    const std::vector<Vector3f> secondEye = m_Device->TexCoords(2);
    ASSERT_EQ(secondEye.size(), 4u);
    // The frustum's edges are given at the near plane, so scaling by far / near carries them along
    // their rays to the far plane. With a far distance of 100 the scale is 200, and the left edge
    // goes from -0.2 to -40. The far distance is the camera's, not the one passed to SetFrustum.
    const float scale = m_Camera->GetProjectionFar() / kNear;
    const Vector3f expected[4] = {Vector3f(-0.2f * scale, -0.25f * scale, m_Camera->GetProjectionFar()),
        Vector3f(0.4f * scale, -0.25f * scale, m_Camera->GetProjectionFar()),
        Vector3f(0.4f * scale, 0.3f * scale, m_Camera->GetProjectionFar()),
        Vector3f(-0.2f * scale, 0.3f * scale, m_Camera->GetProjectionFar())};
    for (int32_t corner = 0; corner < 4; ++corner)
        ExpectNear(secondEye[corner], expected[corner], "second eye's far-plane ray");
    GetTempRenderTexturePool()->ReleaseTempBuffer(collected);
    GetTempRenderTexturePool()->ReleaseTempBuffer(shadowMap);
    // Switches the recording device back to mono, undoing the call made before the collection.
    m_Device->SetSinglePassStereo(false);
}

TEST_F(ScreenSpaceShadowTest, AProjectionTheSecondEyeCannotInvertLeavesItTheFirstEyesRays)
{
    m_XR.Install();
    // An all-zero matrix has no inverse, which makes the function take its failure path.
    for (float& value : m_XR.eyeProjections[1].m_Data)
        value = 0.0f;
    // Recognisable values stand in for the first eye's rays. They must survive the failed call, so
    // a caller can fill the array with those rays beforehand and use it whatever is returned.
    Vector3f rays[4] = {Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 2, 3)};
    EXPECT_FALSE(GetScreenSpaceShadowSecondEyeRays(*m_Camera, rays));
    for (const Vector3f& ray : rays)
        ExpectNear(ray, Vector3f(1, 2, 3), "untouched");
}
} // namespace
