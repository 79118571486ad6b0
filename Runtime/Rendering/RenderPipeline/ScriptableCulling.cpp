/*
 * Culls the scene for a script's view and answers later questions about the outcome.
 * CullScriptableView validates the record, lets the camera prepare the results, lays the script's
 * values over them, runs the culling, then registers the results under a fresh handle in one list.
 * The lookups search that list by pointer or by handle, and DestroyScriptableCullResults takes the
 * entry out before freeing. The light and shadow queries read data that jobs fill, so they wait on
 * the matching fence first. Setting a light index map rewrites the per-object lists in place,
 * which later counts and uploads then see.
 */
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"

namespace
{
/// The most planes a script's culling record holds.
constexpr int32_t kMaxScriptableCullingPlanes = 10;

/// Results made and not yet destroyed, with the value scripts know them by.
struct LiveScriptableCull
{
    // Not an owning pointer as far as the list goes: the entry must leave the list before the
    // results are freed.
    CullResults* results;
    uint64_t handle;
};

/// The results made and not yet destroyed; a few per frame at most.
dynamic_array<LiveScriptableCull>& LiveScriptableCullResults()
{
    // A function-local static, so the list is built at the first cull or lookup rather than during
    // program start.
    static dynamic_array<LiveScriptableCull> s_Live(kMemRenderer);
    return s_Live;
}

/// The value the next cull's results get; 0 names nothing.
uint64_t s_NextScriptableCullHandle = 1;
} // namespace

CullResults* CullScriptableView(const ScriptableCullingParameters& parameters, const ScriptableRenderContextCommandSink* context)
{
    const int32_t planes = parameters.m_Culling.m_CullingPlaneCount;
    // Checked before anything is allocated, so a refusal leaves nothing to free: 0 and 11 are
    // refused, 1 and 10 pass.
    if (planes < 1 || planes > kMaxScriptableCullingPlanes)
    {
        ReportError("Culling parameters has no valid culling planes");
        return nullptr;
    }
    if (parameters.m_CameraKey.m_CameraInstanceID == 0)
    {
        ReportError("A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade");
        return nullptr;
    }
    // The record carries an instance ID, not a pointer, so a destroyed camera is simply not found,
    // and the cast turns an ID of some other kind of object into null. Both cases end quietly,
    // without a log.
    Camera* camera = dynamic_cast<Camera*>(FindRegisteredObject(parameters.m_CameraKey.m_CameraInstanceID));
    if (camera == nullptr || !camera->IsValidToRender())
        return nullptr;
    // Placement construction pairs with the explicit destructor call and FreeMemory in
    // DestroyScriptableCullResults; the memory label must be the same in both places.
    void* block = AllocateMemory(sizeof(CullResults), alignof(CullResults), kMemRenderer, kAllocateOptionNone, __FILE__, __LINE__);
    CullResults* results = new (block) CullResults();

    CameraCullingRequest request;
    request.camera = camera;
    request.cullingFlags = parameters.m_CullingFlags;
    // Has to run before the script's values are assigned: in the other order the camera's
    // preparation could overwrite them. The assignment copies just the base part, so the rest of
    // the parameters stays as prepared here.
    Camera::PrepareCullResults(request, camera->GetActualRenderingPath(), *results);
    // The script's head replaces the camera's: its planes, masks and distances are what it culls.
    static_cast<CullingParametersBase&>(results->m_Parameters) = parameters.m_Culling;
    if (context != nullptr)
    {
        // Both start as null, so a context that fills in nothing leaves the view without a filter.
        void* callback = nullptr;
        void* userData = nullptr;
        context->CopyCullingCallback(callback, userData);
        results->m_Parameters.m_NodeFilter = reinterpret_cast<SceneNodeFilterCallback>(callback);
        results->m_Parameters.m_NodeFilterUserData = userData;
    }
    // Terrains put their patches into the camera's intermediate renderers, and their trees into
    // the terrain scene nodes, before the scene culling gathers them, with the script's masks.
    results->m_TerrainNodes.clear();
    // Cleared together with the nodes and outside the mask test, so a culling mask of 0 leaves
    // both lists empty rather than stale.
    results->m_TerrainBounds.clear();
    if (results->m_Parameters.m_CullingMask != 0)
    {
        TerrainModuleInterface& terrains = GetTerrainModuleInterface();
        terrains.CullAllTerrains(parameters, results->m_Parameters);
        terrains.AddTreeSceneNodes(parameters, results->m_TerrainNodes, results->m_TerrainBounds);
    }
    UpdateCullingSceneAndLights();
    Camera::PrepareSceneNodeLists(request, *results);
    CullScene(parameters, *results);
    // Set once CullScene has returned; the early exits above never hand out results at all.
    results->m_Culled = 1;
    // Registered last, so a lookup cannot find results that are still being filled. The counter
    // moves on with every cull: the first results get 1, the next 2, whatever has been destroyed
    // in between.
    LiveScriptableCullResults().push_back({results, s_NextScriptableCullHandle++});
    return results;
}

