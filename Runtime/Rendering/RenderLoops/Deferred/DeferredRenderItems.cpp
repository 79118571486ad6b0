/*
 * Puts a camera's opaque items in draw order and splits them between the G-buffer and the forward
 * loop. Sorting packs each item and its node into integer words, sorts those and then gathers the
 * items; the comparator states the same order on the items themselves. Preparation walks the
 * sorted array once and fills one flag byte per item, the receiver bounds and the layer map. Items
 * handed forward are copied out but also stay in the array, so item and flag indices keep
 * matching.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/RenderLoops/Deferred/PackedSortKeys.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t LightmapPairKey(const RenderNode& node)
{
    // The second index takes the high half and so outweighs the first: the pair (3, 1) gives
    // 0x00010003 and sorts after (9, 0), which gives 0x00000009.
    return uint32_t(node.m_RendererData.m_LightmapIndex[0]) | (uint32_t(node.m_RendererData.m_LightmapIndex[1]) << 16);
}

/// An item under the whole draw order in six words: sorting key; queue, static batches first and,
/// for the others with coarse distance on, the distance bucket; then a batch's material key and
/// batch id (biased), or another item's lightmap pair and material key; then a batch's first
/// sub-mesh, or another item's batch key and distance, both larger first (inverted).
struct DeferredKeyedItem
{
    static constexpr uint32_t kWords = 6;

    uint32_t words[kWords];
    uint32_t index;

    uint32_t Word(uint32_t w) const { return words[w]; }
};

DeferredKeyedItem KeyDeferredItem(const DeferredSortState& state, const RenderObjectData& item, uint32_t index)
{
    const RenderNode& node = state.nodes[item.nodeIndex];
    const bool batched = node.m_RendererData.m_StaticBatchSubMeshCount != 0;
    // The bias turns signed order into unsigned order: queue -1 becomes 0x7FFF and queue 2000
    // becomes 0x87D0, so negative queues still come first.
    const uint32_t queue = uint32_t(int32_t(item.renderQueue) + 0x8000) & 0xFFFFu;
    // For negative distances the byte grows with the magnitude: -1 gives 0xBF, -4 gives 0xC0 and
    // -10 gives 0xC1. One bucket spans a factor of four in distance, for instance 2 up to 8.
    const uint32_t bucket = !batched && state.coarseDistance ? FloatBits(item.sortDistance) >> 24 : 0u;
    DeferredKeyedItem keyed;
    keyed.words[0] = item.sortingKey;
    // Queue 2000 gives 0x10FA000 for a static batch and 0x10FA1C0 for another item in bucket 0xC0.
    // The batch bit sits above the bucket, so the two kinds are already apart here and the later
    // words may mean different things for each.
    keyed.words[1] = (queue << 9) | (uint32_t(batched ? 0u : 1u) << 8) | bucket;
    if (batched)
    {
        keyed.words[2] = item.materialKey;
        // Flipping the sign bit makes the unsigned comparison agree with the comparator's signed
        // one: id -1 becomes 0x7FFFFFFF and id 0 becomes 0x80000000.
        keyed.words[3] = node.m_MeshBatchID ^ 0x80000000u;
        keyed.words[4] = 0;
        keyed.words[5] = node.m_RendererData.m_StaticBatchFirstSubMesh;
    }
    else
    {
        keyed.words[2] = LightmapPairKey(node);
        keyed.words[3] = item.materialKey;
        keyed.words[4] = ~item.staticBatchKey;
        keyed.words[5] = ~AscendingDistanceBits(item.sortDistance);
    }
    keyed.index = index;
    return keyed;
}

bool InShadowDistance(const DeferredPreparationInput& input, const RenderObjectData& item, const RenderNode& node)
{
    if (item.cameraDepth <= input.shadowDistance)
        return true;
    const Vector3f& axis = input.viewAxis;
    const Vector3f& extent = node.m_RendererData.m_WorldBounds.m_Extent;
    // The box's half-size along the view axis, so that its nearest point decides and not its
    // centre. With axis (0, 0, 1), extent 10, depth 105 and a shadow distance of 100, the nearest
    // depth is 95 and the object counts as inside.
    const float reach = std::fabs(axis.x) * extent.x + std::fabs(axis.y) * extent.y + std::fabs(axis.z) * extent.z;
    return item.cameraDepth - reach <= input.shadowDistance;
}

void MergeReceiver(DeferredPreparedItems& out, const RenderNode& node)
{
    out.receiverBounds.Encapsulate(MinMaxAABB(node.m_RendererData.m_WorldBounds));
}
} // namespace

// KeyDeferredItem encodes these rules word by word, so a change to a rule or to its place in the
// sequence has to be made in both.
bool CompareDeferredRenderItems(const DeferredSortState& state, const RenderObjectData& a, const RenderObjectData& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const RenderNode& nodeA = state.nodes[a.nodeIndex];
    const RenderNode& nodeB = state.nodes[b.nodeIndex];
    const bool batchedA = nodeA.m_RendererData.m_StaticBatchSubMeshCount != 0;
    const bool batchedB = nodeB.m_RendererData.m_StaticBatchSubMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA;
    if (batchedA)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        const int32_t batchA = int32_t(nodeA.m_MeshBatchID);
        const int32_t batchB = int32_t(nodeB.m_MeshBatchID);
        if (batchA != batchB)
            return batchA < batchB;
        return nodeA.m_RendererData.m_StaticBatchFirstSubMesh < nodeB.m_RendererData.m_StaticBatchFirstSubMesh;
    }
    // The distance key is the sort distance's bits: its top byte (sign and high exponent) groups
    // items into coarse distance buckets, nearer first.
    if (state.coarseDistance)
    {
        const uint32_t bucketA = FloatBits(a.sortDistance) >> 24;
        const uint32_t bucketB = FloatBits(b.sortDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    const uint32_t lightmapsA = LightmapPairKey(nodeA);
    const uint32_t lightmapsB = LightmapPairKey(nodeB);
    if (lightmapsA != lightmapsB)
        return lightmapsA < lightmapsB;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey > b.staticBatchKey;
    // For negative distances this agrees with the buckets above: -1 draws before -4.
    return a.sortDistance > b.sortDistance;
}

void SortDeferredRenderItems(RenderObjectData* items, size_t count, const DeferredSortState& state)
{
    if (count < 2)
        return;
    // The comparator reads two nodes per comparison and the items are large: key them once, sort
    // the keys and move each item once.
    dynamic_array<DeferredKeyedItem> keyed(kMemTempAlloc);
    keyed.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        keyed[i] = KeyDeferredItem(state, items[i], uint32_t(i));
    SortByPackedKeys(keyed);
    // The items are gathered into a second array because writing them straight back would
    // overwrite some that are still to be read.
    dynamic_array<RenderObjectData> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = items[keyed[i].index];
    std::copy(sorted.begin(), sorted.end(), items);
}

int32_t ResolveDeferredSubShader(const RenderObjectData& item)
{
    // An index chosen earlier is taken without a range check; only the one looked up from the
    // shader is compared with the sub-shader count.
    if (item.subShaderIndex >= 0)
        return item.subShaderIndex;
    const ParsedShader* form = item.shader != nullptr ? item.shader->GetParsedForm() : nullptr;
    if (form == nullptr)
        return -1;
    const int32_t index = form->GetPathSubShaderIndex(kLightingPathDeferred);
    return index >= 0 && index < form->GetSubShaderCount() ? index : -1;
}

bool DeferredNodeHasLightmap(const RenderNode& node)
{
    const uint16_t first = node.m_RendererData.m_LightmapIndex[0];
    return first != kLightmapIndexNone && first != kLightmapIndexNone - 1;
}

void PrepareGBufferItems(const DeferredPreparationInput& input, RenderObjectData* items, size_t count,
    dynamic_array<RenderObjectData>& forward, DeferredPreparedItems& out)
{
    // Room for the case that every item goes forward, so the appends below need not grow the
    // array.
    forward.reserve(forward.size() + count);
    out.flags.resize_initialized(count, 0);
    out.receiverBounds.Init();
    out.forwardReceiver = false;
    uint32_t usedLayers = 0;
    for (size_t i = 0; i < count; ++i)
    {
        RenderObjectData& item = items[i];
        const RenderNode& node = input.nodes[item.nodeIndex];
        item.subShaderIndex = int16_t(ResolveDeferredSubShader(item));
        const bool receiver = InShadowDistance(input, item, node);
        const bool receivesShadows = receiver && node.m_RendererData.GetReceiveShadows();
        if (receiver)
            out.flags[i] |= kDeferredItemInShadowDistance;
        if (receivesShadows)
            MergeReceiver(out, node);
        if (item.subShaderIndex < 0)
        {
            // No kDeferredItemForward flag is set here: the stored negative sub-shader is what
            // marks such an item in the array.
            forward.push_back(item);
            out.forwardReceiver |= receivesShadows;
            continue;
        }
        const bool baked = DeferredNodeHasLightmap(node)
            || RenderNodeUsesLightProbes(node, input.probesAvailable, input.proxyVolumesAvailable);
        // This tests against kLightmapIndexNone alone, so an index of 0xFFFE also sends the item
        // forward here, although DeferredNodeHasLightmap counts it as no lightmap.
        const bool shadowMasked = node.m_RendererData.m_LightmapIndex[0] != kLightmapIndexNone
            && input.shadowMaskMode == kDeferredShadowMaskForward;
        if ((baked && input.subtractiveMainLight) || shadowMasked)
        {
            forward.push_back(item);
            out.flags[i] |= kDeferredItemForward;
            if (receivesShadows)
            {
                MergeReceiver(out, node);
                out.forwardReceiver = true;
            }
            continue;
        }
        // Only items that stay in the G-buffer reach this point, so forward items use up no layer
        // slots. The range test keeps the shift within the mask.
        if (node.m_Layer >= 0 && node.m_Layer < kLightLayerCount)
            usedLayers |= 1u << node.m_Layer;
    }
    BuildLightLayerMap(usedLayers & input.layerExclusionMask, out.layers);
}

// An object with neither lightmap nor probes beyond the shadow distance gets 128 + 64 + 32 = 224
// before the layer and reserved bits; a lightmapped one within it gets just 128.
uint8_t GBufferStencilReference(const RenderNode& node, bool usesProbes, bool inShadowDistance, const LightLayerMap& layers,
    uint8_t reservedBits)
{
    uint32_t reference = 128;
    if (!DeferredNodeHasLightmap(node) && !usesProbes)
        reference |= 64;
    if (!inShadowDistance)
        reference |= 32;
    reference |= LightLayerStencilBit(node.m_Layer, layers);
    return uint8_t(reference | reservedBits);
}
