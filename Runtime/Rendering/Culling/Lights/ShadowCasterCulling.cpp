#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobFenceList.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterFilters.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingContexts.h"

namespace
{
template <class T>
T* NewShadowCasterBlock()
{
    return new (AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemTempJobAlloc)) T();
}

template <class T>
void DeleteShadowCasterBlock(T* block)
{
    block->~T();
    FreeMemory(block, kMemTempJobAlloc);
}

/// The view's visible receivers of the lists other than the static one, as minimum and maximum
/// corners, for the occlusion back end's caster queries. One block under "TempJobAlloc": the
/// header, then room for two corners per receiver.
struct ShadowReceiverBoxes
{
    const CullingParameters* m_Parameters = nullptr;
    const CullingOutput* m_Output = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_Count = 0;
    Vector3f* m_Corners = nullptr;
};

/// One light's share of the caster culling, read by all its list jobs; one block under
/// "TempJobAlloc", freed by the completion of its last list.
struct ShadowCasterLightJob
{
    ShadowCasterCullContext m_Caster;
    /// The light's copy of the view's parameters with its caster planes: what the back end reads.
    CullingParameters m_Parameters;
    int32_t m_LightType = 0;
    /// 1: the occlusion-aware culling (no light shape, the back end, the results' caster filter).
    uint8_t m_OcclusionAware = 0;
    /// The back end names this light's candidates when the view's culling uses occlusion.
    uint8_t m_BackEndCandidates = 0;
    float m_LightVector[3] = {};
    SoAPlaneBlock m_PlaneBlocks[GetSoAPlaneBlockCount(kShadowCullingMaxCasterPlanes)];
    int32_t m_PlaneCount = 0;
    LayerCullDistances m_Distances;
    Plane m_FarPlane;
    CullingOutput* m_Output = nullptr;
    const ShadowReceiverBoxes* m_Receivers = nullptr;
    OcclusionCullingInterface* m_Occlusion = nullptr;
    SceneNodeFilterCallback m_Filter = nullptr;
    void* m_FilterUserData = nullptr;
    ShadowCullingData* m_Record = nullptr;
    /// Per list, the bounds of its casters, written by the list's completion.
    MinMaxAABB m_ListBounds[kSceneNodeListCount];
    std::atomic<int32_t> m_PendingLists{0};
};

/// One scene node list's caster culling for one light: one block under "TempJobAlloc", freed by
/// its completion.
struct ShadowCasterListJob
{
    ShadowCasterLightJob* m_Light = nullptr;
    int32_t m_List = 0;
    const CullingNode* m_Nodes = nullptr;
    const AABB* m_Bounds = nullptr;
    int64_t m_NodeCount = 0;
    int32_t* m_Output = nullptr;
    JobRange m_Ranges[kMaxJobRanges];
    int32_t m_Kept[kMaxJobRanges] = {};
    MinMaxAABB m_Boxes[kMaxJobRanges];
    int32_t m_JobCount = 0;
};

bool CanCullCasterList(const SceneNodeList& list)
{
    return list.m_Count > 0 && list.m_Count <= static_cast<uint64_t>(INT32_MAX) && list.m_Nodes != nullptr &&
        list.m_Bounds != nullptr;
}

bool AnyCasterList(const CullingParameters& parameters)
{
    for (const SceneNodeList& list : parameters.m_SceneNodeLists)
    {
        if (CanCullCasterList(list))
            return true;
    }
    return false;
}

// The back end's casters of the range, at its start; only indices naming a node of the list stay.
int32_t TakeBackEndCandidates(ShadowCasterListJob& job, uint32_t jobIndex, int32_t* indices)
{
    const ShadowCasterLightJob& light = *job.m_Light;
    const JobRange& range = job.m_Ranges[jobIndex];
    const ShadowCasterCullingContext context{&light.m_Parameters, light.m_Record->m_ShadowCullingBuffer, job.m_List,
        &job.m_Output};
    const int32_t written = std::clamp(light.m_Occlusion->CullShadowCasterRange(context, range,
                                           static_cast<int32_t>(jobIndex)),
        0, static_cast<int32_t>(range.m_Count));
    int32_t kept = 0;
    for (int32_t i = 0; i < written; ++i)
    {
        if (indices[i] >= 0 && indices[i] < job.m_NodeCount)
            indices[kept++] = indices[i];
    }
    return kept;
}

