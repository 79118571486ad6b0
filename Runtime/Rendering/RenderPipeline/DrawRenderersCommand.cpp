/*
 * Turns a draw command into a sorted list of draw items and issues them through a batcher, split
 * over several jobs. Preparation copies the settings, references the shared scene data, snapshots
 * probe data and schedules a selection job, which filters, sorts and divides the items into
 * ranges. Drawing then launches as many draw jobs as preparation fixed, and a job whose index has
 * no range returns at once. They share one reference-counted job record, and its fence has to
 * complete before the item memory goes. Prepare comes first, and Draw gives up the reference
 * Prepare returned, so the pointer must not be used afterwards.
 */
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include <xxhash.h>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/LightmapScaleOffsetSetter.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/Lighting/PerObject/ProbeVolumeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ReflectionProbeState.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderPipeline/PipelineRenderJob.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/RenderStateOverride.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

/// The most distinct state blocks one command applies: one per "RenderType" and the default.
constexpr int32_t kDrawRenderersMaxOverrides = 16;

// Entries fill from the front and only the first `count` hold a block. The default block lives in
// the same table, with a renderType of 0, and is reached through `fallback`.
struct DrawRenderersOverrides
{
    struct Entry
    {
        // The "RenderType" tag value the block applies to; 0 marks the default block, which the
        // tag search passes over.
        int32_t renderType;
        RenderStateOverride states;
    };
    Entry entries[kDrawRenderersMaxOverrides];
    int32_t count = 0;
    /// Index of the block for any shader, or -1.
    int32_t fallback = -1;
    /// The tag id of "RenderType".
    int32_t renderTypeTag = -1;
};

/// A command's selection and its drawing state, from Prepare to the last release.
struct DrawRenderersJob
{
    // The initial one belongs to whoever called Prepare and is given up by Draw.
    std::atomic<int32_t> references{1};
    // Covers the selection job first and is then handed to the device along with the draw jobs.
    // The last release waits on it.
    JobFence fence;
    // A copy by value, so the jobs do not depend on the command's own bytes.
    DrawRenderersSettings settings;
    /// The results' shared scene data, with a reference of the job's own.
    SharedSceneData* lighting = nullptr;
    // Sized for the worst case at preparation, and null when no node can give an item; the last
    // release frees it.
    DrawRenderersItem* items = nullptr;
    // Written by the selection job, so it means nothing until that job has finished.
    size_t itemCount = 0;
    /// Set at preparation; the selection replaces it by the number of ranges it made.
    int32_t jobCount = 0;
    /// The draw jobs launched: the job count as preparation set it.
    int32_t preparedJobCount = 0;
    // Only the first jobCount entries are filled, and only once the selection has run.
    JobRange ranges[kMaxJobRanges];
    /// Per range, the highest render queue of the items before it (the selection's).
    int32_t calledUpToQueue[kMaxJobRanges];
    /// The first node the callback nodes are looked for from (the selection's).
    uint32_t firstCallbackNode = 0;
    DrawRenderersOverrides overrides;
    bool hasOverrides = false;
    /// The probe manager's boxes and entries as preparation found them, for per-object reflection
    /// probes: the draw jobs may run after the main thread moved on.
    ReflectionProbeSnapshot reflections;
    bool hasReflections = false;
    /// The proxy volume manager's records as preparation found them, for the same reason.
    dynamic_array<LightProbeProxyVolumeRenderData> volumes{kMemTempJobAlloc};
    bool hasVolumes = false;
    /// The baked and the real-time lightmaps' decode vectors, taken when the draw jobs are made.
    Vector4f lightmapDecode[2];
    // Stays false when there are no lightmap settings; the draw jobs then leave the two decode
    // vectors as they are.
    bool hasLightmapDecode = false;
};

