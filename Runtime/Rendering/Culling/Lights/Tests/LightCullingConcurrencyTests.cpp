// Light and shadow caster culling of a seeded random scene (2,000 lights of every type, some of
// them bad, and 100,000 nodes over two scene node lists) on 0, 1, 3 and 7 workers, by the plain
// caster culling and by the view's occlusion-aware one (here without occlusion data): every worker
// count must give the same visible-light groups and caster lists, equal to a plain loop over the
// same lights and nodes, and leave no per-frame memory behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterFilters.h"
#include "Runtime/Rendering/Culling/Lights/Tests/CullingTestRenderer.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
constexpr int32_t kRandomLightCount = 2000;
// Split into 33,333 and 66,667 nodes, both lists are well above the 4,096 nodes a caster job takes
// at least, so each can be cut into several ranges.
constexpr int32_t kRandomNodeCount = 100000;

/// What one culling gave: per visible light its record's identity and group fields, per shadow
/// record its caster lists and bounds.
struct CulledScene
{
    // This and the next two vectors are parallel, one entry per visible light in group order.
    std::vector<const SharedLightData*> lights;
    std::vector<int32_t> onScreen;
    std::vector<float> fades;
    // Group sizes in the order directional, spot, point, spot just outside the view, point just
    // outside the view.
    std::vector<uint64_t> kinds;
    int32_t mainLight = 0;
    // Indices into `lights`. The two vectors below are parallel to this one.
    std::vector<int32_t> shadowLights;
    // Each caster is stored as list * 1000000 + node index, so one number tells both.
    std::vector<std::vector<int32_t>> casters;
    std::vector<MinMaxAABB> casterBounds;
};

