/*
 * Checks a split in which range 0 takes an equal share plus the remainder, and the runner that
 * executes such a split. The table test looks at sizes, borders and user data of the ranges alone.
 * The other tests run a visitor that counts hits per item, first without a job queue and then with
 * seven workers. Reading the counts straight after the call also shows that the runner waits for
 * its ranges.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/RemainderFirstJobSplit.h"

namespace
{
// Items visited by the ranges of one run, and the threads that ran them.
struct RemainderFirstVisits
{
    // Atomics cannot be moved, so the vector gets its final size here; negative counts become 0.
    explicit RemainderFirstVisits(int32_t items) : hits(items > 0 ? items : 0) {}
    std::vector<std::atomic<int32_t>> hits;
    std::atomic<int32_t> calls{0};
    std::atomic<int32_t> offCallerCalls{0};
    // Taken when the object is built, so it must be built on the thread that starts the run.
    std::thread::id caller = std::this_thread::get_id();
};

void VisitRemainderFirstRange(const RemainderFirstRange& range)
{
    RemainderFirstVisits* visits = static_cast<RemainderFirstVisits*>(range.m_UserData);
    visits->calls.fetch_add(1);
    if (std::this_thread::get_id() != visits->caller)
        visits->offCallerCalls.fetch_add(1);
    // The end is exclusive, so neighbouring ranges share a border value without visiting an item
    // twice.
    for (int32_t i = range.m_Start; i < range.m_End; ++i)
        visits->hits[i].fetch_add(1);
}

// Every item once, by `expectedCalls` ranges.
void ExpectEveryItemOnce(const RemainderFirstVisits& visits, int32_t expectedCalls)
{
    EXPECT_EQ(visits.calls.load(), expectedCalls);
    for (size_t i = 0; i < visits.hits.size(); ++i)
        ASSERT_EQ(visits.hits[i].load(), 1) << "item " << i;
}
} // namespace

TEST(RemainderFirstJobSplit, RangeZeroTakesTheRemainderAndTheOthersAnEqualShare)
{
    struct Row
    {
        int32_t items;
        int32_t ranges;
        int32_t firstSize;
        int32_t otherSize;
    };
    // For 129 items in 64 ranges the share is 129 / 64 = 2 with 1 left over, so range 0 gets 3 and
    // the other 63 get 2 each: 3 + 126 = 129. Below 64 items there is one range per item.
    const Row rows[] = {
        {100, 64, 37, 1},
        {640, 64, 10, 10},
        {5, 5, 1, 1},
        {1, 1, 1, 0},
        {63, 63, 1, 1},
        {64, 64, 1, 1},
        {129, 64, 3, 2},
        {0, 0, 0, 0},
        {-7, 0, 0, 0},
    };
    int marker = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.items);
        // Cleared for each row, so that the check for null user data can tell that an empty split
        // wrote nothing.
        RemainderFirstRange ranges[kMaxRemainderFirstRanges] = {};
        ASSERT_EQ(SplitRemainderFirst(ranges, &marker, row.items), row.ranges);
        if (row.ranges == 0)
        {
            EXPECT_EQ(ranges[0].m_UserData, nullptr) << "nothing is written";
            continue;
        }
        EXPECT_EQ(ranges[0].m_Start, 0);
        EXPECT_EQ(ranges[0].m_End, row.firstSize);
        for (int32_t i = 1; i < row.ranges; ++i)
        {
            // Each range starts where the one before ended; with the first start at 0 and the last
            // end at the item count, no item is missed or shared.
            ASSERT_EQ(ranges[i].m_Start, ranges[i - 1].m_End) << "range " << i;
            ASSERT_EQ(ranges[i].m_End - ranges[i].m_Start, row.otherSize) << "range " << i;
        }
        EXPECT_EQ(ranges[row.ranges - 1].m_End, row.items);
        for (int32_t i = 0; i < row.ranges; ++i)
            ASSERT_EQ(ranges[i].m_UserData, &marker);
    }
}

TEST(RemainderFirstJobSplit, WithoutAQueueEveryRangeRunsOnTheCallingThread)
{
    ASSERT_FALSE(IsJobQueueCreated());
    RemainderFirstVisits visits(100);
    RunRemainderFirstJobs(&VisitRemainderFirstRange, &visits, 100);
    // 100 items still make 64 calls without workers: the split depends on the items, not on the
    // thread count.
    ExpectEveryItemOnce(visits, 64);
    EXPECT_EQ(visits.offCallerCalls.load(), 0);

    RemainderFirstVisits none(0);
    RunRemainderFirstJobs(&VisitRemainderFirstRange, &none, 0);
    EXPECT_EQ(none.calls.load(), 0);
}

TEST(RemainderFirstJobSplitConcurrency, SevenWorkersRunEveryRangeOnceBeforeTheCallReturns)
{
    CreateJobQueue("Split Test Jobs", "Split Test Worker", 7);
    for (int32_t items : {100, 640, 5, 0, 100000})
    {
        SCOPED_TRACE(items);
        RemainderFirstVisits visits(items);
        RunRemainderFirstJobs(&VisitRemainderFirstRange, &visits, items);
        // The call count is the smaller of items and 64. For 100000 items, range 0 visits 1562 +
        // 32 = 1594 and the others 1562 each.
        ExpectEveryItemOnce(visits, items >= 64 ? 64 : items);
    }
    DestroyJobQueue();
}
