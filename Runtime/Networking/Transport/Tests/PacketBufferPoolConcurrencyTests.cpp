#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"

// The reactor takes buffers for received datagrams while workers and the script thread release
// them. Four threads take and release from one pool of 8: no buffer is ever handed to two threads
// at once, the limit holds at every moment, and the count returns to 0.
TEST(PacketBufferPoolConcurrency, TakersOnManyThreadsNeverShareABufferNorPassTheLimit)
{
    constexpr uint32_t kLimit = 8;
    constexpr int kThreads = 4;
    constexpr int kRounds = 4000;
    PacketBufferPool pool(64, kLimit);
    std::atomic<int32_t> held{0};
    std::atomic<int32_t> mostHeld{0};
    std::atomic<int> shared{0};

    auto body = [&](int index) {
        PacketBuffer* mine[3] = {};
        for (int round = 0; round < kRounds; ++round)
        {
            for (PacketBuffer*& buffer : mine)
            {
                buffer = pool.Take();
                if (buffer == nullptr)
                {
                    continue;
                }
                const int32_t now = held.fetch_add(1, std::memory_order_acq_rel) + 1;
                int32_t most = mostHeld.load(std::memory_order_relaxed);
                while (now > most && !mostHeld.compare_exchange_weak(most, now, std::memory_order_relaxed))
                {
                }
                std::memset(buffer->Data(), index + 1, 64);
            }
            for (PacketBuffer*& buffer : mine)
            {
                if (buffer == nullptr)
                    continue;
                for (int i = 0; i < 64; ++i)
                {
                    if (buffer->Data()[i] != uint8_t(index + 1))
                    {
                        shared.fetch_add(1, std::memory_order_relaxed);
                        break;
                    }
                }
                held.fetch_sub(1, std::memory_order_acq_rel);
                buffer->Release();
                buffer = nullptr;
            }
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(body, i);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(shared.load(), 0);
    EXPECT_LE(mostHeld.load(), int32_t(kLimit));
    // 4 threads holding up to 3 each against a limit of 8: some takes must have been refused, and
    // a refusal must not leak a reservation.
    EXPECT_EQ(pool.GetInUse(), 0u);
    PacketBuffer* all[kLimit] = {};
    for (PacketBuffer*& buffer : all)
    {
        buffer = pool.Take();
        if (buffer == nullptr)
        {
            ADD_FAILURE() << "the pool lost a buffer of its limit";
        }
    }
    EXPECT_EQ(pool.Take(), nullptr);
    for (PacketBuffer* buffer : all)
    {
        if (buffer != nullptr)
        {
            buffer->Release();
        }
    }
    EXPECT_EQ(pool.GetInUse(), 0u);
}
