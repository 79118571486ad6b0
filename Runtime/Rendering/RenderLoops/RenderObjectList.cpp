/*
 * Collects renderer nodes to draw with a replacement shader or as shadow casters, sorts them, and
 * submits them to the graphics device as slices of one array. An entry point creates a
 * reference-counted list, fills it from an item array or a whole node queue, and passes it on to
 * be drawn and released. Drawing schedules the sort, cuts the entries into contiguous ranges and
 * gives the device the sort's fence along with the render jobs. Filling must be finished by then,
 * because the sort rewrites the entries in place and the render jobs find theirs by position.
 */
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/RangeRenderJob.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectIntroSort.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"

namespace
{
// Lists, sort payloads and job records are allocated and freed under this one label, so a change
// here has to hold for both ends.
constexpr MemLabelIdentifier kRenderObjectLabel = kMemTempJobAlloc;
// Up to this many record pointers fit in a stack array in RenderObjectListJobs; a larger job count
// takes the array from the temp allocator.
constexpr uint32_t kRenderObjectStackJobs = 250;
constexpr int32_t kRenderObjectLightShadowBias = 52;
/// The caster job's batch state word: the sub-shader, the odd-negative-scale bit and the LOD
/// fade sign class (0 zero, 1 positive, 3 negative).
constexpr uint32_t kRenderObjectStateSubShaderMask = 0x7FFF;
// Bit 15 lies just above the 15-bit sub-shader mask, and the fade class starts at bit 16, so the
// three fields cannot overlap.
constexpr uint32_t kRenderObjectStateOddNegative = 1u << 15;
constexpr uint32_t kRenderObjectStateFadeShift = 16;


// ---------------------------------------------------------------------------------------------
// Jobs.

using RenderObjectJobRecord = RangeRenderJob<RenderObjectList>;

// The sort job's payload. The pointer carries no reference on the list, so whoever schedules the
// job must keep the list alive until the sort fence has completed.
struct RenderObjectSortJob
{
    RenderObjectList* list;
};

// Sorts the one entry array that matches the list's kind, then frees its own payload. The
// scheduler must not touch the payload after handing it over.
void SortRenderObjectListJob(void* userData)
{
    RenderObjectSortJob* job = static_cast<RenderObjectSortJob*>(userData);
    RenderObjectList& list = *job->list;
    if (list.GetKind() == kRenderObjectListReplacement)
        SortReplacementEntries(list.GetReplacementEntries().data(), uint32_t(list.GetReplacementEntries().size()));
    else
        SortShadowCasterEntries(list.GetCasterEntries().data(), uint32_t(list.GetCasterEntries().size()));
    FreeMemory(job, kRenderObjectLabel);
}

// Item lists bring their slot numbers unchecked, so the range test is made here; a bad slot gives
// null, which the callers treat as nothing to draw.
MaterialSharedState* RenderObjectSlotState(const RenderNode& node, int32_t slot)
{
    if (node.m_Materials == nullptr || slot < 0 || slot >= node.m_MaterialCount)
        return nullptr;
    return node.m_Materials[slot].m_SharedState;
}

// The sub-shader that draws the slot; -1 for none (no material, or no sub-shader to draw it with).
int32_t RenderObjectSubShader(const MaterialSharedState* state, const ShaderReplacement& replacement)
{
    if (state == nullptr)
        return -1;
    const Shader* own = state->GetShader();
    // A replacement shader takes precedence over the material's own. The Add functions make the
    // same choice for the entry's shader, so the returned index belongs to the shader stored next
    // to it.
    const Shader* drawn = replacement.shader != nullptr ? replacement.shader : own;
    const ParsedShader* form = drawn != nullptr ? drawn->GetParsedForm() : nullptr;
    if (form == nullptr || form->GetSubShaderCount() == 0)
        return -1;
    // The search gets the material's own shader as well as the replacement. The test above has
    // already ruled out a drawn shader without sub-shaders.
    return FindReplacementSubShader(own, replacement, state);
}

// Draws one slice of a replacement list, entry by entry in sorted order, with no merging of
// neighbours. The context is really the job record built in RenderObjectListJobs, which is why the
// downcast works and where the range comes from.
void ReplacementRenderJob(RenderJobContext* context, void* userData)
{
    RenderObjectJobRecord& job = static_cast<RenderObjectJobRecord&>(*context);
    RenderObjectList& list = *static_cast<RenderObjectList*>(userData);
    const RenderNode* nodes = list.GetQueue().GetNodes();
    RenderBatcher batcher(nodes, list.m_DynamicBatching, true, job.m_Context.AreGraphicsJobsEnabled());
    if (job.m_Device != nullptr)
        job.m_Device->SetViewMatrix(list.m_WorldToCamera);
    // The slice is located by position, so its contents are settled only once the sort has
    // finished; the device receives the sort fence for that.
    const ReplacementRenderEntry* range = list.GetReplacementEntries().data() + job.m_First;
    for (uint32_t i = 0; i < job.m_Count; ++i)
    {
        const ReplacementRenderEntry& entry = range[i];
        const RenderNode& node = nodes[entry.nodeIndex];
        MaterialSharedState* state = RenderObjectSlotState(node, entry.materialSlot);
        const ParsedShader* form = entry.shader != nullptr ? entry.shader->GetParsedForm() : nullptr;
        // An entry that can no longer be resolved is skipped and the rest of the slice still
        // draws.
        if (state == nullptr || form == nullptr || entry.subShaderIndex >= form->GetSubShaderCount())
            continue;
        const SubShader& subShader = form->GetSubShader(entry.subShaderIndex);
        const int32_t subMesh = RenderObjectSubMesh(node, entry.materialSlot);
        // Each entry draws alone: its fade and handedness go straight to the device.
        if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
        {
            SetLodFadeDirect(*builtins, job.m_Context, entry.lodFade);
            SetWorldTransformSign(*builtins, (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0);
        }
        // The passes of one entry run back to back before the next entry starts, so overlapping
        // objects keep the list's order across passes.
        for (int32_t pass = 0; pass < subShader.GetPassCount(); ++pass)
            batcher.ApplyPassAndDrawSingle(job.m_Context, *state, entry.shader, subShader.GetPass(pass), pass, nullptr,
                entry.nodeIndex, uint32_t(subMesh), false);
    }
}

// The state word's two bits of a fade sign class: 0 zero, 1 positive, 3 negative.
uint32_t RenderObjectFadeClass(int32_t signClass)
{
    // The value 3 is -1 cut to two bits, so the class fits in bits 16 and 17 of the state word.
    return signClass > 0 ? 1u : signClass < 0 ? 3u : 0u;
}

// Draws one slice of a caster list, gathering neighbours with equal state into runs. The batch
// variables describe the run that is open; an entry that differs flushes it, applies its own state
// and opens the next. Each job starts with no open run, so a run does not carry over a slice
// boundary.
void ShadowCasterRenderJob(RenderJobContext* context, void* userData)
{
    RenderObjectJobRecord& job = static_cast<RenderObjectJobRecord&>(*context);
    RenderObjectList& list = *static_cast<RenderObjectList*>(userData);
    const RenderNode* nodes = list.GetQueue().GetNodes();
    RenderBatcher batcher(nodes, list.m_DynamicBatching, true, job.m_Context.AreGraphicsJobsEnabled());
    if (job.m_Device != nullptr)
        job.m_Device->SetViewMatrix(list.m_WorldToCamera);
    // Cleared once per job, before the first draw, as nothing in the loop below writes it again.
    if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
        builtins->GetWritableVectorParam(kRenderObjectLightShadowBias) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Casters draw as into a directional light's hard shadow map.
    SetLightShadowKeywords(job.m_Context, kLightDirectional, kLightShadowsHard, list.m_ShadowProjection, false, false);
    // Bound to this job's batcher so that a fade change can flush the nodes already gathered under
    // the old value.
    LodFadeState lodFade;
    lodFade.Init(batcher);

    // A null state matches no entry that gets past the checks below, so the first drawable entry
    // always applies its pass.
    const MaterialSharedState* batchState = nullptr;
    const ShaderPass* batchPass = nullptr;
    uint32_t batchWord = 0;
    uint32_t batchRenderFlags = 0;
    uint32_t batchPropertyHash = 0;
    const ShadowCasterRenderEntry* range = list.GetCasterEntries().data() + job.m_First;
    for (uint32_t i = 0; i < job.m_Count; ++i)
    {
        const ShadowCasterRenderEntry& entry = range[i];
        const RenderNode& node = nodes[entry.nodeIndex];
        MaterialSharedState* state = RenderObjectSlotState(node, entry.materialSlot);
        if (state == nullptr || entry.shader == nullptr)
            continue;
        int32_t passIndex = 0;
        // The pass is looked up again because the entry stores only the shader and the sub-shader
        // index; the call also yields the pass index that ApplyShaderPass needs.
        ShaderPass* pass = entry.shader->GetShadowCasterPass(entry.subShaderIndex, passIndex);
        if (pass == nullptr)
            continue;
        const bool oddNegative = (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0;
        const int32_t fadeClass = GetLodFadeSignClass(node.m_LODFade);
        // Packs what must match within a run into one comparison. Sub-shader 2 with an odd
        // negative scale and a negative fade gives 0x2 | 0x8000 | 3 << 16 = 0x38002; the same node
        // with a zero fade gives 0x8002 and so starts a new run.
        const uint32_t word = (uint32_t(entry.subShaderIndex) & kRenderObjectStateSubShaderMask) |
            (oddNegative ? kRenderObjectStateOddNegative : 0u) | (RenderObjectFadeClass(fadeClass) << kRenderObjectStateFadeShift);
        // A fade that draws differently flushes the run before it is sent.
        lodFade.Set(node.m_LODFade);
        // Just the two instancing bits are kept, so nodes that differ in other draw flags can
        // still share a run.
        const uint32_t renderFlags = node.m_DrawFlags & (kRenderBatcherMayInstance | kRenderBatcherProceduralInstancing);
        // Reflects the pass applied for the open run, so it has to be read before this entry
        // applies its own.
        const bool instanced = (batcher.GetStateFlags() & kRenderBatcherStateInstanced) != 0;
        // Equal property hashes may share a run in any mode. Different ones may do so only in an
        // instanced run whose block can be instanced, and then the node must have no property
        // layout (hash 0) or the run's own layout.
        const bool sameBlock = node.m_CustomPropertiesHash == batchPropertyHash ||
            (instanced && batcher.IsRunBlockInstanceable() &&
                (node.m_CustomPropertiesLayoutHash == 0 || node.m_CustomPropertiesLayoutHash == batcher.GetRunInstancingHash()));
        // The instancing flags count only while the open run is instanced; otherwise a difference
        // in them does not break it.
        const bool continues = state == batchState && pass == batchPass && word == batchWord &&
            (!instanced || renderFlags == batchRenderFlags) && sameBlock;
        if (!continues)
        {
            // Nodes gathered so far belong to the old state, so they must be drawn before
            // keywords, transform sign or pass change.
            batcher.Flush();
            SetLodFadeKeywords(job.m_Context, fadeClass);
            if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
                SetWorldTransformSign(*builtins, oddNegative);
            batcher.ApplyShaderPass(job.m_Context, *state, entry.shader, pass, passIndex, node.m_DrawFlags, false);
            // Remember the state just applied; the next entry is compared with these values, so
            // they must change together with the pass.
            batchState = state;
            batchPass = pass;
            batchWord = word;
            batchRenderFlags = renderFlags;
            batchPropertyHash = node.m_CustomPropertiesHash;
        }
        batcher.Add(entry.nodeIndex, uint32_t(RenderObjectSubMesh(node, entry.materialSlot)));
    }
    // The last run has no following entry to flush it; without this call its nodes would not be
    // drawn.
    batcher.Flush();
}

// Sets what the render jobs read from the list besides the entries. The four fill functions call
// it first.
void FillRenderObjectListCommon(RenderObjectList& list, const Matrix4x4f& worldToCamera, bool noDynamicBatching)
{
    list.m_WorldToCamera = worldToCamera;
    const BuildSettings* build = GetBuildSettings();
    // Dynamic batching needs the build setting on, graphics jobs off and no veto from the caller.
    // Missing build settings count as off.
    list.m_DynamicBatching = build != nullptr && build->IsDynamicBatchingEnabled() &&
        !GetGlobalShaderState().AreGraphicsJobsEnabled() && !noDynamicBatching;
    if (list.GetKind() == kRenderObjectListShadowCaster)
    {
        const QualitySettings* quality = GetQualitySettings();
        list.m_ShadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    }
}

// Signed view-space z of the centre of the world bounds, not the distance to the nearest point.
// The sign survives into the sort key.
float RenderObjectViewDepth(const RenderNode& node, const Matrix4x4f& worldToCamera)
{
    return worldToCamera.MultiplyPoint3(node.m_RendererData.m_WorldBounds.m_Center).z;
}

// Visits nodes in queue order and calls `add` for each material slot; `add` may still refuse the
// slot. A node without materials adds nothing.
template<class Add>
void FillRenderObjectListFromQueue(RenderObjectList& list, const Matrix4x4f& worldToCamera, bool skipShadowsOnly, Add add)
{
    const RenderNodeQueue& queue = list.GetQueue();
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        if (skipShadowsOnly && node.m_RendererData.GetShadowCastingMode() == kRenderObjectShadowsOnly)
            continue;
        // Computed once per node, so the slots of one node share a depth and differ in their keys
        // only by sub-shader and material.
        const float depth = RenderObjectViewDepth(node, worldToCamera);
        for (int32_t slot = 0; slot < node.m_MaterialCount; ++slot)
            add(n, slot, depth);
    }
}

// Takes over the reference that Create returned, so callers must not use the list afterwards. Null
// is accepted, which lets the entry points pass on a failed Create without a check of their own.
void RenderRenderObjectList(RenderObjectList* list, GlobalShaderState& context)
{
    if (list == nullptr)
        return;
    RenderObjectListJobs(*list, context);
    // Drops the creator's reference only; render jobs still waiting on the device keep the list
    // alive through theirs.
    list->Release();
}
} // namespace

int32_t RenderObjectSubMesh(const RenderNode& node, int32_t slot)
{
    const int32_t batched = node.m_RendererData.m_StaticBatchSubMeshCount;
    // With a first sub-mesh of 10 and a batch of 3, slot 1 draws sub-mesh 11, and slot 5 is
    // clamped to 2 and draws 12. A batch count of 0 means no static batch, so the slot is used
    // unclamped.
    const int32_t within = batched != 0 && slot >= batched ? batched - 1 : slot;
    return node.m_RendererData.m_StaticBatchFirstSubMesh + within;
}

// Uses placement new on labelled memory, so the list has to end through Release, which runs the
// destructor and frees under the same label; a plain delete would not match.
RenderObjectList* RenderObjectList::Create(RenderObjectListKind kind, const RenderNodeQueue& queue, SharedSceneData* queueOwner)
{
    void* block = AllocateMemory(sizeof(RenderObjectList), 16, kRenderObjectLabel, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) RenderObjectList(kind, queue, queueOwner) : nullptr;
}

// The reference count starts at one, owned by the caller of Create. The reference on the queue's
// owner is taken here, before any job can see the list.
RenderObjectList::RenderObjectList(RenderObjectListKind kind, const RenderNodeQueue& queue, SharedSceneData* queueOwner)
    : m_Kind(kind)
    , m_Queue(&queue)
    , m_QueueOwner(queueOwner)
    , m_ReplacementEntries(kRenderObjectLabel)
    , m_CasterEntries(kRenderObjectLabel)
{
    if (m_QueueOwner != nullptr)
        m_QueueOwner->AddReference();
}

// Private and reached through Release. It gives back the reference on the queue's owner, so the
// queue may disappear from this point on.
RenderObjectList::~RenderObjectList()
{
    if (m_QueueOwner != nullptr)
        m_QueueOwner->Release();
}

void RenderObjectList::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder.
    // Acquire-release ordering makes the other holders' writes visible before the list is
    // destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The sort may still run when the last holder lets go early.
    SyncFence(m_SortFence);
    this->~RenderObjectList();
    FreeMemory(this, kRenderObjectLabel);
}

