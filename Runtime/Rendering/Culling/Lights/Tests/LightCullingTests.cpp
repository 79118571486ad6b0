// Light culling of one view on the calling thread: the groups and their order, the main light,
// the fades of lights just outside, the screen rectangles against a projection worked out by
// hand, shadow visibility and the lights that take no part; and the seeded scene's bytes on job
// workers, where the lights are split over several jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/Tests/LightCullingTestCamera.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// The near and far distances repeat the 0.3 and 100 that SetForwardLightCullingCamera gives the
// camera. AddSeededScene builds its projection from them but leaves m_NearClip and m_FarClip as
// that function set them, so the two places have to agree.
constexpr float kTestNear = 0.3f;
constexpr float kTestFar = 100.0f;
constexpr float kTestAspect = 640.0f / 480.0f;

// Holds one camera, its culling parameters, one set of results and the lights of a scene. A test
// adds lights, may adjust the camera or the planes, and calls Cull; the expectations then read
// m_Results through Visible and Find. A light's index in m_Lights is its identity throughout.
class LightCullingTest : public ::testing::Test
{
protected:
    LightCullingTest()
    {
        // The camera sits at the origin looking down -z.
        SetForwardLightCullingCamera(kTestAspect, m_Camera, m_Parameters);
        // Half the far clip distance, so a light can be on screen and still too far away for
        // shadows: the shadow distance test puts one light at depth 10 and another at 80.
        m_Camera.m_ShadowDistance = 50.0f;
        m_Camera.m_ShadowsPossible = 1;
        m_Parameters.m_SceneMask = kDefaultCullingSceneMask;
    }
    ~LightCullingTest() override
    {
        // The order matters: jobs have to be done with the results before the visible entries give
        // back their references, and the fixture's own references go last.
        m_Results.SyncAllJobs();
        SharedLightDataArray::Release(m_Results.m_VisibleLights.m_Lights);
        for (SharedLightData* light : m_Lights)
            light->Release();
    }