// Builds one random scene per test, culls it with a chosen number of workers and keeps the plain
// loop's answer for comparison. A culling without workers has to come first for each kind of
// caster culling, because that run fills m_Expected.
class LightAndCasterCullingConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixed seed gives each run of a build the same scene. Every draw shifts those after
        // it, so adding one changes the whole scene; the expectations are computed from the scene
        // and not written down as numbers.
        std::mt19937 random(117);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto between = [&](float a, float b) { return a + (b - a) * unit(random); };

        m_Projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 150.0f);
        // What is not set below stays 0, which puts the camera at the origin and makes it
        // perspective.
        std::memset(static_cast<void*>(&m_Camera), 0, sizeof(m_Camera));
        // The projection alone can serve as world to clip, since the camera sits at the origin
        // without rotation.
        m_Camera.m_CullingMatrix = m_Projection;
        m_Camera.m_CameraToWorld = Matrix4x4f::identity;
        m_Camera.m_ViewDirection = Vector3f(0.0f, 0.0f, -1.0f);
        m_Camera.m_NearClip = 0.3f;
        m_Camera.m_FarClip = 150.0f;
        m_Camera.m_ProjectionNear = 0.3f;
        m_Camera.m_ProjectionFar = 150.0f;
        // Layer 7 is hidden from the view, which gives the layer tests for both lights and nodes
        // something to reject.
        m_Camera.m_Culling.m_CullingMask = ~(1u << 7);
        m_Camera.m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
        // Derived from m_Camera, so it must follow the assignments above.
        GetLightCullingCameraParams(m_Camera, 40.0f, m_LightCamera);

        for (int32_t i = 0; i < kRandomLightCount; ++i)
        {
            SharedLightData* light = SharedLightData::Create(kMemDefault);
            const float roll = unit(random);
            // About 45% point, 45% spot, 5% directional and 3% area lights; the last 2% get the
            // type value 9. The plain loop lists directional, spot and point lights alone, so the
            // others must be missing from the culled result as well.
            light->m_Type = roll < 0.45f ? kLightPoint : roll < 0.9f ? kLightSpot : roll < 0.95f ? kLightDirectional
                : roll < 0.98f ? kLightArea : 9;
            light->m_Range = between(0.5f, 12.0f);
            light->m_SpotAngle = between(5.0f, 150.0f);
            // Half angles run from 2.5 to 75 degrees, which keeps sine and cosine well away from
            // zero. At 75 degrees the cotangent is 0.268 and the inverse cosine 3.86.
            const float half = light->m_SpotAngle * 0.5f * 3.14159265f / 180.0f;
            light->spotCotangent = std::cos(half) / std::sin(half);
            light->spotInverseCosine = 1.0f / std::cos(half);
            light->m_Intensity = between(0.0f, 2.0f);
            light->m_Color = ColorRGBAf(unit(random), unit(random), unit(random), 1.0f);
            // One light in twenty affects just the hidden layer 7, to exercise the layer check on
            // lights.
            light->m_CullingMask = unit(random) < 0.05f ? (1u << 7) : 0xFFFFFFFFu;
            // Some 80 of the 2,000 lights ask for shadows, which bounds the number of caster
            // cullings and so the cost of the plain loop over all nodes.
            light->m_Shadows.m_Type = unit(random) < 0.04f ? 1 : 0;
            // Mode 2 bars a directional light from becoming the main light.
            light->m_RenderMode = unit(random) < 0.1f ? 2 : 0;
            // The box reaches past the far clip at 150 and behind the camera, so lights fall
            // inside, across and outside the frustum.
            const Vector3f position(between(-120.0f, 120.0f), between(-90.0f, 90.0f), between(-170.0f, 10.0f));
            Quaternionf rotation(between(-1.0f, 1.0f), between(-1.0f, 1.0f), between(-1.0f, 1.0f), between(-1.0f, 1.0f));
            const float length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                rotation.w * rotation.w);
            // Unit length makes this a pure rotation for SetTRS.
            rotation = Quaternionf(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
            light->localToWorld.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
            light->localToWorld.Invert(light->worldToLocal);
            // Six lights (0, 397, 794, 1191, 1588 and 1985) get a NaN range. For a spot or point
            // light both range comparisons in the plain loop are then false, so it belongs to no
            // group.
            if (i % 397 == 0)
                light->m_Range = std::numeric_limits<float>::quiet_NaN();
            m_Lights.push_back(light);
        }

        m_Renderers.reserve(kRandomNodeCount);
        for (int32_t i = 0; i < kRandomNodeCount; ++i)
        {
            m_Renderers.push_back(std::make_unique<CullingTestRenderer>());
            // Layers 0 to 8, of which the view hides 7. The node keeps a raw pointer to the
            // renderer, which stays valid when the vector grows because the renderer is a separate
            // allocation.
            CullingNode node(m_Renderers.back().get(), static_cast<int32_t>(random() % 9));
            node.m_SceneMask = kDefaultCullingSceneMask;
            // Modes 0 to 3 are equally likely, so about a quarter of the nodes cast nothing.
            node.SetShadowCastingMode(static_cast<uint32_t>(random() % 4));
            const Vector3f centre(between(-150.0f, 150.0f), between(-100.0f, 100.0f), between(-200.0f, 20.0f));
            const float size = between(0.2f, 3.0f);
            m_Nodes.push_back(node);
            m_Bounds.push_back(AABB(centre, Vector3f(size, size, size)));
            RendererData& data = m_Renderers.back()->GetRendererData();
            // The world matrix is a plain translation and the local box has the same extents, so
            // world box and local box describe the same volume.
            data.m_WorldMatrix.SetTranslate(centre);
            data.m_LocalBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(size, size, size));
        }
    }
    void TearDown() override
    {
        // Gives back the reference obtained from Create in SetUp.
        for (SharedLightData* light : m_Lights)
            light->Release();
    }

    void FillParameters(CullingParameters& parameters) const
    {
        std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
        // Uses the same matrix as the camera, so node culling and light culling see one frustum.
        ExtractProjectionPlanes(m_Projection, parameters.m_CullingPlanes);
        parameters.m_CullingPlaneCount = 6;
        parameters.m_CullingMask = m_Camera.m_Culling.m_CullingMask;
        parameters.m_SceneMask = kDefaultCullingSceneMask;
        const int64_t split = kRandomNodeCount / 3;
        parameters.m_SceneNodeLists[0].m_Nodes = m_Nodes.data();
        parameters.m_SceneNodeLists[0].m_Bounds = m_Bounds.data();
        parameters.m_SceneNodeLists[0].m_Count = split;
        // The second list points into the middle of the same arrays, so its node indices start
        // again at 0.
        parameters.m_SceneNodeLists[1].m_Nodes = m_Nodes.data() + split;
        parameters.m_SceneNodeLists[1].m_Bounds = m_Bounds.data() + split;
        parameters.m_SceneNodeLists[1].m_Count = kRandomNodeCount - split;
    }

    // Culls the lights, then the casters, and copies what came out, since the scene must outlive
    // the results it was read from. The job queue exists for this one call.
    CulledScene CullOnce(int32_t workers, bool occlusionAware)
    {
        if (workers > 0)
            CreateJobQueue("LightCulling Test Jobs", "LightCulling Worker", workers);
        CulledScene scene;
        {
            // The results and the temporary light array end with this block, before the live bytes
            // are compared below.
            CullResults results;
            FillParameters(results.m_Parameters);
            results.m_Parameters.m_CullLights = 1;
            dynamic_array<SharedLightData*> lights(kMemTempAlloc);
            for (SharedLightData* light : m_Lights)
                lights.push_back(light);
            LogCapture log;
            CullLights(m_LightCamera, results.m_Parameters, lights, results);
            // The caster culling is scheduled by the number of shadow records, so the light
            // culling that makes them has to be finished.
            SyncFence(results.m_LightCullingFence);
            // Has to live until the caster fences are done, which SyncAllJobs ensures before the
            // block ends.
            ShadowCullingContext context;
            PrepareShadowCullingContext(m_Camera, true, 40.0f, context);
            if (occlusionAware)
                ScheduleShadowCasterCullingJobsWithOcclusion(context, results, results.m_ShadowCullingData.size());
            else
                ScheduleShadowCasterCullingJobs(context, results, 0, results.m_ShadowCullingData.size());
            results.SyncAllJobs();

            for (const VisibleLight& light : results.m_VisibleLights.m_Lights)
            {
                scene.lights.push_back(light.m_LightData);
                scene.onScreen.push_back(light.m_OnScreen);
                scene.fades.push_back(light.m_Fade);
            }
            scene.kinds.assign(results.m_VisibleLights.m_KindCounts, results.m_VisibleLights.m_KindCounts + 5);
            scene.mainLight = results.m_VisibleLights.m_Flag;
            for (const ShadowCullingData& shadow : results.m_ShadowCullingData)
            {
                scene.shadowLights.push_back(shadow.m_LightIndex);
                std::vector<int32_t> all;
                for (int32_t list = 0; list < 2; ++list)
                {
                    const int32_t* indices = static_cast<const int32_t*>(shadow.m_TemporaryArrays[list]);
                    for (uint32_t k = 0; k < shadow.m_TemporaryArrayCounts[list]; ++k)
                        all.push_back(list * 1000000 + indices[k]);
                }
                scene.casters.push_back(all);
                scene.casterBounds.push_back(shadow.m_CasterBounds);
            }
            // Runs while the results are alive, because the plain loop reads their parameters,
            // visible lights and caster planes.
            if (workers == 0)
                m_Expected = BruteForce(results, context, occlusionAware);
        }
        // Checked after each culling, so a leak is reported for the run that caused it.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytesAtStart) << "per-frame memory left";
        if (workers > 0)
            DestroyJobQueue();
        return scene;
    }

    /// A plain loop over the lights and nodes, in manager and node order; the occlusion-aware
    /// caster culling leaves out the light's sphere or frustum.
    CulledScene BruteForce(const CullResults& results, const ShadowCullingContext& context, bool occlusionAware) const
    {
        CulledScene expected;
        const CullingParameters& parameters = results.m_Parameters;
        std::vector<const SharedLightData*> directional;
        for (const SharedLightData* light : m_Lights)
            if (light->m_Type == kLightDirectional && IsLightUsefulForLayer(*light, m_LightCamera.m_CullingMask))
                directional.push_back(light);
        int32_t main = -1;
        float best = -1.0f;
        for (size_t i = 0; i < directional.size(); ++i)
        {
            const SharedLightData& l = *directional[i];
            // The weights add up to 1 and shadows count sixteenfold: a white shadowed light of
            // intensity 0.2 scores 3.2 and beats an unshadowed one of intensity 2, which scores 2.
            const float score = (0.3f * l.m_Color.r + 0.59f * l.m_Color.g + 0.11f * l.m_Color.b) * l.m_Intensity *
                (l.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
            // The strict comparison lets the first of equal lights win. Starting from -1 lets even
            // a black light, which scores 0, become the main light.
            if (l.m_RenderMode != 2 && score > best)
            {
                best = score;
                main = static_cast<int32_t>(i);
            }
        }
        // The main light goes to the front and the others keep manager order behind it.
        if (main >= 0)
            expected.lights.push_back(directional[main]);
        for (size_t i = 0; i < directional.size(); ++i)
            if (static_cast<int32_t>(i) != main)
                expected.lights.push_back(directional[i]);
        expected.onScreen.assign(directional.size(), 1);
        expected.fades.assign(directional.size(), 1.0f);
        expected.mainLight = main >= 0 ? 1 : 0;
        expected.kinds.assign(5, 0);
        expected.kinds[0] = directional.size();

        struct Near
        {
            const SharedLightData* light;
            float fade;
        };
        // Index 0 holds spots and 1 points. They wait here because both visible groups must come
        // before either group of lights just outside.
        std::vector<Near> late[2];
        // Spot before point is the order of the groups in the result.
        for (int32_t type : {kLightSpot, kLightPoint})
        {
            std::vector<Near> near;
            std::vector<const SharedLightData*> moved;
            for (const SharedLightData* light : m_Lights)
            {
                if (light->m_Type != type || !IsLightUsefulForLayer(*light, m_LightCamera.m_CullingMask))
                    continue;
                const Vector3f p(light->localToWorld.Get(0, 3), light->localToWorld.Get(1, 3), light->localToWorld.Get(2, 3));
                // A spot's cone edge is longer than its range: at a full angle of 150 degrees a
                // range of 10 gives a radius of 38.6.
                const float r = type == kLightSpot ? light->m_Range * light->spotInverseCosine : light->m_Range;
                float g = 0.0f;
                for (int32_t k = 0; k < 6; ++k)
                    g = std::max(g, -parameters.m_CullingPlanes[k].GetDistanceToPoint(p));
                if (g < r)
                {
                    float rects[2][4];
                    if (CalculateLightScreenRect(m_LightCamera, *light, rects) != 0)
                    {
                        expected.lights.push_back(light);
                        expected.fades.push_back(1.0f);
                        ++expected.kinds[type == kLightSpot ? 1 : 2];
                        // A spot light wholly past the far clip stays in its group, flagged off screen.
                        Vector3f points[5];
                        CalculateSpotLightPyramid(light->localToWorld, points, light->m_Range, light->spotCotangent);
                        float minDepth = 1e30f;
                        for (const Vector3f& q : points)
                            minDepth = std::min(minDepth, -q.z);
                        // Depth is -z here. The sphere and the pyramid each give a lower limit for
                        // the light's nearest depth, and the larger one counts: a spot at z = -160
                        // with a radius of 20 gives 140 by its sphere, but a pyramid that starts
                        // at 152 still puts it past the far clip at 150.
                        const bool beyond = type == kLightSpot && std::max(-p.z - r, minDepth) > m_Camera.m_FarClip;
                        expected.onScreen.push_back(beyond ? 0 : 1);
                    }
                    else
                    {
                        moved.push_back(light);
                    }
                }
                else if (g < 2.0f * r)
                {
                    // Fades from 1 at a distance of r to 0 at 2r; r = 4 and g = 5 give 0.75.
                    near.push_back({light, 1.0f - (g - r) / r});
                }
            }
            // Visible lights without a rectangle join the lights just outside, after them.
            for (const SharedLightData* light : moved)
                near.push_back({light, 1.0f});
            late[type == kLightSpot ? 0 : 1] = near;
        }
        for (int32_t t = 0; t < 2; ++t)
        {
            // Lights from outside the view, and those moved here for want of a rectangle, are
            // flagged off screen.
            for (const Near& n : late[t])
            {
                expected.lights.push_back(n.light);
                expected.onScreen.push_back(0);
                expected.fades.push_back(n.fade);
            }
            expected.kinds[3 + t] = late[t].size();
        }

        // Casters: every node of both lists, in order, with the record's planes and (unless
        // occlusion-aware) the light's shape.
        for (const ShadowCullingData& shadow : results.m_ShadowCullingData)
        {
            expected.shadowLights.push_back(shadow.m_LightIndex);
            const VisibleLight& light = results.m_VisibleLights.m_Lights[shadow.m_LightIndex];
            ShadowCasterCullContext caster;
            // The planes come from the record and the tests from the shared setup, so this loop
            // verifies how they are applied to the nodes and not how they are made.
            SetupShadowCasterCullContext(context, parameters, light, caster);
            std::vector<int32_t> all;
            MinMaxAABB bounds;
            for (int32_t list = 0; list < 2; ++list)
            {
                const SceneNodeList& nodes = parameters.m_SceneNodeLists[list];
                for (int32_t i = 0; i < static_cast<int32_t>(nodes.m_Count); ++i)
                {
                    const CullingNode& node = nodes.m_Nodes[i];
                    const AABB& box = nodes.m_Bounds[i];
                    if (!IntersectAABBPlanes(box, shadow.m_CasterPlanes, shadow.m_CasterPlaneCount))
                        continue;
                    if (!IsCullingNodeVisible(node, caster.m_NodeTests) || node.GetShadowCastingMode() == 0 ||
                        (caster.m_LayerMask & (1u << node.m_Layer)) == 0)
                        continue;
                    if (caster.m_UseExclusion != 0 && caster.m_ExclusionValues != nullptr)
                        continue;
                    int32_t index = i;
                    const int32_t* one = &index;
                    if (!occlusionAware && light.m_LightType == kLightPoint && !IntersectSphereAABB(box, caster.m_LightSphere))
                        continue;
                    // A list of one turns the filter into a yes or no test. It may write to
                    // `index`, but just the value already there.
                    if (!occlusionAware && light.m_LightType == kLightSpot &&
                        FilterShadowCastersInFrustum(caster, nodes.m_Nodes, nodes.m_Bounds, &index, 1) == 0)
                        continue;
                    all.push_back(list * 1000000 + i);
                    // Encapsulating one node at a time gives the same box as uniting per-list
                    // boxes, since minimum and maximum do not depend on grouping.
                    const MinMaxAABB nodeBox = ComputeBoundsOfIndices(nodes.m_Bounds, one, 1);
                    bounds.Encapsulate(nodeBox);
                }
            }
            expected.casters.push_back(all);
            expected.casterBounds.push_back(bounds);
        }
        return expected;
    }

    Matrix4x4f m_Projection;
    ScriptableCullingParameters m_Camera;
    LightCullingCamera m_LightCamera;
    std::vector<SharedLightData*> m_Lights;
    std::vector<std::unique_ptr<CullingTestRenderer>> m_Renderers;
    std::vector<CullingNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    // Written by CullOnce when it runs without workers, and overwritten by the next such run.
    CulledScene m_Expected;
    // Initialised when the fixture is constructed, before SetUp, so it is the level to which each
    // culling must return.
    size_t m_TempJobBytesAtStart = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
};

