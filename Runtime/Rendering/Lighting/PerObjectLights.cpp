/*
 * Builds, for each render node of a view, a sorted list of the lights that affect it.
 * SchedulePerObjectLights fills one heap block with the borrowed inputs, the scratch arrays and
 * the node ranges, marks the nodes that need lights, and schedules PerObjectLightsRange once per
 * range. Each of those jobs tests its own nodes against the light list and appends to its own
 * entry list, so they share no written data and need no lock. CombinePerObjectLights then joins
 * the lists into the output, rebases the offsets and frees the block.
 */
#include "Runtime/Rendering/Lighting/PerObjectLights.h"

#include <algorithm>
#include <cfloat>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
constexpr int64_t kPerObjectLightsPairsPerJob = 500;
// Only a starting capacity for each job's list; a node may have more lights, and push_back then
// grows the list.
constexpr uint32_t kPerObjectLightsEntriesPerNode = 5;
constexpr uint16_t kPerObjectLightsLightmapNone = 0xFFFF;
// The two top index values are reserved: only an index below 0xFFFE makes a node count as
// lightmapped when baked lights are skipped.
constexpr uint16_t kPerObjectLightsLightmapRealtimeOnly = 0xFFFE;
constexpr int32_t kPerObjectLightsLastOpaqueQueue = 2500;
constexpr int32_t kPerObjectLightsDefaultQueue = 2000;
// The device capability value below which lightmapped objects still take lights per object.
constexpr int32_t kPerObjectLightsLightmapCapability = 5;

// Visible-light kinds, in list order.
enum PerObjectLightsKind : int32_t
{
    // The order matters: the range job walks these values upwards along with the light list, and
    // treats everything from the late spot kind on as late.
    kPerObjectLightsDirectional = 0,
    kPerObjectLightsSpot = 1,
    kPerObjectLightsPoint = 2,
    kPerObjectLightsLateSpot = 3,
    kPerObjectLightsLatePoint = 4,
};

// State shared by the range jobs and the combine step. It owns needsLights, offsets and the entry
// lists, and borrows the queue, the lights and the output. FreePerObjectLightsJob releases it,
// either at the end of the combine step or when scheduling fails half way.
struct PerObjectLightsJob
{
    MemLabelIdentifier label;
    // One bit per node, 32 to a word, filled before the jobs are scheduled and only read by them.
    uint32_t* needsLights;
    uint32_t needsLightsBitCount;
    uint32_t needsLightsWordCount;
    const RenderNodeQueue* queue;
    const VisibleLightList* lights;
    PerObjectLightsOutput* output;
    int32_t lightingMode;
    bool hasLightmaps;
    bool hasLightProbesWithData;
    uint32_t nodeCount;
    uint32_t lightCount;
    // Where each visible kind ends in the light list.
    uint32_t kindEnds[kVisibleLightKindCount];
    // Also the number of constructed lists in entries, which is what FreePerObjectLightsJob goes
    // by.
    int32_t jobCount;
    // One uint32 per node; each job writes its own range, relative to its own entry list.
    uint32_t* offsets;
    dynamic_array<LightEntry>* entries[kMaxJobRanges];
    JobRange ranges[kMaxJobRanges];
};

bool PerObjectLightsNeedsBit(const PerObjectLightsJob& job, uint32_t node)
{
    // Node 37, for example, is bit 5 of word 1.
    return (job.needsLights[node >> 5] & (1u << (node & 31))) != 0;
}

// Whether a shader's active sub-shader has a pass of the lighting path `path`.
bool PerObjectLightsShaderHasPath(const Shader* shader, int32_t path)
{
    // A missing shader, a shader without a parsed form and one without sub-shaders all count as
    // lacking the path, so their nodes get lights per object.
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    return (parsed->GetActiveSubShader().GetLightingPathMask() & (1u << path)) != 0;
}

