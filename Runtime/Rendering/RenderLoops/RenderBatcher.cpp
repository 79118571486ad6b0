/*
 * Turns a loop's stream of items into draw calls. ApplyShaderPass draws what is pending, sets the
 * instancing keywords, applies the pass and stores its result, flags and instancing layout. Items
 * then either join the pending list or are drawn alone, and Flush sends the list through
 * DrawItems, which picks the single or the batched callback. Values recorded between items wait in
 * the pending properties until the next item applies them to the current program. Draws read the
 * stored pass state, so it may change only after a flush.
 */
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
uint32_t ShaderDisableBatching(const Shader* shader)
{
    // A null shader or one without a parsed form counts as 0, batching allowed. The mask keeps the
    // value within the two bits it has in the pass flags.
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    const int32_t value = form != nullptr ? form->GetDisableBatching() : 0;
    return uint32_t(value) & 3u;
}

/// Draws one item through its node's draw callback with the node's world matrix.
void DrawNodeAlone(const RenderNode* nodes, const RenderBatcherItem& item, int32_t passResult)
{
    const RenderNode& node = nodes[item.m_NodeIndex];
    if (node.m_DrawCallback == nullptr)
        return;
    SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
    node.m_DrawCallback(nodes, item.m_NodeIndex, uint32_t(passResult), int32_t(item.m_SubMeshIndex));
}
} // namespace

RenderBatcher::RenderBatcher(const RenderNode* nodes, bool allowDynamicBatching, bool requestInstancing, bool graphicsJobs)
    : m_PendingProperties(kMemTempAlloc)
    , m_PendingItems(kMemTempAlloc)
    , m_DynamicBatching(allowDynamicBatching)
    , m_InstancingEnabled(requestInstancing && IsGpuInstancingSupported())
    , m_GraphicsJobs(graphicsJobs)
    , m_Nodes(nodes)
{
    BindDevice();
    m_PendingItems.reserve(kRenderBatcherReservedItems);
}

RenderBatcher::~RenderBatcher() = default;

void RenderBatcher::BindDevice()
{
    m_Device = GetGfxDevice();
    m_BuiltinParams = m_Device != nullptr ? &m_Device->GetBuiltinParamValues() : nullptr;
}

// An empty layout has a maximum instance count of 0, which is how AddItem and DrawItems recognise
// a pass that is not instanced. The remembered programs are cleared with it; otherwise the next
// instanced pass with the same programs would skip the rebuild and keep the empty layout.
void RenderBatcher::ResetInstancing()
{
    m_Instancing.Reset();
    std::memset(m_CachedLayout, 0, sizeof(m_CachedLayout));
}

