#pragma once
// One job function over N items, split into at most 64 ranges, run on the job system and waited
// for. Ranges 1 to G - 1 hold N / 64 items each (one each below 64 items) and range 0 takes the
// rest, so it is the largest. This is not CalculateJobRanges (JobRange.h): that split follows the
// worker count, stops at 16 ranges and leaves the remainder to the last one; the pixel-block
// routines that use this one want the same many small ranges whatever the queue. The calling
// thread blocks until every range is done; the job function runs on workers (or on the calling
// thread when no global queue exists) and must touch only the items of its own range.
#include <cstdint>

/// The most ranges a split makes.
constexpr int32_t kMaxRemainderFirstRanges = 64;

/// One job's items [m_Start, m_End) of the caller's shared data.
struct RemainderFirstRange
{
    void* m_UserData;
    int32_t m_Start;
    int32_t m_End;
};

using RemainderFirstJobFunction = void (*)(const RemainderFirstRange& range);

/// Fills ranges[0, count) and returns count; 0 (nothing written) for itemCount below 1.
int32_t SplitRemainderFirst(RemainderFirstRange (&ranges)[kMaxRemainderFirstRanges], void* userData, int32_t itemCount);
/// Runs `function` once per range of the split on the global queue and waits for all of them;
/// itemCount below 1 runs nothing.
void RunRemainderFirstJobs(RemainderFirstJobFunction function, void* userData, int32_t itemCount);