    // The created light starts with one reference, which m_Lights owns and the destructor gives
    // back. The returned reference lets a test change further fields before it calls Cull.
    SharedLightData& Add(int32_t type, const Vector3f& position, float range)
    {
        SharedLightData* light = SharedLightData::Create(kMemDefault);
        light->m_Type = type;
        light->m_Range = range;
        light->m_Intensity = 1.0f;
        light->localToWorld.SetTranslate(position);
        // Numbered from 100 in the order of adding, so the light at index 9 gets 109. The test of
        // invalid lights recognises the lights named in the log by this number.
        light->ownerInstanceID = 100 + static_cast<int32_t>(m_Lights.size());
        m_Lights.push_back(light);
        return *light;
    }
    SharedLightData& AddPoint(const Vector3f& position, float range) { return Add(kLightPoint, position, range); }
    /// A spot light at `position` pointing along `forward` (a unit axis).
    SharedLightData& AddSpot(const Vector3f& position, const Quaternionf& rotation, float range, float angle)
    {
        SharedLightData& light = Add(kLightSpot, position, range);
        light.m_SpotAngle = angle;
        // Half of the full cone angle, in radians. An angle of 40 gives 20 degrees or about 0.349,
        // and from it a cotangent of about 2.747 and an inverse cosine of about 1.064. The angle
        // must be above zero, as the cotangent divides by the sine.
        const float half = angle * 0.5f * 3.14159265f / 180.0f;
        light.spotCotangent = std::cos(half) / std::sin(half);
        light.spotInverseCosine = 1.0f / std::cos(half);
        // Replaces the matrix that Add filled with a translation alone, so the position has to be
        // passed again with the rotation.
        light.localToWorld.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
        return light;
    }
    SharedLightData& AddDirectional(float intensity, int32_t shadows = 0, int32_t renderMode = 0)
    {
        // The range of 10 puts no bound on the light: the main light test expects a directional
        // light's world bounds to be infinite.
        SharedLightData& light = Add(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
        light.m_Intensity = intensity;
        light.m_Shadows.m_Type = shadows;
        light.m_RenderMode = renderMode;
        return light;
    }

    // Passes the lights in the order of m_Lights, so the indices in m_VisibleLightIndexMap and the
    // positions in m_LightVisibleFlags are also indices into m_Lights.
    void Cull()
    {
        dynamic_array<SharedLightData*> lights(kMemTempAlloc);
        for (SharedLightData* light : m_Lights)
            lights.push_back(light);
        CullLights(m_Camera, m_Parameters, lights, m_Results);
        // The sync comes before the temporary list goes out of scope, so that no job of this view
        // outlives the lights it was given.
        m_Results.SyncAllJobs();
    }
    const dynamic_array<VisibleLight>& Visible() const { return m_Results.m_VisibleLights.m_Lights; }
    /// The visible entry of light `index`, or null.
    const VisibleLight* Find(size_t index) const
    {
        for (const VisibleLight& light : Visible())
            if (light.m_LightData == m_Lights[index])
                return &light;
        // A culled light has no entry. Tests that dereference the result directly first check that
        // the expected number of lights is visible.
        return nullptr;
    }

    // 600 seeded point and spot lights around a camera turned and moved off the origin, so that
    // every element of its matrix takes part, and a shadowed directional light.
    void AddSeededScene()
    {
        // A camera turned and moved off the origin, so that every element of its matrix takes part.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, kTestAspect, kTestNear, kTestFar);
        // The squares of these four components add up to 0.9125 rather than 1, so they have to be
        // normalised before they serve as a rotation.
        const Quaternionf turn = NormalizeSafe(Quaternionf(0.1f, 0.3f, -0.05f, 0.9f));
        const Vector3f eye(3.0f, 2.0f, 5.0f);
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTRS(eye, turn, Vector3f(1.0f, 1.0f, 1.0f));
        // Kept in a member because AddSeededSecondEye builds its matrix from the same view. A
        // failed assertion leaves this function but not the test that called it.
        ASSERT_TRUE(cameraToWorld.Invert(m_SeededWorldToCamera));
        const Vector3f forward = RotateVectorByQuat(turn, Vector3f(0.0f, 0.0f, -1.0f));
        // The plane passes through the eye with the view direction as its normal, so a point's
        // distance to it is its view depth: dot(forward, p) - dot(forward, eye) is 0 at the eye
        // itself.
        m_Camera.m_DepthPlane = Plane(forward, -Dot(forward, eye));
        m_Camera.m_WorldToClip[0] = projection * m_SeededWorldToCamera;
        m_Camera.m_WorldToClip[1] = m_Camera.m_WorldToClip[0];
        // The planes come from the first eye's matrix and stay as they are when AddSeededSecondEye
        // widens the second eye.
        ExtractProjectionPlanes(m_Camera.m_WorldToClip[0], m_Parameters.m_CullingPlanes);

        // The expected fingerprints depend on this seed, on the constants of the generator and on
        // the order of the draws below. One draw added, dropped or moved changes all the lights
        // after it.
        uint32_t state = 17;
        const auto next = [&] {
            // Unsigned arithmetic wraps at 32 bits, which the generator relies on to give the same
            // sequence everywhere.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds
            // up to 1. The first draw turns 17 into 1042201148, whose top bits are 4071098, giving
            // about 0.2427 and a first x of about -41.2.
            return float(state >> 8) / float(1u << 24);
        };
        for (int32_t i = 0; i < 600; ++i)
        {
            // One value a statement: the order of a call's arguments is the compiler's.
            const float x = 160.0f * next() - 80.0f;
            const float y = 100.0f * next() - 50.0f;
            // Camera space depth runs from 12 behind the eye to almost 118 in front of it, so some
            // lights lie behind the camera, some around the near plane and some past the far clip
            // at 100.
            const float z = -130.0f * next() + 12.0f;
            const float range = 0.2f + 14.0f * next();
            // The position is drawn in camera space and moved into the world here, which keeps the
            // spread around the view whatever the camera's pose.
            const Vector3f position = cameraToWorld.MultiplyPoint3(Vector3f(x, y, z));
            if (i % 3 == 0)
            {
                // Every third light is a spot, 200 of the 600. These five extra draws are made for
                // spots alone, so changing which lights are spots also shifts the numbers of the
                // lights that follow.
                const float ax = next() - 0.5f;
                const float ay = next() - 0.5f;
                const float az = next() - 0.5f;
                // At least 0.1, so the quaternion cannot have zero length before it is normalised.
                const float aw = next() + 0.1f;
                const float angle = 5.0f + 150.0f * next();
                AddSpot(position, NormalizeSafe(Quaternionf(ax, ay, az, aw)), range, angle);
            }
            else
                AddPoint(position, range);
            // Every fifth light asks for shadows, 120 of the 600, spots and points alike.
            m_Lights.back()->m_Shadows.m_Type = i % 5 == 0 ? 1 : 0;
            const float r = next();
            const float g = next();
            const float b = next();
            m_Lights.back()->m_Color = ColorRGBAf(r, g, b, 1.0f);
        }
        // Added last, at index 600, although directional lights come first among the visible ones,
        // so the result cannot simply follow the order of the list.
        AddDirectional(0.5f, 1);
    }

    // Culls and hashes every field of every record (the light by its index), the index map, the
    // visible flags, the counts, the trailing flags and the number of shadow records.
    uint64_t Fingerprint()
    {
        std::vector<uint8_t> bytes;
        // Appends the raw bytes of a value. Arrays bind to the reference without decaying to
        // pointers, so sizeof covers all of m_ScreenRects or m_KindCounts. Floats count by their
        // bits: a change in the last place, or from 0.0 to -0.0, gives another fingerprint.
        const auto put = [&bytes](const auto& value) {
            const auto* b = reinterpret_cast<const uint8_t*>(&value);
            bytes.insert(bytes.end(), b, b + sizeof(value));
        };
            bytes.clear();
            Cull();
            const VisibleLightList& list = m_Results.m_VisibleLights;
            for (const VisibleLight& light : list.m_Lights)
            {
                // The light's address differs from run to run, so its index in m_Lights stands in
                // for the pointer. For the same reason the record is taken field by field and not
                // as one block.
                put(int32_t(std::find(m_Lights.begin(), m_Lights.end(), light.m_LightData) - m_Lights.begin()));
                put(light.m_ShadowCullingIndex);
                put(light.m_ShadowFlags);
                put(light.m_WorldBounds.m_Center);
                put(light.m_WorldBounds.m_Extent);
                put(light.m_Position);
                put(light.m_Range);
                put(light.m_ProbeOcclusionLightIndex);
                put(light.m_OcclusionMaskChannel);
                put(light.m_LightmappingMask);
                put(light.m_ShadowedLightIndex);
                put(light.m_BakeType);
                put(light.m_CullingMask);
                put(light.m_RenderMode);
                put(light.m_LightType);
                const uint8_t flags[6] = {light.m_OnScreen, light.m_OffScreen, light.m_CrossesNearPlane,
                    light.m_CrossesFarPlane, light.m_Stereo, light.m_HasCookie};
                put(flags);
                put(light.m_ScreenRects);
                put(light.m_BoundingSphere);
                put(light.m_Luminance);
                put(light.m_Fade);
            }
            for (int32_t index : m_Results.m_VisibleLightIndexMap)
                put(index);
            for (uint8_t flag : m_Results.m_LightVisibleFlags)
                put(flag);
            put(list.m_Flag);
            put(list.m_KindCounts);
            put(list.m_TrailingFlags);
            // Widened to a fixed eight bytes, so the hashed length does not depend on the type
            // that size() returns.
            put(uint64_t(m_Results.m_ShadowCullingData.size()));
            return CityHash64(bytes.data(), bytes.size());
    }

    // The seeded scene's second eye, which sees a wider view.
    void AddSeededSecondEye()
    {
        // Needs AddSeededScene to have run, as it reuses the view matrix stored there. The second
        // eye has the same position and direction as the first; its field of view alone differs,
        // 75 degrees against 60.
        Matrix4x4f projection;
        projection.SetPerspective(75.0f, kTestAspect, kTestNear, kTestFar);
        m_Camera.m_Stereo = 1;
        m_Camera.m_WorldToClip[1] = projection * m_SeededWorldToCamera;
    }

    LightCullingCamera m_Camera;
    CullingParameters m_Parameters;
    CullResults m_Results;
    // Owns one reference to each light. Entries in m_Results hold references of their own, so a
    // visible light counts two.
    std::vector<SharedLightData*> m_Lights;
    // Set by AddSeededScene and read by AddSeededSecondEye; the tests with hand-placed lights
    // leave it alone.
    Matrix4x4f m_SeededWorldToCamera;
};

TEST_F(LightCullingTest, GroupsComeDirectionalThenOnScreenSpotAndPointThenOffScreen)
{
    AddPoint(Vector3f(0.0f, 0.0f, -10.0f), 1.0f);                                          // 0 on screen
    AddSpot(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf(), 2.0f, 40.0f);              // 1 on screen
    AddDirectional(1.0f);                                                                   // 2
    AddPoint(Vector3f(0.0f, 0.0f, 10.0f), 1.0f);                                           // 3 culled (behind)
    AddPoint(Vector3f(0.0f, 200.0f, -10.0f), 1.0f);                                        // 4 culled (far outside)
    Cull();
    // The lights were added as point, spot and directional, the reverse of the order expected
    // here, so a result that kept the list's order would fail.
    ASSERT_EQ(Visible().size(), 3u);
    EXPECT_EQ(Visible()[0].m_LightData, m_Lights[2]);
    EXPECT_EQ(Visible()[1].m_LightData, m_Lights[1]);
    EXPECT_EQ(Visible()[2].m_LightData, m_Lights[0]);
    // Index 0 counts the directional lights, 1 the spots on screen and 2 the points on screen; 3
    // and 4 belong to the lights off screen, 4 to the points among them.
    const uint64_t* counts = m_Results.m_VisibleLights.m_KindCounts;
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 1u);
    EXPECT_EQ(counts[2], 1u);
    EXPECT_EQ(counts[3] + counts[4], 0u);
    EXPECT_EQ(m_Results.m_VisibleLights.m_Flag, 1);
    ASSERT_EQ(m_Results.m_VisibleLightIndexMap.size(), 3u);
    // The map leads from a position among the visible lights to an index in the list passed in:
    // the directional light comes first and was added at index 2.
    EXPECT_EQ(m_Results.m_VisibleLightIndexMap[0], 2);
    EXPECT_EQ(m_Results.m_VisibleLightIndexMap[1], 1);
    EXPECT_EQ(m_Results.m_VisibleLightIndexMap[2], 0);
    // The flags run over the lights passed in, culled ones included, so there are five here
    // against three entries in the map.
    ASSERT_EQ(m_Results.m_LightVisibleFlags.size(), 5u);
    EXPECT_EQ(m_Results.m_LightVisibleFlags[3], 0);
    EXPECT_EQ(m_Results.m_LightVisibleFlags[0], 1);
    // Each entry holds a reference of its own.
    EXPECT_EQ(m_Lights[0]->GetReferenceCount(), 2);
    // A culled light keeps just the fixture's reference.
    EXPECT_EQ(m_Lights[3]->GetReferenceCount(), 1);
}