void RenderBatcher::ApplyShaderPass(GlobalShaderState& context, MaterialSharedState& material, Shader* shader,
    ShaderPass* pass, int32_t passIndex, uint32_t batchingFlags, bool multiPass, GrabPassMap* grabMap,
    const RenderStateOverride* override)
{
    // Items still pending were added under the pass applied before: they draw with it. The next
    // item opens a run under this pass.
    Flush();
    // Sends the next item through the key branch of AddItem even if its node has the old key,
    // because m_RunMayJoin has to be worked out again from the new pass's flags.
    m_RunKeySet = false;
    const bool useInstancing = m_InstancingEnabled && material.HasFlag(kMaterialStateInstancing) && pass != nullptr &&
        pass->HasInstancingVariant();
    // The instanceable-block bit is left as it was. Batching-flag bits 1 and 2 land in state bits
    // 2 and 3: flags of 6 (may instance and procedural) become 12.
    m_StateFlags = uint8_t((m_StateFlags & ~(kRenderBatcherStateInstanced | (3u << 2))) |
        (useInstancing ? kRenderBatcherStateInstanced : 0u) |
        ((batchingFlags & (kRenderBatcherMayInstance | kRenderBatcherProceduralInstancing)) << kRenderBatcherStateBatchingFlagsShift));

    ShaderKeywordBits& keywords = context.GetKeywords();
    const int32_t instancingKeyword = GetInstancingKeywordIndex();
    const int32_t proceduralKeyword = GetProceduralInstancingKeywordIndex();
    // At most one of the two keywords stays on, and ordinary instancing wins when the item allows
    // both. They are set before the pass is applied, since that call works from this context.
    if (useInstancing && (batchingFlags & kRenderBatcherMayInstance) != 0)
    {
        keywords.Enable(instancingKeyword);
        keywords.Disable(proceduralKeyword);
    }
    else if ((batchingFlags & kRenderBatcherProceduralInstancing) != 0)
    {
        keywords.Disable(instancingKeyword);
        keywords.Enable(proceduralKeyword);
    }
    else
    {
        keywords.Disable(instancingKeyword);
        keywords.Disable(proceduralKeyword);
    }

    ShaderProgram* layout[kPassProgramSlots] = {};
    const bool stateCache = pass != nullptr && pass->GetKind() == kShaderPassNormal;
    const uint32_t result = pass != nullptr
        ? material.ApplyPassWithMaterialKeywords(context, shader, pass, passIndex, stateCache, grabMap, layout, override)
        : kShaderStateNoProgramMask;
    m_PassResult = int32_t(result);
    const bool failed = m_PassResult == kRenderBatcherPassFailed;
    // A failed result of -1 has bit 0 set, so it is masked out here or the pass would look
    // joinable. A result of 1 with several passes and a tag of 2 gives 1 + 2 + 8 = 11.
    m_PassFlags = uint8_t((failed ? 0u : (result & 1u)) | (multiPass ? kRenderBatcherPassMultiPass : 0u) |
        (ShaderDisableBatching(shader) << kRenderBatcherPassDisableBatchingShift));

    // The test is on the instancing keyword, so a procedurally instanced pass also gets the empty
    // layout and its items follow the uninstanced path.
    if (failed || !keywords.IsEnabled(instancingKeyword))
    {
        ResetInstancing();
        return;
    }
    if (std::memcmp(layout, m_CachedLayout, sizeof(layout)) != 0)
    {
        BuildPassInstancing(m_Instancing, layout);
        std::memcpy(m_CachedLayout, layout, sizeof(layout));
    }
    // Set even when the layout is reused, because two materials can share the same programs and
    // still hold different values.
    m_Instancing.SetDefaultValueSheet(&material.GetSheet());
}

void RenderBatcher::AddItem(const RenderBatcherItem& item)
{
    if (m_PassResult == kRenderBatcherPassFailed)
    {
        // Nothing is drawn under a failed pass, so nothing set for its draws may reach the next one.
        m_PendingProperties.Clear();
        return;
    }
    if (HasPendingProperties())
        ApplyPendingProperties();

    const RenderNode& node = m_Nodes[item.m_NodeIndex];
    const uint32_t batchKey = GetRenderBatcherBatchKey(node);
    if (!m_RunKeySet || node.m_DrawCallback != m_RunDrawCallback || node.m_BatchedDrawCallback != m_RunBatchedDrawCallback ||
        node.m_DrawFlags != m_RunDrawFlags || batchKey != m_RunBatchKey)
    {
        Flush();
        m_RunDrawCallback = node.m_DrawCallback;
        m_RunBatchedDrawCallback = node.m_BatchedDrawCallback;
        m_RunDrawFlags = node.m_DrawFlags;
        m_RunBatchKey = batchKey;
        m_RunKeySet = true;
        // What decides joining besides the LOD fade is the pass's and the run key's, the same for
        // every node of the run. A node without a batched draw cannot be part of a run, whatever
        // its flags say.
        const uint32_t disableBatching = (m_PassFlags >> kRenderBatcherPassDisableBatchingShift) & 3u;
        m_RunMayJoin = (m_PassFlags & kRenderBatcherPassResultBit0) != 0 &&
            (node.m_DrawFlags & kRenderNodeDrawFlagBatchable) != 0 && node.m_BatchedDrawCallback != nullptr &&
            disableBatching != kDisableBatchingAlways;
        m_RunJoinsOnlyUnfaded = disableBatching == kDisableBatchingWhenLODFading;
    }

    // An instanced pass skips the joining tests below: a single item, a fading one or one whose
    // shader disables batching is still queued for the batched callback.
    const bool instanced = m_Instancing.GetMaxInstanceCount() != 0;
    if (instanced)
        m_RunJoinsOnlyUnfaded = false;
    // NaN is "not 0" too: the comparison is false for it.
    if (!instanced && (!m_RunMayJoin || (m_RunJoinsOnlyUnfaded && !(node.m_LODFade == 0.0f))))
    {
        // Earlier items are drawn first, which keeps the order in which they were added. With a
        // tag of 2, a node at fade 0.5 is drawn here alone, while one at 0 may join.
        Flush();
        DrawItems(&item, 1, m_PassResult);
        m_RunPropertyHash = node.m_CustomPropertiesHash;
        return;
    }

    // Only the opening node's hashes are recorded. Nodes that join later are not compared with
    // them here; that is left to the loop.
    if (m_PendingItems.empty())
    {
        m_RunPropertyHash = node.m_CustomPropertiesHash;
        if (instanced)
        {
            m_RunInstancingHash = node.m_CustomPropertiesLayoutHash;
            const ShaderParameterSheet* block = node.GetCustomProperties();
            const bool instanceable =
                m_RunInstancingHash == 0 || block == nullptr || m_Instancing.CanInstancePropertyBlock(*block);
            m_StateFlags = uint8_t(instanceable ? (m_StateFlags | kRenderBatcherStateInstanceableBlock)
                                                : (m_StateFlags & ~kRenderBatcherStateInstanceableBlock));
            // A block that cannot vary per instance is set on the program once, for the whole run.
            // It cannot be null here, since a null block counts as instanceable.
            if (!instanceable && m_Device != nullptr)
                m_Device->ApplySharedPropertiesToCurrentProgram(*block);
        }
    }
    m_PendingItems.push_back(item);
    // Under "DisableBatching" "LodFading" every node's fade is looked at.
    m_RunOpen = !m_RunJoinsOnlyUnfaded;
}

