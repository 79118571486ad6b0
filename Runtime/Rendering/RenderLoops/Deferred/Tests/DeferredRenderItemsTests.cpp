// The deferred shading path's items before the G-buffer: the draw order its keys decide, the sort
// that keeps it (as a comparison sort by the comparator would, short lists and long), what the
// preparation hands to the forward loop, the receivers' bounds, the light layers' stencil slots
// and each G-buffer object's stencil value.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightLayerMap.h"
#include "Runtime/Rendering/RenderLoops/Deferred/PackedSortKeys.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

namespace
{
// The distance is stored negated, so -1 lies nearer than -2 and the larger value is drawn first.
// `secondary` goes into `staticBatchKey`. `materialSlot` and `cameraDepth` are not set here; a
// test that relies on them fills them in after the call.
RenderObjectData Item(uint32_t node, uint32_t sortingKey = 0, int16_t queue = 2000, uint32_t materialKey = 0,
    float sortDistance = -1.0f, uint32_t secondary = 0)
{
    RenderObjectData item;
    item.nodeIndex = node;
    item.sortingKey = sortingKey;
    item.renderQueue = queue;
    item.materialKey = materialKey;
    item.sortDistance = sortDistance;
    item.staticBatchKey = secondary;
    // Chosen already: the preparation keeps it.
    item.subShaderIndex = 0;
    return item;
}

// The box is given by centre and half size, so the default one runs from -1 to 1 on each axis.
// Only the first lightmap index is set; a test of the pair writes the second one itself.
RenderNode Node(int32_t layer = 0, uint16_t lightmap = kLightmapIndexNone)
{
    RenderNode node;
    node.m_Layer = layer;
    node.m_RendererData.m_LightmapIndex[0] = lightmap;
    node.m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    return node;
}

// A sub-mesh count of 1 is what sets these nodes apart from the plain ones, whose count is left as
// constructed.
RenderNode StaticBatchNode(uint32_t batchID, uint16_t firstSubMesh)
{
    RenderNode node = Node();
    node.m_MeshBatchID = batchID;
    node.m_RendererData.m_StaticBatchSubMeshCount = 1;
    node.m_RendererData.m_StaticBatchFirstSubMesh = firstSubMesh;
    return node;
}
// The items were numbered 0..n-1 in their material slots: the sort kept each exactly once.
void ExpectEachItemOnce(const std::vector<RenderObjectData>& items)
{
    // The sort works in place, so the number of items cannot change, but one could be overwritten
    // by a copy of another. Slots 0, 1, 1, 3 would then fail at index 2, which holds 1.
    std::vector<uint16_t> slots;
    for (const RenderObjectData& item : items)
        slots.push_back(item.materialSlot);
    std::sort(slots.begin(), slots.end());
    for (size_t i = 0; i < slots.size(); ++i)
        ASSERT_EQ(slots[i], i);
}
} // namespace