TEST_F(LightCullingTest, APointLightOneAndAHalfRadiiOutsideAPlaneIsOffScreenWithFadeOneHalf)
{
    // The left plane alone, so that only its distance counts.
    m_Parameters.m_CullingPlanes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
    m_Parameters.m_CullingPlaneCount = 1;
    // The centre lies 3 behind the plane with a range of 2, so 1.5 ranges out: halfway between 1,
    // where the sphere still touches the plane, and 2. The second light, at 4.5 / 2 = 2.25 ranges,
    // is past that limit.
    AddPoint(Vector3f(-3.0f, 0.0f, -10.0f), 2.0f);
    AddPoint(Vector3f(-4.5f, 0.0f, -10.0f), 2.0f); // two radii out: culled
    Cull();
    ASSERT_EQ(Visible().size(), 1u);
    const VisibleLight& light = Visible()[0];
    EXPECT_EQ(light.m_LightData, m_Lights[0]);
    EXPECT_EQ(light.m_OnScreen, 0);
    EXPECT_EQ(light.m_OffScreen, 1);
    EXPECT_FLOAT_EQ(light.m_Fade, 0.5f);
    EXPECT_EQ(light.m_ShadowFlags[0], 0) << "no shadows for a light off screen";
    EXPECT_EQ(m_Results.m_VisibleLights.m_KindCounts[4], 1u);
    for (const float* rect : light.m_ScreenRects)
        EXPECT_EQ(rect[2], 0.0f);
}

