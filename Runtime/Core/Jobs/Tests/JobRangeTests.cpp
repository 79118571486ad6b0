/*
 * Checks how a number of work items is divided into job ranges, and how those ranges are then
 * used. The tables first fix the job count for given items, minimum share and workers, with the
 * worker count either passed in or taken from the global queue. Later tests follow ranges through
 * splitting, finding the last occupied end, stealing single items and packing groups into
 * fixed-size blocks. Tests that create the global queue destroy it again, because others assert
 * that none exists.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRange.h"

TEST(JobRange, JobCountsFollowTheWorkerCount)
{
    struct Row
    {
        int64_t items;
        int64_t minimumPerJob;
        int32_t workers;
        int32_t jobs;
        // Unlike jobs, this count stops at the number of workers, so it can be 0 when there are
        // none.
        int32_t cappedJobs;
    };
    const Row rows[] = {
        {1000, 10, 7, 16, 7}, // 16 jobs at most
        {1000, 10, 3, 8, 3},  // 2w + 2
        {1000, 10, 0, 1, 0},  // no workers: one job, or none beside the caller
        {5, 10, 7, 1, 1},     // fewer items than one job's minimum
        {10, 1, 1, 4, 1},
        {30, 10, 7, 3, 3},
        {0, 10, 7, 0, 1},     // nothing to do still gives the capped count one job
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.items << "/" << row.minimumPerJob << " with " << row.workers);
        EXPECT_EQ(row.jobs, CalculateJobCount(row.items, row.minimumPerJob, row.workers));
        EXPECT_EQ(row.cappedJobs, CalculateJobCountCappedByWorkers(row.items, row.minimumPerJob, row.workers));
    }
}

TEST(JobRange, WithoutAGlobalQueueTheCountsSeeNoWorkers)
{
    // The two-argument overloads take their worker count from the global queue, so a queue left
    // over from another test would change both results.
    ASSERT_FALSE(IsJobQueueCreated());
    EXPECT_EQ(1, CalculateJobCount(1000, 10));
    EXPECT_EQ(0, CalculateJobCountCappedByWorkers(1000, 10));
}

TEST(JobRange, TheGlobalQueuesWorkersDecideTheCounts)
{
    CreateJobQueue("Test Job System", "Worker Thread", 3);
    // Three workers give 2 * 3 + 2 = 8 jobs, fewer than the 1000 / 10 = 100 that the minimum share
    // would permit.
    EXPECT_EQ(8, CalculateJobCount(1000, 10));
    EXPECT_EQ(3, CalculateJobCountCappedByWorkers(1000, 10));
    JobRange ranges[kMaxJobRanges];
    EXPECT_EQ(8, CalculateJobRanges(ranges, 1000, 10));
    // The checks above are EXPECTs, which carry on after a failure, so the queue is destroyed even
    // then.
    DestroyJobQueue();
}

TEST(JobRange, RangesSplitItemsEvenlyWithTheRestInTheLast)
{
    // The share is 10 / 4 rounded up to 3, which leaves 1 item for the last range. Each entry also
    // repeats the total number of ranges.
    const JobRange expected[] = {{0, 3, 4}, {3, 3, 4}, {6, 3, 4}, {9, 1, 4}};
    JobRange fixed[kMaxJobRanges] = {};
    ASSERT_EQ(4, CalculateFixedJobRanges(fixed, 10, 4));
    JobRange computed[kMaxJobRanges] = {};
    // One worker and a minimum of 1 also lead to 2 * 1 + 2 = 4 jobs, so both functions must
    // produce the same layout.
    ASSERT_EQ(4, CalculateJobRanges(computed, 10, 1, 1));
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].m_Start, fixed[i].m_Start);
        EXPECT_EQ(expected[i].m_Count, fixed[i].m_Count);
        EXPECT_EQ(expected[i].m_RangeCount, fixed[i].m_RangeCount);
        EXPECT_EQ(expected[i].m_Start, computed[i].m_Start);
        EXPECT_EQ(expected[i].m_Count, computed[i].m_Count);
        EXPECT_EQ(expected[i].m_RangeCount, computed[i].m_RangeCount);
    }
}

TEST(JobRange, FewerRangesThanJobsWhenTheRoundedShareCoversEverything)
{
    // 10 items in 6 jobs: 2 per job covers them in 5 ranges.
    JobRange ranges[kMaxJobRanges] = {};
    ASSERT_EQ(5, CalculateFixedJobRanges(ranges, 10, 6));
    EXPECT_EQ(8, ranges[4].m_Start);
    EXPECT_EQ(2, ranges[4].m_Count);
    // The stored count is the number of ranges really produced, not the 6 jobs asked for.
    EXPECT_EQ(5, ranges[0].m_RangeCount);
}

TEST(JobRange, InvalidItemOrJobCountsAreRefused)
{
    JobRange ranges[kMaxJobRanges] = {};
    EXPECT_EQ(0, CalculateJobRanges(ranges, 0, 1, 4));
    EXPECT_EQ(0, CalculateFixedJobRanges(ranges, 10, 0));
}

TEST(JobRange, LastRangeEndSkipsEmptyRanges)
{
    JobRange ranges[] = {{0, 3, 3}, {3, 3, 3}, {6, 0, 3}};
    // Range 2 is empty, so the end comes from range 1: 3 + 3 = 6.
    EXPECT_EQ(6, GetLastRangeEnd(ranges, 3));
    ranges[1].m_Count = 0;
    ranges[0].m_Count = 0;
    // With no items left in the three ranges the result is 0, not the start of one of them.
    EXPECT_EQ(0, GetLastRangeEnd(ranges, 3));
}

TEST(JobRange, StealingTakesTheLastItemOfTheHighestRangeAboveTheThief)
{
    // Items 0-2, 3-4 and 5. Thief 0 therefore gets 5 from range 2, then 4 and 3 from range 1, each
    // steal shortening its victim by one.
    JobRange ranges[] = {{0, 3, 3}, {3, 2, 3}, {5, 1, 3}};
    EXPECT_EQ(5, StealFromRanges(ranges, 3, 0));
    EXPECT_EQ(0, ranges[2].m_Count);
    EXPECT_EQ(4, StealFromRanges(ranges, 3, 0));
    EXPECT_EQ(3, StealFromRanges(ranges, 3, 0));
    EXPECT_EQ(-1, StealFromRanges(ranges, 3, 0)) << "range 0 belongs to the thief and is never taken";
    EXPECT_EQ(3, ranges[0].m_Count);
    // Thief 2 has no range above it, so it gets nothing although range 0 still holds 3 items.
    EXPECT_EQ(-1, StealFromRanges(ranges, 3, 2));
}

TEST(JobRange, BlockedRangesFillBlocksAcrossGroups)
{
    JobRange blocks[8] = {};
    JobRange pieces[16] = {};
    int32_t groupIndices[16] = {};
    // One state serves the whole series of Add calls: it carries the partly filled block and the
    // next group index from one group to the next.
    BlockedRangeBuilderState state;
    state.m_Blocks = blocks;
    state.m_BlockCapacity = 4;

    struct Row
    {
        int64_t items;
        int64_t firstPiece;
        int64_t pieceCount;
    };
    // Groups of 3, 6 and 2 items in blocks of 4: pieces 3 | 1+3 | 2+1 ... laid out below.
    const Row rows[] = {{3, 0, 1}, {6, 1, 3}, {2, 4, 1}, {0, 5, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.items);
        JobRange out{};
        BlockedRangeBuilder::Add(out, state, row.items, pieces, groupIndices);
        EXPECT_EQ(row.firstPiece, out.m_Start);
        EXPECT_EQ(row.pieceCount, out.m_Count);
    }
    // Starts are relative to the piece's own group, so group 2 begins at 0 again. The third number
    // is not compared.
    const JobRange expectedPieces[] = {{0, 3, 0}, {0, 1, 0}, {1, 4, 0}, {5, 1, 0}, {0, 2, 0}};
    const int32_t expectedGroups[] = {0, 1, 1, 1, 2};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expectedPieces[i].m_Start, pieces[i].m_Start);
        EXPECT_EQ(expectedPieces[i].m_Count, pieces[i].m_Count);
        EXPECT_EQ(expectedGroups[i], groupIndices[i]);
    }
    // Blocks: {piece 0, 2 pieces} (3+1), {piece 2, 1} (4), {piece 3, 2} (1+2).
    EXPECT_EQ(2, state.m_CurrentBlock);
    EXPECT_EQ(0, blocks[0].m_Start);
    EXPECT_EQ(2, blocks[0].m_Count);
    EXPECT_EQ(2, blocks[1].m_Start);
    EXPECT_EQ(1, blocks[1].m_Count);
    EXPECT_EQ(3, blocks[2].m_Start);
    EXPECT_EQ(2, blocks[2].m_Count);
    // Block 2 holds 1 item of group 1 and 2 of group 2, leaving room for one more.
    EXPECT_EQ(3, state.m_UsedInBlock);
    // The empty group also used up an index, hence 4 although only groups 0 to 2 have pieces.
    EXPECT_EQ(4, state.m_GroupIndex);
}
