#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/TransformDispatch/Tests/DispatchTestHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"

// Seeded rounds of changes over many blocks, collected for changing sets of systems on 0, 1, 3
// and 7 workers. Every round's reports are checked against a model of the recorded bits, and the
// whole run's reports must be the same for every worker count. Batches of different jobs arrive
// at once; each job index is one job, so the recorder keeps per-job lists without a lock.

namespace
{
#if defined(QUELT_TSAN)
constexpr int kConcurrencyBlocks = 60;
constexpr int kConcurrencyRounds = 12;
#else
constexpr int kConcurrencyBlocks = 300;
constexpr int kConcurrencyRounds = 40;
#endif
constexpr int kConcurrencySystems = 6;

struct ConcurrencyReport
{
    int32_t block;
    uint32_t slot;
    uint64_t mask;

    bool operator<(const ConcurrencyReport& other) const
    {
        return std::tie(block, slot, mask) < std::tie(other.block, other.slot, other.mask);
    }
    bool operator==(const ConcurrencyReport& other) const = default;
};

struct PerJobBatches
{
    std::vector<TransformHandle> handles[TransformChangeDispatch::kMaxCollectJobs];
    std::vector<uint64_t> masks[TransformChangeDispatch::kMaxCollectJobs];
    int32_t oversizedBatches[TransformChangeDispatch::kMaxCollectJobs] = {};
    int32_t badJobIndices = 0;

    static void Batch(void* userData, int32_t jobIndex, const TransformHandle* handles, const uint64_t* masks,
        int32_t count)
    {
        PerJobBatches& self = *static_cast<PerJobBatches*>(userData);
        if (jobIndex < 0 || jobIndex >= TransformChangeDispatch::kMaxCollectJobs)
        {
            // Only this one job's record may be touched; a bad index is counted by job 0's caller.
            __atomic_fetch_add(&self.badJobIndices, 1, __ATOMIC_RELAXED);
            return;
        }
        if (count < 1 || count > TransformChangeDispatch::kMaxBatchEntries)
            ++self.oversizedBatches[jobIndex];
        self.handles[jobIndex].insert(self.handles[jobIndex].end(), handles, handles + count);
        self.masks[jobIndex].insert(self.masks[jobIndex].end(), masks, masks + count);
    }
};

class ChangeCollectionRun
{
public:
    explicit ChangeCollectionRun(uint32_t seed) : m_Random(seed)
    {
        // Even a short queue is spread over the workers here, so that every round runs wide.
        m_Dispatch.SetMinimumBlocksPerJob(1);
        for (int32_t i = 0; i < kConcurrencySystems; ++i)
            m_Dispatch.RegisterSystem(0x07);
        // The last system plays the unqueued one, as the script flag does.
        m_Dispatch.SetUnqueuedSystems(uint64_t{1} << (kConcurrencySystems - 1));
        for (int32_t i = 0; i < kConcurrencyBlocks; ++i)
        {
            const int32_t count = 1 + static_cast<int32_t>(m_Random() % (i % 10 == 0 ? 120 : 12));
            std::vector<int32_t> parents{-1};
            for (int32_t position = 1; position < count; ++position)
                parents.push_back(static_cast<int32_t>(m_Random() % static_cast<uint32_t>(position)));
            // Parents must come first in the chain and subtrees be contiguous: sort children after
            // parents by building the chain depth first from the random parent list.
            m_Blocks.push_back(std::make_unique<DispatchTestHierarchy>(DepthFirstParents(parents), Shuffled(count)));
            DispatchTestHierarchy& block = *m_Blocks.back();
            for (int32_t position = 0; position < count; ++position)
            {
                const uint64_t interest = m_Random() & ((uint64_t{1} << kConcurrencySystems) - 1);
                block.Get()->interestedSystems[block.Slot(static_cast<size_t>(position))] = interest;
            }
        }
    }

