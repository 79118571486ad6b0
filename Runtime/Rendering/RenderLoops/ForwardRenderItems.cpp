#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Containers/RadixSort.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

uint32_t SortDistanceBucket(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

namespace
{

/// The static-batch steps of both orders: batched nodes first; two batched ones by material key,
/// mesh and first sub-mesh. -1 a first, 1 b first, 0 undecided (neither batched, or both equal).
int32_t CompareStaticBatches(const ForwardSortRecord& ra, const ForwardSortRecord& rb, bool& bothBatched)
{
    bothBatched = ra.staticBatched != 0 && rb.staticBatched != 0;
    if (ra.staticBatched != rb.staticBatched)
        return ra.staticBatched != 0 ? -1 : 1;
    if (!bothBatched)
        return 0;
    if (ra.materialKey != rb.materialKey)
        return ra.materialKey < rb.materialKey ? -1 : 1;
    if (ra.meshID != rb.meshID)
        return ra.meshID < rb.meshID ? -1 : 1;
    if (ra.firstSubMesh != rb.firstSubMesh)
        return ra.firstSubMesh < rb.firstSubMesh ? -1 : 1;
    return 0;
}

/// The state steps both orders end with: lightmaps, shader, material, pass.
int32_t CompareState(const ForwardSortRecord& ra, const ForwardSortRecord& rb, const ForwardRenderItem& a,
    const ForwardRenderItem& b)
{
    if (ra.lightmaps != rb.lightmaps)
        return ra.lightmaps < rb.lightmaps ? -1 : 1;
    if (ra.shaderID != rb.shaderID)
        return ra.shaderID < rb.shaderID ? -1 : 1;
    if (ra.materialKey != rb.materialKey)
        return ra.materialKey < rb.materialKey ? -1 : 1;
    if (a.GetPassIndex() != b.GetPassIndex())
        return a.GetPassIndex() < b.GetPassIndex() ? -1 : 1;
    return 0;
}

int32_t CompareSortingKeyAndQueue(const ForwardSortRecord& ra, const ForwardSortRecord& rb)
{
    if (ra.sortingKey != rb.sortingKey)
        return ra.sortingKey < rb.sortingKey ? -1 : 1;
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue ? -1 : 1;
    return 0;
}

/// Ends a comparison with neither item first.
constexpr int32_t kForwardOrderEqual = 2;

/// The steps both orders share from the first-item step on: first items, static batches, the
/// coarse distance and the state. -1 a first, 1 b first, 0 undecided; two items of one static batch
/// range are equal from there (the batch draws them as one): kForwardOrderEqual.
int32_t CompareFromFirstItems(const ForwardSortContext& context, const ForwardSortRecord& ra, const ForwardSortRecord& rb,
    const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const bool fa = (a.key & kForwardItemFirstOfObject) != 0;
    const bool fb = (b.key & kForwardItemFirstOfObject) != 0;
    if (fa != fb)
        return fa ? -1 : 1;
    bool bothBatched = false;
    if (const int32_t order = CompareStaticBatches(ra, rb, bothBatched))
        return order;
    if (bothBatched)
        return kForwardOrderEqual;
    if (context.distanceBuckets)
    {
        const uint32_t da = SortDistanceBucket(ra.sortDistance);
        const uint32_t db = SortDistanceBucket(rb.sortDistance);
        if (da != db)
            return da < db ? -1 : 1;
    }
    return CompareState(ra, rb, a, b);
}

/// The transparent order's state steps, from the first items on, then the object index: -1 a
/// first, 1 b first, 0 neither (one item, or two of one static batch range).
int32_t CompareTransparentState(const ForwardSortContext& context, const ForwardSortRecord& ra,
    const ForwardSortRecord& rb, const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const int32_t order = CompareFromFirstItems(context, ra, rb, a, b);
    if (order == kForwardOrderEqual)
        return 0;
    if (order != 0)
        return order;
    if (a.objectIndex != b.objectIndex)
        return a.objectIndex < b.objectIndex ? -1 : 1;
    return 0;
}

/// Whether two objects share their place in the transparent order up to the slot step: sorting
/// key, queue, distance, sorting group and intermediate draw order.
bool ShareTransparentPlace(const ForwardSortRecord& ra, const ForwardSortRecord& rb)
{
    const bool grouped = ra.sortingGroupID < kRenderObjectNoSortingGroup || rb.sortingGroupID < kRenderObjectNoSortingGroup;
    return ra.sortingKey == rb.sortingKey && ra.renderQueue == rb.renderQueue && !(ra.sortDistance != rb.sortDistance) &&
        !(grouped && ra.sortingGroupID != rb.sortingGroupID) && ra.intermediateOrder == rb.intermediateOrder;
}

/// The item another node's items compare with in place of `item` (whose record becomes
/// `record`): the latest in the state order of `item` and its node's earlier slots' items.
ForwardRenderItem TransparentStandIn(const ForwardSortContext& context, const ForwardRenderItem& item,
    const ForwardSortRecord*& record)
{
    record = &context.records[item.objectIndex];
    if (record->slotLeader < 0)
        return item;
    const ForwardRenderItem leader {nullptr, record->slotLeader, record->slotLeaderKey};
    const ForwardSortRecord& leaderRecord = context.records[leader.objectIndex];
    if (CompareTransparentState(context, leaderRecord, *record, leader, item) <= 0)
        return item;
    record = &leaderRecord;
    return leader;
}

/// No item: the key bits above 27 are never set.
constexpr uint32_t kForwardNoItemKey = ~0u;

// Every pair of items compares by its keys as CompareOpaqueItems compares them (two items of one
// static batch range equal in both), so std::sort makes the same moves and leaves the same order;
// each comparison reads two keys that sit with the items instead of two records elsewhere,
// through a chain of branches.
using OpaqueSortKey = ForwardOpaqueSortKey;

/// From word `first` on: the words before it are equal in every key sorted.
bool OpaqueKeyLess(const OpaqueSortKey& a, const OpaqueSortKey& b, int32_t first)
{
    for (int32_t i = first; i < 6; ++i)
        if (a.words[i] != b.words[i])
            return a.words[i] < b.words[i];
    return false;
}

/// Signed values in unsigned order.
uint32_t OrderedSigned(int32_t value)
{
    return uint32_t(value) ^ 0x80000000u;
}

/// A distance (never NaN) as a word that sorts nearer (larger) first; -0 and 0 are one value, as
/// they are to the comparison.
uint32_t NearerFirst(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    if (distance == 0.0f)
        bits = 0;
    const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return ~ascending;
}

OpaqueSortKey MakeOpaqueSortKey(const ForwardSortContext& context, const ForwardRenderItem& item)
{
    const ForwardSortRecord& r = context.records[item.objectIndex];
    OpaqueSortKey key;
    key.item = item;
    key.words[0] = (uint64_t(r.sortingKey) << 32) | OrderedSigned(r.renderQueue);
    // First items first, then batched nodes first.
    const uint64_t flags = ((item.key & kForwardItemFirstOfObject) != 0 ? 0u : 2u) | (r.staticBatched != 0 ? 0u : 1u);
    if (r.staticBatched != 0)
    {
        // Two batched items go by material key, mesh and first sub-mesh, and are equal after that.
        key.words[1] = (flags << 62) | r.materialKey;
        key.words[2] = (uint64_t(OrderedSigned(r.meshID)) << 32) | r.firstSubMesh;
        key.words[3] = key.words[4] = key.words[5] = 0;
        return key;
    }
    const uint64_t bucket = context.distanceBuckets ? SortDistanceBucket(r.sortDistance) : 0u;
    key.words[1] = (flags << 62) | (bucket << 32) | r.lightmaps;
    key.words[2] = (uint64_t(OrderedSigned(r.shaderID)) << 32) | r.materialKey;
    // The larger batch key first, then the nearer, then the later intermediate order.
    key.words[3] = (uint64_t(uint32_t(item.GetPassIndex())) << 32) | uint32_t(~r.staticBatchKey);
    key.words[4] = (uint64_t(NearerFirst(r.sortDistance)) << 32) | (0xFFFFu - r.intermediateOrder);
    key.words[5] = OrderedSigned(item.objectIndex);
    return key;
}

/// The bits in which some key differs from the first, per word: a radix digit every key shares
/// moves nothing, and a word every key shares orders nothing.
struct OpaqueKeyDifferences
{
    uint64_t words[6] = {};

    explicit OpaqueKeyDifferences(const OpaqueSortKey* keys, uint32_t count)
    {
        for (uint32_t i = 1; i < count; ++i)
            for (int32_t w = 0; w < 6; ++w)
                words[w] |= keys[i].words[w] ^ keys[0].words[w];
    }
    /// Half `half` from the least significant, the low half of each word below its high half.
    uint32_t Half(int32_t half) const { return uint32_t(words[5 - half / 2] >> ((half & 1) != 0 ? 32 : 0)); }
    /// The half-words that differ.
    uint32_t Halves() const
    {
        uint32_t halves = 0;
        for (int32_t half = 0; half < 12; ++half)
            halves += Half(half) != 0 ? 1 : 0;
        return halves;
    }
    /// The first word in which some key differs (6 when none does): the words before it order nothing.
    int32_t FirstDiffering() const
    {
        int32_t word = 0;
        while (word < 6 && words[word] == 0)
            ++word;
        return word;
    }
    /// The digit passes that move keys.
    uint32_t RadixPasses() const
    {
        uint32_t passes = 0;
        for (int32_t half = 0; half < 12; ++half)
            for (uint32_t pass = 0; pass < kRadixSortPasses; ++pass)
                passes += ((Half(half) >> (pass * kRadixSortDigitBits)) & (kRadixSortDigitValues - 1)) != 0 ? 1 : 0;
        return passes;
    }
};

/// Whether radix passes beat the comparison sort on these keys, by costs measured on a camera's
/// frame of cubes and on the forward sort benchmark's mixed keys: a digit pass about 4 ns a key
/// and a half-word's counts about 1 us, against std::sort's 2 ns a key per level of its log2(count)
/// levels. Past 4096 keys (256 KiB) the comparisons' jumps over the keys miss the caches, and the
/// passes, which stream them, win at any count of passes.
bool RadixBeatsComparisons(const OpaqueKeyDifferences& differences, uint32_t count)
{
    constexpr uint32_t kPastTheCaches = 4096;
    if (count >= kPastTheCaches)
        return true;
    const double passes = 4.0 * double(differences.RadixPasses()) * double(count) + 1000.0 * double(differences.Halves());
    const double comparisons = 2.0 * double(count) * std::log2(double(count));
    return passes <= comparisons;
}

/// Sorts the keys by one stable radix sort per half-word that differs, least significant first,
/// with `scratch` of as many keys; returns where the sorted keys are. Keys equal in every word are
/// the items of one static batch range, which draw as one in either order.
OpaqueSortKey* RadixSortOpaqueKeys(const OpaqueKeyDifferences& differences, OpaqueSortKey* keys, OpaqueSortKey* scratch,
    uint32_t count)
{
    uint32_t counts[kRadixSortCountWords];
    OpaqueSortKey* from = keys;
    for (int32_t half = 0; half < 12; ++half)
    {
        if (differences.Half(half) == 0)
            continue;
        const int32_t word = 5 - half / 2;
        const uint32_t shift = (half & 1) != 0 ? 32u : 0u;
        OpaqueSortKey* const to = from == keys ? scratch : keys;
        from = RadixSortByKeyInto(from, to, count, counts,
            [word, shift](const OpaqueSortKey& key) { return uint32_t(key.words[word] >> shift); });
    }
    return from;
}

void SortOpaqueItems(const ForwardSortContext& context, ForwardRenderItem* items, uint32_t count,
    dynamic_array<OpaqueSortKey>* keys)
{
    // The keys are never grown here (the sort may run on a worker): too small, or none, and the
    // records are compared directly, in the same order.
    if (keys == nullptr || keys->capacity() < count)
    {
        std::sort(items, items + count,
            [&context](const ForwardRenderItem& a, const ForwardRenderItem& b) { return CompareOpaqueItems(context, a, b); });
        return;
    }
    const bool room = count >= kForwardOpaqueRadixMinimum && keys->capacity() >= size_t(count) * 2;
    keys->resize_uninitialized(room ? size_t(count) * 2 : count);
    OpaqueSortKey* sorted = keys->data();
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = MakeOpaqueSortKey(context, items[i]);
    const OpaqueKeyDifferences differences(sorted, count);
    if (room && RadixBeatsComparisons(differences, count))
        sorted = RadixSortOpaqueKeys(differences, sorted, sorted + count, count);
    else
    {
        // Through a lambda, not the function's address: std::sort then inlines the comparison
        // instead of calling through a pointer for each of its n log n comparisons. The words
        // every key shares are skipped: a view of one material compares distances alone.
        const int32_t first = differences.FirstDiffering();
        std::sort(sorted, sorted + count,
            [first](const OpaqueSortKey& a, const OpaqueSortKey& b) { return OpaqueKeyLess(a, b, first); });
    }
    for (uint32_t i = 0; i < count; ++i)
        items[i] = sorted[i].item;
}

void RunForwardSortJob(void* userData)
{
    ForwardSortJob& job = *static_cast<ForwardSortJob*>(userData);
    SortForwardRenderItems(job.context, job.opaque, job.items, job.count, job.keys);
}
} // namespace

bool IsForwardPassUsable(int32_t passType, bool lightmapped, bool rgbmVertexLightmaps, bool vertexLit,
    bool hasAdditionalPixelLights, const MaterialSharedState* state)
{
    bool usable = false;
    if (vertexLit)
    {
        switch (passType)
        {
        case kPassTypeAlways: usable = true; break;
        case kPassTypeVertex: usable = !lightmapped; break;
        case kPassTypeVertexLM: usable = lightmapped && !rgbmVertexLightmaps; break;
        case kPassTypeVertexLMRGBM: usable = lightmapped && rgbmVertexLightmaps; break;
        default: break;
        }
    }
    else
    {
        usable = passType == kPassTypeAlways || passType == kPassTypeForwardBase ||
            (passType == kPassTypeForwardAdd && hasAdditionalPixelLights);
    }
    if (usable && state != nullptr && !state->GetDisabledPasses().empty())
        usable = !state->IsPassDisabled(GetShaderPassTypeTagID(passType));
    return usable;
}

bool AppendForwardObjectItems(const SubShader& passes, int32_t objectIndex, const ForwardPassFilter& filter,
    dynamic_array<ForwardRenderItem>& items)
{
    const bool lightmapped = (filter.objectFlags & kForwardObjectLightmapped) != 0;
    const bool vertexLit = (filter.objectFlags & kForwardObjectVertexLit) != 0;
    const auto usable = [&](const ShaderPass& pass) {
        if ((pass.GetPassFlags() & kShaderPassFlagSoftVegetation) != 0 && !filter.softVegetation)
            return false;
        return IsForwardPassUsable(pass.GetPassType(), lightmapped, filter.rgbmVertexLightmaps, vertexLit,
            filter.hasAdditionalPixelLights, filter.state);
    };
    const int32_t passCount = std::min(passes.GetPassCount(), int32_t(kForwardItemPassIndexMask) + 1);
    // Two usable passes are enough to know the object draws more than once.
    int32_t found = 0;
    for (int32_t j = 0; j < passCount && found < 2; ++j)
        found += usable(*passes.GetPass(j)) ? 1 : 0;
    uint32_t common = found >= 2 ? uint32_t(kForwardItemTwoPasses) : 0u;
    if ((filter.objectFlags & (kForwardObjectLightmapped | kForwardObjectProbeVolume)) != 0)
        common |= kForwardItemLightmappedOrVolume;
    bool grab = false;
    bool first = true;
    for (int32_t j = 0; j < passCount; ++j)
    {
        const ShaderPass& pass = *passes.GetPass(j);
        if (!usable(pass))
            continue;
        uint32_t key = common | uint32_t(j) | (uint32_t(pass.GetPassType()) << kForwardItemLightModeShift);
        if (pass.GetKind() == kShaderPassGrab)
        {
            key |= kForwardItemTakesGrab;
            grab = true;
        }
        if (first)
            key |= kForwardItemFirstOfObject;
        first = false;
        items.push_back(ForwardRenderItem {&pass, objectIndex, key});
    }
    return grab;
}

bool CompareOpaqueItems(const ForwardSortContext& context, const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const ForwardSortRecord& ra = context.records[a.objectIndex];
    const ForwardSortRecord& rb = context.records[b.objectIndex];
    if (const int32_t order = CompareSortingKeyAndQueue(ra, rb))
        return order < 0;
    if (const int32_t order = CompareFromFirstItems(context, ra, rb, a, b))
        return order < 0;
    if (ra.staticBatchKey != rb.staticBatchKey)
        return ra.staticBatchKey > rb.staticBatchKey;
    // Mended distances are never NaN: nearer (larger) first.
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance > rb.sortDistance;
    if (ra.intermediateOrder != rb.intermediateOrder)
        return ra.intermediateOrder > rb.intermediateOrder;
    return a.objectIndex < b.objectIndex;
}

bool CompareTransparentItems(const ForwardSortContext& context, const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const ForwardSortRecord& ra = context.records[a.objectIndex];
    const ForwardSortRecord& rb = context.records[b.objectIndex];
    if (const int32_t order = CompareSortingKeyAndQueue(ra, rb))
        return order < 0;
    // Farther (smaller) first.
    if (ra.sortDistance != rb.sortDistance)
        return ra.sortDistance < rb.sortDistance;
    if ((ra.sortingGroupID < kRenderObjectNoSortingGroup || rb.sortingGroupID < kRenderObjectNoSortingGroup) &&
        ra.sortingGroupID != rb.sortingGroupID)
        return ra.sortingGroupID < rb.sortingGroupID;
    if (ra.intermediateOrder != rb.intermediateOrder)
        return ra.intermediateOrder < rb.intermediateOrder;
    // A node draws its slots in slot order, the items of one slot in the state order.
    if (ra.nodeIndex == rb.nodeIndex)
    {
        if (ra.materialSlot != rb.materialSlot)
            return ra.materialSlot < rb.materialSlot;
        if (a.objectIndex != b.objectIndex)
            return a.objectIndex < b.objectIndex;
        return CompareTransparentState(context, ra, rb, a, b) < 0;
    }
    // Items of two nodes go by the state order, each standing for the latest of its node's slots
    // up to it (itself unless an earlier slot's items sort after it). Comparing the items alone
    // would let another node's item fall after one slot and before an earlier one whose materials
    // sort the other way round: a cycle, on which std::sort is undefined. With the stand-ins a
    // node's items never go back in the state order, so the order is the state order of the
    // stand-ins, then the node, then the slot: a strict weak order, equal to the state order
    // wherever each node's slots already follow it.
    const ForwardSortRecord* sa = nullptr;
    const ForwardSortRecord* sb = nullptr;
    const ForwardRenderItem ea = TransparentStandIn(context, a, sa);
    const ForwardRenderItem eb = TransparentStandIn(context, b, sb);
    if (const int32_t order = CompareTransparentState(context, *sa, *sb, ea, eb))
        return order < 0;
    return ra.nodeIndex < rb.nodeIndex;
}

void LinkForwardSlotRecords(const ForwardSortContext& context, ForwardSortRecord* records, uint32_t count,
    const ForwardRenderItem* items, uint32_t itemCount, dynamic_array<uint32_t>& scratch)
{
    scratch.resize_uninitialized(size_t(count) * 2);
    uint32_t* order = scratch.data();
    // Each object's latest item in the state order (its items are the same object's: only their
    // first-item bit and pass index tell them apart).
    uint32_t* latest = scratch.data() + count;
    for (uint32_t i = 0; i < count; ++i)
    {
        order[i] = i;
        latest[i] = kForwardNoItemKey;
        records[i].slotLeader = -1;
        records[i].slotLeaderKey = 0;
    }
    for (uint32_t i = 0; i < itemCount; ++i)
    {
        const ForwardRenderItem& item = items[i];
        if (item.objectIndex < 0 || uint32_t(item.objectIndex) >= count)
            continue;
        uint32_t& key = latest[item.objectIndex];
        const ForwardSortRecord& record = records[item.objectIndex];
        if (key == kForwardNoItemKey ||
            CompareTransparentState(context, record, record, ForwardRenderItem {nullptr, item.objectIndex, key}, item) < 0)
            key = item.key;
    }
    std::sort(order, order + count, [records](uint32_t a, uint32_t b) {
        if (records[a].nodeIndex != records[b].nodeIndex)
            return records[a].nodeIndex < records[b].nodeIndex;
        if (records[a].materialSlot != records[b].materialSlot)
            return records[a].materialSlot < records[b].materialSlot;
        return a < b;
    });
    // The nearest earlier slot of the node in the same place already stands for every slot before
    // it: its own latest item or its stand-in, whichever sorts later.
    for (uint32_t p = 0; p < count; ++p)
    {
        ForwardSortRecord& record = records[order[p]];
        if (latest[order[p]] == kForwardNoItemKey)
            continue;
        for (uint32_t q = p; q-- > 0 && records[order[q]].nodeIndex == record.nodeIndex;)
        {
            const uint32_t earlier = order[q];
            if (latest[earlier] == kForwardNoItemKey || !ShareTransparentPlace(records[earlier], record))
                continue;
            const ForwardSortRecord& previous = records[earlier];
            const ForwardRenderItem own {nullptr, int32_t(earlier), latest[earlier]};
            record.slotLeader = own.objectIndex;
            record.slotLeaderKey = own.key;
            if (previous.slotLeader >= 0)
            {
                const ForwardRenderItem stand {nullptr, previous.slotLeader, previous.slotLeaderKey};
                if (CompareTransparentState(context, records[stand.objectIndex], previous, stand, own) > 0)
                {
                    record.slotLeader = stand.objectIndex;
                    record.slotLeaderKey = stand.key;
                }
            }
            break;
        }
    }
}

void MakeForwardSortRecords(const RenderObjectData* objects, uint32_t count, const RenderNode* nodes,
    dynamic_array<ForwardSortRecord>& records)
{
    records.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderObjectData& object = objects[i];
        const RenderNode& node = nodes[object.nodeIndex];
        ForwardSortRecord& record = records[i];
        record.sortingKey = object.sortingKey;
        record.renderQueue = object.renderQueue;
        record.materialKey = object.materialKey;
        record.staticBatchKey = object.staticBatchKey;
        record.sortDistance =
            std::isnan(object.sortDistance) ? -std::numeric_limits<float>::infinity() : object.sortDistance;
        record.sortingGroupID = object.sortingGroupID;
        record.nodeIndex = object.nodeIndex;
        record.lightmaps = uint32_t(node.m_RendererData.m_LightmapIndex[0]) |
            (uint32_t(node.m_RendererData.m_LightmapIndex[1]) << 16);
        record.shaderID = object.shader != nullptr ? object.shader->GetInstanceID() : 0;
        record.meshID = int32_t(node.m_MeshBatchID);
        record.materialSlot = object.materialSlot;
        record.firstSubMesh = node.m_RendererData.m_StaticBatchFirstSubMesh;
        record.intermediateOrder = node.m_RendererHalfword;
        record.staticBatched = node.m_RendererData.m_StaticBatchSubMeshCount != 0 ? 1 : 0;
        record.slotLeader = -1;
        record.slotLeaderKey = 0;
    }
}

size_t ForwardOpaqueSortKeyCapacity(size_t count)
{
    return count >= kForwardOpaqueRadixMinimum ? count * 2 : count;
}

void SortForwardRenderItems(const ForwardSortContext& context, bool opaque, ForwardRenderItem* items, uint32_t count,
    dynamic_array<ForwardOpaqueSortKey>* keys)
{
    if (opaque)
        SortOpaqueItems(context, items, count, keys);
    else
        std::sort(items, items + count, [&context](const ForwardRenderItem& a, const ForwardRenderItem& b) {
            return CompareTransparentItems(context, a, b);
        });
}

void ScheduleForwardSort(JobFence& fence, ForwardSortJob& job)
{
    ScheduleJob(fence, &RunForwardSortJob, &job);
}