// Reads the array that the kind selects, the same one the fill, sort and render jobs use.
uint32_t RenderObjectList::GetEntryCount() const
{
    return uint32_t(m_Kind == kRenderObjectListReplacement ? m_ReplacementEntries.size() : m_CasterEntries.size());
}

// Higher bits decide first. Mesh ID 0x12345 in a static batch, first sub-mesh 3, material ID
// 0x204, distance 1.0 and sub-shader 1 give the fields 0x2345, 0x03, 0x02, 0xFE, 0x2345 and 0x01
// from the lowest up, so the key is 0x018D14FE02032345. IDs are truncated, so different meshes or
// materials can share a field; that affects grouping only, as the render job compares the real
// state.
uint64_t ComputeRenderObjectSortKey(const RenderNode& node, int32_t subShaderIndex, int32_t materialInstanceID, float distance)
{
    const uint32_t meshID = node.m_MeshBatchID;
    uint32_t distanceBits;
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    std::memcpy(&distanceBits, &distance, sizeof(distanceBits));
    // Nodes outside a static batch share the highest value, so within a sub-shader they come after
    // nearly all batched meshes and are ordered by distance next.
    const uint64_t staticMesh = node.m_RendererData.m_StaticBatchSubMeshCount != 0 ? (meshID & 0x3FFFu) : 0x3FFFu;
    // The shift by 22 keeps the sign, the exponent and one mantissa bit, which makes two steps per
    // power of two: 1.0 and 1.25 both give 254, 1.5 gives 255 and 2.0 gives 256. Negative
    // distances have the sign bit set, so they sort after positive ones and, among themselves, by
    // growing magnitude.
    return uint64_t(meshID & 0xFFFFu) | uint64_t(node.m_RendererData.m_StaticBatchFirstSubMesh & 0xFFu) << 16 |
        uint64_t((uint32_t(materialInstanceID) >> 1) & 0xFFu) << 24 | uint64_t(distanceBits >> 22) << 32 |
        staticMesh << 42 | uint64_t(uint32_t(subShaderIndex) & 0xFFu) << 56;
}