void ExpectSameScene(const CulledScene& actual, const CulledScene& expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.lights, expected.lights);
    EXPECT_EQ(actual.onScreen, expected.onScreen);
    // The size checks are fatal because the loops after them index both sides. They leave this
    // function but not the calling test.
    ASSERT_EQ(actual.fades.size(), expected.fades.size());
    // The culling may reach a fade by other arithmetic than the plain loop, so a few units in the
    // last place are tolerated.
    for (size_t i = 0; i < actual.fades.size(); ++i)
        EXPECT_FLOAT_EQ(actual.fades[i], expected.fades[i]) << i;
    EXPECT_EQ(actual.kinds, expected.kinds);
    EXPECT_EQ(actual.mainLight, expected.mainLight);
    EXPECT_EQ(actual.shadowLights, expected.shadowLights);
    ASSERT_EQ(actual.casters.size(), expected.casters.size());
    for (size_t i = 0; i < actual.casters.size(); ++i)
    {
        // Compared as ordered lists, so jobs that finish in a different order must still deliver
        // casters in node order.
        EXPECT_EQ(actual.casters[i], expected.casters[i]) << "shadow record " << i;
        EXPECT_EQ(actual.casterBounds[i].m_Min, expected.casterBounds[i].m_Min) << i;
        EXPECT_EQ(actual.casterBounds[i].m_Max, expected.casterBounds[i].m_Max) << i;
    }
}