    // One round: random changes, then one collection of a random set of systems, checked against
    // the model; the round's reports are appended to allReports in a fixed order. Returns the
    // number of jobs up to the last one that reported anything.
    int32_t Round(std::vector<ConcurrencyReport>& allReports)
    {
        const int changes = 1 + static_cast<int>(m_Random() % (kConcurrencyBlocks / 2));
        for (int i = 0; i < changes; ++i)
        {
            DispatchTestHierarchy& block = *m_Blocks[m_Random() % m_Blocks.size()];
            const int32_t position = static_cast<int32_t>(m_Random() % static_cast<uint32_t>(block.Count()));
            const uint64_t systems = m_Random() & ((uint64_t{1} << kConcurrencySystems) - 1);
            block.Flag(block.Slot(static_cast<size_t>(position)), systems);
            m_Dispatch.QueueHierarchy(block.Get());
        }
        const uint64_t collected = 1 + m_Random() % ((uint64_t{1} << kConcurrencySystems) - 1);

        // The model: what the slots hold now, in the walked blocks only.
        std::vector<ConcurrencyReport> expected;
        for (size_t i = 0; i < m_Blocks.size(); ++i)
        {
            TransformHierarchy* block = m_Blocks[i]->Get();
            if (block->dispatchQueueIndex == TransformChangeDispatch::kNotQueued
                || (block->changedSystemsUnion & ~m_Dispatch.GetUnqueuedSystems() & collected) == 0)
                continue;
            for (int32_t slot = 0; slot < m_Blocks[i]->Count(); ++slot)
            {
                const uint64_t mask = block->changedSystems[slot] & collected;
                if (mask != 0)
                    expected.push_back(ConcurrencyReport{static_cast<int32_t>(i), static_cast<uint32_t>(slot), mask});
            }
        }

        const size_t queuedBefore = m_Dispatch.GetQueuedHierarchyCount();
        PerJobBatches batches;
        m_Dispatch.GetChangedTransforms(collected, &PerJobBatches::Batch, &batches);

        EXPECT_EQ(0, batches.badJobIndices);
        std::vector<ConcurrencyReport> reported;
        int32_t usedJobs = 0;
        for (int32_t job = 0; job < TransformChangeDispatch::kMaxCollectJobs; ++job)
        {
            EXPECT_EQ(0, batches.oversizedBatches[job]);
            if (!batches.handles[job].empty())
                usedJobs = job + 1;
            for (size_t i = 0; i < batches.handles[job].size(); ++i)
                reported.push_back(ConcurrencyReport{IndexOf(batches.handles[job][i].hierarchy),
                    batches.handles[job][i].index, batches.masks[job][i]});
        }
        EXPECT_LE(usedJobs,
            queuedBefore == 0 ? 0 : CalculateJobCount(static_cast<int64_t>(queuedBefore), m_Dispatch.GetMinimumBlocksPerJob()));
        std::sort(reported.begin(), reported.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, reported);
        allReports.insert(allReports.end(), reported.begin(), reported.end());

        ExpectInvariants(collected);
        return usedJobs;
    }

private:
    // Queue positions match the blocks' indices, every block with live changes is queued, and the
    // collected systems' bits are gone from every walked slot.
    void ExpectInvariants(uint64_t collected)
    {
        for (size_t i = 0; i < m_Dispatch.GetQueuedHierarchyCount(); ++i)
            ASSERT_EQ(static_cast<int32_t>(i), m_Dispatch.GetQueuedHierarchy(i)->dispatchQueueIndex);
        EXPECT_EQ(0u, m_Dispatch.GetPendingSystems() & collected);
        for (const std::unique_ptr<DispatchTestHierarchy>& block : m_Blocks)
        {
            const TransformHierarchy* hierarchy = block->Get();
            uint64_t live = 0;
            for (int32_t slot = 0; slot < block->Count(); ++slot)
                live |= hierarchy->changedSystems[slot];
            live &= ~m_Dispatch.GetUnqueuedSystems();
            EXPECT_EQ(0u, live & collected);
            EXPECT_EQ(live, live & hierarchy->changedSystemsUnion) << "the union holds every live bit";
            if (live != 0)
            {
                EXPECT_NE(TransformChangeDispatch::kNotQueued, hierarchy->dispatchQueueIndex);
            }
            EXPECT_NE(TransformChangeDispatch::kKeptByCollection, hierarchy->dispatchQueueIndex);
        }
    }