// The sorting value outranks the key, so layer and order are kept even where that separates
// entries with equal state. Entries equal in all three fields compare false both ways, as a strict
// weak ordering requires.
bool ReplacementRenderEntryLess(const ReplacementRenderEntry& a, const ReplacementRenderEntry& b)
{
    if (a.sortingValue != b.sortingValue)
        return a.sortingValue < b.sortingValue;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.secondarySortValue > b.secondarySortValue;
}

// Slots of one node can have equal keys, and the slot number then gives them a fixed order despite
// the unstable sort.
bool ShadowCasterRenderEntryLess(const ShadowCasterRenderEntry& a, const ShadowCasterRenderEntry& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.materialSlot < b.materialSlot;
}

// The entry count doubles as the depth budget: 1000 entries leave 750 after the first partition
// and 562 after the second. Lists of zero or one entry are already sorted and are left alone.
void SortReplacementEntries(ReplacementRenderEntry* entries, uint32_t count)
{
    if (entries != nullptr && count > 1)
        RenderObjectIntroSort(entries, entries + count, int64_t(count), &ReplacementRenderEntryLess);
}

void SortShadowCasterEntries(ShadowCasterRenderEntry* entries, uint32_t count)
{
    if (entries != nullptr && count > 1)
        RenderObjectIntroSort(entries, entries + count, int64_t(count), &ShadowCasterRenderEntryLess);
}

