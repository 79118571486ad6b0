/*
 * Checks a block queue's order, growth, reuse, freeing and two-thread hand-off, using plain
 * integers and a multi-field record. Consumers here peek with Front, use the item, then Pop it; a
 * null Front means nothing is available yet. The first three tests run on one thread, while the
 * last splits Push and Front/Pop between two.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/Player/Loading/SingleProducerBlockQueue.h"

namespace
{
struct BlockQueueRecord
{
    void* request;
    uint64_t fence;
    int32_t instanceID;
};

// Copies each item before Pop, since the pointer from Front refers to the queue's own front item.
// The queue is left empty.
std::vector<int32_t> DrainBlockQueue(SingleProducerBlockQueue<int32_t>& queue)
{
    std::vector<int32_t> items;
    while (const int32_t* item = queue.Front())
    {
        items.push_back(*item);
        queue.Pop();
    }
    return items;
}

TEST(SingleProducerBlockQueue, ItemsComeOutInOrderAcrossBlocksThatDoubleTheCapacity)
{
    SingleProducerBlockQueue<int32_t> queue(kMemSerialization);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetTotalCapacity(), 16u);

    struct Row
    {
        int32_t pushedSoFar;
        size_t totalCapacity;
    };
    // 16, then 16 + 16, then + 32, then + 64: each new block is as large as everything before it.
    const Row rows[] = {{16, 16}, {17, 32}, {32, 32}, {33, 64}, {65, 128}, {129, 256}};
    // Carries over between rows, so the counts are cumulative: row {17, 32} pushes just one item,
    // the value 16, and that push adds a block.
    int32_t pushed = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pushedSoFar);
        while (pushed < row.pushedSoFar)
            ASSERT_TRUE(queue.Push(pushed++));
        EXPECT_EQ(queue.GetTotalCapacity(), row.totalCapacity);
    }

    std::vector<int32_t> expected;
    for (int32_t i = 0; i < pushed; ++i)
        expected.push_back(i);
    EXPECT_EQ(DrainBlockQueue(queue), expected);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(SingleProducerBlockQueue, ADrainedQueueTakesMoreAndRecordsKeepTheirFields)
{
    SingleProducerBlockQueue<BlockQueueRecord> queue(kMemSerialization);
    int marker = 0;
    for (int32_t round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // The round sits above bit 40 of the fence, so rounds 1 and 2 would expose a cut to 32
        // bits. Round 2, item 5 has instanceID 205.
        for (int32_t i = 0; i < 20; ++i)
            ASSERT_TRUE(queue.Push({&marker, uint64_t(round) << 40 | uint64_t(i), round * 100 + i}));
        for (int32_t i = 0; i < 20; ++i)
        {
            const BlockQueueRecord* front = queue.Front();
            ASSERT_NE(front, nullptr);
            EXPECT_EQ(front->request, &marker);
            EXPECT_EQ(front->fence, uint64_t(round) << 40 | uint64_t(i));
            EXPECT_EQ(front->instanceID, round * 100 + i);
            queue.Pop();
        }
        EXPECT_EQ(queue.Front(), nullptr);
        // Popping an empty queue changes nothing.
        queue.Pop();
    }
}

TEST(SingleProducerBlockQueue, AFreedQueueIsEmptyAndRefusesItems)
{
    SingleProducerBlockQueue<int32_t> queue(kMemSerialization);
    // Forty items need 16 + 16 + 32 slots, so FreeAll has several blocks to release while items
    // are still queued.
    for (int32_t i = 0; i < 40; ++i)
        queue.Push(i);
    queue.FreeAll();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Push(1));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(SingleProducerBlockQueueConcurrency, AConsumerSeesEveryItemOnceAndInOrderWhileTheProducerAppends)
{
    constexpr int32_t kItems = 200000;
    SingleProducerBlockQueue<BlockQueueRecord> queue(kMemSerialization);
    std::thread producer([&queue] {
        for (int32_t i = 0; i < kItems; ++i)
        {
            // Retries the same i after a refused Push, so no value is skipped.
            while (!queue.Push({nullptr, uint64_t(i) * 3, i}))
                std::this_thread::yield();
            if (i % 4096 == 0)
                std::this_thread::yield();
        }
    });

    int32_t expected = 0;
    // Failures are gathered in a flag because a fatal assertion would return while the thread is
    // still joinable, and its destructor would then terminate the process.
    bool inOrder = true;
    while (expected < kItems)
    {
        const BlockQueueRecord* front = queue.Front();
        if (front == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && front->instanceID == expected && front->fence == uint64_t(expected) * 3;
        queue.Pop();
        ++expected;
    }
    // After the join no Push can still be running, so the final emptiness check is stable.
    producer.join();

    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(queue.IsEmpty());
}
} // namespace