// A node drawn by the deferred path takes its lights there, unless it is transparent, has a shader
// the path cannot draw, or needs lights for its lightmaps or probes.
bool PerObjectLightsNodeNeedsLights(const RenderNode& node, int32_t lightingMode, bool firstLightDirectional,
    int32_t capabilityValue)
{
    const uint16_t lightmap = node.m_RendererData.m_LightmapIndex[0];
    // Below this capability value any lightmap index but "none" is enough, the realtime-only one
    // included; the next test leaves that one out.
    if (capabilityValue < kPerObjectLightsLightmapCapability && lightmap != kPerObjectLightsLightmapNone)
        return true;
    if (firstLightDirectional && lightmap != kPerObjectLightsLightmapNone && lightmap != kPerObjectLightsLightmapRealtimeOnly)
        return true;
    if ((node.m_RendererData.m_FlagsB & kRendererLightProbeUsageMask) != 0)
        return true;
    // Called only for lighting modes of 2 and above, so every mode other than 2 means the deferred
    // path here.
    const int32_t deferredPath = lightingMode == 2 ? kLightingPathPrepass : kLightingPathDeferred;
    for (int32_t slot = 0; node.m_Materials != nullptr && slot < node.m_MaterialCount; ++slot)
    {
        const RenderNodeMaterial& material = node.m_Materials[slot];
        // A slot without shared state has no say. A node with no materials at all ends at the
        // final false.
        if (material.m_SharedState == nullptr)
            continue;
        const Shader* shader = material.m_SharedState->GetShader();
        int32_t queue = material.m_CustomRenderQueue;
        // A negative custom queue means the material does not override its shader's queue; without
        // a parsed shader the default of 2000 is used.
        if (queue < 0)
        {
            const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
            queue = parsed != nullptr ? parsed->GetRenderQueue() : kPerObjectLightsDefaultQueue;
        }
        // One unsuitable material is enough for the whole node. Queue 2500 still counts as opaque,
        // 2501 does not.
        if (queue > kPerObjectLightsLastOpaqueQueue || !PerObjectLightsShaderHasPath(shader, deferredPath))
            return true;
    }
    return false;
}

// Weight used to sort a node's lights. Directional lights ignore distance, and one with shadows
// counts 16 times its intensity. Other lights fall off with squared distance over squared range:
// intensity 2 and range 10 give 2 at the centre, 2 / (25 * 4 / 100 + 1) = 1 at distance 2, and 2 /
// 26 at the edge of the range.
float PerObjectLightsImportance(const VisibleLight& visible, const SharedLightData& light, const Vector3f& nodeCenter)
{
    float importance;
    if (light.m_Type == kLightDirectional)
        importance = light.m_Shadows.m_Type != 0 ? light.m_Intensity * 16.0f : light.m_Intensity;
    else
    {
        const float rangeSquared = visible.m_Range * visible.m_Range;
        const Vector3f offset = nodeCenter - visible.m_Position;
        const float distanceSquared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        // A light of no range reaches nothing: no weight rather than 0 / 0.
        importance = rangeSquared > 0.0f ? light.m_Intensity / (25.0f * distanceSquared / rangeSquared + 1.0f) : 0.0f;
    }
    // The offset of 1000 puts render mode 1 ahead of lights of ordinary intensity and mode 2
    // behind them, while lights of the same mode still compare by their weight.
    if (light.m_RenderMode == 1)
        importance += 1000.0f;
    else if (light.m_RenderMode == 2)
        importance -= 1000.0f;
    // Scripts can store a NaN intensity; the sort needs an order.
    return importance == importance ? importance : -FLT_MAX;
}

// Tests whether a light reaches a node, with the cheap world-box test first and the tighter test
// in the node's local space only when that passes. The spot case dereferences m_LightData, so the
// caller must have ruled out null.
bool PerObjectLightsLightAffects(int32_t kind, const VisibleLight& visible, const RenderNode& node)
{
    const AABB& worldBounds = node.m_RendererData.m_WorldBounds;
    switch (kind)
    {
    case kPerObjectLightsSpot:
    case kPerObjectLightsLateSpot:
        return IntersectAABBAABB(visible.m_WorldBounds, worldBounds) &&
            !SpotLightMissesNode(*visible.m_LightData, node.m_RendererData.m_LocalBounds, node.GetWorldMatrix());
    case kPerObjectLightsPoint:
    case kPerObjectLightsLatePoint:
    {
        const Sphere sphere(visible.m_Position, visible.m_Range);
        return IntersectSphereAABB(worldBounds, sphere) &&
            IntersectSphereTransformedAABB(node.m_RendererData.m_LocalBounds, node.GetWorldMatrix(),
                node.GetTransformType(), sphere);
    }
    // Directional lights have no bounds and reach every node.
    default:
        return true;
    }
}