TEST_F(LightCullingTest, APointLightsRectangleIsTheProjectionOfItsNearestFace)
{
    AddPoint(Vector3f(0.0f, 0.0f, -10.0f), 1.0f);
    Cull();
    ASSERT_EQ(Visible().size(), 1u);
    const VisibleLight& light = Visible()[0];
    // The front face at z = -9 projects widest: x_ndc = P00 * x / 9, y_ndc = P11 * y / 9.
    const double p11 = 1.0 / std::tan(30.0 * 3.141592653589793 / 180.0);
    // The cotangent of half the 60 degree field of view is about 1.732; divided by the aspect of
    // 4/3 it gives about 1.299 for the horizontal scale.
    const double p00 = p11 / kTestAspect;
    // A rectangle is x, y, width and height in a screen that runs from 0 to 1. The face spans
    // -0.1443 to 0.1443 in x, and halving that onto the screen gives a width of 0.1443 starting at
    // 0.4278. In y the height is 0.1925, starting at 0.4038.
    EXPECT_NEAR(light.m_ScreenRects[0][0], (1.0 - p00 / 9.0) / 2.0, 1e-5);
    EXPECT_NEAR(light.m_ScreenRects[0][1], (1.0 - p11 / 9.0) / 2.0, 1e-5);
    EXPECT_NEAR(light.m_ScreenRects[0][2], p00 / 9.0, 1e-5);
    EXPECT_NEAR(light.m_ScreenRects[0][3], p11 / 9.0, 1e-5);
    EXPECT_EQ(light.m_OnScreen, 1);
    EXPECT_EQ(light.m_CrossesNearPlane, 0);
    EXPECT_EQ(light.m_CrossesFarPlane, 0);
    EXPECT_FLOAT_EQ(light.m_WorldBounds.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(light.m_BoundingSphere[3], 1.0f);
    // At depth 10 the light is well inside the shadow distance of 50.
    EXPECT_EQ(light.m_ShadowFlags[0], 1);
    EXPECT_EQ(light.m_ShadowFlags[1], 1);
}

TEST_F(LightCullingTest, ALightAroundTheCameraCoversTheScreenAndCrossesTheNearPlane)
{
    // The eye is inside the sphere, so part of the light's box lies behind the camera, where
    // dividing by depth gives no usable corner. The rectangle has to be the whole screen instead.
    AddPoint(Vector3f(0.0f, 0.0f, 0.0f), 5.0f);
    Cull();
    ASSERT_EQ(Visible().size(), 1u);
    const VisibleLight& light = Visible()[0];
    EXPECT_FLOAT_EQ(light.m_ScreenRects[0][0], 0.0f);
    EXPECT_FLOAT_EQ(light.m_ScreenRects[0][2], 1.0f);
    EXPECT_FLOAT_EQ(light.m_ScreenRects[0][3], 1.0f);
    EXPECT_EQ(light.m_CrossesNearPlane, 1);
}

TEST_F(LightCullingTest, ASpotLightBeyondTheFarClipIsOffScreenWithZeroedRectangles)
{
    // Without a far plane the sphere test keeps it; its nearest depth lies past the far clip.
    m_Parameters.m_CullingPlaneCount = 5;
    // With a range of 5 around depth 150, nothing of the light comes closer than 145, whichever
    // way the cone points.
    AddSpot(Vector3f(0.0f, 0.0f, -150.0f), Quaternionf(), 5.0f, 30.0f);
    Cull();
    ASSERT_EQ(Visible().size(), 1u);
    const VisibleLight& light = Visible()[0];
    EXPECT_EQ(light.m_OnScreen, 0);
    EXPECT_EQ(light.m_OffScreen, 1);
    for (const float* rect : light.m_ScreenRects)
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(rect[k], 0.0f);
    EXPECT_EQ(light.m_ShadowFlags[0], 0);
}

TEST_F(LightCullingTest, ShadowsAreVisibleOnlyWithinTheShadowDistance)
{
    AddPoint(Vector3f(0.0f, 0.0f, -10.0f), 1.0f).m_Shadows.m_Type = 1;
    // Depth 80 is past the shadow distance of 50 but before the far clip at 100: the light stays
    // visible and loses its shadows alone.
    AddPoint(Vector3f(0.0f, 0.0f, -80.0f), 1.0f).m_Shadows.m_Type = 1;
    AddDirectional(1.0f, 1);
    Cull();
    ASSERT_EQ(Visible().size(), 3u);
    EXPECT_EQ(Find(0)->m_ShadowFlags[0], 1);
    EXPECT_EQ(Find(1)->m_ShadowFlags[0], 0);
    EXPECT_EQ(m_Results.m_VisibleLights.m_TrailingFlags[0], 1) << "a directional light has shadows";
    // One shadow culling record for each shadowed light whose shadows fall into the view.
    ASSERT_EQ(m_Results.m_ShadowCullingData.size(), 2u);
    // m_LightIndex is a position among the visible lights and not an index into m_Lights. Position
    // 0 is the directional light, which was added as light 2. Its entry points back through
    // m_ShadowCullingIndex, and -1 means no record.
    EXPECT_EQ(m_Results.m_ShadowCullingData[0].m_LightIndex, 0);
    EXPECT_EQ(Find(2)->m_ShadowCullingIndex, 0);
    EXPECT_EQ(Find(0)->m_ShadowCullingIndex, 1);
    EXPECT_EQ(Find(1)->m_ShadowCullingIndex, -1);

    // Culled again, the view drops its earlier records with the caster arrays they hold.
    const size_t before = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    // Puts a block into the first record as if it were one of its caster arrays. The record owns
    // it from here on: the next Cull has to free it, or the live bytes end 4096 or more above the
    // figure taken before.
    m_Results.m_ShadowCullingData[0].m_TemporaryArrays[1] = AllocateMemory(4096, 16, kMemTempJobAlloc);
    Cull();
    EXPECT_EQ(m_Results.m_ShadowCullingData.size(), 2u);
    EXPECT_EQ(m_Results.m_ShadowCullingData[0].m_TemporaryArrays[1], nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), before);
}