bool IsLiveScriptableCullResults(const CullResults* results)
{
    return GetScriptableCullResultsHandle(results) != 0;
}

uint64_t GetScriptableCullResultsHandle(const CullResults* results)
{
    if (results == nullptr)
        return 0;
    // Compares addresses without reading through `results`, so a pointer to results already freed
    // may be asked about.
    for (const LiveScriptableCull& live : LiveScriptableCullResults())
        if (live.results == results)
            return live.handle;
    return 0;
}

CullResults* FindScriptableCullResults(uint64_t handle)
{
    if (handle == 0)
        return nullptr;
    for (const LiveScriptableCull& live : LiveScriptableCullResults())
        if (live.handle == handle)
            return live.results;
    return nullptr;
}

void DestroyScriptableCullResults(CullResults* results)
{
    if (results == nullptr)
        return;
    dynamic_array<LiveScriptableCull>& live = LiveScriptableCullResults();
    // Unregistered before the destructor runs, so no lookup can return results that are being torn
    // down. Finding no entry does not stop the destruction below, so each pointer may be passed
    // once.
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i].results == results)
        {
            // The last entry fills the gap: removing A from A, B, C leaves C, B. Order is free to
            // change because lookups go by pointer or handle, not by position.
            live[i] = live.back();
            live.pop_back();
            break;
        }
    results->~CullResults();
    FreeMemory(results, kMemRenderer);
}

size_t CollectScriptableVisibleLights(const CullResults& results, bool offscreen, int32_t* lightIndices)
{
    const dynamic_array<VisibleLight>& lights = results.m_VisibleLights.m_Lights;
    size_t count = 0;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        // The stored flag is an integer, so it is reduced to a bool before comparing. With flags
        // 0, 1, 0 and `offscreen` false, the indices 0 and 2 are written and 2 is returned.
        if ((lights[i].m_OffScreen != 0) != offscreen)
            continue;
        if (lightIndices != nullptr)
            lightIndices[count] = static_cast<int32_t>(i);
        ++count;
    }
    return count;
}

bool GetScriptableShadowCasterBounds(const CullResults& results, int32_t lightIndex, MinMaxAABB& bounds)
{
    // Written before the checks so that every false return leaves zero bounds, not the caller's
    // old value.
    bounds = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const dynamic_array<VisibleLight>& lights = results.m_VisibleLights.m_Lights;
    if (lightIndex < 0 || static_cast<size_t>(lightIndex) >= lights.size())
    {
        ReportError("Out of range light index");
        return false;
    }
    // Two steps: the visible light names its shadow record, and a negative index means it has
    // none. That is an ordinary case, so it returns false without logging.
    const int32_t shadow = lights[static_cast<size_t>(lightIndex)].m_ShadowCullingIndex;
    if (shadow < 0 || static_cast<size_t>(shadow) >= results.m_ShadowCullingData.size())
        return false;
    const ShadowCullingData& record = results.m_ShadowCullingData[static_cast<size_t>(shadow)];
    // The caster bounds may still be written by a job until this wait returns. The cast is needed
    // because waiting takes a mutable fence while the results are const.
    SyncFence(const_cast<JobFence&>(record.m_Fence));
    if (!record.m_CasterBounds.IsValid())
        return false;
    bounds = record.m_CasterBounds;
    return true;
}

