/*
 * Cuts N items into ranges on the caller's stack and runs them as one for-each job, index i
 * handling ranges[i]. RunRemainderFirstJobs blocks on the fence before it returns, because the
 * jobs read run, a local, through a plain pointer.
 */
#include "Runtime/Core/Jobs/RemainderFirstJobSplit.h"

#include "Runtime/Core/Jobs/JobScheduling.h"

namespace
{
// What every for-each job of one run shares: the caller's function and the ranges on its stack.
struct RemainderFirstRun
{
    RemainderFirstJobFunction function;
    RemainderFirstRange ranges[kMaxRemainderFirstRanges];
};

void RunRemainderFirstRange(void* data, uint32_t index)
{
    const RemainderFirstRun* run = static_cast<const RemainderFirstRun*>(data);
    run->function(run->ranges[index]);
}
} // namespace

int32_t SplitRemainderFirst(RemainderFirstRange (&ranges)[kMaxRemainderFirstRanges], void* userData, int32_t itemCount)
{
    if (itemCount < 1)
        return 0;
    const int32_t groups = itemCount >= kMaxRemainderFirstRanges ? kMaxRemainderFirstRanges : itemCount;
    const int32_t perRange = itemCount >= kMaxRemainderFirstRanges ? itemCount / kMaxRemainderFirstRanges : 1;
    // Range 0 is sized first, by taking the other ranges' items off the total, so no remainder is
    // left at the end. For 130 items perRange is 2: range 0 is [0, 4), range 1 [4, 6), range 63
    // [128, 130).
    int32_t end = itemCount - (groups - 1) * perRange;
    ranges[0] = {userData, 0, end};
    for (int32_t i = 1; i < groups; ++i)
    {
        ranges[i] = {userData, end, end + perRange};
        end += perRange;
    }
    return groups;
}

void RunRemainderFirstJobs(RemainderFirstJobFunction function, void* userData, int32_t itemCount)
{
    RemainderFirstRun run;
    run.function = function;
    const int32_t count = SplitRemainderFirst(run.ranges, userData, itemCount);
    if (count == 0)
        return;
    JobFence fence;
    ScheduleJobForEach(fence, &RunRemainderFirstRange, &run, static_cast<uint32_t>(count));
    SyncFence(fence);
}