// Seeded point and spot lights in, around and behind the view (the near plane cut, the far clip
// passed, a second eye), every field of every record and the list's counts byte for byte: the
// fingerprints were taken when each visible light's rectangle was projected and its record filled
// one light at a time.
TEST_F(LightCullingTest, SeededLightsKeepTheBytesOfEveryRecord)
{
    AddSeededScene();
    EXPECT_EQ(Fingerprint(), 0x40e87eba2aa299d8ull) << "one eye";
    // The fingerprint cannot tell whether the scene is still a useful one, so these counts make
    // sure that spots, points and lights off screen all take part in it.
    const uint64_t* counts = m_Results.m_VisibleLights.m_KindCounts;
    EXPECT_GT(counts[1], 20u);
    EXPECT_GT(counts[2], 40u);
    EXPECT_GT(counts[3] + counts[4], 10u);
    AddSeededSecondEye();
    EXPECT_EQ(Fingerprint(), 0xc798c111f4a1289full) << "two eyes";
}

// The same records on workers: the lights are split over up to 16 jobs, whose records must come
// in the order one job gives them.
class LightCullingWorkersConcurrency : public LightCullingTest
{
};

TEST_F(LightCullingWorkersConcurrency, SeededLightsKeepTheBytesOfEveryRecordOnAnyWorkerCount)
{
    AddSeededScene();
    // The loop creates its own queue for each worker count, so none may exist when it starts.
    ASSERT_FALSE(IsJobQueueCreated());
    for (int32_t workers : {1, 3, 7})
    {
        CreateJobQueue("Light Culling Test Jobs", "Light Culling Test Worker", workers);
        // Undoes what AddSeededSecondEye did in the round before. Without this the one-eye
        // fingerprint would be taken with two eyes from the second round on.
        m_Camera.m_Stereo = 0;
        m_Camera.m_WorldToClip[1] = m_Camera.m_WorldToClip[0];
        EXPECT_EQ(Fingerprint(), 0x40e87eba2aa299d8ull) << "one eye, " << workers << " workers";
        AddSeededSecondEye();
        EXPECT_EQ(Fingerprint(), 0xc798c111f4a1289full) << "two eyes, " << workers << " workers";
        // Nothing of the view may still be running when the queue it runs on is destroyed. The
        // next round then starts from no queue, as the first did.
        m_Results.SyncAllJobs();
        DestroyJobQueue();
    }
}

// The vectors run in parallel, one element for each light of the case, and greys is either empty
// or just as long. One grey value is used for all three colour channels.
struct MainLightCase
{
    const char* name;
    std::vector<float> intensities;
    std::vector<int32_t> shadows;
    std::vector<int32_t> renderModes;
    /// The light index expected first, -1: no main light.
    int32_t main;
    /// Each light's red, green and blue (white when empty).
    std::vector<float> greys = {};
};

TEST_F(LightCullingTest, TheMainDirectionalLightIsTheFirstOfTheHighestScore)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Shadows weigh as much as 16 times the brightness: 15.9 loses to a shadowed 1.0, which counts
    // as 16, and 16.1 beats it. Comparisons with NaN are false, so a plain greater-than test would
    // keep a NaN that came first; the last two rows try both orders.
    const MainLightCase cases[] = {
        {"equal scores keep the earlier light", {1.0f, 1.0f}, {0, 0}, {0, 0}, 0},
        {"the brighter light wins", {1.0f, 2.0f}, {0, 0}, {0, 0}, 1},
        {"a shadowed light beats one up to 16 times brighter", {15.9f, 1.0f}, {0, 1}, {0, 0}, 1},
        {"but not one more than 16 times brighter", {16.1f, 1.0f}, {0, 1}, {0, 0}, 0},
        {"a not-important light is never main", {1.0f, 5.0f}, {0, 0}, {0, 2}, 0},
        {"a lone not-important light leaves no main light", {5.0f}, {0}, {2}, -1},
        {"a lone light of a colour below zero is main", {1.0f}, {0}, {0}, 0, {-1.0f}},
        {"a lone light whose colour is not a number is main", {1.0f}, {0}, {0}, 0, {kNaN}},
        {"of two below zero the higher score wins", {1.0f, 1.0f}, {0, 0}, {0, 0}, 1, {-2.0f, -1.0f}},
        {"a score that is not a number gives way to a number after it", {1.0f, 1.0f}, {0, 0}, {0, 0}, 1, {kNaN, -1.0f}},
        {"and to a number before it", {1.0f, 1.0f}, {0, 0}, {0, 0}, 0, {-1.0f, kNaN}},
    };
    for (const MainLightCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the lights of the previous case. The visible entries have already given back
        // theirs at the end of that round.
        for (SharedLightData* light : m_Lights)
            light->Release();
        m_Lights.clear();
        for (size_t i = 0; i < c.intensities.size(); ++i)
        {
            SharedLightData& light = AddDirectional(c.intensities[i], c.shadows[i], c.renderModes[i]);
            if (!c.greys.empty())
                light.m_Color = ColorRGBAf(c.greys[i], c.greys[i], c.greys[i], 1.0f);
        }
        Cull();
        ASSERT_EQ(Visible().size(), c.intensities.size());
        // m_Flag tells whether a main light was found. With 0 the first directional entry has no
        // special meaning, even though it stands in the same place.
        EXPECT_EQ(m_Results.m_VisibleLights.m_Flag, c.main >= 0 ? 1 : 0);
        if (c.main >= 0)
            EXPECT_EQ(Visible()[0].m_LightData, m_Lights[c.main]);
        else
            EXPECT_EQ(Visible()[0].m_LightData, m_Lights[0]) << "the others keep list order";
        // A directional light reaches everywhere: its bounds are infinite and its rectangle covers
        // the full width of the screen.
        EXPECT_EQ(Visible()[0].m_WorldBounds.m_Extent.x, std::numeric_limits<float>::infinity());
        EXPECT_EQ(Visible()[0].m_ScreenRects[0][2], 1.0f);
        // Gives back the entries' references before the next round releases the fixture's own.
        SharedLightDataArray::Release(m_Results.m_VisibleLights.m_Lights);
    }
}