// Most rows set a lower key against the expected order, so the row passes only if the named key
// outranks it. In the first, sorting key 1 beats 2 although the queues, 3000 against 1000, would
// say the opposite.
TEST(DeferredRenderItemsTest, TheKeysDecideTheDrawOrderInTheirPriority)
{
    // Nodes: 0 and 1 plain, 2 and 3 static batches, 4 lightmapped.
    std::vector<RenderNode> nodes = {Node(), Node(), StaticBatchNode(7, 0), StaticBatchNode(7, 3), Node(0, 2)};
    const struct
    {
        const char* name;
        RenderObjectData first;
        RenderObjectData second;
        // Turns the distance bucket on for the row. With it, distance -1 goes before -1000;
        // without it the lightmap pair is looked at first, and the item at -1000 wins.
        bool coarse;
    } rows[] = {
        {"smaller sorting key", Item(0, 1, 3000), Item(1, 2, 1000), false},
        {"smaller queue", Item(0, 0, 1000, 9), Item(1, 0, 2000, 1), false},
        {"static batch before the rest", Item(2, 0, 2000, 9), Item(0, 0, 2000, 1), false},
        {"static batches by batch key", Item(3, 0, 2000, 1), Item(2, 0, 2000, 2), false},
        {"static batches by first sub-mesh", Item(2, 0, 2000, 1), Item(3, 0, 2000, 1), false},
        {"coarse distance bucket, nearer first", Item(4, 0, 2000, 9, -1.0f), Item(0, 0, 2000, 1, -1000.0f), true},
        {"lightmap pair without coarse distance", Item(4, 0, 2000, 9, -1000.0f), Item(0, 0, 2000, 1, -1.0f), false},
        {"batch key", Item(0, 0, 2000, 1), Item(1, 0, 2000, 2), false},
        {"larger secondary key", Item(0, 0, 2000, 1, -1.0f, 5), Item(1, 0, 2000, 1, -1.0f, 4), false},
        {"nearer at equal keys", Item(0, 0, 2000, 1, -1.0f), Item(1, 0, 2000, 1, -2.0f), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Items carry only a node index, so the state has to bring the node array along for the
        // static batch and lightmap keys. It holds a plain pointer, and `nodes` must stay alive
        // and unmoved while it is used.
        const DeferredSortState state {row.coarse, nodes.data()};
        EXPECT_TRUE(CompareDeferredRenderItems(state, row.first, row.second));
        // The reverse question must be answered no. A comparator that said yes both ways would not
        // be a strict ordering, and a sort using it could give any result.
        EXPECT_FALSE(CompareDeferredRenderItems(state, row.second, row.first));
    }
    // Nodes 0 and 1 are both plain and the items' keys are the same, which shows that the node
    // index itself does not break ties.
    const DeferredSortState state {true, nodes.data()};
    EXPECT_FALSE(CompareDeferredRenderItems(state, Item(0), Item(1))) << "equal keys: neither first";
    EXPECT_FALSE(CompareDeferredRenderItems(state, Item(1), Item(0)));
}

TEST(DeferredRenderItemsTest, TheSortLeavesEveryRangeInTheComparatorsOrderAndKeepsEveryItem)
{
    std::vector<RenderNode> nodes(64);
    // Every fifth node, 13 of the 64, becomes a static batch. The batch ids repeat, 0 to 2, so
    // items often share a batch id and differ only in the first sub-mesh: node 10 has batch 1 and
    // sub-mesh 3.
    for (size_t i = 0; i < nodes.size(); i += 5)
        nodes[i] = StaticBatchNode(uint32_t(i % 3), uint16_t(i % 7));
    std::mt19937 random(121);
    // Few distinct keys as well as many: the partitions meet long runs of equal items.
    for (const uint32_t distinctKeys : {1u, 4u, 1000u})
        for (const size_t count : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(300), size_t(5000)})
        {
            SCOPED_TRACE(testing::Message() << count << " items over " << distinctKeys << " keys");
            std::vector<RenderObjectData> items;
            for (size_t i = 0; i < count; ++i)
            {
                // One number feeds four of the keys, so few distinct numbers mean many full ties.
                // With one distinct key it is 0 throughout, and just the node and the distance
                // still tell items apart; key 3 of 4 gives sorting key 0, queue 2003 and material
                // key 3.
                const uint32_t key = random() % distinctKeys;
                items.push_back(Item(uint32_t(random() % nodes.size()), key % 3, int16_t(2000 + key % 5), key,
                    -float(random() % 50), key % 11));
                // The slot serves as the item's identity for the check after the sort. The largest
                // count, 5000, fits its 16 bits.
                items.back().materialSlot = uint16_t(i);
            }
            // The coarse bucket is on for the odd counts, 1 and 31, and off for 0, 32, 300 and
            // 5000.
            const DeferredSortState state {(count & 1) != 0, nodes.data()};
            SortDeferredRenderItems(items.data(), items.size(), state);
            // Asks that no item belongs before its predecessor, which lets equal neighbours stand
            // in either order. Starting at 1 keeps `i - 1` in range and skips empty lists and
            // single items.
            for (size_t i = 1; i < items.size(); ++i)
                ASSERT_FALSE(CompareDeferredRenderItems(state, items[i], items[i - 1])) << "at " << i;
            ExpectEachItemOnce(items);
        }
}