namespace
{
// Every reader of the per-object lists goes through here, since the wait must come before the
// first look at them. May return null, which PerObjectLightCount takes as no entries.
PerObjectLightsOutput* PerObjectLightsOf(CullResults& results)
{
    SharedSceneData& shared = results.GetOrCreateSharedSceneData();
    SyncFence(shared.m_PerObjectLightsFence);
    return shared.m_PerObjectLights;
}

size_t PerObjectLightCount(const PerObjectLightsOutput* lights)
{
    if (lights == nullptr || lights->offsets.empty())
        return 0;
    // The last offset, without the bits outside the mask, is the total: offsets 0, 2, 5 mean 5
    // entries. Capping it at the array size keeps loops over the count inside `entries`.
    return std::min<size_t>(lights->offsets.back() & kPerObjectLightsOffsetMask, lights->entries.size());
}
} // namespace

int32_t GetScriptableLightIndicesCount(CullResults& results)
{
    return static_cast<int32_t>(PerObjectLightCount(PerObjectLightsOf(results)));
}

void FillScriptableLightIndices(CullResults& results, ComputeBuffer* buffer)
{
    const PerObjectLightsOutput* lights = PerObjectLightsOf(results);
    const size_t total = PerObjectLightCount(lights);
    const size_t bytes = total * sizeof(int32_t);
    // Tested before the empty case, so a null buffer is reported even when there is nothing to
    // upload.
    if (buffer == nullptr || static_cast<size_t>(buffer->GetCount()) * static_cast<size_t>(buffer->GetStride()) < bytes)
    {
        ReportError("FillLightIndices Compute buffer size must be big enough to hold the full light index count.");
        return;
    }
    if (total == 0)
        return;
    // Uploads go by whole elements: the last one is padded with zeros rather than cut off.
    const size_t stride = static_cast<size_t>(buffer->GetStride());
    // Rounds up to whole elements: 5 indices are 20 bytes, which a stride of 16 turns into 32, or
    // 8 integers with three zeros at the end. The result still fits, because the buffer is itself
    // a whole number of strides and holds at least `bytes`. The stride cannot be 0 here, since the
    // size test passed with a total above 0.
    const size_t uploadBytes = (bytes + stride - 1) / stride * stride;
    dynamic_array<int32_t> indices(kMemTempAlloc);
    indices.resize_initialized(uploadBytes / sizeof(int32_t), 0);
    for (size_t i = 0; i < total; ++i)
        indices[i] = lights->entries[i].lightIndex;
    buffer->SetData(indices.data(), uploadBytes, 0);
}

size_t GetScriptableLightIndexMapSize(const CullResults& results)
{
    return results.m_VisibleLights.m_Lights.size();
}

void GetScriptableLightIndexMap(const CullResults& results, int32_t* entries, size_t count)
{
    const dynamic_array<int32_t>& map = results.m_ScriptLightIndexMap;
    // Positions beyond the stored map fall back to themselves: a map holding just 2 read with a
    // count of 3 gives 2, 1, 2.
    for (size_t i = 0; i < count; ++i)
        entries[i] = i < map.size() ? map[i] : static_cast<int32_t>(i);
}

