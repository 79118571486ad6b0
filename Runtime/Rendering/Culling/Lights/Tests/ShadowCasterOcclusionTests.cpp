// The view's occlusion-aware caster culling over the project's back end and its baked room (an
// outer cell holding the camera, a room behind a closed door): what each light's caster lists
// hold against a plain loop over the nodes that knows, for a light shining along z, which boxes
// throw a shadow into the seen outer cell; on the calling thread and on 3 workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterFilters.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/Lights/Tests/CullingTestRenderer.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/Tests/OcclusionCullingTestView.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"

namespace
{
const Vector3f kCasterEye(0.0f, 0.0f, -5.0f);
/// Outside every cell: the camera query cannot complete and the view culls without occlusion.
const Vector3f kCasterEyeOutside(0.0f, 0.0f, -15.0f);
constexpr int32_t kExcludedLayer = 4;
constexpr int32_t kFilteredLayer = 2;

struct CasterOcclusionCase
{
    const char* name;
    int32_t type;
    /// A directional light's travel direction along z (+1 or -1).
    float direction;
    Vector3f eye;
    uint8_t cullLights;
    bool filter;
};

/// What one caster culling gave per list, its bounds and how often the caster filter ran.
struct CasterOcclusionResult
{
    std::vector<int32_t> casters[kSceneNodeListCount];
    MinMaxAABB bounds;
    bool useOcclusion = false;
    bool buffer = false;
    bool scheduled = false;
    int32_t filterCalls = 0;
    /// Allocations outside "TempJobAlloc" while the caster culling was scheduled and ran again.
    int32_t heapAllocations = 0;
};

std::atomic<int32_t> g_CasterHeapAllocations{0};

void CountCasterHeapAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempJobAlloc)
        g_CasterHeapAllocations.fetch_add(1);
}

void DropFilteredLayer(const CullingNode* nodes, const AABB*, IndexList& range, void* userData)
{
    static_cast<std::atomic<int32_t>*>(userData)->fetch_add(1);
    int32_t kept = 0;
    for (int32_t i = 0; i < range.m_Size; ++i)
    {
        if (nodes[range.m_Indices[i]].m_Layer != kFilteredLayer)
            range.m_Indices[kept++] = range.m_Indices[i];
    }
    range.m_Size = kept;
}

class ShadowCasterOcclusionConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Room.Load());
        m_Data = m_Room.data;
        m_PortalState = m_Room.portalState;
        GetOcclusionCullingInterface().SetPortalOpen(m_Data, m_PortalState, 0, false);
        // One static node per baked object: 0 and 1 in the room, 2 in the outer cell.
        for (const OcclusionBakeObject& object : OcclusionTestRoomInput().objects)
            Add(kSceneNodeListStatic, (object.box.min + object.box.max) * 0.5f, 1, 0);
        Add(kSceneNodeListDynamic, Vector3f(2, 0, -2), 1, 0);     // 0 in the outer cell, in view
        Add(kSceneNodeListDynamic, Vector3f(0, 0, 7), 1, 0);      // 1 in the room, behind the door
        Add(kSceneNodeListDynamic, Vector3f(-4, 2, 6), 3, 0);     // 2 in the room, shadows only
        Add(kSceneNodeListDynamic, Vector3f(1, 0, -8), 1, 0);     // 3 behind the camera
        Add(kSceneNodeListDynamic, Vector3f(-2, 1, -1), 0, 0);    // 4 casts no shadow
        Add(kSceneNodeListDynamic, Vector3f(3, -1, -3), 1, kExcludedLayer);
        Add(kSceneNodeListDynamic, Vector3f(-3, 0, -2), 1, kFilteredLayer);
        Add(kSceneNodeListDynamic, Vector3f(0, 0, 30), 1, 0);     // 7 past the room, outside every cell
        Add(kSceneNodeListIntermediate, Vector3f(-6, 0, 4), 1, 0);
        Add(kSceneNodeListIntermediate, Vector3f(4, 1, -4), 1, 0);
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        m_Room.Unload();
    }

    void Add(int32_t list, const Vector3f& centre, uint32_t mode, int32_t layer)
    {
        m_Renderers.push_back(std::make_unique<CullingTestRenderer>());
        CullingNode node(m_Renderers.back().get(), layer);
        node.m_SceneMask = kDefaultCullingSceneMask;
        node.SetShadowCastingMode(mode);
        m_Lists.nodes[list].push_back(node);
        m_Lists.bounds[list].push_back(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)));
    }

    static ScriptableCullingParameters Camera(const Vector3f& eye, const CullingParameters& view)
    {
        ScriptableCullingParameters camera;
        std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
        camera.m_CullingMatrix = view.m_CullingMatrix;
        Matrix4x4f translate;
        translate.SetTranslate(eye);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        camera.m_CameraToWorld = translate * flip;
        camera.m_NearClip = 0.3f;
        camera.m_FarClip = 100.0f;
        camera.m_ProjectionNear = 0.3f;
        camera.m_ProjectionFar = 100.0f;
        camera.m_Culling.m_CullingMask = 0xFFFFFFFFu;
        camera.m_Culling.m_Position = eye;
        camera.m_Culling.m_LODParameters.m_FieldOfView = 90.0f;
        return camera;
    }

    SharedLightData* MakeLight(const CasterOcclusionCase& row) const
    {
        SharedLightData* light = SharedLightData::Create(kMemDefault);
        light->m_Type = row.type;
        light->m_Shadows.m_Type = 1;
        light->m_CullingMask = ~(1u << kExcludedLayer);
        light->m_Range = 20.0f;
        light->localToWorld.SetIdentity();
        if (row.type == kLightDirectional && row.direction < 0.0f)
        {
            // Half a turn about y: forward (the third column) is -z.
            light->localToWorld.Get(0, 0) = -1.0f;
            light->localToWorld.Get(2, 2) = -1.0f;
        }
        if (row.type == kLightPoint)
            light->localToWorld.SetTranslate(Vector3f(0.0f, 0.0f, -3.0f));
        light->localToWorld.Invert(light->worldToLocal);
        return light;
    }

    CasterOcclusionResult Cull(const CasterOcclusionCase& row, int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("CasterOcclusion Test Jobs", "CasterOcclusion Worker", workers);
        CasterOcclusionResult result;
        SharedLightData* light = MakeLight(row);
        std::atomic<int32_t> filterCalls{0};
        {
            CullResults results;
            FillOcclusionCullingTestView(results, row.eye, m_Data, m_PortalState, m_Lists);
            results.m_Parameters.m_CullLights = row.cullLights;
            if (row.filter)
            {
                results.m_ShadowCasterFilter = &DropFilteredLayer;
                results.m_ShadowCasterFilterUserData = &filterCalls;
            }
            const ScriptableCullingParameters camera = Camera(row.eye, results.m_Parameters);
            ShadowCullingContext context;
            PrepareShadowCullingContext(camera, true, 60.0f, context);
            VisibleLight visible;
            visible.m_LightData = light;
            visible.m_LightType = row.type;
            visible.m_Position = light->localToWorld.GetPosition();
            for (int32_t k = 0; k < 3; ++k)
                visible.m_BoundingSphere[k] = visible.m_Position[k];
            visible.m_BoundingSphere[3] = light->m_Range;
            light->AddReference();
            results.m_VisibleLights.m_Lights.push_back(visible);
            ShadowCullingData record;
            record.m_LightIndex = 0;
            results.m_ShadowCullingData.push_back(record);

            ScheduleOcclusionQuery(results, results.m_Parameters, results.m_Output);
            ScheduleSceneNodeCulling(results, results.m_Parameters, results.m_Output);
            SyncFence(results.m_SceneCullingFence);
            // Once to warm the job system's pools up, then again with the allocations counted:
            // culling the records again replaces what the first pass gave them.
            ScheduleShadowCasterCullingJobsWithOcclusion(context, results, 1);
            results.SyncAllJobs();
            g_CasterHeapAllocations = 0;
            filterCalls = 0;
            SetAllocationCountHook(&CountCasterHeapAllocation);
            ScheduleShadowCasterCullingJobsWithOcclusion(context, results, 1);
            const ShadowCullingData& shadow = results.m_ShadowCullingData[0];
            result.scheduled = !shadow.m_Fence.IsEmpty();
            results.SyncAllJobs();
            SetAllocationCountHook(nullptr);
            result.heapAllocations = g_CasterHeapAllocations.load();
            for (int32_t list = 0; list < kSceneNodeListCount; ++list)
            {
                const int32_t* indices = static_cast<const int32_t*>(shadow.m_TemporaryArrays[list]);
                if (indices != nullptr)
                    result.casters[list].assign(indices, indices + shadow.m_TemporaryArrayCounts[list]);
            }
            result.bounds = shadow.m_CasterBounds;
            result.useOcclusion = results.m_Output.m_UseOcclusion != 0;
            result.buffer = shadow.m_ShadowCullingBuffer != nullptr;
            m_Planes.assign(shadow.m_CasterPlanes, shadow.m_CasterPlanes + shadow.m_CasterPlaneCount);
            m_Caster = ShadowCasterCullContext();
            SetupShadowCasterCullContext(context, results.m_Parameters, visible, m_Caster);
        }
        light->Release();
        result.filterCalls = filterCalls.load();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "per-frame memory left";
        if (workers > 0)
            DestroyJobQueue();
        return result;
    }

    /// The plain loop: every node of every list in order through the planes, the node tests and the
    /// caster tests; under occlusion a directional light keeps only boxes whose shadow, thrown
    /// along z, enters the outer cell [-10, 10] x [-10, 10] x [-10, 0], the one the camera sees.
    CasterOcclusionResult Expected(const CasterOcclusionCase& row, bool useOcclusion) const
    {
        CasterOcclusionResult expected;
        for (int32_t list = 0; list < kSceneNodeListCount; ++list)
        {
            for (size_t i = 0; i < m_Lists.nodes[list].size(); ++i)
            {
                const CullingNode& node = m_Lists.nodes[list][i];
                const AABB& box = m_Lists.bounds[list][i];
                const Vector3f lo = box.GetMin();
                const Vector3f hi = box.GetMax();
                if (!IntersectAABBPlanes(box, m_Planes.data(), static_cast<int32_t>(m_Planes.size())) ||
                    !IsCullingNodeVisible(node, m_Caster.m_NodeTests) || node.GetShadowCastingMode() == 0 ||
                    (m_Caster.m_LayerMask & (1u << node.m_Layer)) == 0)
                    continue;
                if (row.filter && node.m_Layer == kFilteredLayer)
                    continue;
                if (useOcclusion && row.type == kLightDirectional)
                {
                    const bool overCell = hi.x >= -10.0f && lo.x <= 10.0f && hi.y >= -10.0f && lo.y <= 10.0f;
                    const bool reaches = row.direction > 0.0f ? lo.z <= 0.0f : hi.z >= -10.0f;
                    if (!overCell || !reaches)
                        continue;
                }
                expected.casters[list].push_back(static_cast<int32_t>(i));
                expected.bounds.Encapsulate(MinMaxAABB(box));
            }
        }
        return expected;
    }

    OcclusionTestRoomData m_Room;
    const void* m_Data = nullptr;
    uint32_t* m_PortalState = nullptr;
    std::vector<std::unique_ptr<CullingTestRenderer>> m_Renderers;
    OcclusionCullingTestLists m_Lists;
    std::vector<Plane> m_Planes;
    ShadowCasterCullContext m_Caster;
    int64_t m_TempJobBytes = 0;
};