TEST_F(LightCullingTest, LightsThatAreNotUsefulOrNotValidTakeNoPart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Straight ahead at depth 10, where a point light of range 1 is on screen in the other tests.
    // A light placed here that drops out does so because of the one property changed on it.
    const Vector3f seen(0.0f, 0.0f, -10.0f);
    AddPoint(seen, 1.0f).m_Intensity = 0.0009f;
    // Shares no bit with the camera's mask of 0x0F set below.
    AddPoint(seen, 1.0f).m_CullingMask = 0x10u;
    AddPoint(seen, nan);
    AddPoint(seen, inf);
    AddPoint(seen, 1e-9f);
    AddSpot(seen, Quaternionf(), 1.0f, 0.0005f);
    AddPoint(Vector3f(nan, 0.0f, -10.0f), 1.0f);
    AddPoint(seen, 1.0f).m_BakingOutput.lightmappingMask = 2; // baked
    Add(3, seen, 1.0f);                                       // area lights are always baked
    // Types 7 and -1 are the two that should be reported; the other lights have to drop out
    // without a message.
    Add(7, seen, 1.0f);
    Add(-1, seen, 1.0f);
    AddPoint(seen, 1.0f); // the one that counts
    m_Camera.m_CullingMask = 0x0Fu;
    // Has to exist before Cull, so that it captures what the culling logs.
    LogCapture log;
    Cull();
    ASSERT_EQ(Visible().size(), 1u);
    EXPECT_EQ(Visible()[0].m_LightData, m_Lights.back());
    EXPECT_EQ(log.CountContaining("Unsupported light type"), 2u);
    // Instance IDs count from 100, so 109 and 110 are the lights at indices 9 and 10, of types 7
    // and -1. The loop looks at all captured entries, so a message about another light fails the
    // test too.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_TRUE(entry.instanceID == 109 || entry.instanceID == 110) << entry.message;
}

// The kinds are 0 for real-time, 1 for mixed and 2 for baked.
struct BakeKindCase
{
    int32_t type;
    int32_t mask;
    int32_t kind;
};

TEST(LightBakeKind, FollowsTheBakeWordBits)
{
    // Bit 2 makes a light baked and wins over bit 4, which makes it mixed: a mask of 6 holds both
    // and gives 2. Bits 1 and 8 leave a point light real-time, while an area light is baked even
    // with a mask of 1.
    const BakeKindCase cases[] = {
        {kLightPoint, 0, 0}, // no baking result: real-time
        {kLightPoint, 1, 0}, {kLightPoint, 2, 2}, {kLightPoint, 4, 1}, {kLightPoint, 6, 2}, {kLightPoint, 8, 0},
        {kLightArea, 1, 2},
    };
    for (const BakeKindCase& c : cases)
    {
        SharedLightData* light = SharedLightData::Create(kMemDefault);
        light->m_Type = c.type;
        light->m_BakingOutput.lightmappingMask = c.mask;
        EXPECT_EQ(GetLightBakeKind(*light), c.kind) << c.type << " " << c.mask;
        light->Release();
    }
}

TEST(LightDistanceOutsidePlanes, IsTheLargestDistanceBehindAnyPlane)
{
    const Plane planes[2] = {Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f), Plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f)};
    // A point in front of both planes gives 0 and not a negative distance.
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(1.0f, 1.0f, 0.0f), planes, 2), 0.0f);
    // The point is 1 behind the first plane and 3 behind the second, and the larger counts. In the
    // next check it is 2 behind the first and 5 in front of the second, which does not make up for
    // the 2.
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(-1.0f, -3.0f, 0.0f), planes, 2), 3.0f);
    EXPECT_EQ(DistanceOutsidePlanes(Vector3f(-2.0f, 5.0f, 0.0f), planes, 2), 2.0f);
}
TEST(LightActiveForCamera, IsFalseForBakedMaskedDimOrInvalidLights)
{
    struct Row
    {
        const char* name;
        int32_t type;
        int32_t bakeMask;
        uint32_t lightMask;
        float intensity;
        float spotAngle;
        bool active;
    } rows[] = {
        {"real-time point", kLightPoint, 0, 0xFFFFFFFFu, 1.0f, 30.0f, true},
        {"mixed point", kLightPoint, 4, 0xFFFFFFFFu, 1.0f, 30.0f, true},
        {"baked point", kLightPoint, 2, 0xFFFFFFFFu, 1.0f, 30.0f, false},
        {"area", kLightArea, 0, 0xFFFFFFFFu, 1.0f, 30.0f, false},
        {"no shared layer", kLightPoint, 0, 0xF0u, 1.0f, 30.0f, false},
        {"intensity 0.001", kLightPoint, 0, 0x0Fu, 0.001f, 30.0f, true},
        {"intensity below 0.001", kLightPoint, 0, 0x0Fu, 0.0009f, 30.0f, false},
        {"spot without angle", kLightSpot, 0, 0x0Fu, 1.0f, 0.0f, false},
        {"spot", kLightSpot, 0, 0x0Fu, 1.0f, 30.0f, true},
    };
    for (const Row& row : rows)
    {
        SharedLightData* light = SharedLightData::Create(kMemDefault);
        light->m_Type = row.type;
        light->m_BakingOutput.lightmappingMask = row.bakeMask;
        light->m_CullingMask = row.lightMask;
        light->m_Intensity = row.intensity;
        light->m_SpotAngle = row.spotAngle;
        // The camera's mask is 0x0F in all rows, so a light mask of 0xF0 has no layer in common
        // with it. The intensity limit is inclusive: 0.001 passes and 0.0009 does not.
        EXPECT_EQ(IsLightActiveForCamera(*light, 0x0Fu), row.active) << row.name;
        light->Release();
    }
}