// Resolves the slot to a shader and sub-shader and appends one entry. `nodeIndex` must be below
// the queue's node count; the fill functions see to that.
void AddReplacementEntry(RenderObjectList& list, uint32_t nodeIndex, int32_t materialSlot,
    const ShaderReplacement& replacement, float distance)
{
    const RenderNode& node = list.GetQueue().GetNode(nodeIndex);
    const MaterialSharedState* slotState = RenderObjectSlotState(node, materialSlot);
    const int32_t subShader = RenderObjectSubShader(slotState, replacement);
    // A missing material also ends here, since the sub-shader search answers -1 for a null state;
    // the dereference below depends on it.
    if (subShader < 0)
        return;
    const MaterialSharedState& state = *slotState;
    ReplacementRenderEntry entry {};
    entry.sortKey = ComputeRenderObjectSortKey(node, subShader, state.GetOwner(), distance);
    entry.nodeIndex = nodeIndex;
    entry.subShaderIndex = subShader;
    entry.shader = replacement.shader != nullptr ? replacement.shader : state.GetShader();
    entry.materialSlot = materialSlot;
    // The fade is copied into the entry and the replacement job draws with this copy, whereas the
    // caster job reads the fade from the node.
    entry.lodFade = node.m_LODFade;
    entry.sortingValue = node.m_RendererData.m_SortingValue;
    entry.secondarySortValue = node.m_RendererHalfword;
    list.GetReplacementEntries().push_back(entry);
}