// Changes the record only: pending items stay queued and the block is not applied to the program.
void RenderBatcher::SetRunInstancing(uint32_t instancingHash, bool blockInstanceable)
{
    m_RunInstancingHash = instancingHash;
    m_StateFlags = uint8_t(blockInstanceable ? (m_StateFlags | kRenderBatcherStateInstanceableBlock)
                                             : (m_StateFlags & ~kRenderBatcherStateInstanceableBlock));
}

void RenderBatcher::Flush()
{
    if (m_PendingItems.empty())
        return;
    // An open run always has pending items, so the run closes as they are drawn. The run key
    // stays, and the next item with the same key starts a new run without working out the joining
    // rules again.
    m_RunOpen = false;
    DrawItems(m_PendingItems.data(), uint32_t(m_PendingItems.size()), m_PassResult);
    // The callback reads the pending list in place, so it is emptied only after the draw.
    m_PendingItems.clear();
}

void RenderBatcher::DrawItems(const RenderBatcherItem* items, uint32_t count, int32_t passResult)
{
    // The first node's callbacks serve the whole run, so count must be at least 1.
    const RenderNode& node = m_Nodes[items[0].m_NodeIndex];
    const bool instanced = m_Instancing.GetMaxInstanceCount() != 0;
    // A lone item of an instanced pass still goes to the batched callback, with the layout.
    // Instanced items whose node has no such callback are dropped.
    if ((count == 1 && !instanced) || node.m_BatchedDrawCallback == nullptr)
    {
        // Without a batched draw the items can only be drawn one by one (and not instanced).
        if (!instanced || node.m_BatchedDrawCallback != nullptr)
        {
            for (uint32_t i = 0; i < count; ++i)
                DrawNodeAlone(m_Nodes, items[i], passResult);
        }
        return;
    }
    const bool multiPass = (m_PassFlags & kRenderBatcherPassMultiPass) != 0;
    RenderNodeList list;
    list.m_Entries = items;
    list.m_Count = count;
    list.m_AllowDynamicBatching = m_DynamicBatching && !multiPass;
    list.m_FreeOfGraphicsJobs = !m_GraphicsJobs && !multiPass;
    list.m_Instancing = instanced ? &m_Instancing : nullptr;
    node.m_BatchedDrawCallback(m_Nodes, list, uint32_t(passResult));
}