TEST_F(LightCullingTest, OneLightCulledAloneGetsTheEntryTheViewsCullingGaveIt)
{
    AddSeededScene();
    // The NaN translation replaces the position given to AddPoint. This light and the area light
    // below have to be turned down by the single-light path just as the whole view turns them
    // down.
    AddPoint(Vector3f(0.0f, 0.0f, 0.0f), 2.0f).localToWorld.SetTranslate(
        Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f));
    Add(kLightArea, Vector3f(3.0f, 2.0f, 0.0f), 5.0f);
    Cull();
    CullResults alone;
    size_t visible = 0;
    for (size_t i = 0; i < m_Lights.size(); ++i)
    {
        SharedLightData& light = *m_Lights[i];
        CulledLight culled;
        const bool seen = CullLightForCamera(m_Camera, m_Parameters, light, culled);
        const VisibleLight* expected = Find(i);
        // Both directions count: a light the view culled must not be seen alone, and one the view
        // kept must be.
        ASSERT_EQ(seen, expected != nullptr) << "light " << i;
        if (!seen)
            continue;
        ++visible;
        AppendVisibleLight(m_Camera, light, culled, alone);
        const dynamic_array<VisibleLight>& list = alone.m_VisibleLights.m_Lights;
        const VisibleLight* got = nullptr;
        // Looked up again after each append, since adding an entry may move the array or shift the
        // entries already in it.
        for (const VisibleLight& entry : list)
            got = entry.m_LightData == &light ? &entry : got;
        ASSERT_NE(got, nullptr);
        // Shadows are the view's light culling's alone.
        VisibleLight a = *expected;
        VisibleLight b = *got;
        // The shadow fields are evened out on copies, so the results themselves stay as the two
        // paths left them. The second shadow flag is not reset and still has to match.
        a.m_ShadowFlags[0] = b.m_ShadowFlags[0] = 0;
        a.m_ShadowCullingIndex = b.m_ShadowCullingIndex = -1;
        // Compares all the bytes of the record, so floats must agree to the last bit and not just
        // closely.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(VisibleLight)), 0) << "light " << i;
    }
    // Guards against a scene in which hardly any light is seen, where the loop would compare next
    // to nothing and still pass.
    EXPECT_GT(visible, 20u);
    EXPECT_EQ(alone.m_VisibleLights.m_Lights.size(), visible);
    for (int32_t kind = 0; kind < kVisibleLightKindCount; ++kind)
        EXPECT_EQ(alone.m_VisibleLights.m_KindCounts[kind], m_Results.m_VisibleLights.m_KindCounts[kind]) << kind;
    // The fixture's destructor knows nothing of this local list, so its references have to be
    // given back here or the lights would never be freed.
    SharedLightDataArray::Release(alone.m_VisibleLights.m_Lights);
}