// Job body for one range of nodes. It writes an offset for every node of the range, even one that
// needs no lights, because the combine step reads them all.
void PerObjectLightsRange(void* userData, uint32_t jobIndex)
{
    PerObjectLightsJob& job = *static_cast<PerObjectLightsJob*>(userData);
    dynamic_array<LightEntry>& entries = *job.entries[jobIndex];
    const JobRange& range = job.ranges[jobIndex];
    const RenderNode* nodes = job.queue->GetNodes();
    const VisibleLight* lights = job.lights->m_Lights.data();

    for (int64_t n = range.m_Start; n < range.m_Start + range.m_Count; ++n)
    {
        const uint32_t nodeIndex = static_cast<uint32_t>(n);
        const uint32_t first = static_cast<uint32_t>(entries.size());
        // The offset counts from the start of this job's own list. A node skipped below adds
        // nothing, so the next node gets the same offset and this one's range is empty.
        job.offsets[nodeIndex] = first;
        if (!PerObjectLightsNeedsBit(job, nodeIndex))
            continue;

        const RenderNode& node = nodes[nodeIndex];
        const bool lightmapped = node.m_RendererData.m_LightmapIndex[0] < kPerObjectLightsLightmapRealtimeOnly;
        // A layer outside 0 to 31 gives no bit, so each light's culling mask rejects the node;
        // shifting by such a value would be undefined.
        const uint32_t layerBit = node.m_Layer >= 0 && node.m_Layer < 32 ? 1u << node.m_Layer : 0u;
        bool lateKind = false;
        int32_t kind = 0;
        for (uint32_t lightIndex = 0; lightIndex < job.lightCount; ++lightIndex)
        {
            // The light index only rises, so kind never has to go back. It is a loop because a
            // kind may be empty: with ends 1, 3, 3, 5, 6 light 3 moves from kind 1 straight to
            // kind 3.
            while (kind < kVisibleLightKindCount - 1 && lightIndex >= job.kindEnds[kind])
                ++kind;
            const VisibleLight& visible = lights[lightIndex];
            const SharedLightData* light = visible.m_LightData;
            if (light == nullptr || (light->m_CullingMask & layerBit) == 0)
                continue;
            // A baked light's contribution is already in the lightmap; adding it again would light
            // the node twice.
            if (lightmapped && (light->GetLightmapBakeType() & kLightmappingBaked) != 0)
                continue;
            if (!PerObjectLightsLightAffects(kind, visible, node))
                continue;
            // When the list cannot grow, the scan stops and the node keeps the lights found so
            // far, which are still sorted below.
            if (!entries.push_back(LightEntry{static_cast<int32_t>(lightIndex),
                    PerObjectLightsImportance(visible, *light, node.m_RendererData.m_WorldBounds.m_Center)}))
                break;
            lateKind = lateKind || kind >= kPerObjectLightsLateSpot;
        }
        // Taken only after the last push_back, since growing the list may move its storage.
        LightEntry* begin = entries.data() + first;
        LightEntry* end = entries.data() + entries.size();
        // Highest importance first. std::sort is not stable, so lights of equal importance have no
        // promised order.
        if (end - begin > 1)
            std::sort(begin, end, [](const LightEntry& a, const LightEntry& b) { return a.importance > b.importance; });
        // Set with an OR so that the offset in the lower 31 bits survives; the combine step
        // separates the two again.
        if (lateKind)
            job.offsets[nodeIndex] |= kPerObjectLightsLateKindBit;
    }
}

// Releases everything the block owns and then the block itself, so the job reference is dead
// afterwards. The lists were made with placement new and need their destructor called by hand
// before their memory goes.
void FreePerObjectLightsJob(PerObjectLightsJob& job)
{
    for (int32_t i = 0; i < job.jobCount; ++i)
    {
        job.entries[i]->~dynamic_array<LightEntry>();
        FreeMemory(job.entries[i], job.label);
    }
    FreeMemory(job.offsets, job.label);
    FreeMemory(job.needsLights, job.label);
    // Copied out first, because the label is stored in the very block being freed.
    const MemLabelIdentifier label = job.label;
    FreeMemory(&job, label);
}