TEST_F(LightAndCasterCullingConcurrency, EveryWorkerCountCullsTheRandomSceneAsThePlainLoop)
{
    for (const bool occlusionAware : {false, true})
    {
        SCOPED_TRACE(occlusionAware ? "occlusion-aware caster culling" : "plain caster culling");
        // Comes first because it also refills m_Expected for this kind of caster culling.
        const CulledScene single = CullOnce(0, occlusionAware);
        ExpectSameScene(single, m_Expected, "no workers against the plain loop");
        // The scene is not trivial: every group and some casters take part.
        for (uint64_t kind : single.kinds)
            EXPECT_GT(kind, 0u);
        // Together with the sum below, this rules out a pass in which both sides merely agree on
        // having no casters.
        ASSERT_FALSE(single.casters.empty());
        size_t casters = 0;
        for (const std::vector<int32_t>& list : single.casters)
            casters += list.size();
        EXPECT_GT(casters, 0u);
        for (int32_t workers : {1, 3, 7})
        {
            // Compared with the run without workers, which was checked against the plain loop
            // above, so the slow loop need not run again.
            const CulledScene threaded = CullOnce(workers, occlusionAware);
            ExpectSameScene(threaded, single, workers == 1 ? "1 worker" : workers == 3 ? "3 workers" : "7 workers");
        }
    }
}
} // namespace