void CullShadowCasterRange(void* userData, uint32_t jobIndex)
{
    ShadowCasterListJob& job = *static_cast<ShadowCasterListJob*>(userData);
    const ShadowCasterLightJob& light = *job.m_Light;
    const JobRange& range = job.m_Ranges[jobIndex];
    int32_t* indices = job.m_Output + range.m_Start;
    int32_t count = static_cast<int32_t>(range.m_Count);
    // Read after the occlusion query's combine step (this light's jobs follow the query through
    // its preparation), which clears it when the query failed.
    if (light.m_BackEndCandidates != 0 && light.m_Output->m_UseOcclusion != 0)
    {
        count = TakeBackEndCandidates(job, jobIndex, indices);
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            indices[i] = static_cast<int32_t>(range.m_Start) + i;
    }
    count = CullNodesByPlanes(job.m_Bounds, indices, count, light.m_PlaneBlocks, light.m_PlaneCount);
    count = FilterVisibleNodes(job.m_Nodes, job.m_Bounds, indices, count, light.m_Caster.m_NodeTests, light.m_Distances);
    if (light.m_OcclusionAware != 0)
    {
        count = FilterShadowCasters(light.m_Caster, job.m_Nodes, job.m_Bounds, indices, count);
        if (light.m_Filter != nullptr)
        {
            IndexList survivors{indices, count, static_cast<int32_t>(range.m_Count)};
            light.m_Filter(job.m_Nodes, job.m_Bounds, survivors, light.m_FilterUserData);
            count = std::clamp(survivors.m_Size, 0, count);
        }
    }
    // Every light type is filtered and bounded: the casting mode, the exclusion and the layer
    // shadow distance hold for directional casters too.
    else if (light.m_LightType == kLightPoint)
        count = FilterShadowCastersInSphere(light.m_Caster, job.m_Nodes, job.m_Bounds, indices, count);
    else if (light.m_LightType == kLightSpot)
        count = FilterShadowCastersInFrustum(light.m_Caster, job.m_Nodes, job.m_Bounds, indices, count);
    else
        count = FilterShadowCasters(light.m_Caster, job.m_Nodes, job.m_Bounds, indices, count);
    job.m_Kept[jobIndex] = count;
    job.m_Boxes[jobIndex] = ComputeBoundsOfIndices(job.m_Bounds, indices, count);
}