// Runs once all range jobs are done, so it can read their lists without locking. On both paths it
// ends by freeing the job.
void CombinePerObjectLights(void* userData)
{
    PerObjectLightsJob& job = *static_cast<PerObjectLightsJob*>(userData);
    PerObjectLightsOutput& output = *job.output;
    size_t total = 0;
    for (int32_t i = 0; i < job.jobCount; ++i)
        total += job.entries[i]->size();
    // An output that cannot grow is left empty: every node then has no lights, never a bad index.
    if (total > kPerObjectLightsOffsetMask || !output.entries.resize_uninitialized(total) ||
        !output.offsets.resize_uninitialized(job.nodeCount + 1))
    {
        output.entries.clear();
        output.offsets.clear();
        FreePerObjectLightsJob(job);
        return;
    }
    uint32_t before = 0;
    for (int32_t i = 0; i < job.jobCount; ++i)
    {
        const JobRange& range = job.ranges[i];
        for (int64_t n = range.m_Start; n < range.m_Start + range.m_Count; ++n)
        {
            const uint32_t offset = job.offsets[n];
            // The flag is masked off before the addition and put back after it. If earlier jobs
            // made 7 entries, a flagged local offset of 3 becomes 10 with bit 31 set.
            output.offsets[n] = ((offset & kPerObjectLightsOffsetMask) + before) | (offset & kPerObjectLightsLateKindBit);
        }
        const dynamic_array<LightEntry>& entries = *job.entries[i];
        std::copy(entries.begin(), entries.end(), output.entries.begin() + before);
        before += static_cast<uint32_t>(entries.size());
    }
    // The extra last offset closes the last node's range, so readers can take offsets[n + 1] for
    // every node without a special case.
    output.offsets[job.nodeCount] = before;
    FreePerObjectLightsJob(job);
}

// Returns raw memory that the caller must fill. A count of zero still asks for one element, so an
// empty array is not mistaken for a failed allocation.
template<class T>
T* AllocatePerObjectLightsArray(size_t count, MemLabelIdentifier label)
{
    return static_cast<T*>(AllocateMemory(sizeof(T) * (count == 0 ? 1 : count), 16, label, kAllocateOptionNone,
        __FILE__, __LINE__));
}
} // namespace