TEST_F(ShadowCasterOcclusionConcurrency, EachLightsCastersAreThePlainLoopsWithTheBackEndsAnswerOnEveryWorkerCount)
{
    const CasterOcclusionCase cases[] = {
        {"a directional light shining away from the seen cell", kLightDirectional, 1.0f, kCasterEye, 1, false},
        {"a directional light shining into the seen cell", kLightDirectional, -1.0f, kCasterEye, 1, false},
        {"the results' caster filter", kLightDirectional, 1.0f, kCasterEye, 1, true},
        {"a query that cannot complete", kLightDirectional, 1.0f, kCasterEyeOutside, 1, false},
        {"a point light starts from every node", kLightPoint, 1.0f, kCasterEye, 1, true},
    };
    for (const CasterOcclusionCase& row : cases)
    {
        for (const int32_t workers : {0, 3})
        {
            SCOPED_TRACE(testing::Message() << row.name << ", " << workers << " workers");
            const CasterOcclusionResult result = Cull(row, workers);
            const bool seenCell = row.eye.z == kCasterEye.z;
            EXPECT_EQ(result.useOcclusion, seenCell);
            // Only a directional light asks the back end; it keeps its buffer for the results.
            EXPECT_EQ(result.buffer, row.type == kLightDirectional);
            const CasterOcclusionResult expected = Expected(row, result.useOcclusion);
            size_t casters = 0;
            for (int32_t list = 0; list < kSceneNodeListCount; ++list)
            {
                EXPECT_EQ(result.casters[list], expected.casters[list]) << "list " << list;
                casters += result.casters[list].size();
            }
            EXPECT_GT(casters, 0u);
            EXPECT_EQ(result.bounds.m_Min, expected.bounds.m_Min);
            EXPECT_EQ(result.bounds.m_Max, expected.bounds.m_Max);
            // Once per job of each list with nodes: the static, dynamic and intermediate lists.
            EXPECT_EQ(result.filterCalls, row.filter ? 3 : 0);
            // Every block, the back end's buffer included, is per-frame memory. (With workers
            // the job system's own pools of job records may still grow while they are in use.)
            if (workers == 0)
            {
                EXPECT_EQ(result.heapAllocations, 0);
            }
        }
    }
    // The room's objects lie in view: only the back end removes them for the first light.
    const CasterOcclusionResult away = Cull(cases[0], 0);
    EXPECT_EQ(away.casters[kSceneNodeListStatic], std::vector<int32_t>({2}));
    const CasterOcclusionResult into = Cull(cases[1], 0);
    EXPECT_EQ(into.casters[kSceneNodeListStatic], std::vector<int32_t>({0, 1, 2}));
}

TEST_F(ShadowCasterOcclusionConcurrency, AViewThatCullsNoLightsOrHasNoNodesSchedulesNothing)
{
    const CasterOcclusionCase noLights = {"no light culling", kLightDirectional, 1.0f, kCasterEye, 0, false};
    CasterOcclusionResult result = Cull(noLights, 0);
    EXPECT_FALSE(result.scheduled);
    EXPECT_FALSE(result.buffer);
    for (const std::vector<int32_t>& list : result.casters)
        EXPECT_TRUE(list.empty());
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
    {
        m_Lists.nodes[list].clear();
        m_Lists.bounds[list].clear();
    }
    const CasterOcclusionCase noNodes = {"no nodes", kLightDirectional, 1.0f, kCasterEye, 1, false};
    result = Cull(noNodes, 0);
    EXPECT_FALSE(result.scheduled);
    EXPECT_FALSE(result.buffer);
    EXPECT_EQ(result.bounds.m_Min.x, std::numeric_limits<float>::infinity());
}
} // namespace
