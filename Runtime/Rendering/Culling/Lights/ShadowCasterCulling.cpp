#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterFilters.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
constexpr int32_t kMaxShadowCasterJobs = kSceneNodeListCount * kMaxJobRanges;

/// One light's caster culling over every scene node list: one block under "TempJobAlloc", freed
/// by its completion.
struct ShadowCasterJob
{
    ShadowCasterCullContext m_Caster;
    int32_t m_LightType = 0;
    SoAPlaneBlock m_PlaneBlocks[GetSoAPlaneBlockCount(kShadowCullingMaxCasterPlanes)];
    int32_t m_PlaneCount = 0;
    LayerCullDistances m_Distances;
    Plane m_FarPlane;
    const CullingNode* m_Nodes[kSceneNodeListCount] = {};
    const AABB* m_Bounds[kSceneNodeListCount] = {};
    int32_t* m_Output[kSceneNodeListCount] = {};
    ShadowCullingData* m_Record = nullptr;
    JobRange m_Ranges[kMaxShadowCasterJobs];
    int32_t m_RangeList[kMaxShadowCasterJobs] = {};
    int32_t m_Kept[kMaxShadowCasterJobs] = {};
    MinMaxAABB m_Boxes[kMaxShadowCasterJobs];
    int32_t m_JobCount = 0;
};

void CullShadowCasterRange(void* userData, uint32_t jobIndex)
{
    ShadowCasterJob& job = *static_cast<ShadowCasterJob*>(userData);
    const int32_t list = job.m_RangeList[jobIndex];
    const JobRange& range = job.m_Ranges[jobIndex];
    const CullingNode* nodes = job.m_Nodes[list];
    const AABB* bounds = job.m_Bounds[list];
    int32_t* indices = job.m_Output[list] + range.m_Start;
    int32_t count = static_cast<int32_t>(range.m_Count);
    for (int32_t i = 0; i < count; ++i)
        indices[i] = static_cast<int32_t>(range.m_Start) + i;
    count = CullNodesByPlanes(bounds, indices, count, job.m_PlaneBlocks, job.m_PlaneCount);
    count = FilterVisibleNodes(nodes, bounds, indices, count, job.m_Caster.m_NodeTests, job.m_Distances);
    // Every light type is filtered and bounded: the casting mode, the exclusion and the layer
    // shadow distance hold for directional casters too.
    if (job.m_LightType == kLightPoint)
        count = FilterShadowCastersInSphere(job.m_Caster, nodes, bounds, indices, count);
    else if (job.m_LightType == kLightSpot)
        count = FilterShadowCastersInFrustum(job.m_Caster, nodes, bounds, indices, count);
    else
        count = FilterShadowCasters(job.m_Caster, nodes, bounds, indices, count);
    job.m_Kept[jobIndex] = count;
    job.m_Boxes[jobIndex] = ComputeBoundsOfIndices(bounds, indices, count);
}

void CombineShadowCasterRanges(void* userData)
{
    ShadowCasterJob& job = *static_cast<ShadowCasterJob*>(userData);
    ShadowCullingData& record = *job.m_Record;
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
        record.m_TemporaryArrayCounts[list] = 0;
    for (int32_t i = 0; i < job.m_JobCount; ++i)
    {
        const int32_t list = job.m_RangeList[i];
        int32_t* output = job.m_Output[list];
        uint32_t& length = record.m_TemporaryArrayCounts[list];
        // Ranges of a list come in order, so each moves down behind the ones before it.
        std::copy(output + job.m_Ranges[i].m_Start, output + job.m_Ranges[i].m_Start + job.m_Kept[i], output + length);
        length += static_cast<uint32_t>(job.m_Kept[i]);
        record.m_CasterBounds.Encapsulate(job.m_Boxes[i]);
    }
    job.~ShadowCasterJob();
    FreeMemory(&job, kMemTempJobAlloc);
}
} // namespace