void SchedulePerObjectLights(int32_t lightingMode, const RenderNodeQueue& queue, const VisibleLightList& lights,
    PerObjectLightsOutput& output, JobFence& fence)
{
    const uint32_t nodeCount = queue.GetNodeCount();
    const uint32_t lightCount = static_cast<uint32_t>(lights.m_Lights.size());
    // From here on both counts are at least 1, which the division for the job size and the read of
    // the first light rely on.
    if (nodeCount == 0 || lightCount == 0)
        return;

    const MemLabelIdentifier label = kMemTempJobAlloc;
    void* block = AllocateMemory(sizeof(PerObjectLightsJob), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return;
    PerObjectLightsJob& job = *new (block) PerObjectLightsJob();
    job.label = label;
    job.queue = &queue;
    job.lights = &lights;
    job.output = &output;
    job.lightingMode = lightingMode;
    // The scene has no lightmap or light probe data in this player.
    job.hasLightmaps = false;
    job.hasLightProbesWithData = false;
    job.nodeCount = nodeCount;
    job.lightCount = lightCount;
    uint64_t end = 0;
    for (int32_t kind = 0; kind < kVisibleLightKindCount; ++kind)
    {
        // The sum is kept in 64 bits and clamped to the list length, so large counts cannot wrap
        // and no kind ends past the list. Counts 1, 2, 0, 2, 1 give the ends 1, 3, 3, 5, 6.
        end += lights.m_KindCounts[kind];
        job.kindEnds[kind] = static_cast<uint32_t>(std::min<uint64_t>(end, lightCount));
    }
    // Counts that do not add up to the list put the rest in the last kind.
    job.kindEnds[kVisibleLightKindCount - 1] = lightCount;

    const SharedLightData* first = lights.m_Lights[0].m_LightData;
    const bool firstLightDirectional = lights.m_Flag != 0 && first != nullptr && first->m_Type == kLightDirectional;

    const int64_t pairs = static_cast<int64_t>(lightCount) * nodeCount;
    // Nodes per job. 1000 nodes and 10 lights make 10000 pairs, which is 20 jobs' worth, so 50
    // nodes each. With 3 nodes and 1000 lights the division gives 0, and the maximum keeps it at
    // one node.
    const int64_t perJob = std::max<int64_t>(1, nodeCount / ((pairs + kPerObjectLightsPairsPerJob - 1) / kPerObjectLightsPairsPerJob));
    job.jobCount = CalculateJobRanges(job.ranges, nodeCount, perJob);

    job.needsLightsBitCount = nodeCount;
    job.needsLightsWordCount = (nodeCount + 31) / 32;
    job.needsLights = AllocatePerObjectLightsArray<uint32_t>(job.needsLightsWordCount, label);
    job.offsets = AllocatePerObjectLightsArray<uint32_t>(nodeCount, label);
    int32_t madeLists = 0;
    for (; madeLists < job.jobCount; ++madeLists)
    {
        void* list = AllocateMemory(sizeof(dynamic_array<LightEntry>), alignof(dynamic_array<LightEntry>), label,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (list == nullptr)
            break;
        job.entries[madeLists] = new (list) dynamic_array<LightEntry>(label);
        // Reserving ahead spares most jobs from growing the list while they run.
        job.entries[madeLists]->reserve(static_cast<size_t>(job.ranges[madeLists].m_Count) * kPerObjectLightsEntriesPerNode);
    }
    if (job.needsLights == nullptr || job.offsets == nullptr || madeLists < job.jobCount)
    {
        // Only the lists made so far are constructed; lowering the count keeps the release from
        // touching the unset pointers after them.
        job.jobCount = madeLists;
        FreePerObjectLightsJob(job);
        return;
    }

    // This also sets the spare bits of the last word, which no one reads, as the jobs only ask for
    // nodes below nodeCount.
    if (lightingMode < 2)
        std::fill(job.needsLights, job.needsLights + job.needsLightsWordCount, 0xFFFFFFFFu);
    else
    {
        std::fill(job.needsLights, job.needsLights + job.needsLightsWordCount, 0u);
        const int32_t capabilityValue = GetGpuCapabilities().deviceValue0;
        const RenderNode* nodes = queue.GetNodes();
        for (uint32_t n = 0; n < nodeCount; ++n)
            if (PerObjectLightsNodeNeedsLights(nodes[n], lightingMode, firstLightDirectional, capabilityValue))
                job.needsLights[n >> 5] |= 1u << (n & 31);
    }

    // The fence may still stand for earlier work; it is waited for before being reused for the new
    // jobs. Once they are scheduled the block belongs to them and may already be freed, so nothing
    // here may use it afterwards.
    SyncFence(fence);
    ScheduleJobForEach(fence, PerObjectLightsRange, &job, static_cast<uint32_t>(job.jobCount), CombinePerObjectLights);
}

// Builds the spot light's frustum in the node's local space and tests the untransformed local box
// against it, which fits a rotated node more tightly than its world box would.
bool SpotLightMissesNode(const SharedLightData& light, const AABB& localBounds, const Matrix4x4f& nodeToWorld)
{
    // The near plane scales with the range but never reaches zero, and the far plane stays beyond
    // it. Range 100 gives 0.001 and 100; range 0 gives 0.0001 and 0.0002, so the projection never
    // divides by zero depth.
    const float nearPlane = std::max(light.m_Range * 0.00001f, 0.0001f);
    const float farPlane = std::max(light.m_Range, nearPlane + 0.0001f);
    Matrix4x4f projection;
    projection.SetPerspective(light.m_SpotAngle, 1.0f, nearPlane, farPlane);
    // The light shines along its +Z axis and the projection looks down -Z, as a camera's view does.
    Matrix4x4f lightView = Matrix4x4f::identity;
    lightView.Get(2, 2) = -1.0f;
    // Read from right to left: node to world, world to light, Z flip, projection. Because the
    // matrix starts in node space, the planes taken from it are in node space too.
    const Matrix4x4f nodeToClip = projection * lightView * light.worldToLocal * nodeToWorld;
    Plane planes[6];
    ExtractProjectionPlanes(nodeToClip, planes);
    return !IntersectAABBPlanes(localBounds, planes, 6);
}