// Applies the tests in order of queue, sub-shader and caster pass, and appends an entry only if
// all of them hold. As for replacement entries, `nodeIndex` must be in range.
void AddShadowCasterEntry(RenderObjectList& list, uint32_t nodeIndex, int32_t materialSlot,
    const ShaderReplacement& replacement, float distance)
{
    const RenderNode& node = list.GetQueue().GetNode(nodeIndex);
    const MaterialSharedState* state = RenderObjectSlotState(node, materialSlot);
    if (state == nullptr)
        return;
    // A custom queue of zero or more on the material overrides the shader's.
    int32_t renderQueue = node.m_Materials[materialSlot].m_CustomRenderQueue;
    if (renderQueue < 0)
    {
        const ParsedShader* form = state->GetShader() != nullptr ? state->GetShader()->GetParsedForm() : nullptr;
        // The queue comes from the material's own shader even when a replacement draws it. Without
        // a parsed form it counts as 0 and passes the limit below.
        renderQueue = form != nullptr ? form->GetRenderQueue() : 0;
    }
    // The limit itself is included: queue 2500 stays and 2501 is dropped.
    if (renderQueue > kRenderObjectLastCasterQueue)
        return;
    const int32_t subShader = RenderObjectSubShader(state, replacement);
    if (subShader < 0)
        return;
    Shader* shader = replacement.shader != nullptr ? replacement.shader : state->GetShader();
    int32_t passIndex = 0;
    // Looked up here only to learn whether a caster pass exists; the index is discarded and the
    // render job finds it again.
    if (shader == nullptr || shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return;
    ShadowCasterRenderEntry entry {};
    entry.sortKey = ComputeRenderObjectSortKey(node, subShader, state->GetOwner(), distance);
    entry.nodeIndex = nodeIndex;
    entry.subShaderIndex = subShader;
    entry.shader = shader;
    entry.materialSlot = materialSlot;
    list.GetCasterEntries().push_back(entry);
}

void FillReplacementListFromItems(RenderObjectList& list, const RenderObjectItem* items, uint32_t count,
    const ShaderReplacement& replacement, const Matrix4x4f& worldToCamera)
{
    FillRenderObjectListCommon(list, worldToCamera, false);
    // An item adds at most one entry, so this reservation covers the whole fill.
    list.GetReplacementEntries().reserve(count);
    const uint32_t nodeCount = list.GetQueue().GetNodeCount();
    // A null array leaves the list set up but empty, and items that point past the queue are
    // dropped before GetNode sees their index.
    for (uint32_t i = 0; items != nullptr && i < count; ++i)
        if (items[i].nodeIndex < nodeCount)
            AddReplacementEntry(list, items[i].nodeIndex, items[i].materialSlot, replacement, items[i].distance);
}

void FillReplacementListFromQueue(RenderObjectList& list, const ShaderReplacement& replacement,
    const Matrix4x4f& worldToCamera)
{
    FillRenderObjectListCommon(list, worldToCamera, false);
    // One entry per node is a starting size; nodes with several materials can make the array grow
    // beyond it.
    list.GetReplacementEntries().reserve(list.GetQueue().GetNodeCount());
    FillRenderObjectListFromQueue(list, worldToCamera, false,
        [&](uint32_t node, int32_t slot, float depth) { AddReplacementEntry(list, node, slot, replacement, depth); });
}

// Unlike the replacement version, it lets the caller veto dynamic batching; the item checks are
// the same.
void FillShadowCasterListFromItems(RenderObjectList& list, const RenderObjectItem* items, uint32_t count,
    const ShaderReplacement& replacement, bool noDynamicBatching, const Matrix4x4f& worldToCamera)
{
    FillRenderObjectListCommon(list, worldToCamera, noDynamicBatching);
    list.GetCasterEntries().reserve(count);
    const uint32_t nodeCount = list.GetQueue().GetNodeCount();
    for (uint32_t i = 0; items != nullptr && i < count; ++i)
        if (items[i].nodeIndex < nodeCount)
            AddShadowCasterEntry(list, items[i].nodeIndex, items[i].materialSlot, replacement, items[i].distance);
}

void FillShadowCasterListFromQueue(RenderObjectList& list, const ShaderReplacement& replacement,
    bool noDynamicBatching, const Matrix4x4f& worldToCamera)
{
    FillRenderObjectListCommon(list, worldToCamera, noDynamicBatching);
    list.GetCasterEntries().reserve(list.GetQueue().GetNodeCount());
    // Passing true leaves out nodes that cast shadows only; the replacement version passes false
    // and keeps them.
    FillRenderObjectListFromQueue(list, worldToCamera, true,
        [&](uint32_t node, int32_t slot, float depth) { AddShadowCasterEntry(list, node, slot, replacement, depth); });
}

uint32_t CalculateRenderObjectJobCount(uint32_t count, int32_t deviceJobs)
{
    // 255 entries give one job, 256 allow two, and 1000 allow 1000 / 256 + 1 = 4, unless the
    // device permits fewer. A device count of zero or less is raised to 1 before the cast, since a
    // negative value would turn into a huge unsigned limit.
    return std::max<uint32_t>(1, std::min<uint32_t>(count / kRenderObjectEntriesPerJob + 1, uint32_t(std::max(deviceJobs, 1))));
}

// Schedules the sort, builds one record per slice and hands them to the device. An empty list or a
// failed allocation draws nothing. The caller must hold a reference throughout.
void RenderObjectListJobs(RenderObjectList& list, GlobalShaderState& context)
{
    const uint32_t count = list.GetEntryCount();
    if (count == 0)
        return;
    void* sortBlock = AllocateMemory(sizeof(RenderObjectSortJob), 16, kRenderObjectLabel, kAllocateOptionNone, __FILE__, __LINE__);
    if (sortBlock == nullptr)
        return;
    {
        // The dispatcher lives in its own scope, so the sort is kicked and the dispatcher gone
        // before the device is asked for anything.
        JobBatchDispatcher dispatcher;
        dispatcher.ScheduleJob(list.m_SortFence, &SortRenderObjectListJob, new (sortBlock) RenderObjectSortJob {&list});
        dispatcher.KickJobs();
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
    {
        // The sort has a bare pointer to the list, so it must finish before the caller gets the
        // list back.
        SyncFence(list.m_SortFence);
        return;
    }

    const uint32_t jobs = CalculateRenderObjectJobCount(count, device->GetRenderJobCount(int32_t(count)));
    RenderJobContext* stackRecords[kRenderObjectStackJobs];
    RenderJobContext** records = stackRecords;
    // If this allocation fails, the loop below makes no records, `made` stays 0 and the list is
    // left undrawn.
    if (jobs > kRenderObjectStackJobs)
        records = static_cast<RenderJobContext**>(AllocateMemory(sizeof(RenderJobContext*) * jobs, 16, kMemTempAlloc,
            kAllocateOptionNone, __FILE__, __LINE__));
    uint32_t made = 0;
    // With at least one entry the job count cannot exceed the entry count, so this is at least 1.
    // The last job takes the remainder: 1003 entries in 4 jobs are split 250, 250, 250 and 253.
    const uint32_t perJob = count / jobs;
    for (; records != nullptr && made < jobs; ++made)
    {
        void* block = AllocateMemory(sizeof(RenderObjectJobRecord), 16, kRenderObjectLabel, kAllocateOptionNone, __FILE__, __LINE__);
        if (block == nullptr)
            break;
        const uint32_t first = perJob * made;
        RenderObjectJobRecord* record =
            new (block) RenderObjectJobRecord(list, context, first, made + 1 == jobs ? count - first : perJob);
        // One reference for the device's run, one for the release below.
        record->AddReference();
        records[made] = record;
    }
    // Without every record the list is left undrawn rather than drawn in part.
    if (made == jobs)
        device->ExecuteRenderJobs(int32_t(jobs),
            list.GetKind() == kRenderObjectListReplacement ? &ReplacementRenderJob : &ShadowCasterRenderJob, records, &list,
            &list.m_SortFence);
    else
        for (uint32_t i = 0; i < made; ++i)
            records[i]->Release();
    // Waits on both paths; when the records could not all be made, no render job depends on the
    // sort, yet it may still be using the list.
    SyncFence(list.m_SortFence);
    // Gives up this function's reference on each record. On the failure path the loop above has
    // already dropped the one meant for the device, so the records end here.
    for (uint32_t i = 0; i < made; ++i)
        records[i]->Release();
    // The stack array must not reach FreeMemory, and a failed allocation has nothing to free.
    if (records != stackRecords && records != nullptr)
        FreeMemory(records, kMemTempAlloc);
}

void RenderReplacementList(const RenderObjectItem* items, uint32_t count, const RenderNodeQueue& queue,
    const ShaderReplacement& replacement, const Matrix4x4f& worldToCamera, GlobalShaderState& context,
    SharedSceneData* queueOwner)
{
    RenderObjectList* list = RenderObjectList::Create(kRenderObjectListReplacement, queue, queueOwner);
    if (list != nullptr)
        FillReplacementListFromItems(*list, items, count, replacement, worldToCamera);
    RenderRenderObjectList(list, context);
}

// Has no early exit for an empty queue: the list is created, stays empty and is released undrawn.
void RenderReplacementQueue(const RenderNodeQueue& queue, const ShaderReplacement& replacement,
    const Matrix4x4f& worldToCamera, GlobalShaderState& context, SharedSceneData* queueOwner)
{
    RenderObjectList* list = RenderObjectList::Create(kRenderObjectListReplacement, queue, queueOwner);
    if (list != nullptr)
        FillReplacementListFromQueue(*list, replacement, worldToCamera);
    RenderRenderObjectList(list, context);
}

void RenderShadowCasterList(const RenderObjectItem* items, uint32_t count, const RenderNodeQueue& queue,
    const ShaderReplacement& replacement, bool noDynamicBatching, const Matrix4x4f& worldToCamera,
    GlobalShaderState& context, SharedSceneData* queueOwner)
{
    // Leaves before a list is allocated or a reference is taken on the queue's owner.
    if (items == nullptr || count == 0)
        return;
    RenderObjectList* list = RenderObjectList::Create(kRenderObjectListShadowCaster, queue, queueOwner);
    if (list != nullptr)
        FillShadowCasterListFromItems(*list, items, count, replacement, noDynamicBatching, worldToCamera);
    RenderRenderObjectList(list, context);
}

void RenderShadowCasterQueue(const RenderNodeQueue& queue, const ShaderReplacement& replacement,
    bool noDynamicBatching, const Matrix4x4f& worldToCamera, GlobalShaderState& context, SharedSceneData* queueOwner)
{
    if (queue.GetNodeCount() == 0)
        return;
    RenderObjectList* list = RenderObjectList::Create(kRenderObjectListShadowCaster, queue, queueOwner);
    if (list != nullptr)
        FillShadowCasterListFromQueue(*list, replacement, noDynamicBatching, worldToCamera);
    RenderRenderObjectList(list, context);
}