bool SetScriptableLightIndexMap(CullResults& results, const int32_t* entries, int32_t count)
{
    const size_t lightCount = results.m_VisibleLights.m_Lights.size();
    // Refused before the map or the lists are touched. A longer array is accepted and its surplus
    // ignored; null passes when there are no visible lights.
    if (count < 0 || static_cast<size_t>(count) < lightCount || (entries == nullptr && lightCount > 0))
    {
        char message[160];
        std::snprintf(message, sizeof(message), "SetLightIndexMap: the map holds %d entries but there are %zu visible lights.",
            count < 0 ? 0 : count, lightCount);
        ReportError(message);
        return false;
    }
    dynamic_array<int32_t>& map = results.m_ScriptLightIndexMap;
    // The map is kept even when no per-object entries exist, so GetScriptableLightIndexMap can
    // return it.
    map.resize_uninitialized(lightCount);
    for (size_t i = 0; i < lightCount; ++i)
        map[i] = entries[i];

    PerObjectLightsOutput* lights = PerObjectLightsOf(results);
    const size_t total = PerObjectLightCount(lights);
    if (total == 0)
        return true;
    // Each entry goes to its new light index or is dropped; remap[i] is where entry i went (-1:
    // dropped), and remap[total] the number kept, so an object's new offset is the number of
    // entries kept before its first one.
    dynamic_array<int32_t> remap(kMemTempAlloc);
    // The extra slot stands for the end of the list, so an offset equal to `total` can be looked
    // up like any other.
    remap.resize_uninitialized(total + 1);
    size_t kept = 0;
    for (size_t i = 0; i < total; ++i)
    {
        const int32_t light = lights->entries[i].lightIndex;
        // An index outside the visible lights counts as dropped, which also keeps the map access
        // in range.
        const int32_t mapped = light >= 0 && static_cast<size_t>(light) < lightCount ? map[static_cast<size_t>(light)] : -1;
        if (mapped < 0)
        {
            remap[i] = -1;
            continue;
        }
        remap[i] = static_cast<int32_t>(kept);
        LightEntry entry = lights->entries[i];
        entry.lightIndex = mapped;
        // Compacts in place: `kept` never passes `i`, so no unread entry is overwritten. Entries
        // for lights 0, 1, 2, 1 under the map 1, -1, 0 become 1, 0, and remap is 0, -1, 1, -1, 2.
        lights->entries[kept++] = entry;
    }
    remap[total] = static_cast<int32_t>(kept);
    lights->entries.resize_uninitialized(kept);
    dynamic_array<uint32_t>& offsets = lights->offsets;
    uint32_t previous = 0;
    for (size_t j = 0; j < offsets.size(); ++j)
    {
        const size_t start = std::min<size_t>(offsets[j] & kPerObjectLightsOffsetMask, total);
        // Where the first of this object's entries went, or the next kept one: the kept entries
        // before `start`, which the remap counts at the first kept index at or after it.
        size_t next = start;
        // Stops at `total` at the latest, whose slot holds the kept count and is never negative.
        // In the example above, offsets 0, 2, 4 become 0, 1, 2.
        while (next < total && remap[next] < 0)
            ++next;
        const uint32_t rewritten = static_cast<uint32_t>(remap[next]);
        // Offsets must never decrease, or an object's range would end before it starts.
        offsets[j] = std::max(rewritten, previous);
        previous = offsets[j];
    }
    return true;
}

void SortScriptableReflectionProbes(ScriptableVisibleReflectionProbe* probes, size_t count, int32_t sortMode)
{
    if (sortMode == 0 || probes == nullptr || count < 2)
        return;
    std::stable_sort(probes, probes + count, [sortMode](const ScriptableVisibleReflectionProbe& a, const ScriptableVisibleReflectionProbe& b) {
        // In mode 3 equal importances fall through to the size test: importances 1 (small box), 0,
        // 1 (large box) come out as 0, 1 large, 1 small.
        if (sortMode == 1 || (sortMode == 3 && a.importance != b.importance))
            return a.importance < b.importance;
        return SqrMagnitude(a.bounds.m_Extent) > SqrMagnitude(b.bounds.m_Extent);
    });
}

void CollectScriptableVisibleReflectionProbes(const CullResults& results, int32_t sortMode,
    dynamic_array<ScriptableVisibleReflectionProbe>& out)
{
    // Emptied before the manager test, so an early return leaves no probes from a previous call.
    out.clear();
    const ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    const ReflectionProbeSnapshot& snapshot = manager->GetSnapshot();
    const CullingParameters& parameters = results.m_Parameters;
    // These are the planes kept in the results, so the script's changes to its record decide which
    // probes are seen.
    const int32_t planes = GetClampedCullingPlaneCount(parameters);
    // Boxes and entries are parallel arrays, index by index; the shorter one bounds the loop.
    const size_t count = std::min(snapshot.boxes.size(), snapshot.entries.size());
    for (size_t i = 0; i < count; ++i)
    {
        const ReflectionProbeEntry& entry = snapshot.entries[i];
        const AABB& box = snapshot.boxes[i];
        if (entry.valid == 0 || !IntersectAABBPlanes(box, parameters.m_CullingPlanes, planes))
            continue;
        ScriptableVisibleReflectionProbe probe;
        probe.bounds = box;
        probe.localToWorld = entry.localToWorld;
        probe.hdr = entry.decode;
        probe.boxOffset = entry.boxOffset;
        probe.blendDistance = entry.blendDistance;
        probe.importance = entry.importance;
        probe.boxProjection = entry.boxProjection != 0 ? 1 : 0;
        probe.probeInstanceID = entry.probeInstanceID;
        probe.textureInstanceID = entry.textureInstanceID;
        out.push_back(probe);
    }
    SortScriptableReflectionProbes(out.data(), out.size(), sortMode);
}