void SetupShadowCasterCullContext(const ShadowCullingContext& context, const CullingParameters& parameters,
    const VisibleLight& light, ShadowCasterCullContext& out)
{
    const SharedLightData& data = *light.m_LightData;
    out.m_NodeTests.m_LayerMask = parameters.m_CullingMask;
    out.m_NodeTests.m_SceneMask = parameters.m_SceneMask;
    out.m_NodeTests.m_LODDataArrays = parameters.m_LODDataArrays;
    out.m_NodeTests.m_LODDataArrayCount = parameters.m_LODDataArrayCount;
    out.m_LayerMask = data.m_CullingMask & context.m_CullingMask;
    // With a shadow mask a light whose occlusion is baked into a channel leaves the casters that
    // the bake already holds; without one, any light not wholly real-time does.
    if (parameters.m_ShadowMask != 0)
        out.m_UseExclusion = data.m_BakingOutput.occlusionMaskChannel != -1 ? 1 : 0;
    else
        out.m_UseExclusion = GetLightBakeKind(data) != 0 ? 1 : 0;
    out.m_LightSphere = Sphere(Vector3f(light.m_BoundingSphere[0], light.m_BoundingSphere[1], light.m_BoundingSphere[2]),
        light.m_BoundingSphere[3]);
    if (data.m_Type == kLightSpot)
    {
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(data.spotCotangent, 1e-4f, data.m_Range);
        out.m_LightMatrices[0] = flip * projection;
        out.m_LightMatrices[1] = data.worldToLocal;
        ExtractProjectionPlanes(out.m_LightMatrices[0] * out.m_LightMatrices[1], out.m_LightFrustumPlanes);
    }
}

void ScheduleShadowCasterCullingJobs(const ShadowCullingContext& context, CullResults& results, size_t first, size_t end)
{
    const CullingParameters& parameters = results.m_Parameters;
    end = std::min(end, results.m_ShadowCullingData.size());
    for (size_t r = first; r < end; ++r)
    {
        ShadowCullingData& record = results.m_ShadowCullingData[r];
        if (record.m_LightIndex < 0 || static_cast<size_t>(record.m_LightIndex) >= results.m_VisibleLights.m_Lights.size())
            continue;
        const VisibleLight& light = results.m_VisibleLights.m_Lights[record.m_LightIndex];
        if (light.m_LightData == nullptr)
            continue;
        const SharedLightData& data = *light.m_LightData;

        // The light's caster planes.
        ShadowCasterPlanes planes;
        const Vector3f lightVector = data.m_Type == kLightDirectional
            ? Vector3f(data.localToWorld.Get(0, 2), data.localToWorld.Get(1, 2), data.localToWorld.Get(2, 2))
            : light.m_Position;
        CalculateShadowCasterCullingPlanes(context.m_Orthographic != 0, context.m_FrustumPlanes, context.m_ClipToWorld,
            context.m_Position, data.m_Type, lightVector, 1.0f, context.m_ShadowFarScale, planes);
        std::copy(planes.m_Planes, planes.m_Planes + planes.m_Count, record.m_CasterPlanes);
        record.m_CasterPlaneCount = planes.m_Count;

        bool anyNodes = false;
        for (const SceneNodeList& list : parameters.m_SceneNodeLists)
            anyNodes = anyNodes || (list.m_Count > 0 && list.m_Nodes != nullptr && list.m_Bounds != nullptr);
        if (!anyNodes)
            continue;

        ShadowCasterJob* job = new (AllocateMemory(sizeof(ShadowCasterJob), 16, kMemTempJobAlloc)) ShadowCasterJob();
        job->m_Record = &record;
        job->m_LightType = data.m_Type;
        SetupShadowCasterCullContext(context, parameters, light, job->m_Caster);
        job->m_PlaneCount = ConvertPlanesToSoA(record.m_CasterPlanes, record.m_CasterPlaneCount, job->m_PlaneBlocks);
        job->m_Distances.m_Mode = parameters.m_LayerCullMode;
        job->m_Distances.m_Distances = parameters.m_LayerCullDistances;
        job->m_FarPlane = context.m_FrustumPlanes[kFrustumPlaneFar];
        job->m_Distances.m_FarPlane = &job->m_FarPlane;
        job->m_Distances.m_Position = context.m_Position;
        for (int32_t list = 0; list < kSceneNodeListCount; ++list)
        {
            const SceneNodeList& nodes = parameters.m_SceneNodeLists[list];
            if (nodes.m_Count == 0 || nodes.m_Nodes == nullptr || nodes.m_Bounds == nullptr)
                continue;
            FreeMemory(record.m_TemporaryArrays[list], kMemTempJobAlloc);
            job->m_Output[list] = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * nodes.m_Count, 16, kMemTempJobAlloc));
            record.m_TemporaryArrays[list] = job->m_Output[list];
            job->m_Nodes[list] = nodes.m_Nodes;
            job->m_Bounds[list] = nodes.m_Bounds;
            const int32_t ranges = CalculateJobRanges(job->m_Ranges + job->m_JobCount, static_cast<int64_t>(nodes.m_Count),
                kMinNodesPerShadowCasterJob);
            for (int32_t k = 0; k < ranges; ++k)
                job->m_RangeList[job->m_JobCount + k] = list;
            job->m_JobCount += ranges;
        }
        ScheduleJobForEach(record.m_Fence, &CullShadowCasterRange, job, static_cast<uint32_t>(job->m_JobCount),
            &CombineShadowCasterRanges);
    }
}
