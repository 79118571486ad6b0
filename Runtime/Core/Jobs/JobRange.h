#pragma once
// How a parallel loop is split into jobs. The counts follow the global queue's worker count w
// unless a worker count is given: at most 16 jobs and at most 2w + 2, so that a loop keeps every
// worker busy without paying for many tiny jobs. Divisions round up. Any thread.
#include <cstdint>

/// One job's share of a loop: items [m_Start, m_Start + m_Count) of m_RangeCount ranges.
struct JobRange
{
    int64_t m_Start;
    int64_t m_Count;
    int64_t m_RangeCount;
};

/// Most jobs CalculateJobCount gives, and so the size of a range array for CalculateJobRanges.
constexpr int32_t kMaxJobRanges = 16;

/// min(ceil(items / minimumPerJob), 16, 2w + 2); 1 when there are no workers.
int32_t CalculateJobCount(int64_t items, int64_t minimumPerJob);
/// CalculateJobCount for `workerCount` workers.
int32_t CalculateJobCount(int64_t items, int64_t minimumPerJob, int32_t workerCount);
/// CalculateJobCount limited to the worker count (at least 1); 0 when there are no workers.
int32_t CalculateJobCountCappedByWorkers(int64_t items, int64_t minimumPerJob);
/// CalculateJobCountCappedByWorkers for `workerCount` workers.
int32_t CalculateJobCountCappedByWorkers(int64_t items, int64_t minimumPerJob, int32_t workerCount);

/// Splits items (at least 1) into CalculateJobCount ranges of equal size but the last; writes at
/// most kMaxJobRanges entries and returns how many.
int32_t CalculateJobRanges(JobRange* ranges, int64_t items, int64_t minimumPerJob);
/// CalculateJobRanges for `workerCount` workers.
int32_t CalculateJobRanges(JobRange* ranges, int64_t items, int64_t minimumPerJob, int32_t workerCount);
/// Splits items into at most jobCount ranges of ceil(items / jobCount); returns how many it wrote.
int32_t CalculateFixedJobRanges(JobRange* ranges, int64_t items, int32_t jobCount);

/// The end of the last non-empty range (scanning down from rangeCount - 1); 0 when all are empty.
int64_t GetLastRangeEnd(const JobRange* ranges, int32_t rangeCount);
/// Takes the last item of the highest non-empty range above `below` and returns its index, or
/// -1. Not atomic: callers serialise it.
int64_t StealFromRanges(JobRange* ranges, int32_t rangeCount, int32_t below);

/// Caller-owned state of BlockedRangeBuilder: pieces of consecutive groups packed into blocks of
/// m_BlockCapacity items. Start with m_CurrentBlock -1 and m_GroupIndex 0.
struct BlockedRangeBuilderState
{
    int32_t m_CurrentBlock = -1;
    int64_t m_UsedInBlock = 0;
    /// Block records {first piece index, piece count, 0}; room for every block the adds need.
    JobRange* m_Blocks = nullptr;
    int32_t m_GroupIndex = 0;
    int64_t m_BlockCapacity = 0;
};

/// Packs the items of consecutive groups into blocks of equal capacity.
struct BlockedRangeBuilder
{
    /// Appends the pieces of the next group's `items` items to `ranges` (and the group's index to
    /// `groupIndices` per piece); outRange = {index of its first piece, number of pieces}.
    static void Add(JobRange& outRange, BlockedRangeBuilderState& state, int64_t items, JobRange* ranges,
        int32_t* groupIndices);
};