TEST_F(LightCullingTest, AnAppendedLightJoinsTheEndOfItsGroupWithAReferenceOfItsOwn)
{
    AddDirectional(1.0f);                                            // 0
    AddPoint(Vector3f(0.0f, 0.0f, -10.0f), 1.0f).m_Shadows.m_Type = 1; // 1 on screen, shadowed
    m_Parameters.m_CullingPlanes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
    m_Parameters.m_CullingPlaneCount = 1;
    // 3 behind the one remaining plane with a range of 2: within two ranges, so it is kept as an
    // off-screen light, as in the fade test.
    AddPoint(Vector3f(-3.0f, 0.0f, -10.0f), 2.0f);                   // 2 just outside
    Cull();
    ASSERT_EQ(Visible().size(), 3u);
    ASSERT_EQ(m_Results.m_ShadowCullingData.size(), 1u);
    ASSERT_EQ(m_Results.m_ShadowCullingData[0].m_LightIndex, 1);

    // Created outside m_Lights and so never part of the list passed to CullLights, which is why
    // the index map can give no index for them. The test owns these two references and releases
    // them at the end.
    SharedLightData* placed[2] = {SharedLightData::Create(kMemDefault), SharedLightData::Create(kMemDefault)};
    placed[0]->m_Type = kLightPoint;
    placed[0]->m_Range = 1.0f;
    placed[0]->m_Shadows.m_Type = 1;
    placed[0]->localToWorld.SetTranslate(Vector3f(1.0f, 0.0f, -10.0f));
    placed[1]->m_Type = kLightDirectional;
    for (SharedLightData* light : placed)
    {
        CulledLight culled;
        ASSERT_TRUE(CullLightForCamera(m_Camera, m_Parameters, *light, culled));
        // The point goes in first at position 2, behind the other on-screen point, and the
        // directional light then at position 1. The second insertion moves the entries the first
        // one had placed, so both the shadow record and the map have to shift.
        AppendVisibleLight(m_Camera, *light, culled, m_Results);
        EXPECT_EQ(light->GetReferenceCount(), 2);
    }
    // directional, appended directional, point, appended point, the one just outside.
    ASSERT_EQ(Visible().size(), 5u);
    const SharedLightData* order[] = {m_Lights[0], placed[1], m_Lights[1], placed[0], m_Lights[2]};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Visible()[i].m_LightData, order[i]) << i;
    const uint64_t* counts = m_Results.m_VisibleLights.m_KindCounts;
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[2], 2u);
    EXPECT_EQ(counts[4], 1u);
    EXPECT_EQ(Visible()[3].m_ShadowFlags[0], 0) << "an appended light casts no shadow";
    EXPECT_EQ(Visible()[3].m_ShadowCullingIndex, -1);
    // The shadow record and the index map follow the entries they belong to.
    EXPECT_EQ(m_Results.m_ShadowCullingData[0].m_LightIndex, 2);
    // The entry still refers to record 0: its position changed from 1 to 2, but the record did not
    // move.
    EXPECT_EQ(Visible()[2].m_ShadowCullingIndex, 0);
    // Starts as 0, 1, 2. The appended point makes it 0, 1, -1, 2 and the appended directional
    // light 0, -1, 1, -1, 2, where -1 marks an entry that was not in the list passed in.
    const int32_t map[] = {0, -1, 1, -1, 2};
    ASSERT_EQ(m_Results.m_VisibleLightIndexMap.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(m_Results.m_VisibleLightIndexMap[i], map[i]) << i;
    // Released here and not left to the destructor, so that the loop below can check that the
    // entries held exactly one reference to each placed light.
    SharedLightDataArray::Release(m_Results.m_VisibleLights.m_Lights);
    for (SharedLightData* light : placed)
    {
        EXPECT_EQ(light->GetReferenceCount(), 1);
        light->Release();
    }
}
// The hook is a plain function pointer and carries no state of its own, so AddTestLight takes its
// light from here. It must be set before a culling that calls the hook.
SharedLightData* g_AddedTestLight = nullptr;
// Does nothing when called; its being registered is what the test needs.
void ConsumeTestLights() {}
// Runs the same two steps as the tests above: cull the light against the view, and append it if it
// is seen.
void AddTestLight(const LightCullingCamera& camera, const CullingParameters& parameters, CullResults& results)
{
    CulledLight culled;
    if (CullLightForCamera(camera, parameters, *g_AddedTestLight, culled))
        AppendVisibleLight(camera, *g_AddedTestLight, culled, results);
}

TEST(AddedLightCulling, AViewWithoutSceneLightsStillTakesTheAddedLightsOnceItsCullingIsDone)
{
    g_AddedTestLight = SharedLightData::Create(kMemDefault);
    g_AddedTestLight->m_Type = kLightPoint;
    g_AddedTestLight->m_Range = 1.0f;
    g_AddedTestLight->localToWorld.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
    ScriptableCullingParameters camera{};
    camera.m_WorldToCamera.SetIdentity();
    camera.m_ViewDirection = Vector3f(0.0f, 0.0f, -1.0f);
    camera.m_NearClip = kTestNear;
    camera.m_FarClip = kTestFar;
    camera.m_Culling.m_CullingMask = 0xFFFFFFFFu;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, kTestAspect, kTestNear, kTestFar);
    // The world-to-camera matrix is the identity, so the projection alone is the whole
    // world-to-clip matrix.
    camera.m_CullingMatrix = projection;
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    // The hook counts once a consumer of light culling is listed.
    GetCallbackRegistry().lightCulling.Register(&ConsumeTestLights);
    // The round without a hook comes first and has to stay empty, which shows that the light in
    // the second round comes from the hook and not from the scene.
    for (const bool installed : {false, true})
    {
        SCOPED_TRACE(installed);
        SetAddedLightCullingHook(installed ? &AddTestLight : nullptr);
        CullResults results;
        InitCullingParameters(results.m_Parameters, LODParameters{}, 0xFFFFFFFFu, planes, 6);
        ScheduleLightCulling(camera, results.m_Parameters, results);
        // The list and its counts may be read only once the jobs are done.
        results.SyncAllJobs();
        ASSERT_EQ(results.m_VisibleLights.m_Lights.size(), installed ? 1u : 0u);
        if (installed)
        {
            EXPECT_EQ(results.m_VisibleLights.m_Lights[0].m_LightData, g_AddedTestLight);
            EXPECT_EQ(results.m_VisibleLights.m_KindCounts[2], 1u);
            // One reference is the test's own, the other belongs to the visible entry and goes
            // back at the end of the round.
            EXPECT_EQ(g_AddedTestLight->GetReferenceCount(), 2);
        }
        SharedLightDataArray::Release(results.m_VisibleLights.m_Lights);
    }
    // Without a consumer the hook is not asked.
    GetCallbackRegistry().lightCulling.Unregister(&ConsumeTestLights);
    {
        // The hook is still installed from the last round, so an empty list here comes from the
        // missing consumer alone.
        CullResults results;
        InitCullingParameters(results.m_Parameters, LODParameters{}, 0xFFFFFFFFu, planes, 6);
        ScheduleLightCulling(camera, results.m_Parameters, results);
        results.SyncAllJobs();
        EXPECT_EQ(results.m_VisibleLights.m_Lights.size(), 0u);
    }
    // The hook is global and outlives this test. It is removed before the light is released, or a
    // later culling could call it with a light that is gone.
    SetAddedLightCullingHook(nullptr);
    EXPECT_EQ(g_AddedTestLight->GetReferenceCount(), 1);
    g_AddedTestLight->Release();
}
} // namespace