void CombineShadowCasterRanges(void* userData)
{
    ShadowCasterListJob* job = static_cast<ShadowCasterListJob*>(userData);
    ShadowCasterLightJob* light = job->m_Light;
    ShadowCullingData& record = *light->m_Record;
    uint32_t length = 0;
    MinMaxAABB bounds;
    for (int32_t i = 0; i < job->m_JobCount; ++i)
    {
        // Ranges come in order, so each moves down behind the ones before it.
        const int32_t* start = job->m_Output + job->m_Ranges[i].m_Start;
        std::copy(start, start + job->m_Kept[i], job->m_Output + length);
        length += static_cast<uint32_t>(job->m_Kept[i]);
        bounds.Encapsulate(job->m_Boxes[i]);
    }
    // The lists' completions may run at once: each writes only its own count and bounds.
    record.m_TemporaryArrayCounts[job->m_List] = length;
    light->m_ListBounds[job->m_List] = bounds;
    DeleteShadowCasterBlock(job);
    if (light->m_PendingLists.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (const MinMaxAABB& list : light->m_ListBounds)
        record.m_CasterBounds.Encapsulate(list);
    DeleteShadowCasterBlock(light);
}

void GatherShadowReceivers(void* userData)
{
    ShadowReceiverBoxes& receivers = *static_cast<ShadowReceiverBoxes*>(userData);
    receivers.m_Count = 0;
    for (int32_t list = kSceneNodeListDynamic; list < kSceneNodeListCount; ++list)
    {
        const SceneNodeList& nodes = receivers.m_Parameters->m_SceneNodeLists[list];
        const IndexList& visible = receivers.m_Output->m_Visible[list];
        if (nodes.m_Bounds == nullptr || visible.m_Indices == nullptr)
            continue;
        const int32_t size = std::clamp(visible.m_Size, 0, visible.m_Capacity);
        for (int32_t i = 0; i < size && receivers.m_Count < receivers.m_Capacity; ++i)
        {
            const int32_t index = visible.m_Indices[i];
            if (index < 0 || static_cast<uint64_t>(index) >= nodes.m_Count)
                continue;
            receivers.m_Corners[2 * receivers.m_Count] = nodes.m_Bounds[index].GetMin();
            receivers.m_Corners[2 * receivers.m_Count + 1] = nodes.m_Bounds[index].GetMax();
            ++receivers.m_Count;
        }
    }
}

/// The receiver gathering of the view into `results.m_ShadowCasterFence`, after its node culling.
void ScheduleShadowReceiverGathering(CullResults& results)
{
    int64_t capacity = 0;
    for (int32_t list = kSceneNodeListDynamic; list < kSceneNodeListCount; ++list)
        capacity += std::max(results.m_Output.m_Visible[list].m_Capacity, 0);
    capacity = std::min<int64_t>(capacity, INT32_MAX / 2);
    const size_t header = (sizeof(ShadowReceiverBoxes) + 15) & ~size_t(15);
    void* block = AllocateMemory(header + sizeof(Vector3f) * 2 * static_cast<size_t>(capacity), 16, kMemTempJobAlloc);
    ShadowReceiverBoxes* receivers = new (block) ShadowReceiverBoxes();
    receivers->m_Parameters = &results.m_Parameters;
    receivers->m_Output = &results.m_Output;
    receivers->m_Capacity = static_cast<int32_t>(capacity);
    receivers->m_Corners = reinterpret_cast<Vector3f*>(static_cast<char*>(block) + header);
    results.m_ShadowReceivers = receivers;
    ScheduleJobDepends(results.m_ShadowCasterFence, &GatherShadowReceivers, receivers, results.m_SceneCullingFence);
}

void PrepareShadowCasterQuery(void* userData)
{
    ShadowCasterLightJob& light = *static_cast<ShadowCasterLightJob*>(userData);
    if (light.m_Output->m_UseOcclusion == 0)
        return;
    const ShadowReceiverBoxes& receivers = *light.m_Receivers;
    light.m_Occlusion->PrepareShadowCulling(light.m_Record->m_ShadowCullingBuffer, light.m_Output->m_OcclusionVisibility,
        light.m_Parameters, light.m_LightVector, receivers.m_Corners, receivers.m_Count);
}

/// Sets up one record's light (its caster planes, stored in the record) and returns its block, or
/// null for a record naming no visible light or a view without nodes.
ShadowCasterLightJob* BeginLightCasterCulling(const ShadowCullingContext& context, CullResults& results,
    ShadowCullingData& record, bool occlusionAware)
{
    const CullingParameters& parameters = results.m_Parameters;
    if (record.m_LightIndex < 0 || static_cast<size_t>(record.m_LightIndex) >= results.m_VisibleLights.m_Lights.size())
        return nullptr;
    const VisibleLight& light = results.m_VisibleLights.m_Lights[record.m_LightIndex];
    if (light.m_LightData == nullptr)
        return nullptr;
    const SharedLightData& data = *light.m_LightData;

    ShadowCasterPlanes planes;
    const Vector3f lightVector = data.m_Type == kLightDirectional
        ? Vector3f(data.localToWorld.Get(0, 2), data.localToWorld.Get(1, 2), data.localToWorld.Get(2, 2))
        : light.m_Position;
    CalculateShadowCasterCullingPlanes(context.m_Orthographic != 0, context.m_FrustumPlanes, context.m_ClipToWorld,
        context.m_Position, data.m_Type, lightVector, 1.0f, context.m_ShadowFarScale, planes);
    std::copy(planes.m_Planes, planes.m_Planes + planes.m_Count, record.m_CasterPlanes);
    record.m_CasterPlaneCount = planes.m_Count;
    if (!AnyCasterList(parameters))
        return nullptr;

    ShadowCasterLightJob* job = NewShadowCasterBlock<ShadowCasterLightJob>();
    job->m_Record = &record;
    job->m_LightType = data.m_Type;
    job->m_OcclusionAware = occlusionAware ? 1 : 0;
    job->m_LightVector[0] = lightVector.x;
    job->m_LightVector[1] = lightVector.y;
    job->m_LightVector[2] = lightVector.z;
    SetupShadowCasterCullContext(context, parameters, light, job->m_Caster);
    job->m_PlaneCount = ConvertPlanesToSoA(record.m_CasterPlanes, record.m_CasterPlaneCount, job->m_PlaneBlocks);
    job->m_Distances.m_Mode = parameters.m_LayerCullMode;
    job->m_Distances.m_Distances = parameters.m_LayerCullDistances;
    job->m_FarPlane = context.m_FrustumPlanes[kFrustumPlaneFar];
    job->m_Distances.m_FarPlane = &job->m_FarPlane;
    job->m_Distances.m_Position = context.m_Position;
    std::memcpy(static_cast<void*>(&job->m_Parameters), &parameters, sizeof(CullingParameters));
    std::copy(planes.m_Planes, planes.m_Planes + planes.m_Count, job->m_Parameters.m_CullingPlanes);
    job->m_Parameters.m_CullingPlaneCount = planes.m_Count;
    job->m_Output = &results.m_Output;
    job->m_Occlusion = &GetOcclusionCullingInterface();
    if (occlusionAware)
    {
        job->m_Filter = results.m_ShadowCasterFilter;
        job->m_FilterUserData = results.m_ShadowCasterFilterUserData;
    }
    return job;
}

/// One parallel job per list with nodes into the record's fence group, each after `dependsOn`.
void ScheduleLightCasterJobs(ShadowCasterLightJob* light, const CullingParameters& parameters, const JobFence& dependsOn)
{
    ShadowCullingData& record = *light->m_Record;
    int32_t lists = 0;
    for (const SceneNodeList& nodes : parameters.m_SceneNodeLists)
        lists += CanCullCasterList(nodes) ? 1 : 0;
    // Set before any job can run: the last completion frees the light's block.
    light->m_PendingLists.store(lists, std::memory_order_relaxed);
    CreateFenceList(record.m_Fence, static_cast<uint32_t>(lists));
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
    {
        const SceneNodeList& nodes = parameters.m_SceneNodeLists[list];
        if (!CanCullCasterList(nodes))
            continue;
        ShadowCasterListJob* job = NewShadowCasterBlock<ShadowCasterListJob>();
        job->m_Light = light;
        job->m_List = list;
        job->m_Nodes = nodes.m_Nodes;
        job->m_Bounds = nodes.m_Bounds;
        job->m_NodeCount = static_cast<int64_t>(nodes.m_Count);
        FreeMemory(record.m_TemporaryArrays[list], kMemTempJobAlloc);
        job->m_Output = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * nodes.m_Count, 16, kMemTempJobAlloc));
        record.m_TemporaryArrays[list] = job->m_Output;
        job->m_JobCount = CalculateJobRanges(job->m_Ranges, job->m_NodeCount, kMinNodesPerShadowCasterJob);
        AddToFenceList(record.m_Fence, &CullShadowCasterRange, job, static_cast<uint32_t>(job->m_JobCount), dependsOn,
            &CombineShadowCasterRanges);
    }
    CloseFenceList(record.m_Fence);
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
    end = std::min(end, results.m_ShadowCullingData.size());
    for (size_t r = first; r < end; ++r)
    {
        ShadowCasterLightJob* light = BeginLightCasterCulling(context, results, results.m_ShadowCullingData[r], false);
        if (light != nullptr)
            ScheduleLightCasterJobs(light, results.m_Parameters, JobFence());
    }
}