void RenderBatcher::ApplyPassAndDrawSingle(GlobalShaderState& context, MaterialSharedState& material, Shader* shader,
    ShaderPass* pass, int32_t passIndex, GrabPassMap* grabMap, uint32_t nodeIndex, uint32_t subMeshIndex, bool direct)
{
    // A pending run would otherwise be drawn later under this pass and without its instancing.
    Flush();
    context.GetKeywords().Disable(GetInstancingKeywordIndex());
    // With the layout empty, DrawItems takes the uninstanced path. The stored pass result and
    // flags still describe the earlier pass, so ApplyShaderPass has to run before further items
    // are added.
    ResetInstancing();
    const bool stateCache = pass != nullptr && pass->GetKind() == kShaderPassNormal;
    const uint32_t result = pass != nullptr
        ? material.ApplyPassWithMaterialKeywords(context, shader, pass, passIndex, stateCache, grabMap, nullptr, nullptr)
        : kShaderStateNoProgramMask;
    // These go to the current program, so they must follow the pass application. Doing this before
    // the failure test also empties them when the pass failed, so they cannot reach a later draw.
    if (HasPendingProperties())
        ApplyPendingProperties();
    if (int32_t(result) == kRenderBatcherPassFailed)
        return;
    const RenderBatcherItem item {nodeIndex, subMeshIndex};
    if (direct)
    {
        const RenderNode& node = m_Nodes[nodeIndex];
        SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
        if (node.m_AlternativeDrawCallback != nullptr)
        {
            node.m_AlternativeDrawCallback(m_Nodes, nodeIndex, result, int32_t(subMeshIndex));
            return;
        }
    }
    // A direct draw without an alternative callback ends up here too. One uninstanced item goes to
    // the node's own draw callback, so the stored pass flags are not read.
    DrawItems(&item, 1, int32_t(result));
}

void RenderBatcher::ApplyPendingProperties()
{
    // Appended names enter the sheet's sections only here, so this has to come before the sheet is
    // applied.
    m_PendingProperties.Finalize();
    if (m_Device != nullptr)
        m_Device->ApplyPropertiesToCurrentProgram(m_PendingProperties.GetSheet());
    m_PendingProperties.Clear();
}

// The flush comes first because pending items would otherwise draw with the new value. Queuing it
// also closes the run, so the next item passes through AddItem, which applies the value to
// whatever program is current by then.
void RenderBatcher::WriteBuiltinVector(int32_t index, const Vector4f& value)
{
    if (!m_ImmediateMode)
        Flush();
    if (m_BuiltinParams != nullptr)
        m_BuiltinParams->GetWritableVectorParam(index) = value;
    if (!m_ImmediateMode)
        RecordVector(MakeBuiltinPropertyId(kBuiltinPropertyVector, index), value);
}

void RenderBatcher::WriteBuiltinMatrix(int32_t index, const Matrix4x4f& value)
{
    if (!m_ImmediateMode)
        Flush();
    if (m_BuiltinParams != nullptr)
        m_BuiltinParams->GetWritableMatrixParam(index) = value;
    if (!m_ImmediateMode)
        RecordMatrix(MakeBuiltinPropertyId(kBuiltinPropertyMatrix, index), value);
}

// Writes straight to the device block without flushing or queuing, so it should be constructed
// before items are pending.
ProbeOcclusionSetter::ProbeOcclusionSetter(RenderBatcher& batcher) : m_Batcher(batcher), m_Last(0.0f, 0.0f, 0.0f, 0.0f)
{
    if (BuiltinShaderParamValues* builtins = m_Batcher.GetBuiltinParams())
        builtins->GetWritableVectorParam(kBuiltinVectorProbesOcclusion) = m_Last;
}

void ProbeOcclusionSetter::Set(const Vector4f& occlusion)
{
    const Vector4f d = occlusion - m_Last;
    // The distance is measured from the last vector written, not the last one passed in, so small
    // changes add up. Two steps of 6e-6 in one component give 3.6e-11, which is skipped, then
    // 1.44e-10, which exceeds 1e-10 and is written.
    const float distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w;
    constexpr float kThreshold = 1e-5f;
    if (distanceSquared <= kThreshold * kThreshold)
        return;
    m_Last = occlusion;
    m_Batcher.WriteBuiltinVector(kBuiltinVectorProbesOcclusion, occlusion);
}
