/*
 * Turns an item count and a worker count into a job count, and that into contiguous ranges that
 * cover the items without gaps or overlaps. The overloads without a worker count read the global
 * queue's and forward to the others. Results go into arrays the caller owns and sizes, and nothing
 * here locks or allocates. The range builder instead carries its position from call to call in the
 * caller's state, so its groups must be added in order.
 */
#include "Runtime/Core/Jobs/JobRange.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/ReportError.h"

namespace
{
constexpr int64_t kMaxJobsPerLoop = kMaxJobRanges;

inline int64_t DivideRoundingUp(int64_t value, int64_t divisor)
{
    // Holds for a value of at least 0 and a positive divisor: 10 by 4 gives 13 / 4 = 3.
    return (value + divisor - 1) / divisor;
}

inline int64_t SmallerOf(int64_t a, int64_t b)
{
    return a < b ? a : b;
}

// The uncapped job count for w > 0 workers: enough to balance, never more than 16 or 2w + 2.
int64_t JobCountForWorkers(int64_t items, int64_t minimumPerJob, int32_t workerCount)
{
    const int64_t perJob = minimumPerJob < 1 ? 1 : minimumPerJob;
    const int64_t wanted = DivideRoundingUp(items, perJob);
    // With 100 items, a minimum of 8 and 3 workers, 13 jobs are wanted, but 2 * 3 + 2 allows 8.
    return SmallerOf(SmallerOf(wanted, kMaxJobsPerLoop), 2 * int64_t(workerCount) + 2);
}

int32_t FillRanges(JobRange* ranges, int64_t items, int64_t perJob)
{
    const int64_t rangeCount = DivideRoundingUp(items, perJob);
    for (int64_t i = 0; i < rangeCount; ++i)
    {
        const int64_t start = i * perJob;
        ranges[i].m_Start = start;
        // The last range takes what is left: 10 items at 4 per job become 4, 4 and 2.
        ranges[i].m_Count = i + 1 < rangeCount ? perJob : items - start;
        ranges[i].m_RangeCount = rangeCount;
    }
    return static_cast<int32_t>(rangeCount);
}
} // namespace

int32_t CalculateJobCount(int64_t items, int64_t minimumPerJob)
{
    return CalculateJobCount(items, minimumPerJob, GetJobQueueWorkerCount());
}

int32_t CalculateJobCount(int64_t items, int64_t minimumPerJob, int32_t workerCount)
{
    if (workerCount <= 0)
        return 1;
    return static_cast<int32_t>(JobCountForWorkers(items, minimumPerJob, workerCount));
}

int32_t CalculateJobCountCappedByWorkers(int64_t items, int64_t minimumPerJob)
{
    return CalculateJobCountCappedByWorkers(items, minimumPerJob, GetJobQueueWorkerCount());
}

int32_t CalculateJobCountCappedByWorkers(int64_t items, int64_t minimumPerJob, int32_t workerCount)
{
    if (workerCount <= 0)
        return 0;
    int64_t jobs = JobCountForWorkers(items, minimumPerJob, workerCount);
    // Zero items give a count of 0 above; this raises it to one job.
    if (jobs < 1)
        jobs = 1;
    return static_cast<int32_t>(SmallerOf(jobs, workerCount));
}

int32_t CalculateJobRanges(JobRange* ranges, int64_t items, int64_t minimumPerJob)
{
    return CalculateJobRanges(ranges, items, minimumPerJob, GetJobQueueWorkerCount());
}

int32_t CalculateJobRanges(JobRange* ranges, int64_t items, int64_t minimumPerJob, int32_t workerCount)
{
    if (items < 1)
    {
        ReportError("CalculateJobRanges: there must be at least one item");
        return 0;
    }
    const int64_t jobs = CalculateJobCount(items, minimumPerJob, workerCount);
    // Rounding up can leave fewer ranges than jobs, never more: 17 items for 16 jobs make 2 per
    // range, so 9 ranges.
    return FillRanges(ranges, items, DivideRoundingUp(items, jobs < 1 ? 1 : jobs));
}

int32_t CalculateFixedJobRanges(JobRange* ranges, int64_t items, int32_t jobCount)
{
    if (items < 1 || jobCount < 1)
    {
        ReportError("CalculateFixedJobRanges: items and job count must be at least 1");
        return 0;
    }
    return FillRanges(ranges, items, DivideRoundingUp(items, jobCount));
}

int64_t GetLastRangeEnd(const JobRange* ranges, int32_t rangeCount)
{
    for (int32_t i = rangeCount - 1; i >= 0; --i)
    {
        if (ranges[i].m_Count > 0)
            return ranges[i].m_Start + ranges[i].m_Count;
    }
    return 0;
}

int64_t StealFromRanges(JobRange* ranges, int32_t rangeCount, int32_t below)
{
    for (int32_t i = rangeCount - 1; i > below; --i)
    {
        if (ranges[i].m_Count > 0)
        {
            // Shrinking first makes start + count the index of the item just removed: {10, 4}
            // becomes {10, 3} and yields 13.
            --ranges[i].m_Count;
            return ranges[i].m_Start + ranges[i].m_Count;
        }
    }
    return -1;
}

void BlockedRangeBuilder::Add(JobRange& outRange, BlockedRangeBuilderState& state, int64_t items, JobRange* ranges,
    int32_t* groupIndices)
{
    // Pieces are numbered across all groups, so the next free index is the end of the current
    // block's pieces, or 0 before the first block.
    const int64_t pieceCount = state.m_CurrentBlock < 0
        ? 0
        : state.m_Blocks[state.m_CurrentBlock].m_Start + state.m_Blocks[state.m_CurrentBlock].m_Count;
    outRange = JobRange{pieceCount, 0, 0};
    if (state.m_BlockCapacity <= 0)
    {
        ReportError("BlockedRangeBuilder::Add: the block capacity must be at least 1");
        ++state.m_GroupIndex;
        return;
    }
    int64_t piece = pieceCount;
    int64_t offset = 0;
    while (offset < items)
    {
        // A block is opened only when an item needs it, so a group that exactly fills one leaves
        // no empty block behind.
        if (state.m_CurrentBlock < 0 || state.m_UsedInBlock >= state.m_BlockCapacity)
        {
            ++state.m_CurrentBlock;
            state.m_Blocks[state.m_CurrentBlock] = JobRange{piece, 0, 0};
            state.m_UsedInBlock = 0;
        }
        const int64_t length = SmallerOf(state.m_BlockCapacity - state.m_UsedInBlock, items - offset);
        // Offsets restart at 0 for each group. With capacity 10, groups of 6 and 7 items give
        // pieces {0, 6}, {0, 4} and {4, 3}; the last opens block 1, and the second group's
        // outRange is {1, 2}.
        ranges[piece] = JobRange{offset, length, 0};
        groupIndices[piece] = state.m_GroupIndex;
        ++state.m_Blocks[state.m_CurrentBlock].m_Count;
        state.m_UsedInBlock += length;
        offset += length;
        ++piece;
    }
    outRange.m_Count = piece - pieceCount;
    // A group without items still uses up an index, which keeps later indices in step with the
    // caller's groups.
    ++state.m_GroupIndex;
}
