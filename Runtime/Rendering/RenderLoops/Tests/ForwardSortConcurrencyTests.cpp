// The forward sort as a job: with no workers it runs at once, with 7 the lists sort on workers
// while the main thread builds the next ones; every list comes out as the main thread's own sort
// of the same items orders it.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

namespace
{
// List l is opaque when l is even, so the eight lists give four opaque and four transparent sorts,
// scheduled alternately.
constexpr int32_t kForwardSortConcurrencyLists = 8;
constexpr int32_t kForwardSortConcurrencyObjects = 300;

/// One list's objects, nodes, records and items, the items in build order.
struct ForwardSortConcurrencyList
{
    std::vector<RenderObjectData> objects;
    std::vector<RenderNode> nodes;
    // The job's context keeps a raw pointer into this array, so it must live, and keep its
    // storage, until the fence has been synced.
    dynamic_array<ForwardSortRecord> records{kMemTempAlloc};
    std::vector<ForwardRenderItem> items;
    ForwardSortJob job;
    JobFence fence;

    void Build(uint32_t seed, bool opaque)
    {
        // The seed fixes the whole sequence: a second Build with the same seed and order makes the
        // same items, which is how the expected list gets its input.
        std::mt19937 random(seed);
        objects.resize(kForwardSortConcurrencyObjects);
        nodes.resize(kForwardSortConcurrencyObjects);
        items.clear();
        for (int32_t i = 0; i < kForwardSortConcurrencyObjects; ++i)
        {
            objects[i].nodeIndex = uint32_t(i);
            // Opaque objects land in queue 2000 or 2450. A transparent list draws no random number
            // here, so its later values differ from an opaque list's even for the same seed.
            objects[i].renderQueue = int16_t(opaque ? 2000 + 450 * (random() % 2) : 3000);
            objects[i].materialKey = uint32_t(random() % 5) << 20;
            // Distances run from 0 down to -249.75 in steps of 0.25.
            objects[i].sortDistance = -float(random() % 1000) * 0.25f;
            nodes[i].m_RendererData.m_LightmapIndex[0] = uint16_t(random() % 3);
            // The bound is drawn again on each check: pass 0 always gets in, pass 1 about half the
            // time, pass 2 never, so an object has one or two items.
            for (uint32_t pass = 0; pass < 1 + random() % 2; ++pass)
                items.push_back(ForwardRenderItem {nullptr, i, pass | (pass == 0 ? uint32_t(kForwardItemFirstOfObject) : 0u)});
        }
        MakeForwardSortRecords(objects.data(), uint32_t(objects.size()), nodes.data(), records);
        job.context = ForwardSortContext {records.data(), true};
        job.opaque = opaque;
        // Taken only after the last push_back, since growth would move the items and leave the job
        // with a stale pointer.
        job.items = items.data();
        job.count = uint32_t(items.size());
    }
};

void RunForwardSortLists(int32_t workers)
{
    if (workers > 0)
        CreateJobQueue("ForwardSort Test Jobs", "ForwardSort Worker", workers);
    // Sized once, before anything is scheduled: the fences and jobs are handed over by reference
    // and must not move while workers run.
    std::vector<ForwardSortConcurrencyList> lists(kForwardSortConcurrencyLists);
    for (int32_t l = 0; l < kForwardSortConcurrencyLists; ++l)
    {
        lists[l].Build(uint32_t(1202 + l), l % 2 == 0);
        ScheduleForwardSort(lists[l].fence, lists[l].job);
    }
    for (int32_t l = 0; l < kForwardSortConcurrencyLists; ++l)
    {
        SCOPED_TRACE(l);
        // The job sorts the items in place, so nothing may read them before this wait returns.
        SyncFence(lists[l].fence);
        ForwardSortConcurrencyList expected;
        expected.Build(uint32_t(1202 + l), l % 2 == 0);
        SortForwardRenderItems(expected.job.context, expected.job.opaque, expected.items.data(), expected.job.count);
        ASSERT_EQ(lists[l].items.size(), expected.items.size());
        // Items the order finds equal may come out either way: compare what the order sees.
        const ForwardSortContext& context = lists[l].job.context;
        // Each neighbouring pair is asked whether the later item should go before the earlier one;
        // equal items answer no both ways and pass.
        for (size_t i = 1; i < lists[l].items.size(); ++i)
        {
            const ForwardRenderItem& before = lists[l].items[i - 1];
            const ForwardRenderItem& after = lists[l].items[i];
            EXPECT_FALSE(lists[l].job.opaque ? CompareOpaqueItems(context, after, before)
                                             : CompareTransparentItems(context, after, before))
                << "items " << i - 1 << " and " << i << " out of order";
        }
        for (size_t i = 0; i < expected.items.size(); ++i)
            EXPECT_EQ(lists[l].items[i].objectIndex, expected.items[i].objectIndex) << i;
    }
    if (workers > 0)
        DestroyJobQueue();
}

TEST(ForwardSortConcurrency, ListsSortedOnWorkersComeOutAsTheMainThreadSortsThem)
{
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        RunForwardSortLists(workers);
    }
}
} // namespace