TEST(DeferredRenderItemsTest, TheSortAgreesWithAComparisonSortByTheComparator)
{
    // Few values per key, extremes among them, so that every step meets ties and its limits.
    const uint32_t words[] = {0u, 1u, 5u << 20, 0x80000000u, 0xFFFFFFFFu};
    // The negative queue must still come before 1000, which a sort that treats the queue's bits as
    // unsigned would get wrong.
    const int16_t queues[] = {-5, 1000, 2000, 2450, 5000};
    const float infinity = std::numeric_limits<float>::infinity();
    // Zero of either sign compares equal, so the two must tie. 1e-40 is below the smallest normal
    // float, and the infinities must keep their places at the ends. NaN is left out because it
    // compares false with everything and would break the strict ordering `std::sort` requires.
    const float distances[] = {0.0f, -0.0f, 0.25f, -0.25f, 1e-40f, -1e-40f, -4.0f, -160000.0f, 3e38f, -3e38f, infinity, -infinity};
    std::mt19937 random(25110);
    auto pick = [&random](const auto& values) { return values[random() % std::size(values)]; };
    // Batch ids of either sign as the comparator reads them, lightmap pairs with ties.
    std::vector<RenderNode> nodes;
    for (uint32_t batchID : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        for (uint16_t firstSubMesh : {uint16_t(0), uint16_t(3), uint16_t(0xFFFF)})
            nodes.push_back(StaticBatchNode(batchID, firstSubMesh));
    for (uint16_t lightmap : {uint16_t(0), uint16_t(2), kLightmapIndexNone})
        for (uint16_t realtime : {uint16_t(0), uint16_t(0xFFFF)})
        {
            nodes.push_back(Node(0, lightmap));
            // The lightmap key is a pair, so nodes that share the first index must still be told
            // apart by the second.
            nodes.back().m_RendererData.m_LightmapIndex[1] = realtime;
        }
    // Either side of the length where the sort changes its method.
    constexpr size_t radix = kPackedSortKeysRadixMinimum;
    for (const size_t count : {size_t(0), size_t(1), size_t(2), size_t(17), radix - 1, radix, radix + 1, size_t(3000)})
        for (const bool coarse : {false, true})
        {
            SCOPED_TRACE(testing::Message() << count << " items, coarse " << coarse);
            std::vector<RenderObjectData> items;
            for (size_t i = 0; i < count; ++i)
            {
                // At least three in four sorting keys are expected to be 0. Were they spread
                // evenly, most comparisons would end at this first key and seldom reach the later
                // ones.
                items.push_back(Item(uint32_t(random() % nodes.size()), random() % 4 == 0 ? pick(words) : 0u, pick(queues),
                    pick(words), pick(distances), pick(words)));
                items.back().materialSlot = uint16_t(i);
            }
            const DeferredSortState state {coarse, nodes.data()};
            const auto less = [&state](const RenderObjectData& a, const RenderObjectData& b) {
                return CompareDeferredRenderItems(state, a, b);
            };
            // Copied before either sort runs, so both start from the same items in the same order.
            std::vector<RenderObjectData> expected = items;
            std::sort(expected.begin(), expected.end(), less);
            SortDeferredRenderItems(items.data(), items.size(), state);
            // The sort need not be stable: each place holds an item equal to the expected one.
            for (size_t i = 0; i < count; ++i)
                ASSERT_TRUE(!less(items[i], expected[i]) && !less(expected[i], items[i])) << "at " << i;
            // The comparison above accepts any equal item, so it would miss one of two equal items
            // being stored twice; the slots show that.
            ExpectEachItemOnce(items);
        }
}

TEST(DeferredRenderItemsTest, ThePreparationHandsBackWhatTheGBufferCannotHoldInOrder)
{
    const struct
    {
        const char* name;
        RenderNode node;
        int16_t subShader;
        int32_t shadowMaskMode;
        bool subtractive;
        bool forward;
        // Differs from `forward` in the first row alone: an item without a deferred sub-shader
        // goes to the forward list unflagged, while one that has such a sub-shader but is turned
        // away is flagged as well.
        bool forwardFlag;
    } rows[] = {
        {"no deferred sub-shader", Node(), -1, kDeferredShadowMaskNone, false, true, false},
        {"a plain object", Node(), 0, kDeferredShadowMaskNone, true, false, false},
        {"lightmapped under a subtractive main light", Node(0, 3), 0, kDeferredShadowMaskNone, true, true, true},
        {"lightmapped without one", Node(0, 3), 0, kDeferredShadowMaskNone, false, false, false},
        {"lightmapped with the shadow mask drawn forward", Node(0, 3), 0, kDeferredShadowMaskForward, false, true, true},
        {"0xFFFE counts as lightmapped for the shadow mask", Node(0, 0xFFFE), 0, kDeferredShadowMaskForward, false, true, true},
        {"0xFFFE is no lightmap under the main light", Node(0, 0xFFFE), 0, kDeferredShadowMaskNone, true, false, false},
        {"a fifth target keeps lightmapped objects", Node(0, 3), 0, kDeferredShadowMaskTarget, false, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<RenderNode> nodes = {row.node};
        DeferredPreparationInput input;
        input.nodes = nodes.data();
        input.shadowDistance = 100.0f;
        input.shadowMaskMode = row.shadowMaskMode;
        input.subtractiveMainLight = row.subtractive;
        RenderObjectData item = Item(0);
        item.subShaderIndex = row.subShader;
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredPreparedItems out(kMemTempAlloc);
        PrepareGBufferItems(input, &item, 1, forward, out);
        EXPECT_EQ(forward.size(), row.forward ? 1u : 0u);
        // An item handed to the forward list still has its entry in `flags`, so the flags can be
        // indexed like the input items.
        ASSERT_EQ(out.flags.size(), 1u);
        EXPECT_EQ((out.flags[0] & kDeferredItemForward) != 0, row.forwardFlag);
    }
}

TEST(DeferredRenderItemsTest, ReceiversInsideTheShadowDistanceGrowTheBoundsAndMarkTheForwardOnes)
{
    // Node 0 near; node 1 centred past the distance but reaching into it along the view; node 2
    // beyond it; node 3 near but not receiving; node 4 a near receiver drawn forward.
    std::vector<RenderNode> nodes = {Node(), Node(), Node(), Node(), Node()};
    // The half size of 3 along the view brings the near side to 12 - 3 = 9, inside the distance of
    // 10. Node 2 reaches only 50 - 1 = 49 and stays out.
    nodes[1].m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 12.0f), Vector3f(0.0f, 0.0f, 3.0f));
    nodes[2].m_RendererData.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 50.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The cast is needed because `~` widens its operand to int.
    nodes[3].m_RendererData.m_FlagsA &= uint8_t(~kRendererReceiveShadows);
    nodes[4].m_RendererData.m_WorldBounds = AABB(Vector3f(-4.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    std::vector<RenderObjectData> items = {Item(0), Item(1), Item(2), Item(3), Item(4)};
    const float depths[] = {2.0f, 12.0f, 50.0f, 1.0f, 3.0f};
    for (size_t i = 0; i < items.size(); ++i)
        items[i].cameraDepth = depths[i];
    items[4].subShaderIndex = -1;
    DeferredPreparationInput input;
    input.nodes = nodes.data();
    input.viewAxis = Vector3f(0.0f, 0.0f, 1.0f);
    input.shadowDistance = 10.0f;
    dynamic_array<RenderObjectData> forward(kMemTempAlloc);
    DeferredPreparedItems out(kMemTempAlloc);

    PrepareGBufferItems(input, items.data(), items.size(), forward, out);

    // Node 3 is marked although it receives no shadows: the flag tells distance alone. The masked
    // value is compared with 1 itself, so the flag has to be the lowest bit.
    const uint8_t expected[] = {1, 1, 0, 1, 1};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(out.flags[i] & kDeferredItemInShadowDistance, expected[i]) << i;
    EXPECT_TRUE(out.forwardReceiver);
    // Node 4 gives the least x, -4 - 1 = -5, even though it is drawn forward, and node 1 gives the
    // greatest z, 12 + 3 = 15. Node 2 would have pushed z to 51.
    EXPECT_EQ(out.receiverBounds.m_Min, Vector3f(-5.0f, -1.0f, -1.0f));
    EXPECT_EQ(out.receiverBounds.m_Max, Vector3f(1.0f, 1.0f, 15.0f));
}

TEST(DeferredRenderItemsTest, OnlyTheFourLowestUsedAndExcludedLayersGetStencilSlots)
{
    // Layers 1, 3, 4, 6, 9 used by G-buffer objects; layer 2 only by a forward object.
    std::vector<RenderNode> nodes = {Node(1), Node(3), Node(4), Node(6), Node(9), Node(2)};
    std::vector<RenderObjectData> items;
    for (uint32_t i = 0; i < nodes.size(); ++i)
        items.push_back(Item(i));
    items.back().subShaderIndex = -1;
    DeferredPreparationInput input;
    input.nodes = nodes.data();
    // Every layer but 3 counts as left out by some light. Layer 3 is used, yet needs no slot.
    input.layerExclusionMask = ~0u & ~(1u << 3);
    dynamic_array<RenderObjectData> forward(kMemTempAlloc);
    DeferredPreparedItems out(kMemTempAlloc);

    PrepareGBufferItems(input, items.data(), items.size(), forward, out);

    EXPECT_EQ(out.layers.mask, (1u << 1) | (1u << 4) | (1u << 6) | (1u << 9));
    EXPECT_EQ(out.layers.layerCount, 4);
    // Slots are handed out downwards from 3, the lowest layer first, and -1 means none.
    EXPECT_EQ(out.layers.slots[1], 3);
    EXPECT_EQ(out.layers.slots[4], 2);
    EXPECT_EQ(out.layers.slots[6], 1);
    EXPECT_EQ(out.layers.slots[9], 0);
    EXPECT_EQ(out.layers.slots[3], -1);
    EXPECT_EQ(out.layers.slots[2], -1);

    LightLayerMap five;
    BuildLightLayerMap(0x1Fu << 2, five);
    // Layers 2 to 6 are asked for. The count covers all five, so it can exceed the four slots and
    // must not be taken for the number of slots in use.
    EXPECT_EQ(five.layerCount, 5);
    EXPECT_EQ(five.slots[6], -1) << "the fifth layer has no slot";
}

TEST(DeferredRenderItemsTest, ALightSkipsOnlyTheMappedLayersItLeavesUnlit)
{
    VisibleLight lights[3];
    lights[0].m_CullingMask = ~0u & ~(1u << 5);
    lights[1].m_CullingMask = ~0u & ~(1u << 7);
    lights[2].m_CullingMask = 0;
    // The result gathers the layers missing from each nonzero mask, here 5 from the first light
    // and 7 from the second. Counting the third light's zero mask would have set every bit.
    EXPECT_EQ(ComputeLightLayerExclusionMask(lights, 3), (1u << 5) | (1u << 7)) << "a zero mask counts for nothing";
    EXPECT_EQ(ComputeLightLayerExclusionMask(lights, 0), 0u);

    LightLayerMap map;
    BuildLightLayerMap((1u << 5) | (1u << 7), map);
    EXPECT_EQ(LightCullingMaskToStencilBits(~0u, map), 0u);
    // Layer 5 is the lower of the two and takes slot 3, layer 7 takes slot 2. A light's bits name
    // the mapped layers it does not light, so this one, missing only layer 5, yields 8.
    EXPECT_EQ(LightCullingMaskToStencilBits(lights[0].m_CullingMask, map), 1u << 3);
    EXPECT_EQ(LightCullingMaskToStencilBits(lights[1].m_CullingMask, map), 1u << 2);
    EXPECT_EQ(LightCullingMaskToStencilBits(1u << 0, map), (1u << 3) | (1u << 2)) << "excluded layers without a slot add nothing";
}

TEST(DeferredRenderItemsTest, AGBufferObjectsStencilValueSaysWhatItIs)
{
    LightLayerMap layers;
    // Layer 4 is the only one mapped and gets slot 3, hence the 8 in the rows on that layer; layer
    // 0 has no slot and adds nothing.
    BuildLightLayerMap(1u << 4, layers);
    const struct
    {
        const char* name;
        RenderNode node;
        bool probes;
        bool inside;
        uint8_t reserved;
        // A sum of independent bits: 128 in every row, 64 with neither lightmap nor probes, 32
        // beyond the shadow distance, then the layer's slot bit and the reserved bits as passed.
        // The last row has them all: 128 + 64 + 32 + 8 + 3 = 235.
        int expected;
    } rows[] = {
        {"no lightmap, no probes, inside", Node(0), false, true, 0, 128 | 64},
        {"probes", Node(0), true, true, 0, 128},
        {"lightmapped", Node(0, 1), false, true, 0, 128},
        {"0xFFFE is no lightmap", Node(0, 0xFFFE), false, true, 0, 128 | 64},
        {"beyond the shadow distance", Node(0, 1), false, false, 0, 128 | 32},
        {"on a mapped layer", Node(4, 1), false, true, 0, 128 | 8},
        {"the device's reserved bits", Node(4), false, false, 0x03, 128 | 64 | 32 | 8 | 3},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GBufferStencilReference(row.node, row.probes, row.inside, layers, row.reserved), row.expected);
    }
}