void ScheduleShadowCasterCullingJobsWithOcclusion(const ShadowCullingContext& context, CullResults& results,
    size_t recordCount)
{
    const CullingParameters& parameters = results.m_Parameters;
    recordCount = std::min(recordCount, results.m_ShadowCullingData.size());
    if (recordCount == 0 || parameters.m_CullLights == 0 || !AnyCasterList(parameters))
        return;
    // Receivers an earlier caster culling of this view gathered go once its jobs are done.
    if (results.m_ShadowReceivers != nullptr)
    {
        SyncFence(results.m_ShadowCasterFence);
        for (ShadowCullingData& record : results.m_ShadowCullingData)
            SyncFence(record.m_Fence);
        FreeMemory(results.m_ShadowReceivers, kMemTempJobAlloc);
        results.m_ShadowReceivers = nullptr;
    }
    const bool occlusionData = parameters.m_OcclusionData != nullptr && results.m_Output.m_OcclusionVisibility != nullptr;
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    for (size_t r = 0; r < recordCount; ++r)
    {
        ShadowCullingData& record = results.m_ShadowCullingData[r];
        ShadowCasterLightJob* light = BeginLightCasterCulling(context, results, record, true);
        if (light == nullptr)
            continue;
        JobFence query;
        if (occlusionData && light->m_LightType == kLightDirectional)
        {
            SyncFence(record.m_Fence);
            if (record.m_ShadowCullingBuffer == nullptr)
                record.m_ShadowCullingBuffer = occlusion.CreateShadowCullingBuffer();
            if (record.m_ShadowCullingBuffer != nullptr)
            {
                if (results.m_ShadowReceivers == nullptr)
                    ScheduleShadowReceiverGathering(results);
                light->m_BackEndCandidates = 1;
                light->m_Receivers = static_cast<const ShadowReceiverBoxes*>(results.m_ShadowReceivers);
                ScheduleJobDepends(query, &PrepareShadowCasterQuery, light, results.m_ShadowCasterFence);
            }
        }
        ScheduleLightCasterJobs(light, parameters, query);
        // The light's node jobs follow the query, so the record's fence group covers it.
        ClearFenceWithoutSync(query);
    }
}