namespace
{
// Declared ahead because the draw job type below takes this function as a template argument.
void ReleaseDrawRenderersJob(DrawRenderersJob* job);

// Copies the bytes instead of casting the pointer, since a byte block promises neither the
// alignment nor the type of T. The caller guarantees that sizeof(T) bytes exist at the offset.
template<typename T>
T ReadBlockValue(const uint8_t* block, size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

/// The device states a script's state block selects (its mask's parts only).
RenderStateOverride MakeRenderStateOverride(GfxDevice& device, const uint8_t* block)
{
    RenderStateOverride states;
    // The mask follows the state data and ends the block, so a block needs at least 108 bytes.
    // Bits outside the four parts are dropped, which keeps the mask in step with the states
    // created below.
    states.m_Mask = ReadBlockValue<uint32_t>(block, 104) &
        (RenderStateOverride::kBlend | RenderStateOverride::kRaster | RenderStateOverride::kDepth | RenderStateOverride::kStencil);
    if ((states.m_Mask & RenderStateOverride::kBlend) != 0)
    {
        GfxBlendState blend;
        // Eight targets of eight bytes fill bytes 0 to 63, and the last byte of each group is not
        // read. Target 3 starts at byte 24: its write mask is byte 24 and its source blend byte
        // 25.
        for (int32_t target = 0; target < 8; ++target)
        {
            const uint8_t* bytes = block + target * 8;
            GfxBlendTargetState& out = blend.renderTarget[target];
            out.writeMask = bytes[0] & 15u;
            out.sourceBlend = bytes[1];
            out.destinationBlend = bytes[2];
            out.sourceBlendAlpha = bytes[3];
            out.destinationBlendAlpha = bytes[4];
            out.blendOperation = bytes[5];
            out.blendOperationAlpha = bytes[6];
        }
        blend.flags = (block[64] != 0 ? kGfxBlendSeparateTargets : 0u) | (block[65] != 0 ? kGfxBlendAlphaToMask : 0u);
        states.m_BlendState = device.CreateBlendState(blend);
    }
    if ((states.m_Mask & RenderStateOverride::kRaster) != 0)
    {
        GfxRasterState raster;
        raster.cullMode = ReadBlockValue<int32_t>(block, 68);
        raster.depthBias = ReadBlockValue<int32_t>(block, 72);
        raster.slopeScaledDepthBias = ReadBlockValue<float>(block, 76);
        states.m_RasterState = device.CreateRasterState(raster);
    }
    if ((states.m_Mask & RenderStateOverride::kDepth) != 0)
    {
        // The write switch is the single byte 80 and the comparison is a 32-bit value at 84, so
        // bytes 81 to 83 are not read.
        GfxDepthState depth;
        depth.depthWrite = block[80] != 0;
        depth.depthFunction = ReadBlockValue<int32_t>(block, 84);
        states.m_DepthState = device.CreateDepthState(depth);
    }
    if ((states.m_Mask & RenderStateOverride::kStencil) != 0)
    {
        GfxStencilState stencil;
        stencil.stencilEnable = block[88] != 0;
        stencil.readMask = block[89];
        stencil.writeMask = block[90];
        // Byte 91 is skipped; the two faces take four bytes each, in the field order of
        // GfxStencilFaceState.
        stencil.front = GfxStencilFaceState {block[92], block[93], block[94], block[95]};
        stencil.back = GfxStencilFaceState {block[96], block[97], block[98], block[99]};
        states.m_StencilState = device.CreateStencilState(stencil);
        // The reference value travels beside the device state and not in its description, so it
        // has to be copied separately.
        states.m_StencilRef = ReadBlockValue<int32_t>(block, 100);
    }
    return states;
}

/// The command's blocks as device states: the first per tag, the first tag-0 one as the default.
void CreateRenderStateOverrideStates(const TaggedRenderStateOverride* blocks, int32_t count, GfxDevice& device,
    DrawRenderersOverrides& out)
{
    // Resolved here once, so that picking a block for a draw needs no lookup by name.
    out.renderTypeTag = GetShaderTagID("RenderType");
    // Stops when the table is full: blocks after the sixteenth distinct one are ignored, a default
    // block included.
    for (int32_t i = 0; i < count && out.count < kDrawRenderersMaxOverrides; ++i)
    {
        const int32_t tag = blocks[i].tag;
        // The default is recognised by `fallback` and tagged blocks by a search, because tag 0
        // would not be a usable search key. Blocks tagged 5, 0, 5, 0 leave two entries: tag 5 at
        // index 0 and the default at index 1. Duplicates are skipped before a device state is
        // created for them.
        bool known = tag == 0 ? out.fallback >= 0 : false;
        for (int32_t e = 0; e < out.count && !known; ++e)
            known = tag != 0 && out.entries[e].renderType == tag;
        if (known)
            continue;
        out.entries[out.count] = DrawRenderersOverrides::Entry {tag, MakeRenderStateOverride(device, blocks[i].state)};
        if (tag == 0)
            out.fallback = out.count;
        ++out.count;
    }
}

// Compares the "RenderType" value of the shader's active subshader with the tagged blocks, then
// falls back to the default. With entries 5 and 0, type 5 gets the first and type 9 the second. A
// shader without a parsed form or subshaders counts as type 0 and can only get the default. The
// result points into `overrides` and lives as long as that does; null means no block applies.
const RenderStateOverride* PickRenderStateOverride(const DrawRenderersOverrides* overrides, const Shader* shader)
{
    if (overrides == nullptr || overrides->count == 0)
        return nullptr;
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    const int32_t renderType =
        form != nullptr && form->GetSubShaderCount() != 0 ? form->GetActiveSubShader().GetTagValue(overrides->renderTypeTag) : 0;
    for (int32_t e = 0; e < overrides->count; ++e)
        if (overrides->entries[e].renderType != 0 && overrides->entries[e].renderType == renderType)
            return &overrides->entries[e].states;
    return overrides->fallback >= 0 ? &overrides->entries[overrides->fallback].states : nullptr;
}

/// One draw job of a command: a range of its items.
using DrawRenderersGraphicsJob = PipelineRenderJob<DrawRenderersJob, &ReleaseDrawRenderersJob>;

/// The built-in indices the per-object data writes; -1 for a name the device block lacks.
struct DrawRenderersBuiltins
{
    int32_t lightIndices = -1;
    int32_t motionParams = -1;
    int32_t previousM = -1;
    int32_t previousVP = -1;
    int32_t nonJitteredVP = -1;
    // Resolves the names together; the one instance is a function-local static in
    // DrawVisibleRenderers, which C++ initialises once even when several draw jobs arrive at the
    // same time.
    DrawRenderersBuiltins()
    {
        FindBuiltinVectorParam("quelt_LightIndicesOffsetAndCount", &lightIndices);
        FindBuiltinVectorParam("quelt_MotionVectorsParams", &motionParams);
        FindBuiltinMatrixParam("quelt_MatrixPreviousM", &previousM);
        FindBuiltinMatrixParam("quelt_MatrixPreviousVP", &previousVP);
        FindBuiltinMatrixParam("quelt_MatrixNonJitteredVP", &nonJitteredVP);
    }
};

/// Nodes per draw job at least.
constexpr int64_t kDrawRenderersNodesPerJob = 256;
// Feeds only the keyword hash in DrawStateKey, so another value would change how items sort and
// not which ones are selected.
constexpr uint32_t kDrawRenderersKeywordSeed = 0x8f37154bu;
/// A sorting group word whose top 20 bits are all set: the node is in no sorting group.
constexpr uint32_t kNoSortingGroupBits = 0xFFFFF000u;
/// The node's odd-negative-scale transform bit.
constexpr uint32_t kDrawOddNegativeScale = 1u << 2;
/// Lightmap indices of this value and above mean none.
constexpr uint16_t kDrawNoLightmap = 0xFFFE;

/// Draws the job's range `jobIndex`; a job past the ranges the selection made draws nothing.
void DrawRenderersGraphicsJobFunction(RenderJobContext* context, void* userData)
{
    // The cast holds because Draw creates the contexts it passes with this function as
    // DrawRenderersGraphicsJob.
    DrawRenderersGraphicsJob& graphicsJob = static_cast<DrawRenderersGraphicsJob&>(*context);
    const DrawRenderersJob& job = *static_cast<const DrawRenderersJob*>(userData);
    if (graphicsJob.jobIndex >= job.jobCount)
        return;
    const JobRange& range = job.ranges[graphicsJob.jobIndex];
    if (job.hasLightmapDecode)
    {
        // Both names are interned on first use only; later draw jobs reuse the ids.
        static const int32_t s_LightmapHDR = [] {
            int32_t id = -1;
            InternPropertyName(id, "quelt_Lightmap_HDR");
            return id;
        }();
        static const int32_t s_DynamicLightmapHDR = [] {
            int32_t id = -1;
            InternPropertyName(id, "quelt_DynamicLightmap_HDR");
            return id;
        }();
        ShaderParameterSheet& sheet = graphicsJob.passContext.GetGlobalSheet();
        // Index 0 is the baked vector and index 1 the real-time one, in the order Draw stored them
        // before launching the jobs.
        sheet.SetVector(s_LightmapHDR, job.lightmapDecode[0]);
        sheet.SetVector(s_DynamicLightmapHDR, job.lightmapDecode[1]);
    }
    DrawRenderersInputs inputs;
    // A null pointer tells DrawVisibleRenderers that preparation had nothing to hand over, so an
    // unfilled snapshot is not mistaken for an empty one.
    inputs.overrides = job.hasOverrides ? &job.overrides : nullptr;
    inputs.reflections = job.hasReflections ? &job.reflections : nullptr;
    inputs.volumes = job.hasVolumes ? &job.volumes : nullptr;
    inputs.firstCallbackNode = job.firstCallbackNode;
    inputs.calledUpToQueue = job.calledUpToQueue[graphicsJob.jobIndex];
    // With three ranges only job 2 gets true. It draws the callback nodes left over after the last
    // item, which would otherwise be called once per range.
    inputs.lastRange = graphicsJob.jobIndex == job.jobCount - 1;
    DrawVisibleRenderers(job.items + range.m_Start, static_cast<size_t>(range.m_Count), job.lighting->m_RenderNodeQueue,
        *job.lighting, job.settings, graphicsJob.passContext, inputs);
}

// Whoever takes the count from 1 to 0 destroys the job. The acquire-release order makes what the
// other holders wrote visible to that last one before it frees anything.
void ReleaseDrawRenderersJob(DrawRenderersJob* job)
{
    if (job->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Jobs behind this fence use the items, the ranges and the scene data, so it has to complete
    // before those are let go.
    SyncFence(job->fence);
    if (job->lighting != nullptr)
        job->lighting->Release();
    FreeMemory(job->items, kMemTempJobAlloc);
    // The job was built by placement new in a raw block, so its destructor is run by hand, which
    // also frees the volume records, before the block goes back under the label it was allocated
    // with.
    job->~DrawRenderersJob();
    FreeMemory(job, kMemTempJobAlloc);
}

// A slot's own queue wins when it is 0 or more; a negative one defers to the shader. Slot -1 with
// a shader queue of 2000 gives 2000, while slot 2450 gives 2450. A shader without a parsed form
// gives 0.
int32_t SlotRenderQueue(const RenderNodeMaterial& slot, const Shader& shader)
{
    if (slot.m_CustomRenderQueue >= 0)
        return slot.m_CustomRenderQueue;
    const ParsedShader* form = shader.GetParsedForm();
    return form != nullptr ? form->GetRenderQueue() : 0;
}

// Packs the state into a word that brings similar draws together: bits 0 to 15 hold the property
// hash, 16 to 23 the owner, 24 to 31 shader and keywords. Hash 0x12345678, owner 0x0A03 and shader
// bits 0x7F give 0x7F035678. Instancing materials contribute no property hash, so nodes that
// differ only in properties can stay neighbours. The parts are truncated, so different states can
// share a key; it serves for ordering, and DrawVisibleRenderers compares the material and pass
// pointers themselves.
uint32_t DrawStateKey(const RenderNode& node, const MaterialSharedState& state, const Shader& shader)
{
    const uint32_t block = state.HasFlag(kMaterialStateInstancing) ? 0u : (node.m_CustomPropertiesHash & 0xFFFFu);
    const ShaderKeywordBits& keywords = state.GetKeywordBits();
    const uint32_t keywordHash = XXH32(keywords.words, sizeof(keywords.words), kDrawRenderersKeywordSeed);
    const uint32_t shaderBits = (static_cast<uint32_t>(shader.GetInstanceID()) ^ keywordHash) & 0xFFu;
    return block | (static_cast<uint32_t>(state.GetOwner()) & 0xFFu) << 16 | shaderBits << 24;
}

/// Whether item `a` draws before item `b` under `flags`.
bool DrawsBefore(const DrawRenderersItem& a, const DrawRenderersItem& b, const RenderNode* nodes, uint32_t flags)
{
    // The criteria run from the most to the least significant: a step returns only when it tells
    // the items apart and otherwise leaves the choice to the next.
    const RenderNode& na = nodes[a.nodeIndex];
    const RenderNode& nb = nodes[b.nodeIndex];
    if ((flags & kDrawSortSortingKey) != 0 && na.m_RendererData.m_SortingValue != nb.m_RendererData.m_SortingValue)
        return na.m_RendererData.m_SortingValue < nb.m_RendererData.m_SortingValue;
    if ((flags & kDrawSortRenderQueue) != 0 && a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if ((flags & kDrawSortDistance) != 0)
    {
        // A NaN compares false with everything, which would break the strict weak ordering
        // std::sort relies on. Numbers therefore come before NaNs, and two NaNs tie and go on to
        // the next criterion.
        if (std::isnan(a.sortDistance) || std::isnan(b.sortDistance))
        {
            if (std::isnan(a.sortDistance) != std::isnan(b.sortDistance))
                return std::isnan(b.sortDistance);
        }
        else if (a.sortDistance != b.sortDistance)
        {
            // Smaller values come first. By camera distance the value is a negated square, so
            // objects 3 and 5 units away have -9 and -25 and the farther one draws first.
            return a.sortDistance < b.sortDistance;
        }
        const uint32_t ga = na.m_RendererData.m_SortingGroupWord;
        const uint32_t gb = nb.m_RendererData.m_SortingGroupWord;
        // Two nodes outside any group tie even if their low 12 bits differ. If only one is
        // outside, its word is at least 0xFFFFF000, so it lands after the grouped one: 0x00001005
        // precedes 0xFFFFF003.
        if (!((ga & kNoSortingGroupBits) == kNoSortingGroupBits && (gb & kNoSortingGroupBits) == kNoSortingGroupBits) && ga != gb)
            return ga < gb;
        if (na.m_RendererHalfword != nb.m_RendererHalfword)
            return na.m_RendererHalfword < nb.m_RendererHalfword;
        // Slots of one node share their distance, so the slot number decides between them when
        // their state keys differ.
        if (a.nodeIndex == b.nodeIndex && a.stateKey != b.stateKey && a.materialIndex != b.materialIndex)
            return a.materialIndex < b.materialIndex;
    }
    if ((flags & kDrawSortCoarseDistance) != 0)
    {
        // The top byte of a float is its sign and the upper seven exponent bits, so a bucket spans
        // a factor of four: 2 up to 8 share 0x40. The bytes compare unsigned, so negated squares
        // sort the other way round from the exact distance: -4 (0xC0) comes before -9 (0xC1), the
        // nearer object first. Using the bits also gives NaNs a fixed place.
        uint32_t da = 0;
        uint32_t db = 0;
        std::memcpy(&da, &a.sortDistance, sizeof(da));
        std::memcpy(&db, &b.sortDistance, sizeof(db));
        if ((da >> 24) != (db >> 24))
            return (da >> 24) < (db >> 24);
    }
    if ((flags & kDrawSortStaticBatches) != 0)
    {
        // Statically batched nodes come before the rest, and the two kinds are then ordered by
        // different keys.
        const bool ba = na.m_RendererData.m_StaticBatchSubMeshCount != 0;
        const bool bb = nb.m_RendererData.m_StaticBatchSubMeshCount != 0;
        if (ba != bb)
            return ba;
        if (ba)
        {
            // State, then mesh batch, then first submesh puts draws that could be joined next to
            // each other. The last of these comparisons returns in either case, so two static
            // items do not reach the criteria further down.
            if (a.stateKey != b.stateKey)
                return a.stateKey < b.stateKey;
            // Compared as signed numbers, so an id with its top bit set comes before the positive
            // ones.
            if (na.m_MeshBatchID != nb.m_MeshBatchID)
                return static_cast<int32_t>(na.m_MeshBatchID) < static_cast<int32_t>(nb.m_MeshBatchID);
            return na.m_RendererData.m_StaticBatchFirstSubMesh < nb.m_RendererData.m_StaticBatchFirstSubMesh;
        }
        // The lightmap indices are compared as a single word. DrawVisibleRenderers applies the
        // pass again when this same word changes, so grouping equal words saves pass changes.
        uint32_t la = 0;
        uint32_t lb = 0;
        std::memcpy(&la, na.m_RendererData.m_LightmapIndex, sizeof(la));
        std::memcpy(&lb, nb.m_RendererData.m_LightmapIndex, sizeof(lb));
        if (la != lb)
            return la < lb;
        if (a.stateKey != b.stateKey)
            return a.stateKey < b.stateKey;
        // Descending, unlike the state key: higher mesh batch ids first, and higher subsets first
        // within one id.
        if (a.batchKey != b.batchKey)
            return a.batchKey > b.batchKey;
    }
    // Matters only without kDrawSortDistance, whose branch has already separated differing values
    // in ascending order.
    if ((flags & kDrawSortOrderDescending) != 0 && na.m_RendererHalfword != nb.m_RendererHalfword)
        return na.m_RendererHalfword > nb.m_RendererHalfword;
    // std::sort does not keep tied items in their original order, so the node index settles what
    // the flags leave equal between nodes.
    return a.nodeIndex < b.nodeIndex;
}

// Scheduled by preparation on the job's fence. It fills the items, the ranges and the per-range
// callback data, which other code may read only after it has finished.
void SelectDrawRenderersJob(void* userData)
{
    DrawRenderersJob& job = *static_cast<DrawRenderersJob*>(userData);
    const RenderNodeQueue& queue = job.lighting->m_RenderNodeQueue;
    SelectDrawRenderersItems(job.settings, queue.GetNodes(), queue.GetNodeCount(), job.items, job.itemCount);
    // The prepared job count goes in and the number of ranges made comes out. An empty selection
    // skips the split and leaves 0, which makes the launched draw jobs return at once.
    job.jobCount = job.itemCount == 0 ? 0 : CalculateFixedJobRanges(job.ranges, static_cast<int64_t>(job.itemCount), job.jobCount);
    // The callback nodes follow the renderers' nodes: the draw jobs need not walk those.
    uint32_t first = 0;
    while (first < queue.GetNodeCount() && !IsProjectorNode(queue.GetNode(first)))
        ++first;
    // Equals the node count when the queue holds no callback node.
    job.firstCallbackNode = first;
    // The lowest value stands for no earlier items, so the first range treats no callback as
    // already called.
    int32_t highest = INT32_MIN;
    for (int32_t r = 0; r < job.jobCount; ++r)
    {
        // Stored before this range's own items are counted in. Ranges whose highest queues are
        // 2000, 2450 and 2100 get the lowest value, 2000 and 2450, so a later range does not
        // repeat the callbacks an earlier one drew.
        job.calledUpToQueue[r] = highest;
        const JobRange& range = job.ranges[r];
        for (int64_t i = range.m_Start; i < range.m_Start + range.m_Count; ++i)
            highest = std::max<int32_t>(highest, job.items[i].renderQueue);
    }
}

/// The most items a node can give: one per material slot and pass name.
size_t MaxDrawRenderersItems(const RenderNode* nodes, uint32_t nodeCount, const DrawRenderersSettings& settings)
{
    // The pass name list ends at the first -1 or at its full length.
    int32_t names = 0;
    while (names < kDrawRenderersMaxPassNames && settings.shaderPassNames[names] != -1)
        ++names;
    size_t slots = 0;
    for (uint32_t i = 0; i < nodeCount; ++i)
        slots += static_cast<size_t>(std::max(nodes[i].m_MaterialCount, 0));
    // Nodes with 2 and 3 slots and two pass names give 10. The bound holds because
    // FindShaderPassByName yields at most one pass per name, and SelectDrawRenderersItems relies
    // on it since it does not check the room left.
    return slots * static_cast<size_t>(names);
}
} // namespace

// Returns the index of the first pass whose LightMode tag has the value `passName`, or -1 if there
// is none or the material disables that name.
int32_t FindShaderPassByName(const SubShader& subShader, const MaterialSharedState& material, int32_t passName)
{
    const dynamic_array<int32_t>& disabled = material.GetDisabledPasses();
    // The binary search needs the material's disabled list to be sorted by id. One hit rules out
    // the name for the whole subshader, so no later pass is tried.
    if (std::binary_search(disabled.begin(), disabled.end(), passName))
        return -1;
    for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
    {
        const std::map<int32_t, int32_t>& tags = subShader.GetPass(i)->GetTags();
        // A pass without a LightMode tag cannot match, whatever name is asked for.
        const auto found = tags.find(kShaderTagLightMode);
        if (found != tags.end() && found->second == passName)
            return i;
    }
    return -1;
}

// Goes through nodes, material slots and pass names, writes an item per match and then sorts them.
// `out` needs room for MaxDrawRenderersItems entries. It reads only its arguments and the objects
// the nodes point to.
void SelectDrawRenderersItems(const DrawRenderersSettings& settings, const RenderNode* nodes, uint32_t nodeCount,
    DrawRenderersItem* out, size_t& outCount)
{
    outCount = 0;
    const bool motionFilter = (settings.rendererConfiguration & kDrawPerObjectMotionVectors) != 0;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = nodes[n];
        // A callback node draws through its callback, never as an item: its layer field holds its
        // render queue and its material slots are not a renderer's.
        if (IsProjectorNode(node))
            continue;
        // The layer range is tested before the shift, because shifting a 32-bit value by a
        // negative count or by 32 and more is undefined. Layer 5 tests mask bit 0x20.
        if (node.m_Materials == nullptr || node.m_Layer < 0 || node.m_Layer > 31 || (settings.layerMask & (1u << node.m_Layer)) == 0)
            continue;
        if (motionFilter)
        {
            // Only what moves, or asks for motion vectors regardless, draws into the motion pass.
            const uint32_t motion = node.m_RendererData.m_FlagsB;
            // Bit 1 forces the node in; the two-bit field above it counts as no motion when it is
            // 2, so flags of 0x08 mean no motion and 0x02 mean forced.
            const bool forced = (motion & 0x02u) != 0;
            const bool noMotion = ((motion >> 2) & 0x03u) == 2;
            // Matrix elements within 1e-5 count as unchanged, and the loop ends at the first
            // larger difference. A NaN fails the comparison and so counts as movement.
            bool still = true;
            for (int32_t i = 0; i < 16 && still; ++i)
                still = std::fabs(node.m_RendererData.m_WorldMatrix.m_Data[i] - node.m_RendererData.m_PreviousWorldMatrix.m_Data[i]) <= 1e-5f;
            // A node marked as having no motion stays in even when it stands still;
            // DrawVisibleRenderers then writes 0 as the second component of its motion parameters.
            if (!forced && still && !noMotion)
                continue;
        }
        const Vector3f& centre = node.m_RendererData.m_WorldBounds.m_Center;
        const Matrix4x4f& view = settings.worldToCamera;
        const float depth = view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
        // Both choices measure the centre of the bounds and are the same for all slots of the
        // node. The squared length is enough for ordering and is negated so that far objects get
        // the smaller value.
        const float distance = settings.sortByDepth != 0 ? depth : -SqrMagnitude(centre - settings.cameraPosition);
        for (int32_t slot = 0; slot < node.m_MaterialCount; ++slot)
        {
            MaterialSharedState* state = node.m_Materials[slot].m_SharedState;
            Shader* shader = state != nullptr ? state->GetShader() : nullptr;
            const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
            // GetActiveSubShader below needs a parsed form with at least one subshader. A skipped
            // slot still uses up its number, so later slots keep their submesh.
            if (form == nullptr || form->GetSubShaderCount() == 0)
                continue;
            const int32_t queue = SlotRenderQueue(node.m_Materials[slot], *shader);
            if (queue < settings.renderQueueMin || queue > settings.renderQueueMax)
                continue;
            const SubShader& subShader = form->GetActiveSubShader();
            // One slot can give several items, one for each listed name its subshader has a pass
            // for.
            for (int32_t name = 0; name < kDrawRenderersMaxPassNames && settings.shaderPassNames[name] != -1; ++name)
            {
                const int32_t passIndex = FindShaderPassByName(subShader, *state, settings.shaderPassNames[name]);
                if (passIndex < 0)
                    continue;
                DrawRenderersItem& item = out[outCount++];
                item.shader = shader;
                item.stateKey = DrawStateKey(node, *state, *shader);
                item.nodeIndex = n;
                // The item keeps 16 bits, so 40000 becomes 32767 instead of wrapping to a negative
                // queue. The range test above used the full value.
                item.renderQueue = static_cast<int16_t>(std::clamp(queue, -32768, 32767));
                // Slots count on from the node's first submesh in its static batch: first submesh
                // 4 and slot 2 give subset 6.
                item.subsetIndex = static_cast<uint16_t>(node.m_RendererData.m_StaticBatchFirstSubMesh + slot);
                item.materialIndex = static_cast<uint16_t>(slot);
                item.sortDistance = distance;
                item.negativeDepth = -depth;
                // Puts the mesh batch id above the subset, so id 3 with subset 2 gives 0x00030002.
                item.batchKey = node.m_MeshBatchID << 16 | item.subsetIndex;
                item.materialState = state;
                item.pass = subShader.GetPass(passIndex);
                item.passIndex = passIndex;
            }
        }
    }
    // Without sort flags the items stay in node, slot and pass name order.
    if (settings.sortFlags != 0 && outCount > 1)
    {
        const uint32_t flags = settings.sortFlags;
        std::sort(out, out + outCount,
            [nodes, flags](const DrawRenderersItem& a, const DrawRenderersItem& b) { return DrawsBefore(a, b, nodes, flags); });
    }
}

DrawRenderersSettings ReadDrawRenderersSettings(const DrawRenderersCommand& command)
{
    DrawRenderersSettings settings;
    // Copies raw bytes, so the command's storage has to hold at least a whole
    // DrawRenderersSettings in the same layout.
    std::memcpy(static_cast<void*>(&settings), command.settings, sizeof(settings));
    return settings;
}

// Returns null after an error for cull results that are not live, and null without an error when
// there are no nodes. Draw accepts null, so callers need not tell the two apart.
DrawRenderersJob* DrawRenderersCommand::Prepare(DrawRenderersCommand& command, JobBatchDispatcher& dispatcher)
{
    CullResults* results = command.GetCullResults();
    if (!IsLiveScriptableCullResults(results))
    {
        ReportError("A valid CullResults must be assigned to DrawRenderers");
        return nullptr;
    }
    return PrepareDrawRenderersJob(command, results->GetOrCreateSharedSceneData(), dispatcher);
}

// Gathers what the jobs will need while still on the calling thread, then schedules the selection
// as its last step. A non-null result has to go to Draw, which releases it.
DrawRenderersJob* PrepareDrawRenderersJob(const DrawRenderersCommand& command, SharedSceneData& lighting,
    JobBatchDispatcher& dispatcher)
{
    const DrawRenderersSettings settings = ReadDrawRenderersSettings(command);
    const RenderNodeQueue& queue = lighting.m_RenderNodeQueue;
    const uint32_t nodeCount = queue.GetNodeCount();
    // Leaves before anything is allocated or referenced, so there is nothing to undo.
    if (nodeCount == 0)
        return nullptr;

    void* block = AllocateMemory(sizeof(DrawRenderersJob), alignof(DrawRenderersJob), kMemTempJobAlloc, kAllocateOptionNone,
        __FILE__, __LINE__);
    DrawRenderersJob* job = new (block) DrawRenderersJob();
    job->settings = settings;
    // The jobs may outlive the caller's hold on the scene data; ReleaseDrawRenderersJob gives this
    // reference back.
    lighting.AddReference();
    job->lighting = &lighting;
    // Without workers the draws still run, on the calling thread.
    job->jobCount = std::max(CalculateJobCountCappedByWorkers(nodeCount, kDrawRenderersNodesPerJob), 1);
    // Kept apart because the selection job overwrites jobCount, possibly while Draw is deciding
    // how many jobs to launch.
    job->preparedJobCount = job->jobCount;
    // The blocks' device states are made now, on this thread, for the draw jobs to share.
    GfxDevice* device = GetGfxDevice();
    if (command.overrides != nullptr && !command.overrides->empty() && device != nullptr)
    {
        CreateRenderStateOverrideStates(command.overrides->data(), static_cast<int32_t>(command.overrides->size()), *device,
            job->overrides);
        job->hasOverrides = true;
    }
    // Without a probe object hasReflections stays false, and the draws then use cleared blend
    // data.
    if ((settings.rendererConfiguration & kDrawPerObjectReflectionProbes) != 0)
        if (const ReflectionProbes* probes = GetReflectionProbes())
        {
            job->reflections.Assign(probes->GetSnapshot());
            job->hasReflections = true;
        }
    // Light probes and probe volumes both read the volume records, so either flag is enough to
    // fetch them.
    if ((settings.rendererConfiguration & (kDrawPerObjectLightProbes | kDrawPerObjectProbeVolumes)) != 0)
        if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager(); manager != nullptr && manager->IsActive())
        {
            job->volumes = manager->GetRenderData();
            job->hasVolumes = true;
        }
    // Walks the nodes once up front so that the selection job has its full buffer and allocates
    // none itself.
    const size_t capacity = MaxDrawRenderersItems(queue.GetNodes(), nodeCount, settings);
    if (capacity != 0)
        job->items = static_cast<DrawRenderersItem*>(AllocateMemory(sizeof(DrawRenderersItem) * capacity, alignof(DrawRenderersItem),
            kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    // No selection is scheduled and no draw job will be launched. The job itself is still
    // returned, so it must still go to Draw to be freed.
    if (job->items == nullptr)
    {
        job->jobCount = 0;
        job->preparedJobCount = 0;
        return job;
    }
    // From here on the items, counts and ranges belong to the selection job until the fence
    // completes, so whatever it reads has to be set above this line.
    dispatcher.ScheduleJob(job->fence, &SelectDrawRenderersJob, job);
    return job;
}

// Launches the draw jobs and uses up the reference Prepare handed out, so a job can be drawn once.
void DrawRenderersCommand::Draw(DrawRenderersJob* job)
{
    if (job == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    // The number of draw jobs is fixed here; the selection says how many of them have a range.
    const int32_t launched = job->preparedJobCount;
    if (launched > 0 && device != nullptr)
    {
        // The draw jobs read the per-object light lists; they are complete before any job starts.
        SyncFence(job->lighting->m_PerObjectLightsFence);
        // Stored before the launch because the draw jobs read them without further
        // synchronisation. The selection job may still be running, but it does not touch these
        // fields.
        if (const LightmapSettings* lightmaps = GetLightmapSettings())
        {
            job->lightmapDecode[0] = lightmaps->GetBakedLightmapDecodeValues();
            job->lightmapDecode[1] = lightmaps->GetRealtimeLightmapDecodeValues();
            job->hasLightmapDecode = true;
        }
        // Holds one context per launched job, so the prepared count must not exceed kMaxJobRanges.
        RenderJobContext* contexts[kMaxJobRanges];
        for (int32_t i = 0; i < launched; ++i)
        {
            contexts[i] = DrawRenderersGraphicsJob::Create(*job, i, GetGlobalShaderState());
        }
        // The device releases each context once its job ran.
        device->ExecuteRenderJobs(launched, &DrawRenderersGraphicsJobFunction, contexts, job, &job->fence);
    }
    else
    {
        // Without a device the selection may still be running even though nothing will draw its
        // items.
        SyncFence(job->fence);
    }
    // If other references remain the job lives on, but this function's claim ends here.
    ReleaseDrawRenderersJob(job);
}

// Frees the command's block list; clearing the pointer makes a second call do nothing. A prepared
// job does not need the list, since it holds its own device states.
void DrawRenderersCommand::Cleanup(DrawRenderersCommand& command)
{
    if (command.overrides == nullptr)
        return;
    command.overrides->~dynamic_array<TaggedRenderStateOverride>();
    FreeMemory(command.overrides, kMemTempJobAlloc);
    command.overrides = nullptr;
}

// Walks the items in order, updates the per-object data and adds each item to the batcher's
// current run. The pass is applied again only when something it depends on has changed, so runs
// are as long as the sort order lets them be. Items must refer to nodes of `queue`.
void DrawVisibleRenderers(const DrawRenderersItem* items, size_t count, const RenderNodeQueue& queue, SharedSceneData& lighting,
    const DrawRenderersSettings& settings, GlobalShaderState& context, const DrawRenderersInputs& inputs)
{
    if (count == 0)
        return;
    const RenderNode* nodes = queue.GetNodes();
    const DrawRenderersOverrides* overrides = inputs.overrides;
    const ReflectionProbeSnapshot* reflections = inputs.reflections;
    RenderBatcher batcher(nodes, (settings.drawFlags & kDrawFlagDynamicBatching) != 0, (settings.drawFlags & kDrawFlagInstancing) != 0,
        context.AreGraphicsJobsEnabled());
    BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams();
    // Both are used without further checks below, for instance when the transform sign is written.
    if (batcher.GetDevice() == nullptr || builtins == nullptr)
        return;
    LodFadeState lodFade;
    lodFade.Init(batcher);
    const bool lightmapped = (settings.rendererConfiguration & kDrawPerObjectLightmaps) != 0;
    LightmapScaleOffsetSetter lightmapScaleOffset;
    if (lightmapped)
        lightmapScaleOffset.Init(batcher);
    const bool motionVectors = (settings.rendererConfiguration & kDrawPerObjectMotionVectors) != 0;
    const bool lightProbes = (settings.rendererConfiguration & kDrawPerObjectLightProbes) != 0;
    const bool reflectionProbes = (settings.rendererConfiguration & kDrawPerObjectReflectionProbes) != 0;
    ReflectionProbeState reflectionState;
    if (reflectionProbes)
        reflectionState.Init(batcher);
    LightProbeSHState lightProbeSH;
    if (lightProbes)
        lightProbeSH.Init(batcher);
    const bool probeVolumes = (settings.rendererConfiguration & kDrawPerObjectProbeVolumes) != 0;
    ProbeVolumeState probeVolume;
    if (probeVolumes)
        probeVolume.Init(batcher, GetDefaultLightProbeProxyVolumeRenderData());
    static const DrawRenderersBuiltins s_Builtins;
    const int32_t lightIndicesVector = s_Builtins.lightIndices;
    // Null unless light indices were asked for, which switches off the light list step in the
    // loop.
    const PerObjectLightsOutput* perObject =
        (settings.rendererConfiguration & kDrawPerObjectLightIndices) != 0 ? lighting.m_PerObjectLights : nullptr;

    // This and the trackers below are compared only while `applied` is true, and they are written
    // together when it is set, so their starting values have no effect.
    const MaterialSharedState* appliedMaterial = nullptr;
    const ShaderPass* appliedPass = nullptr;
    int32_t appliedTransform = -100;
    uint32_t appliedLightmaps = 0;
    uint32_t appliedBatchingBits = 0;
    bool applied = false;
    // No real count is -1, so the first item to reach the light list step writes its vector even
    // when it has no lights.
    int64_t lastLightOffset = -1;
    int64_t lastLightCount = -1;
    // The callback nodes below the queue range, and those an earlier range called, are passed by.
    int32_t highestQueue = inputs.calledUpToQueue;
    // With a queue minimum of 2500 and callbacks already called up to 2000, the callbacks up to
    // 2499 are passed by. Subtracting 1 from INT32_MIN would overflow, hence the separate case.
    uint32_t nextCallback = SkipDueProjectors(queue, inputs.firstCallbackNode,
        std::max<int32_t>(highestQueue, settings.renderQueueMin == INT32_MIN ? INT32_MIN : settings.renderQueueMin - 1));
    for (size_t i = 0; i < count; ++i)
    {
        const DrawRenderersItem& item = items[i];
        const RenderNode& node = nodes[item.nodeIndex];
        // Only a rise above the highest queue so far can make a callback due. If the items are not
        // sorted by queue, going back down calls nothing again.
        if (item.renderQueue > highestQueue)
        {
            highestQueue = item.renderQueue;
            if (IsProjectorDue(queue, nextCallback, highestQueue))
            {
                // A callback draws on its own: what is pending goes first, and the next item
                // applies its pass again over whatever the callback left bound.
                batcher.Flush();
                // The last pass applied may have left the instancing keyword on, and the
                // callback's draws would otherwise inherit it.
                context.GetKeywords().Disable(GetInstancingKeywordIndex());
                applied = false;
                DrawDueProjectors(queue, nextCallback, highestQueue, context);
            }
        }
        const int32_t sign = GetLodFadeSignClass(node.m_LODFade);
        const bool oddNegative = (node.GetTransformType() & kDrawOddNegativeScale) != 0;
        // Folds both facts into one number without overlap: class 1 with an odd negative scale
        // gives 3, class -1 without one gives -2.
        const int32_t transform = sign * 2 + (oddNegative ? 1 : 0);
        // A copy: the steps below withdraw instancing for this draw only and leave the node's
        // flags alone.
        uint32_t batchingFlags = node.m_DrawFlags;

        // A node's list ends where the next one's begins, so the offset after the node's own has
        // to exist.
        if (perObject != nullptr && lightIndicesVector >= 0 && item.nodeIndex + 1 < perObject->offsets.size())
        {
            const uint32_t first = perObject->offsets[item.nodeIndex] & kPerObjectLightsOffsetMask;
            const uint32_t end = perObject->offsets[item.nodeIndex + 1] & kPerObjectLightsOffsetMask;
            const int64_t lightCount = end > first ? int64_t(end - first) : 0;
            // Compares the lights themselves and not where they are stored. If lights 4 and 7 are
            // listed at offset 10 for one node and at 30 for the next, the second keeps the
            // written vector (10, 2), which still leads to the same lights.
            bool same = lightCount == lastLightCount;
            for (int64_t l = 0; same && l < lightCount; ++l)
                same = perObject->entries[size_t(first + l)].lightIndex == perObject->entries[size_t(lastLightOffset + l)].lightIndex;
            if (!same)
            {
                batcher.WriteBuiltinVector(lightIndicesVector, Vector4f(float(first), float(lightCount), 0.0f, 0.0f));
                lastLightOffset = first;
                lastLightCount = lightCount;
            }
        }
        uint32_t lightmaps = 0;
        // Read whether or not lightmaps were asked for, since a change in this word makes the pass
        // be applied again below.
        std::memcpy(&lightmaps, node.m_RendererData.m_LightmapIndex, sizeof(lightmaps));
        // A node with a lightmap in its first index is kept out of instanced runs; 0xFFFE and
        // 0xFFFF mean it has none and change nothing.
        if ((settings.rendererConfiguration & kDrawPerObjectLightmaps) != 0 && node.m_RendererData.m_LightmapIndex[0] < kDrawNoLightmap)
            batchingFlags &= ~kRenderBatcherMayInstance;
        if (lightmapped)
            lightmapScaleOffset.Apply(node);
        if (lightProbes)
        {
            const LightProbeContext& probes = lighting.m_LightProbeContext;
            ApplyLightProbeSH(lightProbeSH, probes, node,
                RenderNodeUsesLightProbes(node, probes.m_Coefficients != nullptr, inputs.volumes != nullptr));
            // A volume's coefficients come from its texture, not from per-instance values.
            if (inputs.volumes != nullptr && RenderNodeUsesLightProbes(node, false, true))
                batchingFlags &= ~kRenderBatcherMayInstance;
        }
        if (probeVolumes)
        {
            // Without volume records the index is forced to -1, whatever the node says, and the
            // default record is used. Neighbours in the same volume cause no update.
            const int16_t volume = inputs.volumes != nullptr ? node.m_LightProbeProxyVolumeIndex : int16_t(-1);
            if (volume != probeVolume.GetLastIndex())
                probeVolume.Update(volume, inputs.volumes != nullptr ? GetLightProbeProxyVolumeRenderData(*inputs.volumes, volume)
                                                                   : GetDefaultLightProbeProxyVolumeRenderData());
        }
        if (reflectionProbes)
        {
            // Without a snapshot the data is cleared, so an object does not inherit the blend of
            // the one drawn before it.
            ReflectionProbeBlendData blend;
            if (reflections != nullptr)
                ResolveReflectionProbeBlend(node, *reflections, reflections->defaultBlendData, blend);
            else
                ClearReflectionProbeBlendData(blend);
            reflectionState.Update(blend);
        }
        lodFade.Set(node.m_LODFade);
        // All four built-ins have to exist, since the writes below use their indices unchecked. If
        // one is missing, the flush per object is skipped as well.
        if (motionVectors && s_Builtins.motionParams >= 0 && s_Builtins.previousM >= 0 && s_Builtins.previousVP >= 0 &&
            s_Builtins.nonJitteredVP >= 0)
        {
            // Each object's own previous matrix: what is pending draws with the previous one's first.
            batcher.Flush();
            batcher.WriteBuiltinMatrix(s_Builtins.previousVP, settings.previousViewProjection);
            batcher.WriteBuiltinMatrix(s_Builtins.nonJitteredVP, settings.nonJitteredViewProjection);
            batcher.WriteBuiltinMatrix(s_Builtins.previousM, node.m_RendererData.m_PreviousWorldMatrix);
            const uint32_t motion = node.m_RendererData.m_FlagsB;
            // Flags of 0x0A give (1, 0, -0.001, 0): bit 1 forces motion and the field above it is
            // 2. Flags of 0 give (0, 1, -0.001, 0).
            batcher.WriteBuiltinVector(s_Builtins.motionParams,
                Vector4f((motion & 0x02u) != 0 ? 1.0f : 0.0f, ((motion >> 2) & 0x03u) == 2 ? 0.0f : 1.0f, -0.001f, 0.0f));
        }

        // Only these two bits decide whether a node can stay in an instanced run, so other
        // differences in the flags do not end one.
        const uint32_t batchingBits = batchingFlags & (kRenderBatcherMayInstance | kRenderBatcherProceduralInstancing);
        const bool instanced = (batcher.GetStateFlags() & kRenderBatcherStateInstanced) != 0;
        // The batching bits count only while the current run is instanced; a plain run goes on
        // when they change.
        bool apply = !applied || item.materialState != appliedMaterial || item.pass != appliedPass || transform != appliedTransform ||
            lightmaps != appliedLightmaps || (instanced && batchingBits != appliedBatchingBits);
        // Reached when the pass could stay but the node's property block differs from the run's. A
        // plain run cannot hold two blocks, so it needs a new apply; an instanced one may take the
        // node in, depending on the block's layout.
        if (!apply && node.m_CustomPropertiesHash != batcher.GetRunPropertyHash())
        {
            if (!instanced)
            {
                apply = true;
            }
            else if (node.m_CustomPropertiesLayoutHash != batcher.GetRunInstancingHash())
            {
                // A layout hash of 0 is accepted and the run continues under it. Another layout
                // that differs from the run's makes the pass be applied again.
                const bool compatible = node.m_CustomPropertiesLayoutHash == 0;
                batcher.SetRunInstancing(node.m_CustomPropertiesLayoutHash, compatible);
                apply = !compatible;
            }
            else
            {
                // With the same layout, the run goes on only if its block's values can be supplied
                // per instance.
                apply = !batcher.IsRunBlockInstanceable();
            }
        }
        if (apply)
        {
            // Pending items have to be drawn under the old keywords, transform sign and pass, so
            // the flush comes before any of these change.
            batcher.Flush();
            SetLodFadeKeywords(context, sign);
            SetWorldTransformSign(*builtins, oddNegative);
            batcher.ApplyShaderPass(context, *item.materialState, item.shader, item.pass, item.passIndex, batchingFlags, false, nullptr,
                PickRenderStateOverride(overrides, item.shader));
            appliedMaterial = item.materialState;
            appliedPass = item.pass;
            appliedTransform = transform;
            appliedLightmaps = lightmaps;
            appliedBatchingBits = batchingBits;
            applied = true;
        }
        // Only records the item; it may be drawn at a later flush, which is why state changes
        // above flush first and the loop is followed by a last flush.
        batcher.Add(item.nodeIndex, item.subsetIndex);
    }
    batcher.Flush();
    // Leaves the keyword off for the callbacks below and for later users of the context.
    context.GetKeywords().Disable(GetInstancingKeywordIndex());
    // Reaches the callbacks beyond the last item: if the items end at queue 2450 and the maximum
    // is 5000, a callback at 3000 is drawn here.
    if (inputs.lastRange)
        DrawDueProjectors(queue, nextCallback, settings.renderQueueMax, context);
}