    int32_t IndexOf(const TransformHierarchy* hierarchy) const
    {
        for (size_t i = 0; i < m_Blocks.size(); ++i)
        {
            if (m_Blocks[i]->Get() == hierarchy)
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    // Reorders a random parent list (parent index below the child's) into depth-first chain order.
    static std::vector<int32_t> DepthFirstParents(const std::vector<int32_t>& parents)
    {
        std::vector<std::vector<int32_t>> children(parents.size());
        for (size_t i = 1; i < parents.size(); ++i)
            children[static_cast<size_t>(parents[i])].push_back(static_cast<int32_t>(i));
        std::vector<int32_t> chainParents;
        std::vector<int32_t> positionOf(parents.size(), -1);
        std::vector<int32_t> stack{0};
        while (!stack.empty())
        {
            const int32_t node = stack.back();
            stack.pop_back();
            positionOf[static_cast<size_t>(node)] = static_cast<int32_t>(chainParents.size());
            chainParents.push_back(node == 0 ? -1 : positionOf[static_cast<size_t>(parents[static_cast<size_t>(node)])]);
            const std::vector<int32_t>& below = children[static_cast<size_t>(node)];
            for (size_t i = below.size(); i-- > 0;)
                stack.push_back(below[i]);
        }
        return chainParents;
    }

    // Slot numbers against the chain, slot 0 kept for the root.
    std::vector<int32_t> Shuffled(int32_t count)
    {
        std::vector<int32_t> slots;
        for (int32_t i = 0; i < count; ++i)
            slots.push_back(i);
        std::shuffle(slots.begin() + 1, slots.end(), m_Random);
        return slots;
    }

    std::mt19937 m_Random;
    TransformChangeDispatch m_Dispatch;
    std::vector<std::unique_ptr<DispatchTestHierarchy>> m_Blocks;
};

std::vector<ConcurrencyReport> RunChangeCollection(int32_t workers, uint32_t seed, int32_t& mostJobs)
{
    mostJobs = 0;
    if (workers > 0)
        CreateJobQueue("Test Job System", "Worker Thread", workers);
    std::vector<ConcurrencyReport> reports;
    {
        ChangeCollectionRun run(seed);
        for (int round = 0; round < kConcurrencyRounds && !testing::Test::HasFailure(); ++round)
        {
            SCOPED_TRACE(round);
            mostJobs = std::max(mostJobs, run.Round(reports));
        }
    }
    if (workers > 0)
        DestroyJobQueue();
    return reports;
}

TEST(TransformChangeDispatchConcurrency, CollectionReportsTheSameChangesOnAnyNumberOfWorkers)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        int32_t mostJobs = 0;
        const std::vector<ConcurrencyReport> withoutWorkers = RunChangeCollection(0, seed, mostJobs);
        EXPECT_FALSE(withoutWorkers.empty());
        EXPECT_EQ(1, mostJobs) << "without workers a collection is one job";
        for (int32_t workers : {1, 3, 7})
        {
            SCOPED_TRACE(workers);
            EXPECT_EQ(withoutWorkers, RunChangeCollection(workers, seed, mostJobs));
            EXPECT_GT(mostJobs, 1) << "the queue was split between jobs";
        }
    }
}

std::atomic<int64_t> s_CollectionAllocations{0};
// The collection takes its job block on the calling thread under the dispatch's label; the job
// system's own records (its job chains grow while slow workers still hold the last ones) are not
// the collection's and not counted.
std::atomic<std::thread::id> s_CollectingThread;

void CountCollectionAllocation(size_t, MemLabelIdentifier label)
{
    if (label == kMemDefault && std::this_thread::get_id() == s_CollectingThread.load(std::memory_order_relaxed))
        s_CollectionAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts per job without allocating, so the allocation count is the dispatch's alone.
struct PerJobCounts
{
    int64_t reported[TransformChangeDispatch::kMaxCollectJobs] = {};

    static void Batch(void* userData, int32_t jobIndex, const TransformHandle*, const uint64_t*, int32_t count)
    {
        if (jobIndex >= 0 && jobIndex < TransformChangeDispatch::kMaxCollectJobs)
            static_cast<PerJobCounts*>(userData)->reported[jobIndex] += count;
    }
};

// Queues of one-transform blocks collected with the default minimum of blocks per job on 3
// workers: a queue shorter than the minimum is one job on this thread, a longer one is split, and
// once a wide collection has run, the next ones allocate nothing.
TEST(TransformChangeDispatchConcurrency, ShortQueuesStayOnOneJobAndWarmWideCollectionsDoNotAllocate)
{
    CreateJobQueue("Test Job System", "Worker Thread", 3);
    {
        constexpr int32_t kMinimum = TransformChangeDispatch::kDefaultMinimumBlocksPerJob;
        TransformChangeDispatch dispatch;
        const int32_t system = dispatch.RegisterSystem(0x07);
        const uint64_t bit = uint64_t{1} << system;
        std::vector<std::unique_ptr<DispatchTestHierarchy>> blocks;
        for (int32_t i = 0; i < 4 * kMinimum; ++i)
        {
            blocks.push_back(std::make_unique<DispatchTestHierarchy>(std::vector<int32_t>{-1}));
            blocks.back()->Get()->interestedSystems[0] = bit;
        }
        struct Row
        {
            int32_t queued;
            bool wide;
        };
        const Row rows[] = {{1, false}, {kMinimum - 1, false}, {kMinimum, false}, {2 * kMinimum, true},
            {4 * kMinimum, true}, {4 * kMinimum, true}};
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.queued);
            for (int32_t i = 0; i < row.queued; ++i)
            {
                blocks[static_cast<size_t>(i)]->Flag(0, bit);
                dispatch.QueueHierarchy(blocks[static_cast<size_t>(i)]->Get());
            }
            PerJobCounts counts;
            s_CollectionAllocations = 0;
            s_CollectingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
            SetAllocationCountHook(&CountCollectionAllocation);
            dispatch.GetChangedTransforms(bit, &PerJobCounts::Batch, &counts);
            SetAllocationCountHook(nullptr);
            int64_t reported = 0;
            int32_t usedJobs = 0;
            for (int64_t jobReported : counts.reported)
            {
                reported += jobReported;
                usedJobs += jobReported != 0 ? 1 : 0;
            }
            EXPECT_EQ(row.queued, reported);
            EXPECT_EQ(row.wide, usedJobs > 1) << usedJobs << " jobs reported";
            EXPECT_EQ(0u, dispatch.GetQueuedHierarchyCount());
            // The first wide collection makes the block that the later ones reuse.
            if (&row != &rows[3])
            {
                EXPECT_EQ(0, s_CollectionAllocations.load()) << "allocations in a collection";
            }
        }
    }
    DestroyJobQueue();
}
} // namespace
