#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/Kit/ThreadGroup.h"

TEST(ThreadGroupTaskStep, HandsOutEachItemOnceAndSaysWhenNoneRemain)
{
    struct Seen
    {
        std::vector<int32_t> items;
        std::vector<int32_t> workers;
    } seen;
    Enlighten::TaskProcessor processor;
    processor.m_Function = [](void* data, int32_t item, int32_t worker) {
        static_cast<Seen*>(data)->items.push_back(item);
        static_cast<Seen*>(data)->workers.push_back(worker);
    };
    processor.m_Data = &seen;
    processor.m_ItemCount = 3;
    EXPECT_TRUE(Enlighten::ExecuteTaskStep(&processor, 2));
    EXPECT_TRUE(Enlighten::ExecuteTaskStep(&processor, 1));
    EXPECT_FALSE(Enlighten::ExecuteTaskStep(&processor, 2));  // the last item: nothing remains
    EXPECT_FALSE(Enlighten::ExecuteTaskStep(&processor, 0));  // past the end: nothing runs
    EXPECT_EQ(seen.items, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(seen.workers, (std::vector<int32_t>{2, 1, 2}));

    Enlighten::TaskProcessor empty;
    EXPECT_FALSE(Enlighten::ExecuteTaskStep(&empty, 0));
    EXPECT_FALSE(Enlighten::ExecuteTaskStep(nullptr, 0));
}

TEST(ThreadGroupTaskStep, AWorkerRecordRunsUntilNoWorkRemains)
{
    int32_t runs = 0;
    Enlighten::TaskProcessor processor;
    processor.m_Function = [](void* data, int32_t, int32_t) { ++*static_cast<int32_t*>(data); };
    processor.m_Data = &runs;
    processor.m_ItemCount = 5;
    Enlighten::RunThreadGroupTask({&processor, nullptr, 0});
    EXPECT_EQ(runs, 5);
}
